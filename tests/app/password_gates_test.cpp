// The password gates: which password is asked, under which caption, one dialog at a time, the
// startup and exit checks, and the operations that data protection guards.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "support/test_support.h"

using lindro::test::IsolatedFolders;

namespace {

// What the user does in one password dialog.
struct Step {
  enum Kind { Type, Cancel, Meanwhile } kind;
  std::wstring text;             // Type: the password typed, then OK
  std::function<void()> action;  // Meanwhile: something that arrives while the dialog runs
};
Step Typed(const std::wstring& text) { return {Step::Type, text, {}}; }
Step Cancelled() { return {Step::Cancel, {}, {}}; }
Step Meanwhile(std::function<void()> action) { return {Step::Meanwhile, {}, std::move(action)}; }

// One dialog as the user saw it.
struct Shown {
  PromptParent parent = nullptr;
  std::wstring title = L"(own caption)";
  std::wstring expected;
  int errors = 0;  // "Password error" shown, entry cleared
  bool accepted = false;
  bool endedFromOutside = false;
};

// Password dialogs that follow a script, one script per dialog in the order they open. A dialog
// without a script, or whose script runs out, is closed by the user (cancelled).
class ScriptedDialogs {
 public:
  std::wstring master;
  std::deque<std::vector<Step>> scripts;
  std::vector<std::shared_ptr<Shown>> shown;

  PasswordDialogFactory Factory() {
    return [this](PromptParent parent) -> std::unique_ptr<IPasswordDialog> {
      auto record = std::make_shared<Shown>();
      record->parent = parent;
      shown.push_back(record);
      std::vector<Step> script;
      if (!scripts.empty()) {
        script = std::move(scripts.front());
        scripts.pop_front();
      }
      return std::make_unique<Dialog>(*this, record, std::move(script));
    };
  }

 private:
  class Dialog final : public IPasswordDialog {
   public:
    Dialog(ScriptedDialogs& owner, std::shared_ptr<Shown> record, std::vector<Step> script)
        : owner_(owner), record_(std::move(record)), script_(std::move(script)) {}
    void SetTitle(const std::wstring& title) override { record_->title = title; }
    void SetExpectedPassword(const std::wstring& password) override { record_->expected = password; }
    void EndCancelled() override { record_->endedFromOutside = ended_ = true; }
    bool RunModal() override {
      for (const Step& step : script_) {
        if (ended_) return false;
        switch (step.kind) {
          case Step::Type:
            if (IsPasswordAccepted(step.text, record_->expected, owner_.master)) return record_->accepted = true;
            ++record_->errors;
            break;
          case Step::Cancel:
            return false;
          case Step::Meanwhile:
            step.action();
            break;
        }
      }
      return false;
    }

   private:
    ScriptedDialogs& owner_;
    std::shared_ptr<Shown> record_;
    std::vector<Step> script_;
    bool ended_ = false;
  };
};

// The main window: answers "leave the program?" from a list (yes when the list is empty).
struct FakeHost : IPasswordGatesHost {
  std::wstring title = L"Corvel";
  bool passwordExit = false;
  std::deque<bool> leaveAnswers;
  std::vector<std::wstring> confirmReasons;

  std::wstring MainWindowTitle() const override { return title; }
  bool PasswordExitEnabled() const override { return passwordExit; }
  bool ConfirmExit(const std::wstring& reason) override {
    confirmReasons.push_back(reason);
    if (leaveAnswers.empty()) return true;
    bool answer = leaveAnswers.front();
    leaveAnswers.pop_front();
    return answer;
  }
};

class PasswordGatesTest : public ::testing::Test {
 protected:
  PasswordGatesTest() : gates_([this]() -> SettingsRecord& { return settings_; }, dialogs_.Factory(), &host_) {
    settings_.sp_password = L"start";
    settings_.sp_password_exit = L"leave";
    settings_.sp_sysdataaccesspw = L"data";
  }

  const Shown& Dialog(size_t index) const { return *dialogs_.shown.at(index); }

  IsolatedFolders folders_;
  SettingsRecord settings_;
  ScriptedDialogs dialogs_;
  FakeHost host_;
  PasswordGates gates_;
  int parentWindow_ = 0;
  PromptParent parent_ = &parentWindow_;
};

TEST_F(PasswordGatesTest, TheDialogAcceptsTheExpectedOrTheMasterPasswordOnly) {
  struct Case {
    const char* what;
    std::wstring expected, master;
    std::vector<Step> script;
    bool accepted;
    int errors;
  };
  const Case cases[] = {
      {"right", L"pw", L"", {Typed(L"pw")}, true, 0},
      {"case and blanks count", L"pw", L"", {Typed(L"PW"), Typed(L"pw ")}, false, 2},
      {"wrong twice, then right", L"pw", L"", {Typed(L"x"), Typed(L""), Typed(L"pw")}, true, 2},
      {"empty typed for a set password", L"pw", L"", {Typed(L"")}, false, 1},
      {"empty expected, empty typed", L"", L"", {Typed(L"")}, true, 0},
      {"master", L"pw", L"boss", {Typed(L"boss")}, true, 0},
      {"empty master accepts nothing", L"pw", L"", {Typed(L"")}, false, 1},
      {"cancelled", L"pw", L"boss", {Cancelled(), Typed(L"pw")}, false, 0},
      {"closed without a word", L"pw", L"", {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.master = c.master;
    dialogs_.scripts = {c.script};
    const size_t before = dialogs_.shown.size();
    EXPECT_EQ(gates_.PasswordGate(parent_, L"Name", c.expected), c.accepted);
    ASSERT_EQ(dialogs_.shown.size(), before + 1);
    const Shown& shown = Dialog(before);
    EXPECT_EQ(shown.parent, parent_);
    EXPECT_EQ(shown.title, L"Name Authentication");
    EXPECT_EQ(shown.expected, c.expected);
    EXPECT_EQ(shown.errors, c.errors);
  }
}

TEST_F(PasswordGatesTest, EachPasswordIsAskedForWithItsOwnCaption) {
  dialogs_.scripts = {{Typed(L"start")}, {Typed(L"leave")}, {Typed(L"data")}, {Typed(L"start")}};
  EXPECT_TRUE(gates_.AskStartupPassword(L"Cancel startup password"));
  EXPECT_TRUE(gates_.AskExitPassword(parent_, L"Cancel exit password"));
  EXPECT_TRUE(gates_.AskDataAccessPassword(parent_));
  EXPECT_FALSE(gates_.AskDataAccessPassword(parent_));  // "start" is not the data password
  ASSERT_EQ(dialogs_.shown.size(), 4u);
  EXPECT_EQ(Dialog(0).title, L"Cancel startup password Authentication");
  EXPECT_EQ(Dialog(0).parent, nullptr);
  EXPECT_EQ(Dialog(0).expected, L"start");
  EXPECT_EQ(Dialog(1).title, L"Cancel exit password Authentication");
  EXPECT_EQ(Dialog(1).expected, L"leave");
  EXPECT_EQ(Dialog(2).title, L"(own caption)");
  EXPECT_EQ(Dialog(2).expected, L"data");
  EXPECT_EQ(Dialog(3).errors, 1);
}

TEST_F(PasswordGatesTest, NamesAreNeverReadAsFormats) {
  host_.title = L"100%s %1% %d";
  settings_.sp_checkpassword_exit = true;
  dialogs_.scripts = {{Typed(L"leave")}};
  EXPECT_TRUE(gates_.ExitPasswordCheck(parent_));
  EXPECT_EQ(Dialog(0).title, L"100%s %1% %d Exit Authentication");
}

TEST_F(PasswordGatesTest, ASecondRequestCancelsTheOpenDialogAndIsRefused) {
  bool nested = true;
  dialogs_.scripts = {{Meanwhile([&] { nested = gates_.AskDataAccessPassword(nullptr); }), Typed(L"start")}};
  EXPECT_FALSE(gates_.AskStartupPassword(L"Name"));
  EXPECT_FALSE(nested);
  ASSERT_EQ(dialogs_.shown.size(), 1u);  // the second request showed nothing
  EXPECT_TRUE(Dialog(0).endedFromOutside);
  EXPECT_FALSE(Dialog(0).accepted);

  // The record of the open dialog is gone with it: the next request is shown.
  dialogs_.scripts = {{Typed(L"data")}};
  EXPECT_TRUE(gates_.AskDataAccessPassword(nullptr));
}

TEST_F(PasswordGatesTest, WithoutADialogEveryRequestIsRefused) {
  PasswordGates gates([this]() -> SettingsRecord& { return settings_; }, {}, &host_);
  settings_.sp_sysdataaccesspw.clear();
  EXPECT_FALSE(gates.AskDataAccessPassword(nullptr));
  gates.SetDialogFactory([](PromptParent) { return std::unique_ptr<IPasswordDialog>(); });
  EXPECT_FALSE(gates.AskDataAccessPassword(nullptr));
}

// ---- startup ----

TEST_F(PasswordGatesTest, StartupWithoutPasswordPassesWithoutADialog) {
  settings_.sp_checkpassword = false;
  EXPECT_FALSE(gates_.StartupCheckPassed());
  EXPECT_TRUE(gates_.StartupPasswordCheck());
  EXPECT_TRUE(gates_.StartupCheckPassed());
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(PasswordGatesTest, StartupPasswordRightWrongAndEmpty) {
  settings_.sp_checkpassword = true;
  host_.leaveAnswers = {false};
  dialogs_.scripts = {{Typed(L"wrong"), Typed(L""), Cancelled()}, {Typed(L"start")}};
  EXPECT_TRUE(gates_.StartupPasswordCheck());
  EXPECT_TRUE(gates_.StartupCheckPassed());
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(Dialog(0).errors, 2);
  EXPECT_EQ(Dialog(0).title, L"Corvel Startup Authentication");
  EXPECT_EQ(Dialog(0).parent, nullptr);
  EXPECT_EQ(Dialog(0).expected, L"start");
  EXPECT_EQ(host_.confirmReasons, std::vector<std::wstring>{L""});

  // Passed once, passed for the run: even a changed password is not asked again.
  settings_.sp_password = L"other";
  EXPECT_TRUE(gates_.StartupPasswordCheck());
  EXPECT_EQ(dialogs_.shown.size(), 2u);
}

TEST_F(PasswordGatesTest, CancellingTheStartupPasswordAsksWhetherToLeave) {
  settings_.sp_checkpassword = true;
  host_.title = L"Phone";
  host_.leaveAnswers = {false, false, true};
  EXPECT_FALSE(gates_.StartupPasswordCheck());  // every dialog cancelled; the user leaves at last
  EXPECT_FALSE(gates_.StartupCheckPassed());
  EXPECT_EQ(dialogs_.shown.size(), 3u);
  EXPECT_EQ(host_.confirmReasons.size(), 3u);
  EXPECT_EQ(Dialog(2).title, L"Phone Startup Authentication");

  // Without a main window to confirm staying, a cancelled startup password means leaving.
  PasswordGates alone([this]() -> SettingsRecord& { return settings_; }, dialogs_.Factory());
  EXPECT_FALSE(alone.StartupPasswordCheck());
  EXPECT_FALSE(alone.StartupCheckPassed());
}

TEST_F(PasswordGatesTest, AStartupCheckWhileOneRunsIsRefusedAtOnce) {
  settings_.sp_checkpassword = true;
  bool nested = true;
  dialogs_.scripts = {{Meanwhile([&] { nested = gates_.StartupPasswordCheck(); }), Typed(L"start")}};
  EXPECT_TRUE(gates_.StartupPasswordCheck());
  EXPECT_FALSE(nested);
  EXPECT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_FALSE(Dialog(0).endedFromOutside);
}

TEST_F(PasswordGatesTest, ADataPasswordRequestDuringStartupLeadsToTheLeaveQuestion) {
  settings_.sp_checkpassword = true;
  host_.leaveAnswers = {false};
  dialogs_.scripts = {{Meanwhile([&] { gates_.AskDataAccessPassword(nullptr); })}, {Typed(L"start")}};
  EXPECT_TRUE(gates_.StartupPasswordCheck());
  EXPECT_TRUE(Dialog(0).endedFromOutside);
  EXPECT_EQ(host_.confirmReasons.size(), 1u);
  EXPECT_EQ(dialogs_.shown.size(), 2u);
}

TEST_F(PasswordGatesTest, TheStartupLoopSurvivesAnExitPasswordAskedByTheLeaveQuestion) {
  // When leaving is protected, the main window's question is the exit password itself.
  settings_.sp_checkpassword = true;
  settings_.sp_checkpassword_exit = true;
  struct ProtectedLeave final : FakeHost {
    PasswordGates* gates = nullptr;
    bool ConfirmExit(const std::wstring& reason) override {
      confirmReasons.push_back(reason);
      return gates->CheckModuleAccess(nullptr, kOperationExit, L"Exit");
    }
  } host;
  host.passwordExit = true;
  PasswordGates gates([this]() -> SettingsRecord& { return settings_; }, dialogs_.Factory(), &host);
  host.gates = &gates;
  dialogs_.scripts = {{Cancelled()}, {Typed(L"nope"), Cancelled()}, {Cancelled()}, {Typed(L"leave")}};
  EXPECT_FALSE(gates.StartupPasswordCheck());
  ASSERT_EQ(dialogs_.shown.size(), 4u);
  EXPECT_EQ(Dialog(1).title, L"Corvel Exit Authentication");
  EXPECT_EQ(Dialog(3).expected, L"leave");
  EXPECT_FALSE(gates.StartupCheckPassed());
}

// ---- exit ----

TEST_F(PasswordGatesTest, ExitPasswordIsAskedOnceWhenRequired) {
  settings_.sp_checkpassword_exit = false;
  EXPECT_TRUE(gates_.ExitPasswordCheck(parent_));
  EXPECT_TRUE(dialogs_.shown.empty());

  settings_.sp_checkpassword_exit = true;
  dialogs_.scripts = {{Typed(L"leave")}, {Typed(L"start"), Typed(L""), Cancelled()}, {Typed(L"leave")}};
  EXPECT_TRUE(gates_.ExitPasswordCheck(parent_));
  EXPECT_EQ(Dialog(0).title, L"Corvel Exit Authentication");
  EXPECT_EQ(Dialog(0).parent, parent_);
  EXPECT_FALSE(gates_.ExitPasswordCheck(parent_));  // cancelled: no second dialog
  EXPECT_EQ(Dialog(1).errors, 2);
  EXPECT_EQ(dialogs_.shown.size(), 2u);

  settings_.sp_password_exit.clear();
  dialogs_.scripts = {{Typed(L"")}};
  EXPECT_TRUE(gates_.ExitPasswordCheck(parent_));
}

TEST_F(PasswordGatesTest, AnExitCheckWhileOneRunsIsRefusedAtOnce) {
  settings_.sp_checkpassword_exit = true;
  bool nested = true;
  dialogs_.scripts = {{Meanwhile([&] { nested = gates_.ExitPasswordCheck(nullptr); }), Typed(L"leave")}};
  EXPECT_TRUE(gates_.ExitPasswordCheck(nullptr));
  EXPECT_FALSE(nested);
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

// ---- protected operations ----

TEST_F(PasswordGatesTest, ProtectedOperationsAskTheDataPasswordOnlyWhileProtectionIsOn) {
  settings_.sp_dprotectpt[kOperationDeleteRecording] = 1;
  settings_.sp_dprotectpt[kOperationExit] = 1;

  // Off: every operation goes ahead without a dialog, the exit one included.
  for (int32_t id : {0, 5, 9, 10}) {
    EXPECT_FALSE(gates_.IsModuleProtected(id)) << id;
    EXPECT_TRUE(gates_.CheckModuleAccess(parent_, id, L"")) << id;
  }
  EXPECT_TRUE(dialogs_.shown.empty());

  gates_.SetDataProtectionFlag(true);
  EXPECT_TRUE(gates_.IsModuleProtected(kOperationDeleteRecording));
  EXPECT_TRUE(gates_.IsModuleProtected(kOperationExit));
  EXPECT_FALSE(gates_.IsModuleProtected(kOperationNewCard));
  EXPECT_TRUE(gates_.CheckModuleAccess(parent_, kOperationNewCard, L""));
  EXPECT_TRUE(dialogs_.shown.empty());

  dialogs_.scripts = {{Typed(L"data")}, {Typed(L"wrong"), Cancelled()}, {Typed(L"")}};
  EXPECT_TRUE(gates_.CheckModuleAccess(parent_, kOperationDeleteRecording, L"Delete recording"));
  EXPECT_FALSE(gates_.CheckModuleAccess(parent_, kOperationDeleteRecording, L""));
  EXPECT_FALSE(gates_.CheckModuleAccess(parent_, kOperationExit, L""));
  ASSERT_EQ(dialogs_.shown.size(), 3u);
  EXPECT_EQ(Dialog(0).expected, L"data");
  EXPECT_EQ(Dialog(0).title, L"(own caption)");
  EXPECT_EQ(Dialog(0).parent, parent_);
  EXPECT_EQ(Dialog(2).errors, 1);

  // Ids that name no protection byte are not protected.
  settings_.sp_dprotectpt[kProtectionByteCount - 1] = 1;
  EXPECT_TRUE(gates_.IsModuleProtected(static_cast<int32_t>(kProtectionByteCount) - 1));
  EXPECT_FALSE(gates_.IsModuleProtected(static_cast<int32_t>(kProtectionByteCount)));
  EXPECT_FALSE(gates_.IsModuleProtected(-1));
}

TEST_F(PasswordGatesTest, WithPasswordExitLeavingIsTheExitPasswordsAlone) {
  host_.passwordExit = true;
  settings_.sp_dprotectpt[kOperationExit] = 1;
  gates_.SetDataProtectionFlag(true);

  settings_.sp_checkpassword_exit = false;
  EXPECT_FALSE(gates_.IsModuleProtected(kOperationExit));
  EXPECT_TRUE(gates_.CheckModuleAccess(nullptr, kOperationExit, L""));
  EXPECT_TRUE(dialogs_.shown.empty());

  settings_.sp_checkpassword_exit = true;
  gates_.SetDataProtectionFlag(false);
  EXPECT_TRUE(gates_.IsModuleProtected(kOperationExit));
  dialogs_.scripts = {{Typed(L"data")}, {Typed(L"leave")}};
  EXPECT_FALSE(gates_.CheckModuleAccess(parent_, kOperationExit, L""));  // the data password does not open it
  EXPECT_TRUE(gates_.CheckModuleAccess(parent_, kOperationExit, L""));
  EXPECT_EQ(Dialog(1).title, L"Corvel Exit Authentication");
  EXPECT_EQ(Dialog(1).expected, L"leave");
}

TEST_F(PasswordGatesTest, TheProtectionFlagAnnouncesEachChangeOnce) {
  int changes = 0;
  boost::signals2::scoped_connection connection = DataProtectionChangedSignal().connect([&] { ++changes; });
  gates_.SetDataProtectionFlag(true);
  gates_.SetDataProtectionFlag(true);
  EXPECT_TRUE(gates_.GetDataProtectionFlag());
  EXPECT_EQ(changes, 1);
  gates_.SetDataProtectionFlag(false);
  gates_.SetDataProtectionFlag(false);
  EXPECT_FALSE(gates_.GetDataProtectionFlag());
  EXPECT_EQ(changes, 2);
}

TEST(ProtectedOperationName, NamesEveryOperationAndNothingElse) {
  EXPECT_STREQ(ProtectedOperationName(kOperationNewCard).c_str(), "New card");
  EXPECT_STREQ(ProtectedOperationName(kOperationImportExportCards).c_str(), "Import/Export card(s)");
  EXPECT_STREQ(ProtectedOperationName(kOperationRecordingMode).c_str(), "Setting recording mode");
  EXPECT_STREQ(ProtectedOperationName(kOperationExit).c_str(), "Exiting this software");
  EXPECT_STREQ(ProtectedOperationName(11).c_str(), "");
  EXPECT_STREQ(ProtectedOperationName(-1).c_str(), "");
}

// The program's gates read the user's settings record, the master password among them.
TEST(ProgramPasswordGates, UseTheUsersSettingsAndTheirMasterPassword) {
  IsolatedFolders folders;
  DataStore::Instance().Reset();
  ResetSettings();
  SettingsRecord& settings = CurrentSettings();
  EXPECT_EQ(settings.sp_masterpassword, L"");  // none by default
  settings.sp_sysdataaccesspw = L"data";
  settings.sp_masterpassword = L"boss";
  EXPECT_EQ(MasterPassword(), L"boss");

  EXPECT_FALSE(AskDataAccessPassword(nullptr));  // no dialog plugged in yet
  ScriptedDialogs dialogs;
  dialogs.master = MasterPassword();
  dialogs.scripts = {{Typed(L"boss")}, {Typed(L"")}};
  SetPasswordDialogFactory(dialogs.Factory());
  EXPECT_TRUE(AskDataAccessPassword(nullptr));
  settings.sp_masterpassword.clear();
  dialogs.master = MasterPassword();
  EXPECT_FALSE(AskDataAccessPassword(nullptr));
  EXPECT_EQ(dialogs.shown.at(0)->expected, L"data");
  SetPasswordDialogFactory({});

  settings.sp_checkpassword = false;
  EXPECT_TRUE(StartupPasswordCheck());
  EXPECT_TRUE(StartupCheckPassed());
  ResetSettings();
  DataStore::Instance().Reset();
}

}  // namespace
