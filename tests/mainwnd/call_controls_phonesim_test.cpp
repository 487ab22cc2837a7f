// The dial bar and the call button of the main dialog over the real phone logic and the simulated
// adapter: what is typed and clicked reaches the simulated line.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

#include "mainwnd/call_controls.h"
#include "mainwnd/main_dialog_phonesim.h"

namespace {

using namespace std::chrono_literals;
using lindro::test::Phonesim;
using Observer = Logic::IPhoneLogicObserver;

class CallControlsOverPhonesim : public lindro::test::MainDialogOverPhonesim {
 protected:
  std::string LineState() {
    std::string state;
    EXPECT_EQ(Phonesim({"state"}, &state), 0);
    return state;
  }
  QLineEdit* Bar() { return dynamic_cast<QLineEdit*>(dialog->control(dialbar::kDialBar)); }
  QPushButton* CallButton() { return dynamic_cast<QPushButton*>(dialog->control(dialbar::kCallButton)); }
  // Moves both clocks on until the simulated line's state holds the text.
  bool UntilLine(const std::string& text) {
    return StepUntil(
        [&] {
          loop.Advance(100ms);
          Phonesim({"advance", "100"});
        },
        [&] { return LineState().find(text) != std::string::npos; });
  }
};

TEST_F(CallControlsOverPhonesim, TypeDialSendADigitHangUpAndTakeTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Phonesim({"far-end", "answer"}), 0);
  // The row in place of the module buttons; the batch-dial and internal-dial buttons only come
  // with their dialogs.
  EXPECT_EQ(Bar()->geometry(), QRect(122, 548, 554, 46));
  for (int module = 0; module < kModuleCount; ++module)
    EXPECT_FALSE(dialog->moduleButton(module)->isVisible()) << module;
  for (int id : {dialbar::kAntiDisturbButton, dialbar::kMeetingButton, dialbar::kCallButton, dialbar::kRedialButton})
    EXPECT_TRUE(dialog->control(id) && dialog->control(id)->isVisible()) << id;
  EXPECT_EQ(dialog->control(dialbar::kBatchDialButton), nullptr);
  EXPECT_EQ(dialog->control(dialbar::kInternalDialButton), nullptr);

  // Keys typed into the window land in the dial bar, also those a focused button lets pass.
  CallButton()->setFocus();
  QTest::keyClicks(dialog.get(), "555");
  QTest::keyClicks(CallButton(), "1234");
  EXPECT_EQ(Bar()->text(), "5551234");

  // The mouse gives the bar the focus: moved anywhere across its band, or a left button let go.
  const auto mouse = [this](QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent event(type, QPointF(at), QPointF(dialog->mapToGlobal(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.get(), &event);
  };
  CallButton()->setFocus();
  mouse(QEvent::MouseMove, QPoint(400, 300), Qt::NoButton);
  EXPECT_EQ(dialog->focusWidget(), CallButton());
  mouse(QEvent::MouseMove, QPoint(790, 560), Qt::NoButton);
  EXPECT_EQ(dialog->focusWidget(), Bar());
  CallButton()->setFocus();
  mouse(QEvent::MouseButtonRelease, QPoint(400, 300), Qt::RightButton);
  EXPECT_EQ(dialog->focusWidget(), CallButton());
  mouse(QEvent::MouseButtonRelease, QPoint(400, 300), Qt::LeftButton);
  EXPECT_EQ(dialog->focusWidget(), Bar());
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-dial-bar.png"));

  CallButton()->click();
  ASSERT_TRUE(UntilLine("dialled: 5551234\n")) << LineState();
  ASSERT_TRUE(observer().SelfLineUsing());

  // A digit during the call goes out at once; the bar keeps its text.
  const QString shown = Bar()->text();
  QTest::keyClick(Bar(), Qt::Key_9, Qt::NoModifier);
  EXPECT_EQ(Bar()->text(), shown);
  ASSERT_TRUE(UntilLine("dialled: 55512349\n")) << LineState();

  // The call button hangs up; the line's end also ends a meeting.
  dialog->SetMeetingActive(true);
  CallButton()->click();
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(50ms);
    return observer().HookState() == Observer::HookHungUp;
  }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Maindial");
  // Back on hook for longer than a hook flash: the call is over.
  ASSERT_TRUE(UntilLine("call: none\n")) << LineState();
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineIdle; }));
  EXPECT_FALSE(dialog->meetingActive());

  // With an empty bar it only takes the line.
  Bar()->clear();
  CallButton()->click();
  ASSERT_TRUE(UntilLine("line: held by the adapter\n")) << LineState();
  const std::string taken = LineState();
  EXPECT_NE(taken.find("dialled: \n"), std::string::npos) << taken;
  ASSERT_TRUE(PumpUntil([&] { return observer().HandFree(); }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Hangup");
  CallButton()->click();
  ASSERT_TRUE(UntilLine("line: free\n")) << LineState();
}

}  // namespace

TEST_F(CallControlsOverPhonesim, RowFollowsTheDialogsAndSettingsItIsLaidOutWith) {
  int batchRuns = 0;
  given.windows.batchDialTasks = [&] { ++batchRuns; };
  given.windows.internalDial = [] {};
  ASSERT_NO_FATAL_FAILURE(Start());
  // The adapter's line capture shows the record button once the row is laid out again.
  dialog->LayoutDialBar();
  const auto x = [this](int id) {
    QWidget* button = dialog->control(id);
    return button && button->isVisible() ? button->x() : -1;
  };
  EXPECT_EQ(x(dialbar::kInternalDialButton), 738);
  EXPECT_EQ(x(dialbar::kBatchDialButton), 684);
  EXPECT_EQ(x(dialbar::kRecordButton), 630);
  EXPECT_EQ(x(dialbar::kRedialButton), 576);
  EXPECT_EQ(x(dialbar::kCallButton), 522);
  EXPECT_EQ(Bar()->geometry(), QRect(122, 548, 392, 46));
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-row.png"));
  // The batch-dial button is enabled on hook and runs its dialog.
  auto* batch = dynamic_cast<QPushButton*>(dialog->control(dialbar::kBatchDialButton));
  ASSERT_TRUE(batch && batch->isEnabled());
  batch->click();
  EXPECT_EQ(batchRuns, 1);

  // Without the setting the button goes and the right side closes up.
  CurrentSettings().sp_showbatchdial = false;
  dialog->LayoutDialBar();
  EXPECT_EQ(dialog->control(dialbar::kBatchDialButton), nullptr);
  EXPECT_EQ(x(dialbar::kRecordButton), 684);
  EXPECT_EQ(x(dialbar::kCallButton), 576);
  EXPECT_EQ(Bar()->geometry(), QRect(122, 548, 446, 46));
}
