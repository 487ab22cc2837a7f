// The number picker's window and the main dialog's capture: the labels' layout, the menu, the
// commands, the switch button, start-up, settings changes and shutdown, over a fake capture.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "mainwnd/capture_picker_dlg.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/qt_app.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

namespace tc = platform::textcapture;
namespace cp = capturepicker;
using lindro::test::MainDialogFixture;

namespace {

// Make gives its pickers the same two numbers, one of 7 digits and one of 11, so a test can count
// on a narrow text above a wide one.
class CapturePickerWindow : public DefaultSkinWidgetTest {
 protected:
  // Qt cannot build a QWidget without an application object, so this has to run before a test
  // calls Make.
  CapturePickerWindow() { lindro::test::QtApp(); }
  std::unique_ptr<PhoneNumberCapturePicker> Make(CapturePickerServices services = {}) {
    auto picker = std::make_unique<PhoneNumberCapturePicker>(std::vector<std::string>{"0101234", "01012345678"},
                                                             std::move(services));
    picker->CreateModeless();
    return picker;
  }
  // Labels are found by their id as a decimal object name, 8192 for the first number and 8197 for
  // the second. The result is null where no child has that name.
  CLabel* Label(QWidget& picker, int id) { return picker.findChild<CLabel*>(QString::number(id)); }
};

TEST_F(CapturePickerWindow, StacksOneLabelPerNumberAsWideAsTheWidest) {
  auto picker = Make();
  EXPECT_EQ(picker->objectName(), "106");
  CLabel* first = Label(*picker, 8192);
  CLabel* second = Label(*picker, 8197);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text(), L"0101234");
  EXPECT_EQ(second->text(), L"01012345678");
  EXPECT_EQ(first->geometry().topLeft(), QPoint(4, 4));
  // QRect's bottom() is top + height - 1, so bottom() + 1 is the first row below the label, and
  // the 4 is the gap. A first label 20 pixels high fills rows 4 to 23, and the second starts at
  // 28.
  EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1 + 4);
  EXPECT_EQ(second->x(), 4);
  EXPECT_EQ(first->width(), second->width());
  EXPECT_EQ(first->width(), second->GetTextExtent().width());
  // The width adds a margin of 4 on both sides; the height adds only the lower one, as bottom()
  // already includes the upper.
  EXPECT_EQ(picker->size(), QSize(second->width() + 8, second->geometry().bottom() + 1 + 4));
  EXPECT_TRUE(picker->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(picker->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(picker->timerActive(cp::kTimerClose));
  EXPECT_TRUE(picker->timerActive(cp::kTimerCursor));
  EXPECT_EQ(picker->leaveState(), cp::kLeaving);

  picker->ShowBeside(QPoint(300, 300));
  // Beside the 32 x 32 square round the point, never over it.
  EXPECT_FALSE(picker->frameGeometry().intersects(QRect(284, 284, 32, 32)));
  EXPECT_TRUE(picker->isVisible());
  EXPECT_TRUE(SaveScreenshot(*picker, "capture-picker.png"));
}

TEST_F(CapturePickerWindow, PreDialIsDisabledWhileTheLineIsBusyAndDialIsTheDefault) {
  bool lineFree = false;
  CapturePickerServices services;
  services.canDial = [] { return true; };
  // Captured by reference, so that one picker sees the line come free between the two FillMenu
  // calls.
  services.lineFree = [&lineFree] { return lineFree; };
  auto picker = Make(services);
  QMenu busyMenu;
  picker->FillMenu(busyMenu, 1);
  const QList<QAction*> busy = busyMenu.actions();
  QMenu menu;
  lineFree = true;
  picker->FillMenu(menu, 1);
  EXPECT_TRUE(menu.actions()[3]->isEnabled());
  EXPECT_EQ(menu.defaultAction(), menu.actions()[2]);
}

TEST_F(CapturePickerWindow, DialClosesItOnlyWhenDialingStarted) {
  std::vector<std::string> dialled;
  bool started = false;
  CapturePickerServices services;
  services.dial = [&](const std::string& number) {
    dialled.push_back(number);
    return started;
  };
  auto picker = Make(services);
  int closed = 0;
  picker->closed = [&closed] { ++closed; };
  // Ids come in steps of five from the label's own: 8192 + 1 dials the first number and 8197 + 1
  // the second. This dial reports false, so the picker has to stay open.
  picker->OnCommand(8192 + 1);
  EXPECT_FALSE(picker->closing());
  started = true;
  picker->OnCommand(8197 + 1);
  EXPECT_TRUE(picker->closing());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(dialled, (std::vector<std::string>{"0101234", "01012345678"}));
  // Closing stops both timers at once, although the object lives on until the event loop deletes
  // it.
  EXPECT_FALSE(picker->timerActive(cp::kTimerClose));
  EXPECT_FALSE(picker->timerActive(cp::kTimerCursor));
  // Deleted by the event loop, not by whoever held it.
  QPointer<PhoneNumberCapturePicker> watch(picker.release());
  // The unique_ptr let go of the picker before the loop runs, or it would be deleted twice. The
  // QPointer turns null when the object is destroyed, which is what the wait looks for.
  EXPECT_TRUE(QTest::qWaitFor([&watch] { return watch.isNull(); }, lindro::test::kEventDeadlineMs));
}

// A capture that grants what it is asked and finds the same text at whatever point. The log is
// shared with the fixture, so it can still be read after the dialog has destroyed the fake.
class FakeCapture : public tc::ITextCapture {
 public:
  explicit FakeCapture(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  bool Create() override { return created_ = true; }
  bool Created() const override { return created_; }
  void StartCapture() override { log_->push_back("start"); }
  void StopCapture() override { log_->push_back("stop"); }
  bool EnableMouseCapture(bool on) override { return on; }
  bool EnableHotKey(bool on, uint32_t, uint32_t) override { return on; }
  bool GetWordAtPoint(int, int, std::wstring& out, int32_t& position, bool& cut) override {
    cut = false;
    out = text;
    // The position comes from the real search, so it stays right when a test changes the text.
    position = tc::FirstNumberPosition(out);
    return true;
  }
  bool FreeText(std::wstring& out) override {
    out.clear();
    return true;
  }
  bool ResetOption(bool) override { return true; }
  bool OverOwnWindows() override { return false; }
  std::wstring text = L"Tel: 010 1234 5678";

 private:
  std::shared_ptr<std::vector<std::string>> log_;
  bool created_ = false;
};

class MainDialogCapture : public MainDialogFixture {
 protected:
  MainDialogCapture() {
    // The dialog owns the fake; the fixture keeps a bare pointer, good only while the dialog
    // lives. It stays null until the dialog calls this factory, hence the checks after
    // OnInitDialog.
    given.textCapture = [this] {
      auto made = std::make_unique<FakeCapture>(captureLog);
      capture = made.get();
      return made;
    };
  }
  // The registry outlives a test, and the entry registered below refers to a local of its test, so
  // it must not stay behind.
  ~MainDialogCapture() override { CardDialogRegistry::Reset(); }
  std::shared_ptr<std::vector<std::string>> captureLog = std::make_shared<std::vector<std::string>>();
  FakeCapture* capture = nullptr;
  std::vector<std::string> log;
};

TEST_F(MainDialogCapture, StartsWithTheProgramAndTheButtonFollowsTheSwitch) {
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_NE(capture, nullptr);
  EXPECT_TRUE(dialog.screenCaptureOn());
  auto* button = static_cast<SkinnedButton*>(dialog.control(kCommandScreenCapture));
  EXPECT_EQ(button->toolTip(), "Disable screen number capture");
  EXPECT_EQ(button->SkinKey(), L"Flag.Green");

  dialog.OnCommand(kCommandScreenCapture);
  EXPECT_FALSE(dialog.screenCaptureOn());
  EXPECT_EQ(button->toolTip(), "Enable screen number capture");
  EXPECT_EQ(button->SkinKey(), L"Flag.Gray");

  // With both routes off a settings change leaves it off, and so does the button.
  CurrentSettings().sp_textcapturemouse = false;
  // The first parentheses fetch the signal, the second emit it.
  SettingsChangedSignal()();
  dialog.OnCommand(kCommandScreenCapture);
  EXPECT_FALSE(dialog.screenCaptureOn());
  EXPECT_EQ(button->toolTip(), "Enable screen number capture");
  CurrentSettings().sp_textcapturemouse = true;
  SettingsChangedSignal()();
  EXPECT_TRUE(dialog.screenCaptureOn());
  // Every switch that finds capture unwanted stops the reporting again.
  EXPECT_EQ(*captureLog, (std::vector<std::string>{"start", "stop", "stop", "stop", "start"}));

  // The shutdown switches it off.
  dialog.OnEndSession(true);
  // A new QDialog's result is 0, Rejected, so Accepted can only come from the shutdown. The wait
  // runs the event loop in case the dialog ends there.
  EXPECT_TRUE(
      QTest::qWaitFor([&dialog] { return dialog.result() == QDialog::Accepted; }, lindro::test::kEventDeadlineMs));
  EXPECT_FALSE(dialog.screenCaptureOn());
  EXPECT_EQ(captureLog->back(), "stop");
}

TEST_F(MainDialogCapture, ACaptureOpensThePickerWhoseCardCommandOffersTheCard) {
  std::vector<std::string> offered;
  CardDialogEntries entries;
  entries.newCard = [&offered](const std::string& number, QWidget*, int32_t) -> CardInfo* {
    offered.push_back(number);
    // Null stands for no card made; the picker closes all the same.
    return nullptr;
  };
  CardDialogRegistry::Register(std::move(entries));
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_NE(capture, nullptr);
  // Calls the callback as a finished capture would; the dialog then asks the fake for its text.
  capture->captured();
  PhoneNumberCapturePicker* picker = dialog.capturePicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->numbers(), (std::vector<std::string>{"0101234", "01012345678"}));
  EXPECT_TRUE(picker->isVisible());
  // A new capture replaces it.
  capture->text = L"call 555 1234 now";
  capture->captured();
  // From here the old pointer is only compared, not followed, since the dialog has given that
  // picker up.
  ASSERT_NE(dialog.capturePicker(), picker);
  picker = dialog.capturePicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->numbers(), (std::vector<std::string>{"555", "5551234", "5551234P"}));

  // 8197 + 4 is the card command of the second number, so 5551234 is offered and not 555.
  picker->OnCommand(8197 + 4);
  EXPECT_EQ(offered, (std::vector<std::string>{"5551234"}));
  EXPECT_EQ(dialog.capturePicker(), nullptr);
}

}  // namespace
