#include "app/funccfg.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "platform/paths/safe_write.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
namespace ini = platform::ini;

namespace {

constexpr wchar_t kAboutBlank[] = L"about:blank";
constexpr size_t kSelfSendNumberBytes = 21;

std::wstring Trim(const std::wstring& text) {
  constexpr wchar_t kBlanks[] = L" \t\r\n\v\f\u3000";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::wstring::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::wstring NumberedKey(std::wstring_view base, int number) { return std::wstring(base) + std::to_wstring(number); }

std::optional<struct stat> StatOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

PathBuffer ToPathBuffer(const fs::path& path) {
  PathBuffer buffer;
  buffer.AssignString(cp::WidePath(path));
  return buffer;
}

}  // namespace

FuncCfgFile::FuncCfgFile(fs::path shipped, fs::path userFolder)
    : shipped_(std::move(shipped)), userFolder_(std::move(userFolder)), userCopy_(userFolder_ / shipped_.filename()) {}

FuncCfgFile::FuncCfgFile(InMemory file) : memoryBytes_(std::move(file.bytes)) {}

fs::path FuncCfgFile::Path() const {
  std::error_code ec;
  return fs::exists(userCopy_, ec) ? userCopy_ : shipped_;
}

fs::path FuncCfgFile::PathForWriting() {
  if (memoryBytes_) return {};
  std::lock_guard<std::mutex> lock(copyMutex_);
  std::error_code ec;
  if (fs::exists(userCopy_, ec)) return userCopy_;

  std::string bytes;
  // A shipped file that cannot be read is not replaced by an empty copy: its keys would be lost.
  if (!platform::paths::ReadRegularFile(shipped_, ini::kMaxFileBytes, bytes) && errno != ENOENT) return {};
  if (!platform::paths::MakePrivateFolders(userFolder_, &ec) || !platform::paths::WriteFileAtomically(userCopy_, bytes))
    return {};
  return userCopy_;
}

std::shared_ptr<const ini::Document> FuncCfgFile::Parsed() const {
  if (memoryBytes_) {
    std::lock_guard lock(parsedMutex_);
    const unsigned codePage = cp::AnsiCodePage();
    if (!parsed_ || codePage != parsedCodePage_) {
      parsed_ = std::make_shared<const ini::Document>(ini::Document::FromBytes(*memoryBytes_));
      ++parses_;
      parsedCodePage_ = codePage;
    }
    return parsed_;
  }
  // The per-user copy once it exists, as Path() chooses; its stamp is taken before it is read, so
  // a change while it is read is seen at the next look.
  fs::path path = userCopy_;
  std::optional<struct stat> st = StatOf(userCopy_);
  if (!st) {
    path = shipped_;
    st = StatOf(shipped_);
  }
  FileStamp stamp;
  if (st) {
    stamp.exists = true;
    stamp.device = st->st_dev;
    stamp.inode = st->st_ino;
    stamp.size = st->st_size;
    stamp.modified = int64_t{st->st_mtim.tv_sec} * 1000000000 + st->st_mtim.tv_nsec;
    stamp.changed = int64_t{st->st_ctim.tv_sec} * 1000000000 + st->st_ctim.tv_nsec;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t lookedAt = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
  // A file without a byte-order mark is decoded in the ANSI code page in force.
  const unsigned codePage = cp::AnsiCodePage();

  std::lock_guard lock(parsedMutex_);
  const bool same = parsed_ && path == parsedPath_ && codePage == parsedCodePage_;
  // File times are coarse (two seconds on FAT): a file written again within a tick of the last
  // look may keep its stamp, so until its last change is older than that its bytes are compared.
  // The change time counts too: a modification time can be set back, the change time cannot.
  constexpr int64_t kTimeSlack = 2000000000;
  if (same && stamp == parsedStamp_ && std::max(stamp.modified, stamp.changed) + kTimeSlack < parsedLookedAt_)
    return parsed_;
  // A copy of any size would be held for the whole run and read again at every change: one larger
  // than any profile is refused as a FIFO or a device at its name is.
  std::optional<std::string> bytes;
  if (std::string read; platform::paths::ReadRegularFile(path, ini::kMaxFileBytes, read)) bytes = std::move(read);
  if (!same || bytes != parsedBytes_) {
    // As the platform reads it: a missing or unreadable file is an empty one.
    parsed_ = std::make_shared<const ini::Document>(bytes ? ini::Document::FromBytes(*bytes) : ini::Document());
    ++parses_;
    parsedBytes_ = std::move(bytes);
    parsedPath_ = path;
    parsedCodePage_ = codePage;
  }
  parsedStamp_ = stamp;
  parsedLookedAt_ = lookedAt;
  return parsed_;
}

uint64_t FuncCfgFile::ParseCount() const {
  std::lock_guard lock(parsedMutex_);
  return parses_;
}

std::wstring FuncCfgFile::ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue) const {
  return Parsed()->Get(section, key).value_or(std::wstring(defaultValue));
}

int32_t FuncCfgFile::ReadInt(std::wstring_view section, std::wstring_view key, int32_t defaultValue) const {
  const std::optional<std::wstring> value = Parsed()->Get(section, key);
  // As the platform reads it: missing or empty gives the default.
  return value && !value->empty() ? ini::ParseInt(*value) : defaultValue;
}

bool FuncCfgFile::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  if (memoryBytes_) {
    // As the platform writes a file: the bytes parsed afresh, the one line changed, read back.
    std::lock_guard lock(parsedMutex_);
    ini::Document document = ini::Document::FromBytes(*memoryBytes_);
    if (!document.Set(section, key, value)) return false;
    memoryBytes_ = document.ToBytes();
    parsed_.reset();
    return true;
  }
  fs::path target = PathForWriting();
  return !target.empty() && ini::WriteString(target, section, key, value);
}

bool FuncCfgFile::ReadFlag(std::wstring_view section, std::wstring_view key, bool defaultValue) const {
  return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

// [Functions]

bool FuncCfgFile::EnableTextCapture() const { return ReadFlag(kSectionFunctions, L"EnableTextCapture", true); }
bool FuncCfgFile::EnableVipFakeBusy() const { return ReadFlag(kSectionFunctions, L"EnableVipFakeBusy", false); }
bool FuncCfgFile::EnableAutoBackup() const { return ReadFlag(kSectionFunctions, L"EnableAutoBackup", true); }
bool FuncCfgFile::EnablePasswordExit() const { return ReadFlag(kSectionFunctions, L"EnablePasswordExit", false); }
bool FuncCfgFile::EnableEncrypt() const { return ReadFlag(kSectionFunctions, L"EnableEncrypt", false); }
bool FuncCfgFile::EnableService() const { return ReadFlag(kSectionFunctions, L"EnableService", true); }

std::wstring FuncCfgFile::ModuleButtons() const {
  return ReadString(kSectionFunctions, L"ModuleButtons", L"11111111").substr(0, 8);
}

bool FuncCfgFile::IsModuleEnabled(int index) const {
  std::wstring buttons = ModuleButtons();
  return index >= 0 && static_cast<size_t>(index) < buttons.size() && buttons[index] == L'1';
}

std::vector<std::wstring> FuncCfgFile::MainButtons() const {
  std::wstring list = ReadString(kSectionFunctions, L"MainButtons", kDefaultMainButtons);
  std::vector<std::wstring> names;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(L',', start);
    names.push_back(list.substr(start, comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return names;
}

std::wstring FuncCfgFile::WinMainTitle() const { return ReadString(kSectionFunctions, L"WinMainTitle", L"Corvel"); }

int32_t FuncCfgFile::RedirectFlashDetectTimeout() const {
  return ReadInt(kSectionFunctions, L"RedirectFlashDetectTimeout", 0);
}

bool FuncCfgFile::UseMci() const { return ReadFlag(kSectionFunctions, L"UseMci", false); }

std::wstring FuncCfgFile::ServerIPAddress() const { return ReadString(kSectionFunctions, L"ServerIPAddress"); }

int32_t FuncCfgFile::ServerPort() const {
  // A value that is no UDP port would be cut to 16 bits by the server client: the default instead.
  int32_t port = ReadInt(kSectionFunctions, L"ServerPort", kDefaultServerPort);
  return port > 0 && port <= 65535 ? port : kDefaultServerPort;
}

std::wstring FuncCfgFile::StatId() const {
  std::wstring id = ReadString(kSectionFunctions, L"StatId");
  return id.empty() ? kDefaultStatId : id;
}

bool FuncCfgFile::BatchDialCollapsedGroup() const { return ReadFlag(kSectionFunctions, L"batchdial.collapsedgroup", false); }
bool FuncCfgFile::BatchDialInsertAudio() const { return ReadFlag(kSectionFunctions, L"batchdial.insertaudio", true); }
bool FuncCfgFile::BatchDialPersistent() const { return ReadFlag(kSectionFunctions, L"batchdial.persistent", false); }
bool FuncCfgFile::BatchDialAutoNext() const { return ReadFlag(kSectionFunctions, L"batchdial.autonext", true); }

// [ExtParam]

std::wstring FuncCfgFile::HelpFileName() const { return ReadString(kSectionExtParam, L"HelpFileName"); }
std::wstring FuncCfgFile::ImportHelp() const { return ReadString(kSectionExtParam, L"ImportHelp"); }
std::wstring FuncCfgFile::AirMeetingNumber() const { return ReadString(kSectionExtParam, L"AirMeetingNumber"); }
std::wstring FuncCfgFile::MainAdDefaultLink() const { return ReadString(kSectionExtParam, L"MainAdDefaultLink", kAboutBlank); }

int32_t FuncCfgFile::ReLoginTry(int attempt) const {
  return ReadInt(kSectionExtParam, NumberedKey(L"ReLoginTry", attempt), 10);
}

int32_t FuncCfgFile::RetToMainFreeWait() const { return ReadInt(kSectionExtParam, L"RetToMainFreeWait", 5); }
int32_t FuncCfgFile::EncryptWaitMinutes() const { return ReadInt(kSectionExtParam, L"EncryptWaitMinutes", 5); }
bool FuncCfgFile::DelIEWhenLostFocus() const { return ReadFlag(kSectionExtParam, L"DelIEWhenLostFocus", true); }
std::wstring FuncCfgFile::ServiceLink() const { return ReadString(kSectionExtParam, L"ServiceLink", kAboutBlank); }
std::wstring FuncCfgFile::NetWorkLink() const { return ReadString(kSectionExtParam, L"NetWorkLink", kAboutBlank); }
std::wstring FuncCfgFile::RegisterLink() const { return ReadString(kSectionExtParam, L"RegisterLink", kAboutBlank); }
std::wstring FuncCfgFile::DownloadUrl() const { return ReadString(kSectionExtParam, L"DownloadUrl", kAboutBlank); }
bool FuncCfgFile::EnableGroupMailSms() const { return ReadFlag(kSectionExtParam, L"EnableGroupMailSms", false); }
bool FuncCfgFile::SelfSendRecvSms() const { return ReadFlag(kSectionExtParam, L"SelfSendRecvSms", false); }

std::string FuncCfgFile::SelfSendNumber() const {
  std::wstring number = ReadString(kSectionExtParam, L"SelfSendNumber", kDefaultSelfSendNumber);
  std::string narrow = cp::ToNarrow(number, cp::kAnsi);
  while (narrow.size() > kSelfSendNumberBytes) {
    number.pop_back();
    narrow = cp::ToNarrow(number, cp::kAnsi);
  }
  return narrow;
}

int32_t FuncCfgFile::SmsSendIntervalTicks() const {
  int32_t ticks = ReadInt(kSectionExtParam, L"SmsSendIntervalTicks", 1000);
  return ticks < 1 ? 1000 : ticks;
}

int32_t FuncCfgFile::SmsTextCharCount() const {
  int32_t count = ReadInt(kSectionExtParam, L"SmsTextCharCount", 70);
  return count < 1 ? 70 : count;
}

int32_t FuncCfgFile::SmsMaxRecvNumber() const { return ReadInt(kSectionExtParam, L"SmsMaxRecvNumber", 30); }
bool FuncCfgFile::AutoFixedAccountTime() const { return ReadFlag(kSectionExtParam, L"AutoFixedAccountTime", false); }
std::wstring FuncCfgFile::KeepAliveUrl() const { return ReadString(kSectionExtParam, L"KeepAliveUrl"); }
std::wstring FuncCfgFile::UpdateUrl() const { return ReadString(kSectionExtParam, L"UpdateUrl"); }
std::wstring FuncCfgFile::PackageUrl() const { return ReadString(kSectionExtParam, L"PackageUrl"); }

unsigned FuncCfgFile::AnsiCodePage() const {
  int32_t page = ReadInt(kSectionExtParam, L"AnsiCodePage", 0);
  // UTF-16 is no narrow code page; 0 is the ANSI code page itself.
  if (page <= 0 || static_cast<unsigned>(page) == cp::kUtf16Le || !cp::IsSupported(static_cast<unsigned>(page)))
    return 0;
  return static_cast<unsigned>(page);
}

// [SmsSign]

bool FuncCfgFile::EnableSmsSign() const { return ReadFlag(kSectionSmsSign, L"EnableSmsSign", true); }
bool FuncCfgFile::SmsSignasLine() const { return ReadFlag(kSectionSmsSign, L"SmsSignasLine", true); }
int32_t FuncCfgFile::DefSmsSign() const { return ReadInt(kSectionSmsSign, L"DefSmsSign", 0); }

std::wstring FuncCfgFile::SmsSignText(int index) const {
  return ReadString(kSectionSmsSign, NumberedKey(L"SmsSignTxt", index));
}

std::vector<std::wstring> FuncCfgFile::SmsSignatures() const {
  const std::shared_ptr<const ini::Document> parsed = Parsed();
  const ini::Document& document = *parsed;
  std::vector<std::wstring> signatures;
  for (int i = 0; i < kSmsSignatureSlots; ++i) {
    std::wstring text = Trim(document.Get(kSectionSmsSign, NumberedKey(L"SmsSignTxt", i)).value_or(L""));
    if (text.empty()) continue;
    bool known = false;
    for (const auto& s : signatures) known = known || s == text;
    if (!known) signatures.push_back(text);
  }
  return signatures;
}

bool FuncCfgFile::SetEnableSmsSign(bool on) { return WriteString(kSectionSmsSign, L"EnableSmsSign", on ? L"1" : L"0"); }
bool FuncCfgFile::SetSmsSignasLine(bool on) { return WriteString(kSectionSmsSign, L"SmsSignasLine", on ? L"1" : L"0"); }

bool FuncCfgFile::SetDefSmsSign(int32_t index) {
  return WriteString(kSectionSmsSign, L"DefSmsSign", std::to_wstring(index < 0 ? 0 : index));
}

bool FuncCfgFile::SetSmsSignText(int index, std::wstring_view text) {
  return WriteString(kSectionSmsSign, NumberedKey(L"SmsSignTxt", index), text);
}

// The program's file.

unsigned ApplyConfiguredAnsiCodePage(const FuncCfgFile& file) {
  if (unsigned page = file.AnsiCodePage()) cp::SetAnsiCodePage(page);
  return cp::AnsiCodePage();
}

namespace {
std::mutex g_programFileMutex;
std::unique_ptr<FuncCfgFile>& ProgramFile() {
  static std::unique_ptr<FuncCfgFile> file;
  return file;
}
}  // namespace

FuncCfgFile& GetFuncCfg() {
  std::lock_guard lock(g_programFileMutex);
  std::unique_ptr<FuncCfgFile>& file = ProgramFile();
  if (!file) {
    PathBuffer shipped = FindLocalizedFile(kFuncCfgName, kFuncCfgExtension);
    file = std::make_unique<FuncCfgFile>(fs::path(shipped.Native()), platform::paths::DataDirectory());
    ApplyConfiguredAnsiCodePage(*file);
  }
  return *file;
}

void ResetFuncCfg() {
  std::lock_guard lock(g_programFileMutex);
  ProgramFile().reset();
}

unsigned SettleAnsiCodePage() {
  GetLanguageManager();
  GetFuncCfg();
  return cp::AnsiCodePage();
}

PathBuffer FuncCfgPath() { return ToPathBuffer(GetFuncCfg().Path()); }

PathBuffer FuncCfgPathForWriting() {
  fs::path path = GetFuncCfg().PathForWriting();
  return path.empty() ? PathBuffer() : ToPathBuffer(path);
}

std::wstring ReadFuncCfgString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue) {
  return GetFuncCfg().ReadString(section, key, defaultValue);
}

int32_t ReadFuncCfgInt(std::wstring_view section, std::wstring_view key, int32_t defaultValue) {
  return GetFuncCfg().ReadInt(section, key, defaultValue);
}

bool WriteFuncCfgString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  return GetFuncCfg().WriteString(section, key, value);
}
