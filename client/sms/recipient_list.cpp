#include "sms/recipient_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/common_helpers.h"
#include "app/data_store.h"
#include "app/load_stamp.h"
#include "app/text.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "media/number_rules_digest.h"
#include "media/phone_number.h"
#include "platform/codepage/codepage.h"
#include "sms/files/sms_files.h"
#include "sms/program_contacts.h"
#include "sms/sms_manager.h"

namespace cp = platform::codepage;

namespace {

std::wstring Trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Digits, with the dial characters a stored number may hold.
bool IsPhoneNumber(const std::wstring& text) {
  if (text.empty()) return false;
  bool digit = false;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') {
      digit = true;
    } else if (c != L'+' && c != L'*' && c != L'#' && c != L'p' && c != L'P' && c != L'-') {
      return false;
    }
  }
  return digit;
}

}  // namespace

TrunkZeroDropper ProgramTrunkZeroDropper() {
  return [](const std::wstring& number) {
    const PhoneNumberInfo info(UpperAnsiCopy(number), 0);
    if (info.kind == PhoneNumberKind::Mobile && info.mobileTrunkZero && !number.empty() && number[0] == L'0')
      return number.substr(1);
    return number;
  };
}

std::optional<SmsCard> FormatRecipientList(const std::wstring& text, std::wstring& out, bool dropTrunkZero,
                                           bool semicolons, const ISmsCardDirectory* cards,
                                           const TrunkZeroDropper& dropper) {
  if (text.empty()) return std::nullopt;
  std::wstring result;
  std::optional<SmsCard> last;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(L';', start), text.size());
    const std::wstring entry = Trim(text.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    last.reset();
    std::wstring number;
    const size_t open = entry.rfind(L'(');
    if (open == std::wstring::npos) {
      number = entry;
    } else {
      const size_t close = entry.rfind(L')');
      if (close != std::wstring::npos && close > open) number = Trim(entry.substr(open + 1, close - open - 1));
    }
    if (!IsPhoneNumber(number)) {
      result += entry;
    } else {
      if (dropTrunkZero && dropper) number = dropper(number);
      last = cards ? cards->FindByNumber(UpperAnsiCopy(number)) : std::nullopt;
      result += last ? FormatNameWithNumber(last->name, number) : number;
    }
    if (semicolons) result += L';';
  }
  out = result;
  return last;
}

namespace {

// What the stamp of the pass is keyed by besides its inputs.
constexpr uint64_t kNamesStampVersion = 1;

// The body file's bytes after the pass, from its bytes before; nullopt when its sender and
// receivers stay as they are. A body whose lists stay is left as it is, byte for byte: writing it
// again would only turn an older release's line ends or a foreign file into the store's form.
std::optional<std::string> RewrittenBody(std::string_view bytes, const ISmsCardDirectory* cards,
                                         const TrunkZeroDropper& dropper) {
  SmsBody body = ParseSmsBody(bytes);
  std::wstring sender = body.sender, receivers = body.receivers;
  FormatRecipientList(body.sender, sender, true, true, cards, dropper);
  FormatRecipientList(body.receivers, receivers, true, true, cards, dropper);
  if (sender == body.sender && receivers == body.receivers) return std::nullopt;
  // The pass runs at every start, unasked, so it never makes a body say what it did not say. A
  // body that this start's code page does not read back byte for byte (damaged, or written under
  // another language's code page) stays as it is; so does one in the ANSI code page, beyond ASCII,
  // that the new names would turn into UTF-8: a text read in the wrong code page would stay wrong.
  // A UTF-8 body stays UTF-8, read alike under every code page.
  const bool utf8 = IsUtf8SmsBody(bytes);
  const unsigned codePage = utf8 ? cp::kUtf8 : cp::kAnsi;
  const std::string_view content = utf8 ? bytes.substr(3) : bytes;
  if (cp::ToNarrow(cp::ToWide(content, codePage), codePage) != content) return std::nullopt;
  std::string rewritten = FormatSmsBody(SmsBody{std::move(sender), std::move(receivers), std::move(body.text)}, utf8);
  const bool ascii = std::all_of(content.begin(), content.end(), [](char c) { return (c & 0x80) == 0; });
  if (!utf8 && !ascii && IsUtf8SmsBody(rewritten)) return std::nullopt;
  return rewritten;
}

}  // namespace

size_t RewriteSmsRecipientNames(SmsManager& store, const ISmsCardDirectory* cards, const TrunkZeroDropper& dropper,
                                std::optional<uint64_t> inputs) {
  std::vector<const SmsInfo*> bodies;
  for (const SmsInfo* record : store.Records())
    if (!record->IsScheduled()) bodies.push_back(record);

  // Bodies an earlier pass under the same inputs found needing nothing, as they were then.
  std::optional<uint64_t> key;
  if (inputs)
    key = ContentDigest()
              .AddNumber(kNamesStampVersion)
              .AddNumber(RunningProgramDigest())
              .AddNumber(*inputs)
              .AddNumber(cp::AnsiCodePage())  // the bodies are read in it
              .Value();
  const std::filesystem::path stampPath = key ? store.RecipientNameStampPath() : std::filesystem::path();
  // In the order of their ids (the first of an id counts), looked up without a table of hundreds of
  // thousands of nodes: a stamp is written in the store's order, which is mostly that already.
  std::vector<StampEntry> settled;
  const auto byId = [](const StampEntry& a, const StampEntry& b) { return a.id < b.id; };
  const auto readSettled = [&] {
    if (stampPath.empty()) return;
    try {
      if (std::optional<StampFile> stamp = ReadStampFile(stampPath); stamp && stamp->key == *key)
        settled = std::move(stamp->entries);
      if (!std::is_sorted(settled.begin(), settled.end(), byId)) std::stable_sort(settled.begin(), settled.end(), byId);
    } catch (const std::bad_alloc&) {
      settled.clear();  // a stamp is only a saving
    }
  };
  // The stamp is read while the bodies are looked at: of a large store, both take a while.
  std::thread reader;
  try {
    reader = std::thread(readSettled);
  } catch (const std::system_error&) {
    readSettled();
  }
  // A message without a body file has nothing to rewrite.
  std::vector<std::optional<platform::paths::FileIdentity>> identities = store.BodyIdentities(bodies);
  if (reader.joinable()) reader.join();
  const auto isSettled = [&settled, &byId](const SmsInfo* record, const platform::paths::FileIdentity& now) {
    const auto found = std::lower_bound(settled.begin(), settled.end(), StampEntry{record->id, {}}, byId);
    return found != settled.end() && found->id == record->id && found->identity == now;
  };
  bool anyToRead = false;
  for (size_t i = 0; i < bodies.size() && !anyToRead; ++i)
    anyToRead = identities[i] && !isSettled(bodies[i], *identities[i]);
  if (!anyToRead) return 0;

  // A new stamp is begun before any body is looked at again, so that it holds only bodies that
  // did not change after they were read.
  std::optional<StampWriter> stamp;
  if (!stampPath.empty()) {
    stamp.emplace(stampPath);
    identities = store.BodyIdentities(bodies);
  }
  StampFile next;
  next.key = key.value_or(0);
  std::vector<const SmsInfo*> toRead;
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (!identities[i]) continue;
    if (isSettled(bodies[i], *identities[i]))
      next.entries.push_back({bodies[i]->id, *identities[i]});
    else
      toRead.push_back(bodies[i]);
  }
  std::vector<std::pair<const SmsInfo*, std::string>> changed;
  store.ReadBodyFiles(toRead,
                      [&](const SmsInfo* record, std::string& bytes, const platform::paths::FileIdentity& read) {
                        if (std::optional<std::string> rewritten = RewrittenBody(bytes, cards, dropper))
                          changed.emplace_back(record, std::move(*rewritten));
                        else if (stamp && stamp->UnchangedSinceBegun(read))
                          next.entries.push_back({record->id, read});
                      });
  const size_t written = store.ReplaceBodies(changed).size();
  if (stamp && stamp->IsBegun()) stamp->Commit(next);
  return written;
}

std::optional<uint64_t> ProgramRecipientNameInputs() {
  ContentDigest digest;
  digest.AddNumber(NumberRulesDigest());
  // The card store was loaded from these files at this start; where one is not there, it was
  // loaded empty, which is as known an input as the file's bytes.
  for (const auto& [name, version] :
       {std::pair<const wchar_t*, int32_t>{kCardsSectionName, kCardsSectionVersion},
        std::pair<const wchar_t*, int32_t>{kCardClassSectionName, kCardClassSectionVersion}}) {
    const PathBuffer file = DataStore::PolicyForVersion(version).PathFor(name);
    if (file.IsEmpty()) return std::nullopt;
    struct stat st {};
    if (::lstat(file.Native().c_str(), &st) != 0 && errno == ENOENT) {
      // No file's length can be this.
      digest.AddNumber(UINT64_MAX);
    } else if (!AddFileToDigest(file.Native(), digest)) {
      return std::nullopt;
    }
  }
  return digest.Value();
}

std::optional<SmsCard> FormatRecipientList(const std::wstring& text, std::wstring& out, bool dropTrunkZero,
                                           bool semicolons) {
  return FormatRecipientList(text, out, dropTrunkZero, semicolons, &GetProgramCardDirectory(),
                             ProgramTrunkZeroDropper());
}

size_t RewriteSmsRecipientNames() {
  return RewriteSmsRecipientNames(GetSmsManager(), &GetProgramCardDirectory(), ProgramTrunkZeroDropper(),
                                  ProgramRecipientNameInputs());
}
