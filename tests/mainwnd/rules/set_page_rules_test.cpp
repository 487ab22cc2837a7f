/*
 * Tests the rules behind the settings dialog as plain functions and one controller, with no
 * window. The page list, index, volume, box coupling and length rules are checked on sample inputs
 * and their results. For the controller, fake pages write to the record that CurrentSettings()
 * returns and log their calls into one shared vector, while a fake face notes the pages shown and
 * the dialog's end. SettingsSandbox counts announcements, tells whether the settings were marked
 * and answers message boxes from a script, so a test can check what OK, Cancel and Reset leave
 * behind.
 */
#include "mainwnd/rules/set_page_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwnd/settings_sandbox.h"

using lindro::test::SettingsSandbox;

namespace {

std::vector<std::string> Titles(const FeatureSwitches& switches) {
  std::vector<std::string> titles;
  for (const SettingsPageEntry& entry : SettingsPageList(switches)) titles.push_back(entry.title.c_str());
  return titles;
}

TEST(SettingsPageList, OptionalPagesFollowTheFeatureSwitches) {
  FeatureSwitches defaults;
  EXPECT_EQ(Titles(defaults), (std::vector<std::string>{"General", "UI Settings", "IP Phone", "Voice and Rings",
                                                        "Storage and Backup", "Telecom Service", "About"}));
  FeatureSwitches all;
  all.vipFakeBusy = all.encrypt = true;
  EXPECT_EQ(Titles(all),
            (std::vector<std::string>{"General", "UI Settings", "IP Phone", "Voice and Rings", "VIP Mode",
                                      "Storage and Backup", "Telecom Service", "Data Encryption", "About"}));
  FeatureSwitches none;
  none.smsStore = false;
  EXPECT_EQ(Titles(none), (std::vector<std::string>{"General", "UI Settings", "IP Phone", "Voice and Rings",
                                                    "Storage and Backup", "About"}));
  std::vector<int> templates;
  for (const SettingsPageEntry& entry : SettingsPageList(all)) templates.push_back(entry.templateId);
  EXPECT_EQ(templates, (std::vector<int>{104, 3092, 3083, 3084, 3093, 3086, 3085, 3087, 3082}));
}

TEST(SettingsPageList, IndexMinusOneIsAboutWhateverPagesExist) {
  for (bool vip : {false, true})
    for (bool sms : {false, true})
      for (bool encrypt : {false, true}) {
        FeatureSwitches switches;
        switches.vipFakeBusy = vip;
        switches.smsStore = sms;
        switches.encrypt = encrypt;
        const auto pages = SettingsPageList(switches);
        // The list has 6 to 9 pages depending on the switches, and -1 has to find the last one
        // each time, index 5 or 8 at the extremes.
        EXPECT_STREQ(pages[NormalizePageIndex(-1, static_cast<int>(pages.size()))].title.c_str(), "About");
      }
}

TEST(RingVolumeSteps, AStoredPercentageShowsTheNearestStepAndTiesGoUp) {
  EXPECT_EQ(RingVolumeSteps(), (std::vector<uint32_t>{15, 32, 60, 80}));
  const struct {
    // The distance decides: 46 is 14 away from both 32 and 60 and so shows 60, while 45 is 13 from
    // 32 and 15 from 60 and shows 32. Values above the top step, such as 100, show 80.
    uint32_t stored, shown;
  } cases[] = {{50, 60}, {46, 60}, {45, 32}, {33, 32}, {0, 15}, {15, 15}, {23, 15}, {24, 32}, {80, 80}, {100, 80}};
  for (const auto& c : cases) {
    const int step = NearestRingVolumeStep(c.stored);
    ASSERT_GE(step, 0);
    ASSERT_LT(step, 4);
    EXPECT_EQ(RingVolumeSteps()[step], c.shown) << c.stored;
  }
}

TEST(SettingsPageIndex, NegativeCountsFromTheEndAndPastTheEndIsTheLast) {
  const struct {
    // A negative index wraps as often as needed: -10 of 7 becomes -10 + 14 = 4. An index past the
    // end does not wrap but stops at the last page, so 7 and 100 both give 6. An empty list has no
    // valid index and gives -1.
    int index, count, expected;
  } cases[] = {{0, 7, 0},  {3, 7, 3},   {-1, 7, 6},  {7, 7, 6},  {100, 7, 6}, {-7, 7, 0},
               {-8, 7, 6}, {-10, 7, 4}, {-15, 7, 6}, {-1, 1, 0}, {2, 0, -1},  {-1, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(NormalizePageIndex(c.index, c.count), c.expected) << c.index << " of " << c.count;
}

class FakePage : public ISettingsPage {
 public:
  bool Apply() override {
    log.push_back(name + " apply");
    // The write to the record happens before the answer, so a page that refuses may already have
    // changed settings.
    if (onApply) onApply(CurrentSettings());
    return accept;
  }
  bool Load() override {
    log.push_back(name + " load");
    return true;
  }
  std::string name;
  std::vector<std::string>& log;
  bool accept = true;
  std::function<void(SettingsRecord&)> onApply;
  FakePage(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
};

class FakeFace : public ISettingsDialogFace {
 public:
  void ShowPage(int index, int previous) override { shown.emplace_back(index, previous); }
  void EndDialog(int result) override { ended.push_back(result); }
  std::vector<std::pair<int, int>> shown;
  std::vector<int> ended;
};

class SettingsController : public ::testing::Test {
 protected:
  SettingsController() : controller(face, CurrentSettings()) {
    // Another nation with an empty area number passes the controller's checks, so a test gets a
    // refusal only where it sets one up.
    CurrentSettings().sp_ationcode = "0044";
    CurrentSettings().sp_localcode = "";
    controller.SetPages({&first, &second, &third});
    controller.SelectPage(0);
    log.clear();
  }
  SettingsRecord& Record() { return CurrentSettings(); }

  SettingsSandbox sandbox;
  std::vector<std::string> log;
  FakePage first{"first", log}, second{"second", log}, third{"third", log};
  FakeFace face;
  SettingsDialogController controller;
};

TEST_F(SettingsController, OkAppliesEveryPageInOrderThenAnnouncesOnceMarksAndEnds) {
  second.onApply = [](SettingsRecord& r) { r.sp_insidephlen = 6; };
  controller.OnOK();
  EXPECT_EQ(log, (std::vector<std::string>{"first apply", "second apply", "third apply"}));
  EXPECT_EQ(sandbox.announced, 1);
  EXPECT_TRUE(sandbox.Marked());
  EXPECT_EQ(face.ended, std::vector<int>{msgbox::kIdOk});
  EXPECT_EQ(Record().sp_insidephlen, 6u);
}

// The third page is never reached, and the value written by the first stays in the record. The
// controller itself shows no message box when a page refuses.
TEST_F(SettingsController, ARefusingPageIsShownAndNothingIsAnnouncedOrMarked) {
  first.onApply = [](SettingsRecord& r) { r.sp_insidephlen = 7; };
  second.accept = false;
  controller.OnOK();
  EXPECT_EQ(log, (std::vector<std::string>{"first apply", "second apply"}));
  EXPECT_EQ(controller.CurrentPage(), 1);
  EXPECT_EQ(face.shown.back(), std::make_pair(1, 0));
  EXPECT_EQ(sandbox.announced, 0);
  EXPECT_FALSE(sandbox.Marked());
  EXPECT_TRUE(face.ended.empty());
  EXPECT_TRUE(sandbox.boxes->shown.empty());

  // Cancel keeps what the first page applied and announces it: nation and area are valid.
  controller.OnCancel();
  EXPECT_EQ(Record().sp_insidephlen, 7u);
  EXPECT_EQ(sandbox.announced, 1);
  EXPECT_FALSE(sandbox.Marked());
  EXPECT_EQ(face.ended, std::vector<int>{msgbox::kIdCancel});
}

TEST_F(SettingsController, ANationProblemShowsItsPageAndTheTextUnderError) {
  third.onApply = [](SettingsRecord& r) { r.sp_ationcode = ""; };
  controller.OnOK();
  // All the pages accepted, so this refusal comes from the controller's own check of the record.
  EXPECT_EQ(controller.CurrentPage(), 2);
  ASSERT_EQ(sandbox.boxes->shown.size(), 1u);
  EXPECT_EQ(sandbox.boxes->shown[0].text, L"Nation Number is required");
  EXPECT_EQ(sandbox.boxes->shown[0].caption, L"Error");
  EXPECT_EQ(sandbox.boxes->shown[0].style, msgbox::kOk | msgbox::kIconError);
  EXPECT_EQ(sandbox.announced, 0);
  EXPECT_FALSE(sandbox.Marked());
  EXPECT_TRUE(face.ended.empty());

  // With the problem still there, Cancel announces nothing.
  controller.OnCancel();
  EXPECT_EQ(sandbox.announced, 0);
  EXPECT_EQ(face.ended, std::vector<int>{msgbox::kIdCancel});
}

TEST_F(SettingsController, SelectingTheShownPageOrOneOutsideTheListChangesNothing) {
  const auto before = face.shown;
  // Unlike NormalizePageIndex, SelectPage does not turn -1 into the last page; an index outside 0
  // to 2 is ignored.
  for (int index : {0, -1, 3}) controller.SelectPage(index);
  EXPECT_EQ(face.shown, before);
  controller.SelectPage(2);
  EXPECT_EQ(face.shown.back(), std::make_pair(2, 0));
  EXPECT_EQ(controller.CurrentPage(), 2);
}

TEST_F(SettingsController, ResetAnsweredNoChangesNothing) {
  Record().sp_insidephlen = 6;
  // Comparing the archived bytes also catches a change in archived fields that the test does not
  // name.
  const std::string before = SettingsSandbox::ArchiveBytes(Record());
  sandbox.boxes->answers = {msgbox::kIdNo};
  controller.OnReset();
  ASSERT_EQ(sandbox.boxes->shown.size(), 1u);
  EXPECT_EQ(sandbox.boxes->shown[0].text, L"Are you sure to reset settings?");
  EXPECT_EQ(sandbox.boxes->shown[0].caption, L"Reset Settings");
  EXPECT_EQ(sandbox.boxes->shown[0].style, msgbox::kYesNo | msgbox::kIconQuestion | msgbox::kDefButton2);
  EXPECT_EQ(SettingsSandbox::ArchiveBytes(Record()), before);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(controller.HoldsCopy());
}

TEST_F(SettingsController, ResetReloadsThePagesWithTheDefaultsAndOnlyOkKeepsThem) {
  Record().sp_insidephlen = 6;
  sandbox.boxes->answers = {msgbox::kIdYes};
  controller.OnReset();
  EXPECT_EQ(log, (std::vector<std::string>{"first load", "second load", "third load"}));
  EXPECT_EQ(Record().sp_insidephlen, 4u);
  EXPECT_EQ(sandbox.announced, 0);
  EXPECT_FALSE(sandbox.Marked());
  // The defaults need an area number in China: the first page gives another nation.
  first.onApply = [](SettingsRecord& r) { r.sp_ationcode = "0044"; };
  controller.OnOK();
  EXPECT_EQ(Record().sp_insidephlen, 4u);
  EXPECT_FALSE(controller.HoldsCopy());
  EXPECT_TRUE(sandbox.Marked());
}

TEST_F(SettingsController, CancelOrCloseAfterResetGivesTheWholeRecordBackAndMarksIt) {
  Record().sp_insidephlen = 6;
  Record().sp_skinname = L"Blue";
  Record().sp_localcode = "020";
  // A key with no field of its own, to check that the copy carries these along.
  Record().extraKeys[L"sp_future"] = L"kept";
  const std::string before = SettingsSandbox::ArchiveBytes(Record());
  sandbox.boxes->answers = {msgbox::kIdYes, msgbox::kIdYes};
  controller.OnReset();
  controller.OnReset();  // a second Reset keeps the first copy
  // Makes sure that the reset changed something, or the comparison after Cancel would prove
  // nothing.
  ASSERT_NE(SettingsSandbox::ArchiveBytes(Record()), before);
  controller.OnCancel();
  EXPECT_EQ(SettingsSandbox::ArchiveBytes(Record()), before);
  EXPECT_TRUE(sandbox.Marked());
  EXPECT_EQ(sandbox.announced, 1);
  EXPECT_FALSE(controller.HoldsCopy());
  EXPECT_EQ(face.ended, std::vector<int>{msgbox::kIdCancel});
  // Ended: nothing more happens.
  controller.OnOK();
  EXPECT_EQ(face.ended.size(), 1u);
}

TEST_F(SettingsController, WhatPagesWriteAtOnceSurvivesACancelAfterReset) {
  controller.WriteNow([](SettingsRecord& r) { r.sp_dailtype = 1; });
  EXPECT_EQ(Record().sp_dailtype, 1);
  Record().sp_deffringmusic = L"mine.wav";
  sandbox.boxes->answers = {msgbox::kIdYes};
  controller.OnReset();
  // With a copy held, WriteNow has to write to the copy as well as to the record, or Cancel would
  // bring the old password and dial type 1 back.
  controller.WriteNow([](SettingsRecord& r) {
    r.sp_password = L"secret";
    r.sp_dailtype = 2;
  });
  // A sound removed meanwhile is not brought back by the copy.
  SoundFileRemovedSignal()(L"MINE.WAV");
  controller.OnCancel();
  EXPECT_EQ(Record().sp_password, L"secret");
  EXPECT_EQ(Record().sp_dailtype, 2);
  // The copy held mine.wav. The signal matches names without regard to case, so the copy's entry
  // became the default ring, and that is what Cancel restored.
  EXPECT_EQ(Record().sp_deffringmusic, DefaultToneName(kToneIncomingRing));
}

TEST(IncomingDisplayCoupling, MainAndSmallWindowExcludeEachOtherAndTheCardNeedsTheMainWindow) {
  using B = IncomingDisplayBox;
  const struct {
    // The values are main window, small window and card. In the third row, turning the small
    // window on clears the main window, and the card goes with it. In the fifth, turning the card
    // on brings the main window back and so clears the small one.
    IncomingDisplayChoice after;  // the boxes right after the click
    B clicked;
    IncomingDisplayChoice expected;
  } cases[] = {
      {{true, true, false}, B::MainWindow, {true, false, false}},
      {{false, false, true}, B::MainWindow, {false, false, false}},
      {{true, true, true}, B::SmallWindow, {false, true, false}},
      {{false, false, false}, B::SmallWindow, {false, false, false}},
      {{false, true, true}, B::Card, {true, false, true}},
      {{true, false, false}, B::Card, {true, false, false}},
  };
  for (const auto& c : cases) {
    const IncomingDisplayChoice got = CoupleIncomingDisplay(c.after, c.clicked);
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.clicked) << " " << c.after.mainWindow << c.after.smallWindow
                               << c.after.card;
  }
}

TEST(CaptureCoupling, MouseAndHotKeyExcludeEachOtherAndCtrlFollowsTheMouse) {
  const struct {
    // In each expected row the last value equals the first, and the second is passed through
    // unchanged. Clicking Mouse on clears the third value; in both HotKey rows the first is
    // cleared.
    CaptureChoice after;
    CaptureBox clicked;
    CaptureChoice expected;
  } cases[] = {
      {{true, false, true, false}, CaptureBox::Mouse, {true, false, false, true}},
      {{false, true, false, true}, CaptureBox::Mouse, {false, true, false, false}},
      {{true, true, true, true}, CaptureBox::HotKey, {false, true, true, false}},
      {{true, false, false, true}, CaptureBox::HotKey, {false, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(CoupleCapture(c.after, c.clicked), c.expected);
}

TEST(InsideLengthStep, UpAddsDownSubtractsWithinOneToEight) {
  // A step of -1 raises the length and 1 lowers it. The result is held within 1 to 8, so 50
  // stepped down ends as 8 and 0 stepped up as 1.
  EXPECT_EQ(StepInsideLength(4, -1), 5u);
  EXPECT_EQ(StepInsideLength(4, 1), 3u);
  EXPECT_EQ(StepInsideLength(8, -1), 8u);
  EXPECT_EQ(StepInsideLength(1, 1), 1u);
  EXPECT_EQ(StepInsideLength(0, -1), 1u);
  EXPECT_EQ(StepInsideLength(50, 1), 8u);
}

TEST(MainButtons, ANameCountsOnlyWhenAnItemMatchesExactly) {
  // The stored batchdial ends in a space, so looking for it without one fails: names are neither
  // trimmed nor matched without regard to case.
  const std::vector<std::wstring> buttons{L"nobother", L"batchdial ", L"internaldial"};
  EXPECT_TRUE(HasMainButton(buttons, L"internaldial"));
  EXPECT_FALSE(HasMainButton(buttons, L"batchdial"));
  EXPECT_FALSE(HasMainButton(buttons, L"Internaldial"));
}

}  // namespace
