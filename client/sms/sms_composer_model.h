#pragma once
// The SMS composer's rules without widgets: the receivers box read into normalised numbers, the
// text split into messages, the signature, the scheduled state with its length check, and what
// Send and Save to draft store, schedule and hand to the gateway client. The dialog shows the
// model's fields and passes the user's edits in.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/language.h"
#include "app/message_box.h"
#include "clientapi/records.h"
#include "sms/recipient_list.h"
#include "sms/sms_info.h"

class NetworkManager;
class SmsManager;
class SmsSendCenter;

// What the composer asks of the network manager.
class ISmsComposerNetwork {
 public:
  virtual ~ISmsComposerNetwork() = default;
  // 0 when logged in.
  virtual int32_t GetLoginResult() const = 0;
  virtual bool IsConnected() const = 0;
  virtual void ResetSubmittedCount() = 0;
  virtual const schedule_sms_t* FindScheduleSms(uint32_t localId) const = 0;
  virtual void CancelScheduleSms(uint32_t localId) = 0;
  virtual void SendScheduleSms(const schedule_sms_t& record) = 0;
  // Owns the record from then on.
  virtual void AddScheduleSms(std::unique_ptr<schedule_sms_t> record) = 0;
};

// What the composer asks of the gateway client.
class ISmsComposerGateway {
 public:
  virtual ~ISmsComposerGateway() = default;
  virtual bool IsReady() const = 0;
  virtual bool StartGroupSend(const std::vector<std::wstring>& recipients, const std::vector<std::wstring>& parts,
                              const SmsInfo* message) = 0;
};

// The program's network manager and gateway client as the composer sees them.
std::unique_ptr<ISmsComposerNetwork> MakeComposerNetwork(NetworkManager& manager);
std::unique_ptr<ISmsComposerGateway> MakeComposerGateway(SmsSendCenter& center);

// A send date and time as the two pickers give it (local time, seconds 0).
struct SmsSendTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
  bool operator==(const SmsSendTime&) const = default;
};
// Seconds since 1970 of the local time; nullopt when it is no valid time (a year before 1900, a
// field out of range, a time before 1970 or after the record's 32-bit field).
std::optional<int64_t> SmsSendSeconds(const SmsSendTime& time);
// The local time of seconds since 1970.
SmsSendTime SmsSendTimeOf(int64_t seconds);

// The receivers text with every separator the composer accepts made ";", brackets "(" and ")"
// and full-width digits plain ones.
std::wstring UnifyReceiverSeparators(const std::wstring& text);
// The number of one receivers entry before it is normalised: the part between its last "(" and
// its last ")" (the whole entry without them), trimmed, a leading "+" made "00", cut at the first
// character that is not a digit. Empty when nothing remains.
std::wstring ReceiverEntryNumber(const std::wstring& entry);
// The text with its line ends made "\n", cut into pieces of partLength characters (the last one
// shorter); a part length below 1 counts as 70.
std::vector<std::wstring> SplitSmsText(const std::wstring& text, int partLength);
// The longest start of the text (in whole characters) whose bytes in the code page are at most
// maxBytes.
std::wstring CutToAnsiBytes(const std::wstring& text, size_t maxBytes, unsigned codePage);
// One scheduled record, zeroed but for the fields the composer fills; the text is cut to 2049
// bytes of the ANSI code page at a character boundary. The receiver is the entry's text after its
// last "(" without its last character (the whole entry without one); both numbers are read as
// 64-bit integers.
schedule_sms_t BuildScheduleRecord(const std::wstring& sender, const std::wstring& receiverEntry, uint32_t sendTime,
                                   uint16_t count, uint32_t localId, const std::wstring& text);

// The receivers text and the text a composer closed by a module switch leaves for the next one
// (process-wide). Taking them clears them; tests reset with ClearKeptSmsComposerTexts.
void KeepSmsComposerTexts(const std::wstring& receivers, const std::wstring& text);
bool SmsComposerTextsKept();
std::optional<std::pair<std::wstring, std::wstring>> TakeSmsComposerTexts();
void ClearKeptSmsComposerTexts();

struct SmsComposerEnvironment {
  SmsManager* store = nullptr;
  ISmsComposerNetwork* network = nullptr;
  ISmsComposerGateway* gateway = nullptr;
  // FormatRecipientList's cards and trunk-zero rule.
  const ISmsCardDirectory* cards = nullptr;
  TrunkZeroDropper dropper;
  // The normalised form of a number, the mobile trunk zero stripped (NormalizeNumberEx).
  std::function<std::wstring(const std::wstring& number)> normalize;
  // The account in use (sp_lastloginuser) and the length of internal extensions (sp_insidephlen).
  std::wstring account;
  uint32_t insideLength = 4;
  // [ExtParam] "SmsMaxRecvNumber" and "SmsTextCharCount".
  int maxReceivers = 30;
  int partLength = 70;
  // Seconds since 1970.
  std::function<int64_t()> now;
  // The [SmsSign] keys of the function-configuration file.
  std::function<int(const wchar_t* key, int defaultValue)> readSignSetting;
  std::function<void(const wchar_t* key, const std::wstring& value)> writeSignSetting;
  // The main window's signature list, and its manager (true after OK, the list replaced).
  std::function<std::vector<std::wstring>()> signatures;
  std::function<bool()> showSignManager;
  // The main window: the login dialog, a folder of the SMS centre refreshed, a WM_NET_EVENT
  // posted to it. Empty ones are skipped.
  std::function<void()> showLoginDialog;
  std::function<void(int folder)> refreshSmsFolder;
  std::function<void(int code, int value)> postNetEvent;
  // The texts a composer closed by a module switch left with the main window: taken back (and
  // the request cleared) when there are any.
  std::function<std::optional<std::pair<std::wstring, std::wstring>>()> takeBack;
  // The localized usage notice ("SmsWarning" txt).
  std::function<std::wstring()> usageNotice;
};

class SmsComposerModel {
 public:
  // Dialog results.
  static constexpr int kSent = 1, kDraft = 993, kCancelled = 2;
  // The composer's mode (0 new, 1 edit, 2 view incoming, 3 reply, 4 forward from the Inbox,
  // 5 forward from another folder), the store's message or null, and the receivers a caller
  // gives a new message.
  SmsComposerModel(SmsComposerEnvironment environment, int mode, SmsInfo* message, std::wstring receivers = {});

  // The opening: prefill, a scheduled message's date, time and count, the signature settings
  // and combo, the receivers read, the texts a module switch left, the signature applied.
  void Open();
  void SetPromptParent(PromptParent parent) { parent_ = parent; }

  // Receivers box.
  const std::wstring& receiversText() const { return receiversText_; }
  // An edit of the receivers box; with format while typing on and a blank just typed before the
  // caret the receivers are read at once. Returns the caret the box should get, or nullopt to
  // leave it.
  std::optional<size_t> EditReceivers(const std::wstring& text, size_t caret);
  // Reads the receivers when they changed (the box lost the focus, the line was clicked).
  void ReceiversLeft();
  void RereadReceivers();
  bool receiversChanged() const { return receiversChanged_; }
  const std::vector<std::wstring>& recipients() const { return recipients_; }
  // Appends "name(number);" per chosen entry and reads the receivers.
  void AddPicked(const std::vector<std::pair<std::wstring, std::wstring>>& entries);

  // The message text, with CR LF line ends.
  const std::wstring& text() const { return text_; }
  void EditText(const std::wstring& text);
  const std::vector<std::wstring>& parts() const { return parts_; }
  const std::wstring& information() const { return information_; }

  // Checks.
  bool removeDuplicates() const { return removeDuplicates_; }
  void SetRemoveDuplicates(bool on);
  bool formatWhileTyping() const { return formatWhileTyping_; }
  void SetFormatWhileTyping(bool on) { formatWhileTyping_ = on; }
  bool scheduled() const { return scheduled_; }
  void SetScheduled(bool on);
  int scheduleCount() const { return scheduleCount_; }
  // Limited to 1 to 500.
  void SetScheduleCount(int count);
  const SmsSendTime& sendTime() const { return sendTime_; }
  void SetSendTime(const SmsSendTime& time) { sendTime_ = time; }

  // Signature.
  bool signatureOn() const { return signatureOn_; }
  bool signatureOwnLine() const { return signatureOwnLine_; }
  void SetSignatureOn(bool on);
  void SetSignatureOwnLine(bool on);
  const std::vector<std::wstring>& signatureList() const { return signatures_; }
  int signatureIndex() const { return signatureIndex_; }
  void ChooseSignature(int index);
  const std::wstring& signatureSuffix() const { return suffix_; }
  void RunSignatureManager();

  // Buttons: Send's caption is "&Edit" while a scheduled message is edited.
  bool editingScheduled() const { return editingScheduled_; }
  bool sendEnabled() const { return mode_ != 2; }
  bool draftEnabled() const { return mode_ != 2 && !scheduled_; }
  bool sendTimeEnabled() const { return scheduled_; }
  int mode() const { return mode_; }
  const SmsInfo* message() const { return message_; }

  // Send and Save to draft: the dialog's result, or 0 when it stays open.
  int Send();
  int SaveDraft();
  void ShowUsageNotice();
  // A module switch closes the composer: the receivers text and the text without the signature.
  std::pair<std::wstring, std::wstring> HandOver();

 private:
  void ApplyScheduledState();
  void LengthCheck();
  void RemoveSignature();
  void ApplySignature();
  void Split();
  bool CheckBeforeSending();
  void Notice(TextId id, TextId caption, uint32_t icon) const;
  void CancelIfWasScheduled(bool wasScheduled, uint32_t id);

  SmsComposerEnvironment env_;
  int mode_;
  SmsInfo* message_;
  PromptParent parent_ = nullptr;
  std::wstring receiversText_;
  std::wstring text_;
  std::wstring information_;
  bool removeDuplicates_ = false;
  bool formatWhileTyping_ = true;
  bool scheduled_ = false;
  bool signatureOn_ = true;
  bool signatureOwnLine_ = true;
  int scheduleCount_ = 1;
  SmsSendTime sendTime_;
  std::vector<std::wstring> signatures_;
  int signatureIndex_ = -1;
  std::vector<std::wstring> recipients_;
  std::vector<std::wstring> parts_;
  std::wstring sender_;
  std::wstring suffix_;
  bool receiversChanged_ = true;
  bool editingScheduled_ = false;
};
