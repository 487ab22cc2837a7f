/*
 * Checks the decisions behind the main window without opening one: which modules get menu items
 * and buttons, what the start-up and exit sequences do, when the settings dialog opens again, and
 * how labels read. The rules that ask or act take a host interface, and each fake host answers
 * from plain fields that a test sets beforehand. The fakes append their actions to a log of
 * strings, so comparing the whole log checks what happened, what did not, and in which order. The
 * rules that only compute a value are mostly run over tables of cases.
 */
#include "mainwnd/rules/main_dialog_rules.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/text.h"
#include "support/test_support.h"

namespace {

// A function-configuration file with the given [Functions] lines.
class FuncCfgFixture {
 public:
  // The stream is a temporary, so it is closed and its text is on disk at the end of that
  // statement, before File() can be read. The "user" folder stays empty, so the given lines are
  // the only configuration in the fixture.
  explicit FuncCfgFixture(const std::string& functions) {
    std::ofstream(dir_ / "FuncCfg.ini") << "[Functions]\n" << functions;
    std::filesystem::create_directories(dir_ / "user");
  }
  FuncCfgFile File() const { return FuncCfgFile(dir_ / "FuncCfg.ini", dir_ / "user"); }

 private:
  lindro::test::TempDir dir_;
};

// Keeps menu order and looks at the top level only. The range covers seven ids, so the eighth
// module, Settings and the skin items never appear in the result.
std::vector<int32_t> ModuleItemIds(const std::vector<MenuItem>& menu) {
  std::vector<int32_t> ids;
  for (const MenuItem& item : menu)
    if (item.id >= kMenuModuleFirst && item.id < kMenuModuleFirst + 7) ids.push_back(item.id);
  return ids;
}

// Buttons other than Home are aligned to the right, the last one at 702. With n of them the
// leftmost is at 702 - (n - 1) * step: four give 702 - 3 * 105 = 387, seven give 702 - 6 * 90 =
// 162. Home stays at 6 and does not count towards n.
TEST(ModuleButtons, TableOfValues) {
  struct Case {
    std::string value;
    std::vector<int32_t> menuIds;
    std::vector<int> buttonX;  // by module order: Home first when on
    // Index of the first '1'. It is 0 for "00000000" too, so a result of 0 does not prove that
    // Home is on.
    int first;
  };
  const Case cases[] = {
      {"10000000", {31000}, {6}, 0},
      // Only the first 8 count: the ninth '1' is no module.
      {"011111111", {31001, 31002, 31003, 31004, 31005, 31006}, {162, 252, 342, 432, 522, 612, 702}, 1},
      // Shorter: the rest is off.
      {"01111", {31001, 31002, 31003, 31004}, {387, 492, 597, 702}, 1},
      {"01111111", {31001, 31002, 31003, 31004, 31005, 31006}, {162, 252, 342, 432, 522, 612, 702}, 1},
      // Six besides Home: step 90 from 252.
      {"11111110", {31000, 31001, 31002, 31003, 31004, 31005, 31006}, {6, 252, 342, 432, 522, 612, 702}, 0},
      {"00000000", {}, {}, 0},
      {"00100001", {31002}, {597, 702}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FuncCfgFixture cfg("ModuleButtons=" + c.value + "\n");
    const std::wstring buttons = ReadModuleButtons(cfg.File());
    // An upper bound, not an equality, because a short value such as "01111" need not be filled up
    // to eight characters.
    EXPECT_LE(buttons.size(), 8u);
    EXPECT_EQ(FirstEnabledModule(buttons), c.first);
    // An eighth '1' gives a button but no id here: "00100001" places two buttons, at 597 and 702,
    // yet lists 31002 alone.
    EXPECT_EQ(ModuleItemIds(BuildSystemMenu({buttons, {}, -1, false, {}})), c.menuIds);
    std::vector<int> xs;
    for (const ModuleButtonPlace& place : PlaceModuleButtons(buttons)) {
      xs.push_back(place.x);
      EXPECT_EQ(place.y, 544);
      EXPECT_EQ(place.width, 90);
      EXPECT_EQ(place.height, 54);
    }
    EXPECT_EQ(xs, c.buttonX);
  }
}

// The SMS store has no key of its own in this file: it follows the fifth character of
// ModuleButtons, which is '0' in "11110111".
TEST(ModuleButtons, FeatureSwitchesDefaultsAndSmsFromModuleFour) {
  FuncCfgFixture none("");
  const FeatureSwitches d = ReadFeatureSwitches(none.File());
  // With no lines at all, these four are on and the three below are off. The SMS store is among
  // them, so a missing ModuleButtons counts module 4 as on.
  EXPECT_TRUE(d.textCapture && d.smsStore && d.service && d.autoBackup);
  EXPECT_FALSE(d.vipFakeBusy || d.encrypt || d.passwordExit);

  // Each key is set to the opposite of its default, so a key that is not read shows up. The 2
  // checks that a value other than 1 also switches a feature on.
  FuncCfgFixture set("ModuleButtons=11110111\nEnableTextCapture=0\nEnableVipFakeBusy=2\nEnableEncrypt=1\n"
                     "EnableService=0\nEnableAutoBackup=0\nEnablePasswordExit=1\n");
  const FeatureSwitches s = ReadFeatureSwitches(set.File());
  EXPECT_FALSE(s.textCapture || s.smsStore || s.service || s.autoBackup);
  EXPECT_TRUE(s.vipFakeBusy && s.encrypt && s.passwordExit);
}

// The Alt numbers count the items present, not the module index: with Home alone, Settings is
// Alt+2, while with all modules on it is Alt+8.
TEST(SystemMenu, OnlyHomeNumbersHomeAndSettings) {
  const std::vector<MenuItem> menu = BuildSystemMenu({L"10000000", {L"default", L"Blue"}, 1, false, {}});
  // Must be an ASSERT: the lines below index the menu, and an EXPECT would let them read past its
  // end.
  ASSERT_GE(menu.size(), 2u);
  EXPECT_EQ(menu[0].id, 31000);
  EXPECT_EQ(menu[0].text, L"Ho&me\tAlt+1");
  EXPECT_EQ(menu[1].text, L"S&kin");
  ASSERT_EQ(menu[1].submenu.size(), 2u);
  // A skin's id follows its place in the list, and the third input is the index of the skin to
  // check, here 1 for "Blue".
  EXPECT_EQ(menu[1].submenu[1].id, 31021);
  EXPECT_TRUE(menu[1].submenu[1].checked);
  EXPECT_FALSE(menu[1].submenu[0].checked);
  EXPECT_EQ(FindMenuItem(menu, kMenuSettings)->text, L"&Settings ...\tAlt+2");
  // An id that is not in the menu gives null, so a lookup that may fail has to be tested before it
  // is dereferenced.
  EXPECT_EQ(FindMenuItem(menu, kMenuHelp), nullptr);
  EXPECT_TRUE(FindMenuItem(menu, kMenuClose)->isDefault);
  EXPECT_EQ(menu.back().id, kMenuClose);
}

TEST(SystemMenu, HelpOnlyWithItsFileAndMissingViewsGreyed) {
  // The last input tells whether a module has a view. It says yes to module 0 only, so the other
  // items stay in the menu but are greyed, Settings included.
  SystemMenuInputs in{L"11111111", {}, -1, true, [](int module) { return module == 0; }};
  std::vector<MenuItem> menu = BuildSystemMenu(in);
  ASSERT_NE(FindMenuItem(menu, kMenuHelp), nullptr);
  EXPECT_EQ(FindMenuItem(menu, kMenuHelp)->text, L"&Help\tF1");
  EXPECT_FALSE(FindMenuItem(menu, 31000)->grayed);
  EXPECT_TRUE(FindMenuItem(menu, 31001)->grayed);
  EXPECT_TRUE(FindMenuItem(menu, kMenuSettings)->grayed);
  EXPECT_EQ(FindMenuItem(menu, 31006)->text, L"Net&work\tAlt+7");
  EXPECT_EQ(FindMenuItem(menu, kMenuSettings)->text, L"&Settings ...\tAlt+8");

  // Two calls in a row show that the mark moves: checking module 2 must also clear the mark that
  // module 3 has just got.
  CheckModuleMenuItem(menu, 3);
  CheckModuleMenuItem(menu, 2);
  for (int j = 0; j < 7; ++j) EXPECT_EQ(FindMenuItem(menu, 31000 + j)->checked, j == 2);
}

// Alt and a letter picks one item of the menu, in every language.
TEST(SystemMenu, EveryItemHasAMnemonicOfItsOwnInEveryLanguage) {
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  for (uint16_t id : {kLanguageEnglishUs, kLanguageChineseSimplified, kLanguageChineseTraditional}) {
    SCOPED_TRACE(id);
    // A named object, so that it lives through the menu build below, which is not handed a
    // language.
    LanguageManager language(lindro::test::DistDir(), id);
    std::map<wchar_t, std::wstring> items;
    for (const MenuItem& item : BuildSystemMenu({L"11111111", {L"default"}, 0, true, {}})) {
      if (item.separator) continue;
      // The mnemonic is the character after the first '&': "Net&work" gives W and "Ho&me" gives M.
      // Only the top level is compared, so skin names may share letters with it.
      const size_t at = item.text.find(L'&');
      ASSERT_TRUE(at != std::wstring::npos && at + 1 < item.text.size()) << WStringToMultiByte(item.text, 65001);
      // Upper case makes "&s" and "&S" collide, as they do on the keyboard. On a duplicate,
      // emplace inserts nothing and returns the earlier entry, so the message can name both items.
      const auto [first, fresh] = items.emplace(static_cast<wchar_t>(std::towupper(item.text[at + 1])), item.text);
      EXPECT_TRUE(fresh) << WStringToMultiByte(item.text, 65001) << " and " << WStringToMultiByte(first->second, 65001);
    }
  }
}

class RecordingSplash : public IStartupSplash {
 public:
  // Narrows the text character by character, which is right for ASCII only; the English step texts
  // expected below are all ASCII.
  void SetStep(int step, const std::wstring& text) override { log.push_back("step " + std::to_string(step) + " " + std::string(text.begin(), text.end())); }
  std::vector<std::string> log;
};

TEST(StartupSteps, EachStepAnnouncedBeforeItRuns) {
  RecordingSplash splash;
  StartupSteps steps;
  // The steps write to the splash's own log, so announcements and runs interleave in one list. The
  // index is captured by value because the loop variable changes before the steps run.
  for (int i = 0; i < kStartupStepCount; ++i) steps[i] = [&splash, i] { splash.log.push_back("run " + std::to_string(i)); };
  RunStartupSteps(splash, steps);
  const std::vector<std::string> expected = {
      "step 0 Loading Config ...", "run 0", "step 1 Loading Data ...", "run 1",
      "step 2 Initializing User Interface ...", "run 2", "step 3 Initializing Hardware Driver ...", "run 3",
      "step 4 Starting Services ...", "run 4"};
  EXPECT_EQ(splash.log, expected);
}

// Logs what the rule does, not what it asks: the plain queries leave no entry, so an empty log
// means no box, no backup and no window.
class FakePostStart : public IPostStartHost {
 public:
  bool AutoBackupSetting() override { return autoBackupSetting; }
  void AutoBackup() override { log.push_back("backup"); }
  int32_t UpdateFlag() override { return updateFlag; }
  bool AskUpdate(const std::wstring&, const std::wstring& caption) override {
    log.push_back("update box");
    EXPECT_EQ(caption, L"Update notification");
    return updateOk;
  }
  void OfferUpdate() override { log.push_back("offer"); }
  bool StartupPasswordCheck() override { return passwordPassed; }
  bool HideOnStart() override { return hideOnStart; }
  void ShowMainWindow() override { log.push_back("show"); }
  std::wstring ValidateNationArea() override { return errors; }
  // Two different boxes arrive through this one call, and the caption tells them apart. Any
  // caption other than the damaged-files one must be "Notice".
  void ShowNotice(const std::wstring& text, const std::wstring& caption) override {
    if (caption == L"Damaged data files") {
      log.push_back("damaged");
      damagedText = text;
      return;
    }
    log.push_back("notice");
    EXPECT_EQ(caption, L"Notice");
  }
  void ShowModule(int module) override { log.push_back("module " + std::to_string(module)); }
  // Hands the list over and leaves it empty, so a second run with the same host finds nothing to
  // tell.
  std::vector<platform::paths::DamagedFile> TakeDamagedFiles() override { return std::exchange(damaged, {}); }

  bool autoBackupSetting = false;
  int32_t updateFlag = 0;
  bool updateOk = false;
  bool passwordPassed = true;
  bool hideOnStart = false;
  std::wstring errors;
  std::vector<platform::paths::DamagedFile> damaged;
  std::wstring damagedText;
  std::vector<std::string> log;
};

// Backup needs both the user's setting and the feature switch. Only update flag 1 opens the box (2
// does nothing), and the offer follows only if it is accepted. A failed password ends the run
// before the window and the notice. Hiding on start suppresses "show", but an area error still
// gives the notice and opens module 7.
TEST(PostStartChecks, DecisionTable) {
  struct Case {
    bool backupSetting, backupSwitch;
    int32_t updateFlag;
    bool updateOk, password, hide;
    std::wstring errors;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {false, true, 0, false, true, false, L"", {"show"}},
      {true, true, 0, false, true, false, L"", {"backup", "show"}},
      {true, false, 0, false, true, false, L"", {"show"}},
      {false, true, 2, true, true, false, L"", {"show"}},
      {false, true, 1, false, true, false, L"", {"update box", "show"}},
      {false, true, 1, true, true, false, L"", {"update box", "offer", "show"}},
      {false, true, 0, false, false, false, L"x", {}},
      {false, true, 0, false, true, true, L"", {}},
      {false, true, 0, false, true, true, L"x", {"notice", "module 7"}},
      {false, true, 0, false, true, false, L"x", {"show", "notice", "module 7"}},
  };
  for (const Case& c : cases) {
    // A fresh host for each row, since the log would otherwise carry over into the next
    // comparison.
    FakePostStart host;
    host.autoBackupSetting = c.backupSetting;
    host.updateFlag = c.updateFlag;
    host.updateOk = c.updateOk;
    host.passwordPassed = c.password;
    host.hideOnStart = c.hide;
    host.errors = c.errors;
    FeatureSwitches switches;
    switches.autoBackup = c.backupSwitch;
    RunPostStartChecks(host, switches);
    EXPECT_EQ(host.log, c.log);
  }
}

// The two entries differ in their last field: true says the original was already kept, false says
// it will be kept before the file is next written. Their counts, 1 and 0, also pick the singular
// and the "None of" wording.
TEST(PostStartChecks, DamagedFilesAreToldOnceInOneBoxOnceTheWindowShows) {
  FakePostStart host;
  host.errors = L"x";
  host.damaged = {
      {"/data/Corvel/CardsInfoU.DAT", "/data/Corvel/CardsInfoU.DAT.damaged", {"CardsInfo", 1}, true},
      {"/data/Corvel/ShortMsg/ShortMsg.DAT", "/data/Corvel/ShortMsg/ShortMsg.DAT.damaged.1", {"ShortMsg", 0}, false}};
  RunPostStartChecks(host, FeatureSwitches());
  EXPECT_EQ(host.log, (std::vector<std::string>{"show", "damaged", "notice", "module 7"}));
  EXPECT_EQ(host.damagedText,
            L"These data files were damaged. What could be read of each was loaded, and its original is kept "
            L"unchanged under a second name beside it (not a copy: it takes no room of its own):\n\n"
            L"/data/Corvel/CardsInfoU.DAT\n1 card was read.\nIts original was kept unchanged as:\n\u2192 "
            L"/data/Corvel/CardsInfoU.DAT.damaged\n\n"
            L"/data/Corvel/ShortMsg/ShortMsg.DAT\nNone of its messages could be read.\n"
            L"Before the file is first written again, its original will be kept as:\n\u2192 "
            L"/data/Corvel/ShortMsg/ShortMsg.DAT.damaged.1");
  // Nothing damaged: no box; a start-up that ends at the password tells nothing.
  host.log.clear();
  // The first run has already taken the damaged list, so only the log and the area error need
  // clearing for a plain start.
  host.errors.clear();
  RunPostStartChecks(host, FeatureSwitches());
  EXPECT_EQ(host.log, (std::vector<std::string>{"show"}));
  // A list is pending again, but the password fails, so the empty log shows that the box waits for
  // a start-up that gets past the password.
  host.damaged = {{"/a", "/a.damaged", {}, false}};
  host.passwordPassed = false;
  host.log.clear();
  RunPostStartChecks(host, FeatureSwitches());
  EXPECT_TRUE(host.log.empty());
}

// What was read of a damaged file is said by the data it holds, in the English of the message ids
// (the catalogs give each language its plural forms).
TEST(PostStartChecks, ADamagedFileIsToldByWhatWasReadOfIt) {
  using platform::paths::DamagedFileRead;
  // The count selects the sentence: 0, 1 and more each have their own. A count of -1, or a data
  // name that is not known, gives the general sentence, and "Settings" reads the same whatever its
  // count.
  const struct {
    DamagedFileRead read;
    const wchar_t* text;
  } cases[] = {
      {{"CallRegister", 0}, L"None of its calls could be read."},
      {{"CallRegister", 1}, L"1 call was read."},
      {{"CallRegister", 3000}, L"3000 calls were read."},
      {{"Recording", 2}, L"2 recordings were read."},
      {{"CardsInfo", 0}, L"None of its cards could be read."},
      {{"CardClass", 3}, L"3 card categories were read."},
      {{"BatchDialTask", 1}, L"1 batch-dial task was read."},
      {{"ShortMsg", 2}, L"2 messages were read."},
      {{"SerTel", 0}, L"None of its service numbers could be read."},
      {{"Cals", 3}, L"3 reminders were read."},
      {{"BatchDials", 0}, L"None of its number groups could be read."},
      {{"ImportedMusic", 0}, L"None of its imported sounds could be read."},
      {{"Settings", -1}, L"The settings that could be read were loaded; the others have their default values."},
      {{"Settings", 4}, L"The settings that could be read were loaded; the others have their default values."},
      {{"CallRegister", -1}, L"What could be read of it was loaded."},
      {{"SomethingElse", 5}, L"What could be read of it was loaded."},
      {{}, L"What could be read of it was loaded."},
  };
  // Compares characters, not pointers, because the left side is a std::wstring.
  for (const auto& c : cases) EXPECT_EQ(DamagedFileReadText(c.read), c.text) << c.read.data << " " << c.read.records;
}

class ScriptedSettings : public ISettingsDialogHost {
 public:
  std::string AreaCode() override { return area; }
  std::string NationCode() override { return nation; }
  // Plays the next scripted answer. The codes are stored even when the answer is a cancel, so a
  // test can tell a changed code from an accepted one. If the loop opens the dialog more often
  // than scripted, at() throws and the test fails instead of running on.
  bool RunSettingsDialog(int page) override {
    log.push_back("run " + std::to_string(page));
    const auto answer = script.at(runs++);
    area = answer.area;
    nation = answer.nation;
    return answer.ok;
  }
  // Only an empty nation counts as an error here; the area is not checked.
  std::wstring ValidateNationArea() override { return nation.empty() ? L"nation missing" : L""; }
  bool ConfirmExit(const std::wstring& reason) override {
    log.push_back("confirm");
    lastReason = reason;
    return exitAnswer;
  }
  void MarkSettingsModified() override { log.push_back("modified"); }
  void SyncDeviceClock() override { log.push_back("clock"); }
  void RebuildCardIndex() override { log.push_back("index"); }
  void AfterSettingsDialog() override { log.push_back("after"); }

  struct Answer {
    bool ok;
    std::string area, nation;
  };
  std::vector<Answer> script;
  size_t runs = 0;
  // The codes held before the dialog opens. An accepted answer that differs from either of them is
  // what triggers the index rebuild.
  std::string area = "10", nation = "0086";
  bool exitAnswer = false;
  std::wstring lastReason;
  std::vector<std::string> log;
};

// The codes are checked after a cancel too. Declining to exit reopens page -1, and the accepted
// second answer changes the nation from "" to "0086", hence "index" in the log. The closing
// "after" comes once, not once for each opening.
TEST(SettingsDialogLoop, CancelWithEmptyNationAsksExitAndDecliningReopensTheSamePage) {
  ScriptedSettings host;
  host.nation = "";
  host.script = {{false, "10", ""}, {true, "10", "0086"}};
  EXPECT_TRUE(RunSettingsDialogLoop(host, -1));
  EXPECT_EQ(host.lastReason,
            L"The following setting(s) error must be corrected before the program can function properly:\nnation missing");
  const std::vector<std::string> expected = {"run -1", "confirm", "run -1", "modified", "clock", "index", "after"};
  EXPECT_EQ(host.log, expected);
}

// The dialog is accepted but leaves the nation empty. Once the exit is confirmed, the loop returns
// false and skips the rest: nothing is marked modified and "after" is not called.
TEST(SettingsDialogLoop, ConfirmedExitEndsTheLoop) {
  ScriptedSettings host;
  host.script = {{true, "10", ""}};
  host.exitAnswer = true;
  EXPECT_FALSE(RunSettingsDialogLoop(host, 0));
  EXPECT_EQ(host.log, (std::vector<std::string>{"run 0", "confirm"}));
}

// Either code alone is enough for a rebuild. The last row cancels with area "21": the code
// differs, yet without acceptance only "after" follows.
TEST(SettingsDialogLoop, IndexRebuiltOnlyWhenACodeChanged) {
  struct Case {
    ScriptedSettings::Answer answer;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {{true, "10", "0086"}, {"run 0", "modified", "clock", "after"}},
      {{true, "21", "0086"}, {"run 0", "modified", "clock", "index", "after"}},
      {{true, "10", "0044"}, {"run 0", "modified", "clock", "index", "after"}},
      {{false, "21", "0086"}, {"run 0", "after"}},
  };
  for (const Case& c : cases) {
    ScriptedSettings host;
    host.script = {c.answer};
    EXPECT_TRUE(RunSettingsDialogLoop(host, 0));
    EXPECT_EQ(host.log, c.log);
  }
}

// The password check and the question log different words, so the log shows which of the two ways
// out was taken.
class FakeExit : public IExitHost {
 public:
  bool ExitProtected() override { return isProtected; }
  bool CheckExitPassword() override {
    log.push_back("password");
    return passwordOk;
  }
  bool AskOkCancel(const std::wstring& text, const std::wstring& caption) override {
    log.push_back("ask");
    asked = text;
    EXPECT_EQ(caption, L"Exit");
    return ok;
  }
  void ArmShutdown() override { log.push_back("timer 21"); }

  bool isProtected = false, passwordOk = false, ok = false;
  std::wstring asked;
  std::vector<std::string> log;
};

// The line break belongs to the reason: an empty reason gives the bare question, with no blank
// first line.
TEST(ConfirmExitRule, ReasonLineBreakQuestion) {
  EXPECT_EQ(ExitQuestion(L""), L"Are you sure to exit?");
  EXPECT_EQ(ExitQuestion(L"Bad settings"), L"Bad settings\nAre you sure to exit?");

  FakeExit declined;
  EXPECT_FALSE(ConfirmExit(declined, L"why"));
  EXPECT_EQ(declined.asked, L"why\nAre you sure to exit?");
  // Declining must leave the shutdown unarmed, so "ask" has to be the only entry.
  EXPECT_EQ(declined.log, (std::vector<std::string>{"ask"}));

  FakeExit accepted;
  accepted.ok = true;
  EXPECT_TRUE(ConfirmExit(accepted, L""));
  EXPECT_EQ(accepted.log, (std::vector<std::string>{"ask", "timer 21"}));
}

// The password takes the place of the question, so the reason is not shown. The ok field stays
// false in both hosts, which proves that the accepted exit does not depend on it.
TEST(ConfirmExitRule, ProtectedExitAsksOnlyThePassword) {
  FakeExit wrong;
  wrong.isProtected = true;
  EXPECT_FALSE(ConfirmExit(wrong, L"reason"));
  EXPECT_EQ(wrong.log, (std::vector<std::string>{"password"}));
  FakeExit right;
  right.isProtected = true;
  right.passwordOk = true;
  EXPECT_TRUE(ConfirmExit(right, L"reason"));
  EXPECT_EQ(right.log, (std::vector<std::string>{"password", "timer 21"}));
}

TEST(TitleAndClock, Texts) {
  EXPECT_EQ(MainWindowTitle(L"Corvel", L""), L"Corvel");
  // The device name is added in brackets only when there is one; an empty name must not leave "()"
  // behind.
  EXPECT_EQ(MainWindowTitle(L"Corvel", L"QV-200"), L"Corvel(QV-200)");
  // Month and day are not padded, while the clock below pads each part to two digits. The weekday
  // is passed in, with 0 for Sunday.
  EXPECT_EQ(DateLabelText(2024, 3, 3, 0), L"2024-3-3\nSunday");
  EXPECT_EQ(TimeLabelText(9, 5, 7), L"09:05:07");
}

}  // namespace
