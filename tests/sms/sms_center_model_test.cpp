/*
 * Checks the SMS centre's list model against a store that a Python script writes into a temporary
 * folder. SmsCenterModelTest loads that store, joins it to fake schedule, card and cancel hooks,
 * and hands the environment to the model. Its tests select a folder first and then page, delete,
 * restore, copy or export rows, which they name by position on the page, not by id. The
 * SmsCenterRules tests need no store, as they call free or static functions with fixed inputs.
 * SmsSignatureTest edits a signature list and reads it back through a second FuncCfgFile on the
 * same paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/funccfg.h"
#include "sms/sms_center_model.h"
#include "sms/sms_manager.h"
#include "sms/sms_signatures.h"
#include "sms_test_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::IsolatedFolders;
using lindro::test::TempDir;

namespace {

// The network manager's side of the one scheduled message of the fixture (local id 46).
class FakeSchedule : public IScheduledSmsSource {
 public:
  int32_t GetLoginResult() const override { return 1; }
  // After a cancel, message 46 is refused like an unknown id, and the output strings are left
  // untouched.
  bool GetScheduleSmsText(uint32_t localId, std::wstring& receivers, std::wstring& text) const override {
    if (localId != 46 || cancelled) return false;
    receivers = L"13600136000";
    text = L"later";
    return true;
  }
  bool cancelled = false;
};

// Members are initialised in declaration order: temp_ precedes store_, which takes its path, and
// model_ comes last, so it is destroyed first, before the store and the cards it points to.
class SmsCenterModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script must run before Load, which reads the folder it fills. A fatal failure in SetUp
    // makes gtest skip the test body, so no test runs on a half-built store.
    ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(),
                                        (lindro::test::SourceDir() / "tests/sms/make_sms_store.py").string(),
                                        folder().string(), "centre"}),
              0);
    store_.SetScheduledSource(&schedule_);
    store_.SetMatcherFactory(sms_test::SubstringMatcher);
    ASSERT_TRUE(store_.Load());
    // The comma in the name is also a party separator and the CSV field separator. The details and
    // export tests show that it splits neither the party nor the field.
    cards_.cards["13800138000"] = SmsCard{7, L"Smith, John"};
    SmsCenterEnvironment env;
    env.store = &store_;
    // Records the id and also flips the fake schedule, so later lookups of message 46 fail as they
    // would once the entry is gone.
    env.cancelSchedule = [this](uint32_t id) {
      cancelled_.push_back(id);
      schedule_.cancelled = true;
    };
    env.cards = &cards_;
    env.dropper = [](const std::wstring& number) { return number; };
    env.account = L"10001";
    model_ = std::make_unique<SmsCenterModel>(std::move(env));
  }

  fs::path folder() const { return temp_.path() / "ShortMsg"; }
  // Holds the ids of the page shown only, in display order.
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const auto& row : model_->rows()) ids.push_back(row.id);
    return ids;
  }

  IsolatedFolders folders_;
  sms_test::ScopedAnsiCodePage gbk_{936};
  TempDir temp_;
  SmsManager store_{temp_.path() / "ShortMsg"};
  FakeSchedule schedule_;
  sms_test::MapCards cards_;
  std::vector<uint32_t> cancelled_;
  std::unique_ptr<SmsCenterModel> model_;
};

// The inbox holds ids 0 to 44, listed from the highest down, so the pages have 20, 20 and 5 rows.
// Page indexes start at 0: stepping on from page 2 gives page 0, and stepping back from page 0
// gives page 2. A step that wraps still returns true.
TEST_F(SmsCenterModelTest, FortyFiveMessagesPageTwentyTwentyFiveAndWrapBothWays) {
  model_->SelectFolder(kSmsFolderInbox);
  EXPECT_EQ(model_->rows().size(), 20u);
  EXPECT_EQ(model_->rows().front().id, 44u);
  EXPECT_TRUE(model_->NextPage());
  EXPECT_EQ(model_->rows().size(), 20u);
  EXPECT_TRUE(model_->NextPage());
  EXPECT_EQ(model_->rows().size(), 5u);
  EXPECT_EQ(model_->rows().back().id, 0u);
  EXPECT_TRUE(model_->NextPage());
  EXPECT_EQ(model_->pager().currentPage(), 0u);
  EXPECT_TRUE(model_->PreviousPage());
  EXPECT_EQ(model_->pager().currentPage(), 2u);
  EXPECT_EQ(model_->rows().size(), 5u);
}

TEST_F(SmsCenterModelTest, RowsCutTheirTextsAndTheFirstRowShownIsReadAtOnce) {
  ASSERT_EQ(store_.FindById(44)->state, kSmsStateUnread);
  model_->SelectFolder(kSmsFolderInbox);
  const auto& top = model_->rows().front();
  EXPECT_EQ(top.time, L"24-05-06 12:34");
  // "message 44 " is 11 characters, and 29 more make 40, where the row's content ends.
  EXPECT_EQ(top.content, std::wstring(L"message 44 ") + std::wstring(29, L'x'));
  EXPECT_EQ(top.party, L"Smith, John(13800138000);");
  // 15 is the image of an incoming message already read; 34 would mean unread. The state therefore
  // changes before the row's image is chosen.
  EXPECT_EQ(top.image, 15);
  // Read in memory before any save.
  EXPECT_EQ(store_.FindById(44)->state, kSmsStateDone);

  model_->SelectFolder(kSmsFolderSent);
  EXPECT_EQ(model_->FolderCaption(), L"Sent");
  EXPECT_EQ(model_->DefaultExportName(), L"Sent.csv");
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{47, 46, 45}));
  // The first party with its ";" takes 25 characters, which leaves room for five digits of
  // 13700137000.
  EXPECT_EQ(model_->rows()[2].party, L"Smith, John(13800138000);13700");  // cut to 30
  // A search moves the model to kSmsFolderStatistics, and the rows and the export name follow it.
  model_->Search(-1, 0, 99999, 2, L"draft");
  EXPECT_EQ(model_->folder(), kSmsFolderStatistics);
  EXPECT_EQ(model_->DefaultExportName(), L"Filtered sms.csv");
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{48}));
}

TEST(SmsCenterRules, StatusImagesFollowTheirOrderedTests) {
  struct Case {
    uint32_t kind;
    int32_t state;
    uint8_t trash;
    int image;
  };
  // The trash test comes first: an unread incoming message gives 1 when trashed but 34 when not.
  // For outgoing messages the state then decides between 37, 35, 36 and 16.
  const Case cases[] = {{kSmsIncoming, kSmsStateUnread, 1, 1}, {kSmsOutgoing, kSmsStateScheduled, 0, 37},
                        {kSmsOutgoing, kSmsStateSending, 0, 35}, {kSmsOutgoing, kSmsStateFailed, 0, 36},
                        {kSmsOutgoing, kSmsStateDone, 0, 16},    {kSmsIncoming, kSmsStateUnread, 0, 34},
                        {kSmsIncoming, kSmsStateDone, 0, 15},    {kSmsDraft, kSmsStateDone, 0, 17}};
  for (const Case& c : cases) {
    SmsInfo info;
    info.kind = c.kind;
    info.state = c.state;
    info.trash = c.trash;
    // The trash flag is a uint8_t, which a stream would print as a character, hence the int().
    EXPECT_EQ(SmsRowImage(info), c.image) << c.kind << "/" << c.state << "/" << int(c.trash);
  }
}

TEST(SmsCenterRules, PartiesSplitAtSeparatorsAndTakeTheNumberAfterTheLastParenthesis) {
  struct Case {
    std::wstring text;
    std::vector<std::wstring> parties;
  };
  // The first case splits at ";", ":" and "," alike and stops after four parties, so d and e are
  // dropped.
  const Case cases[] = {
      {L"a(1)(123456);b:5551234,c;d;e", {L"a(1)(123456)", L"b", L"5551234", L"c"}},
      {L"123;45", {L"123"}},  // "45" is too short to fill a row
      {L"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitSmsParties(c.text), c.parties);
  // "(1)" belongs to the name because a later parenthesis follows it. Without parentheses the
  // whole text is the number.
  EXPECT_EQ(SmsPartyNumber(L"a(1)(123456)"), L"123456");
  EXPECT_EQ(SmsPartyNumber(L"5551234"), L"5551234");
  // With 4 and "010" as settings, the eight-digit number gets the prefix, the one already starting
  // with 0 stays as it is, and the four-digit one gives no receiver.
  EXPECT_EQ(SmsSendReceiver(L"87654321", 4, L"010"), L"01087654321");
  EXPECT_EQ(SmsSendReceiver(L"013800138000", 4, L"010"), L"013800138000");
  EXPECT_EQ(SmsSendReceiver(L"8001", 4, L"010"), std::nullopt);
}

TEST(SmsCenterRules, ToolbarMenuComposerAndDoubleClickFollowTheFolder) {
  EXPECT_TRUE(SmsToolEnabled(smscmd::kReply, kSmsFolderInbox));
  EXPECT_FALSE(SmsToolEnabled(smscmd::kReply, kSmsFolderSent));
  EXPECT_TRUE(SmsToolEnabled(smscmd::kForward, kSmsFolderSent));
  EXPECT_FALSE(SmsToolEnabled(smscmd::kForward, kSmsFolderDraft));
  EXPECT_TRUE(SmsToolEnabled(smscmd::kEdit, kSmsFolderDraft));
  EXPECT_FALSE(SmsToolEnabled(smscmd::kEdit, kSmsFolderStatistics));
  EXPECT_TRUE(SmsToolEnabled(smscmd::kRecover, kSmsFolderTrash));
  EXPECT_FALSE(SmsToolEnabled(smscmd::kRecover, kSmsFolderInbox));
  EXPECT_FALSE(SmsMenuEnabled(smscmd::kMenuEdit, kSmsFolderStatistics));
  // Results 1 and 993 lead to the Sent and Draft folders; 2 names no folder to go to.
  EXPECT_EQ(SmsCenterModel::FolderAfterComposer(1), kSmsFolderSent);
  EXPECT_EQ(SmsCenterModel::FolderAfterComposer(2), std::nullopt);
  EXPECT_EQ(SmsCenterModel::FolderAfterComposer(993), kSmsFolderDraft);
}

TEST_F(SmsCenterModelTest, ComposerModesNeedASelectedMessageOutsideTheTrash) {
  // Selecting a folder also selects its first row, so the modes below have a message without a
  // call to SelectRow.
  model_->SelectFolder(kSmsFolderInbox);
  EXPECT_EQ(model_->ComposerMode(smscmd::kReply), 3);
  EXPECT_EQ(model_->ComposerMode(smscmd::kForward), 4);
  EXPECT_EQ(model_->ComposerMode(smscmd::kEdit), 2);
  EXPECT_EQ(model_->DoubleClickCommand(), smscmd::kReply);
  model_->SelectFolder(kSmsFolderSent);
  EXPECT_EQ(model_->ComposerMode(smscmd::kReply), std::nullopt);
  // Forwarding depends on the folder: 4 from the inbox, 5 from Sent. In the composer's tests mode
  // 4 fills in only the text, mode 5 the receivers as well.
  EXPECT_EQ(model_->ComposerMode(smscmd::kForward), 5);
  // The trash starts empty, so nothing is selected and editing has no mode. A new message needs no
  // selection and gives 0.
  model_->SelectFolder(kSmsFolderTrash);
  EXPECT_EQ(model_->SelectedMessage(), nullptr);
  EXPECT_EQ(model_->ComposerMode(smscmd::kEdit), std::nullopt);
  EXPECT_EQ(model_->ComposerMode(smscmd::kNew), 0);
}

TEST_F(SmsCenterModelTest, InboxDeleteTrashesAndTrashDeleteRemovesTheBodies) {
  model_->SelectFolder(kSmsFolderInbox);
  EXPECT_EQ(model_->DeleteQuestion(3, false), L"Are you sure to delete these message(s)?\n(3 messages)");
  // Positions 0, 1 and 2 are ids 44, 43 and 42. The list is refilled at once, so 41 moves to the
  // top and 42 of 45 entries remain.
  model_->DeleteRows({0, 1, 2}, false);
  EXPECT_EQ(model_->listSize(), 42u);
  EXPECT_EQ(model_->rows().front().id, 41u);
  model_->SelectFolder(kSmsFolderTrash);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{44, 43, 42}));
  EXPECT_EQ(model_->rows().front().image, 1);
  // The extra line appears although the flag is still false, because a delete inside the trash is
  // final.
  EXPECT_EQ(model_->DeleteQuestion(3, false),
            L"Are you sure to delete these message(s)?\n(3 messages)\nThis operation is undoable");
  model_->DeleteRows({0, 1, 2}, false);
  EXPECT_TRUE(model_->rows().empty());
  for (uint32_t id : {42u, 43u, 44u}) {
    EXPECT_EQ(store_.FindById(id), nullptr);
    // Six zeros and a two-digit id form the eight-digit body name, such as 00000042.TXT.
    EXPECT_FALSE(fs::exists(folder() / ("000000" + std::to_string(id) + ".TXT")));
  }
  // Saved: a reload agrees.
  ASSERT_TRUE(store_.Load());
  EXPECT_EQ(store_.FindById(42), nullptr);
  EXPECT_TRUE(cancelled_.empty());
}

TEST_F(SmsCenterModelTest, DeleteAllInSentCancelsTheScheduledMessageAndTrashesTheOthers) {
  model_->SelectFolder(kSmsFolderSent);
  // The flag false asks for the trash, yet scheduled message 46 is cancelled and removed outright;
  // only 45 and 47 get their trash mark.
  model_->DeleteAll(false);
  EXPECT_EQ(cancelled_, (std::vector<uint32_t>{46}));
  EXPECT_EQ(store_.FindById(46), nullptr);
  EXPECT_EQ(store_.FindById(45)->trash, 1);
  EXPECT_EQ(store_.FindById(47)->trash, 1);
  EXPECT_TRUE(model_->rows().empty());
}

TEST_F(SmsCenterModelTest, AScheduledMessageDeletedForGoodAloneIsCancelledToo) {
  model_->SelectFolder(kSmsFolderSent);
  // Pins down that position 1 is the scheduled message (image 37) before it is deleted by
  // position.
  ASSERT_EQ(model_->rows()[1].id, 46u);
  ASSERT_EQ(model_->rows()[1].image, 37);
  model_->DeleteRows({1}, true);
  EXPECT_EQ(cancelled_, (std::vector<uint32_t>{46}));
  EXPECT_EQ(store_.FindById(46), nullptr);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{47, 45}));
}

TEST_F(SmsCenterModelTest, RestoreBringsRowsOrTheWholeTrashBackAndGoneMessagesLeaveTheList) {
  model_->SelectFolder(kSmsFolderInbox);
  model_->DeleteRows({0, 1, 2, 3}, false);
  model_->SelectFolder(kSmsFolderTrash);
  // Position 0 counts within the trash list, whose first row is message 44.
  model_->Restore({0}, false);
  EXPECT_EQ(store_.FindById(44)->trash, 0);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{43, 42, 41}));
  // Deleted behind the view's back: dropped at the next page.
  store_.Delete(store_.FindById(41));
  // Showing the current page again drops the id the store no longer knows.
  model_->ShowPage(ListPager::kCurrent);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{43, 42}));
  // With true the empty position list does not matter: the whole trash goes back.
  model_->Restore({}, true);
  EXPECT_TRUE(model_->rows().empty());
  EXPECT_EQ(store_.FindById(43)->trash, 0);
}

TEST_F(SmsCenterModelTest, DetailsShowUpToFourPartiesWithTheirCards) {
  model_->SelectFolder(kSmsFolderSent);
  // Position 2 is message 45, the one with two receivers, of which only the first has a card.
  model_->SelectRow(2);
  const auto details = model_->DetailsOf(model_->SelectedMessage());
  EXPECT_FALSE(details.incoming);
  ASSERT_EQ(details.parties.size(), 2u);
  EXPECT_EQ(details.parties[0].text, L"Smith, John(13800138000)");
  ASSERT_TRUE(details.parties[0].card);
  EXPECT_EQ(details.parties[0].card->id, 7u);
  EXPECT_FALSE(details.parties[1].card);
  EXPECT_EQ(details.sender, L"10001");
  EXPECT_EQ(details.time, L"2024-06-01 08:00:00");
  EXPECT_EQ(details.text, L"a,b\r\nc");
  int copied = 0;
  // The dashed line stands between the texts, not after the last, and the second argument returns
  // how many were copied.
  EXPECT_EQ(model_->CopyText({0, 2}, copied), L"say \"hi\"\r\n-----------------------------------\r\na,b\r\nc");
  EXPECT_EQ(copied, 2);
}

TEST_F(SmsCenterModelTest, TheExportReadsBackAsThreeFieldsPerLineInUtf16) {
  model_->SelectFolder(kSmsFolderSent);
  const fs::path file = temp_.path() / "Sent.csv";
  // The count covers messages only, not the heading line.
  EXPECT_EQ(model_->Export(file), 3);
  std::string out;
  // Python's csv module acts as an independent reader. newline='' keeps line ends inside quoted
  // fields as stored, and unicode_escape prints them as \n, so each record stays on one line of
  // output.
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c",
                                      "import csv,io,sys\n"
                                      "data = open(sys.argv[1], 'rb').read()\n"
                                      "assert not data.startswith(b'\\xff\\xfe')\n"
                                      "for row in csv.reader(io.StringIO(data.decode('utf-16-le'), newline='')):\n"
                                      "    print('|'.join(f.strip() for f in row).encode('unicode_escape').decode())\n",
                                      file.string()},
                                     &out),
            0);
  EXPECT_EQ(out,
            "FullName/Phone|Date/Time|Content\n"
            "13600136000;10001|24-06-01 08:00|say \"hi\"\n"
            "13600136000;13600136000|24-06-01 08:00|later\n"
            "Smith, John(13800138000);13700137000;10001|24-06-01 08:00|a,b\\nc\n");
  // No temporary file is left beside it.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp_.path())) ++files;
  // The two entries are the store's folder ShortMsg and Sent.csv.
  EXPECT_EQ(files, 2u);
  // A missing parent folder is not created; the export reports -1.
  EXPECT_EQ(model_->Export(temp_.path() / "missing" / "x.csv"), -1);
}

class SmsSignatureTest : public ::testing::Test {
 protected:
  IsolatedFolders folders_;
  TempDir temp_;
  FuncCfgFile file_{temp_.path() / "funccfg.ini", temp_.path() / "user"};
};

TEST_F(SmsSignatureTest, OkAfterDeletingLeavesNoStaleKeyAndEditsFollowTheirNotices) {
  // Slot 1 stays unset, and the list closes the gap: slots 0, 2 and 3 become rows 0, 1 and 2.
  file_.SetSmsSignText(0, L"A");
  file_.SetSmsSignText(2, L"B");
  file_.SetSmsSignText(3, L"C");
  SmsSignatureEditor editor(file_.SmsSignatures());
  ASSERT_EQ(editor.rows(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
  std::wstring shown;
  EXPECT_EQ(editor.Add(L"   ", shown), SmsSignatureEditor::Result::kEmpty);
  // The text is trimmed before the comparison, and shown returns the trimmed form. Case counts, so
  // "a" is accepted beside "A".
  EXPECT_EQ(editor.Add(L" A ", shown), SmsSignatureEditor::Result::kExists);
  EXPECT_EQ(shown, L"A");
  EXPECT_EQ(editor.Add(L"a", shown), SmsSignatureEditor::Result::kDone);
  EXPECT_EQ(editor.Delete(), SmsSignatureEditor::Result::kNoSelection);
  EXPECT_EQ(editor.Modify(L"z", shown), SmsSignatureEditor::Result::kNoSelection);
  editor.Select(1);
  EXPECT_EQ(editor.Delete(), SmsSignatureEditor::Result::kDone);
  // Deleting clears the selection, so a row must be selected again before Modify.
  EXPECT_EQ(editor.selected(), -1);
  EXPECT_EQ(SmsSignatureEditor::RowNumber(1), L"02");
  editor.Select(0);
  EXPECT_EQ(editor.Modify(L"C", shown), SmsSignatureEditor::Result::kExists);
  EXPECT_EQ(editor.Modify(L"A2", shown), SmsSignatureEditor::Result::kDone);
  EXPECT_EQ(editor.Save(file_), (std::vector<std::wstring>{L"A2", L"C", L"a"}));
  // The loader at the next start sees exactly the saved list, in order.
  FuncCfgFile again(temp_.path() / "funccfg.ini", temp_.path() / "user");
  EXPECT_EQ(again.SmsSignatures(), (std::vector<std::wstring>{L"A2", L"C", L"a"}));
  // Slot 3 held "C" before. The saved list fills only slots 0 to 2, so a key left in slot 3 would
  // come back as a fourth signature.
  EXPECT_EQ(again.SmsSignText(3), L"");
}

}  // namespace
