/*
 * Holds a message while it is written and turns it into an immediate group send, scheduled server
 * entries or a stored draft. Open must run first: it fills the texts from a source message, the
 * settings and any texts kept earlier. RereadReceivers parses the receivers text into recipients_
 * and writes it back in a uniform form, while Split derives the parts and the information line
 * from text_. The signature is a real part of text_, and suffix_ remembers exactly what was
 * appended so that it can be taken off again. Send and SaveDraft store the text without it, but
 * what goes out includes it.
 */
#include "sms/sms_composer_model.h"

#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "app/common_helpers.h"
#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "sms/network_manager.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "ui/layout/list_pager.h"

namespace {

constexpr size_t kScheduledTextBytes = 2049;
constexpr size_t kLengthCheckBytes = 2048;

// Forwards each call to the manager, so the composer depends only on the interface. It keeps a
// reference and must not outlive the manager.
class ProgramNetwork final : public ISmsComposerNetwork {
 public:
  explicit ProgramNetwork(NetworkManager& manager) : manager_(manager) {}
  int32_t GetLoginResult() const override { return manager_.GetLoginResult(); }
  bool IsConnected() const override { return manager_.IsConnected(); }
  void ResetSubmittedCount() override { manager_.ResetSubmittedCount(); }
  const schedule_sms_t* FindScheduleSms(uint32_t localId) const override { return manager_.FindScheduleSms(localId); }
  void CancelScheduleSms(uint32_t localId) override { manager_.CancelScheduleSms(localId); }
  void SendScheduleSms(const schedule_sms_t& record) override { manager_.SendScheduleSms(record); }
  void AddScheduleSms(std::unique_ptr<schedule_sms_t> record) override { manager_.AddScheduleSms(std::move(record)); }

 private:
  NetworkManager& manager_;
};

// The same kind of adapter for the send center, which likewise has to outlive it.
class ProgramGateway final : public ISmsComposerGateway {
 public:
  explicit ProgramGateway(SmsSendCenter& center) : center_(center) {}
  bool IsReady() const override { return center_.IsReady(); }
  bool StartGroupSend(const std::vector<std::wstring>& recipients, const std::vector<std::wstring>& parts,
                      const SmsInfo* message) override {
    return center_.StartGroupSend(recipients, parts, message);
  }

 private:
  SmsSendCenter& center_;
};

// The limits for scheduled messages are in bytes of the ANSI code page, where one character can
// take more than one byte, so text.size() would not do.
size_t AnsiBytes(const std::wstring& text) {
  return platform::codepage::ToNarrow(text, platform::codepage::AnsiCodePage()).size();
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  // An empty end never matches. An empty suffix_ therefore means that no signature is in the text.
  return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads leading digits and stops at the first other character: "123a" gives 123, and a text that
// starts with no digit gives 0. Leading zeros do not survive in the number.
uint64_t ReadU64(const std::wstring& text) {
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
  }
  return value;
}

// One slot for the whole program, created on first use; keeping new texts replaces the earlier
// ones.
std::optional<std::pair<std::wstring, std::wstring>>& KeptTexts() {
  static std::optional<std::pair<std::wstring, std::wstring>> kept;
  return kept;
}

}  // namespace

void KeepSmsComposerTexts(const std::wstring& receivers, const std::wstring& text) {
  KeptTexts() = std::make_pair(receivers, text);
}
bool SmsComposerTextsKept() { return KeptTexts().has_value(); }
std::optional<std::pair<std::wstring, std::wstring>> TakeSmsComposerTexts() {
  auto kept = std::move(KeptTexts());
  // A moved-from optional still counts as filled, so without this reset SmsComposerTextsKept would
  // go on answering true.
  KeptTexts().reset();
  return kept;
}
void ClearKeptSmsComposerTexts() { KeptTexts().reset(); }

std::unique_ptr<ISmsComposerNetwork> MakeComposerNetwork(NetworkManager& manager) {
  return std::make_unique<ProgramNetwork>(manager);
}
std::unique_ptr<ISmsComposerGateway> MakeComposerGateway(SmsSendCenter& center) {
  return std::make_unique<ProgramGateway>(center);
}

// Takes the fields as local time and gives seconds since 1970, or nullopt for a time that cannot
// be sent.
std::optional<int64_t> SmsSendSeconds(const SmsSendTime& time) {
  if (time.year < 1900 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 || time.hour < 0 ||
      time.hour > 23 || time.minute < 0 || time.minute > 59)
    return std::nullopt;
  std::tm fields{};
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  // Lets mktime work out whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  // mktime normalises its argument in place, so the requested day and month are kept for the
  // comparison: 31 April comes back as 1 May and is refused.
  const std::tm asked = fields;
  const time_t seconds = std::mktime(&fields);
  // A day beyond its month's end rolls over: not a valid date.
  if (fields.tm_mday != asked.tm_mday || fields.tm_mon != asked.tm_mon) return std::nullopt;
  // Also catches the -1 mktime returns on failure. The upper bound is there because a schedule
  // record holds the time as 32 unsigned bits.
  if (seconds < 0 || static_cast<int64_t>(seconds) > int64_t{UINT32_MAX}) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

// The counterpart of SmsSendSeconds in local time, cut to the minute.
SmsSendTime SmsSendTimeOf(int64_t seconds) {
  const time_t value = static_cast<time_t>(seconds);
  std::tm fields{};
  localtime_r(&value, &fields);
  return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min};
}

// Brings typed or pasted receivers into the form "name(number);". A space separates too, so "Ann
// Lee(123)" turns into "Ann;Lee(123)"; RereadReceivers then drops "Ann" because it has no number.
std::wstring UnifyReceiverSeparators(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L',':
      case L':':
      case L' ':
        out += L';';
        break;
      case L'[':
        out += L'(';
        break;
      case L']':
        out += L')';
        break;
      default:
        out += c;
    }
  }
  for (const wchar_t* pair : {L"\r\n", L"\n\r"}) {
    // A line break shrinks to one ";", and the search goes on just behind it. Several separators
    // in a row do no harm, since empty entries are skipped later.
    for (size_t at = out.find(pair); at != std::wstring::npos; at = out.find(pair, at + 1)) out.replace(at, 2, L";");
  }
  for (wchar_t& c : out) {
    if (c == 0xFF0C || c == 0xFF1B || c == 0xFF1A)
      c = L';';
    else if (c == 0xFF08)
      c = L'(';
    else if (c == 0xFF09)
      c = L')';
    else if (c >= 0xFF10 && c <= 0xFF19)
      c = static_cast<wchar_t>(L'0' + (c - 0xFF10));
  }
  return out;
}

std::wstring ReceiverEntryNumber(const std::wstring& entry) {
  std::wstring part = entry;
  const size_t open = entry.rfind(L'(');
  if (open != std::wstring::npos) {
    const size_t close = entry.rfind(L')');
    // Takes the last bracketed piece, or the rest of the entry while the closing bracket is not
    // typed yet. The brackets become spaces below and are trimmed off.
    part = close != std::wstring::npos && close > open ? entry.substr(open, close - open + 1) : entry.substr(open);
  }
  for (wchar_t& c : part) {
    if (c == L'(' || c == L')') c = L' ';
  }
  boost::algorithm::trim(part);
  // The stored form of "+": without it the number would be cut away whole.
  if (!part.empty() && part[0] == L'+') part.replace(0, 1, L"00");
  // Keeps the leading digits only, so "Ann(+4912)" ends as "004912" and an entry without a leading
  // digit as an empty text, which callers take as no number.
  const size_t end = part.find_first_not_of(L"0123456789");
  if (end != std::wstring::npos) part.erase(end);
  return part;
}

// Line ends are made LF first, so a line break counts as one character. With a part length of 70,
// 150 characters give parts of 70, 70 and 10; an empty text gives no part at all.
std::vector<std::wstring> SplitSmsText(const std::wstring& text, int partLength) {
  const size_t n = static_cast<size_t>(partLength < 1 ? 70 : partLength);
  const std::wstring lf = CopyToLf(text);
  std::vector<std::wstring> parts;
  for (size_t at = 0; at < lf.size(); at += n) parts.push_back(lf.substr(at, n));
  return parts;
}

// Cuts between characters of the wide text and not in the converted bytes, so a multi-byte
// character is never split in half.
std::wstring CutToAnsiBytes(const std::wstring& text, size_t maxBytes, unsigned codePage) {
  if (platform::codepage::ToNarrow(text, codePage).size() <= maxBytes) return text;
  // The byte length grows with the number of characters kept: the longest start that fits.
  size_t low = 0, high = text.size();
  while (low < high) {
    // Rounded up on purpose: with low 3 and high 4, rounding down would give 3 again and the loop
    // would never end.
    const size_t middle = (low + high + 1) / 2;
    if (platform::codepage::ToNarrow(std::wstring_view(text).substr(0, middle), codePage).size() <= maxBytes)
      low = middle;
    else
      high = middle - 1;
  }
  return text.substr(0, low);
}

schedule_sms_t BuildScheduleRecord(const std::wstring& sender, const std::wstring& receiverEntry, uint32_t sendTime,
                                   uint16_t count, uint32_t localId, const std::wstring& text) {
  schedule_sms_t record;
  // Clears the whole record, so bytes behind a shorter text are zero and not leftovers.
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  record.sender = ReadU64(sender);
  record.receiver = ReadU64(SmsSendCenter::ReceiverOf(receiverEntry));
  record.sendTime = sendTime;
  record.scheduleCount = count;
  record.localId = localId;
  const unsigned codePage = platform::codepage::AnsiCodePage();
  const std::string bytes = platform::codepage::ToNarrow(CutToAnsiBytes(text, kScheduledTextBytes, codePage), codePage);
  std::memcpy(record.text, bytes.data(), std::min(bytes.size(), kScheduledTextBytes));
  return record;
}

SmsComposerModel::SmsComposerModel(SmsComposerEnvironment environment, int mode, SmsInfo* message,
                                   std::wstring receivers)
    : env_(std::move(environment)), mode_(mode), message_(message), receiversText_(std::move(receivers)) {
  const int64_t now = env_.now ? env_.now() : static_cast<int64_t>(std::time(nullptr));
  // The suggested send time is one hour from now; Open replaces it with the time of an existing
  // scheduled entry.
  sendTime_ = SmsSendTimeOf(now + 3600);
  sender_ = env_.account;
}

// The order matters: message, settings, signatures, receivers, kept texts, and the signature last,
// since it has to be appended to the final text.
void SmsComposerModel::Open() {
  if (message_ && env_.store) {
    std::wstring sender, receivers, text;
    env_.store->ReadBody(message_, sender, receivers, text);
    const std::wstring party = message_->kind == kSmsIncoming ? sender : receivers;
    // Modes 1 and 2 take the stored receivers, while 3 and 5 take the other party, which is the
    // sender for an incoming message. Mode 4 leaves the receivers as the constructor got them.
    switch (mode_) {
      case 1:
      case 2:
        receiversText_ = receivers;
        text_ = text;
        break;
      case 3:
        receiversText_ = party;
        break;
      case 4:
        text_ = text;
        break;
      case 5:
        receiversText_ = party;
        text_ = text;
        break;
      default:
        break;
    }
    ToCrLf(text_);
    // Send time and count live in the network's schedule entry and not in the stored message;
    // without an entry the message opens as an unscheduled one.
    if ((mode_ == 1 || mode_ == 2) && message_->IsScheduled() && env_.network) {
      if (const schedule_sms_t* entry = env_.network->FindScheduleSms(message_->id)) {
        scheduled_ = true;
        sendTime_ = SmsSendTimeOf(entry->sendTime);
        scheduleCount_ = entry->scheduleCount == 0 ? 1 : entry->scheduleCount;
        editingScheduled_ = true;
        ApplyScheduledState();
      }
    }
  }
  if (env_.readSignSetting) {
    signatureOn_ = env_.readSignSetting(L"EnableSmsSign", 1) != 0;
    signatureOwnLine_ = env_.readSignSetting(L"SmsSignasLine", 1) != 0;
  }
  if (env_.signatures) signatures_ = env_.signatures();
  signatureIndex_ = env_.readSignSetting ? env_.readSignSetting(L"DefSmsSign", 0) : 0;
  // A saved choice may point past a list that has become shorter: index 3 with two signatures
  // becomes -1, meaning none.
  if (signatureIndex_ < 0 || static_cast<size_t>(signatureIndex_) >= signatures_.size()) signatureIndex_ = -1;
  RereadReceivers();
  SetScheduleCount(scheduleCount_);
  if (env_.takeBack) {
    if (auto kept = env_.takeBack()) {
      // Kept texts replace whatever came from the message, so the receivers have to be read a
      // second time.
      receiversText_ = kept->first;
      text_ = kept->second;
      receiversChanged_ = true;
      RereadReceivers();
    }
  }
  // A scheduled message's text comes back from the server's entry with its signature: not twice.
  if (signatureOn_ && signatureIndex_ >= 0) {
    const std::wstring suffix =
        (signatureOwnLine_ ? L"\r\n--" : L"--") + signatures_[static_cast<size_t>(signatureIndex_)];
    if (EndsWith(text_, suffix)) {
      // Adopting the signature already present sets suffix_ as if ApplySignature had appended it,
      // so later changes can still remove it.
      suffix_ = suffix;
      Split();
      return;
    }
  }
  ApplySignature();
}

// Called on each edit of the receivers; a returned value is the new caret position and means that
// receiversText_ was rewritten.
std::optional<size_t> SmsComposerModel::EditReceivers(const std::wstring& text, size_t caret) {
  const bool grew = text.size() > receiversText_.size();
  receiversText_ = text;
  receiversChanged_ = true;
  // Reformats only when the text grew and the character before the caret is a space, that is, when
  // an entry has just been finished. Deleting never rewrites the text.
  if (!formatWhileTyping_ || !grew || caret == 0 || caret > text.size() || text[caret - 1] != L' ') return std::nullopt;
  RereadReceivers();
  const size_t end = receiversText_.size();
  if (end == 0) return end;
  // A bare number keeps the caret before its ";" so that typing goes on in it.
  const size_t previous = end >= 2 ? receiversText_.rfind(L';', end - 2) : std::wstring::npos;
  const size_t lastStart = previous == std::wstring::npos ? 0 : previous + 1;
  const bool bare = receiversText_.find(L'(', lastStart) == std::wstring::npos;
  return bare ? end - 1 : end;
}

// Skips the work when nothing was edited, which also avoids showing the limit notice again.
void SmsComposerModel::ReceiversLeft() {
  if (receiversChanged_) RereadReceivers();
}

// Makes recipients_ and receiversText_ agree: parse, normalise, limit, then rebuild the text from
// the accepted numbers. Whatever was rejected disappears from the text too.
void SmsComposerModel::RereadReceivers() {
  const size_t maximum = static_cast<size_t>(std::max(env_.maxReceivers, 0));
  const std::wstring unified = UnifyReceiverSeparators(receiversText_);
  recipients_.clear();
  size_t start = 0;
  while (start <= unified.size()) {
    size_t end = unified.find(L';', start);
    if (end == std::wstring::npos) end = unified.size();
    std::wstring entry = boost::algorithm::trim_copy(unified.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    // With a maximum of 2, "1;2;3" shows the notice and loses "3". The test comes before the
    // number is parsed, so a further entry triggers it even without a valid number.
    if (recipients_.size() >= maximum) {
      Notice(MessageId("Too many target card(s)"), MessageId("Notice"), msgbox::kIconExclamation);
      break;
    }
    const std::wstring number = ReceiverEntryNumber(entry);
    if (number.empty()) continue;
    const std::wstring normal = env_.normalize ? env_.normalize(number) : number;
    if (normal.empty()) continue;
    // Compares normalised numbers, so two spellings of one number count once; the first keeps its
    // place in the order.
    if (removeDuplicates_ && std::find(recipients_.begin(), recipients_.end(), normal) != recipients_.end()) continue;
    recipients_.push_back(normal);
  }
  std::wstring rebuilt;
  for (const std::wstring& recipient : recipients_) {
    std::wstring shown = recipient;
    // A number of at most insideLength characters is shown as it is, without a look into the card
    // directory.
    if (recipient.size() > env_.insideLength)
      FormatRecipientList(recipient, shown, false, false, env_.cards, env_.dropper);
    rebuilt += shown;
    // Each entry ends with ";", including the last; the caret calculation in EditReceivers relies
    // on that.
    rebuilt += L';';
  }
  receiversText_ = rebuilt;
  receiversChanged_ = false;
  // The information line includes the number of recipients, so it is renewed here as well.
  Split();
}

void SmsComposerModel::AddPicked(const std::vector<std::pair<std::wstring, std::wstring>>& entries) {
  // Uses the same form RereadReceivers parses, so picked entries pass the same limit, normalising
  // and duplicate check as typed ones.
  for (const auto& [name, number] : entries) receiversText_ += name + L"(" + number + L");";
  receiversChanged_ = true;
  RereadReceivers();
}

void SmsComposerModel::EditText(const std::wstring& text) {
  text_ = text;
  Split();
}

// Rereading starts from the already rebuilt text, so turning the option off does not bring back
// duplicates dropped before.
void SmsComposerModel::SetRemoveDuplicates(bool on) {
  removeDuplicates_ = on;
  receiversChanged_ = true;
  RereadReceivers();
}

void SmsComposerModel::SetScheduled(bool on) {
  scheduled_ = on;
  ApplyScheduledState();
}

void SmsComposerModel::SetScheduleCount(int count) { scheduleCount_ = std::clamp(count, 1, 500); }

void SmsComposerModel::ApplyScheduledState() {
  LengthCheck();
  Split();
}

// Applies to scheduled messages only. It measures text and signature together but shortens only
// the text, so the signature stays whole.
void SmsComposerModel::LengthCheck() {
  if (!scheduled_) return;
  size_t signatureBytes = 0;
  if (signatureOn_) {
    const size_t bytes = AnsiBytes(suffix_);
    // For a signature on its own line the CR LF is left out of the count: "\r\n--Bob" has 7 bytes
    // and counts as 5.
    signatureBytes = signatureOwnLine_ ? (bytes > 2 ? bytes - 2 : 0) : bytes;
  }
  // Must come before ToLf: suffix_ holds CR LF, so after the conversion it would no longer match
  // the end of the text and would stay in it.
  RemoveSignature();
  ToLf(text_);
  if (signatureBytes + AnsiBytes(text_) > kLengthCheckBytes) {
    Notice(MessageId("2048 Bytes max for each message, characters beyond that will be truncated"), MessageId("Notice"),
           msgbox::kIconExclamation);
    // With 5 signature bytes the text may keep 2048 - 1 - 5 = 2042 bytes. The one byte held back
    // leaves space for the line feed in front of a signature on its own line.
    const size_t room = signatureBytes < kLengthCheckBytes ? kLengthCheckBytes - 1 - signatureBytes : 0;
    text_ = CutToAnsiBytes(text_, room, platform::codepage::AnsiCodePage());
  }
  if (signatureOn_) ApplySignature();
  ToCrLf(text_);
}

// Clears suffix_ even when the text no longer ends with it, for example after the user edited the
// signature; that text then counts as the message's own.
void SmsComposerModel::RemoveSignature() {
  if (EndsWith(text_, suffix_)) text_.erase(text_.size() - suffix_.size());
  suffix_.clear();
}

void SmsComposerModel::ApplySignature() {
  // Removing first keeps a changed or repeated call from appending a second signature. With the
  // signature off, only this removal takes effect.
  RemoveSignature();
  if (signatureOn_ && signatureIndex_ >= 0 && static_cast<size_t>(signatureIndex_) < signatures_.size()) {
    suffix_ = (signatureOwnLine_ ? L"\r\n--" : L"--") + signatures_[static_cast<size_t>(signatureIndex_)];
    text_ += suffix_;
  }
  Split();
}

void SmsComposerModel::SetSignatureOn(bool on) {
  signatureOn_ = on;
  if (env_.writeSignSetting) env_.writeSignSetting(L"EnableSmsSign", on ? L"1" : L"0");
  ApplySignature();
  // A signature that was just added can push a scheduled text over the byte limit, so the length
  // is checked again.
  LengthCheck();
  Split();
}

void SmsComposerModel::SetSignatureOwnLine(bool on) {
  signatureOwnLine_ = on;
  // ApplySignature first removes the old form, still remembered in suffix_, and then appends the
  // new one with or without the line break.
  ApplySignature();
  if (env_.writeSignSetting) env_.writeSignSetting(L"SmsSignasLine", on ? L"1" : L"0");
}

void SmsComposerModel::ChooseSignature(int index) {
  signatureIndex_ = index >= 0 && static_cast<size_t>(index) < signatures_.size() ? index : -1;
  // No signature (-1) is saved as 0. With an empty list Open turns that back into -1.
  if (env_.writeSignSetting) env_.writeSignSetting(L"DefSmsSign", std::to_wstring(std::max(signatureIndex_, 0)));
  if (signatureOn_) ApplySignature();
}

void SmsComposerModel::RunSignatureManager() {
  if (!env_.showSignManager || !env_.showSignManager()) return;
  // Recovers the signature's own text from the suffix, "\r\n--Bob" giving "Bob", so that it can be
  // found again in a list whose order may have changed.
  const std::wstring inUse = boost::algorithm::trim_left_copy_if(suffix_, boost::algorithm::is_any_of(L" \t\r\n-"));
  signatures_ = env_.signatures ? env_.signatures() : std::vector<std::wstring>();
  // If the signature in use is gone, the first one of the new list takes over; an empty list means
  // none.
  int index = signatures_.empty() ? -1 : 0;
  if (!inUse.empty()) {
    const auto found = std::find(signatures_.begin(), signatures_.end(), inUse);
    if (found != signatures_.end()) index = static_cast<int>(found - signatures_.begin());
  }
  ChooseSignature(index);
}

// Has to follow each change of text_ or recipients_ that should be visible or sent, because parts_
// is what the gateway gets.
void SmsComposerModel::Split() {
  parts_ = SplitSmsText(text_, env_.partLength);
  const int64_t n = env_.partLength < 1 ? 70 : env_.partLength;
  // Counted with LF line ends, as SplitSmsText does. At 70 per part, 150 characters make 3 parts,
  // and with 2 recipients 6 messages in total.
  const int64_t length = static_cast<int64_t>(CopyToLf(text_).size());
  const int64_t parts = static_cast<int64_t>(parts_.size());
  const int64_t cards = static_cast<int64_t>(recipients_.size());
  information_ = FillFormat(Translate("%d characters max for each message; This message is %d characters, and will be "
                                      "splited into %d message(s)\nSent to %d card(s), which mean %d messages will be "
                                      "sent totally"),
                            {n, length, parts, cards, cards * parts});
}

void SmsComposerModel::Notice(TextId id, TextId caption, uint32_t icon) const {
  ShowMessageBox(parent_, Translate(id), Translate(caption), msgbox::kOk | icon);
}

bool SmsComposerModel::CheckBeforeSending() {
  // Works on a copy without the signature, so a message that consists of nothing but its signature
  // is refused while text_ stays as it is.
  std::wstring text = text_;
  if (EndsWith(text, suffix_)) text.erase(text.size() - suffix_.size());
  // A receivers text without one valid number cannot be sent to either.
  if (receiversText_.empty() || text.empty() || recipients_.empty()) {
    Notice(
        MessageId(
            "Save or send failed. Message content cannot be empty. (excluding sign)\nor there is invalidate number in "
            "receiver number(s)"),
        MessageId("Notice"), msgbox::kIconHand);
    return false;
  }
  return true;
}

// The decision is passed in because the callers take it before AddOrUpdate is given the record
// with another kind.
void SmsComposerModel::CancelIfWasScheduled(bool wasScheduled, uint32_t id) {
  if (wasScheduled && env_.network) env_.network->CancelScheduleSms(id);
}

// Returns 0 when nothing was sent. The checks for login, gateway, content and date come before the
// text loses its signature, so after any of them the user can go on editing.
int SmsComposerModel::Send() {
  if (!sendEnabled() || !env_.store || !env_.network || !env_.gateway) return 0;
  if (env_.network->GetLoginResult() != 0) {
    if (!env_.network->IsConnected() && env_.postNetEvent) env_.postNetEvent(7, 1);
    Notice(MessageId("Sorry, you haven't logged in SMS Center yet"), MessageId("Notice"), 0);
    if (env_.showLoginDialog) env_.showLoginDialog();
    return 0;
  }
  if (!env_.gateway->IsReady()) {
    Notice(MessageId("Sorry, last message is still in query"), MessageId("Notice"), 0);
    return 0;
  }
  // Receivers edited since they were last read go out as now written.
  if (receiversChanged_) RereadReceivers();
  if (!CheckBeforeSending()) return 0;
  std::optional<int64_t> sendSeconds;
  if (scheduled_) {
    sendSeconds = SmsSendSeconds(sendTime_);
    if (!sendSeconds) {
      Notice(MessageId("Please input validate date (1970~2036)"), MessageId("Error"), msgbox::kIconHand);
      return 0;
    }
  }
  // Kept with the signature for the scheduled entries, because the next steps strip text_ down to
  // what is stored.
  const std::wstring shown = text_;
  RemoveSignature();
  env_.network->ResetSubmittedCount();
  ToLf(text_);

  const bool wasScheduled = message_ && message_->IsScheduled();
  SmsInfo* record = nullptr;
  // Updates the existing record in mode 1, or when a scheduled message is scheduled again in a
  // mode other than 5; otherwise null is passed and the source message is not the one updated.
  if (mode_ == 1 || (scheduled_ && mode_ != 5 && wasScheduled)) record = message_;
  SmsInfo* stored =
      env_.store->AddOrUpdate(scheduled_ ? kSmsScheduled : kSmsOutgoing, sender_, receiversText_, text_, record, nullptr);
  if (!stored) return 0;
  const uint16_t count = static_cast<uint16_t>(std::clamp(scheduleCount_, 1, 200));
  if (scheduled_) {
    // The entries share the stored message's id, so the old ones must be cancelled before the new
    // ones are sent; the other way round the cancel would hit the new entries.
    env_.network->CancelScheduleSms(stored->id);
    for (const std::wstring& recipient : recipients_) {
      auto entry = std::make_unique<schedule_sms_t>(BuildScheduleRecord(
          sender_, recipient, static_cast<uint32_t>(*sendSeconds), count, stored->id, shown));
      // Sent before the move below, which hands the entry over and leaves the pointer empty.
      env_.network->SendScheduleSms(*entry);
      env_.network->AddScheduleSms(std::move(entry));
    }
  } else {
    // The server would otherwise still send its copy of a message that now goes out at once.
    CancelIfWasScheduled(wasScheduled && record == message_, stored->id);
    // parts_ still comes from the last Split, before RemoveSignature, so the signature goes out
    // although the stored text lacks it.
    env_.gateway->StartGroupSend(recipients_, parts_, stored);
  }
  if (env_.refreshSmsFolder) env_.refreshSmsFolder(0);
  return kSent;
}

int SmsComposerModel::SaveDraft() {
  if (!draftEnabled() || !env_.store) return 0;
  RemoveSignature();
  ToLf(text_);
  // Read before AddOrUpdate, which is given the same record as a draft in mode 1.
  const bool wasScheduled = message_ && message_->IsScheduled();
  // Outside mode 1 the draft is stored without touching the source message, whose schedule
  // therefore stays in force.
  SmsInfo* record = mode_ == 1 ? message_ : nullptr;
  SmsInfo* stored = env_.store->AddOrUpdate(kSmsDraft, sender_, receiversText_, text_, record, nullptr);
  // A scheduled message kept as a draft must not be sent by the server.
  if (stored) CancelIfWasScheduled(wasScheduled && record == message_, stored->id);
  Notice(MessageId("Message is saved in draft"), MessageId("Notice"), msgbox::kIconExclamation);
  if (env_.refreshSmsFolder) env_.refreshSmsFolder(1);
  return kDraft;
}

void SmsComposerModel::ShowUsageNotice() {
  std::wstring text = env_.usageNotice ? env_.usageNotice() : std::wstring();
  // An empty notice, or no source for one, shows nothing.
  if (text.empty()) return;
  ToCrLf(text);
  ShowMessageBox(parent_, text, Translate("SMS Usage Notice"), msgbox::kOk | msgbox::kIconInformation);
}

std::pair<std::wstring, std::wstring> SmsComposerModel::HandOver() {
  // The signature is left out because Open appends it again when texts come back through takeBack.
  // After this call text_ no longer has it either.
  RemoveSignature();
  return {receiversText_, text_};
}
