#include "bench/data_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "app/data_store.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "batch/batch_dial_manager.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "platform/audio/sound_file.h"
#include "platform/codepage/codepage.h"
#include "sms/recipient_list.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Two years of data ending on the last day of 2024 (local time of the generating machine).
constexpr std::time_t kFirstMoment = 1672531200;  // 2023-01-01 00:00 UTC
constexpr std::time_t kSpan = 2 * 365 * 24 * 3600;

class Dice {
 public:
  explicit Dice(uint32_t seed) : random_(seed) {}
  uint32_t Below(uint32_t count) { return count ? static_cast<uint32_t>(random_() % count) : 0; }
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  std::string Digits(int count) {
    std::string text(1, static_cast<char>('2' + Below(8)));
    while (static_cast<int>(text.size()) < count) text.push_back(static_cast<char>('0' + Below(10)));
    return text;
  }

 private:
  std::mt19937 random_;
};

std::string StoredNumber(Dice& dice) {
  switch (dice.Below(10)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      return std::to_string(dice.Between(130, 199)) + dice.Digits(8);
    case 5:
    case 6:
    case 7:
      return dice.Digits(8);
    case 8:
      return "0" + std::to_string(dice.Between(20, 99)) + dice.Digits(8);
    default:
      return "0012125" + dice.Digits(6);
  }
}

std::wstring ChineseName(Dice& dice) {
  static const std::wstring family = L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
  static const std::wstring given = L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂";
  std::wstring name(1, family[dice.Below(static_cast<uint32_t>(family.size()))]);
  for (uint32_t i = 0, n = dice.Between(1, 2); i < n; ++i)
    name.push_back(given[dice.Below(static_cast<uint32_t>(given.size()))]);
  return name;
}

std::wstring LatinName(Dice& dice) {
  static const wchar_t* first[] = {L"Anna", L"Ben",  L"Clara", L"David", L"Eva",   L"Frank", L"Grace", L"Henry",
                                   L"Iris", L"Jack", L"Karen", L"Leo",   L"Maria", L"Nick",  L"Olga",  L"Paul"};
  static const wchar_t* last[] = {L"Smith", L"Miller", L"Brown", L"Wilson", L"Taylor", L"Clark",
                                  L"Lewis", L"Walker", L"Young", L"King",   L"Wright", L"Green"};
  return std::wstring(first[dice.Below(16)]) + L" " + last[dice.Below(12)];
}

DateTimeInfo MomentInfo(std::time_t moment) {
  DateTimeInfo info;
  info.SetFromTime(moment);
  return info;
}

// Sorted moments over the two years: the stores keep their entries oldest first.
std::vector<std::time_t> Moments(Dice& dice, std::size_t count) {
  std::vector<std::time_t> moments(count);
  for (std::time_t& moment : moments)
    moment = kFirstMoment + static_cast<std::time_t>(
                                (static_cast<uint64_t>(dice.Below(1u << 16)) << 16 | dice.Below(1u << 16)) % kSpan);
  std::sort(moments.begin(), moments.end());
  return moments;
}

// A short tone of the length given, as the program's recorder writes it.
void WriteSound(const fs::path& path, uint32_t seconds, uint32_t pitch) {
  // The recorder's own format.
  constexpr platform::audio::StreamFormat format{};
  platform::audio::AudioError error{};
  auto writer = platform::audio::SoundWriter::Create(path, format, &error);
  if (!writer) throw std::runtime_error("cannot write " + path.string());
  std::vector<int16_t> samples(format.rate);
  for (uint32_t s = 0; s < seconds; ++s) {
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265 * pitch * static_cast<double>(i) / format.rate));
    writer->Write(samples.data(), samples.size());
  }
  writer->Finish();
}

fs::path FileOf(const PathBuffer& path) { return fs::path(path.Native()); }

}  // namespace

DataFolderCounts MakeDataFolder(const DataFolderSizes& sizes) {
  Dice dice(sizes.seed);
  DataFolderCounts counts;
  // The sections the program registers at its start, in its order (settings first: it settles the
  // ANSI code page the files are written in).
  RegisterSettingsSection();
  RegisterCardsInfoSection();
  RegisterCardClassSection();
  RegisterBatchDialTaskSection();
  CallRegisterManager::RegisterSection();
  RecordingManager::RegisterSection();
  // A user's settings are complete: no notice about them opens at each start.
  CurrentSettings().sp_ationcode = "0086";
  CurrentSettings().sp_localcode = "010";
  // The settings' clear schedules start at the end of the data, as a new record's start now: not
  // on the day the folder is made, so that one seed gives the same bytes.
  const DateTimeInfo end = MomentInfo(kFirstMoment + kSpan);
  DateTimeInfo sixMonthsOn = end;
  sixMonthsOn.AddUnit(kDateUnitMonths, 6);
  for (ClearSchedule& schedule : CurrentSettings().clearSchedules) {
    schedule.st_lastclear = end;
    schedule.st_nextclear = sixMonthsOn;
  }
  DataStore::Instance().MarkModified(kSettingsSectionName);
  if (sizes.soakSettings) {
    // The answering machine takes a call after its rings; a recording is kept from 1 s; the main
    // window stays where it is when a call comes. A memo may last two minutes: the soak's talks of
    // up to a minute are never cut while its fast clock runs a little ahead of the adapter's.
    CurrentSettings().sp_usememo = true;
    CurrentSettings().sp_dwmemoreclen = 120;
    CurrentSettings().sp_autorecord = false;
    CurrentSettings().sp_dwminrec = 1;
    CurrentSettings().sp_showwinoncallin = false;
    DataStore::Instance().MarkModified(kSettingsSectionName);
  }
  SettingsChangedSignal()();

  // Categories, then cards spread over them.
  CardClassManager& classes = GetCardClassManager();
  std::vector<int32_t> classIds;
  for (std::size_t i = 0; i < sizes.categories; ++i) {
    auto category = std::make_unique<CardClassInfo>();
    category->name = (i % 2 ? std::wstring(L"客户组") : std::wstring(L"Group ")) + std::to_wstring(i + 1);
    CardClassInfo* added = category.get();
    classes.AddClass(std::move(category));
    classIds.push_back(added->id);
  }
  classes.MarkModified();
  counts.categories = classIds.size();

  CardManager& cards = GetCardManager();
  struct Caller {
    std::string number;
    int32_t cardId;
    std::wstring name;
  };
  std::vector<Caller> callers;
  static const int kNumberFields[] = {kFieldMobile1, kFieldOffice1, kFieldHome, kFieldMobile2};
  for (std::size_t i = 0; i < sizes.cards; ++i) {
    auto card = std::make_unique<CardInfo>();
    card->name = dice.Below(3) ? ChineseName(dice) : LatinName(dice);
    card->cardType = kCardNormal;
    card->classId = classIds.empty() ? 0 : classIds[dice.Below(static_cast<uint32_t>(classIds.size()))];
    const uint32_t numbers = dice.Between(1, 4);
    std::vector<std::string> held;
    for (uint32_t n = 0; n < numbers; ++n) {
      held.push_back(StoredNumber(dice));
      card->SetField(kNumberFields[n], held.back());
    }
    if (dice.Below(2)) card->SetField(kFieldCompany, L"Company " + std::to_wstring(dice.Below(500)));
    if (dice.Below(3) == 0) card->SetField(kFieldEmail, L"user" + std::to_wstring(i) + L"@example.com");
    CardInfo* added = card.get();
    if (!cards.AddCard(std::move(card))) continue;
    for (const std::string& number : held)
      callers.push_back({number, static_cast<int32_t>(added->cardId), added->name});
    ++counts.cards;
  }
  cards.MarkModified();

  // The call log: one call in three from a card's number, the rest from strangers.
  CallRegisterManager& log = GetCallRegisterManager();
  std::vector<CallRegister*> entries;
  entries.reserve(sizes.callLogEntries);
  for (const std::time_t moment : Moments(dice, sizes.callLogEntries)) {
    const auto type = static_cast<CallRegisterType>(dice.Below(3));
    const std::string number = !callers.empty() && dice.Below(3) == 0
                                   ? callers[dice.Below(static_cast<uint32_t>(callers.size()))].number
                                   : StoredNumber(dice);
    CallRegister* entry = log.AddRecord(ConvertToWide(number, CP_UTF8_PAGE), type);
    if (!entry) throw std::runtime_error("the call log refused an entry");
    entry->time = MomentInfo(moment);
    entry->duration = type == kCallMissed ? 0 : static_cast<uint16_t>(dice.Between(5, 900));
    entries.push_back(entry);
  }
  log.MarkModified();
  counts.callLogEntries = entries.size();

  // Recordings: call recordings linked to answered or dialled entries, memos and self recordings;
  // the last ones made have real sound, the others keep the empty file the list reserves.
  RecordingManager& recordings = GetRecordingManager();
  const std::size_t withSound = std::min(sizes.recordingsWithSound, sizes.recordings);
  for (std::size_t i = 0; i < sizes.recordings; ++i) {
    CallRegister* entry = entries.empty() ? nullptr : entries[i * entries.size() / sizes.recordings];
    // A call has one recording at most: with fewer calls than recordings the rest are memos.
    if (entry && entry->recordingId != 0) entry = nullptr;
    const RecordingType type = entry && entry->type != kCallMissed ? kRecordingCall
                               : dice.Below(4)                     ? kRecordingMemo
                                                                   : kRecordingSelf;
    Recording* recording = recordings.AddRecording(type);
    const fs::path reserved = FileOf(recordings.GetRecordingFilePath(*recording));
    // Made when its call was, or spread over the two years: never today, so that one seed gives
    // the same names. The list names it as the program names a new recording, by its file.
    recording->time =
        entry ? entry->time : MomentInfo(kFirstMoment + static_cast<std::time_t>(kSpan * i / sizes.recordings));
    const std::wstring standardName = recording->GetStandardFileName();
    recording->SetCustomName(standardName.substr(0, standardName.rfind(L'.')));
    const bool sound = i >= sizes.recordings - withSound;
    recording->duration = sound ? dice.Between(1, 4) : dice.Between(5, 600);
    if (type == kRecordingCall && entry) log.LinkRecording(entry, recording);
    const fs::path file = FileOf(recordings.GetDefaultRecordingFolder()) /
                          platform::codepage::NativePath(recording->GetStandardFileName());
    std::error_code error;
    if (reserved != file) fs::rename(reserved, file, error);
    if (error) throw std::runtime_error("cannot rename " + reserved.string() + ": " + error.message());
    if (sound) {
      WriteSound(file, recording->duration, 300 + dice.Below(600));
      ++counts.recordingsWithSound;
    }
    ++counts.recordings;
  }
  recordings.MarkModified();
  log.MarkModified();

  // SMS: sent, incoming and a few drafts, each with its body file.
  SmsManager& sms = GetSmsManager();
  // Thousands of body files: written plainly, without a flush to disk each (a bench folder).
  sms.SetFileWriter([](const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
  });
  if (!sms.IsLoaded() && !sms.Load()) throw std::runtime_error("the SMS store cannot be loaded");
  for (const std::time_t moment : Moments(dice, sizes.sms)) {
    const uint32_t roll = dice.Below(20);
    const uint32_t kind = roll < 9 ? kSmsOutgoing : roll < 19 ? kSmsIncoming : kSmsDraft;
    const Caller* peer = callers.empty() ? nullptr : &callers[dice.Below(static_cast<uint32_t>(callers.size()))];
    const std::wstring number = ConvertToWide(peer ? peer->number : StoredNumber(dice), CP_UTF8_PAGE);
    // As the composer and the start-up's pass write a party: the card's name with the number.
    std::wstring party = number;
    if (!sizes.olderRelease) FormatRecipientList(number, party, true, true);
    const std::wstring text = L"短信 " + std::to_wstring(counts.sms + 1) + L": 明天下午三点开会, see you at " +
                              std::to_wstring(dice.Between(1, 12)) + L" o'clock.";
    char time14[32];
    const DateTimeInfo at = MomentInfo(moment);
    std::snprintf(time14, sizeof time14, "%04u%02u%02u%02u%02u%02u", at.year, at.month, at.day, at.hour, at.minute,
                  at.second);
    const bool incoming = kind == kSmsIncoming;
    SmsInfo* stored = sms.AddOrUpdate(kind, incoming ? party : L"", incoming ? L"" : party, text, nullptr, time14);
    if (!stored) throw std::runtime_error("the SMS store refused a message");
    // A user's outgoing messages went out long ago: sent, not still being sent (which a start
    // takes for a send cut off, and marks failed).
    if (kind == kSmsOutgoing) sms.SetState(stored, kSmsStateDone);
    ++counts.sms;
  }

  // One batch-dial task over card numbers.
  if (sizes.batchTargets > 0) {
    BatchDialTaskInfo task(L"Customers to call back", L"");
    for (std::size_t i = 0; i < sizes.batchTargets && !callers.empty(); ++i) {
      const Caller& target = callers[(i * 7919) % callers.size()];
      task.AddTarget(BatchDialTargetInfo(target.cardId, target.name, target.number));
      ++counts.batchTargets;
    }
    BatchDialManager::Instance().AddTask(task);
    BatchDialManager::Instance().MarkModified();
  }

  if (!DataStore::Instance().SaveAllModified()) throw std::runtime_error("the data files could not be saved");
  if (!sms.Save()) throw std::runtime_error("the SMS index could not be saved");
  if (sizes.olderRelease) {
    std::error_code error;
    fs::remove(CallRegisterManager::NumberStampPath(), error);
    fs::remove(sms.RecipientNameStampPath(), error);
  }
  return counts;
}

}  // namespace bench
