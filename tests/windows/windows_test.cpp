// Every window of the program as a user meets it, in English, Simplified and Traditional Chinese:
// the main window with each module, each settings page and each dialog the program opens, made the
// program's way (its main window, its entries and its data) and looked at by CheckWindow. A picture
// of each goes to screenshots/windows/<window>-<language>.png in the build folder.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/file_picker.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "batch/business_records.h"
#include "batch/reminder_due.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/import_dialogs.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/call_controls_dlg.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/lindro_dlg_face.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/rules/main_dialog_rules.h"
#include "mainwnd/rules/set_page_rules.h"
#include "mainwnd/settings/data_protect_setting_dlg.h"
#include "mainwnd/settings/set_page_ring_rec.h"
#include "mainwnd/settings/set_page_sms.h"
#include "mainwnd/settings/set_page_sys_safe.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "mainwnd/status_texts.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/dialogs/recording_manager_dlg.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/paths.h"
#include "shell/duvoz_note_entry.h"
#include "sms/account/login_dialog.h"
#include "sms/dialogs/sms_center_dlg.h"
#include "sms/dialogs/sms_edit_center_dlg.h"
#include "sms/network_manager.h"
#include "support/test_support.h"
#include "ui/common_dialogs.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_button.h"
#include "windows/program_windows.h"
#include "windows/window_check.h"

namespace lindro::test {
namespace {

using Handler = std::function<void(ProgramSession&, QWidget&)>;

struct WindowEntry {
  const char* name;
  std::function<void(ProgramSession&)> open;
};

// The shown button with the control id (a window may hold hidden ones with the same id).
QAbstractButton* Button(QWidget& in, int id) {
  QAbstractButton* found = nullptr;
  for (QAbstractButton* button : in.findChildren<QAbstractButton*>(QString::number(id)))
    if (!found || (button->isVisible() && !found->isVisible())) found = button;
  return found;
}

// Selects the first stored task of the batch-dial task list.
void SelectFirstTask(QWidget& list) {
  auto* tasks = list.findChild<CEnhancedListCtrl*>(QStringLiteral("1392"));
  ASSERT_NE(tasks, nullptr);
  ASSERT_GT(tasks->GetItemCount(), 0);
  tasks->SelectItem(0, true);
  tasks->SetItemState(0, listview::LVIS_FOCUSED, listview::LVIS_FOCUSED);
  ProgramSession::Settle();
}

// Clicks the button of the window; the window it opens is handed on, or looked at as name.
void ClickThen(ProgramSession& session, QWidget& in, int id, std::function<void(QWidget&)> handle) {
  QAbstractButton* button = Button(in, id);
  ASSERT_NE(button, nullptr) << "no button " << id << " in " << DescribeWidget(&in);
  ASSERT_TRUE(button->isEnabled()) << DescribeWidget(button) << " is greyed";
  session.Expect(std::move(handle));
  EXPECT_TRUE(session.Run([button] { button->click(); })) << DescribeWidget(button) << " opened no window";
}
void ClickAndLook(ProgramSession& session, QWidget& in, int id, const std::string& name,
                  const WindowRules& rules = {}) {
  ClickThen(session, in, id, [&session, name, rules](QWidget& window) { session.Look(window, name, rules); });
}

// The module's view, shown.
QWidget& ShowView(ProgramSession& session, int module) {
  session.main().ShowModule(module);
  ProgramSession::Settle();
  EXPECT_EQ(session.main().currentModule(), module);
  return *session.main().EnsureModuleView(module);
}

// What the main window shows whatever its module.
WindowRules MainWindowRules(WindowRules rules = {}) {
  // The home panel's labels of the device and of the server connection share one place; the
  // device label lets clicks through to the connection label's reconnect link.
  rules.overlaps.push_back({"1355", "1352", "the device and the connection state share one place on the home panel"});
  // The connection label is left to the connection's own code when the home panel hides: a module
  // view lies over it.
  for (const char* view : {"107", "115", "116", "118", "123", "3069"})
    rules.overlaps.push_back({view, "1352", "a module view lies over the home panel's connection label"});
  return rules;
}

// The main window showing a module.
WindowEntry Module(const char* name, int index, WindowRules rules = {}) {
  rules = MainWindowRules(std::move(rules));
  return {name, [name, index, rules](ProgramSession& session) {
            ShowView(session, index);
            session.Look(session.main(), name, rules);
          }};
}

int PageIndex(ProgramSession& session, SettingsPageKind kind) {
  const std::vector<SettingsPageEntry> pages = SettingsPageList(session.main().switches());
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].kind == kind) return static_cast<int>(i);
  return -1;
}

// The settings dialog on a page, handed on.
void OnSettingsPage(ProgramSession& session, SettingsPageKind kind, std::function<void(QWidget&)> handle) {
  const int page = PageIndex(session, kind);
  ASSERT_GE(page, 0) << "the page is not among the settings";
  session.Expect(std::move(handle));
  EXPECT_TRUE(session.Run([&session, page] { session.main().OpenSettingsDialog(page); }));
}

WindowEntry SettingsPage(const char* name, SettingsPageKind kind, WindowRules rules = {}) {
  return {name, [name, kind, rules](ProgramSession& session) {
            OnSettingsPage(session, kind,
                           [&session, name, rules](QWidget& window) { session.Look(window, name, rules); });
          }};
}

// A dialog a button of a settings page opens.
WindowEntry FromSettingsPage(const char* name, SettingsPageKind kind, int id, WindowRules rules = {}) {
  return {name, [name, kind, id, rules](ProgramSession& session) {
            OnSettingsPage(session, kind, [&session, name, id, rules](QWidget& settings) {
              ClickAndLook(session, settings, id, name, rules);
            });
          }};
}

// A dialog a button of a module view opens.
WindowEntry FromView(const char* name, int module, int id, WindowRules rules = {}) {
  return {name, [name, module, id, rules](ProgramSession& session) {
            ClickAndLook(session, ShowView(session, module), id, name, rules);
          }};
}

// A dialog a command of the main window (a button of its dial-bar row) opens.
WindowEntry FromMainWindow(const char* name, int command, WindowRules rules = {}) {
  return {name, [name, command, rules](ProgramSession& session) {
            session.Expect([&session, name, rules](QWidget& window) { session.Look(window, name, rules); });
            EXPECT_TRUE(session.Run([&session, command] { session.main().OnCommand(command); })) << name;
          }};
}

// A window a call opens, without a button.
WindowEntry Opened(const char* name, std::function<void(ProgramSession&)> open, WindowRules rules = {}) {
  return {name, [name, open, rules](ProgramSession& session) {
            session.Expect([&session, name, rules](QWidget& window) { session.Look(window, name, rules); });
            EXPECT_TRUE(session.Run([&session, open] { open(session); })) << name << " did not show";
          }};
}

// The assistant on a category, its New button.
WindowEntry AssistantEditor(const char* name, int category) {
  return {name, [name, category](ProgramSession& session) {
            QWidget& view = ShowView(session, 5);
            auto* tree = view.findChild<QTreeWidget*>();
            ASSERT_NE(tree, nullptr);
            tree->setCurrentItem(tree->topLevelItem(category));
            ProgramSession::Settle();
            ClickAndLook(session, view, 1040, name);
          }};
}

// A call as the caller windows meet it: the line state and incoming kind the observer mirrors, the
// number, the card the number belongs to, and the running texts of the main window (each at ten
// hours, its longest).
struct CallerState {
  const char* name;
  int32_t lineState;
  int32_t incomingKind;
  const char* number;
  const wchar_t* card;
  bool talking;
  bool recording;
};
constexpr CallerState kCallerStates[] = {
    {"ringing", 3, 2, "075583456789", L"\u5f20\u4f1f", false, false},
    {"talking", 4, 4, "075583456789", L"\u5f20\u4f1f", true, false},
    {"recording", 4, 0, "13912345678", L"Wang Fang", true, true},
    {"pc-answering", 5, 3, "075583456789", L"\u5f20\u4f1f", false, true},
    {"dialling", 2, 0, "13912345678", L"Wang Fang", false, false},
};

// Gives the display the call as the observer and the main window's status texts do. The ringing
// caller's card is on the black list, whose category line is the longest.
void ShowCall(ICallerDisplay& display, const CallerState& state, CallRegister& entry) {
  CardInfo* card = nullptr;
  for (const auto& stored : GetCardManager().Cards())
    if (stored->name == state.card) card = stored.get();
  ASSERT_NE(card, nullptr) << "no card of " << state.number;
  card->cardType = state.lineState == 3 ? kCardBlacklisted : kCardNormal;
  entry = CallRegister();
  entry.StoreNumber(state.number);
  StatusTextInputs inputs;
  inputs.nowMs = 36001000;
  if (state.talking) inputs.callStartMs = 1000;
  inputs.lineRecording = state.recording;
  inputs.partStartMs = inputs.nowMs;
  inputs.recordedSeconds = state.recording ? 36000 : 0;
  const StatusTexts texts = ComputeStatusTexts(inputs);
  display.SetCard(card);
  display.SetCallRegister(&entry);
  display.SetCallState(state.lineState, state.incomingKind, state.number);
  display.SetStatusTexts(texts.talking, texts.recording);
}

// The caller window's card and notes buttons say what they do (a card is shown: it is viewed); on
// the first state the user's hover over each is pictured as <name>-card-tip and <name>-notes-tip.
void LookAtCallerButtons(ProgramSession& session, QWidget& window, SkinnedButton* viewCard, SkinnedButton* duvozNote,
                         const std::string& name, bool pictures) {
  ASSERT_TRUE(viewCard && duvozNote) << name;
  EXPECT_TRUE(viewCard->isVisible() && duvozNote->isVisible()) << name;
  EXPECT_EQ(viewCard->toolTip().toStdWString(), Translate("View Card")) << name;
  EXPECT_EQ(duvozNote->toolTip().toStdWString(), Translate("Call Notes")) << name;
  if (!pictures) return;
  session.LookAtToolTip(window, *viewCard, name + "-card-tip");
  session.LookAtToolTip(window, *duvozNote, name + "-notes-tip");
}

// The sample cards as they were: a normal card each.
void RestoreCards() {
  for (const auto& stored : GetCardManager().Cards()) stored->cardType = kCardNormal;
}

// The card details: the caption and a number are read whole; an address is cut at its end, whole
// in the row's tooltip.
constexpr const char* kAddressCut = "an address (mail, web, messenger) is cut at its end; the row's tooltip holds it";
constexpr const char* kNotANumber = "[^0-9 +()*#,pPwW-]";

const std::vector<WindowEntry>& Entries() {
  static const std::vector<WindowEntry> entries{
      // The main window with each module.
      Module("home", 0),
      // The card with the twelve-digit office number, whatever the list's order.
      {"cards",
       [](ProgramSession& session) {
         auto& view = static_cast<CardManagerDlg&>(ShowView(session, 1));
         CEnhancedListCtrl* list = view.cardList();
         int row = 0;
         while (row < list->GetItemCount() && list->GetItemText(row, 0) != L"\u5f20\u4f1f") ++row;
         ASSERT_LT(row, list->GetItemCount()) << "no card of the twelve-digit number";
         list->SelectItem(row, true);
         // The view shows the selected card on its timer.
         QElapsedTimer waited;
         waited.start();
         while (view.detailList(0)->GetItemText(0, 1) != L"075583456789" &&
                waited.elapsed() < lindro::test::kEventDeadlineMs)
           ProgramSession::Settle();
         ASSERT_EQ(view.detailList(0)->GetItemText(0, 1), L"075583456789");
         // The default categories of a fresh data folder, named in the session's language.
         std::vector<std::wstring> categories, named;
         QTreeWidgetItem* root = view.tree()->topLevelItem(0);
         for (int i = 0; root && i < root->childCount(); ++i)
           categories.push_back(root->child(i)->text(0).toStdWString());
         for (const char* id : {"Colleague", "Friend", "Family", "Business"})
           named.push_back(Translate(std::string(id)));
         EXPECT_EQ(categories, named);
         session.Look(session.main(), "cards",
                      MainWindowRules({.elisions = {{"1294", 1, kAddressCut, kNotANumber},
                                                    {"1295", 1, kAddressCut, kNotANumber}}}));
       }},
      Module("call-history", 2),
      Module("recordings", 3,
             {.elisions = {{"1289", 1,
                            "the caller's name and number give way to the recording's name; the row's "
                            "tooltip holds them whole"}}}),
      Module("sms", 4,
             {.elisions = {{"1296", 0,
                            "the parties of a message are cut to 30 characters; the detail panes list each "
                            "of them"},
                           {"1296", 1, "the text of a message: the content box below shows it whole"}}}),
      Module("assistant", 5,
             {.elisions = {{"1281", 0, "a reminder's title as typed; the row's tooltip holds it whole"},
                           {"1281", 1, "a reminder's text as typed; the row's tooltip holds it whole"}}}),
      Module("network", 6),
      // Every settings page.
      SettingsPage("settings-general", SettingsPageKind::General),
      SettingsPage("settings-interface", SettingsPageKind::Interface),
      SettingsPage("settings-ip-phone", SettingsPageKind::NetPhone),
      SettingsPage("settings-voice-rings", SettingsPageKind::RingRec),
      SettingsPage("settings-vip-mode", SettingsPageKind::VipMode),
      SettingsPage("settings-storage", SettingsPageKind::Storage),
      SettingsPage("settings-telecom", SettingsPageKind::Sms),
      SettingsPage("settings-encryption", SettingsPageKind::SysSafe),
      SettingsPage("settings-about", SettingsPageKind::About),
      // What the pages open.
      {"music-chooser",
       [](ProgramSession& session) {
         OnSettingsPage(session, SettingsPageKind::RingRec, [&session](QWidget& settings) {
           // The ring's sound is chosen once the ring is on.
           if (QAbstractButton* ring = Button(settings, CSetPageRingRecPage::kUseRing); ring && !ring->isChecked())
             ring->click();
           ClickAndLook(session, settings, CSetPageRingRecPage::kRingMore, "music-chooser");
         });
       }},
      // A team's share chosen as the recordings folder: the page says where recordings go instead.
      {"recordings-folder-warning",
       [](ProgramSession& session) {
         struct Share : IFilePicker {
           std::optional<std::wstring> PickFolder(const FolderPickRequest&) override {
             return QString::fromStdString(folder.string()).toStdWString();
           }
           std::optional<FilePickResult> PickFiles(const FilePickRequest&) override { return std::nullopt; }
           std::filesystem::path folder;
         };
         TempDir temp;
         const auto share = std::make_shared<Share>();
         share->folder = temp / "team share";
         std::filesystem::create_directories(share->folder);
         std::filesystem::permissions(share->folder,
                                      std::filesystem::perms::owner_all | std::filesystem::perms::group_all);
         SetFilePicker(share);
         OnSettingsPage(session, SettingsPageKind::RingRec, [&session](QWidget& settings) {
           ClickAndLook(session, settings, CSetPageRingRecPage::kFolderMore, "recordings-folder-warning");
         });
         SetFilePicker(nullptr);
       }},
      // The login dialog as the main window runs it (the page's button needs a connection).
      Opened("login",
             [](ProgramSession& session) {
               CQVUserLoginDlg dialog(&session.main(), false);
               dialog.RunModal();
             }),
      // The account profile of a signed-in user.
      Opened("account",
             [](ProgramSession& session) {
               GetNetworkManager().SetLoginResult(0);
               session.main().ShowAccountDialog(&session.main());
               GetNetworkManager().SetLoginResult(1);
             }),
      FromSettingsPage("password-change", SettingsPageKind::SysSafe, CSetPageSysSafePage::kDataPassword),
      // The access points: the data-access password first, then the points behind it.
      {"access-points",
       [](ProgramSession& session) {
         OnSettingsPage(session, SettingsPageKind::SysSafe, [&session](QWidget& settings) {
           QAbstractButton* points = Button(settings, CSetPageSysSafePage::kAccessPoints);
           ASSERT_NE(points, nullptr);
           session.Expect([&session](QWidget& prompt) {
             session.Look(prompt, "access-points");
             auto* password = prompt.findChild<QLineEdit*>(QString::number(CGenPWCheckDlg::kPasswordId));
             QAbstractButton* ok = Button(prompt, msgbox::kIdOk);
             ASSERT_TRUE(password && ok) << DescribeWidget(&prompt);
             password->setText(QString::fromStdWString(CurrentSettings().sp_sysdataaccesspw));
             ok->click();
           });
           session.Expect([&session](QWidget& dialog) {
             EXPECT_NE(dynamic_cast<CDataProtectSettingDlg*>(&dialog), nullptr) << DescribeWidget(&dialog);
             session.Look(dialog, "access-points-dialog");
           });
           EXPECT_TRUE(session.Run([points] { points->click(); })) << "the password or the access points never showed";
         });
       }},
      // The contacts.
      FromView("card-new", 1, cardmanagerid::kNewCard),
      // A stored card, as the card list's double click and the other windows open it.
      Opened("card-edit",
             [](ProgramSession& session) {
               CardDialogRegistry::EditCard(&ShowView(session, 1), GetCardManager().Cards().front().get());
             }),
      FromView("category-edit", 1, cardmanagerid::kEdit),
      FromView("category-new", 1, cardmanagerid::kNewFolder),
      FromView("cards-backup", 1, cardmanagerid::kBackup),
      FromView("message-box", 1, cardmanagerid::kDelete),
      Opened("category-pick",
             [](ProgramSession& session) {
               auto picker = MakeCardCategoryDialogs(nullptr)(&ShowView(session, 1), CardCategoryDialogKind::kPick,
                                                              kClassColleague, 0);
               ASSERT_NE(picker, nullptr);
               picker->Run();
             }),
      Opened("import-mapping",
             [](ProgramSession& session) {
               // A file another address book wrote: its header and first record.
               CardMappingRequest request;
               request.header = {L"Name",    L"Mobile Phone", L"Business Phone", L"E-mail Address",
                                 L"Company", L"Job Title",    L"Home Street",    L"Notes"};
               request.firstRecord = {
                   L"Wang Fang",         L"13912345678",   L"01062345678",    L"wang.fang@example.com",
                   L"Northwind Trading", L"Sales Manager", L"12 Garden Road", L"met at the fair"};
               request.emptyColumns.assign(request.header.size(), false);
               ImportRelationPrompt prompt;
               prompt.AskMapping(request, &ShowView(session, 1));
             }),
      Opened("group-mail",
             [](ProgramSession& session) {
               CSendGroupMailOPDlg choice(&ShowView(session, 1));
               choice.exec();
             }),
      Opened("notes",
             [](ProgramSession& session) {
               CardInfo* card = GetCardManager().Cards().front().get();
               DuvozNoteEntry::Run(ShowView(session, 2).window(), card, nullptr, "13912345678");
             }),
      // The records.
      FromView("recording-export", 3, recordingsid::kExport),
      FromView("recording-rename", 3, recordingsid::kRename),
      // The SMS centre.
      FromView("sms-composer", 4, 1099),
      {"number-picker",
       [](ProgramSession& session) {
         ClickThen(session, ShowView(session, 4), 1099, [&session](QWidget& composer) {
           ClickAndLook(session, composer, CSmsEditCenterDlg::kAddContacts, "number-picker");
         });
       }},
      {"signature-manager",
       [](ProgramSession& session) {
         ClickThen(session, ShowView(session, 4), 1099, [&session](QWidget& composer) {
           ClickAndLook(session, composer, CSmsEditCenterDlg::kSignatureManager, "signature-manager");
         });
       }},
      // The business assistant.
      AssistantEditor("service-number", 0),
      AssistantEditor("reminder", 1),
      // The built-in service numbers of a fresh data folder, named in the session's language, written
      // in its code page and read back.
      {"service-numbers",
       [](ProgramSession& session) {
         QWidget& view = ShowView(session, 5);
         auto* tree = view.findChild<QTreeWidget*>();
         auto* list = view.findChild<CEnhancedListCtrl*>(QStringLiteral("1281"));
         ASSERT_TRUE(tree && list);
         tree->setCurrentItem(tree->topLevelItem(0));
         ProgramSession::Settle();
         const char* const names[] = {"Police",       "Traffic accidents",   "Fire",
                                      "Ambulance",    "Directory enquiries", "China Telecom",
                                      "China Mobile", "China Unicom"};
         ASSERT_EQ(list->GetItemCount(), 8);
         for (int row = 0; row < 8; ++row) {
           EXPECT_EQ(list->GetItemText(row, 0), Translate(std::string(names[row]))) << row;
           EXPECT_EQ(list->GetItemText(row, 2),
                     Translate(std::string(row < 5 ? names[row] : "Customer service hotline")))
               << row;
         }
         session.Look(session.main(), "service-numbers", MainWindowRules());
       }},
      Opened("reminder-notice",
             [](ProgramSession& session) {
               CalendarInfo due{};
               due.period = CalendarInfo::kOnce;
               due.year = 2026;
               due.month = 12;
               due.day = 15;
               due.hour = 9;
               due.minute = 30;
               std::snprintf(due.title, sizeof due.title, "%s", "Weekly sales meeting");
               std::snprintf(due.content, sizeof due.content, "%s", "Bring the figures of the week");
               session.main().OnReminderDue(std::make_unique<ReminderDuePayload>(due));
             }),
      // Batch dial: the task list, and the run dialog of a new task over it.
      FromMainWindow("batch-task-list", dialbar::kBatchDialButton,
                     {.elisions = {{"1392", 0, "a task's name as typed; the cell's tooltip holds it whole"},
                                   {"1392", 4,
                                    "every number of the task; the cell's tooltip and the task's window list "
                                    "them"}}}),
      {"batch-run",
       [](ProgramSession& session) {
         session.Expect([&session](QWidget& list) { ClickAndLook(session, list, 1391, "batch-run"); });
         EXPECT_TRUE(session.Run([&session] { session.main().OnCommand(dialbar::kBatchDialButton); }));
       }},
      // The run dialog of the stored task, with its numbers.
      {"batch-edit",
       [](ProgramSession& session) {
         session.Expect([&session](QWidget& list) {
           ASSERT_NO_FATAL_FAILURE(SelectFirstTask(list));
           ClickAndLook(session, list, 3001, "batch-edit");
         });
         EXPECT_TRUE(session.Run([&session] { session.main().OnCommand(dialbar::kBatchDialButton); }));
       }},
      // The run dialog of the stored task while it plays a sound into the line: the audio button
      // with its running text.
      {"batch-playing",
       [](ProgramSession& session) {
         // The handset is on its hook, as the phone logic reports an idle adapter: a number can be
         // dialled.
         ASSERT_NE(session.main().logicObserver(), nullptr);
         session.main().logicObserver()->OnOffHookChanged(true);
         session.Expect([&session](QWidget& list) {
           ASSERT_NO_FATAL_FAILURE(SelectFirstTask(list));
           ClickThen(session, list, 3001, [&session](QWidget& run) {
             auto* sound = run.findChild<QLineEdit*>(QStringLiteral("1395"));
             ASSERT_NE(sound, nullptr);
             sound->setText(QString::fromStdString((DistDir() / "SysdefMusic" / "GreetingEN.mp3").string()));
             // The first number is chosen and dialled.
             auto* targets = run.findChild<CEnhancedListCtrl*>(QStringLiteral("1397"));
             QAbstractButton* dial = Button(run, 1393);
             QAbstractButton* play = Button(run, 1400);
             ASSERT_TRUE(targets && dial && play);
             ASSERT_GT(targets->GetItemCount(), 0);
             targets->SelectItem(0, true);
             ProgramSession::Settle();
             dial->click();
             ProgramSession::Settle();
             ASSERT_TRUE(play->isEnabled()) << "the run did not start";
             play->click();
             // The button counts the seconds played once a second.
             QElapsedTimer waited;
             waited.start();
             while (!play->text().contains(u'[') && waited.elapsed() < lindro::test::kEventDeadlineMs)
               QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
             ASSERT_TRUE(play->text().contains(u'[')) << play->text().toStdString();
             session.Look(run, "batch-playing");
           });
         });
         EXPECT_TRUE(session.Run([&session] { session.main().OnCommand(dialbar::kBatchDialButton); }));
       }},
      Opened("internal-dial", [](ProgramSession& session) { session.main().dialBarControls().RunInternalDial(); }),
      // The caller.
      {"incoming-call",
       [](ProgramSession& session) {
         static CallRegister entry;
         entry.StoreNumber("13912345678");
         CurrentSettings().sp_showsmallwinoncallin = true;
         IncomingCallDlg* popup = session.main().incomingCallPopup();
         ASSERT_NE(popup, nullptr);
         WindowRules rules;
         rules.ownWindows.push_back({"103",
                                     "the incoming-call popup is a window of its own over the desktop: it shows "
                                     "while the main window is hidden"});
         session.Expect([&session, rules](QWidget& window) { session.Look(window, "incoming-call", rules); });
         EXPECT_TRUE(session.Run([popup] {
           popup->SetCallRegister(&entry);
           popup->SetCallState(3, 2, "13912345678");
         }));
       }},
      // The call history's caller panel in each state of a call.
      {"caller-panel",
       [](ProgramSession& session) {
         ShowView(session, 2);
         CLindroDlgFace& face = session.main().face();
         constexpr int kSlot = 1;  // the call history's
         ICallerDisplay* panel = face.CallerPanel(kSlot);
         ASSERT_NE(panel, nullptr);
         static CallRegister entry;
         auto* shown = dynamic_cast<CShowPhoneStatusDlg*>(panel);
         ASSERT_NE(shown, nullptr);
         bool first = true;
         for (const CallerState& state : kCallerStates) {
           ShowCall(*panel, state, entry);
           face.ShowCallerPanel(kSlot, true);
           const std::string name = std::string("caller-panel-") + state.name;
           session.Look(session.main(), name, MainWindowRules());
           LookAtCallerButtons(session, session.main(), shown->viewCardButton(), shown->duvozNoteButton(), name,
                               std::exchange(first, false));
         }
         panel->SetCallRegister(nullptr);
         panel->SetCard(nullptr);
         panel->SetCallState(1, 0, "");
         panel->SetStatusTexts(L"", L"");
         face.ShowCallerPanel(kSlot, false);
         RestoreCards();
       }},
      // The popup in each state of an incoming call.
      {"caller-popup",
       [](ProgramSession& session) {
         CurrentSettings().sp_showsmallwinoncallin = true;
         IncomingCallDlg* popup = session.main().incomingCallPopup();
         ASSERT_NE(popup, nullptr);
         WindowRules rules;
         rules.ownWindows.push_back({"103", "the incoming-call popup is a window of its own over the desktop"});
         static CallRegister entry;
         bool first = true;
         for (const CallerState& state : kCallerStates) {
           if (state.incomingKind == 0) continue;
           const std::string name = std::string("caller-popup-") + state.name;
           // A new call each time: the popup shows once per call.
           popup->SetCallState(0, "");
           if (first) {
             // Its first showing is the one the session waits for; it is closed after the look.
             session.Expect([&session, name, rules, popup](QWidget& window) {
               session.Look(window, name, rules);
               LookAtCallerButtons(session, window, popup->viewCardButton(), popup->duvozNoteButton(), name, true);
             });
             EXPECT_TRUE(session.Run([&] { ShowCall(*popup, state, entry); })) << name;
             first = false;
           } else {
             ShowCall(*popup, state, entry);
             ProgramSession::Settle();
             EXPECT_TRUE(popup->isVisible()) << name;
             session.Look(*popup, name, rules);
             LookAtCallerButtons(session, *popup, popup->viewCardButton(), popup->duvozNoteButton(), name, false);
           }
         }
         popup->SetCallState(0, "");
         RestoreCards();
       }},
      // Data files the start read damaged: what was read of each and the second name of its original,
      // one kept already, one still to be kept.
      Opened("damaged-files",
             [](ProgramSession& session) {
               const std::filesystem::path data = platform::paths::DataDirectory();
               const std::vector<platform::paths::DamagedFile> files = {
                   {data / "CallRegister-v150.dat", data / "CallRegister-v150.dat.damaged", {"CallRegister", 0}, true},
                   {data / "CardsInfoU.DAT", data / "CardsInfoU.DAT.damaged.1", {"CardsInfo", 1}, true},
                   {data / "ShortMsg" / "ShortMsg.DAT",
                    data / "ShortMsg" / "ShortMsg.DAT.damaged",
                    {"ShortMsg", 12},
                    false}};
               ShowMessageBox(&session.main(), DamagedFilesNotice(files), Translate("Damaged data files"),
                              msgbox::kOk | msgbox::kIconInformation);
             }),
      {"number-capture",
       [](ProgramSession& session) {
         session.main().SetScreenCapture(true);
         WindowRules rules;
         rules.ownWindows.push_back({"106", "the number picker stands beside the mouse over another program's text"});
         session.Expect([&session, rules](QWidget& window) { session.Look(window, "number-capture", rules); });
         EXPECT_TRUE(session.Run([&session] { session.main().CaptureAtPoint(QPoint(300, 300)); }));
       }},
      // A question of the program: deleting a recorded call asks whether its recording goes too.
      // The batch is confirmed; the question is cancelled, so nothing is deleted.
      {"question",
       [](ProgramSession& session) {
         QWidget& view = ShowView(session, 2);
         // The answered calls: the one there is was recorded.
         auto* categories = view.findChild<QTreeWidget*>(QString::number(callhistoryid::kTree));
         auto* calls = view.findChild<CEnhancedListCtrl*>(QString::number(callhistoryid::kList));
         ASSERT_TRUE(categories && calls);
         categories->setCurrentItem(categories->topLevelItem(1));
         ProgramSession::Settle();
         ASSERT_GT(calls->GetItemCount(), 0);
         calls->SelectItem(0, true);
         calls->SetItemState(0, listview::LVIS_FOCUSED, listview::LVIS_FOCUSED);
         ProgramSession::Settle();
         QAbstractButton* remove = Button(view, callhistoryid::kDelete);
         ASSERT_NE(remove, nullptr);
         const auto kept = [] {
           size_t count = 0;
           for (const CallRegister& entry : GetCallRegisterManager().Entries()) count += !entry.deleted;
           return count;
         };
         const size_t keptBefore = kept();
         session.Expect([](QWidget& confirm) {
           QAbstractButton* ok = Button(confirm, msgbox::kIdOk);
           ASSERT_NE(ok, nullptr) << DescribeWidget(&confirm);
           ok->click();
         });
         session.Expect([&session](QWidget& question) { session.Look(question, "question"); });
         EXPECT_TRUE(session.Run([remove] { remove->click(); })) << "the confirmation or the question never showed";
         EXPECT_EQ(kept(), keptBefore);
       }},
  };
  return entries;
}

class Windows : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(Windows, ShowEveryControlWholeAndUncovered) {
  const WindowEntry& entry = Entries()[std::get<0>(GetParam())];
  ProgramSession session(kWindowLanguages[std::get<1>(GetParam())]);
  entry.open(session);
  EXPECT_GT(session.looks(), 0) << entry.name << " was never shown";
  for (const std::string& problem : session.problems()) ADD_FAILURE() << problem;
  EXPECT_EQ(session.unexpected(), std::vector<std::string>{});
}

std::string EntryName(const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
  std::string name =
      std::string(Entries()[std::get<0>(info.param)].name) + "_" + kWindowLanguages[std::get<1>(info.param)].name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Program, Windows,
                         ::testing::Combine(::testing::Range<size_t>(0, Entries().size()),
                                            ::testing::Range<size_t>(0, 3)),
                         EntryName);

}  // namespace
}  // namespace lindro::test
