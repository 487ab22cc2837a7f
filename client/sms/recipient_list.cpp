#include "sms/recipient_list.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

// What the pass looks at, as plain data that a thread of its own may hold while the store goes on.
struct NamesSurvey {
  std::filesystem::path folder;
  std::filesystem::path stampPath;  // empty: no stamp is kept
  uint64_t key = 0;
  std::vector<uint32_t> ids;  // the bodies, in the store's order (scheduled messages keep none)
};

NamesSurvey SurveyOf(const SmsManager& store, std::optional<uint64_t> inputs) {
  NamesSurvey survey;
  for (const SmsInfo* record : store.Records())
    if (!record->IsScheduled()) survey.ids.push_back(record->id);
  survey.folder = store.BodyFolder();
  if (inputs) {
    survey.key = ContentDigest()
                     .AddNumber(kNamesStampVersion)
                     .AddNumber(RunningProgramDigest())
                     .AddNumber(*inputs)
                     .AddNumber(cp::AnsiCodePage())  // the bodies are read in it
                     .Value();
    survey.stampPath = store.RecipientNameStampPath();
  }
  return survey;
}

struct BodyRead {
  uint32_t id = 0;
  std::string bytes;
  platform::paths::FileIdentity identity;
};

// What the looking found: nothing to read (no stamp begun), or a new stamp begun with the bodies
// that are settled; the bodies that are not go to the reader's sink as they are read.
struct NamesFound {
  std::unique_ptr<StampWriter> stamp;
  StampFile next;
  bool anyToRead = false;
};

// The file system's part of the pass, touching neither the store nor the cards: the stamp, every
// body file looked at, those that are not stamped read and given to `sink` in the store's order.
// `stop` ends it early; `found` tells what was begun before the first body is given.
void LookAtBodies(const NamesSurvey& survey, const std::atomic<bool>& stop,
                  const std::function<void(NamesFound& found)>& looked, const std::function<void(BodyRead&&)>& sink) {
  NamesFound found;
  // Bodies an earlier pass under the same inputs found needing nothing, as they were then: in the
  // order of their ids (the first of an id counts), looked up without a table of hundreds of
  // thousands of nodes; a stamp is written in the store's order, which is mostly that already.
  std::vector<StampEntry> settled;
  const auto byId = [](const StampEntry& a, const StampEntry& b) { return a.id < b.id; };
  if (!survey.stampPath.empty()) {
    try {
      if (std::optional<StampFile> stamp = ReadStampFile(survey.stampPath); stamp && stamp->key == survey.key)
        settled = std::move(stamp->entries);
      if (!std::is_sorted(settled.begin(), settled.end(), byId)) std::stable_sort(settled.begin(), settled.end(), byId);
    } catch (const std::bad_alloc&) {
      settled.clear();  // a stamp is only a saving
    }
  }
  // A message without a body file has nothing to rewrite.
  std::vector<std::optional<platform::paths::FileIdentity>> identities =
      SmsManager::BodyIdentitiesIn(survey.folder, survey.ids);
  const auto isSettled = [&settled, &byId](uint32_t id, const platform::paths::FileIdentity& now) {
    const auto at = std::lower_bound(settled.begin(), settled.end(), StampEntry{id, {}}, byId);
    return at != settled.end() && at->id == id && at->identity == now;
  };
  for (size_t i = 0; i < survey.ids.size() && !found.anyToRead; ++i)
    found.anyToRead = identities[i] && !isSettled(survey.ids[i], *identities[i]);
  if (!found.anyToRead || stop) {
    found.anyToRead = false;
    looked(found);
    return;
  }

  // A new stamp is begun before any body is looked at again, so that it holds only bodies that
  // did not change after they were read.
  if (!survey.stampPath.empty()) {
    found.stamp = std::make_unique<StampWriter>(survey.stampPath);
    identities = SmsManager::BodyIdentitiesIn(survey.folder, survey.ids);
  }
  found.next.key = survey.key;
  std::vector<uint32_t> toRead;
  for (size_t i = 0; i < survey.ids.size(); ++i) {
    if (!identities[i]) continue;
    if (isSettled(survey.ids[i], *identities[i]))
      found.next.entries.push_back({survey.ids[i], *identities[i]});
    else
      toRead.push_back(survey.ids[i]);
  }
  std::vector<std::optional<platform::paths::FileIdentity>>().swap(identities);
  std::vector<StampEntry>().swap(settled);
  looked(found);
  SmsManager::ReadBodyFilesIn(
      survey.folder, toRead,
      [&](size_t at, std::string& bytes, const platform::paths::FileIdentity& identity) {
        sink({toRead[at], std::move(bytes), identity});
      },
      &stop);
}

// The store's part, on its thread: a body read either goes to `changed` with its new bytes or,
// needing nothing, into the stamp.
void ApplyRead(const SmsManager& store, NamesFound& found, BodyRead& read, const ISmsCardDirectory* cards,
               const TrunkZeroDropper& dropper, std::vector<BodyRead>& changed) {
  const SmsInfo* record = store.FindById(read.id);
  if (!record || record->IsScheduled()) return;
  if (std::optional<std::string> rewritten = RewrittenBody(read.bytes, cards, dropper)) {
    read.bytes = std::move(*rewritten);
    changed.push_back(std::move(read));
  } else if (found.stamp && found.stamp->UnchangedSinceBegun(read.identity)) {
    found.next.entries.push_back({read.id, read.identity});
  }
}

// Writes the changed bodies with one flush and puts the new stamp in place; how many were written.
// A message deleted or scheduled since its body was read is left alone, as is a body changed since:
// the next start reads it again.
size_t FinishNames(SmsManager& store, NamesFound& found, std::vector<BodyRead>& changed) {
  const std::filesystem::path folder = store.BodyFolder();
  std::vector<std::pair<const SmsInfo*, std::string>> bodies;
  for (BodyRead& body : changed) {
    const SmsInfo* record = store.FindById(body.id);
    if (record && !record->IsScheduled() &&
        platform::paths::FileIdentityOf(folder / SmsBodyFileName(body.id)) == body.identity)
      bodies.emplace_back(record, std::move(body.bytes));
  }
  const size_t written = store.ReplaceBodies(bodies).size();
  if (found.stamp && found.stamp->IsBegun()) found.stamp->Commit(found.next);
  return written;
}

}  // namespace

size_t RewriteSmsRecipientNames(SmsManager& store, const ISmsCardDirectory* cards, const TrunkZeroDropper& dropper,
                                std::optional<uint64_t> inputs) {
  const std::atomic<bool> never{false};
  NamesFound found;
  std::vector<BodyRead> changed;
  LookAtBodies(
      SurveyOf(store, inputs), never, [&](NamesFound& begun) { found = std::move(begun); },
      [&](BodyRead&& read) { ApplyRead(store, found, read, cards, dropper, changed); });
  if (!found.anyToRead) return 0;
  return FinishNames(store, found, changed);
}

// What the pass's thread hands over, under the mutex: what it begun, then the bodies it read, a
// slice at a time, at most a few slices ahead of the store's thread.
struct RecipientNamePass::Work {
  static constexpr size_t kAhead = 4;

  std::mutex mutex;
  std::condition_variable room;
  std::optional<NamesFound> begun;
  std::deque<std::vector<BodyRead>> slices;
  bool ended = false;
  // A message to the store's thread is on its way: one at a time, so that a turn of the loop takes
  // one slice.
  bool posted = false;
  // The store's thread's own.
  NamesFound found;
  bool looked = false;
  std::vector<BodyRead> changed;
};

namespace {
constexpr platform::msgwin::MessageId kNamesWork = 0x0401;
}  // namespace

RecipientNamePass::RecipientNamePass(SmsManager& store, const ISmsCardDirectory* cards, TrunkZeroDropper dropper,
                                     std::optional<uint64_t> inputs)
    : store_(store),
      cards_(cards),
      dropper_(std::move(dropper)),
      work_(std::make_unique<Work>()),
      window_([this](platform::msgwin::MessageId message, platform::msgwin::WParam, platform::msgwin::LParam) {
        return message == kNamesWork ? OnWork() : 0;
      }) {
  const platform::msgwin::WindowId window = window_.id();
  auto look = [this, window, survey = SurveyOf(store, inputs)] {
    Work& work = *work_;
    std::vector<BodyRead> slice;
    const auto tell = [&work, window](std::unique_lock<std::mutex>& lock) {
      const bool post = !work.posted;
      work.posted = true;
      lock.unlock();
      if (post) platform::msgwin::Post(window, kNamesWork, 0, 0);
    };
    const auto handOver = [&](bool last) {
      std::unique_lock lock(work.mutex);
      work.room.wait(lock, [&] { return stop_ || work.slices.size() < Work::kAhead; });
      if (!slice.empty()) work.slices.push_back(std::move(slice));
      slice = {};
      work.ended = last;
      if (last) readAll_ = true;
      tell(lock);
    };
    bool looked = false;
    const auto begin = [&](NamesFound found) {
      std::unique_lock lock(work.mutex);
      work.begun = std::move(found);
      looked = true;
      tell(lock);
    };
    try {
      LookAtBodies(
          survey, stop_, [&](NamesFound& found) { begin(std::move(found)); },
          [&](BodyRead&& read) {
            slice.push_back(std::move(read));
            if (slice.size() >= kSlice) handOver(false);
          });
    } catch (const std::exception&) {
      // What was not handed over is read again at the next start.
      slice.clear();
      if (!looked) begin(NamesFound());
    }
    handOver(true);
  };
  try {
    thread_ = std::thread(std::move(look));
  } catch (const std::system_error&) {
    // No thread to be had: the pass is done here and now.
    written_ = RewriteSmsRecipientNames(store_, cards_, dropper_, inputs);
    readAll_ = true;
    done_ = true;
  }
}

RecipientNamePass::~RecipientNamePass() {
  {
    std::lock_guard lock(work_->mutex);
    stop_ = true;
  }
  work_->room.notify_all();
  if (thread_.joinable()) thread_.join();
  window_.Destroy();
}

platform::msgwin::LResult RecipientNamePass::OnWork() {
  Work& work = *work_;
  if (done_) return 1;
  std::vector<BodyRead> slice;
  bool ended = false;
  {
    std::lock_guard lock(work.mutex);
    work.posted = false;
    if (work.begun) {
      work.found = std::move(*work.begun);
      work.begun.reset();
      work.looked = true;
    }
    if (!work.slices.empty()) {
      slice = std::move(work.slices.front());
      work.slices.pop_front();
    }
    ended = work.ended && work.slices.empty();
    // The next slice in a turn of its own.
    if (!work.slices.empty()) {
      work.posted = true;
      window_.Post(kNamesWork);
    }
  }
  work.room.notify_all();
  if (!work.looked) return 1;
  // One slice a turn of the loop, so that the program answers between them when a start has many
  // bodies to read (the first after an upgrade, or after the cards changed).
  for (BodyRead& read : slice) ApplyRead(store_, work.found, read, cards_, dropper_, work.changed);
  if (!ended) return 1;
  if (thread_.joinable()) thread_.join();
  const bool read = work.found.anyToRead;
  if (read && !stop_) written_ = FinishNames(store_, work.found, work.changed);
  std::vector<BodyRead>().swap(work.changed);
  work.found = NamesFound();
  done_ = true;
  // The bodies read were many small buffers, most of them on the heap of the pass's thread, which
  // keeps their pages: they go back to the system, as the start's own do.
  if (read) malloc_trim(0);
  return 1;
}

std::optional<uint64_t> ProgramRecipientNameInputs() {
  ContentDigest digest;
  digest.AddNumber(NumberRulesDigest());
  // The card store was loaded from these files at this start; where one is not there, it was
  // loaded empty, which is as known an input as the file's bytes.
  // (A file longer than its store reads was loaded as nothing: its bytes are not read here either.)
  struct CardFile {
    const wchar_t* name;
    int32_t version;
    uint64_t maxBytes;
  };
  for (const auto& [name, version, maxBytes] :
       {CardFile{kCardsSectionName, kCardsSectionVersion, kMaxCardsFileBytes},
        CardFile{kCardClassSectionName, kCardClassSectionVersion, kMaxCardClassFileBytes}}) {
    const PathBuffer file = DataStore::PolicyForVersion(version).PathFor(name);
    if (file.IsEmpty()) return std::nullopt;
    struct stat st {};
    if (::lstat(file.Native().c_str(), &st) != 0 && errno == ENOENT) {
      // No file's length can be this.
      digest.AddNumber(UINT64_MAX);
    } else if (!AddFileToDigest(file.Native(), digest, maxBytes)) {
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

std::unique_ptr<RecipientNamePass> StartSmsRecipientNames() {
  return std::make_unique<RecipientNamePass>(GetSmsManager(), &GetProgramCardDirectory(), ProgramTrunkZeroDropper(),
                                             ProgramRecipientNameInputs());
}
