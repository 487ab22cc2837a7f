/*
 * Drives the settings dialog, its pages and the main window's way of opening it through real Qt
 * widgets, then checks what reaches the settings record. Tests usually prepare the record or the
 * function configuration first, because a dialog fills its controls when it opens. They then set
 * or click controls found by id, and compare the record, the scripted message boxes and the count
 * of announcements held by the sandbox. The About page tests build that page alone, over a
 * temporary program folder and a recording launcher. Two small device classes stand in for
 * hardware wherever a main window is created.
 */
#include "mainwnd/settings/system_setting_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/paths.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/settings/set_page_about.h"
#include "mainwnd/settings/set_page_base.h"
#include "mainwnd/settings/set_page_interface.h"
#include "mainwnd/settings/settings_dialog_fixture.h"
#include "mainwnd/settings_context.h"
#include "mainwnd/settings_sandbox.h"
#include "platform/msgwin/qt_loop.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_edit.h"
#include "ui/skinned_list.h"

namespace fs = std::filesystem;
using lindro::test::Control;
using lindro::test::ControlValue;
using lindro::test::Flag;
using lindro::test::Narrow;
using lindro::test::Row;
using lindro::test::SetControlValue;
using lindro::test::SettingsDialogTest;
using lindro::test::SettingsSandbox;

namespace {

using P = CSetPageBasePage;
// Each row pairs a control id with the text to enter and a reader that renders the matching record
// field as text. Because the reader's form matches the control's form, one table serves both
// directions: "600" is typed for the flash time, and the number 600 in the record reads back as
// "600". A new row needs a value that differs from the field's default.
const std::vector<Row>& GeneralRows() {
  static const std::vector<Row> rows{
      {P::kAutorun, "0", [](const SettingsRecord& r) { return Flag(r.sp_autorun); }},
      {P::kHideOnStart, "1", [](const SettingsRecord& r) { return Flag(r.sp_hideonstart); }},
      {P::kAlwaysOnTop, "1", [](const SettingsRecord& r) { return Flag(r.sp_alwaysontop); }},
      {P::kAreaCode, "0755", [](const SettingsRecord& r) { return Narrow(r.sp_localcode); }},
      {P::kNationCode, "0049", [](const SettingsRecord& r) { return Narrow(r.sp_ationcode); }},
      {P::kVirtualNumber, "17909", [](const SettingsRecord& r) { return Narrow(r.sp_virtualnum); }},
      {P::kInsideLength, "6", [](const SettingsRecord& r) { return QString::number(r.sp_insidephlen); }},
      {P::kOutsideDirect, "1", [](const SettingsRecord& r) { return Flag(r.sp_otdirectdial); }},
      {P::kOutsidePrefix, "0#", [](const SettingsRecord& r) { return Narrow(r.sp_outdialfristnum); }},
      {P::kOutsideWait, "700", [](const SettingsRecord& r) { return QString::number(r.sp_dwoutdialwait); }},
      {P::kFlashTime, "600", [](const SettingsRecord& r) { return QString::number(r.sp_redirectflashtime); }},
      {P::kShowMainOnCall, "0", [](const SettingsRecord& r) { return Flag(r.sp_showwinoncallin); }},
      {P::kShowSmallOnCall, "1", [](const SettingsRecord& r) { return Flag(r.sp_showsmallwinoncallin); }},
      {P::kShowCardOnCall, "1", [](const SettingsRecord& r) { return Flag(r.sp_showcardonincoming); }},
      {P::kShowMainOnDialOut, "0", [](const SettingsRecord& r) { return Flag(r.sp_showwinondialout); }},
      {P::kDisableParallel, "1", [](const SettingsRecord& r) { return Flag(r.sp_disableParallelDetect); }},
      {P::kCaptureMouse, "0", [](const SettingsRecord& r) { return Flag(r.sp_textcapturemouse); }},
      {P::kCaptureMouseCtrl, "1", [](const SettingsRecord& r) { return Flag(r.sp_textcapturemousectrl); }},
      {P::kCaptureHotKey, "1", [](const SettingsRecord& r) { return Flag(r.sp_textcapturehotkey); }},
      {CSetPageInterfacePage::kShowInternalDial, "0",
       [](const SettingsRecord& r) { return Flag(r.sp_showinternaldial); }},
      {CSetPageInterfacePage::kShowBatchDial, "0", [](const SettingsRecord& r) { return Flag(r.sp_showbatchdial); }},
  };
  return rows;
}

// Asks the pages in index order and returns the first that holds the control, so a row need not
// say which page it belongs to. An id that no page holds gives nullptr, which callers must check
// before using the page.
QWidget* PageOf(CSystemSettingDlg& dialog, int id) {
  for (int i = 0; i < dialog.PageCount(); ++i)
    if (Control(dialog.Page(i), id)) return dialog.Page(i);
  return nullptr;
}

TEST_F(SettingsDialogTest, EverySettingOfBothPagesGoesThroughApplyAndBackThroughLoad) {
  auto dialog = Open(0);
  for (const Row& row : GeneralRows()) {
    QWidget* page = PageOf(*dialog, row.id);
    ASSERT_TRUE(page) << row.id;
    // Every value differs from the default, so that Load shows a change.
    EXPECT_NE(row.setting(Record()), row.value) << row.id;
    SetControlValue(page, row.id, row.value);
  }
  // Applying waits until all rows are set on both pages, so the record is compared after the two
  // pages have written to it. A page that overwrote a field of the other would show up here.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(dialog->Page(i)->Apply());
  for (const Row& row : GeneralRows()) EXPECT_EQ(row.setting(Record()), row.value) << row.id;

  // The record is replaced behind the dialog's back while the controls still hold the typed
  // values. As each typed value was shown to differ from its default, a control that the reload
  // skipped would fail the comparison below.
  Record() = SettingsRecord();
  dialog->ReloadAllPages();
  for (const Row& row : GeneralRows())
    EXPECT_EQ(ControlValue(PageOf(*dialog, row.id), row.id), row.setting(Record())) << row.id;
}

TEST_F(SettingsDialogTest, OkMarksAndAnnouncesOnceAndCancelAfterEditsChangesNothing) {
  {
    auto dialog = Open(0);
    SetControlValue(dialog->Page(0), P::kAreaCode, "0755");
    // The snapshot is taken after typing and before the rejection, so the comparison covers what
    // reject() itself does to the record.
    const std::string before = SettingsSandbox::ArchiveBytes(Record());
    dialog->reject();
    EXPECT_EQ(dialog->result(), msgbox::kIdCancel);
    EXPECT_EQ(SettingsSandbox::ArchiveBytes(Record()), before);
    EXPECT_FALSE(sandbox_->Marked());
    // Cancelling announces as well. The counter belongs to the sandbox and runs on across both
    // dialogs of this test: 1 after the cancelled one, 2 after the accepted one.
    EXPECT_EQ(sandbox_->announced, 1);
  }
  auto dialog = Open(0);
  SetControlValue(dialog->Page(0), P::kAreaCode, "0755");
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_EQ(dialog->result(), msgbox::kIdOk);
  EXPECT_EQ(Record().sp_localcode, "0755");
  EXPECT_TRUE(sandbox_->Marked());
  EXPECT_EQ(sandbox_->announced, 2);
}

TEST_F(SettingsDialogTest, ResetThenCancelOrCloseGivesTheRecordBack) {
  // The Cancel button and closing the window must both end in the same restore, so the whole
  // sequence runs once for each.
  for (bool close : {false, true}) {
    Record().sp_localcode = "0755";
    Record().sp_skinname = L"default";
    // A length of 3 is chosen because the reset puts 4 there, which makes the reset visible before
    // the cancel takes it back to 3.
    Record().sp_insidephlen = 3;
    const std::string before = SettingsSandbox::ArchiveBytes(Record());
    auto dialog = Open(0);
    // Reset asks for confirmation. The scripted presenter hands out one queued answer per box and
    // falls back to OK when the queue is empty, so Yes has to be queued before the click.
    sandbox_->boxes->answers = {msgbox::kIdYes};
    Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kReset)->click();
    EXPECT_EQ(ControlValue(dialog->Page(0), P::kInsideLength), "4");
    // The reset goes straight into the record and not just into the controls. That is why
    // cancelling has to give back the earlier content instead of merely dropping the edits.
    EXPECT_EQ(Record().sp_insidephlen, 4u);
    if (close)
      dialog->close();
    else
      Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kCancel)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), msgbox::kIdCancel);
    EXPECT_EQ(SettingsSandbox::ArchiveBytes(Record()), before) << close;
    // The section counts as modified even though its bytes are the earlier ones again.
    EXPECT_TRUE(sandbox_->Marked());
  }
}

TEST_F(SettingsDialogTest, EndedFromOutsideAfterResetIsACancel) {
  Record().sp_insidephlen = 3;
  auto dialog = Open(0);
  sandbox_->boxes->answers = {msgbox::kIdYes};
  dialog->OnReset();
  // Calling done() directly goes past the Cancel button and close(). The restore from 4 to 3 must
  // therefore also happen on this route, and Qt's Rejected code must come out as kIdCancel.
  dialog->done(QDialog::Rejected);
  EXPECT_EQ(Record().sp_insidephlen, 3u);
  EXPECT_EQ(dialog->result(), msgbox::kIdCancel);
}

TEST_F(SettingsDialogTest, TheListSelectsThePagesAndTheLayoutFollowsTheRules) {
  auto dialog = Open(-1);
  EXPECT_EQ(dialog->objectName(), "3080");
  EXPECT_EQ(dialog->windowTitle(), "System Settings");
  EXPECT_EQ(dialog->PageTitles(), (std::vector<std::wstring>{L"General", L"UI Settings", L"IP Phone",
                                                             L"Voice and Rings", L"Storage and Backup", L"Telecom Service",
                                                             L"About"}));
  // Page -1 stands for the last page: with seven titles that is index 6, the About page, and the
  // list must have the same row selected.
  EXPECT_EQ(dialog->CurrentPage(), 6);
  auto* list = Control<SkinnedListBox>(dialog.get(), CSystemSettingDlg::kPageList);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->count(), 7);
  EXPECT_EQ(list->currentRow(), 6);
  // Changing the list's row is enough to switch pages. The pages are sibling children of the
  // dialog stacked on one rectangle, so exactly the selected one may be visible.
  list->setCurrentRow(1);
  EXPECT_EQ(dialog->CurrentPage(), 1);
  for (int i = 0; i < dialog->PageCount(); ++i) {
    EXPECT_EQ(dialog->Page(i)->isVisible(), i == 1) << i;
    EXPECT_EQ(dialog->Page(i)->geometry(), dialog->PageArea());
    EXPECT_EQ(dialog->Page(i)->parentWidget(), dialog.get());
  }
  const QRect placeholder = Control(dialog.get(), CSystemSettingDlg::kPageArea)->geometry();
  EXPECT_EQ(placeholder, dialog->PageArea());
  auto* reset = Control<SkinnedButton>(dialog.get(), CSystemSettingDlg::kReset);
  EXPECT_EQ(reset->SkinKey(), L"DefaultSetting");
  EXPECT_EQ(reset->geometry().top(), 29);
  EXPECT_EQ(reset->geometry().right(), dialog->PageArea().right());
  // The button takes its width from the skin's bitmap, so another skin image changes the expected
  // width along with it.
  EXPECT_EQ(reset->width(), GetSkinManager().GetBitmap(L"DefaultSetting").width());
  // Enter in a page closes nothing.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(dialog->Page(1), &enter);
  EXPECT_TRUE(dialog->isVisible());
  // Escape in a page cancels the dialog.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dialog->Page(1), &escape);
  // Lets queued events run before the visibility and the result are read.
  QApplication::processEvents();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), msgbox::kIdCancel);
}

TEST_F(SettingsDialogTest, EveryPageLiesInsideTheDialogWhateverTheDesktopsFont) {
  // A desktop font of other metrics than the skin's (a Chinese desktop's, say): the dialog and its
  // pages measure their layout in the font they draw with, so every control stays reachable.
  struct DesktopFont {
    // This member is initialised before the constructor body runs, so it holds the font from
    // before the change.
    QFont kept = QApplication::font();
    DesktopFont() {
      QFont wide(QStringLiteral("DejaVu Sans"));
      wide.setPixelSize(15);
      QApplication::setFont(wide);
    }
    // The object is declared before the dialog and so is destroyed after it: the dialog lives
    // entirely under the wide font, and later tests get the old one back even if this test leaves
    // early.
    ~DesktopFont() { QApplication::setFont(kept); }
  } desktop;
  auto dialog = Open(0);
  const QRect area = dialog->PageArea();
  EXPECT_TRUE(dialog->rect().contains(area));
  for (int i = 0; i < dialog->PageCount(); ++i) {
    // A control on an unselected page is not visible and would be skipped below, so each page has
    // to be brought to the front before it is measured.
    dialog->SelectPage(i);
    QApplication::processEvents();
    QWidget* page = dialog->Page(i);
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!control->isVisible()) continue;
      // The control's position is relative to its page, while the page area is in dialog
      // coordinates. Without the mapping the two rectangles could not be compared.
      const QRect placed(control->mapTo(dialog.get(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(area.contains(placed)) << "page " << i << " control " << control->objectName().toStdString() << " at "
                                         << placed.y() << "+" << placed.height() << " below " << area.bottom();
    }
  }
}

TEST_F(SettingsDialogTest, ADialogGrowsToThePageThatReachesBelowItsArea) {
  // Built directly instead of through Open, because the extra row must be on its page before the
  // dialog is first shown and sizes itself.
  auto dialog = std::make_unique<CSystemSettingDlg>(0, Context(), nullptr);
  const int height = 458;
  // A page with one more row than the area holds (a text that takes two lines in a language).
  auto* extra = new QCheckBox(QStringLiteral("One more row"), dialog->Page(2));
  // The row spans y 400 to 419 of the page, and the dialog has to become higher than 458 to hold
  // it.
  extra->setGeometry(16, 400, 200, 20);
  dialog->show();
  QApplication::processEvents();
  // Read after show(), since the area may have grown together with the dialog.
  const QRect area = dialog->PageArea();
  EXPECT_GT(dialog->height(), height);
  dialog->SelectPage(2);
  EXPECT_TRUE(area.contains(QRect(extra->mapTo(dialog.get(), QPoint(0, 0)), extra->size())));
  // The buttons stay below the pages, inside the dialog.
  for (int id : {CSystemSettingDlg::kOk, CSystemSettingDlg::kCancel}) {
    QWidget* button = Control(dialog.get(), id);
    EXPECT_GT(button->y(), area.bottom()) << id;
    EXPECT_LE(button->geometry().bottom(), dialog->height()) << id;
  }
}

TEST_F(SettingsDialogTest, GeneralRulesOfTheNumbers) {
  auto dialog = Open(0);
  QWidget* page = dialog->Page(0);
  // The up-down control: its up arrow at 8 stays 8, its down arrow at 1 stays 1.
  auto arrows = Control(page, P::kInsideLengthSpin)->findChildren<QToolButton*>();
  ASSERT_EQ(arrows.size(), 2);
  // The order in which findChildren returns the two buttons is not relied on; the arrow type
  // decides which is up, and the other one is down.
  QToolButton* up = arrows[0]->arrowType() == Qt::UpArrow ? arrows[0] : arrows[1];
  QToolButton* down = up == arrows[0] ? arrows[1] : arrows[0];
  SetControlValue(page, P::kInsideLength, "7");
  up->click();
  EXPECT_EQ(ControlValue(page, P::kInsideLength), "8");
  up->click();
  EXPECT_EQ(ControlValue(page, P::kInsideLength), "8");
  SetControlValue(page, P::kInsideLength, "1");
  down->click();
  EXPECT_EQ(ControlValue(page, P::kInsideLength), "1");

  // The flash time is pulled into its range when the field loses the focus.
  auto* flash = Control<SkinnedComboBox>(page, P::kFlashTime);
  // The three cases lie below, above and inside the range: 12 rises to 50, 2000 falls to 1500, and
  // 700 stays. The last one is still in the field when the page is applied, hence the 700 in the
  // record.
  for (auto [typed, held] : {std::pair{"12", "50"}, {"2000", "1500"}, {"700", "700"}}) {
    flash->setEditText(QString::fromLatin1(typed));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The event is sent by hand, so the correction runs without any real change of focus.
    QApplication::sendEvent(flash, &out);
    EXPECT_EQ(flash->currentText(), QString::fromLatin1(held));
  }
  EXPECT_TRUE(dialog->Page(0)->Apply());
  EXPECT_EQ(Record().sp_redirectflashtime, 700);

  // The outside-line prefix takes dial characters and is stored upper-cased.
  auto* prefix = Control<CLimitedEdit>(page, P::kOutsidePrefix);
  prefix->setText("9p");
  EXPECT_TRUE(dialog->Page(0)->Apply());
  EXPECT_EQ(Record().sp_outdialfristnum, "9P");

  // A number that does not parse refuses the page with the class library's message.
  SetControlValue(page, P::kOutsideWait, "");
  EXPECT_FALSE(dialog->Page(0)->Apply());
  // Stops the test here if no box was shown, since back() on an empty vector is undefined.
  ASSERT_FALSE(sandbox_->boxes->shown.empty());
  EXPECT_EQ(sandbox_->boxes->shown.back().text, L"Please enter an integer.");
}

TEST_F(SettingsDialogTest, GeneralCouplingsAndTheOutsidePrefixRule) {
  // The starting state must be in the record before the dialog opens, because the check boxes are
  // filled from it.
  Record().sp_showwinoncallin = false;
  Record().sp_showsmallwinoncallin = true;
  Record().sp_showcardonincoming = false;
  Record().sp_otdirectdial = false;
  auto dialog = Open(0);
  QWidget* page = dialog->Page(0);
  // A real click is needed so that the page's click handling runs. Turning on the card also turns
  // on the main window and turns off the small window, so 0/1/0 for main, small and card becomes
  // 1/0/1.
  Control<QCheckBox>(page, P::kShowCardOnCall)->click();
  EXPECT_EQ(ControlValue(page, P::kShowMainOnCall), "1");
  EXPECT_EQ(ControlValue(page, P::kShowSmallOnCall), "0");
  EXPECT_EQ(ControlValue(page, P::kShowCardOnCall), "1");

  EXPECT_TRUE(Control(page, P::kCaptureMouseCtrl)->isEnabled());
  // Choosing the hot key clears mouse capture, and with mouse capture off its Ctrl option has
  // nothing to modify and is disabled.
  Control<QCheckBox>(page, P::kCaptureHotKey)->click();
  EXPECT_EQ(ControlValue(page, P::kCaptureMouse), "0");
  EXPECT_FALSE(Control(page, P::kCaptureMouseCtrl)->isEnabled());

  for (int id : {P::kPrefixLabel, P::kOutsidePrefix, P::kOutsideWait, P::kWaitLabel, P::kWaitUnitLabel})
    EXPECT_FALSE(Control(page, id)->isEnabled()) << id;
  Control<QCheckBox>(page, P::kOutsideDirect)->click();
  for (int id : {P::kPrefixLabel, P::kOutsidePrefix, P::kOutsideWait, P::kWaitLabel, P::kWaitUnitLabel})
    EXPECT_TRUE(Control(page, id)->isEnabled()) << id;
}

TEST_F(SettingsDialogTest, GeneralHidesCaptureAndServiceControlsByTheSwitches) {
  SettingsDialogContext context = Context();
  context.switches.textCapture = false;
  context.switches.smsStore = false;
  auto dialog = Open(0, context);
  QWidget* page = dialog->Page(0);
  // isHidden() tells whether the control itself was hidden, whatever the state of its page, so it
  // separates a switched-off control from one on a page that is not in front.
  for (int id : {P::kCaptureMouse, P::kCaptureMouseCtrl, P::kCaptureHotKey, P::kVirtualNumber, P::kServiceGroup})
    EXPECT_TRUE(Control(page, id)->isHidden()) << id;
  EXPECT_FALSE(Control(page, P::kAreaCode)->isHidden());
  auto shown = Open(0);
  for (int id : {P::kCaptureMouse, P::kVirtualNumber}) EXPECT_FALSE(Control(shown->Page(0), id)->isHidden()) << id;
}

class HandsetDevice : public Logic::Phone::Driver::Dummy {
 public:
  // Changes the capability flag and notifies nobody. A test has to send the device event itself
  // before a page looks again.
  void SetHandset(bool on) { capability_.hasHandset = on; }
};

class OneDeviceRegistry : public Logic::Phone::Driver::IDeviceRegistry {
 public:
  // Returns an empty connection and drops the slot, so no device event ever reaches a listener
  // through this registry.
  Logic::DeviceEventConnection ConnectDeviceEvent(EventSlot) override { return {}; }
  // Hands out a reference to the registry's own member, so the registry must outlive the main
  // window that uses it. The tests declare it first for that reason.
  Logic::Phone::Driver::IDevice& GetCurrentDevice() override { return device; }
  bool PostDeviceEvent(const Logic::Phone::Driver::Event&) override { return false; }
  Logic::DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()>) override { return {}; }
  void RescanDevices() override {}
  void RemoveAllDevices() override {}
  HandsetDevice device;
};

TEST_F(SettingsDialogTest, ParallelDetectionFollowsTheCurrentDeviceOfTheMainWindow) {
  platform::msgwin::QtLoop loop;
  OneDeviceRegistry registry;
  MainDialogServices services;
  services.listenForLocalCommands = false;
  CLindroDlg main(services, registry);
  auto dialog = Open(0, MainWindowSettingsContext());
  QWidget* page = dialog->Page(0);
  const auto& registered = main.registeredDialogs();
  // The page itself, not the dialog, is entered among the main window's registered dialogs.
  EXPECT_NE(std::find(registered.begin(), registered.end(), page), registered.end());
  EXPECT_FALSE(Control(page, P::kDisableParallel)->isEnabled());
  registry.device.SetHandset(true);
  // Qt takes ownership of a posted event, so it must be created with new. Delivery happens in
  // processEvents below, and only then does the page see the handset and enable the check box.
  QCoreApplication::postEvent(page, new QEvent(static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)));
  QApplication::processEvents();
  EXPECT_TRUE(Control(page, P::kDisableParallel)->isEnabled());
  dialog.reset();
  // Destroying the dialog must take its page off the list, or the main window would keep a
  // dangling pointer. Just the main window's own entry remains.
  EXPECT_EQ(main.registeredDialogs(), std::vector<QWidget*>{&main});
}

TEST_F(SettingsDialogTest, UiSettingsKeepTheSkinWithoutASelectionAndHideAbsentButtons) {
  // Written before the dialog opens. The list names internaldial but not batchdial, so the first
  // check box shows and the second is hidden.
  WriteFuncCfg("[Functions]\nMainButtons=nobother,dial,internaldial\n");
  Record().sp_skinname = L"gone";
  Record().sp_showbatchdial = true;
  auto dialog = Open(1);
  QWidget* page = dialog->Page(1);
  EXPECT_TRUE(Control(page, CSetPageInterfacePage::kShowBatchDial)->isHidden());
  EXPECT_FALSE(Control(page, CSetPageInterfacePage::kShowInternalDial)->isHidden());
  auto* skins = Control<SkinnedComboBox>(page, CSetPageInterfacePage::kSkinList);
  // The record names a skin that is not in the list, so nothing is selected. OK must then leave
  // the name alone, and the hidden check box must keep its stored true.
  EXPECT_EQ(skins->currentIndex(), -1);
  EXPECT_EQ(skins->count(), static_cast<int>(SkinManager::ListSkins().size()));
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_EQ(Record().sp_skinname, L"gone");
  EXPECT_TRUE(Record().sp_showbatchdial);
}

TEST_F(SettingsDialogTest, UiSettingsLoadPutsTheRecordsSkinOnAndApplyStoresTheChoice) {
  auto dialog = Open(1);
  auto* skins = Control<SkinnedComboBox>(dialog->Page(1), CSetPageInterfacePage::kSkinList);
  EXPECT_EQ(skins->currentIndex(), 0);
  // The combo box shows the skin's display title, whereas Apply stores its name, "default".
  EXPECT_EQ(skins->currentText().toStdWString(), SkinNode(L"default").GetDisplayTitle());
  EXPECT_TRUE(dialog->Page(1)->Apply());
  EXPECT_EQ(Record().sp_skinname, L"default");
}

// The About page in a program folder of its own.
class AboutPageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    // Replaces the launcher with one that records the last argument, the file or address to open,
    // and reports success, so nothing is started. It captures this fixture, so TearDown must put
    // the previous launcher back.
    previousLauncher_ = platform::shell::SetLauncher([this](const std::vector<std::string>& argv) {
      launched.push_back(argv.back());
      return platform::shell::LaunchResult{true, 0};
    });
  }
  void TearDown() override {
    platform::shell::SetLauncher(previousLauncher_);
    SettingsDialogTest::TearDown();
  }
  // Builds the page without a dialog around it. Files and configuration have to be in place before
  // the call: tests make a new page after changing them.
  std::unique_ptr<CSetPageAboutPage> MakePage() {
    auto page = std::make_unique<CSetPageAboutPage>();
    page->EnsureInitialised();
    return page;
  }

  lindro::test::TempDir program_;
  // Uses program_ in its initialiser and so must stay declared after it. Members are destroyed in
  // reverse order, so the variable's guard goes before the folder does.
  lindro::test::ScopedEnv appDir_{"LINDRO_APP_DIR", program_.path().string()};
  platform::shell::Launcher previousLauncher_;
  std::vector<std::string> launched;
};

TEST_F(AboutPageTest, TheReadmeOfTheLanguageWithCrLfOrNothing) {
  EXPECT_EQ(MakePage()->ReadmeText(), L"");
  std::ofstream(program_ / "Readme.txt") << "plain\n";
  const std::string localized = "Readme-" + std::to_string(GetLanguageManager().LanguageId()) + ".txt";
  // Mixes a bare line feed, a CR LF pair and a last line without an ending. The plain Readme.txt
  // exists too, so the text also proves that the file with the language id wins.
  std::ofstream(program_ / localized) << "first\nsecond\r\nthird";
  auto page = MakePage();
  EXPECT_EQ(page->ReadmeText(), L"first\r\nsecond\r\nthird");
  // QPlainTextEdit reports its lines with bare line feeds, so the widget's text differs from
  // ReadmeText() in the line ends.
  EXPECT_EQ(Control<QPlainTextEdit>(page.get(), CSetPageAboutPage::kReadme)->toPlainText(), "first\nsecond\nthird");
  EXPECT_TRUE(page->Load());
  EXPECT_TRUE(page->Apply());
  EXPECT_EQ(page->ReadmeText(), L"first\r\nsecond\r\nthird");
}

TEST_F(AboutPageTest, TheHelpButtonShowsOnlyWithAHelpFile) {
  WriteFuncCfg("[ExtParam]\nHelpFileName=Manual\n");
  EXPECT_TRUE(Control(MakePage().get(), CSetPageAboutPage::kHelp)->isHidden());
  std::ofstream(program_ / "Manual.chm") << "help";
  auto page = MakePage();
  EXPECT_FALSE(Control(page.get(), CSetPageAboutPage::kHelp)->isHidden());
  Control<QAbstractButton>(page.get(), CSetPageAboutPage::kHelp)->click();
  ASSERT_EQ(launched.size(), 1u);
  // The configured name has no extension; the page adds .chm. Just the file name is compared, as
  // the folder is a temporary one.
  EXPECT_EQ(fs::path(launched[0]).filename(), "Manual.chm");
}

TEST_F(AboutPageTest, TwoClicksWithinTheDelayOpenTheDownloadPageOnce) {
  WriteFuncCfg("[ExtParam]\nDownloadUrl=https://example.com/get\n");
  auto page = MakePage();
  auto* download = Control<QAbstractButton>(page.get(), CSetPageAboutPage::kDownload);
  download->click();
  download->click();
  EXPECT_TRUE(page->DownloadPending());
  EXPECT_TRUE(launched.empty());
  // The timer is fired by hand, so the test need not wait. The first call opens the page and
  // clears the pending state; the second finds nothing pending and opens nothing, which leaves one
  // launch for two clicks.
  page->OnTimer(CSetPageAboutPage::kDownloadTimer);
  page->OnTimer(CSetPageAboutPage::kDownloadTimer);
  EXPECT_EQ(launched, std::vector<std::string>{"https://example.com/get"});
  EXPECT_FALSE(page->DownloadPending());
}

TEST_F(AboutPageTest, WithoutADownloadAddressNothingOpens) {
  auto page = MakePage();
  page->OnDownload();
  page->OnTimer(CSetPageAboutPage::kDownloadTimer);
  EXPECT_TRUE(launched.empty());
}

TEST_F(SettingsDialogTest, TheMainWindowOpensTheDialogAtItsPage) {
  platform::msgwin::QtLoop loop;
  OneDeviceRegistry registry;
  MainDialogServices services;
  services.listenForLocalCommands = false;
  InstallSettingsDialog(services.windows);
  CLindroDlg main(services, registry);
  // The starting values differ on purpose: if the callback never finds a dialog, -2 and -1 fail
  // the comparison.
  int shownPage = -2, lastPage = -1;
  // Queued before the call below, which does not return until the dialog ends. The callback runs
  // inside the dialog's event loop, notes the page and rejects the dialog, which lets the call
  // return.
  QTimer::singleShot(0, [&shownPage, &lastPage] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<CSystemSettingDlg*>(window); dialog && dialog->isVisible()) {
        shownPage = dialog->CurrentPage();
        lastPage = dialog->PageCount() - 1;
        dialog->reject();
      }
  });
  main.OpenSettingsDialog(-1);
  EXPECT_EQ(shownPage, lastPage);
  EXPECT_GT(lastPage, 0);
}

TEST_F(SettingsDialogTest, NoDialogOpensOnceTheMainWindowIsShuttingDown) {
  platform::msgwin::QtLoop loop;
  OneDeviceRegistry registry;
  MainDialogServices services;
  services.listenForLocalCommands = false;
  int runs = 0;
  // A counter takes the place of the real dialog, so the test sees whether the main window tries
  // to open one at all.
  services.windows.settingsDialog = [&runs](int) {
    ++runs;
    return false;
  };
  CLindroDlg main(services, registry);
  main.OpenSettingsDialog(0);
  EXPECT_EQ(runs, 1);
  main.OnEndSession(true);
  // Ending the session completes through the event loop, so the test runs events until the main
  // window has its result or the deadline passes. The count must then stay at 1.
  EXPECT_TRUE(QTest::qWaitFor([&main] { return main.result() == QDialog::Accepted; }, lindro::test::kEventDeadlineMs));
  main.OpenSettingsDialog(0);
  EXPECT_EQ(runs, 1);
}

TEST_F(SettingsDialogTest, ThePagesDrawWithTheSkinAndTheReadMeScrolls) {
  const struct {
    int page;
    const char* file;
  } shots[] = {{0, "settings-general.png"}, {1, "settings-ui.png"}, {2, "settings-ip-phone.png"}, {-1, "settings-about.png"}};
  for (const auto& shot : shots) {
    auto dialog = Open(shot.page);
    EXPECT_TRUE(SaveScreenshot(*dialog, shot.file));
    if (shot.page == -1) {
      // The shipped read-me is longer than the page: it scrolls.
      auto* text = Control<QPlainTextEdit>(dialog->Page(dialog->CurrentPage()), CSetPageAboutPage::kReadme);
      EXPECT_TRUE(text->verticalScrollBar()->isVisible());
      EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    }
  }
  // GoogleTest evaluates the streamed message only when the check fails, so front() is reached
  // only with at least one fallback in the list.
  EXPECT_TRUE(observer_.fallbacks.empty())
      << std::string(observer_.fallbacks.front().begin(), observer_.fallbacks.front().end());
}

}  // namespace
