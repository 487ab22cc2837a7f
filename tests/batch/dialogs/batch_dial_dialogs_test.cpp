/*
 * Opens the batch-dial run dialog and the task list dialog and works them as a user would. The
 * fixture owns fakes for the main window, the phone device and the recordings and hands their
 * addresses over through Services(): a click on the dial button arrives as an entry in
 * window.dials, and what a test sends through the device comes back to the dialog by its timer.
 * Questions are answered from a list queued in the settings sandbox before the step that asks. A
 * derived fixture adds a data store and a task manager for the list dialog, and the last test asks
 * the program's own recordings service about real files.
 */
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/message_box.h"
#include "app/paths.h"
#include "app/signals.h"
#include "batch/dialogs/batch_dial_dlg.h"
#include "batch/dialogs/batch_dial_manager_dlg.h"
#include "batch/dialogs/batch_dial_program.h"
#include "mainwnd/qt_app.h"
#include "platform/codepage/codepage.h"
#include "tests/batch/batch_dial_fakes.h"
#include "tests/batch/batch_dial_manager_access.h"
#include "tests/mainwnd/settings_sandbox.h"
#include "ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"

namespace {

using namespace lindro::test;
using namespace batchdial;

// The dialogs hold pointers to these members. Tests keep the dialogs as locals, so they are
// destroyed before TearDown runs and before the fakes go.
class BatchDialDialogsTest : public DefaultSkinWidgetTest {
 protected:
  void SetUp() override {
    // The Qt application has to exist before the base class or a test makes a widget.
    QtApp();
    DefaultSkinWidgetTest::SetUp();
    settings = std::make_unique<SettingsSandbox>();
  }
  void TearDown() override {
    settings.reset();
    DefaultSkinWidgetTest::TearDown();
  }

  BatchDialDlgServices Services(BatchDialSwitches switches = {}) {
    BatchDialDlgServices services;
    services.window = &window;
    services.device = &device;
    services.recordings = &recordings;
    services.callLogEvents = &callLog;
    services.recordingEvents = &recordingEvents;
    services.switches = switches;
    // One millisecond of rest between calls lets the second call start well inside the bounded
    // wait of the run test.
    services.nextCallPauseMs = 1;
    // The callback reads picked when the add button is clicked, so a test may fill it after the
    // dialog is open. Left alone it is an empty optional.
    services.pickNumbers = [this](QWidget*) { return picked; };
    return services;
  }
  // Two numbers of the card 7 and one number with neither card nor name, the first already marked
  // as failed, so one task covers the differing rows.
  static BatchDialTaskInfo Task() {
    BatchDialTaskInfo task(L"Morning calls", L"/home/user/greeting.mp3");
    task.AddTarget(BatchDialTargetInfo(7, L"Alice Green", "13800001111"));
    task.AddTarget(BatchDialTargetInfo(7, L"Alice Green", "01087654321"));
    task.AddTarget(BatchDialTargetInfo(0, L"", "5551234"));
    task.targets[0].n_status = kTargetDialFailed;
    return task;
  }
  // The dialog works on the caller's task itself, not on a copy, and tests read the results from
  // it. The task must therefore be declared before the dialog and outlive it.
  std::unique_ptr<BatchDialDlg> Open(BatchDialTaskInfo& task, BatchDialSwitches switches = {}) {
    auto dialog = std::make_unique<BatchDialDlg>(&task, nullptr, Services(switches));
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }

  std::unique_ptr<SettingsSandbox> settings;
  FakeBatchWindow window;
  FakeBatchDevice device;
  FakeBatchRecordings recordings;
  CallRegisterEvents callLog;
  RecordingEvents recordingEvents;
  std::optional<std::vector<BatchDialPickedNumber>> picked;
};

TEST_F(BatchDialDialogsTest, TheRunDialogShowsTheTargetsAndDialsThroughTheMainWindow) {
  BatchDialTaskInfo task = Task();
  auto dialog = Open(task);
  CEnhancedListCtrl* list = dialog->targetList();
  ASSERT_EQ(list->GetColumnCount(), 5);
  EXPECT_EQ(list->GetColumnHeading(1), L"Name");
  EXPECT_EQ(list->GetColumnWidth(0), 50);
  ASSERT_EQ(list->GetItemCount(), 3);
  // The number column does not count rows from one: the second row shows 1 and the third shows 2.
  EXPECT_EQ(list->GetItemText(1, 0), L"1");
  EXPECT_EQ(list->GetItemText(2, 0), L"2");
  EXPECT_EQ(list->GetItemText(0, 3), L"Dial Failed");
  EXPECT_EQ(static_cast<QLineEdit*>(dialog->control(kNameEdit))->text(), "Morning calls");
  EXPECT_TRUE(SaveScreenshot(*dialog, "batch-dial-run.png"));
  EXPECT_TRUE(observer_.fallbacks.empty());

  // The run begins with the first target although it is marked as failed; its row goes from Dial
  // Failed to Dialing, and the same button now aborts.
  static_cast<QAbstractButton*>(dialog->control(kDialButton))->click();
  ASSERT_EQ(window.dials.size(), 1u);
  EXPECT_EQ(window.dials[0].number, "13800001111");
  EXPECT_EQ(window.dials[0].cardId, 7);
  EXPECT_EQ(list->GetItemText(0, 3), L"Dialing");
  EXPECT_EQ(static_cast<QAbstractButton*>(dialog->control(kDialButton))->text(), "Abort");
  EXPECT_FALSE(dialog->control(kAddButton)->isEnabled());
  // The end of the call reaches the dialog through its window timer.
  device.Send(kLineReleased);
  // Runs a real event loop in turns of 5 ms so that the timers can fire, at most 100 turns or
  // about half a second, and stops early once the second number is dialled.
  for (int i = 0; i < 100 && window.dials.size() < 2; ++i) {
    QEventLoop wait;
    QTimer::singleShot(5, &wait, &QEventLoop::quit);
    wait.exec();
  }
  EXPECT_EQ(window.dials.size(), 2u);
  // Closing while dialing hangs up.
  dialog->done(msgbox::kIdCancel);
  EXPECT_EQ(device.hangUps, 2);
  EXPECT_EQ(task.t_status, kTaskStopped);
}

TEST_F(BatchDialDialogsTest, CancelAfterAChangeAsksAndYesKeepsTheTypedName) {
  BatchDialTaskInfo task = Task();
  auto dialog = Open(task);
  static_cast<QLineEdit*>(dialog->control(kNameEdit))->setText("Evening calls");
  picked = std::vector<BatchDialPickedNumber>{{0, L"Bob", L"600"}};
  static_cast<QAbstractButton*>(dialog->control(kAddButton))->click();
  EXPECT_EQ(dialog->targetList()->GetItemCount(), 4);
  // The first answer, Cancel, leaves the dialog open; the second, Yes, closes it with the OK
  // result although it was reject() that was called, and the typed name and the fourth target
  // reach the task.
  settings->boxes->answers = {msgbox::kIdCancel, msgbox::kIdYes};
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), msgbox::kIdOk);
  EXPECT_EQ(task.t_name, L"Evening calls");
  EXPECT_EQ(task.TargetCount(), 4u);
}

// The audio button shows its running text whole while the sound plays, that of a sound of more
// than an hour too; the path edit beside it gives the room and nothing in the row overlaps.
TEST_F(BatchDialDialogsTest, TheAudioButtonShowsItsRunningTextWhole) {
  BatchDialTaskInfo task = Task();
  auto dialog = Open(task);
  auto* play = static_cast<QAbstractButton*>(dialog->control(kAudioButton));
  QWidget* browse = dialog->control(kBrowseButton);
  QWidget* path = dialog->control(kAudioEdit);
  // The right edge is noted before the text grows: the button may widen only to the left, at the
  // cost of the path edit.
  const int right = play->geometry().right();
  // 65 seconds is just over a minute and 5400 is an hour and a half, which needs the longer text.
  for (int seconds : {65, 5400}) {
    SCOPED_TRACE(seconds);
    recordings.soundLength = seconds;
    static_cast<QAbstractButton*>(dialog->control(kDialButton))->click();
    ASSERT_TRUE(play->isEnabled());
    play->click();
    // Calling the timer handler directly writes the running text without waiting for a real tick.
    dialog->controller().OnTimer(kAudioTimer);
    ASSERT_TRUE(play->text().contains(u'[')) << play->text().toStdString();
    // With TextShowMnemonic an ampersand that marks a shortcut is not measured as a character, as
    // it is not drawn as one.
    const int need = QFontMetrics(play->font()).size(Qt::TextShowMnemonic, play->text()).width();
    EXPECT_GT(play->width(), need);
    EXPECT_EQ(play->geometry().right(), right);
    EXPECT_LT(browse->geometry().right(), play->x());
    EXPECT_LT(path->geometry().right(), browse->x());
    EXPECT_GT(path->width(), 100);
    static_cast<QAbstractButton*>(dialog->control(kDialButton))->click();  // abort
  }
  EXPECT_TRUE(SaveScreenshot(*dialog, "batch-dial-run-audio.png"));
}

TEST_F(BatchDialDialogsTest, WithoutInsertedAudioTheAudioRowGoesAndTheButtonsMoveUp) {
  BatchDialTaskInfo task = Task();
  BatchDialSwitches switches;
  switches.insertAudio = false;
  auto dialog = Open(task, switches);
  EXPECT_FALSE(dialog->control(kAudioEdit)->isVisible());
  EXPECT_FALSE(dialog->control(kAudioButton)->isVisible());
  EXPECT_TRUE(dialog->control(kRecordingButton)->isVisible());
  // The label of the hidden audio row still has its place, so it serves as the mark the buttons
  // must have moved up to.
  EXPECT_EQ(dialog->control(kAddButton)->y(), dialog->control(kAudioLabel)->y());
  EXPECT_LT(dialog->targetList()->y(), dialog->control(kAddButton)->y() + 40);
  EXPECT_TRUE(SaveScreenshot(*dialog, "batch-dial-run-without-audio.png"));
}

class BatchDialTaskListDialogTest : public BatchDialDialogsTest {
 protected:
  void SetUp() override {
    BatchDialDialogsTest::SetUp();
    std::filesystem::create_directories(DataDirectory().Native());
    store = std::make_unique<DataStore>();
    manager = BatchDialManagerTestAccess::Create(*store);
  }
  void TearDown() override {
    // The manager was created over the store, so it goes first.
    manager.reset();
    store.reset();
    BatchDialDialogsTest::TearDown();
  }
  std::unique_ptr<DataStore> store;
  std::unique_ptr<BatchDialManager> manager;
};

TEST_F(BatchDialTaskListDialogTest, TheListShowsTheTasksAndStaysOpenWhileATaskIsEdited) {
  BatchDialTaskInfo first = Task();
  first.t_begintime = 1'700'000'000;
  first.t_state = kTaskDialUnfinished;
  manager->AddTask(first);
  BatchDialTaskInfo second(L"Untitled task", L"");
  manager->AddTask(second);
  bool hiddenWhileEditing = false;
  BatchDialManagerDlg list(*manager, [&](BatchDialTaskInfo& copy, QWidget* parent, SkinnedDialog&) {
    EXPECT_EQ(parent, nullptr);
    // This asks the native window, not the widget: the window is hidden during the edit while the
    // dialog's own loop keeps running.
    hiddenWhileEditing = !list.windowHandle()->isVisible();
    copy.t_name = L"Renamed";
    return true;
  });
  list.show();
  QApplication::processEvents();
  CEnhancedListCtrl* rows = list.taskList();
  ASSERT_EQ(rows->GetItemCount(), 2);
  EXPECT_EQ(rows->GetItemText(0, 1), L"Partial");
  EXPECT_EQ(rows->GetItemText(0, 4), L"Alice Green(13800001111);Alice Green(01087654321);(5551234);");
  EXPECT_EQ(rows->GetItemText(1, 2), L"");
  EXPECT_TRUE(SaveScreenshot(list, "batch-dial-task-list.png"));
  EXPECT_TRUE(observer_.fallbacks.empty());

  bool openAfterEdit = false;
  // The outer timer fires inside exec(). The inner one fires only after OnEditTask has returned to
  // that loop, so it sees whether the edit closed the list; done(0) then ends exec().
  QTimer::singleShot(0, &list, [&] {
    rows->SetItemState(0, listview::LVIS_FOCUSED | listview::LVIS_SELECTED,
                       listview::LVIS_FOCUSED | listview::LVIS_SELECTED);
    list.OnEditTask();
    QTimer::singleShot(0, &list, [&] {
      openAfterEdit = list.isVisible();
      list.done(0);
    });
  });
  list.exec();
  EXPECT_TRUE(hiddenWhileEditing);
  EXPECT_TRUE(openAfterEdit);
  EXPECT_EQ(rows->GetItemText(0, 0), L"Renamed");
  EXPECT_EQ(manager->TaskList()[0].t_name, L"Renamed");
}

// Before a target's recording is played its file is looked for, also in the user's folders named
// in Chinese, or not in UTF-8 at all.
TEST(ProgramBatchDialRecordings, RecordingsInFoldersNamedPastAsciiAreFound) {
  TempDir dir;
  const struct {
    // The names are raw bytes. In the last one the hex escape stops at the slash, leaving a lone
    // 0xE9 that is not valid UTF-8.
    const char* name;
    bool made;
  } cases[] = {{"张三/录音/录音 一.mp3", true}, {"张三/录音/录音 二.mp3", false}, {"caf\xE9/memo.mp3", true}};
  IBatchDialRecordings& recordings = *ProgramBatchDialServices().recordings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / c.name;
    std::filesystem::create_directories(file.parent_path());
    if (c.made) WriteFileBytes(file, "ID3");
    // The wide form of the path has to lead back to the same bytes on disk. The second case has
    // its folder but no file, so a found folder is not enough.
    EXPECT_EQ(recordings.FileExists(platform::codepage::WidePath(file)), c.made);
  }
}

}  // namespace
