/*
 * Builds an SMS store on disk without going through the store's own save path. The settings are
 * saved first, then one body file is written for each message, then the index that lists them all.
 * Each record's id names its body file and is also held in the index, which ties the two together.
 * Any failed step throws, and what was written before it stays in the folder.
 */
#include "bench/sms_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "app/data_store.h"
#include "app/paths.h"
#include "app/settings.h"
#include "platform/paths/file_io.h"
#include "sms/files/sms_files.h"
#include "sms/recipient_list.h"
#include "sms/sms_info.h"

namespace fs = std::filesystem;

namespace bench {

// Counts from 1 where n counts from 0: message 0 reads "stored 1".
std::wstring StoredSmsText(std::size_t n) { return L"stored " + std::to_wstring(n + 1); }

void MakeSmsFolder(const SmsFolderOptions& options) {
  // Settings first: they settle the ANSI code page the bodies are written in.
  RegisterSettingsSection();
  SettingsRecord& settings = CurrentSettings();
  // Complete settings: no notice about them opens at the start.
  settings.sp_ationcode = "0086";
  settings.sp_localcode = "010";
  settings.sp_dwruncount = 5;
  // With no account the three sign-in fields are left as they were.
  if (!options.account.empty()) {
    settings.sp_lastloginuser = options.account;
    settings.sp_lastpassword = options.password;
    settings.sp_userautologin = true;
  }
  DataStore::Instance().MarkModified(kSettingsSectionName);
  if (!DataStore::Instance().SaveAllModified()) throw std::runtime_error("the settings could not be saved");

  const PathBuffer made = CreateAppSubfolder(L"ShortMsg");
  if (made.IsEmpty()) throw std::runtime_error("the SMS folder cannot be made");
  const fs::path folder(made.Native());
  // Only the index is looked for; a body file of the same name would be overwritten.
  if (fs::exists(folder / "ShortMsg.DAT")) throw std::runtime_error(folder.string() + " holds a store already");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw std::runtime_error("cannot open " + folder.string());
  // Closes the descriptor before a failed write is reported, and counts a failed close as a failed
  // write too.
  const auto write = [dir, &folder](const std::string& name, const std::string& bytes) {
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && platform::paths::WriteAll(fd, bytes);
    if (fd >= 0 && ::close(fd) != 0) throw std::runtime_error("cannot write " + (folder / name).string());
    if (!written) throw std::runtime_error("cannot write " + (folder / name).string());
  };

  std::vector<SmsInfo> records(options.stored);
  // The parties as the program stores a received message's (no card holds these numbers).
  const TrunkZeroDropper dropper = ProgramTrunkZeroDropper();
  const auto asStored = [&dropper](const std::wstring& parties) {
    std::wstring stored = parties;
    FormatRecipientList(parties, stored, true, true, nullptr, dropper);
    return stored;
  };
  const std::wstring receiver = asStored(options.account.empty() ? std::wstring(L"10001") : options.account);
  for (std::size_t i = 0; i < records.size(); ++i) {
    SmsInfo& record = records[i];
    record.kind = kSmsIncoming;
    record.state = i % 2 ? kSmsStateDone : kSmsStateUnread;
    record.id = static_cast<uint32_t>(i);
    // One a minute, from 2024 on.
    record.time.year = static_cast<uint16_t>(2024 + i / (366 * 24 * 60));
    // Days stop at 28, so the date exists in every month: message 40320 (28 days of 1440 minutes)
    // falls on 1 February 2024, 00:00.
    record.time.month = static_cast<uint8_t>(1 + i / (28 * 24 * 60) % 12);
    record.time.day = static_cast<uint8_t>(1 + i / (24 * 60) % 28);
    record.time.hour = static_cast<uint8_t>(i / 60 % 24);
    record.time.minute = static_cast<uint8_t>(i % 60);
    // The remainder keeps the sender at 11 digits: message 0 comes from 13910000000.
    write(SmsBodyFileName(record.id), FormatSmsBody(SmsBody{asStored(L"139" + std::to_wstring(10000000 + i % 90000000)),
                                                            receiver, StoredSmsText(i)}));
  }
  // Written last, so a body that fails leaves no index behind.
  write("ShortMsg.DAT", FormatSmsIndex(static_cast<uint32_t>(records.size()), records));
  ::close(dir);
}

}  // namespace bench
