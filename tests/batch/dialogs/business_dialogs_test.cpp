// The business assistant's window and its three dialogs, offscreen over the default skin; each is
// pictured into build/screenshots.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "batch/dialogs/business_assistant_dlg.h"
#include "mainwnd/busi_notify_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/module_switching.h"
#include "mainwnd/qt_app.h"
#include "platform/codepage/codepage.h"
#include "tests/mainwnd/settings_sandbox.h"
#include "ui/browser.h"
#include "ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/skinned_combo.h"

namespace {

namespace fs = std::filesystem;
using namespace lindro::test;

// The main window's side: the assistant has no slot among its side panels.
class FrameHost final : public IModuleFrameHost {
 public:
  // Returns no panel and counts the request; the layout test expects the count to stay at zero.
  QWidget* CreateCallerPanel(QWidget*) override {
    ++panels;
    return nullptr;
  }
  void RegisterModulePanels(QWidget*, QWidget*, CLabel*, CLabel*, const std::array<SkinnedButton*, 4>&,
                            QWidget*) override {
    ++registered;
  }
  int panels = 0;
  int registered = 0;
  void ShowModule(int) override {}
  void OpenSettingsDialog(int) override {}
  void ShowMissedCalls() override {}
};

// Makes a record for a fixed day at 10:30, which the expected row texts rely on. The shared
// pointer lets the manager hold the record while a test still changes it.
std::shared_ptr<CalendarInfo> Reminder(const char* title, uint8_t period, uint8_t weekdays = 0) {
  auto record = std::make_shared<CalendarInfo>();
  // Zeroing the whole record gives the fields not set below a known value and ends both texts:
  // strncpy copies at most size - 1 bytes, so the last byte stays zero even for a text that is too
  // long. The cast keeps the compiler from warning about memset on a class.
  std::memset(static_cast<void*>(record.get()), 0, sizeof(CalendarInfo));
  record->period = period;
  record->weekdays = weekdays;
  record->year = 2024;
  record->month = 3;
  record->day = 5;
  record->hour = 10;
  record->minute = 30;
  std::strncpy(record->title, title, sizeof record->title - 1);
  std::strncpy(record->content, "Bring the contract", sizeof record->content - 1);
  return record;
}

// The dialogs name their controls by the decimal id, so 1040 is looked up as "1040", at any depth.
// The result is null if no such child exists or if it is not a T.
template <typename T>
T* Control(QWidget& dialog, int id) {
  return dialog.findChild<T*>(QString::number(id));
}

struct AnsiGuard {
  // Member initialisers run before the constructor body, so this holds the former code page by the
  // time the new one is set. The guard must be a named local, since a temporary would put the old
  // page back at once.
  unsigned old = platform::codepage::AnsiCodePage();
  explicit AnsiGuard(unsigned page = 936) { platform::codepage::SetAnsiCodePage(page); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

class BusinessDialogsTest : public DefaultSkinWidgetTest {
 protected:
  void SetUp() override {
    QtApp();
    DefaultSkinWidgetTest::SetUp();
    sandbox = std::make_unique<SettingsSandbox>();
    // The data store is the program's shared one, but the folder is new for each test, as the
    // fixture is built anew.
    manager = std::make_unique<BusinessManager>(DataStore::Instance(), folder.path());
  }
  void TearDown() override {
    // The view goes before the frame it was created in, because a Qt parent deletes its children
    // and the view has an owner of its own here. It also refers to the manager, which therefore
    // goes after it.
    view.reset();
    frame.reset();
    manager.reset();
    sandbox.reset();
    DefaultSkinWidgetTest::TearDown();
  }

  BusinessAssistantServices Services() {
    BusinessAssistantServices services;
    services.images = CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20);
    // A clock that stands still makes the time proposed for a new reminder predictable.
    services.clock = [] { return std::time_t{1709630000}; };
    services.defaultTone = [] { return std::wstring(L"Reminder.wav"); };
    // Notes the number instead of calling it, so a test can compare what would have been dialled.
    services.dial = [this](const std::string& number) { dialled.push_back(number); };
    return services;
  }
  // Takes the services by value and moves them into the view, so a test makes its changes to them
  // before this call. Records added to the manager earlier are in the list from the start.
  CBusinessAssistantDlg& Open(BusinessAssistantServices services) {
    // The main window's module area.
    frame = std::make_unique<QWidget>();
    frame->resize(CBusinessAssistantDlg::kWidth, CBusinessAssistantDlg::kHeight);
    view = std::make_unique<CBusinessAssistantDlg>(host, *manager, std::move(services));
    view->CreateModeless(frame.get());
    frame->show();
    view->show();
    QApplication::processEvents();
    return *view;
  }
  CBusinessAssistantDlg& Open() { return Open(Services()); }
  // The service numbers are the first item of the tree. The view must be open already, and the
  // events are run so that the list has changed when this returns.
  void ChooseServiceNumbers() {
    view->tree()->setCurrentItem(view->tree()->topLevelItem(0));
    QApplication::processEvents();
  }
  std::vector<std::wstring> Row(int row) {
    std::vector<std::wstring> texts;
    for (int c = 0; c < view->list()->GetColumnCount(); ++c) texts.push_back(view->list()->GetItemText(row, c));
    return texts;
  }

  std::unique_ptr<SettingsSandbox> sandbox;
  TempDir folder;
  std::unique_ptr<BusinessManager> manager;
  FrameHost host;
  std::unique_ptr<QWidget> frame;
  std::unique_ptr<CBusinessAssistantDlg> view;
  std::vector<std::string> dialled;
};

TEST_F(BusinessDialogsTest, OpensOnTheCalendarAndShowsTheBuiltInServiceNumbers) {
  // The built-in names are GBK, shown as a Chinese system shows them.
  AnsiGuard ansi;
  // The weekday mask has Sunday at bit 0, so 0x0A, bits 1 and 3, reads as Monday and Wednesday.
  manager->AddCalendar(Reminder("Weekly meeting", CalendarInfo::kWeekly, 0x0A));
  manager->AddCalendar(Reminder("Dentist", CalendarInfo::kOnce));
  Open();
  EXPECT_EQ(view->model().category(), BusinessManager::kCalendar);
  EXPECT_EQ(view->tree()->topLevelItemCount(), 2);
  ASSERT_EQ(view->list()->GetColumnCount(), 4);
  EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"Weekly meeting", L"Bring the contract",
                                               L"Weekly (Week Monday, Wednesday)", L"10:30"}));
  EXPECT_EQ(Row(1)[2], L"One time (2024-03-05 10:30)");
  EXPECT_FALSE(view->numbers()->isVisible());
  SaveScreenshot(*view, "business_assistant_calendar.png");

  ChooseServiceNumbers();
  EXPECT_EQ(view->list()->GetItemCount(), 8);
  EXPECT_EQ(view->pageLabel()->text(), L"8 items, page 1/1");
  EXPECT_TRUE(view->numbers()->isVisible());
  EXPECT_EQ(view->list()->GetItemText(7, 1), L"1001");
  // The list and the detail pane name the remark alike.
  EXPECT_EQ(view->list()->GetColumnHeading(2), L"Remarks");
  EXPECT_EQ(view->numbers()->GetItemText(3, 0), L"Remarks");
  // The first row's number is in the detail pane and dials after the question.
  EXPECT_EQ(view->numbers()->GetItemText(1, 0), L"110");
  // The answer is queued before the click, since the question is asked and answered inside
  // OnNumberClick. Row 1 of the detail pane is the one that holds the number.
  sandbox->boxes->answers = {msgbox::kIdOk};
  view->OnNumberClick(1);
  ASSERT_EQ(sandbox->boxes->shown.size(), 1u);
  EXPECT_EQ(sandbox->boxes->shown[0].caption, L"Dial");
  EXPECT_EQ(dialled, std::vector<std::string>{"110"});
  SaveScreenshot(*view, "business_assistant.png");
}

TEST_F(BusinessDialogsTest, TheViewLaysItselfOutWithoutTheFramesSidePieces) {
  Open();
  // No caller panel and no navigation buttons of the frame: nothing lies over the view's own.
  EXPECT_EQ(host.panels, 0);
  EXPECT_EQ(host.registered, 0);
  EXPECT_EQ(view->CallerPanel(), nullptr);
  for (const NavigationButton& nav : kNavigationButtons)
    EXPECT_EQ(view->findChild<QWidget*>(QString::number(nav.id)), nullptr) << nav.id;
  for (int id : {1040, 1009, 1008, 1007}) {
    auto* button = Control<SkinnedButton>(*view, id);
    ASSERT_NE(button, nullptr) << id;
    // childAt gives the topmost child at a point, so a widget lying over the button's centre would
    // be returned in its place.
    EXPECT_EQ(view->childAt(button->geometry().center()), button) << id;
  }
  // Every category item can be clicked where it is drawn.
  for (int row = 0; row < view->tree()->topLevelItemCount(); ++row) {
    const QRect item = view->tree()->visualItemRect(view->tree()->topLevelItem(row));
    // The item's rectangle is in the coordinates of the tree's viewport and has to be mapped to
    // the view's before childAt can use it.
    const QPoint at = view->tree()->viewport()->mapTo(view.get(), item.center());
    EXPECT_EQ(view->childAt(at), view->tree()->viewport()) << row;
  }
}

TEST_F(BusinessDialogsTest, TwentyOneNumbersMakeTwoPagesThatWrap) {
  // 13 numbers on top of the 8 built-in ones make 21: a full page of 20 and a second page with one
  // row.
  for (int i = 0; i < 13; ++i)
    manager->AddServiceNumber(MakeServiceNumber(L"Extra " + std::to_wstring(i), L"55500" + std::to_wstring(i), L""));
  Open();
  ChooseServiceNumbers();
  EXPECT_EQ(view->pageLabel()->text(), L"21 items, page 1/2");
  view->OnCommand(busid::kNext);
  EXPECT_EQ(view->pageLabel()->text(), L"21 items, page 2/2");
  EXPECT_EQ(view->list()->GetItemCount(), 1);
  // Next on the last page goes round to the first, and Previous on the first goes round to the
  // last.
  view->OnCommand(busid::kNext);
  EXPECT_EQ(view->pageLabel()->text(), L"21 items, page 1/2");
  view->OnCommand(busid::kPrevious);
  EXPECT_EQ(view->pageLabel()->text(), L"21 items, page 2/2");
  manager->RemoveAll(BusinessManager::kServiceNumbers);
  manager->AddDefaultServiceNumbers();
  // The manager was changed behind the view, so the page is shown again to pick up the 8 remaining
  // numbers. With a single page, Next stays where it is.
  view->ShowPage(ListPager::kFirst);
  view->OnCommand(busid::kNext);
  EXPECT_EQ(view->pageLabel()->text(), L"8 items, page 1/1");
}

TEST_F(BusinessDialogsTest, TypingIntoTheRemarkBoxChangesNothing) {
  Open();
  ChooseServiceNumbers();
  view->OnRowClick(6);
  const QString remark = view->remarkBox()->toPlainText();
  // An empty remark would prove little, so the row chosen must have one.
  ASSERT_FALSE(remark.isEmpty());
  // Qt's read-only flag stops the user's typing but not this call, so the box itself has to put
  // the remark back, with the cursor at its end.
  view->remarkBox()->insertPlainText(QStringLiteral("typed"));
  EXPECT_EQ(view->remarkBox()->toPlainText(), remark);
  EXPECT_EQ(view->remarkBox()->textCursor().position(), remark.size());
}

TEST_F(BusinessDialogsTest, ANewReminderIsAnHourAheadWeeklyOnThatDayWithTheTone) {
  BusinessAssistantServices services = Services();
  // Stands in for the user. The controls have to exist before the title can be typed, and
  // EnsureInitialised makes them without the dialog being shown.
  services.runReminderEditor = [](CWarningDlg& editor) {
    editor.EnsureInitialised();
    Control<QLineEdit>(editor, CWarningDlg::kTitle)->setText(QStringLiteral("Call back"));
    editor.OnOK();
    return editor.result() == msgbox::kIdOk;
  };
  Open(std::move(services));
  view->OnNew();
  ASSERT_EQ(manager->Calendar().size(), 1u);
  const CalendarInfo& record = *manager->Calendar()[0];
  const std::time_t later = 1709630000 + 3600;
  std::tm local{};
  // The record holds local time, so the expected values are worked out in the zone of the machine
  // and the test does not depend on it.
  localtime_r(&later, &local);
  EXPECT_EQ(record.hour, local.tm_hour);
  EXPECT_EQ(record.minute, local.tm_min);
  EXPECT_EQ(record.day, local.tm_mday);
  EXPECT_EQ(record.period, CalendarInfo::kWeekly);
  // One bit for the day of the week: a Tuesday, tm_wday 2, gives 1 << 2 = 4.
  EXPECT_EQ(record.weekdays, 1 << local.tm_wday);
  EXPECT_EQ(record.playTone, 1);
  EXPECT_EQ(FieldText(record.tone), "Reminder.wav");
  EXPECT_EQ(FieldText(record.title), "Call back");
  // Saved at once.
  EXPECT_EQ(ReadFileBytes(folder.path() / "Cals" / "Cals.DAT").size(), 4 + sizeof(CalendarInfo));
}

TEST_F(BusinessDialogsTest, DeleteAllChangesTheFileOnlyAtTheNextSave) {
  manager->AddCalendar(Reminder("one", CalendarInfo::kDaily));
  manager->AddCalendar(Reminder("two", CalendarInfo::kDaily));
  // Puts both records on disk first, so that the size checked after the deletion shows the file
  // has not been touched yet.
  ASSERT_TRUE(manager->SaveFile(BusinessManager::kCalendar));
  const fs::path file = folder.path() / "Cals" / "Cals.DAT";
  Open();
  sandbox->boxes->answers = {msgbox::kIdOk};
  view->OnDeleteAll();
  ASSERT_EQ(sandbox->boxes->shown.size(), 1u);
  EXPECT_EQ(sandbox->boxes->shown[0].text,
            L"Are you sure you want to delete these records?\n(2 of Calendar in all)\nWARNING: this cannot be undone");
  // The second button, Cancel, is the default, so pressing Enter does not delete.
  EXPECT_EQ(sandbox->boxes->shown[0].style, msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2);
  EXPECT_EQ(view->list()->GetItemCount(), 0);
  EXPECT_EQ(ReadFileBytes(file).size(), 4 + 2 * sizeof(CalendarInfo));
  // The manager was made over this store, so saving the store writes the emptied calendar: four
  // zero bytes and no record.
  DataStore::Instance().SavingAll();
  EXPECT_EQ(ReadFileBytes(file), std::string(4, '\0'));
  // With nothing selected, Delete says so.
  view->OnDelete();
  EXPECT_EQ(sandbox->boxes->shown.back().text, L"No item selected");
}

TEST_F(BusinessDialogsTest, CancellingAnEditStillRewritesTheRowAndTheFile) {
  manager->AddCalendar(Reminder("one", CalendarInfo::kDaily));
  BusinessAssistantServices services = Services();
  services.runReminderEditor = [](CWarningDlg&) { return false; };
  Open(std::move(services));
  // Changes the record behind the view, whose row still says 10:30. The 11:30 below can only come
  // from the row being written again after the cancelled edit.
  manager->Calendar()[0]->hour = 11;
  view->OnEdit();
  EXPECT_EQ(Row(0)[3], L"11:30");
  // The test calls no save of its own; the file with its four leading bytes and one record comes
  // from the steps above.
  EXPECT_EQ(ReadFileBytes(folder.path() / "Cals" / "Cals.DAT").size(), 4 + sizeof(CalendarInfo));
}

TEST_F(BusinessDialogsTest, WithTheServiceSwitchOffTheViewShowsTheWebPage) {
  GetFuncCfg().WriteString(L"ExtParam", L"ServiceLink", L"http://127.0.0.1:9/service");
  BusinessAssistantServices services = Services();
  services.enableService = false;
  // Only the part of the version before the first space goes into the address: "3.2 build 7" ends
  // up as series=3.2, after the zone code. No server has to answer, as just the address is
  // compared.
  services.webAddress = [] { return WebServiceAddress(GetFuncCfg().ServiceLink(), L"?zonecode=010", L"3.2 build 7"); };
  Open(std::move(services));
  ASSERT_NE(view->browser(), nullptr);
  EXPECT_EQ(ControlId(view->browser()), busid::kBrowser);
  EXPECT_EQ(view->browser()->PageUrl().toString(),
            QStringLiteral("http://127.0.0.1:9/service?zonecode=010&series=3.2"));
  EXPECT_FALSE(view->list()->isVisible());
  // Hiding the view does away with the browser altogether, so a caller must not keep the pointer.
  view->hide();
  EXPECT_EQ(view->browser(), nullptr);
}

// ---- the dialogs ----

TEST_F(BusinessDialogsTest, TheYearlyDayListFollowsTheMonthAndTheYear) {
  auto record = Reminder("Birthday", CalendarInfo::kYearly);
  record->year = 2024;
  record->month = 1;
  record->day = 31;
  CWarningDlg editor(*record);
  editor.show();
  QApplication::processEvents();
  auto* month = Control<SkinnedComboBox>(editor, CWarningDlg::kYearlyMonth);
  auto* day = Control<SkinnedComboBox>(editor, CWarningDlg::kYearlyDay);
  EXPECT_EQ(day->count(), 31);
  EXPECT_EQ(day->currentText(), QStringLiteral("31"));
  // Index 1 is February, which has 29 days in the record's leap year, so the chosen 31 falls back
  // to 29, the last day there is.
  month->setCurrentIndex(1);
  editor.RefillYearlyDays();
  EXPECT_EQ(day->count(), 29);
  EXPECT_EQ(day->currentText(), QStringLiteral("29"));
  day->setCurrentIndex(28);
  // Back to January, where the list has 31 days again and index 30 is the 31st; April, index 3,
  // then brings it down to 30.
  month->setCurrentIndex(0);
  editor.RefillYearlyDays();
  day->setCurrentIndex(30);
  month->setCurrentIndex(3);
  editor.RefillYearlyDays();
  EXPECT_EQ(day->count(), 30);
  EXPECT_EQ(day->currentText(), QStringLiteral("30"));
  // The monthly list keeps its two-digit days.
  EXPECT_EQ(Control<SkinnedComboBox>(editor, CWarningDlg::kMonthlyDay)->itemText(0), QStringLiteral("01"));
  SaveScreenshot(editor, "business_reminder_editor.png");
}

TEST_F(BusinessDialogsTest, TheReminderEditorWritesOnlyAtOkAndNeedsATitle) {
  auto record = Reminder("Gym", CalendarInfo::kDaily, 0x7F);
  // Set so that the accepted OK below can be seen to clear it.
  record->fired = 1;
  CWarningDlg editor(*record);
  editor.show();
  QApplication::processEvents();
  Control<QRadioButton>(editor, CWarningDlg::kWeekly)->setChecked(true);
  // The ids from Monday to Sunday follow one another, which this loop depends on.
  for (int id = CWarningDlg::kMonday; id <= CWarningDlg::kSunday; ++id)
    Control<QCheckBox>(editor, id)->setChecked(false);
  Control<QLineEdit>(editor, CWarningDlg::kTitle)->clear();
  editor.OnOK();
  EXPECT_EQ(sandbox->boxes->shown.back().text, L"A title is required");
  // The refused OK has left the record as it was, although Weekly is already chosen in the editor.
  EXPECT_EQ(record->period, CalendarInfo::kDaily);
  Control<QLineEdit>(editor, CWarningDlg::kTitle)->setText(QStringLiteral("Gym"));
  editor.OnOK();
  EXPECT_EQ(editor.result(), msgbox::kIdOk);
  EXPECT_EQ(record->period, CalendarInfo::kWeekly);
  // A weekly reminder with no day ticked is accepted, and the former mask 0x7F becomes 0.
  EXPECT_EQ(record->weekdays, 0);
  EXPECT_EQ(record->fired, 0);
  // Weekly to daily clears the mask.
  auto weekly = Reminder("Run", CalendarInfo::kWeekly, 0x22);
  ReminderForm form = ReminderFormOf(*weekly, 2024, 1, 1);
  form.period = CalendarInfo::kDaily;
  // The form still carries the days of 0x22, Monday and Friday, but a daily period stores no mask.
  ASSERT_TRUE(ApplyReminderForm(form, *weekly));
  EXPECT_EQ(weekly->weekdays, 0);
}

TEST_F(BusinessDialogsTest, TheReminderBoxShowsItsTimeAfterTheCaption) {
  auto record = Reminder("Morning call", CalendarInfo::kDaily);
  record->hour = 7;
  record->minute = 5;
  CBusiNotifyDlg box;
  // The box is given a bare pointer, so the record must outlive it; as the earlier local it is
  // destroyed later.
  box.record = record.get();
  box.show();
  QApplication::processEvents();
  // Hour 7 and minute 5 are each padded to two digits.
  EXPECT_EQ(box.Caption(), L"Schedule Reminder [07:05]");
  EXPECT_EQ(box.windowTitle().toStdWString(), box.Caption());
  EXPECT_EQ(box.ContentBox()->toPlainText(), QStringLiteral("Bring the contract"));
  SaveScreenshot(box, "business_reminder_box.png");
}

TEST_F(BusinessDialogsTest, AServiceNumberNeedsANameAndANumber) {
  CServerTelEditDlg editor;
  // The fields are set before the dialog is shown, and an accepted OK writes the typed texts back
  // into them.
  editor.remark = L"only a remark";
  editor.show();
  QApplication::processEvents();
  editor.OnOK();
  ASSERT_EQ(sandbox->boxes->shown.size(), 1u);
  EXPECT_EQ(sandbox->boxes->shown[0].text, L"The name and the phone number are required");
  EXPECT_NE(editor.result(), msgbox::kIdOk);
  Control<QLineEdit>(editor, CServerTelEditDlg::kNumber)->setText(QStringLiteral("95588"));
  editor.OnOK();
  // A number without a name is refused as well, which adds the second box.
  EXPECT_EQ(sandbox->boxes->shown.size(), 2u);
  Control<QLineEdit>(editor, CServerTelEditDlg::kName)->setText(QStringLiteral("Bank"));
  SaveScreenshot(editor, "business_service_number_editor.png");
  editor.OnOK();
  EXPECT_EQ(editor.result(), msgbox::kIdOk);
  EXPECT_EQ(editor.name, L"Bank");
}

// Under an English interface the editors refuse Chinese texts with what would hold them and stay
// open; a text shown as it was given is taken whatever it holds.
TEST_F(BusinessDialogsTest, EditorsRefuseTextsTheCodePageCannotHold) {
  // Declared first, so the western page holds for both editors and the former one returns at the
  // end of the test.
  const AnsiGuard western(platform::codepage::kWestern);
  const std::wstring refusal = Translate(
      "This text holds characters that the code page of the interface language cannot store. To store them, run the "
      "program in Simplified Chinese, or set AnsiCodePage=936 in [ExtParam] of FuncCfg.ini.");
  {
    CServerTelEditDlg editor;
    editor.name = L"Bank\uFFFD";  // as an old GBK record shows under 1252
    editor.number = L"95588";
    editor.show();
    QApplication::processEvents();
    // This remark, not the odd name above, is what gets the OK refused: the name has not been
    // changed since it was given.
    Control<QPlainTextEdit>(editor, CServerTelEditDlg::kRemark)->setPlainText(QStringLiteral("客户服务热线"));
    editor.OnOK();
    ASSERT_EQ(sandbox->boxes->shown.size(), 1u);
    EXPECT_EQ(sandbox->boxes->shown[0].text, refusal);
    EXPECT_NE(editor.result(), msgbox::kIdOk);
    Control<QPlainTextEdit>(editor, CServerTelEditDlg::kRemark)->setPlainText(QStringLiteral("hot line"));
    // With the remark replaced the same dialog accepts, and the name keeps its U+FFFD although the
    // code page has no such character.
    editor.OnOK();
    EXPECT_EQ(editor.result(), msgbox::kIdOk);
    EXPECT_EQ(editor.name, L"Bank\uFFFD");
  }
  auto record = Reminder("Gym", CalendarInfo::kDaily);
  CWarningDlg editor(*record);
  editor.show();
  QApplication::processEvents();
  Control<QLineEdit>(editor, CWarningDlg::kTitle)->setText(QStringLiteral("王五的提醒"));
  editor.OnOK();
  // The list of shown boxes still holds the first editor's refusal, so the newest entry is the one
  // to look at.
  EXPECT_EQ(sandbox->boxes->shown.back().text, refusal);
  EXPECT_NE(editor.result(), msgbox::kIdOk);
  // The refusal comes before anything is written, so the record keeps its old title.
  EXPECT_STREQ(record->title, "Gym");
}

}  // namespace
