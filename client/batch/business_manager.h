#pragma once
// The business assistant's three lists and their files: service numbers ("SerTel"), calendar
// reminders ("Cals") and picked numbers ("BatchDials"), each "<name>/<name>.DAT" in the data
// folder: a u32 count, then the records byte for byte. GUI thread only: the reminder thread only
// keeps time and asks the GUI thread to scan.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "batch/business_records.h"
#include "platform/msgwin/msgwin.h"
#include "sms/number_picker_model.h"

class DataStore;
class ReminderTicker;

// The list files' bytes. Parsing takes the records that are there whole, at most the count.
// damaged, when given: whether the bytes are other than their count says (cut short, a record in
// part, bytes after the last record); empty bytes are not damaged.
template <typename Record>
std::vector<Record> ParseRecordFile(std::string_view bytes, bool* countRead = nullptr, bool* damaged = nullptr);
template <typename Record>
std::string FormatRecordFile(const std::vector<std::shared_ptr<Record>>& records);

// The most records a list file holds, far above what anybody keeps there, and so the largest file
// of a list the program writes and reads: a save of more fails as on a full disk, and a larger
// file is taken as damaged without being read.
inline constexpr std::size_t kMaxListRecords = 250000;
template <typename Record>
inline constexpr std::uint64_t kMaxListFileBytes = 4 + std::uint64_t{kMaxListRecords} * sizeof(Record);

// Whether a reminder falls on this local minute (hour and minute included). A monthly or yearly
// reminder for a day the month lacks falls on the month's last day.
bool ReminderFallsOn(const CalendarInfo& record, const std::tm& local);

class BusinessManager {
 public:
  enum FileIndex : int { kServiceNumbers = 0, kCalendar = 1, kNumberGroups = 2 };
  template <typename Record>
  using List = std::vector<std::shared_ptr<Record>>;
  // Replaces a file whole; false keeps the old one.
  using FileWriter = std::function<bool(const std::filesystem::path& file, std::string_view bytes)>;
  // Where a due reminder goes: the window given to StartReminderThread and a copy of the record
  // that the receiver owns.
  using DueSink = std::function<void(platform::msgwin::WindowId window, std::unique_ptr<CalendarInfo> copy)>;
  // The time keeper's thread body, run with a function that asks for a scan; it returns when
  // stopped. Tests give one of their own.
  class ITicker {
   public:
    virtual ~ITicker() = default;
    virtual void Run(const std::function<void()>& requestScan) = 0;
    // Any thread: Run returns soon.
    virtual void Stop() = 0;
  };

  // Connects to the store's signals and loads the three files. folder: where the "<name>"
  // folders are; empty: the data folder (MakeLegacyDataFilePath).
  explicit BusinessManager(DataStore& store, std::filesystem::path folder = {}, FileWriter writer = {});
  ~BusinessManager();
  BusinessManager(const BusinessManager&) = delete;
  BusinessManager& operator=(const BusinessManager&) = delete;

  bool LoadAll();
  bool LoadFile(int index);
  // Writes the list; the result also goes to the store's ReportSave under the file's name.
  bool SaveFile(int index);
  bool SaveAll();
  // Stops the reminder thread, forgets every record and stops later saves.
  void ClearAll();

  bool AddServiceNumber(std::shared_ptr<SerTelInfo> record);
  bool AddCalendar(std::shared_ptr<CalendarInfo> record);
  bool AddNumberGroup(std::shared_ptr<GenSelTelInfo> record);
  // The eight built-in service numbers, named in the interface language in its ANSI code page.
  void AddDefaultServiceNumbers();
  // Removal by position; a record still held elsewhere (an open editor) stays valid there.
  void RemoveAt(int index, std::size_t position);
  void RemoveAll(int index);
  std::size_t Count(int index) const;

  List<SerTelInfo>& ServiceNumbers() { return serviceNumbers_; }
  List<CalendarInfo>& Calendar() { return calendar_; }
  List<GenSelTelInfo>& NumberGroups() { return numberGroups_; }
  bool IsLoaded() const { return loaded_; }
  std::filesystem::path FilePath(int index) const;
  // The name of a list's data ("SerTel", "Cals", "BatchDials"), as a damaged file of it is told.
  static std::string DataName(int index);

  // Starts the time keeper once (a thread); due reminders go to the window. The scans run on the
  // calling thread's message loop.
  void StartReminderThread(platform::msgwin::WindowId window);
  // Stops the time keeper and waits for its thread.
  void StopReminderThread();
  bool ReminderThreadRunning() const;
  // Makes every reminder due again (the system clock was set).
  void ResetReminderState();
  // A reminder was edited: due again, also in the minute it fired.
  void MarkReminderEdited(CalendarInfo& record);

  // Looks at every minute since the previous scan (the first scan, and one after the clock went
  // back, at the present minute only) and sends each due reminder once: a copy to the sink, the
  // record marked fired for that minute; a once-only reminder with the delete flag leaves the list.
  void ScanReminders(std::time_t now);

  void SetDueSink(DueSink sink) { dueSink_ = std::move(sink); }
  void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }
  // The time keeper StartReminderThread makes; empty: the timer descriptor's.
  void SetTickerFactory(std::function<std::unique_ptr<ITicker>()> factory) { tickerFactory_ = std::move(factory); }

 private:
  template <typename Record>
  bool LoadList(int index, List<Record>& list);

  std::filesystem::path folder_;
  FileWriter writer_;
  DataStore* store_ = nullptr;
  List<SerTelInfo> serviceNumbers_;
  List<GenSelTelInfo> numberGroups_;
  List<CalendarInfo> calendar_;
  // The minute (seconds since 1970 at its start) each reminder last fired for.
  std::unordered_map<const CalendarInfo*, int64_t> firedMinute_;
  bool haveLastScan_ = false;
  int64_t lastScanMinute_ = 0;
  bool loaded_ = false;
  platform::msgwin::WindowId window_ = 0;
  DueSink dueSink_;
  std::function<std::time_t()> clock_;
  std::function<std::unique_ptr<ITicker>()> tickerFactory_;
  std::unique_ptr<ReminderTicker> ticker_;
  bool tickerStarted_ = false;
  boost::signals2::scoped_connection savingAll_, appSaved_;
};

// The program's manager over the program's data-file store, built on first use.
BusinessManager& GetBusinessManager();
