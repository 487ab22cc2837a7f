#include "contacts/card_transfer.h"

#include <boost/format.hpp>

#include <charconv>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <set>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "app/file_picker.h"
#include "app/language.h"
#include "app/signals.h"
#include "app/text.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/card_text.h"
#include "media/phone_number.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/safe_write.h"

namespace fs = std::filesystem;
using platform::codepage::NativePath;

namespace {

constexpr TextId kOpenFailed = MessageId(
    "Can not open the file [%s]!\nPossible reasons: \n1. It is opened by another program;\n2. File does not "
    "exist\n3. The file's size more 5M bytes.");
constexpr TextId kDuplicateQuestion = MessageId(
    "Card with same FullName is in category [%s]\nor data being imported is duplicated\nAre you sure to continue?\n");
// What the import refuses or cuts, in its own words.
constexpr TextId kFileTooLarge =
    MessageId("The file [%1%] is larger than %2% MB, more than any address book: no card is imported.");
constexpr TextId kTooManyRecords = MessageId(
    "The file [%1%] holds more than %2% cards or categories, more than the contacts keep: no card is imported.");
constexpr TextId kHeaderRefused = MessageId(
    "The first line of the file [%1%] is longer than %2% KB or has more than %3% columns: it names no card fields, "
    "and no card is imported.");
constexpr TextId kLinesLeftOut =
    MessageId("%1% line(s) longer than %2% KB or with more than %3% columns were left out");
constexpr TextId kFieldsCut = MessageId("%1% field(s) longer than %2% characters were cut to that length");

// How much of a card the duplicate question shows: enough to know it by.
constexpr std::size_t kQuestionCardChars = 1024;

ModalChildSlot& ModalChild() {
  static ModalChildSlot slot;
  return slot;
}

// Runs a modal step with the dialog in the main dialog's modal-child slot.
template <typename Run>
auto AsModalChild(void* dialog, Run run) {
  struct Clear {
    ~Clear() {
      if (ModalChild()) ModalChild()(nullptr);
    }
  } clear;
  if (ModalChild()) ModalChild()(dialog);
  return run();
}

// A translated text with its arguments; a catalog text whose place holders do not fit the
// arguments is shown as it stands rather than lost.
template <typename... Args>
std::wstring FormatText(const std::wstring& pattern, const Args&... args) {
  try {
    boost::wformat format(pattern);
    (format % ... % args);
    return format.str();
  } catch (const boost::io::format_error&) {
    return pattern;
  }
}

int Notice(const CardTransferContext& context, const std::wstring& text, uint32_t style) {
  return ShowMessageBox(context.parent, text, Translate("Notice"), style);
}

CardManager& Cards(const CardTransferContext& context) { return context.cards ? *context.cards : GetCardManager(); }
CardClassManager& Classes(const CardTransferContext& context) {
  return context.classes ? *context.classes : GetCardClassManager();
}
const CPhoneNumberAX& Numbers(const CardTransferContext& context) {
  return context.numbers ? *context.numbers : GetPhoneNumberAX();
}
const CardFieldNameTable& OwnCaptions(const CardTransferContext& context) {
  return context.languageId ? *GetCardFieldNames(0, *context.languageId) : *GetCardFieldNames(0);
}

std::wstring Trim(const std::wstring& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
  while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

bool Readable(const Csv::IStreamInterface& reader) { return !reader.IsEof() && reader.IsGood(); }

// The record that starts a backup's category section: the marker alone, or as wide as the header.
bool IsClassSectionMarker(const Csv::Record& record, std::size_t headerColumns) {
  return !record.empty() && record[0] == kCardBackupClassMarker &&
         (record.size() == 1 || record.size() == headerColumns);
}

// ---- import ----

// The categories a backup brings, appended with their own ids. False when the file failed.
bool ImportBackupClasses(const CardTransferContext& context, Csv::IStreamInterface& reader) {
  CardClassManager& classes = Classes(context);
  Csv::Record record;
  reader.Rewind();
  reader.ReadRecord(record);
  bool found = false;
  while (!found && Readable(reader)) {
    reader.ReadRecord(record);
    found = record.size() == 1 && record[0] == kCardBackupClassMarker;
  }
  if (!reader.IsGood()) return false;
  std::vector<CardClassInfo*> added;
  while (found && Readable(reader)) {
    reader.ReadRecord(record);
    if (!reader.IsGood()) return false;
    if (record.size() < 4) continue;
    const auto id = ParseCsvInt32(record[0]);
    const auto parentId = ParseCsvInt32(record[1]);
    const auto deleted = ParseCsvInt32(record[2]);
    if (!id || !parentId || !deleted || classes.FindById(*id)) continue;
    // The virtual views' ids are dropped at the next load and would take their cards with them.
    if (*id >= kClassTrash && *id <= kClassSearchResult) continue;
    auto category = std::make_unique<CardClassInfo>();
    category->id = *id;
    category->parentId = *parentId;
    category->deleted = *deleted != 0;
    category->name = record[3];
    added.push_back(category.get());
    classes.AppendClass(std::move(category));
  }
  for (CardClassInfo* category : added) {
    if (!classes.FindById(category->parentId)) {
      category->parentId = 0;
      continue;
    }
    // A parent chain that comes back to the category would keep it out of the tree for good.
    std::set<int32_t> seen = {category->id};
    for (const CardClassInfo* up = classes.FindById(category->parentId); up; up = classes.FindById(up->parentId)) {
      if (!seen.insert(up->id).second) {
        if (up->id == category->id) category->parentId = 0;
        break;
      }
    }
  }
  classes.MarkModified();
  return true;
}

struct ImportCounts {
  int imported = 0;
  int failed = 0;
  int linesLeftOut = 0;  // refused by the reader's limits; said apart from the failed
  int fieldsCut = 0;     // in the cards imported
  bool readFailed = false;
};

// The stored cards by category and name with the trash flag of the first of each, as
// CardManager::FindByNameInClass answers: an import of many rows asks once a row without walking
// the store each time. The cards the import adds join it.
class StoredNames {
 public:
  explicit StoredNames(const CardManager& cards) {
    for (const auto& card : cards.Cards())
      if (!card->removed) names_.emplace(Key{card->classId, card->name}, card->trash);
  }
  // The trash flag of the first stored card of that name in that category.
  std::optional<bool> Find(const CardInfo& card) const {
    const auto found = names_.find(Key{card.classId, card.name});
    return found == names_.end() ? std::nullopt : std::optional<bool>(found->second);
  }
  void Add(const CardInfo& card) { names_.emplace(Key{card.classId, card.name}, card.trash); }

 private:
  using Key = std::pair<int32_t, std::wstring>;
  struct Hash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::wstring>()(key.second) ^ (std::hash<int32_t>()(key.first) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<Key, bool, Hash> names_;
};

bool ConfirmDuplicate(const CardTransferContext& context, const CardInfo& card, bool trashed, int& mode) {
  std::wstring path;
  Classes(context).GetClassPath(card.classId, path);
  std::wstring cardText;
  CopyCardsToClipboard(&card, cardText, false, false, false);
  if (cardText.size() > kQuestionCardChars) cardText.replace(kQuestionCardChars, std::wstring::npos, L"......");
  if (trashed) cardText = Translate("[Trashed]\n") + cardText;
  const int answer = Notice(context, FormatText(Translate(kDuplicateQuestion), path) + cardText,
                            msgbox::kIconQuestion | msgbox::kYesAllNoAll);
  if (answer == msgbox::kIdYesToAll) mode = kDuplicatesImportAll;
  if (answer == msgbox::kIdNoToAll) mode = kDuplicatesSkipAll;
  return answer == msgbox::kIdYes || answer == msgbox::kIdYesToAll;
}

void ImportCardRows(const CardTransferContext& context, Csv::IStreamInterface& reader, bool backup,
                    const CardImportSettings& settings, ImportCounts& counts) {
  CardManager& cards = Cards(context);
  CardClassManager& classes = Classes(context);
  const auto nameColumn = static_cast<std::size_t>(settings.columnOfField[kFieldName]);
  Csv::Record header;
  Csv::Record record;
  reader.Rewind();
  reader.ReadRecord(header);
  int mode = kDuplicatesAsk;
  StoredNames stored(cards);
  while (Readable(reader)) {
    reader.ReadRecord(record);
    if (!reader.IsGood()) break;
    const Csv::RecordCuts cuts = reader.LastRecordCuts();
    if (cuts.refused) {
      ++counts.linesLeftOut;
      continue;
    }
    if (backup) {
      if (IsClassSectionMarker(record, header.size())) break;
      if (record.size() != header.size()) {
        ++counts.failed;
        continue;
      }
    }
    TrimFieldsLeft(record);
    if (settings.columnOfField[kFieldName] < 0 || nameColumn >= record.size() || record[nameColumn].empty()) {
      ++counts.failed;
      continue;
    }
    auto card = std::make_unique<CardInfo>();
    FillCardFromRow(*card, settings.columnOfField, header, record, settings.appendUnmapped, Numbers(context));
    // The columns added to the memo may take it past what a field holds.
    int cutFields = static_cast<int>(cuts.cutFields);
    if (card->Text(kFieldMemo).size() > Csv::kMaxFieldChars) {
      card->SetField(kFieldMemo, card->Text(kFieldMemo).substr(0, Csv::kMaxFieldChars));
      ++cutFields;
    }
    card->cardType = settings.cardType;
    card->classId = settings.targetCategory;
    if (backup && !settings.oneCategory) {
      card->classId = record.size() > 20 ? ParseCsvInt32(record[20]).value_or(0) : 0;
      if (!classes.FindById(card->classId))
        card->classId = 0;
      else
        classes.RestoreClassPath(card->classId);
    }
    const std::optional<bool> trashed = mode != kDuplicatesImportAll ? stored.Find(*card) : std::nullopt;
    if (trashed && (mode == kDuplicatesSkipAll || !ConfirmDuplicate(context, *card, *trashed, mode))) {
      ++counts.failed;
      continue;
    }
    const CardInfo& added = *card;
    if (cards.AddCard(std::move(card))) {
      stored.Add(added);
      ++counts.imported;
      counts.fieldsCut += cutFields;
    } else {
      ++counts.failed;
    }
  }
  counts.readFailed = !reader.IsGood();
}

// ---- export ----

bool AnsiHolds(const std::wstring& text) {
  namespace cp = platform::codepage;
  return cp::ToWide(cp::ToNarrow(text, cp::kAnsi), cp::kAnsi) == text;
}

struct ExportPlan {
  const CardFieldNameTable* captions = nullptr;
  int format = 0;
  std::vector<const CardInfo*> cards;
  std::vector<const CardClassInfo*> section;  // empty: no category section
};

std::wstring CategoryName(const CardClassManager& classes, int32_t classId) {
  const CardClassInfo* category = classes.FindById(classId);
  return category ? category->name : std::wstring();
}

// Whether every text of the export fits the ANSI code page.
bool FitsAnsi(const ExportPlan& plan, const CardClassManager& classes) {
  for (std::wstring_view caption : *plan.captions)
    if (!AnsiHolds(std::wstring(caption))) return false;
  for (const CardInfo* card : plan.cards) {
    for (int field = 0; field < kCardFieldCount; ++field)
      if (!IsNumberField(field) && !AnsiHolds(card->GetField(field))) return false;
    if (plan.format != kExportCardBackup && !AnsiHolds(CategoryName(classes, card->classId))) return false;
  }
  for (const CardClassInfo* category : plan.section)
    if (!AnsiHolds(category->name)) return false;
  return true;
}

void WriteExport(Csv::OStreamInterface& writer, const ExportPlan& plan, const CardClassManager& classes) {
  for (std::wstring_view caption : *plan.captions) writer.WriteField(std::wstring(caption));
  writer.EndRecord();
  for (const CardInfo* card : plan.cards) {
    for (int field = 0; field < kCardFieldCount; ++field) writer.WriteField(card->GetField(field));
    if (plan.format == kExportCardBackup)
      writer.WriteNumber(static_cast<uint32_t>(card->classId));
    else
      writer.WriteField(CategoryName(classes, card->classId));
    writer.EndRecord();
  }
  if (plan.section.empty()) return;
  writer.WriteField(std::wstring(kCardBackupClassMarker)).EndRecord();
  for (const CardClassInfo* category : plan.section) {
    writer.WriteNumber(static_cast<uint32_t>(category->id)).WriteNumber(static_cast<uint32_t>(category->parentId));
    writer.WriteNumber(int32_t{category->deleted ? 1 : 0}).WriteField(category->name).EndRecord();
  }
}

bool WriteExportFile(const CardTransferContext& context, const fs::path& target, const ExportPlan& plan) {
  const CardClassManager& classes = Classes(context);
  // A new file of our own beside the target, renamed over it once it is complete.
  platform::paths::FileReplacement file;
  std::error_code error;
  if (!file.Begin(target, &error)) return false;
  std::shared_ptr<std::ostream> out = context.openOutput
                                          ? context.openOutput(file.Output())
                                          : std::shared_ptr<std::ostream>(&file.Output(), [](std::ostream*) {});
  bool ok = out && out->good();
  if (ok) {
    // Text the ANSI code page cannot hold makes the whole file UTF-8, marked as such.
    const bool ansi = FitsAnsi(plan, classes);
    if (!ansi) out->write("\xEF\xBB\xBF", 3);
    Csv::BasicOStream<char> writer(out, ansi ? 0 : 65001);
    WriteExport(writer, plan, classes);
    out->flush();
    ok = writer.IsGood();
  }
  out.reset();
  return ok && file.Commit(&error);
}

}  // namespace

void SetCardTransferModalChildSlot(ModalChildSlot slot) { ModalChild() = std::move(slot); }

std::wstring AskCsvFilePath(bool open, const std::wstring& defaultName) {
  CEnFileDialog dialog(open, L"csv", defaultName, ofn::kHideReadOnly | ofn::kOverwritePrompt,
                       Translate("CSV Files (*.CSV)|*.CSV||"));
  const int answer = AsModalChild(&dialog, [&] { return dialog.DoModal(); });
  return answer == msgbox::kIdOk ? dialog.GetPathName() : std::wstring();
}

void TrimFieldsLeft(std::vector<std::wstring>& record) {
  for (std::wstring& field : record) {
    std::size_t first = 0;
    while (first < field.size() && std::iswspace(static_cast<wint_t>(field[first]))) ++first;
    field.erase(0, first);
  }
}

void FindEmptyColumns(bool backup, Csv::IStreamInterface& reader, std::vector<bool>& columns) {
  ScanDataRecords(backup, reader, columns, SIZE_MAX);
}

DataRecordCounts ScanDataRecords(bool backup, Csv::IStreamInterface& reader, std::vector<bool>& columns,
                                 std::size_t maxRecords) {
  Csv::Record record;
  reader.Rewind();
  reader.ReadRecord(record);
  const std::size_t headerColumns = record.size();
  columns.assign(headerColumns, !backup);
  DataRecordCounts counts;
  bool inSection = false;
  while (counts.cards <= maxRecords && counts.categories <= maxRecords && Readable(reader)) {
    reader.ReadRecord(record);
    // The category section's records are no cards: the import stops at its marker.
    if (backup && !inSection && IsClassSectionMarker(record, headerColumns)) inSection = true;
    ++(inSection ? counts.categories : counts.cards);
    if (backup || reader.LastRecordCuts().refused) continue;
    TrimFieldsLeft(record);
    for (std::size_t c = 0; c < record.size() && c < columns.size(); ++c)
      if (!record[c].empty()) columns[c] = false;
  }
  return counts;
}

std::optional<int32_t> ParseCsvInt32(const std::wstring& text) {
  std::string digits;
  for (wchar_t c : text) {
    if (c > 0x7F) return std::nullopt;
    digits.push_back(static_cast<char>(c));
  }
  const std::size_t start = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (start == digits.size()) return std::nullopt;
  for (std::size_t i = start; i < digits.size(); ++i)
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  // from_chars takes a minus sign but no plus sign.
  const char* first = digits.data() + (digits[0] == '+' ? 1 : 0);
  const char* last = digits.data() + digits.size();
  int32_t value = 0;
  const auto result = std::from_chars(first, last, value);
  if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
  return value;
}

std::optional<int32_t> ImportCardsFromCsv(const CardTransferContext& context, const std::optional<std::wstring>& path,
                                          int32_t currentClass) {
  const std::wstring file = Trim(path ? *path : AskCsvFilePath(true, {}));
  if (file.empty()) return std::nullopt;
  const std::wstring openFailed = FormatText(Translate(kOpenFailed), file);
  const std::wstring tooLarge = FormatText(Translate(kFileTooLarge), file, Csv::kMaxFileBytes >> 20);
  // Only a file whose size is known before it is read: a pipe or a device may never end.
  std::error_code error;
  const fs::file_status status = fs::status(NativePath(file), error);
  if (fs::exists(status)) {
    const bool regular = fs::is_regular_file(status);
    const std::uintmax_t size = regular ? fs::file_size(NativePath(file), error) : 0;
    if (!regular || error || size > Csv::kMaxFileBytes) {
      Notice(context, regular && !error ? tooLarge : openFailed, msgbox::kIconWarning);
      return std::nullopt;
    }
  }
  std::unique_ptr<Csv::IStreamInterface> reader =
      context.openReader ? context.openReader(NativePath(file)) : Csv::OpenCsvReader(NativePath(file));
  if (!reader || !reader->IsGood()) {
    Notice(context, openFailed, msgbox::kIconWarning);
    return std::nullopt;
  }
  CardMappingRequest request;
  request.proposedCategory = static_cast<uint32_t>(currentClass) > kClassSearchResult ? currentClass : kClassRoot;
  reader->ReadRecord(request.header);
  if (!reader->IsGood() || reader->Truncated() || reader->LastRecordCuts().refused || reader->IsEof()) {
    std::wstring text = Translate("Missing data in file");
    if (!reader->IsGood())
      text = openFailed;
    else if (reader->Truncated())
      text = tooLarge;
    else if (reader->LastRecordCuts().refused)
      text = FormatText(Translate(kHeaderRefused), file, Csv::kMaxRecordBytes >> 10, Csv::kMaxColumns);
    Notice(context, text, msgbox::kIconWarning);
    return std::nullopt;
  }
  reader->ReadRecord(request.firstRecord);
  TrimFieldsLeft(request.firstRecord);
  const CardFieldNameTable& captions = OwnCaptions(context);
  request.backup = request.header.size() == 21 && request.header[20] == captions[20];
  // Every line is walked once before the user is asked: a file of more cards than the contacts
  // keep, or one that would take them past that, is refused before a card of it is held.
  const DataRecordCounts records = ScanDataRecords(request.backup, *reader, request.emptyColumns, kMaxStoredCards);
  const std::size_t stored = Cards(context).KeptCount();
  std::wstring refusal;
  if (!reader->IsGood())
    refusal = openFailed;
  else if (reader->Truncated())
    refusal = tooLarge;
  else if (records.cards > kMaxStoredCards || records.categories > kMaxStoredCards)
    refusal = FormatText(Translate(kTooManyRecords), file, kMaxStoredCards);
  else if (records.cards > kMaxStoredCards - std::min(stored, kMaxStoredCards))
    // Said in the singular or plural of the file's cards, as the catalog's language has them.
    refusal = FormatText(TranslatePlural("The contacts hold %1% of the %4% cards they keep at most, and the %2% cards "
                                         "of the file [%3%] would take them past that: no card is imported.",
                                         "The contacts hold %1% of the %4% cards they keep at most, and the %2% cards "
                                         "of the file [%3%] would take them past that: no card is imported.",
                                         static_cast<unsigned long>(records.cards)),
                         stored, records.cards, file, kMaxStoredCards);
  if (!refusal.empty()) {
    Notice(context, refusal, msgbox::kIconWarning);
    return std::nullopt;
  }
  if (!context.mapping) return std::nullopt;
  const std::optional<CardImportSettings> settings =
      AsModalChild(context.mapping, [&] { return context.mapping->AskMapping(request, context.parent); });
  if (!settings) return std::nullopt;

  ImportCounts counts;
  if (request.backup && !settings->oneCategory) counts.readFailed = !ImportBackupClasses(context, *reader);
  if (!counts.readFailed) ImportCardRows(context, *reader, request.backup, *settings, counts);

  // What the limits took, said after the outcome.
  std::wstring cut;
  if (counts.linesLeftOut > 0)
    cut +=
        L"\n" + FormatText(Translate(kLinesLeftOut), counts.linesLeftOut, Csv::kMaxRecordBytes >> 10, Csv::kMaxColumns);
  if (counts.fieldsCut > 0) cut += L"\n" + FormatText(Translate(kFieldsCut), counts.fieldsCut, Csv::kMaxFieldChars);
  std::optional<int32_t> shown;
  if (counts.imported == 0) {
    Notice(context, Translate("No card is imported") + cut, msgbox::kIconWarning);
  } else {
    Classes(context).MarkModified();
    Cards(context).MarkModified();
    GetCardEvents().Changed(nullptr);
    std::wstring text = FormatText(Translate("%1% card(s) has been imported successfully"), counts.imported);
    if (counts.failed > 0)
      text += L"\n" + FormatText(Translate("%1% of card(s) failed due to bad format or duplication"), counts.failed);
    Notice(context, text + cut, msgbox::kIconInformation);
    shown = settings->targetCategory;
  }
  // Whatever was read before the file failed stays imported, but the import was not whole.
  if (counts.readFailed) Notice(context, openFailed, msgbox::kIconWarning);
  return shown;
}

void ExportCardsToCsv(const CardTransferContext& context, int format, int32_t currentClass, const CardList& shown,
                      const std::wstring& treeItemText) {
  const CardClassManager& classes = Classes(context);
  ExportPlan plan;
  plan.format = format;
  plan.captions = format == kExportCardBackup ? &OwnCaptions(context) : GetCardFieldNames(format);
  if (!plan.captions || (format != kExportCardBackup && format != kExportOutlook && format != kExportAddressBook))
    return;
  const CardClassInfo* current = classes.FindById(currentClass);
  const std::wstring defaultName = current ? current->name : treeItemText;
  const std::wstring path = AskCsvFilePath(false, defaultName);
  if (path.empty()) return;

  for (const CardInfo* card : shown)
    if (card && !card->name.empty()) plan.cards.push_back(card);
  if (format == kExportCardBackup && current) {
    plan.section.push_back(current);
    CardClassList descendants;
    classes.GetDescendants(current->id, descendants);
    plan.section.insert(plan.section.end(), descendants.begin(), descendants.end());
  }
  if (!WriteExportFile(context, NativePath(path), plan)) {
    Notice(context, FormatText(Translate("Can not write the file [%s]!"), path), msgbox::kIconError);
    return;
  }
  Notice(context, FormatText(Translate("Imported %s card(s) from [%s]"), plan.cards.size(), defaultName),
         msgbox::kIconInformation);
}
