// The dial bar and the call button of the main dialog over the real phone logic and the simulated
// adapter: what is typed and clicked reaches the simulated line.
#include <QLineEdit>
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
    return PumpUntil([&] {
      loop.Advance(100ms);
      Phonesim({"advance", "100"});
      return LineState().find(text) != std::string::npos;
    });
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
  dialog->meetingActive_ = true;
  CallButton()->click();
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(50ms);
    return observer().HookState() == Observer::HookHungUp;
  }));
  EXPECT_EQ(Button(facectl::kCallButton)->SkinKey(), L"Maindial");
  // Back on hook for longer than a hook flash: the call is over.
  ASSERT_TRUE(UntilLine("call: none\n")) << LineState();
  ASSERT_TRUE(PumpUntil([&] { return observer().LineState() == Observer::LineIdle; }));
  EXPECT_FALSE(dialog->meetingActive_);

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
