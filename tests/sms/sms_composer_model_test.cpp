// The composer's rules over fakes of the network manager and the gateway client and a store in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netmoor/reference.h"
#include "platform/codepage/codepage.h"
#include "sms/sms_composer_model.h"
#include "sms_composer_fakes.h"
#include "support/test_support.h"

namespace {

using namespace sms_test;

// Runs each composer model over a real store in a temporary folder, with fakes for everything
// else. temp_ is declared before store_, which needs its path, and network_ also comes before
// store_, so it outlives the store that points to it.
class ComposerTest : public ::testing::Test {
 protected:
  ComposerTest() : gbk_(936), store_(temp_.path() / "ShortMsg") {
    store_.Load();
    store_.SetScheduledSource(&network_);
  }

  SmsComposerModel Make(int mode = 0, SmsInfo* message = nullptr, std::wstring receivers = {}, int maximum = 30,
                        int partLength = 70) {
    // Each model gets a new environment but shares main_, so a setting written by one model is
    // read by the next. The limits must be set before the environment is moved into the model.
    SmsComposerEnvironment env = MakeComposerEnvironment(store_, network_, gateway_, main_, &cards_);
    env.maxReceivers = maximum;
    env.partLength = partLength;
    SmsComposerModel model(std::move(env), mode, message, std::move(receivers));
    // Open runs before the model is returned, so tests start with receivers, text and signature
    // already filled in.
    model.Open();
    return model;
  }

  // A scheduled message in the store with its server entries held by the network manager.
  SmsInfo* Scheduled(const std::wstring& receivers, const std::wstring& text, size_t entries) {
    // The message is stored first because each entry carries its id as local id. The entries'
    // receivers are 13900000000, 13900000001 and so on whatever the receivers argument says, so
    // callers keep the two in step. Up to ten entries keep the numbers at eleven digits.
    SmsInfo* message = store_.AddOrUpdate(kSmsScheduled, L"10001", receivers, text, nullptr, nullptr);
    for (size_t i = 0; i < entries; ++i) {
      auto entry = std::make_unique<schedule_sms_t>(
          BuildScheduleRecord(L"10001", L"1390000000" + std::to_wstring(i), 1800000000u, 3, message->id, text));
      network_.held.push_back(std::move(entry));
    }
    return message;
  }

  std::wstring Body(const SmsInfo* message) const {
    std::wstring sender, receivers, text;
    store_.ReadBody(message, sender, receivers, text);
    return text;
  }

  lindro::test::TempDir temp_;
  ScopedAnsiCodePage gbk_;
  ScopedBoxes boxes_;
  FakeComposerNetwork network_;
  SmsManager store_;
  FakeComposerGateway gateway_;
  ComposerMainWindow main_;
  MapCards cards_;
};

TEST_F(ComposerTest, ReceiversAreReadIntoNormalisedNumbers) {
  cards_.cards["13800138000"] = SmsCard{7, L"张三"};
  struct Case {
    std::wstring typed;
    bool removeDuplicates;
    std::vector<std::wstring> recipients;
  };
  const std::vector<Case> cases = {
      // A name with its number, a full-width comma, one other number twice with a blank between.
      {L"张三(13800138000)，13912345678 13912345678", true, {L"13800138000", L"13912345678"}},
      {L"张三(13800138000)，13912345678 13912345678", false, {L"13800138000", L"13912345678", L"13912345678"}},
      // "+" is the stored "00", not a character that cuts the number away.
      {L"+8613800138000", false, {L"008613800138000"}},
      // Brackets, full-width parentheses, semicolon, colon and digits, line ends.
      {L"Li[13912345678]\r\n王（１３９０００００００１）；a:8001", false, {L"13912345678", L"13900000001", L"8001"}},
      // Entries without a number disappear.
      {L"nobody;;  ;x(abc)", false, {}},
  };
  for (const Case& c : cases) {
    SmsComposerModel model = Make(0, nullptr, c.typed);
    // The option is set after Open and still acts on the receivers already read: the second
    // 13912345678 disappears.
    if (c.removeDuplicates) model.SetRemoveDuplicates(true);
    EXPECT_EQ(model.recipients(), c.recipients) << platform::codepage::ToNarrow(c.typed, 65001);
  }
  // A number with a card is shown as name and number, one without stays bare, and each ends in
  // ";". Formatting done while opening does not count as a change by the user.
  SmsComposerModel model = Make(0, nullptr, L"13800138000 8001");
  EXPECT_EQ(model.receiversText(), L"张三(13800138000);8001;");
  EXPECT_FALSE(model.receiversChanged());
  EXPECT_TRUE(boxes_->texts.empty());
}

TEST_F(ComposerTest, MoreReceiversThanTheMaximumGiveOneNoticeAndKeepTheMaximum) {
  // Tries one above the limit and the limit itself, so the notice has to appear at 31 and stay
  // away at 30.
  for (const size_t count : {31u, 30u}) {
    boxes_->texts.clear();
    std::wstring typed;
    // Nine digits and a two-digit ending from 10 to 40 give eleven-digit numbers; the 31st is
    // 13900000040.
    for (size_t i = 0; i < count; ++i) typed += L"139000000" + std::to_wstring(10 + i) + L";";
    SmsComposerModel model = Make(0, nullptr, typed, 30);
    EXPECT_EQ(model.recipients().size(), 30u);
    EXPECT_EQ(boxes_->texts, count == 31 ? std::vector<std::wstring>{L"Too many target card(s)"}
                                         : std::vector<std::wstring>{});
    EXPECT_EQ(model.receiversText().find(L"13900000040"), std::wstring::npos);
  }
}

TEST_F(ComposerTest, FormatWhileTypingReadsTheReceiversAtABlank) {
  cards_.cards["13800138000"] = SmsCard{7, L"张三"};
  SmsComposerModel model = Make();
  // No blank has been typed, so nothing is reformatted and no new caret position comes back.
  EXPECT_FALSE(model.EditReceivers(L"1380013800", 10));
  // The twelve typed characters become two for the name, eleven digits, two parentheses and ";",
  // 16 in all, with the caret at the end.
  EXPECT_EQ(model.EditReceivers(L"13800138000 ", 12), std::optional<size_t>(16));
  EXPECT_EQ(model.receiversText(), L"张三(13800138000);");
  // A bare number keeps the caret before its ";".
  EXPECT_EQ(model.EditReceivers(L"张三(13800138000);13912345678 ", 28), std::optional<size_t>(27));
  // The first entry takes 16 characters and the bare number 11, so the caret at 27 stands just
  // before the last ";", where more digits can still be typed.
  EXPECT_EQ(model.receiversText(), L"张三(13800138000);13912345678;");
  model.SetFormatWhileTyping(false);
  EXPECT_FALSE(model.EditReceivers(L"张三(13800138000);13912345678; ", 29));
  // With formatting off the typed text is left alone but marked as changed, so it still has to be
  // read later.
  EXPECT_TRUE(model.receiversChanged());
}

TEST_F(ComposerTest, TheTextIsSplitIntoPartsAndTheLineCountsThem) {
  const std::wstring text(150, L'字');
  SmsComposerModel model = Make(0, nullptr, L"13900000001;13900000002;13900000003;13900000004");
  model.EditText(text);
  // With 70 characters to a part, 150 give 70, 70 and 10. Three parts to four receivers make the
  // 12 messages in the information line.
  ASSERT_EQ(model.parts().size(), 3u);
  EXPECT_EQ(model.parts()[0], text.substr(0, 70));
  EXPECT_EQ(model.parts()[2].size(), 10u);
  EXPECT_EQ(model.information(),
            L"70 characters max for each message; This message is 150 characters, and will be splited into 3 "
            L"message(s)\nSent to 4 card(s), which mean 12 messages will be sent totally");
  // A lone line break is one character.
  model.EditText(L"\r\n");
  EXPECT_EQ(model.parts(), std::vector<std::wstring>{L"\n"});
  // A part length of 0 means no splitting; it must not lead to an endless loop or to empty parts.
  EXPECT_EQ(SplitSmsText(L"abc", 0), std::vector<std::wstring>{L"abc"});
  EXPECT_EQ(SplitSmsText(L"abcde", 2), (std::vector<std::wstring>{L"ab", L"cd", L"e"}));
}

TEST_F(ComposerTest, TheSignatureGoesOnItsOwnLineAndADraftIsStoredWithoutIt) {
  main_.signatures = {L"Alpha", L"Beta"};
  // The setting holds the signature's index as text, so "1" picks Beta.
  main_.signSettings[L"DefSmsSign"] = L"1";
  SmsComposerModel model = Make(0, nullptr, L"13900000001");
  // After Open the text already ends in the signature. The test types in front of it, as a user
  // would, and the model still finds the suffix when it has to change or remove it.
  model.EditText(L"Hello\r\nthere" + model.text());
  EXPECT_EQ(model.text(), L"Hello\r\nthere\r\n--Beta");
  // Each signature option rewrites the end of the text at once and stores its setting through
  // main_.
  model.SetSignatureOwnLine(false);
  EXPECT_EQ(model.text(), L"Hello\r\nthere--Beta");
  EXPECT_EQ(main_.signSettings[L"SmsSignasLine"], L"0");
  model.ChooseSignature(0);
  EXPECT_EQ(model.text(), L"Hello\r\nthere--Alpha");
  EXPECT_EQ(main_.signSettings[L"DefSmsSign"], L"0");
  model.SetSignatureOn(false);
  EXPECT_EQ(model.text(), L"Hello\r\nthere");
  EXPECT_EQ(main_.signSettings[L"EnableSmsSign"], L"0");
  model.SetSignatureOn(true);
  model.SetSignatureOwnLine(true);

  // The draft is stored without the suffix; otherwise opening it again would sign it a second
  // time.
  EXPECT_EQ(model.SaveDraft(), SmsComposerModel::kDraft);
  std::vector<SmsInfo*> drafts;
  store_.ListFolder(static_cast<int>(kSmsDraft), drafts);
  ASSERT_EQ(drafts.size(), 1u);
  // The store keeps line ends as a text file does.
  EXPECT_EQ(Body(drafts[0]), L"Hello\r\nthere");
  EXPECT_EQ(boxes_->texts.back(), L"Message is saved in draft");
  // Saving a draft asks for one refresh with 1, where a send asks for one with 0.
  EXPECT_EQ(main_.refreshed, std::vector<int>{1});

  // The manager's new list: the signature in use is chosen again, else the first.
  SmsComposerModel managed = Make(0, nullptr, L"13900000001");
  ASSERT_EQ(managed.signatureSuffix(), L"\r\n--Alpha");
  SmsComposerEnvironment env = MakeComposerEnvironment(store_, network_, gateway_, main_);
  main_.signatures = {L"Gamma", L"Alpha"};
  env.showSignManager = [] { return true; };
  SmsComposerModel again(std::move(env), 0, nullptr, L"1");
  // When the model opens, Alpha is the only signature and has index 0. The list set after that
  // plays the part of the manager's result.
  main_.signatures = {L"Alpha"};
  again.Open();
  main_.signatures = {L"Gamma", L"Alpha"};
  // The choice follows the signature's text, not its index: Alpha moves from 0 to 1 and stays
  // chosen. Keeping the index would have switched to Gamma.
  again.RunSignatureManager();
  EXPECT_EQ(again.signatureIndex(), 1);
  EXPECT_EQ(again.text(), L"\r\n--Alpha");
}

TEST_F(ComposerTest, AScheduledTextIsCutToTheByteLimitAtACharacterBoundary) {
  main_.signatures = {L"签名"};
  SmsComposerModel model = Make(0, nullptr, L"13900000001");
  // One byte first, then two-byte characters: 2048 bytes cannot end between two halves.
  model.EditText(L"a" + std::wstring(1500, L'汉') + model.text());
  // Ticking the option is what cuts the text and shows the notice; before that the long text is
  // accepted as typed.
  model.SetScheduled(true);
  ASSERT_EQ(boxes_->texts.size(), 1u);
  EXPECT_EQ(boxes_->texts[0], L"2048 Bytes max for each message, characters beyond that will be truncated");
  const std::wstring& text = model.text();
  ASSERT_TRUE(text.ends_with(L"\r\n--签名"));
  const std::string bytes = platform::codepage::ToNarrow(text, 936);
  // The suffix's line end does not count: the text and "--签名" take at most 2047 bytes.
  EXPECT_LE(bytes.size() - 2, 2047u);
  // "--签名" takes 6 bytes in code page 936, leaving 2042 for the text. One byte for "a" and 1020
  // two-byte characters make 2041, as one more character would need 2043. Together that is 2047.
  EXPECT_EQ(bytes.size() - 2, 2047u);
  // The round trip through the code page would fail if the cut had left half a character.
  EXPECT_EQ(platform::codepage::ToWide(bytes, 936), text);
  EXPECT_FALSE(model.draftEnabled());
  EXPECT_TRUE(model.sendTimeEnabled());
  // "a" and one character take 3 bytes; a second would make 5, over the limit of 4.
  EXPECT_EQ(CutToAnsiBytes(L"a汉汉", 4, 936), L"a汉");
}

TEST_F(ComposerTest, TheScheduledRecordIsTheReferenceRecordByteForByte) {
  const std::wstring text = L"晚上好\r\n--签名";
  // The receiver is the number in the parentheses, stored as an integer without the name.
  const schedule_sms_t record = BuildScheduleRecord(L"10001", L"张三(8613800138000)", 1800000000u, 7, 42, text);
  const std::string ansi = platform::codepage::ToNarrow(text, 936);
  // The text travels as hex, so its code page 936 bytes reach the script unchanged inside plain
  // JSON.
  const std::string json = "[{\"kind\": \"schedule\", \"records\": [{\"id\": 0, \"sender\": 10001, \"receiver\": "
                           "8613800138000, \"flag\": 0, \"send\": 1800000000, \"value\": 0, \"count\": 7, "
                           "\"listed\": 0, \"local\": 42, \"text\": \"" +
                           netmoor_test::Hex(ansi) + "\"}]}]";
  const auto lines = netmoor_test::RunReference("record_reference.py", json);
  ASSERT_EQ(lines.size(), 1u);
  // The comparison below skips eight hex digits, the four bytes of the count. It covers sizeof
  // record, so the bytes behind the text's end must match too, not only the fields.
  ASSERT_EQ(lines[0].size(), 2u);
  // The file's record after its count.
  EXPECT_EQ(netmoor_test::Hex(&record, sizeof record), lines[0][1].substr(8));

  // Cut at 2049 bytes, never inside a character.
  const schedule_sms_t longer =
      BuildScheduleRecord(L"10001", L"13900000001", 1, 1, 1, L"a" + std::wstring(1100, L'汉'));
  // The full text would take 2201 bytes. One byte and 1024 two-byte characters come to exactly
  // 2049.
  EXPECT_EQ(std::strlen(longer.text), 2049u);
  EXPECT_EQ(longer.receiver, 13900000001u);
}

TEST_F(ComposerTest, AnInvalidDateIsRefusedWithNothingStoredOrCancelled) {
  SmsInfo* message = Scheduled(L"13900000000", L"Hi", 1);
  SmsComposerModel model = Make(1, message);
  ASSERT_TRUE(model.scheduled());
  model.SetSendTime({1969, 12, 31, 0, 0});
  const size_t stored = store_.Records().size();
  // The date has to be checked before anything else happens. Were the old entries cancelled first,
  // a refused send would lose a message that was still due.
  EXPECT_EQ(model.Send(), 0);
  EXPECT_EQ(boxes_->texts.back(), L"Please input validate date (1970~2036)");
  EXPECT_EQ(boxes_->captions.back(), L"Error");
  EXPECT_TRUE(network_.cancelled.empty());
  EXPECT_TRUE(network_.sent.empty());
  EXPECT_EQ(store_.Records().size(), stored);
  EXPECT_EQ(network_.resets, 0);
  // The bad dates cover a year before the range, a day the month does not have, month 13 and hour
  // 24. They must be refused, not carried over into the next month or day.
  for (const SmsSendTime bad : {SmsSendTime{1899, 1, 1, 0, 0}, SmsSendTime{2025, 2, 30, 0, 0},
                                SmsSendTime{2025, 13, 1, 0, 0}, SmsSendTime{2025, 1, 1, 24, 0}})
    EXPECT_FALSE(SmsSendSeconds(bad));
  const auto good = SmsSendSeconds({2027, 1, 15, 8, 30});
  ASSERT_TRUE(good);
  // Converting to seconds and back must give the same fields, or editing a scheduled message would
  // shift its time.
  EXPECT_EQ(SmsSendTimeOf(*good), (SmsSendTime{2027, 1, 15, 8, 30}));
}

TEST_F(ComposerTest, EditingAScheduledMessageCancelsItsEntriesAndSchedulesItAgain) {
  SmsInfo* message = Scheduled(L"13900000000;13900000001", L"Hi", 2);
  const uint32_t id = message->id;
  SmsComposerModel model = Make(1, message);
  EXPECT_TRUE(model.editingScheduled());
  // The count 3 and the time come from the entries that Scheduled put into the network fake.
  EXPECT_EQ(model.scheduleCount(), 3);
  EXPECT_EQ(model.sendTime(), SmsSendTimeOf(1800000000));
  model.EditReceivers(L"13900000005;13900000006;13900000007", 0);
  model.SetSendTime({2030, 6, 1, 9, 15});
  // 450 is over the limit; the entries sent below carry 200.
  model.SetScheduleCount(450);

  EXPECT_EQ(model.Send(), SmsComposerModel::kSent);
  EXPECT_EQ(network_.cancelled, std::vector<uint32_t>{id});
  ASSERT_EQ(network_.sent.size(), 3u);
  // One cancel drops both old entries and three new ones are added. Five here would mean that the
  // old receivers still get the message.
  ASSERT_EQ(network_.held.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(network_.sent[i].localId, id);
    EXPECT_EQ(network_.sent[i].receiver, 13900000005u + i);
    EXPECT_EQ(network_.sent[i].sender, 10001u);
    EXPECT_EQ(network_.sent[i].scheduleCount, 200);
    EXPECT_EQ(int64_t{network_.sent[i].sendTime}, *SmsSendSeconds({2030, 6, 1, 9, 15}));
    EXPECT_STREQ(network_.sent[i].text, "Hi");
  }
  EXPECT_TRUE(gateway_.sends.empty());
  EXPECT_EQ(network_.resets, 1);
  EXPECT_EQ(store_.FindById(id)->state, kSmsStateScheduled);
  // The message is updated under its old id, so the store still holds one record and the new
  // entries match it.
  EXPECT_EQ(store_.Records().size(), 1u);

  // Its entries hold the text as sent, signature and all: opened again it is not signed twice.
  main_.signatures = {L"Sig"};
  SmsInfo* signed_ = Scheduled(L"13900000000", L"Hi\r\n--Sig", 1);
  SmsComposerModel again = Make(1, signed_);
  EXPECT_EQ(again.text(), L"Hi\r\n--Sig");
  EXPECT_EQ(again.signatureSuffix(), L"\r\n--Sig");
  // Only the earlier send caused a refresh; opening the second message adds none.
  EXPECT_EQ(main_.refreshed, std::vector<int>{0});
}

TEST_F(ComposerTest, UntickingScheduledSendsAtOnceAfterCancellingTheServersEntries) {
  SmsInfo* message = Scheduled(L"13900000000", L"Hi", 1);
  const uint32_t id = message->id;
  SmsComposerModel model = Make(1, message);
  model.SetScheduled(false);
  EXPECT_TRUE(model.draftEnabled());
  EXPECT_EQ(model.Send(), SmsComposerModel::kSent);
  // The entries must be cancelled although the message now goes out through the gateway, or the
  // receiver would get it twice.
  EXPECT_EQ(network_.cancelled, std::vector<uint32_t>{id});
  EXPECT_TRUE(network_.sent.empty());
  ASSERT_EQ(gateway_.sends.size(), 1u);
  EXPECT_EQ(gateway_.sends[0].messageId, id);
  // Sending, not sent: the gateway client decides from what the gateway accepted.
  EXPECT_EQ(store_.FindById(id)->state, kSmsStateSending);

  // Kept as a draft it is cancelled too.
  SmsInfo* other = Scheduled(L"13900000000", L"Later", 1);
  SmsComposerModel draft = Make(1, other);
  draft.SetScheduled(false);
  EXPECT_EQ(draft.SaveDraft(), SmsComposerModel::kDraft);
  // Saving changes the same record into a draft, so an entry left behind would still send a
  // message that the user sees as unsent.
  EXPECT_EQ(network_.cancelled.back(), other->id);
  EXPECT_EQ(store_.FindById(other->id)->kind, kSmsDraft);
}

TEST_F(ComposerTest, SendGoesToTheReceiversAsLastEdited) {
  SmsComposerModel model = Make(0, nullptr, L"13900000001");
  model.EditText(L"Hi");
  // Edited without leaving the box (F5 in the receivers box).
  model.SetFormatWhileTyping(false);
  model.EditReceivers(L"13900000002;13900000003", 0);
  EXPECT_EQ(model.Send(), SmsComposerModel::kSent);
  ASSERT_EQ(gateway_.sends.size(), 1u);
  EXPECT_EQ(gateway_.sends[0].recipients, (std::vector<std::wstring>{L"13900000002", L"13900000003"}));
  EXPECT_EQ(gateway_.sends[0].parts, std::vector<std::wstring>{L"Hi"});
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store_.ReadBody(store_.FindById(gateway_.sends[0].messageId), sender, receivers, text));
  // The store gets the formatted list with a ";" after each number, not the text as typed.
  EXPECT_EQ(receivers, L"13900000002;13900000003;");
  EXPECT_EQ(sender, L"10001");
}

TEST_F(ComposerTest, RefusalsLeaveEverythingAsItWas) {
  // Viewing an incoming message: neither Send nor Save to draft.
  SmsInfo* incoming = store_.AddOrUpdate(kSmsIncoming, L"13900000001", L"10001", L"Hello", nullptr, nullptr);
  SmsComposerModel viewing = Make(2, incoming);
  // Viewing shows the stored receivers, here the user's own account, not the sender.
  EXPECT_EQ(viewing.receiversText(), L"10001;");
  EXPECT_FALSE(viewing.sendEnabled());
  EXPECT_EQ(viewing.Send(), 0);
  EXPECT_EQ(viewing.SaveDraft(), 0);
  // Scheduled: no draft.
  SmsComposerModel scheduled = Make(0, nullptr, L"13900000001");
  scheduled.EditText(L"Hi");
  scheduled.SetScheduled(true);
  EXPECT_EQ(scheduled.SaveDraft(), 0);
  EXPECT_EQ(store_.Records().size(), 1u);

  // Empty receivers or text, or no valid number.
  for (const auto& [receivers, text] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"", L"Hi"}, {L"13900000001", L""}, {L"nobody", L"Hi"}}) {
    SmsComposerModel model = Make(0, nullptr, receivers);
    model.EditText(text);
    // Cleared after the model is open, so the single box counted below comes from Send.
    boxes_->texts.clear();
    EXPECT_EQ(model.Send(), 0);
    ASSERT_EQ(boxes_->texts.size(), 1u);
    EXPECT_TRUE(boxes_->texts[0].starts_with(L"Save or send failed."));
  }
  // A group send still runs.
  gateway_.ready = false;
  SmsComposerModel busy = Make(0, nullptr, L"13900000001");
  busy.EditText(L"Hi");
  EXPECT_EQ(busy.Send(), 0);
  EXPECT_EQ(boxes_->texts.back(), L"Sorry, last message is still in query");
  gateway_.ready = true;

  // Not logged in: the login dialog; (7, 1) only when not connected either.
  network_.loginResult = 1;
  // Both passes show the notice and the login dialog, which makes two logins in the end; only the
  // pass without a connection posts an event.
  for (const bool connected : {true, false}) {
    network_.connected = connected;
    main_.netEvents.clear();
    SmsComposerModel model = Make(0, nullptr, L"13900000001");
    model.EditText(L"Hi");
    EXPECT_EQ(model.Send(), 0);
    EXPECT_EQ(boxes_->texts.back(), L"Sorry, you haven't logged in SMS Center yet");
    const std::vector<std::pair<int, int>> posted = connected ? std::vector<std::pair<int, int>>{}
                                                              : std::vector<std::pair<int, int>>{{7, 1}};
    EXPECT_EQ(main_.netEvents, posted);
  }
  EXPECT_EQ(main_.logins, 2);
  EXPECT_TRUE(gateway_.sends.empty());
  // Only the incoming message from the start is left, so no refused send stored anything.
  EXPECT_EQ(store_.Records().size(), 1u);
}

TEST_F(ComposerTest, ModesPrefillFromTheMessageAndAModuleSwitchHandsTheTextsOver) {
  SmsInfo* incoming = store_.AddOrUpdate(kSmsIncoming, L"13900000009", L"10001", L"Ping", nullptr, nullptr);
  SmsInfo* sent = store_.AddOrUpdate(kSmsOutgoing, L"10001", L"13900000008", L"Line1\nLine2", nullptr, nullptr);
  struct Case {
    int mode;
    SmsInfo* message;
    std::wstring receivers;
    std::wstring text;
  };
  // Mode 1 brings back receivers and text, 3 only the other party, 4 only the text, and 5 both.
  // The other party is the sender of an incoming message and the receivers of an outgoing one.
  // Stored "\n" line ends come back as "\r\n" for the edit box.
  const std::vector<Case> cases = {
      {1, sent, L"13900000008;", L"Line1\r\nLine2"}, {3, incoming, L"13900000009;", L""},
      {4, incoming, L"", L"Ping"},                   {5, incoming, L"13900000009;", L"Ping"},
      {5, sent, L"13900000008;", L"Line1\r\nLine2"},
  };
  for (const Case& c : cases) {
    SmsComposerModel model = Make(c.mode, c.message);
    EXPECT_EQ(model.receiversText(), c.receivers) << c.mode;
    EXPECT_EQ(model.text(), c.text) << c.mode;
  }

  main_.signatures = {L"Sig"};
  SmsComposerModel model = Make(0, nullptr, L"13900000001");
  model.EditText(L"Draft" + model.text());
  const auto kept = model.HandOver();
  // The signature is left out of what is handed over. The reopened model adds it again, so the
  // text ends up signed once.
  EXPECT_EQ(kept, std::make_pair(std::wstring(L"13900000001;"), std::wstring(L"Draft")));
  SmsComposerEnvironment env = MakeComposerEnvironment(store_, network_, gateway_, main_);
  // The kept pair is captured by value, and the reopened model gets no receivers of its own, so
  // what it shows comes from takeBack.
  env.takeBack = [kept] { return std::optional(kept); };
  SmsComposerModel reopened(std::move(env), 0, nullptr);
  reopened.Open();
  EXPECT_EQ(reopened.recipients(), std::vector<std::wstring>{L"13900000001"});
  EXPECT_EQ(reopened.text(), L"Draft\r\n--Sig");
}

}  // namespace
