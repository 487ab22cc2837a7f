/*
 * Links the program to the server client library and keeps what it reports: login, account data,
 * scheduled SMS and server messages. Init binds the library, and requests do nothing or return -1
 * until then. The display thread only keeps time: it sends messages to a window of the thread that
 * started it, where OnWindow picks what to show and posts copies to the bound window. The message
 * list and start-up queue are shared under listMutex_. Unload stops the threads before it releases
 * the library, then saves the adverts and clears the lists.
 */
#include "sms/network_manager.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iterator>

#include "app/funccfg.h"
#include "app/settings.h"
#include "clientapi/shared_files.h"
#include "media/phone_number.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "platform/paths/safe_write.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"

namespace fs = std::filesystem;
namespace mw = platform::msgwin;
namespace cp = platform::codepage;

namespace {

constexpr char kLibraryFile[] = "libNetmoor.so";
constexpr uint32_t kScanSeconds = 3;
// A picture shorter than this is a broken download.
constexpr uint64_t kPictureReadyBytes = 10;
constexpr uint64_t kPictureShowBytes = 11;

// The server client's files and the advert list shipped in the program folder: anything far larger
// than they get is not one of them.
std::optional<std::string> ReadWholeFile(const fs::path& path) {
  std::string bytes;
  if (!platform::paths::ReadRegularFile(path, netmoor::kMaxSharedFileBytes, bytes)) return std::nullopt;
  return bytes;
}

// Missing files, folders and errors all count as size 0, so callers treat them like an empty file.
uint64_t FileSizeOr0(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return 0;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Stops at the first character that is not a digit and sticks at the 32-bit maximum instead of
// wrapping: "021" gives 21, "12a" gives 12, no digits give 0. The cap on each round also keeps the
// 64-bit product from overflowing.
uint32_t DecimalValue(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  }
  return static_cast<uint32_t>(value);
}

// Whole minutes only: 08:30:45 gives 30600, the value for 08:30:00. ScanServerMessages stretches a
// window's end to second 59 of its minute to match.
uint32_t LocalSecondsOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<uint32_t>((local.tm_hour * 60 + local.tm_min) * 60);
}

}  // namespace

NetworkManagerEnvironment DefaultNetworkManagerEnvironment() {
  NetworkManagerEnvironment env;
  env.programFolder = platform::paths::AppDirectory();
  env.dataFolder = platform::paths::DataDirectory();
  env.configurationPath = [] { return cp::NativePath(FuncCfgPathForWriting().ToWString()); };
  env.localAreaCode = [] { return CurrentSettings().sp_localcode; };
  env.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
  env.secondsOfDay = LocalSecondsOfDay;
  env.displayWaiter = std::make_shared<SteadyWaiter>();
  env.store = [] { return &GetSmsManager(); };
  env.mobileWithTrunkZero = [](const std::string& number) {
    const PhoneNumberInfo info(number, 0);
    return info.kind == PhoneNumberKind::Mobile && info.mobileTrunkZero;
  };
  return env;
}

// The order matters. The clock must be set before any message is added, because AddServerMessage
// calls it unchecked, and the area code must be read before LoadAdvertInfo, because messages of
// another area are dropped.
NetworkManager::NetworkManager(NetworkManagerEnvironment environment) : env_(std::move(environment)) {
  if (!env_.displayWaiter) env_.displayWaiter = std::make_shared<SteadyWaiter>();
  if (!env_.now) env_.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
  if (!env_.secondsOfDay) env_.secondsOfDay = LocalSecondsOfDay;
  ReadAreaCode();
  advertFile_ = env_.dataFolder / kAdvertFile;
  // The program folder's copy seeds the user's when that is missing or smaller.
  const fs::path shipped = env_.programFolder / kAdvertFile;
  const uint64_t shippedSize = FileSizeOr0(shipped);
  // Sizes alone decide: a user's list of 44 bytes gives way to a shipped one of 948, while one of
  // equal or greater size stays.
  if (shippedSize > 0 && FileSizeOr0(advertFile_) < shippedSize) {
    if (const auto bytes = ReadWholeFile(shipped)) {
      // A damaged list of the user's is kept before the copy takes its place.
      ReadAdvertFile();
      std::error_code error;
      fs::create_directories(env_.dataFolder, error);
      platform::paths::WriteFileAtomically(advertFile_, *bytes);
    }
  }
  LoadAdvertInfo();
  LoadScheduleSms();
}

// With no display thread and no bound library there is nothing to stop, and the advert file is not
// rewritten.
NetworkManager::~NetworkManager() {
  if (displayThread_.joinable() || bound_) {
    RequestStop();
    Unload();
  }
}

// Keeps the code in two forms: "021" becomes the query "?zonecode=021" with its zero and the
// number 21, which AddServerMessage compares with a message's area.
void NetworkManager::ReadAreaCode() {
  const std::string code = env_.localAreaCode ? env_.localAreaCode() : std::string();
  zoneQuery_ = L"?zonecode=" + cp::ToWide(code, cp::AnsiCodePage());
  areaCode_ = DecimalValue(code);
}

// ---- binding and account ----

bool NetworkManager::Init(mw::WindowId window, uint16_t zone) {
  // One binding at a time: a second Init fails until Unload has cleared bound_.
  if (window == 0 || bound_ != 0) return false;
  void* library = ::dlopen((env_.programFolder / kLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  // The names in the order the program has always looked them up; three are looked up and not kept.
  static const char* const kNames[] = {"initSocket",    "UsrLogin",         "DownUpdate",     "UsrLogout",
                                       "ChangeInfo",    "ChangePasswd",     "GetInfo",        "DownMsg",
                                       "connectRetry",  "CancelSmcService", "GetSmcInfo",     "getScheduleSms",
                                       "sendScheduleSms", "modifyScheduleSms", "cancelScheduleSms",
                                       "UnloadSocket",  "usageFeedback"};
  void* found[std::size(kNames)];
  // A name the library lacks stays null here. Only initSocket is required; the other entries are
  // tested for null just before each call.
  for (size_t i = 0; i < std::size(kNames); ++i) found[i] = ::dlsym(library, kNames[i]);
  NetmoorEntryPoints entries;
  entries.library = library;
  entries.initSocket = reinterpret_cast<decltype(entries.initSocket)>(found[0]);
  entries.UsrLogin = reinterpret_cast<decltype(entries.UsrLogin)>(found[1]);
  entries.DownUpdate = reinterpret_cast<decltype(entries.DownUpdate)>(found[2]);
  entries.UsrLogout = reinterpret_cast<decltype(entries.UsrLogout)>(found[3]);
  entries.ChangeInfo = reinterpret_cast<decltype(entries.ChangeInfo)>(found[4]);
  entries.ChangePasswd = reinterpret_cast<decltype(entries.ChangePasswd)>(found[5]);
  entries.GetInfo = reinterpret_cast<decltype(entries.GetInfo)>(found[6]);
  entries.DownMsg = reinterpret_cast<decltype(entries.DownMsg)>(found[7]);
  entries.connectRetry = reinterpret_cast<decltype(entries.connectRetry)>(found[8]);
  entries.GetSmcInfo = reinterpret_cast<decltype(entries.GetSmcInfo)>(found[10]);
  entries.getScheduleSms = reinterpret_cast<decltype(entries.getScheduleSms)>(found[11]);
  entries.sendScheduleSms = reinterpret_cast<decltype(entries.sendScheduleSms)>(found[12]);
  entries.cancelScheduleSms = reinterpret_cast<decltype(entries.cancelScheduleSms)>(found[14]);
  entries.UnloadSocket = reinterpret_cast<decltype(entries.UnloadSocket)>(found[15]);

  // The port is a member, not a local, so the address given to initSocket stays valid after Init
  // returns.
  boundPort_ = mw::PortOf(window);
  const fs::path configuration = env_.configurationPath ? env_.configurationPath() : fs::path();
  // A library that refuses to start is released: the program runs without the server account.
  if (!entries.initSocket || entries.initSocket(&boundPort_, cp::WidePath(configuration).c_str(), zone) != 0) {
    ::dlclose(library);
    boundPort_ = MessagePort{};
    return false;
  }
  // Set only once initSocket has returned 0. The request methods test bound_, so none of them
  // calls into a library that refused to start.
  netmoor_ = entries;
  bound_ = window;
  return true;
}

// Returning 0 only means that the request was handed over. The answer arrives later through
// SetLoginResult.
int NetworkManager::Login(uint32_t accountLow, uint32_t accountHigh, const std::wstring& password) {
  if (!bound_ || !netmoor_.UsrLogin) return -1;
  netmoor_.UsrLogin(accountLow, accountHigh, password.c_str(), 0);
  return 0;
}

// The result goes back to 1 even when no library is bound; 0 is the value that stands for an
// accepted login.
void NetworkManager::Logout() {
  if (bound_ && netmoor_.UsrLogout) netmoor_.UsrLogout();
  loginResult_ = 1;
}

void NetworkManager::RequestUserInfo() {
  if (bound_ && netmoor_.GetInfo) netmoor_.GetInfo();
}

// Sends userInfo_ as it stands, which is all zeros after SetUserInfo was given null.
void NetworkManager::SubmitUserInfo() {
  if (bound_ && netmoor_.ChangeInfo) netmoor_.ChangeInfo(&userInfo_);
}

void NetworkManager::ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
  if (bound_ && netmoor_.ChangePasswd) netmoor_.ChangePasswd(oldPassword.c_str(), newPassword.c_str());
}

void NetworkManager::Reconnect() {
  if (bound_ && netmoor_.connectRetry) netmoor_.connectRetry();
}

void NetworkManager::RequestSmcInfo() {
  if (bound_ && netmoor_.GetSmcInfo) netmoor_.GetSmcInfo();
}

// Gives -1 when the call cannot be made, 1 when the library returns anything but 0, and 0
// otherwise.
int NetworkManager::DownloadUpdate() {
  if (!bound_ || !netmoor_.DownUpdate) return -1;
  return netmoor_.DownUpdate() != 0 ? 1 : 0;
}

void NetworkManager::DownloadMessageFile(const std::wstring& file, const std::wstring& address, uint32_t id) {
  if (bound_ && netmoor_.DownMsg) netmoor_.DownMsg(file.c_str(), address.c_str(), id);
}

// Must come after the library's threads have ended, since their code goes with it. Clearing the
// entry points and bound_ together turns later requests into no-ops and lets Init bind again.
void NetworkManager::ReleaseLibrary() {
  if (netmoor_.library) ::dlclose(netmoor_.library);
  netmoor_ = NetmoorEntryPoints{};
  bound_ = 0;
  boundPort_ = MessagePort{};
}

void NetworkManager::Unload() {
  RequestStop();
  // The display thread and the library's threads may be waiting in a message sent to this thread:
  // they are joined from a helper thread while this one goes on answering sent messages.
  std::atomic<bool> done{false};
  // The display thread is joined first, then the library is told to unload. `done` is set last,
  // because the waiting loop below ends on it.
  auto finish = [this, &done] {
    if (displayThread_.joinable()) displayThread_.join();
    if (bound_ && netmoor_.UnloadSocket) netmoor_.UnloadSocket();
    done = true;
  };
  // A thread without a message loop has no sent messages to answer, so it does the joining itself.
  if (mw::MessageLoop* loop = mw::MessageLoop::Current()) {
    std::thread helper(finish);
    while (!done) {
      loop->DispatchSentMessages();
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    helper.join();
  } else {
    finish();
  }
  // Both threads' work is over here, so the code they ran in and the window they sent to can go.
  ReleaseLibrary();
  window_.reset();
  windowId_ = 0;
  // Saved before the lists are cleared, or an empty list would replace the file. SaveAdvertInfo
  // takes listMutex_ itself, so the lock below must come after it.
  SaveAdvertInfo();
  std::lock_guard lock(listMutex_);
  messages_.clear();
  startupQueue_.clear();
  scheduled_.clear();
}

// ---- what the server client reports ----

void NetworkManager::SetLoginResult(int32_t result) {
  loginResult_ = result;
  // The result is passed on to the login dialog when it is the notify window, where
  // LoginModel::OnNetEvent takes it. The bound window is left out, so it does not get a second
  // login event through this route.
  if (notify_ != 0 && notify_ != bound_) mw::Post(notify_, WM_NET_EVENT, NETMOOR_EVENT_LOGIN, result);
}

// Losing the connection also ends the login, so the result goes back to 1; a new connection leaves
// it as it is.
void NetworkManager::SetConnected(bool connected) {
  connected_ = connected;
  if (!connected) loginResult_ = 1;
}

// Null means that there is no account data: the record is zeroed as well as marked invalid, so no
// earlier user's data stays behind.
void NetworkManager::SetUserInfo(const UserInfoRecord* record) {
  if (record) {
    std::memcpy(&userInfo_, record, sizeof userInfo_);
    userInfoValid_ = true;
  } else {
    std::memset(&userInfo_, 0, sizeof userInfo_);
    userInfoValid_ = false;
  }
}

void NetworkManager::SetSmcInfo(const SmcInfoRecord* record) {
  if (record) {
    std::memcpy(&smcInfo_, record, sizeof smcInfo_);
    smcInfoValid_ = true;
  } else {
    std::memset(&smcInfo_, 0, sizeof smcInfo_);
    // With the server's data gone, the area code and the zone query are taken from the local
    // setting again.
    ReadAreaCode();
    smcInfoValid_ = false;
  }
}

// Unlike a login result, this also goes to a notify window that is the bound window.
void NetworkManager::ForwardSmcCancelResult(int32_t result) {
  if (notify_ != 0) mw::Post(notify_, WM_NET_EVENT, NETMOOR_EVENT_SMC_CANCEL, result);
}

void NetworkManager::DeductSentSms() {
  // The count is unsigned, so it stops at 0: 5 left and 8 submitted gives 0, not a huge number.
  // Zeroing submitted_ afterwards keeps the same messages from being deducted twice.
  smcInfo_.left1 = smcInfo_.left1 > submitted_ ? smcInfo_.left1 - submitted_ : 0;
  submitted_ = 0;
}

void NetworkManager::ConnectGroupSend(SmsSendCenter& center) {
  groupSend_ = center.GroupSendSucceeded.connect([this](uint32_t succeeded) { AddSubmittedCount(succeeded); });
}

// ---- scheduled SMS ----

void NetworkManager::AddScheduleSms(std::unique_ptr<schedule_sms_t> record) {
  if (record) scheduled_.push_back(std::move(record));
}

// Only sends the record; keeping it in the list is the separate step AddScheduleSms.
void NetworkManager::SendScheduleSms(const schedule_sms_t& record) {
  if (bound_ && netmoor_.sendScheduleSms) netmoor_.sendScheduleSms(&record);
}

void NetworkManager::RequestScheduleList() {
  if (bound_ && netmoor_.getScheduleSms) netmoor_.getScheduleSms();
}

// Several records can share a local id, one for each receiver; the search runs backwards and gives
// the one added last. The list owns the record, so the pointer is good only until it is cancelled
// or the list is cleared or reloaded.
const schedule_sms_t* NetworkManager::FindScheduleSms(uint32_t localId) const {
  for (auto it = scheduled_.rbegin(); it != scheduled_.rend(); ++it)
    if ((*it)->localId == localId) return it->get();
  return nullptr;
}

void NetworkManager::CancelScheduleSms(uint32_t localId) {
  if (!bound_ || !netmoor_.cancelScheduleSms) return;
  // Goes on through every receiver's record of the message. Counting down keeps the indexes still
  // to be visited valid when one is erased. Without a library nothing is erased, since the server
  // could not be told.
  for (size_t i = scheduled_.size(); i-- > 0;) {
    if (scheduled_[i]->localId != localId) continue;
    netmoor_.cancelScheduleSms(scheduled_[i]->serverId, localId);
    scheduled_.erase(scheduled_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The receiver is needed beside the local id, because the records of one message share that id and
// each gets its own server id.
bool NetworkManager::SetScheduleSmsServerId(uint32_t localId, uint64_t receiver, uint32_t serverId) {
  for (auto it = scheduled_.rbegin(); it != scheduled_.rend(); ++it) {
    if ((*it)->localId == localId && (*it)->receiver == receiver) {
      (*it)->serverId = serverId;
      return true;
    }
  }
  return false;
}

bool NetworkManager::GetScheduleSmsText(uint32_t localId, std::wstring& receivers, std::wstring& text) const {
  receivers.clear();
  text.clear();
  bool found = false;
  // Collects the receivers of all records with this id, last added first, each followed by ";".
  // The text is overwritten on each match, so the one added first decides it.
  for (auto it = scheduled_.rbegin(); it != scheduled_.rend(); ++it) {
    const schedule_sms_t& record = **it;
    if (record.localId != localId) continue;
    // The receiver is stored as a number and has lost any leading zero. One is put in front, so
    // 2100 becomes "02100", and it is taken off again when the number proves to be a mobile number
    // with a trunk zero.
    std::string number = "0" + std::to_string(record.receiver);
    if (env_.mobileWithTrunkZero && env_.mobileWithTrunkZero(number)) number.erase(0, 1);
    receivers += cp::ToWide(number, cp::AnsiCodePage()) + L";";
    text = cp::ToWide(FieldText(record.text, sizeof record.text), cp::AnsiCodePage());
    found = true;
  }
  return found;
}

void NetworkManager::LoadScheduleSms() {
  scheduled_.clear();
  const auto bytes = ReadWholeFile(env_.dataFolder / netmoor::kScheduleFile);
  if (!bytes) return;
  SmsManager* store = env_.store ? env_.store() : nullptr;
  bool changed = false;
  for (const schedule_sms_t& record : ParseScheduleFile(*bytes)) {
    // Listed before the store is asked, because GetScheduleSmsText below searches this list for
    // the record.
    scheduled_.push_back(std::make_unique<schedule_sms_t>(record));
    if (!store) continue;
    // The store already has the message, so only its state and direction are corrected.
    if (SmsInfo* message = store->FindById(record.localId)) {
      store->SetState(message, kSmsStateScheduled);
      message->kind = kSmsOutgoing;
      changed = true;
      continue;
    }
    // A message the store does not know yet: listed under its local id. Its body is read through
    // this manager; the store only keeps a body for a non-empty text.
    SmsInfo listed{};
    listed.id = record.localId;
    std::wstring receivers, text;
    GetScheduleSmsText(record.localId, receivers, text);
    if (text.empty()) text = L" ";
    if (SmsInfo* added = store->AddOrUpdate(kSmsScheduled, std::wstring(), receivers, text, &listed, nullptr)) {
      added->time.SetFromTime(static_cast<std::time_t>(record.listedTime));
      changed = true;
    }
  }
  // `changed` is set only where a store was found, so `store` is not null here. A store that has
  // not been loaded is not written.
  if (changed && store->IsLoaded()) store->Save();
}

// ---- server messages ----

bool NetworkManager::HasServerMessage(uint32_t id) const {
  std::lock_guard lock(listMutex_);
  return std::any_of(messages_.begin(), messages_.end(), [id](const auto& m) { return m->id == id; });
}

// The path may come from the advert file, so it counts only when it names a file directly in the
// picture folder; one in a subfolder or elsewhere gives an empty path. The comparison is of text
// and does not look at the disk.
fs::path NetworkManager::CheckedPicture(const AdShowCtrl& record) const {
  const fs::path path(FieldText(record.picturePath, sizeof record.picturePath));
  if (path.empty() || path.parent_path() != PictureFolder() || !IsPlainFileName(path.filename().native()))
    return {};
  return path;
}

void NetworkManager::DeletePicture(const AdShowCtrl& record) const {
  const fs::path path = CheckedPicture(record);
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link is not a regular file here and is
  // left alone.
  if (!path.empty() && fs::is_regular_file(fs::symlink_status(path, error))) fs::remove(path, error);
}

bool NetworkManager::PictureShowable(const AdShowCtrl& record) const {
  const fs::path path = CheckedPicture(record);
  return !path.empty() && FileSizeOr0(path) >= kPictureShowBytes;
}

bool NetworkManager::AddServerMessage(std::unique_ptr<AdShowCtrl> record) {
  if (!record) return false;
  const int64_t now = env_.now();
  // Both ends of the validity are included: a message is still taken in the very second of
  // validUntil. One for another area or outside its time is dropped, and its picture goes with it.
  if (record->areaCode != areaCode_ || now < record->validFrom || now > record->validUntil) {
    DeletePicture(*record);
    return false;
  }
  // Flags from an earlier run say nothing about this one: every window may show again, and the
  // picture is looked for on disk anew.
  record->pictureReady = 0;
  std::memset(record->shown, 0, sizeof record->shown);
  if (record->kind == kAdKindAdvert) {
    // The picture lives in the data folder's "AdData" under the address's file name; the path is
    // kept in the record so that the display thread and a later drop find it.
    const std::string address = AdPictureAddress(*record);
    const std::string name(AddressFileName(address));
    std::memset(record->picturePath, 0, sizeof record->picturePath);
    const std::string path = (PictureFolder() / name).native();
    // The path must be shorter than the field, at most 254 bytes, so that a NUL remains behind it.
    // With an unusable name or too long a path the advert is still listed, but without a picture.
    if (IsPlainFileName(name) && path.size() < sizeof record->picturePath) {
      std::memcpy(record->picturePath, path.data(), path.size());
      // While stopping, no download is begun and the picture stays marked as not ready.
      if (!stop_) {
        if (FileSizeOr0(path) < kPictureReadyBytes)
          DownloadMessageFile(cp::WidePath(path), cp::ToWide(address, cp::AnsiCodePage()), record->id);
        else
          record->pictureReady = 1;
      }
    }
  }
  // The lock covers only the append; looking at files and asking for the download happen without
  // it.
  std::lock_guard lock(listMutex_);
  messages_.push_back(std::move(record));
  return true;
}

// Under the same lock as ScanServerMessages, which skips an advert until this flag is set. An id
// that is not listed is ignored.
void NetworkManager::ActivateServerMessage(uint32_t id) {
  std::lock_guard lock(listMutex_);
  for (auto& message : messages_) {
    if (message->id == id) {
      message->pictureReady = 1;
      return;
    }
  }
}

void NetworkManager::LoadMessageList() {
  // During the start-up showing the list is left as it is; OnWindow calls again once that phase is
  // over.
  if (startupPhase_) return;
  const auto bytes = ReadWholeFile(env_.dataFolder / netmoor::kMessageListFile);
  if (!bytes) return;
  const auto ids = ParseMessageList(*bytes);
  // An empty or unreadable list changes nothing, rather than removing every message.
  if (!ids || ids->empty()) return;
  std::lock_guard lock(listMutex_);
  // Messages the server no longer names are dropped, then the rest are put in ascending sort key.
  // The sort is stable, so equal keys keep their order.
  std::erase_if(messages_, [&](const auto& m) { return std::find(ids->begin(), ids->end(), m->id) == ids->end(); });
  std::stable_sort(messages_.begin(), messages_.end(),
                   [](const auto& a, const auto& b) { return a->sortKey < b->sortKey; });
}

bool NetworkManager::SaveAdvertInfo() {
  std::string bytes;
  {
    std::lock_guard lock(listMutex_);
    std::vector<const AdShowCtrl*> records;
    for (const auto& message : messages_) records.push_back(message.get());
    // The pointers are into the list and hold only under the lock, so the bytes are built here and
    // written after it is released. At 904 bytes a record and 44 in front, 18558 records fit the
    // size limit.
    bytes = FormatAdvertFile(records);
  }
  // Never a list that could not be read again.
  if (bytes.size() > kMaxAdvertFileBytes) return false;
  std::error_code error;
  fs::create_directories(env_.dataFolder, error);
  return platform::paths::WriteFileAtomically(advertFile_, bytes);
}

// Reporting damage is part of the result: the constructor calls this for that alone, before the
// shipped copy replaces the file.
std::optional<std::vector<AdShowCtrl>> NetworkManager::ReadAdvertFile() const {
  std::string bytes;
  if (!platform::paths::ReadRegularFile(advertFile_, kMaxAdvertFileBytes, bytes)) {
    // Larger than any list the store writes: not read, and kept as it is when the list is first
    // written again.
    if (errno == EFBIG) platform::paths::ReportDamagedFile(advertFile_);
    return std::nullopt;
  }
  bool damaged = false;
  auto records = ParseAdvertFile(bytes, &damaged);
  // What could not be read stays in the original, which is kept before the list is written again.
  if (damaged) platform::paths::ReportDamagedFile(advertFile_);
  return records;
}

void NetworkManager::LoadAdvertInfo() {
  const auto records = ReadAdvertFile();
  if (!records) return;
  std::vector<std::pair<uint32_t, uint32_t>> queue;  // (sort key, id)
  for (const AdShowCtrl& record : *records) {
    // Byte 291 is the last of sortKey's four bytes, which on a little-endian machine is its
    // highest: a key of 16777216 or more marks a message for start-up.
    const bool atStartup = reinterpret_cast<const uint8_t*>(&record)[291] != 0;
    // Only messages that were really taken are queued; one for another area or out of date is not.
    if (AddServerMessage(std::make_unique<AdShowCtrl>(record)) && atStartup) queue.emplace_back(record.sortKey, record.id);
  }
  // Highest key first, the reverse of the order LoadMessageList gives the main list. The lock
  // follows only now, because AddServerMessage takes it for itself in the loop above.
  std::stable_sort(queue.begin(), queue.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::lock_guard lock(listMutex_);
  for (const auto& entry : queue) startupQueue_.push_back(entry.second);
}

// Gives copies, so the caller can read them without the lock while the list changes.
std::vector<AdShowCtrl> NetworkManager::ServerMessages() const {
  std::lock_guard lock(listMutex_);
  std::vector<AdShowCtrl> out;
  for (const auto& message : messages_) out.push_back(*message);
  return out;
}

std::vector<uint32_t> NetworkManager::StartupQueue() const {
  std::lock_guard lock(listMutex_);
  return startupQueue_;
}

// Lets ScanServerMessages show each message once more in each of its windows.
void NetworkManager::ClearShownFlags() {
  std::lock_guard lock(listMutex_);
  for (auto& message : messages_) std::memset(message->shown, 0, sizeof message->shown);
}

bool NetworkManager::PostServerMessage(const AdShowCtrl& record, uint32_t seconds) const {
  // The receiver handles the message later, when the original may have been dropped, so it gets a
  // copy of its own. If the post fails, the copy is freed here.
  auto copy = std::make_unique<AdShowCtrl>(record);
  if (!mw::Post(bound_, WM_SERVER_MESSAGE, reinterpret_cast<mw::WParam>(copy.get()), seconds)) return false;
  copy.release();  // the receiver's now
  return true;
}

void NetworkManager::ScanServerMessages(uint32_t now) {
  std::lock_guard lock(listMutex_);
  for (size_t i = messages_.size(); i-- > 0;) {
    AdShowCtrl& message = *messages_[i];
    // An advert without its picture is passed over with its flags untouched, so it can still
    // appear in this window once the picture arrives. News texts do not wait.
    if (!message.pictureReady && message.kind == kAdKindAdvert) continue;
    // The count comes from the server and is cut to the 14 values the record holds, which makes at
    // most 7 windows.
    const uint32_t values = std::min<uint32_t>(message.windowValues, std::size(message.windows));
    for (uint32_t j = 0; 2 * j < values && j < sizeof message.shown; ++j) {
      const int64_t start = message.windows[2 * j];
      // In 64 bits: an end near the top of the 32-bit range would wrap to a minute past midnight.
      const int64_t end = int64_t{message.windows[2 * j + 1]} / 60 * 60 + 59;
      if (message.shown[j] || now < start || now > end) continue;
      // Once per window, whether or not its picture is there yet.
      message.shown[j] = 1;
      // The time posted is the window's whole length, however late in it the scan comes. From
      // 30600 to 32400 the end becomes 32459, which gives 1859 seconds.
      PostServerMessage(message, ClampAdvertSeconds(end - start));
    }
  }
}

// Three kinds of answer: UINT32_MAX past the end of the queue, 0 when there is nothing to wait
// for, otherwise the seconds to wait. The clamp to one day keeps a real time from being taken for
// the end mark.
uint32_t NetworkManager::ShowStartupMessage(size_t index) {
  std::lock_guard lock(listMutex_);
  if (index >= startupQueue_.size()) return UINT32_MAX;
  const uint32_t id = startupQueue_[index];
  const auto found = std::find_if(messages_.begin(), messages_.end(), [id](const auto& m) { return m->id == id; });
  // The message may have been dropped since it was queued, or its picture may be missing or too
  // short; the display loop then goes straight to the next.
  if (found == messages_.end() || !PictureShowable(**found)) return 0;
  // The server's count is signed: read unsigned, a negative one would hold the thread for years.
  const uint32_t seconds = ClampAdvertSeconds(static_cast<int32_t>((*found)->displaySeconds));
  return PostServerMessage(**found, seconds) ? seconds : 0;
}

bool NetworkManager::StartMessageThread() {
  // The window made below is served by the calling thread, which therefore needs a message loop. A
  // thread that is still joinable must first be joined by Unload.
  if (!bound_ || displayThread_.joinable() || !mw::MessageLoop::Current()) return false;
  window_ = std::make_unique<mw::MessageWindow>(
      [this](mw::MessageId message, mw::WParam wparam, mw::LParam) { return OnWindow(message, wparam); });
  windowId_ = window_->id();
  // Both flags are set before the thread starts: it would leave at once on an old stop_, and
  // startupPhase_ holds back LoadMessageList from the first showing on.
  stop_ = false;
  startupPhase_ = true;
  displayThread_ = std::thread([this] { DisplayLoop(); });
  return true;
}

void NetworkManager::RequestStop() {
  // The flag comes before the wake-up, so that a Wait ended by it finds stop_ set and returns
  // false.
  stop_ = true;
  env_.displayWaiter->Wake();
}

// Runs on the thread that made the window, while the display thread waits in Send for the answer.
mw::LResult NetworkManager::OnWindow(mw::MessageId message, mw::WParam wparam) {
  switch (message) {
    case kScanStartup: {
      const uint32_t seconds = ShowStartupMessage(wparam);
      // The end mark is turned into -1 explicitly, since DisplayLoop tests for a negative value
      // and UINT32_MAX would stay positive in a wider result type.
      return seconds == UINT32_MAX ? -1 : static_cast<mw::LResult>(seconds);
    }
    case kStartupDone:
      // Cleared first, because LoadMessageList returns at once while the phase lasts.
      startupPhase_ = false;
      LoadMessageList();
      return 0;
    case kScan:
      ScanServerMessages(env_.secondsOfDay());
      return 0;
    default:
      return 0;
  }
}

// False means stop, whether that was asked before or during the wait; the caller must then leave
// its loop.
bool NetworkManager::Wait(uint32_t seconds) {
  if (stop_) return false;
  env_.displayWaiter->Wait(std::chrono::seconds(seconds));
  return !stop_;
}

// Works in two phases. First it goes through the start-up queue by index and waits out each
// showing; a negative answer ends the queue. Then it reports the phase as done and asks for a scan
// of the daily windows every 3 seconds. It touches no list itself, and a stop or a vanished window
// ends it.
void NetworkManager::DisplayLoop() {
  for (size_t index = 0;; ++index) {
    if (stop_ || !mw::IsWindow(windowId_)) return;
    const mw::LResult seconds = mw::Send(windowId_, kScanStartup, index, 0);
    if (seconds < 0) break;
    if (seconds > 0 && !Wait(static_cast<uint32_t>(seconds))) return;
  }
  if (stop_) return;
  mw::Send(windowId_, kStartupDone, 0, 0);
  while (!stop_ && mw::IsWindow(windowId_)) {
    mw::Send(windowId_, kScan, 0, 0);
    if (!Wait(kScanSeconds)) return;
  }
}

NetworkManager& GetNetworkManager() {
  // The process-wide store reads scheduled bodies through it, and the process-wide gateway
  // client's group sends count into it.
  struct Holder {
    NetworkManager manager{DefaultNetworkManagerEnvironment()};
    Holder() {
      // Runs after the manager member is complete, so the store and the send centre are given a
      // finished object.
      GetSmsManager().SetScheduledSource(&manager);
      manager.ConnectGroupSend(GetSmsSendCenter());
    }
    // The destructor body runs before the manager member is destroyed, so the store's pointer is
    // cleared while it is still valid.
    ~Holder() { GetSmsManager().SetScheduledSource(nullptr); }
  };
  static Holder holder;
  return holder.manager;
}

namespace {

// Each character is replaced once in a single pass, so the "&" of an inserted entity is not
// escaped again. Quotes are included because the results stand inside quoted attributes.
std::wstring EscapeHtml(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only web links are followed from a server's page.
std::wstring SafeLink(const std::wstring& link) {
  const std::wstring lower = cp::UpperWide(link.substr(0, 8));
  if (lower.rfind(L"HTTP://", 0) == 0 || lower.rfind(L"HTTPS://", 0) == 0) return link;
  return L"about:blank";
}

bool EndsWithSwf(const std::wstring& name) {
  // The length test comes first, because the subtraction would wrap for a name shorter than four
  // characters.
  return name.size() >= 4 && cp::UpperWide(name.substr(name.size() - 4)) == L".SWF";
}

}  // namespace

bool WriteAdvertPage(const fs::path& page, std::string_view picture, std::string_view link,
                     const fs::path& dataFolder) {
  const unsigned ansi = cp::AnsiCodePage();
  const std::string name(AddressFileName(picture));
  std::wstring source = L"usbpiclogo.bmp";
  std::wstring pictureName;
  // The picture is used only if it is already in the picture folder; otherwise the page shows the
  // default image and pictureName stays empty. The source is a relative path, so it is looked up
  // from where the page lies.
  if (IsPlainFileName(name) && fs::is_regular_file(dataFolder / kAdPictureFolder / name)) {
    pictureName = cp::ToWide(name, ansi);
    source = std::wstring(L"AdData/") + pictureName;
  }
  const std::wstring target = EscapeHtml(SafeLink(cp::ToWide(link, ansi)));
  const std::wstring shown = EscapeHtml(source);
  std::wstring html =
      L"<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
      L"<title>Corvel</title>\n<style>body { margin: 0; padding: 0; }</style>\n</head>\n<body>\n";
  // An empty pictureName does not end in ".swf", so the default image takes the branch below. Only
  // that branch uses the link.
  if (EndsWithSwf(pictureName)) {
    html += L"<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=386 height=446>\n"
            L"<param name=\"movie\" value=\"" + shown + L"\">\n<param name=\"quality\" value=\"high\">\n"
            L"<embed src=\"" + shown + L"\" width=386 height=446 type=\"application/x-shockwave-flash\"></embed>\n"
            L"</object>\n</body>\n</html>\n";
  } else {
    html += L"<A href=\"" + target + L"\" target=_blank><IMG width=386 height=446 src=\"" + shown + L"\" alt=\"" +
            target + L"\" hspace=0 align=baseline vspace=0 border=0></A>\n</body>\n</html>\n";
  }
  // Code page 936 agrees with the gb2312 charset the page declares, whatever the system's own code
  // page is.
  std::string bytes = cp::ToNarrow(html, 936);
  // Text file: CR LF line ends, as the page has always been written.
  std::string out;
  // Going byte by byte does not split a character: in code page 936 the second byte of a pair is
  // at least 0x40, so a line feed is always a real one.
  for (char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return platform::paths::WriteFileAtomically(page, out);
}
