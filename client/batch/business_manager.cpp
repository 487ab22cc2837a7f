/*
 * Holds three lists of fixed-size records in memory, moves them between memory and their files,
 * and fires calendar reminders when their minute comes. Construction hooks the store's signals and
 * then loads. One signal saves every list, the other clears them and blocks further saves until
 * something is loaded again. A separate thread only posts a message to a window of the manager's
 * own, and that message runs the scan, so the lists need no lock as long as they are touched on
 * the GUI thread. The scan compares local minutes with the records, remembers what fired, and
 * hands copies to a sink.
 */
#include "batch/business_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "app/data_store.h"
#include "app/datetime.h"
#include "app/language.h"
#include "batch/reminder_ticker.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace fs = std::filesystem;
namespace mw = platform::msgwin;

namespace {

// Indexed by FileIndex, so the order must match the enum. The names are plain ASCII, which is why
// narrowing them character by character loses nothing.
constexpr const wchar_t* kFileNames[] = {L"SerTel", L"Cals", L"BatchDials"};

// How far back a scan looks after a long sleep: a month of minutes.
constexpr int64_t kLongestLookBackMinutes = 31 * 24 * 60;

// The scan the time keeper asks for, posted to the manager's own window.
constexpr mw::MessageId kScanMessage = 0x0400;

struct DefaultServiceNumber {
  TextId name;
  const char* number;
  TextId remark;  // none: the name
};

// Named in the installation's language: its catalog gives the Simplified texts, stored in GBK
// (code page 936) as the built-in list has always been, their Traditional forms in Big5 (950) and
// English names in 1252.
constexpr DefaultServiceNumber kDefaultServiceNumbers[] = {
    {MessageId("Police"), "110", {}},
    {MessageId("Traffic accidents"), "122", {}},
    {MessageId("Fire"), "119", {}},
    {MessageId("Ambulance"), "120", {}},
    {MessageId("Directory enquiries"), "114", {}},
    {MessageId("China Telecom"), "10000", MessageId("Customer service hotline")},
    {MessageId("China Mobile"), "10086", MessageId("Customer service hotline")},
    {MessageId("China Unicom"), "1001", MessageId("Customer service hotline")},
};

// The text in the installation's language when its ANSI code page holds it (a code page set apart
// from the language may not), else the English name, which every code page holds.
std::wstring BuiltInText(TextId id) {
  std::wstring text = Translate(id);
  if (!platform::codepage::Holds(text, platform::codepage::kAnsi))
    text = platform::codepage::ToWide(id.c_str(), platform::codepage::kUtf8);
  return text;
}

// Zeroes the whole field first, so the text is always terminated and no stray bytes reach the
// file. Text over N - 1 bytes is cut without regard to character boundaries, which suits the ASCII
// digits passed here.
template <std::size_t N>
void CopyBytes(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

}  // namespace

// Copies whole records until the count or the bytes run out, whichever comes first, so a wrong
// count can neither read past the end nor cause a huge allocation. With a count of 3 but only 704
// bytes after it, SerTelInfo (352 bytes each) yields two records and damaged is set, because 704
// is not 1056.
template <typename Record>
std::vector<Record> ParseRecordFile(std::string_view bytes, bool* countRead, bool* damaged) {
  std::vector<Record> records;
  if (countRead) *countRead = bytes.size() >= 4;
  if (damaged) *damaged = !bytes.empty() && bytes.size() < 4;
  if (bytes.size() < 4) return records;
  uint32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  bytes.remove_prefix(4);
  // The product is taken in 64 bits; in 32 bits a large count could wrap round and match the size
  // by accident.
  if (damaged) *damaged = bytes.size() != uint64_t{count} * sizeof(Record);
  for (uint32_t i = 0; i < count && bytes.size() >= sizeof(Record); ++i) {
    Record record;
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof(Record));
    bytes.remove_prefix(sizeof(Record));
    records.push_back(record);
  }
  return records;
}

// The records are written as they lie in memory, reserved bytes included, so the packed layout is
// the file format. The eight built-in service numbers give 4 + 8 * 352 = 2820 bytes.
template <typename Record>
std::string FormatRecordFile(const std::vector<std::shared_ptr<Record>>& records) {
  std::string bytes;
  bytes.reserve(4 + records.size() * sizeof(Record));
  const auto count = static_cast<uint32_t>(records.size());
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  for (const auto& record : records) bytes.append(reinterpret_cast<const char*>(record.get()), sizeof(Record));
  return bytes;
}

// The templates are defined here and not in the header, so other source files can link only
// against the record types instantiated below. A new record type needs its own pair of lines.
template std::vector<SerTelInfo> ParseRecordFile<SerTelInfo>(std::string_view, bool*, bool*);
template std::vector<CalendarInfo> ParseRecordFile<CalendarInfo>(std::string_view, bool*, bool*);
template std::vector<GenSelTelInfo> ParseRecordFile<GenSelTelInfo>(std::string_view, bool*, bool*);
template std::string FormatRecordFile<SerTelInfo>(const std::vector<std::shared_ptr<SerTelInfo>>&);
template std::string FormatRecordFile<CalendarInfo>(const std::vector<std::shared_ptr<CalendarInfo>>&);
template std::string FormatRecordFile<GenSelTelInfo>(const std::vector<std::shared_ptr<GenSelTelInfo>>&);

// Tests one exact minute and keeps no memory of earlier firings; ScanReminders adds that. A
// monthly reminder for day 31 falls on 30 April, and a yearly one for 29 February falls on the
// 28th in a common year. A once-only reminder gets no such shift and needs the exact date.
bool ReminderFallsOn(const CalendarInfo& record, const std::tm& local) {
  if (record.hour != local.tm_hour || record.minute != local.tm_min) return false;
  const int year = local.tm_year + 1900, month = local.tm_mon + 1, day = local.tm_mday;
  const int monthLength = DaysInMonth(year, month);
  // A day the month lacks (31, or 29 February) falls on the month's last day.
  const bool dayMatches = record.day == day || (record.day > monthLength && day == monthLength);
  switch (record.period) {
    case CalendarInfo::kOnce:
      return record.year == year && record.month == month && record.day == day;
    case CalendarInfo::kDaily:
      return true;
    case CalendarInfo::kWeekly:
      // Bit 0 is Sunday, as in tm_wday. A mask of 0x0A has bits 1 and 3 set, so it matches Monday
      // and Wednesday; a mask of 0 matches no day.
      return local.tm_wday >= 0 && local.tm_wday < 7 && (record.weekdays >> local.tm_wday) & 1;
    case CalendarInfo::kMonthly:
      return dayMatches;
    case CalendarInfo::kYearly:
      return record.month == month && dayMatches;
    default:
      return false;
  }
}

// The time keeper's thread and the window its scan requests arrive at.
class ReminderTicker {
 public:
  ReminderTicker(std::unique_ptr<BusinessManager::ITicker> ticker, std::function<void()> scan)
      : ticker_(std::move(ticker)),
        window_([this, scan = std::move(scan)](mw::MessageId message, mw::WParam, mw::LParam) -> mw::LResult {
          if (message != kScanMessage) return 0;
          // Cleared before the scan, so a request arriving while it runs posts another message
          // instead of being lost.
          pending_ = false;
          scan();
          return 0;
        }) {
    // The thread starts last, once the window and the pending flag it uses exist. The id is taken
    // here so that the thread never touches the window object itself.
    const mw::WindowId id = window_.id();
    thread_ = std::thread([this, id] {
      ticker_->Run([this, id] {
        // One request waits at a time: a busy GUI thread gets one scan, not a queue of them.
        if (!pending_.exchange(true)) mw::Post(id, kScanMessage, 0, 0);
      });
    });
  }
  // The order matters: the thread can post until it is joined, so the window is destroyed only
  // afterwards. Joining waits for Run to return, which Stop brings about.
  ~ReminderTicker() {
    ticker_->Stop();
    if (thread_.joinable()) thread_.join();
    window_.Destroy();
  }

 private:
  std::unique_ptr<BusinessManager::ITicker> ticker_;
  std::atomic<bool> pending_{false};
  mw::MessageWindow window_;
  std::thread thread_;
};

BusinessManager::BusinessManager(DataStore& store, fs::path folder, FileWriter writer)
    : folder_(std::move(folder)), writer_(std::move(writer)), store_(&store) {
  if (!writer_)
    writer_ = [](const fs::path& file, std::string_view bytes) { return platform::paths::WriteFileAtomically(file, bytes); };
  clock_ = [] { return WallClockNow(); };
  // Both handlers capture this, so the connections must not outlive the manager.
  savingAll_ = store.SavingAll.connect([this] { SaveAll(); });
  appSaved_ = store.AppSaved.connect([this] { ClearAll(); });
  LoadAll();
}

BusinessManager::~BusinessManager() {
  StopReminderThread();
  // Nothing is saved here: every save-all of the data-file store saves the lists, the program's
  // end sequence last. At the end of the process the store may be gone before this.
  store_ = nullptr;
  ClearAll();
  savingAll_.disconnect();
  appSaved_.disconnect();
}

// With a folder set, asking for the path also creates the list's subfolder. A failure to create it
// is ignored here and shows up when the file is read or written. An index out of range gives an
// empty path, which callers treat as failure.
fs::path BusinessManager::FilePath(int index) const {
  if (index < 0 || index > 2) return {};
  const std::wstring name = kFileNames[index];
  const std::string narrow(name.begin(), name.end());
  if (!folder_.empty()) {
    std::error_code error;
    fs::create_directories(folder_ / narrow, error);
    return folder_ / narrow / (narrow + ".DAT");
  }
  const PathBuffer path = MakeLegacyDataFilePath(name);
  return path.IsEmpty() ? fs::path() : fs::path(path.Native());
}

std::string BusinessManager::DataName(int index) {
  if (index < 0 || index > 2) return {};
  const std::wstring name = kFileNames[index];
  return std::string(name.begin(), name.end());
}

bool BusinessManager::LoadAll() {
  LoadFile(kServiceNumbers);
  LoadFile(kCalendar);
  LoadFile(kNumberGroups);
  return false;
}

// Appends to the list without clearing it, so loading twice without ClearAll in between doubles
// the records. True means the file was read, even if it was empty or damaged; false leaves the
// list as it was.
template <typename Record>
bool BusinessManager::LoadList(int index, List<Record>& list) {
  const fs::path path = FilePath(index);
  std::string bytes;
  if (path.empty()) return false;
  if (!platform::paths::ReadRegularFile(path, kMaxListFileBytes<Record>, bytes)) {
    // Larger than any list the program writes: not read, as if there were none, and kept as it is
    // when the list is first written again.
    if (errno == EFBIG) platform::paths::ReportDamagedFile(path, {DataName(index), 0});
    return false;
  }
  bool damaged = false;
  const std::vector<Record> records = ParseRecordFile<Record>(bytes, nullptr, &damaged);
  // What could not be read stays in the original, which is kept before the file is rewritten.
  if (damaged) platform::paths::ReportDamagedFile(path, {DataName(index), static_cast<int64_t>(records.size())});
  for (Record record : records) {
    // The minute a reminder fired for is kept only in memory, so a stored flag has no meaning
    // after a restart.
    if constexpr (std::is_same_v<Record, CalendarInfo>) record.fired = 0;
    list.push_back(std::make_shared<Record>(record));
  }
  return true;
}

bool BusinessManager::LoadFile(int index) {
  bool opened = false;
  switch (index) {
    case kServiceNumbers:
      opened = LoadList(index, serviceNumbers_);
      // Only when the file could not be read. A user who deleted every service number has a file
      // with count 0, which opens, so the built-in ones do not come back.
      if (!opened) AddDefaultServiceNumbers();
      break;
    case kCalendar:
      opened = LoadList(index, calendar_);
      break;
    case kNumberGroups:
      opened = LoadList(index, numberGroups_);
      break;
    default:
      return false;
  }
  // Set even when no file was found; otherwise a first run could never save its lists. The one
  // flag covers all three lists.
  loaded_ = true;
  return opened;
}

// Before a load or after ClearAll this returns at once without a report, so emptied lists cannot
// overwrite good files. After that check, each outcome is reported to the store, including an
// empty path or a list that is too long.
bool BusinessManager::SaveFile(int index) {
  if (!loaded_ || index < 0 || index > 2) return false;
  const fs::path path = FilePath(index);
  bool saved = false;
  // No file the list could not read again.
  const auto write = [&](const auto& list) {
    return list.size() <= kMaxListRecords && writer_(path, FormatRecordFile(list));
  };
  if (!path.empty()) {
    switch (index) {
      case kServiceNumbers:
        saved = write(serviceNumbers_);
        break;
      case kCalendar:
        saved = write(calendar_);
        break;
      default:
        saved = write(numberGroups_);
        break;
    }
  }
  if (store_) store_->ReportSave(kFileNames[index], saved);
  return saved;
}

bool BusinessManager::SaveAll() {
  SaveFile(kServiceNumbers);
  SaveFile(kCalendar);
  SaveFile(kNumberGroups);
  return false;
}

// The thread is stopped first so that no further scan is requested. Resetting the loaded flag
// turns later saves into no-ops until a file is loaded again.
void BusinessManager::ClearAll() {
  StopReminderThread();
  serviceNumbers_.clear();
  numberGroups_.clear();
  calendar_.clear();
  firedMinute_.clear();
  loaded_ = false;
}

bool BusinessManager::AddServiceNumber(std::shared_ptr<SerTelInfo> record) {
  if (!record) return false;
  serviceNumbers_.push_back(std::move(record));
  return true;
}

bool BusinessManager::AddCalendar(std::shared_ptr<CalendarInfo> record) {
  if (!record) return false;
  calendar_.push_back(std::move(record));
  return true;
}

bool BusinessManager::AddNumberGroup(std::shared_ptr<GenSelTelInfo> record) {
  if (!record) return false;
  numberGroups_.push_back(std::move(record));
  return true;
}

void BusinessManager::AddDefaultServiceNumbers() {
  for (const DefaultServiceNumber& row : kDefaultServiceNumbers) {
    auto record = std::make_shared<SerTelInfo>();
    // Reserved bytes are written to the file too, so they must have a defined value.
    std::memset(static_cast<void*>(record.get()), 0, sizeof(SerTelInfo));
    const std::wstring name = BuiltInText(row.name);
    SetAnsiField(record->name, name);
    CopyBytes(record->number, row.number);
    SetAnsiField(record->remark, row.remark.empty() ? name : BuiltInText(row.remark));
    serviceNumbers_.push_back(std::move(record));
  }
}

// Changes memory only; the file follows at the next save. A position past the end or an unknown
// index is ignored.
void BusinessManager::RemoveAt(int index, std::size_t position) {
  switch (index) {
    case kServiceNumbers:
      if (position < serviceNumbers_.size()) serviceNumbers_.erase(serviceNumbers_.begin() + static_cast<std::ptrdiff_t>(position));
      break;
    case kCalendar:
      if (position < calendar_.size()) {
        // The map is keyed by address, so the entry must go while the record is still in the list;
        // a later record allocated at the same address could otherwise inherit it.
        firedMinute_.erase(calendar_[position].get());
        calendar_.erase(calendar_.begin() + static_cast<std::ptrdiff_t>(position));
      }
      break;
    case kNumberGroups:
      if (position < numberGroups_.size()) numberGroups_.erase(numberGroups_.begin() + static_cast<std::ptrdiff_t>(position));
      break;
    default:
      break;
  }
}

void BusinessManager::RemoveAll(int index) {
  if (index == kServiceNumbers) serviceNumbers_.clear();
  if (index == kCalendar) {
    calendar_.clear();
    firedMinute_.clear();
  }
  if (index == kNumberGroups) numberGroups_.clear();
}

std::size_t BusinessManager::Count(int index) const {
  switch (index) {
    case kServiceNumbers:
      return serviceNumbers_.size();
    case kCalendar:
      return calendar_.size();
    case kNumberGroups:
      return numberGroups_.size();
    default:
      return 0;
  }
}

void BusinessManager::StartReminderThread(mw::WindowId window) {
  // The scans run on the calling thread's message loop; without one there is nothing to run them.
  if (tickerStarted_ || !mw::MessageLoop::Current()) return;
  tickerStarted_ = true;
  window_ = window;
  std::unique_ptr<ITicker> ticker =
      tickerFactory_ ? tickerFactory_()
                     : std::make_unique<TimedReminderTicker>(std::make_unique<TimerFdReminderWait>(), nullptr);
  // The clock is read when the scan runs, not when it was requested, so a message that waited
  // behind a busy GUI thread still covers the minutes up to now.
  ticker_ = std::make_unique<ReminderTicker>(std::move(ticker), [this] { ScanReminders(clock_()); });
}

void BusinessManager::StopReminderThread() { ticker_.reset(); }

bool BusinessManager::ReminderThreadRunning() const { return ticker_ != nullptr; }

void BusinessManager::ResetReminderState() {
  for (const auto& record : calendar_) record->fired = 0;
  firedMinute_.clear();
}

// The next scan looks at the last scanned minute again, so with both marks cleared a reminder
// edited in the minute it fired can fire once more.
void BusinessManager::MarkReminderEdited(CalendarInfo& record) {
  record.fired = 0;
  firedMinute_.erase(&record);
}

// Covers the minutes from the last scan to now, both ends included. After a scan at 10:00, one at
// 10:07:30 tests 10:00 to 10:07 and so still catches a reminder set for 10:05. A record fires at
// most once per call, however many of its minutes were missed.
void BusinessManager::ScanReminders(std::time_t now) {
  // Rounds down to the start of the minute. Division truncates toward zero, so times before 1970
  // need the extra step: -30 gives 0, then -60.
  const int64_t present = static_cast<int64_t>(now) / 60 * 60 - (now < 0 && now % 60 ? 60 : 0);
  int64_t first = present;
  if (haveLastScan_ && lastScanMinute_ <= present)
    first = std::max(lastScanMinute_, present - kLongestLookBackMinutes * 60);
  haveLastScan_ = true;
  lastScanMinute_ = present;

  std::unordered_set<const CalendarInfo*> firedNow;
  for (int64_t minute = first; minute <= present; minute += 60) {
    const std::time_t at = static_cast<std::time_t>(minute);
    std::tm local{};
    if (!localtime_r(&at, &local)) continue;
    // The list may lose a record on the way: walk it by position.
    for (std::size_t i = 0; i < calendar_.size();) {
      std::shared_ptr<CalendarInfo> record = calendar_[i];
      const auto fired = firedMinute_.find(record.get());
      // The last scanned minute is visited again by the next scan; this keeps a reminder from
      // firing for it twice. Both the flag and the minute must agree, so clearing the flag alone
      // makes it due again.
      const bool firedForThis = record->fired && fired != firedMinute_.end() && fired->second == minute;
      if (firedNow.count(record.get()) || firedForThis || !ReminderFallsOn(*record, local)) {
        ++i;
        continue;
      }
      record->fired = 1;
      firedMinute_[record.get()] = minute;
      firedNow.insert(record.get());
      // Copied before the record may leave the list, so the receiver's copy does not depend on it.
      auto copy = std::make_unique<CalendarInfo>(*record);
      if (record->deleteAfter && record->period == CalendarInfo::kOnce) {
        firedMinute_.erase(record.get());
        calendar_.erase(calendar_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
      // Called last, after the marks and the list are up to date, because the sink is outside code
      // that may use the manager. Without a sink the reminder still counts as fired.
      if (dueSink_) dueSink_(window_, std::move(copy));
    }
  }
}

// The first call reads the three files and connects to the store, so it belongs on the GUI thread
// like all other use.
BusinessManager& GetBusinessManager() {
  static BusinessManager manager(DataStore::Instance());
  return manager;
}
