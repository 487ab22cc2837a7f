// The main window's side of the business assistant: the reminder thread's start and stop, and the
// box of each due reminder.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "batch/reminder_due.h"
#include "mainwnd/main_dialog_fixture.h"
#include "support/test_support.h"

namespace {

using lindro::test::MainDialogFixture;
namespace mw = platform::msgwin;

// Stands in for the reminder thread and the reminder box: the three hooks only record what the
// window asks for, so a test sets them before it builds its dialog and then reads the lists.
class ReminderDueTest : public MainDialogFixture {
 protected:
  void SetUp() override {
    MainDialogFixture::SetUp();
    ResetFuncCfg();
    given.windows.startReminders = [this](mw::WindowId window) { started.push_back(window); };
    given.windows.stopReminders = [this] { ++stopped; };
    given.reminderBox = [this](const CalendarInfo& record) { shown.push_back(FieldText(record.title)); };
  }
  void TearDown() override {
    // Reset again here so that a switch written by one test does not reach the next.
    ResetFuncCfg();
    MainDialogFixture::TearDown();
  }
  static std::unique_ptr<MessagePayload> Due(const char* title) {
    CalendarInfo record{};
    // The record starts zeroed and the last byte is never copied over, so a title too long for the
    // field is cut but still terminated.
    std::strncpy(record.title, title, sizeof record.title - 1);
    record.playTone = 1;
    return std::make_unique<ReminderDuePayload>(record);
  }

  std::vector<mw::WindowId> started;
  int stopped = 0;
  std::vector<std::string> shown;
};

TEST_F(ReminderDueTest, TheThreadStartsWithTheInterfaceEachDueReminderShowsItsBoxAndTheThreadStopsAtShutdown) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  // Exactly one start, already made when OnInitDialog returns, and given the id that the due
  // reminders are posted to.
  ASSERT_EQ(started, std::vector<mw::WindowId>{dialog.messages().id()});
  MainMessageWindow::PostTo(dialog.messages().id(), kReminderDueMessage, 0, Due("Standup"));
  MainMessageWindow::PostTo(dialog.messages().id(), kReminderDueMessage, 0, Due("Lunch"));
  // Runs the event loop until both posts are handled; size_t{2} because the comparison needs both
  // sides of one type.
  QTRY_COMPARE_WITH_TIMEOUT(shown.size(), size_t{2}, lindro::test::kEventDeadlineMs);
  EXPECT_EQ(shown, (std::vector<std::string>{"Standup", "Lunch"}));
  EXPECT_EQ(stopped, 0);
  dialog.OnEndSession(true);
  // Polled, since the stop may come only after OnEndSession has returned.
  QTRY_COMPARE_WITH_TIMEOUT(stopped, 1, lindro::test::kEventDeadlineMs);
}

TEST_F(ReminderDueTest, WithTheServiceSwitchOffNoThreadStarts) {
  // Written before the dialog exists, because the start is decided during OnInitDialog.
  ASSERT_TRUE(WriteFuncCfgString(L"Functions", L"EnableService", L"0"));
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  EXPECT_TRUE(started.empty());
}

}  // namespace
