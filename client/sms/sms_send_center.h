#pragma once
// The program's only path to the SMS gateway: opens and closes the gateway library, submits
// single messages, runs the thread that receives incoming SMS and the thread that sends one text
// to a group. Worker threads never touch the SMS store or the cards: they hand over to a message
// window of the client on the GUI thread.
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/msgwin/msgwin.h"
#include "sms/files/gateway_record.h"
#include "sms/gateway_library.h"
#include "sms/recipient_list.h"
#include "sms/sms_seams.h"

class SmsManager;
struct SmsInfo;

// Messages to the notify window.
inline constexpr platform::msgwin::MessageId WM_INCOMING_SMS = 0xA11;          // wparam: sender's card id, 0 none
inline constexpr platform::msgwin::MessageId WM_SCHEDULED_SMS_STATUS = 0x3418;  // wparam: 1 nothing sent; lparam: const wchar_t*

// Results of Submit besides 0 and the gateway's status.
inline constexpr int32_t kSmsSubmitNotOpen = -1;
inline constexpr int32_t kSmsSubmitNoText = -2;
inline constexpr int32_t kSmsSubmitRefused = -3;  // refused without a status
inline constexpr int32_t kSmsSubmitUsedUp = 400;
inline constexpr int32_t kSmsSubmitIllegal = 401;

// How the worker threads wait, so that tests never sleep.
class ISmsWaiter {
 public:
  virtual ~ISmsWaiter() = default;
  // Waits the time, or less once Wake was called.
  virtual void Wait(std::chrono::milliseconds time) = 0;
  // Ends the current and every later wait at once.
  virtual void Wake() = 0;
};

class SteadyWaiter : public ISmsWaiter {
 public:
  void Wait(std::chrono::milliseconds time) override;
  void Wake() override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool awake_ = false;
};

// Received records not yet stored, at most: while that many wait, the receive thread takes
// nothing more from the gateway, which keeps the rest.
inline constexpr size_t kSmsInboxLimit = 2048;

struct SmsSendCenterEnvironment {
  SmsManager* store = nullptr;
  size_t inboxLimit = kSmsInboxLimit;
  // Binds the gateway library; called at each Open until it succeeds once.
  std::function<std::optional<GatewayEntryPoints>()> loadGateway;
  // The path of "smgpc.ini" as the file system's bytes.
  std::function<std::string()> configPath;
  // The account logged in to the SMS centre: the receiver of incoming SMS.
  std::function<std::wstring()> accountNumber;
  // [ExtParam] "SelfSendRecvSms", "SelfSendNumber" (ANSI, at most 21 bytes), "SmsSendIntervalTicks".
  std::function<bool()> selfSendRecvSms;
  std::function<std::string()> selfSendNumber;
  std::function<int32_t()> sendIntervalTicks;
  std::shared_ptr<ISmsWaiter> receiveWaiter;
  std::shared_ptr<ISmsWaiter> sendWaiter;
};

// The program's environment: the library in the program folder, "smgpc.ini" in the data folder,
// the settings, the function-configuration file and the process-wide store.
SmsSendCenterEnvironment DefaultSmsSendCenterEnvironment();

class SmsSendCenter {
 public:
  // Records the GUI thread stores at a time, so that its loop answers between them.
  static constexpr size_t kStoreSlice = 32;
  // Before records the store could not write are tried again.
  static constexpr uint32_t kStoreRetryMs = 5000;

  explicit SmsSendCenter(SmsSendCenterEnvironment environment);
  // Stops the threads; stores nothing (Shutdown does).
  ~SmsSendCenter();
  SmsSendCenter(const SmsSendCenter&) = delete;
  SmsSendCenter& operator=(const SmsSendCenter&) = delete;

  void SetNotifyWindow(platform::msgwin::WindowId window) { notify_ = window; }
  // Not owned; null detaches. The dropper takes the trunk zero off the numbers of stored parties,
  // as the start's recipient-name pass does.
  void SetCardDirectory(const ISmsCardDirectory* cards, TrunkZeroDropper dropper = {}) {
    cards_ = cards;
    dropper_ = std::move(dropper);
  }

  // GUI thread. Opens the gateway with "smgpc.ini"; starts the receive thread after the first
  // successful open. Always true; the outcome is IsOpen.
  bool Open();
  // Closes the gateway when open (a waiting receive returns at once). True.
  bool Close();
  bool IsOpen() const { return open_; }

  // Any thread; one submission at a time reaches the gateway. 0 accepted, -1 not open, -2 no
  // text, -3 refused without a status, 100 + n for a status of 99 or more with the number n in the
  // result text, else the gateway's status.
  int32_t Submit(const std::wstring& receiver, const std::wstring& text);

  // GUI thread. False, doing nothing, when a list is empty or a group send runs. The message is
  // remembered by its id.
  bool StartGroupSend(const std::vector<std::wstring>& recipients, const std::vector<std::wstring>& parts,
                      const SmsInfo* message);
  bool IsReady() const { return ready_; }

  // GUI thread: the hand-off window goes, the threads are told to stop, the gateway is closed
  // (ending a waiting receive) and both threads are joined; then what was received is stored.
  // Idempotent.
  void Shutdown();

  // GUI thread, at the end of a group send: how many submissions succeeded.
  boost::signals2::signal<void(uint32_t succeeded)> GroupSendSucceeded;

  // GUI thread: stores one received record and posts WM_INCOMING_SMS (the hand-off's work).
  void StoreIncoming(const GatewayReceiveRecord& record);
  // Received records waiting to be stored.
  size_t InboxSize();

  // The number a recipient entry is submitted to: between its last "(" and its last character,
  // or the whole entry.
  static std::wstring ReceiverOf(const std::wstring& entry);
  // The summary text of a group send (translated).
  static std::wstring BuildSummary(const std::vector<std::wstring>& succeeded, const std::vector<std::wstring>& failed,
                                   bool usedUp, bool illegal);
  // The self-test record: sender, the time of the moment and "Auto sms send emulator (hh:mm)".
  static GatewayReceiveRecord MakeTestRecord(const std::string& sender);

 private:
  struct GroupOutcome;
  void EnsureHandoff();
  platform::msgwin::LResult OnHandoff(platform::msgwin::MessageId message, platform::msgwin::WParam wparam,
                                      platform::msgwin::LParam lparam);
  // The hand-off window goes, the threads are told to stop and are joined.
  void Stop();
  void HandOver(const GatewayReceiveRecord& record);
  // Until the inbox has room; false once the client stops.
  bool WaitForRoom();
  struct InboxStored {
    bool refused;  // the store could not write all that was taken
    bool more;     // records are left in the inbox
  };
  // Stores up to `most` records from the front of the inbox and takes out those dealt with.
  InboxStored StoreFromInbox(size_t most);
  // Stores a slice of the inbox; what the store could not write goes back for a later try.
  void StoreSlice();
  // Stores the records in order and posts a notice for each message; returns how many, from the
  // first, were dealt with (the rest could not be written).
  size_t StoreRecords(const std::vector<GatewayReceiveRecord>& records);
  void ReceiveLoop();
  void GroupSend(std::vector<std::wstring> recipients, std::vector<std::wstring> parts, std::optional<uint32_t> messageId);

  SmsSendCenterEnvironment env_;
  const ISmsCardDirectory* cards_ = nullptr;
  TrunkZeroDropper dropper_;
  std::optional<GatewayEntryPoints> gateway_;
  std::optional<std::string> configPath_;
  std::atomic<bool> open_{false};
  std::atomic<bool> ready_{true};
  std::atomic<bool> stop_{false};
  platform::msgwin::WindowId notify_ = 0;
  std::unique_ptr<platform::msgwin::MessageWindow> handoff_;
  std::atomic<platform::msgwin::WindowId> handoffId_{0};
  std::mutex submitMutex_;
  std::mutex inboxMutex_;
  std::condition_variable inboxRoom_;
  std::deque<GatewayReceiveRecord> inbox_;
  // A slice is due (posted, or waiting for the retry timer): the receive thread posts no other.
  bool storeDue_ = false;
  std::thread receiveThread_;
  std::thread groupThread_;
};

// The process-wide client, built on first use with the program's environment.
SmsSendCenter& GetSmsSendCenter();
// Mirrors the process-wide client's open flag.
bool IsSmsGatewayOpen();
