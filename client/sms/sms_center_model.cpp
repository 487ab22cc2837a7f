/*
 * Keeps what a message list shows: the current folder, its message ids, one page of row texts and
 * the selected row. Choosing a folder loads the ids from the store, or from the last search for
 * Statistics; ShowPage then turns one page of them into rows and selects the first. Records are
 * looked up again by id, so one deleted elsewhere comes back as null instead of a stale pointer.
 * Deleting and restoring change the store and the id list first and let ShowPage rebuild the rows
 * afterwards. The free functions at the top work from their arguments and touch none of that
 * state.
 */
#include "sms/sms_center_model.h"

#include <algorithm>
#include <cwchar>
#include <utility>

#include "app/datetime.h"
#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/safe_write.h"
#include "sms/sms_manager.h"

namespace {

// Both cuts count characters, not bytes, and apply to the row texts; DetailsOf and Export read the
// body again and use it uncut.
constexpr size_t kPartyCut = 30;
constexpr size_t kContentCut = 40;

void EraseId(std::vector<uint32_t>& ids, uint32_t id) { std::erase(ids, id); }

// Works from the end only, so "A;B;;" becomes "A;B" and the separator between two parties stays.
std::wstring TrimTrailingSemicolons(std::wstring text) {
  while (!text.empty() && text.back() == L';') text.pop_back();
  return text;
}

}  // namespace

// The result points into the constant table and so never expires. Null means an unknown key, which
// SelectFolder uses to refuse it.
const SmsFolder* FindSmsFolder(int key) {
  for (const SmsFolder& folder : kSmsFolders)
    if (folder.key == key) return &folder;
  return nullptr;
}

bool SmsToolEnabled(int command, int folderKey) {
  switch (command) {
    case smscmd::kReply:
      return folderKey == kSmsFolderInbox;
    case smscmd::kForward:
      return folderKey == kSmsFolderInbox || folderKey == kSmsFolderSent;
    case smscmd::kEdit:
      return folderKey == kSmsFolderInbox || folderKey == kSmsFolderSent || folderKey == kSmsFolderDraft;
    case smscmd::kRecover:
      return folderKey == kSmsFolderTrash;
    default:
      // Commands without a folder rule, such as new, export or delete, stay enabled everywhere.
      return true;
  }
}

bool SmsMenuEnabled(int command, int folderKey) {
  switch (command) {
    case smscmd::kMenuReply:
      return folderKey == kSmsFolderInbox;
    // Unlike the toolbar, the menu also offers forwarding from Draft; ComposerMode accepts that
    // and answers 5 there.
    case smscmd::kMenuForward:
    case smscmd::kMenuEdit:
      return folderKey == kSmsFolderInbox || folderKey == kSmsFolderSent || folderKey == kSmsFolderDraft;
    case smscmd::kMenuRecover:
      return folderKey == kSmsFolderTrash;
    default:
      return true;
  }
}

// The order of the tests decides: trash wins over everything, and the scheduled state wins over
// the kind, so a scheduled message in the trash gets 1 and not 37. The plain images 1, 15, 16 and
// 17 are the ones kSmsFolders gives Trash, Inbox, Sent and Draft.
int SmsRowImage(const SmsInfo& info) {
  if (info.trash) return 1;
  if (info.state == kSmsStateScheduled) return 37;
  if (info.kind == kSmsOutgoing) {
    if (info.state == kSmsStateSending) return 35;
    if (info.state == kSmsStateFailed) return 36;
    return 16;
  }
  if (info.kind == kSmsIncoming) return info.state == kSmsStateUnread ? 34 : 15;
  return 17;
}

std::wstring SmsFullTime(const DateTimeInfo& time) {
  wchar_t text[64];
  // The 2 in "%02d" is a minimum width, so a four-digit year is printed whole. SmsRowTime and the
  // details both build on this text.
  std::swprintf(text, 64, L"%02d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour, time.minute,
                time.second);
  return text;
}

std::wstring SmsRowTime(const DateTimeInfo& time) {
  const std::wstring full = SmsFullTime(time);
  if (full.size() < 5) return {};
  // Drops the two century digits in front and the ":56" at the end: 19 characters give substr(2,
  // 14), "24-05-06 12:34". The length test above keeps size() - 5 from wrapping round on a shorter
  // text.
  return full.substr(2, full.size() - 5);
}

std::vector<std::wstring> SplitSmsParties(const std::wstring& text) {
  std::wstring rest = text;
  // With one kind of separator left, a single find per entry is enough below. The parameter itself
  // stays unchanged because the work is done on a copy.
  std::replace(rest.begin(), rest.end(), L',', L';');
  std::replace(rest.begin(), rest.end(), L':', L';');
  std::vector<std::wstring> parties;
  while (parties.size() < 4 && rest.size() > 2) {
    const size_t end = rest.find(L';');
    parties.push_back(rest.substr(0, end));
    // The last entry has no separator after it. Without the npos case, end + 1 would wrap to 0 and
    // the same entry would be taken again until four were collected.
    rest = end == std::wstring::npos ? std::wstring() : rest.substr(end + 1);
  }
  return parties;
}

std::wstring SmsPartyNumber(const std::wstring& entry) {
  // The last bracket counts, so a name may hold brackets itself: "Ann(home)(123)" gives "123".
  const size_t open = entry.rfind(L'(');
  if (open == std::wstring::npos) return entry;
  std::wstring number = entry.substr(open + 1);
  if (!number.empty() && number.back() == L')') number.pop_back();
  return number;
}

std::optional<std::wstring> SmsSendReceiver(const std::wstring& number, uint32_t insideLength,
                                            const std::wstring& areaCode) {
  // Also guarantees that number[0] below exists, since a number longer than insideLength has at
  // least one character. With insideLength 4 and area code "010", "1234" gives none, "5551234"
  // gives "0105551234" and "0105551234" stays as it is.
  if (number.size() <= insideLength) return std::nullopt;
  if (number[0] != L'0' && number.size() <= 8) return areaCode + number;
  return number;
}

std::wstring SmsCsvField(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before a LF is dropped; a lone CR is kept and does not cause quoting by
    // itself.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (text[i] == L'"') out += L'"';
    out += text[i];
  }
  // The test runs on the converted text, where a doubled quote is still found: a"b becomes a""b
  // and is then wrapped as "a""b".
  if (out.find_first_of(L",\n\"") == std::wstring::npos) return out;
  return L"\"" + out + L"\"";
}

std::string SmsExportBytes(const std::wstring& text) {
  return platform::codepage::ToNarrow(text, platform::codepage::kUtf16Le);
}

SmsCenterModel::SmsCenterModel(SmsCenterEnvironment environment) : env_(std::move(environment)) {
  pager_.SetPageSize(ListPager::kDefaultPageSize);
}

std::vector<uint32_t> SmsCenterModel::Load(int key) const {
  // Search results exist only in results_, so reloading Statistics shows the last results again
  // without repeating the search.
  if (key == kSmsFolderStatistics) return results_;
  std::vector<SmsInfo*> records;
  env_.store->ListFolder(key, records);
  std::vector<uint32_t> ids;
  ids.reserve(records.size());
  for (const SmsInfo* record : records) ids.push_back(record->id);
  return ids;
}

// The card found for the text is handed out only when the caller passes a place for it; DetailsOf
// does, the rows and the export do not.
std::wstring SmsCenterModel::Format(const std::wstring& text, std::optional<SmsCard>* card) const {
  std::wstring out;
  auto found = FormatRecipientList(text, out, true, true, env_.cards, env_.dropper);
  if (card) *card = found;
  return out;
}

void SmsCenterModel::SelectFolder(int key) {
  // An unknown key leaves the folder, list and page as they were.
  if (!FindSmsFolder(key)) return;
  folder_ = key;
  list_ = Load(key);
  ShowPage(ListPager::kFirst);
}

void SmsCenterModel::RefreshFolder(int key) {
  // Other folders need no reload, because SelectFolder reads their list afresh when they are
  // chosen.
  if (key != folder_) return;
  list_ = Load(key);
  ShowPage(ListPager::kFirst);
}

// The one place where rows_ is rebuilt. It invalidates earlier row numbers, so callers must finish
// working with them before calling it.
void SmsCenterModel::ShowPage(int action) {
  // Messages deleted elsewhere leave the lists here.
  std::erase_if(list_, [this](uint32_t id) { return !env_.store->FindById(id); });
  // The search results are cleaned even while another folder is shown, because Statistics is later
  // filled from them.
  std::erase_if(results_, [this](uint32_t id) { return !env_.store->FindById(id); });
  rows_.clear();
  selected_ = -1;
  // The pager needs the new count before it navigates, since the range it returns depends on it.
  pager_.SetItemCount(static_cast<uint32_t>(list_.size()));
  uint32_t first = 0, end = 0;
  pager_.Navigate(first, end, action);
  for (uint32_t i = first; i < end && i < list_.size(); ++i) {
    SmsInfo* info = env_.store->FindById(list_[i]);
    std::wstring sender, receivers, text;
    // A message whose body cannot be read gets no row, so a row number is not an offset into
    // list_. Go through the row's id, as MessageOfRow does.
    if (!info || !env_.store->ReadBody(info, sender, receivers, text)) continue;
    Row row;
    row.id = info->id;
    row.party = Format(info->kind == kSmsIncoming ? sender : receivers).substr(0, kPartyCut);
    row.content = text.substr(0, kContentCut);
    row.time = SmsRowTime(info->time);
    row.image = SmsRowImage(*info);
    rows_.push_back(std::move(row));
  }
  // Selecting has a side effect: if the first message is incoming and unread, merely showing the
  // page marks it read.
  if (!rows_.empty()) SelectRow(0);
}

bool SmsCenterModel::PreviousPage() {
  // With at most one page the call changes nothing, so the selection stays where it was.
  if (pager_.pageCount() <= 1) return false;
  ShowPage(ListPager::kPrevious);
  return true;
}

bool SmsCenterModel::NextPage() {
  if (pager_.pageCount() <= 1) return false;
  ShowPage(ListPager::kNext);
  return true;
}

void SmsCenterModel::SelectRow(int row) {
  // An invalid row, such as -1, clears the selection.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) {
    selected_ = -1;
    return;
  }
  selected_ = row;
  SmsInfo* info = MessageOfRow(row);
  if (info && info->kind == kSmsIncoming && info->state == kSmsStateUnread) {
    env_.store->SetState(info, kSmsStateDone);
    // The row holds a copy of the image number, so it is worked out again after the state change:
    // 34 becomes 15.
    rows_[static_cast<size_t>(row)].image = SmsRowImage(*info);
  }
}

// Null has two causes: the row is outside the page, or its message was deleted after the page was
// built.
SmsInfo* SmsCenterModel::MessageOfRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
  return env_.store->FindById(rows_[static_cast<size_t>(row)].id);
}

SmsInfo* SmsCenterModel::SelectedMessage() const { return MessageOfRow(selected_); }

std::wstring SmsCenterModel::PageStatus() const {
  std::wstring text;
  pager_.FormatStatus(text, {});
  return text;
}

SmsCenterModel::Details SmsCenterModel::DetailsOf(const SmsInfo* message) const {
  Details details;
  if (!message) return details;
  details.incoming = message->kind == kSmsIncoming;
  details.time = SmsFullTime(message->time);
  std::wstring sender, receivers, text;
  // When the body cannot be read, the direction and time are still returned, with no parties or
  // text.
  if (!env_.store->ReadBody(message, sender, receivers, text)) return details;
  for (const std::wstring& entry : SplitSmsParties(details.incoming ? sender : receivers)) {
    Party party;
    party.number = SmsPartyNumber(entry);
    party.text = TrimTrailingSemicolons(Format(party.number, &party.card));
    details.parties.push_back(std::move(party));
  }
  // A sender that already contains "(" is taken as formatted and shown unchanged; a bare number
  // goes through Format first.
  if (sender.empty())
    details.sender = env_.account;
  else if (sender.find(L'(') == std::wstring::npos)
    details.sender = TrimTrailingSemicolons(Format(sender));
  else
    details.sender = sender;
  details.text = text;
  return details;
}

std::wstring SmsCenterModel::DeleteQuestion(size_t count, bool shift) const {
  const std::wstring text =
      DeletesForGood(shift)
          ? Translate("Are you sure to delete these message(s)?\n(%d messages)\nThis operation is undoable")
          : Translate("Are you sure to delete these message(s)?\n(%d messages)");
  return FillFormat(text, {static_cast<int64_t>(count)});
}

// The id is read for both lists and for the cancelling before Delete, after which message must no
// longer be used.
void SmsCenterModel::TrashOrDelete(SmsInfo* message, bool forGood) {
  env_.store->SetTrash(message, true);
  EraseId(results_, message->id);
  EraseId(list_, message->id);
  if (!forGood) return;
  // A scheduled message deleted for good must not be sent by the server afterwards.
  if (message->IsScheduled() && env_.cancelSchedule) env_.cancelSchedule(message->id);
  env_.store->Delete(message);
}

void SmsCenterModel::DeleteRows(const std::vector<int>& rows, bool shift) {
  const bool forGood = DeletesForGood(shift);
  // Row numbers are turned into ids before anything is deleted; rows outside the page are ignored,
  // and if none is left the store is not saved and the page stays.
  std::vector<uint32_t> ids;
  for (int row : rows)
    if (row >= 0 && static_cast<size_t>(row) < rows_.size()) ids.push_back(rows_[static_cast<size_t>(row)].id);
  if (ids.empty()) return;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id)
    if (SmsInfo* message = env_.store->FindById(*id)) TrashOrDelete(message, forGood);
  env_.store->Save();
  ShowPage(ListPager::kCurrent);
}

void SmsCenterModel::DeleteAll(bool shift) {
  const bool forGood = DeletesForGood(shift);
  // A copy is needed because TrashOrDelete erases from list_ while this loop runs.
  const std::vector<uint32_t> ids = list_;
  for (uint32_t id : ids) {
    SmsInfo* message = env_.store->FindById(id);
    if (!message) continue;
    // Scheduled messages are deleted for good even without Shift, which also makes TrashOrDelete
    // cancel their server entries.
    TrashOrDelete(message, forGood || message->IsScheduled());
  }
  list_.clear();
  env_.store->Save();
  ShowPage(ListPager::kFirst);
}

void SmsCenterModel::Restore(const std::vector<int>& rows, bool treeFocused) {
  if (folder_ != kSmsFolderTrash) return;
  if (treeFocused) {
    // Looping over list_ itself works here because SetTrash is called without erasing ids; the
    // list is emptied in one go afterwards.
    for (uint32_t id : list_)
      if (SmsInfo* message = env_.store->FindById(id)) env_.store->SetTrash(message, false);
    list_.clear();
  } else {
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      SmsInfo* message = MessageOfRow(*row);
      if (!message) continue;
      env_.store->SetTrash(message, false);
      EraseId(list_, message->id);
    }
  }
  ShowPage(ListPager::kCurrent);
}

void SmsCenterModel::Search(int kindFilter, int firstDay, int lastDay, int field, const std::wstring& keyword) {
  std::vector<SmsInfo*> found;
  env_.store->Search(kindFilter, firstDay, lastDay, found, field, keyword);
  results_.clear();
  for (const SmsInfo* info : found) results_.push_back(info->id);
  // Selecting copies results_ into list_, so the ids must be stored before this call.
  SelectFolder(kSmsFolderStatistics);
}

std::wstring SmsCenterModel::FolderCaption() const {
  const SmsFolder* folder = FindSmsFolder(folder_);
  return folder ? Translate(folder->name) : std::wstring();
}

std::wstring SmsCenterModel::DefaultExportName() const {
  return (folder_ == kSmsFolderStatistics ? Translate("Filtered sms") : FolderCaption()) + L".csv";
}

int SmsCenterModel::Export(const std::filesystem::path& path) const {
  const std::wstring format = L"%30s,%20s,%16s\r\n";
  std::wstring out = FillFormat(format, {}, {Translate("FullName/Phone"), Translate("Date/Time"), Translate("Content")});
  int written = 0;
  for (uint32_t id : list_) {
    const SmsInfo* info = env_.store->FindById(id);
    std::wstring sender, receivers, text;
    if (!info || !env_.store->ReadBody(info, sender, receivers, text)) continue;
    // One column holds both sides of the message, receivers first, whatever its direction.
    const std::wstring party = TrimTrailingSemicolons(Format(receivers + L";" + sender));
    wchar_t time[32];
    std::swprintf(time, 32, L"%02d-%02d-%02d %02d:%02d", info->time.year % 100, info->time.month, info->time.day,
                  info->time.hour, info->time.minute);
    // Quoted after the padding, so a padded field still reads back as one field.
    out += FillFormat(format, {}, {party, time, text}, [](const std::wstring& padded) { return SmsCsvField(padded); });
    ++written;
  }
  // A list without readable messages still writes the heading line and returns 0; -1 is kept for a
  // failed write.
  if (!platform::paths::WriteFileAtomically(path, SmsExportBytes(out))) return -1;
  return written;
}

std::wstring SmsCenterModel::CopyText(const std::vector<int>& rows, int& copied) const {
  std::wstring out;
  copied = 0;
  for (int row : rows) {
    const SmsInfo* info = MessageOfRow(row);
    std::wstring sender, receivers, text;
    if (!info || !env_.store->ReadBody(info, sender, receivers, text)) continue;
    // The counter doubles as the test for the first text, so the separator stands only between
    // texts and a skipped message leaves none behind.
    if (copied) out += L"\r\n-----------------------------------\r\n";
    out += text;
    ++copied;
  }
  return out;
}

// The numbers are the modes SmsComposerModel::Open acts on: 3 takes over the other party, 4 the
// text, 5 both, and 1 and 2 the receivers and the text. Of these, Send and SaveDraft update the
// existing record in mode 1.
std::optional<int> SmsCenterModel::ComposerMode(int command) const {
  const bool selected = SelectedMessage() != nullptr;
  switch (command) {
    case smscmd::kNew:
      return 0;
    case smscmd::kReply:
      if (selected && folder_ == kSmsFolderInbox) return 3;
      return std::nullopt;
    case smscmd::kForward:
      if (selected && folder_ != kSmsFolderTrash) return folder_ == kSmsFolderInbox ? 4 : 5;
      return std::nullopt;
    case smscmd::kEdit:
      if (selected && folder_ != kSmsFolderTrash) return folder_ == kSmsFolderInbox ? 2 : 1;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

int SmsCenterModel::DoubleClickCommand() const {
  switch (folder_) {
    case kSmsFolderSent:
      return smscmd::kForward;
    case kSmsFolderTrash:
      return smscmd::kRecover;
    case kSmsFolderInbox:
      return smscmd::kReply;
    // Draft and Statistics both end here.
    default:
      return smscmd::kEdit;
  }
}

std::optional<int> SmsCenterModel::FolderAfterComposer(int result) {
  if (result == 1) return kSmsFolderSent;
  if (result == 2) return std::nullopt;
  // Any result other than 1 and 2 selects Draft.
  return kSmsFolderDraft;
}
