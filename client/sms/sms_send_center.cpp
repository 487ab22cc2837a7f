#include "sms/sms_send_center.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/common_helpers.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/text.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "sms/program_contacts.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"

namespace cp = platform::codepage;
namespace mw = platform::msgwin;

namespace {

// The hand-off window's own messages.
constexpr mw::MessageId kStoreIncoming = 0x0401;
constexpr mw::MessageId kGroupSendDone = 0x0402;
constexpr std::uintptr_t kStoreRetryTimer = 1;

constexpr int kReceiveTimeoutMs = 5000;
constexpr auto kIdlePause = std::chrono::milliseconds(5000);
constexpr auto kFirstSendPause = std::chrono::milliseconds(1000);
constexpr int32_t kDefaultInterval = 1000;
constexpr size_t kListedEntries = 10;

std::atomic<bool> gGatewayOpen{false};

// Fixed arguments of the gateway's submit function.
constexpr int kSubmitFixed1 = 0;
constexpr int kSubmitFixed2 = 1;
constexpr char kServiceCode[] = "1111";
constexpr char kFixedNumber1[] = "9734531";
constexpr int kSubmitFixed16 = 1;
constexpr char kFixedNumber2[] = "1181244";

// The text with its "%d" placeholders filled in order; a translation is never a printf format.
std::wstring FillNumbers(std::wstring text, std::initializer_list<long> numbers) {
  size_t at = 0;
  for (long number : numbers) {
    at = text.find(L"%d", at);
    if (at == std::wstring::npos) break;
    const std::wstring digits = std::to_wstring(number);
    text.replace(at, 2, digits);
    at += digits.size();
  }
  return text;
}

void AppendList(std::wstring& summary, const std::vector<std::wstring>& entries) {
  for (size_t i = 0; i < entries.size() && i < kListedEntries; ++i) summary += entries[i] + L";\n";
  if (entries.size() > kListedEntries) summary += Translate("......\n");
  summary += L"\n";
}

}  // namespace

struct SmsSendCenter::GroupOutcome {
  uint32_t succeeded = 0;
  std::optional<uint32_t> messageId;
  std::wstring summary;
};

void SteadyWaiter::Wait(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  woken_.wait_for(lock, time, [this] { return awake_; });
}

void SteadyWaiter::Wake() {
  std::lock_guard lock(mutex_);
  awake_ = true;
  woken_.notify_all();
}

SmsSendCenterEnvironment DefaultSmsSendCenterEnvironment() {
  SmsSendCenterEnvironment env;
  env.store = &GetSmsManager();
  env.loadGateway = [] { return LoadGatewayLibrary(GatewayLibraryPath()); };
  // Where the server-client library writes it, as the file system's bytes.
  env.configPath = [] { return (platform::paths::DataDirectory() / "smgpc.ini").native(); };
  env.accountNumber = [] { return CurrentSettings().sp_lastloginuser; };
  env.selfSendRecvSms = [] { return GetFuncCfg().SelfSendRecvSms(); };
  env.selfSendNumber = [] { return GetFuncCfg().SelfSendNumber(); };
  env.sendIntervalTicks = [] { return GetFuncCfg().SmsSendIntervalTicks(); };
  env.receiveWaiter = std::make_shared<SteadyWaiter>();
  env.sendWaiter = std::make_shared<SteadyWaiter>();
  return env;
}

SmsSendCenter::SmsSendCenter(SmsSendCenterEnvironment environment) : env_(std::move(environment)) {}

// What was received and not stored yet stays unstored: the program stores it in Shutdown, while
// the store and the data folder are still there.
SmsSendCenter::~SmsSendCenter() { Stop(); }

void SmsSendCenter::EnsureHandoff() {
  if (handoff_ || stop_ || !mw::MessageLoop::Current()) return;
  handoff_ = std::make_unique<mw::MessageWindow>([this](mw::MessageId message, mw::WParam wparam, mw::LParam lparam) {
    return OnHandoff(message, wparam, lparam);
  });
  handoffId_ = handoff_->id();
}

bool SmsSendCenter::Open() {
  EnsureHandoff();
  if (!gateway_ && env_.loadGateway) gateway_ = env_.loadGateway();
  if (!gateway_) return true;
  if (!configPath_) configPath_ = env_.configPath ? env_.configPath() : std::string();
  if (gateway_->open(configPath_->c_str()) == 0) {
    open_ = true;
    gGatewayOpen = true;
  }
  if (open_ && !receiveThread_.joinable() && !stop_) receiveThread_ = std::thread([this] { ReceiveLoop(); });
  return true;
}

bool SmsSendCenter::Close() {
  if (open_ && gateway_) {
    gateway_->close();
    open_ = false;
    gGatewayOpen = false;
  }
  return true;
}

int32_t SmsSendCenter::Submit(const std::wstring& receiver, const std::wstring& text) {
  if (!open_ || !gateway_) return kSmsSubmitNotOpen;
  std::string gbk = cp::ToNarrow(text, cp::kGbk);
  if (gbk.empty()) return kSmsSubmitNoText;
  const std::string number = cp::ToNarrow(receiver, cp::kAnsi);
  char empty[64] = {};
  char result[64] = {};
  int status = 0;
  int answer;
  {
    std::lock_guard lock(submitMutex_);
    answer = gateway_->submit(kSubmitFixed1, kSubmitFixed2, kServiceCode, kGatewayFormatGbk, empty, empty, empty, empty,
                              empty, kFixedNumber1, number.c_str(), static_cast<int>(gbk.size()), gbk.c_str(), result,
                              &status, kSubmitFixed16, kFixedNumber2);
  }
  if (answer == 0) return 0;
  // A refusal is never "accepted", whatever the status says.
  if (status == 0) return kSmsSubmitRefused;
  if (status < 99) return status;
  result[sizeof result - 1] = '\0';
  long n = 0;
  for (const char* c = result; *c >= '0' && *c <= '9' && n < 100000000; ++c) n = n * 10 + (*c - '0');
  return static_cast<int32_t>(100 + n);
}

bool SmsSendCenter::StartGroupSend(const std::vector<std::wstring>& recipients, const std::vector<std::wstring>& parts,
                                   const SmsInfo* message) {
  if (recipients.empty() || parts.empty() || !ready_ || stop_) return false;
  EnsureHandoff();
  if (groupThread_.joinable()) groupThread_.join();
  ready_ = false;
  std::optional<uint32_t> id;
  if (message) id = message->id;
  groupThread_ = std::thread([this, recipients, parts, id] { GroupSend(recipients, parts, id); });
  return true;
}

void SmsSendCenter::GroupSend(std::vector<std::wstring> recipients, std::vector<std::wstring> parts,
                              std::optional<uint32_t> messageId) {
  ready_ = false;
  env_.sendWaiter->Wait(kFirstSendPause);
  int32_t interval = env_.sendIntervalTicks ? env_.sendIntervalTicks() : kDefaultInterval;
  if (interval < 1) interval = kDefaultInterval;
  std::vector<std::wstring> succeeded, failed;
  bool usedUp = false, illegal = false;
  for (const std::wstring& part : parts) {
    for (size_t i = 0; i < recipients.size() && !stop_; ++i) {
      const int32_t result = Submit(ReceiverOf(recipients[i]), part);
      if (result == 0) {
        succeeded.push_back(recipients[i]);
      } else {
        usedUp |= result == kSmsSubmitUsedUp;
        illegal |= result == kSmsSubmitIllegal;
        failed.push_back(recipients[i]);
      }
      if (i + 1 < recipients.size()) env_.sendWaiter->Wait(std::chrono::milliseconds(interval));
    }
  }
  if (!stop_) {
    GroupOutcome outcome{static_cast<uint32_t>(succeeded.size()), messageId,
                         BuildSummary(succeeded, failed, usedUp, illegal)};
    // Returns at once when the window is gone.
    mw::Send(handoffId_, kGroupSendDone, 0, reinterpret_cast<mw::LParam>(&outcome));
  }
  ready_ = true;
}

mw::LResult SmsSendCenter::OnHandoff(mw::MessageId message, mw::WParam wparam, mw::LParam lparam) {
  if (message == mw::kTimerMessage && wparam == kStoreRetryTimer) {
    if (handoff_) handoff_->KillTimer(kStoreRetryTimer);
    StoreSlice();
    return 1;
  }
  if (message == kStoreIncoming) {
    StoreSlice();
    return 1;
  }
  if (message == kGroupSendDone) {
    const auto& outcome = *reinterpret_cast<const GroupOutcome*>(lparam);
    // The message may have been deleted while it was being sent.
    if (outcome.messageId && env_.store) {
      if (SmsInfo* stored = env_.store->FindById(*outcome.messageId)) {
        env_.store->SetState(stored, outcome.succeeded == 0 ? kSmsStateFailed : kSmsStateDone);
        env_.store->SaveChanges();
      }
    }
    GroupSendSucceeded(outcome.succeeded);
    mw::Send(notify_, WM_SCHEDULED_SMS_STATUS, outcome.succeeded == 0 ? 1 : 0,
             reinterpret_cast<mw::LParam>(outcome.summary.c_str()));
    return 1;
  }
  return 0;
}

void SmsSendCenter::StoreIncoming(const GatewayReceiveRecord& record) { StoreRecords({record}); }

size_t SmsSendCenter::InboxSize() {
  std::lock_guard lock(inboxMutex_);
  return inbox_.size();
}

size_t SmsSendCenter::StoreRecords(const std::vector<GatewayReceiveRecord>& records) {
  struct Notice {
    size_t record;
    uint32_t cardId;
  };
  std::vector<SmsManager::Received> messages;
  std::vector<Notice> notices;
  const std::wstring account = env_.accountNumber ? env_.accountNumber() : std::wstring();
  // The parties are stored as the start's recipient-name pass leaves them (the card's name with the
  // number, ";" after each): the next start then has no body of a flood to rewrite.
  const auto asStored = [this](const std::wstring& parties) {
    std::wstring stored = parties;
    FormatRecipientList(parties, stored, true, true, cards_, dropper_);
    return stored;
  };
  const std::wstring receivers = asStored(account);
  for (size_t i = 0; i < records.size(); ++i) {
    const std::optional<ReceivedSms> sms = ReadReceivedSms(records[i]);
    if (!sms) continue;
    uint32_t cardId = 0;
    if (cards_) {
      if (const auto card = cards_->FindByNumber(UpperAnsiCopy(sms->sender))) cardId = card->id;
    }
    messages.push_back({asStored(sms->sender), receivers, sms->text, sms->time14});
    notices.push_back({i, cardId});
  }
  size_t done = records.size();
  if (env_.store && !messages.empty()) {
    const size_t stored = env_.store->AddReceived(messages);
    if (stored < messages.size()) done = notices[stored].record;
  }
  for (const Notice& notice : notices) {
    if (notice.record >= done) break;
    mw::Post(notify_, WM_INCOMING_SMS, notice.cardId, 0);
  }
  return done;
}

SmsSendCenter::InboxStored SmsSendCenter::StoreFromInbox(size_t most) {
  std::vector<GatewayReceiveRecord> slice;
  {
    std::lock_guard lock(inboxMutex_);
    slice.assign(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(std::min(inbox_.size(), most)));
  }
  // Stored without the lock: the receive thread keeps handing over meanwhile.
  const size_t done = slice.empty() ? 0 : StoreRecords(slice);
  bool more;
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(done));
    more = !inbox_.empty();
    storeDue_ = more;
  }
  inboxRoom_.notify_all();
  return {done < slice.size(), more};
}

void SmsSendCenter::StoreSlice() {
  const InboxStored stored = StoreFromInbox(kStoreSlice);
  if (!stored.more) return;
  // The next slice comes after the notices just posted; what the store could not write waits.
  const bool due = stored.refused ? handoff_ && handoff_->SetTimer(kStoreRetryTimer, kStoreRetryMs)
                                  : mw::Post(handoffId_, kStoreIncoming, 0, 0);
  if (!due) {
    std::lock_guard lock(inboxMutex_);
    storeDue_ = false;
  }
}

void SmsSendCenter::HandOver(const GatewayReceiveRecord& record) {
  bool post;
  {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(record);
    post = !storeDue_;
    storeDue_ = true;
  }
  if (post && !mw::Post(handoffId_, kStoreIncoming, 0, 0)) {
    std::lock_guard lock(inboxMutex_);
    storeDue_ = false;
  }
}

bool SmsSendCenter::WaitForRoom() {
  std::unique_lock lock(inboxMutex_);
  inboxRoom_.wait(lock, [this] { return stop_ || inbox_.size() < std::max<size_t>(env_.inboxLimit, 1); });
  return !stop_;
}

void SmsSendCenter::ReceiveLoop() {
  unsigned cycle = 0;
  while (!stop_) {
    // Nothing is taken from the gateway while the inbox is full: the gateway keeps it meanwhile.
    if (open_ && WaitForRoom() && open_) {
      GatewayReceiveRecord record;
      std::memset(&record, 0, sizeof record);
      if (gateway_->receive(kReceiveTimeoutMs, &record) == 0) {
        // Taken from the gateway, so kept whatever happens meanwhile.
        HandOver(record);
        continue;
      }
    }
    if (stop_) break;
    ++cycle;
    if (cycle % 2 == 0 && env_.selfSendRecvSms && env_.selfSendRecvSms() && WaitForRoom())
      HandOver(MakeTestRecord(env_.selfSendNumber ? env_.selfSendNumber() : std::string()));
    env_.receiveWaiter->Wait(kIdlePause);
  }
}

void SmsSendCenter::Stop() {
  if (handoff_) {
    handoff_->Destroy();
    handoff_.reset();
  }
  handoffId_ = 0;
  stop_ = true;
  {
    // Under the lock, so that a receive thread about to wait for room sees it.
    std::lock_guard lock(inboxMutex_);
  }
  inboxRoom_.notify_all();
  if (env_.receiveWaiter) env_.receiveWaiter->Wake();
  if (env_.sendWaiter) env_.sendWaiter->Wake();
  Close();
  if (receiveThread_.joinable()) receiveThread_.join();
  if (groupThread_.joinable()) groupThread_.join();
}

void SmsSendCenter::Shutdown() {
  Stop();
  // Everything the gateway handed over is stored, at once; it keeps what it did not hand over.
  StoreFromInbox(SIZE_MAX);
}

std::wstring SmsSendCenter::ReceiverOf(const std::wstring& entry) {
  const size_t open = entry.rfind(L'(');
  if (open == std::wstring::npos) return entry;
  if (open + 2 > entry.size()) return {};
  return entry.substr(open + 1, entry.size() - open - 2);
}

std::wstring SmsSendCenter::BuildSummary(const std::vector<std::wstring>& succeeded,
                                         const std::vector<std::wstring>& failed, bool usedUp, bool illegal) {
  std::wstring summary = FillNumbers(Translate("SMS Sent: %d succeeded, %d failed\n"),
                                     {static_cast<long>(succeeded.size()), static_cast<long>(failed.size())});
  summary += Translate("Succeeded sending to the following card(s):\n");
  AppendList(summary, succeeded);
  if (!failed.empty()) {
    summary += Translate("Failed sending to the following card(s):\n");
    AppendList(summary, failed);
  }
  if (illegal) summary += Translate("Your message contains invalidate or illegal content\n");
  if (usedUp) summary += Translate("Your SMS count is used up\n");
  return summary;
}

GatewayReceiveRecord SmsSendCenter::MakeTestRecord(const std::string& sender) {
  GatewayReceiveRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.sender, sender.data(), std::min(sender.size(), sizeof record.sender));
  DateTimeInfo now;
  now.SetNow();
  int year = now.year, month = now.month, day = now.day, hour = now.hour, minute = now.minute, second = now.second;
  if (now.month == 0) {  // the local time could not be had
    year = month = day = 0;
    hour = minute = second = -1;
  }
  char time[64];
  std::snprintf(time, sizeof time, "%d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
  std::memcpy(record.time, time, std::min(std::strlen(time), sizeof record.time - 1));
  char text[64];
  std::snprintf(text, sizeof text, "Auto sms send emulator (%02d:%02d)", hour, minute);
  const size_t length = std::min(std::strlen(text), sizeof record.text);
  std::memcpy(record.text, text, length);
  record.length = static_cast<int32_t>(length);
  return record;
}

SmsSendCenter& GetSmsSendCenter() {
  static SmsSendCenter* center = [] {
    static SmsSendCenter instance(DefaultSmsSendCenterEnvironment());
    instance.SetCardDirectory(&GetProgramCardDirectory(), ProgramTrunkZeroDropper());
    return &instance;
  }();
  return *center;
}

bool IsSmsGatewayOpen() { return gGatewayOpen; }
