/*
 * Tests the keyboard shortcuts of the main dialog at two levels. The table is asked directly which
 * command belongs to a key and its modifiers. Then real Qt key events are sent to a line edit, and
 * a recording main dialog shows which of them became commands and which went on to the edit. The
 * recorder is the process-wide main dialog for as long as it lives, so the tests also cover the
 * time when there is none.
 */
#include "mainwnd/accelerators.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

#include "app/main_dialog.h"
#include "mainwnd/qt_app.h"

namespace {

TEST(AcceleratorTable, KeysWithExactlyTheirModifiers) {
  using A = Accelerator;
  // The modifiers must match exactly: Alt with '1' gives 40001, but Alt and Control together give
  // nothing. Letters match in both cases, and '0' comes after '9' as 40010.
  struct Case {
    char key;
    uint8_t modifiers;
    std::optional<int32_t> command;
  };
  const std::vector<Case> cases = {
      {'1', A::kAlt, 40001}, {'9', A::kAlt, 40009},        {'0', A::kAlt, 40010},  {'F', A::kControl, 40021},
      {'f', A::kControl, 40021}, {'D', A::kAlt, 40022},    {'d', A::kAlt, 40022},  {'1', 0, std::nullopt},
      {'1', A::kControl, std::nullopt}, {'1', A::kAlt | A::kControl, std::nullopt}, {'F', A::kAlt, std::nullopt},
      {'D', A::kControl, std::nullopt}, {'X', A::kAlt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindAcceleratorCommand(c.key, c.modifiers), c.command) << c.key << " " << int(c.modifiers);
}

class RecordingMainDialog : public IMainDialog {
 public:
  // Becomes the main dialog on construction and clears the place on destruction, so two of these
  // must not overlap.
  RecordingMainDialog() { SetMainDialogInstance(this); }
  ~RecordingMainDialog() override { SetMainDialogInstance(nullptr); }
  int DoModal() override { return 0; }
  void OnCommand(int32_t commandId) override { commands.push_back(commandId); }
  void OnEndSession(bool) override {}
  std::vector<int32_t> commands;
};

TEST(Accelerators, ReachTheMainDialogFromANestedModalDialogAndGoNowhereElse) {
  lindro::test::QtApp();
  InstallAccelerators();
  RecordingMainDialog main;

  QDialog nested;
  auto* edit = new QLineEdit(&nested);
  // exec blocks until the dialog closes. The zero timer fires once its event loop runs, so the
  // keys are pressed while the nested dialog is modal.
  QTimer::singleShot(0, &nested, [&] {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_1, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_0, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_D, Qt::AltModifier);
    // A digit of the number pad is the digit.
    QTest::keyClick(edit, Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier);
    // Not in the table: they reach the edit as usual (which types their "1").
    QTest::keyClick(edit, Qt::Key_1, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClicks(edit, "12d");
    nested.done(QDialog::Accepted);
  });
  nested.exec();

  // 40002 stands last because the number pad's 2 was pressed last. The press with Alt and Shift
  // adds no command.
  EXPECT_EQ(main.commands, (std::vector<int32_t>{40001, 40010, 40021, 40022, 40002}));
  // The first "1" comes from the press with Alt and Shift, and "12d" from the plain keys.
  EXPECT_EQ(edit->text(), "112d");
}

TEST(Accelerators, ClaimTheShortcutStepOnlyWhileAMainDialogRuns) {
  lindro::test::QtApp();
  InstallAccelerators();
  QLineEdit edit;
  {
    RecordingMainDialog main;
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_D, Qt::AltModifier);
    // A new key event starts out accepted, so without this the check below would pass whatever the
    // filter did.
    override.ignore();
    QCoreApplication::sendEvent(&edit, &override);
    // Taken as a key press, so that no shortcut of the window fires; the command comes with the
    // key press itself.
    EXPECT_TRUE(override.isAccepted());
    EXPECT_TRUE(main.commands.empty());
  }
  // Without a main dialog the key is the window's own.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_D, Qt::AltModifier);
  // Cleared again, so that staying ignored shows that nobody claimed the key.
  override.ignore();
  QCoreApplication::sendEvent(&edit, &override);
  EXPECT_FALSE(override.isAccepted());
}

}  // namespace
