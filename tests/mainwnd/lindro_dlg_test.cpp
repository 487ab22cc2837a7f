/*
 * Runs the main dialog through start, modules, boxes, idle lock and shutdown, and checks the
 * splash and the damaged-file and refusal texts beside it. A dialog test builds a
 * MainDialogServices with the fixture's Services(log), makes a CLindroDlg on it and the registry,
 * then either calls OnInitDialog directly or lets DoModal run the modal loop. Hooks are lambdas,
 * put in `given` or the services before the dialog is made, or in dialog.services() afterwards,
 * and they record into the test's locals. The settings, DataStore, message box presenter, language
 * manager and data protection flag are shared by the process, so a test sets what it depends on
 * and puts back a presenter or language it replaced.
 */
#include "mainwnd/lindro_dlg.h"

#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/paths.h"
#include "app/save_failures.h"
#include "app/settings.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/lindro_dlg_face.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/rules/idle_lock.h"
#include "mainwnd/rules/main_dialog_rules.h"
#include "mainwnd/splash_dlg.h"
#include "mainwnd/startup_services.h"
#include "platform/codepage/codepage.h"
#include "platform/idle/idle.h"
#include "platform/localsock/localsock.h"
#include "platform/msgwin/qt_loop.h"
#include "platform/paths/damaged_files.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/gen_msg_box.h"
#include "ui/html_ctrl.h"
#include "ui/label.h"
#include "ui/skinned_button.h"
#include "ui/text_progress.h"

using lindro::test::FakePhoneLogic;
using lindro::test::MainDialogFixture;
using Observer = Logic::IPhoneLogicObserver;

namespace {

// The strings are built with explicit lengths because they hold zero bytes, at which a plain
// literal would be cut. D2 04 reads as 0x04D2 = 1234. Bytes that are not there count as zero, so
// BA 08 alone gives 0x08BA = 2234 and an empty datagram gives 0.
TEST(LocalCommands, TheFirstFourBytesLittleEndian) {
  EXPECT_EQ(LocalCommandOf(std::string("\xD2\x04\x00\x00", 4)), 1234);
  EXPECT_EQ(LocalCommandOf(std::string("\xBA\x08", 2)), 2234);
  EXPECT_EQ(LocalCommandOf(""), 0);
  // Bytes after the fourth are ignored: 5A 18 00 00 is 0x185A = 6234, whatever follows. The value
  // is signed, so four FF bytes give -1 in the next line.
  EXPECT_EQ(LocalCommandOf(std::string("\x5A\x18\x00\x00\x01\x00", 6)), 6234);
  EXPECT_EQ(LocalCommandOf(std::string("\xFF\xFF\xFF\xFF", 4)), -1);
}

// Runs the whole start in the real modal loop and ends it from outside through the local command
// port. Accepted together with an unset stoppedWaiting shows that the datagrams ended the dialog
// and not the guard.
TEST_F(MainDialogFixture, StartsHiddenRunsTheStepsInOrderAndEndsOnTheLocalStopCommand) {
  std::vector<std::string> log;
  MainDialogServices services = Services(log);
  services.listenForLocalCommands = true;
  registry.missingFactory = true;
  auto dialog = std::make_unique<CLindroDlg>(services, registry);
  EXPECT_EQ(MainDialogInstance(), dialog.get());
  EXPECT_EQ(MainDialog(), dialog.get());
  EXPECT_EQ(dialog->objectName(), "102");
  EXPECT_FALSE(dialog->isVisible());

  bool stoppedWaiting = false;
  int starts = 0;
  // Both timers wait for the loop that DoModal runs. The inner one is queued when the outer one
  // fires, so the body comes behind the work that the start had already queued.
  QTimer::singleShot(0, dialog.get(), [&] {
    QTimer::singleShot(0, dialog.get(), [&] {
      // A logic that was never made counts as 0 starts, so the test fails on the count instead of
      // following a null pointer.
      starts = logic ? logic->starts : 0;
      EXPECT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xD2\x04\x00\x00", 4)));
      EXPECT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xBA\x08\x00\x00", 4)));
    });
  });
  // Turns a dialog that does not end into a failure after 20 seconds: done(Rejected) makes DoModal
  // return a result other than the one expected.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    stoppedWaiting = true;
    dialog->done(QDialog::Rejected);
  });
  guard.start(20000);

  EXPECT_EQ(dialog->DoModal(), QDialog::Accepted);
  EXPECT_FALSE(stoppedWaiting);
  EXPECT_TRUE(dialog->startupRan());
  EXPECT_EQ(starts, 1);
  // The order matters: the data is loaded before the logic starts, and the ready mark comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"load data", "logic", "audio window", "ready"}));
  EXPECT_EQ(registry.log, (std::vector<std::string>{"rescan"}));
  EXPECT_EQ(dialog->systemMenu().back().id, kMenuClose);
  // The end of the dialog leaves the settings section marked as modified, so the write is still
  // due when DoModal returns. SaveAllModified has to be able to do it.
  EXPECT_TRUE(DataStore::Instance().IsModified(kSettingsSectionName));
  EXPECT_TRUE(DataStore::Instance().SaveAllModified());

  // Destruction clears the global instance and takes the dialog's callback out of the registry. A
  // callback left in registry.changed would let a later device change call into a dialog that is
  // gone.
  dialog.reset();
  EXPECT_EQ(MainDialogInstance(), nullptr);
  EXPECT_EQ(registry.removals, 1);
  EXPECT_FALSE(registry.changed);
}

using MainDialogTimed = lindro::test::MainDialogFixtureOn<platform::msgwin::ManualLoop>;

// The ready mark comes once calls are taken: without an adapter with the start; with one, when its
// device goes active (it synchronises first, taking no call), or at the latest after the wait.
TEST_F(MainDialogTimed, TheReadyMarkComesOnceCallsAreTaken) {
  using namespace std::chrono_literals;
  // markAfter is the time at which the mark is due, counted from the start; 0 means that it has
  // already come when OnInitDialog returns.
  struct Case {
    bool adapterOpen;
    bool goesActive;
    std::chrono::milliseconds markAfter;
  };
  const std::chrono::milliseconds wait{kReadyForCallsWaitMs};
  std::vector<std::string> log;
  // With an adapter, the time first goes to 1 ms before the mark. In the second case that is 1199
  // ms, and the device going active then brings the mark; in the third it is one short of the
  // wait, and the last millisecond brings it.
  for (const Case& c : {Case{false, false, 0ms}, Case{true, true, 1200ms}, Case{true, false, wait}}) {
    SCOPED_TRACE(c.adapterOpen ? (c.goesActive ? "an adapter that goes active" : "an adapter that does not")
                               : "no adapter");
    int marks = 0;
    // Both hooks refer to locals of this pass. The dialog is made and destroyed within the same
    // pass, and the next pass replaces the hooks before it makes its own dialog.
    given.readyForCalls = [&marks] { ++marks; };
    given.adapterOpen = [&c] { return c.adapterOpen; };
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    // Keeps the post-start step out of the test: otherwise moving the manual clock forward could
    // set it off along with the wait that is measured here.
    dialog.messages().KillTimer(kTimerPostStart);
    ASSERT_NE(dialog.logicObserver(), nullptr);
    if (c.markAfter > 0ms) {
      loop.Advance(c.markAfter - 1ms);
      EXPECT_EQ(marks, 0);
      if (c.goesActive)
        dialog.logicObserver()->OnDeviceStateChanged(Observer::DeviceActive);
      else
        loop.Advance(1ms);
    }
    EXPECT_EQ(marks, 1);
    // Once only.
    dialog.logicObserver()->OnDeviceStateChanged(Observer::DeviceActive);
    // Going through a full wait once more shows that the mark which came with the active device
    // also settled the timer, and that a repeated active state adds nothing.
    loop.Advance(wait);
    EXPECT_EQ(marks, 1);
  }
}

// A module can be shown when it has a view factory. Only module 2 gets one here, so module 1
// stands for those without: button disabled, menu entry grayed, ShowModule without effect.
TEST_F(MainDialogFixture, ModulesWithoutAViewCannotBeShownAndRegisteredOnesAre) {
  QWidget* made = nullptr;
  given.windows.moduleViews[2] = [&made](IMainWindowPort&, QWidget* frame) {
    // The view becomes a sibling of the frame it is given, and the frame's parent owns it.
    made = new QWidget(frame->parentWidget());
    return made;
  };
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  // A disabled button has two meanings: the module is current, when the button is also checked, or
  // it cannot be shown. Button 0 is the first kind, button 1 the second.
  EXPECT_FALSE(dialog.moduleButton(0)->isEnabled());  // Home is current
  EXPECT_EQ(dialog.moduleButton(0)->GetCheck(), 1);
  EXPECT_FALSE(dialog.moduleButton(1)->isEnabled());
  EXPECT_TRUE(dialog.moduleButton(2)->isEnabled());
  EXPECT_FALSE(dialog.moduleButton(7)->isEnabled());  // no settings dialog yet
  // The menu ids follow the module numbers: 31001 belongs to module 1 and 31002 to module 2, which
  // is checked below once it is current.
  EXPECT_TRUE(FindMenuItem(dialog.systemMenu(), 31001)->grayed);

  dialog.ShowModule(1);
  EXPECT_EQ(dialog.currentModule(), 0);
  dialog.ShowModule(2);
  EXPECT_EQ(dialog.currentModule(), 2);
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(dialog.EnsureModuleView(2), made);
  EXPECT_TRUE(FindMenuItem(dialog.systemMenu(), 31002)->checked);
  // The dialog is not shown in this test, so isVisible would be false for any control. isVisibleTo
  // asks whether the label would appear if the dialog did, and the module view has taken the home
  // panel's place.
  EXPECT_FALSE(dialog.control(mainid::kDateLabel)->isVisibleTo(&dialog));
  dialog.ShowHomeModule();
  EXPECT_EQ(dialog.currentModule(), 0);
  EXPECT_TRUE(dialog.moduleButton(2)->isEnabled());
}

// The settings module has no view of its own but runs the settingsDialog hook. ShowModule asks for
// page 0, while OpenSettingsDialog hands its argument on unchanged, even -1.
TEST_F(MainDialogFixture, SettingsModuleRunsTheRunnerAtItsPage) {
  std::vector<int> pages;
  given.windows.settingsDialog = [&pages](int page) {
    pages.push_back(page);
    // False is the answer of a settings dialog that was not accepted.
    return false;
  };
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  CurrentSettings().sp_ationcode = "0044";
  CurrentSettings().sp_localcode = "20";
  dialog.ShowModule(kModuleSettings);
  dialog.OpenSettingsDialog(-1);
  EXPECT_EQ(pages, (std::vector<int>{0, -1}));
}

// The command runs its hook before OnCommand returns, and needs no OnInitDialog before it.
TEST_F(MainDialogFixture, TheBatchDialCommandRunsTheTaskList) {
  int runs = 0;
  given.windows.batchDialTasks = [&runs] { ++runs; };
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnCommand(facectl::kBatchDialButton);
  EXPECT_EQ(runs, 1);
}

// Stands for a user who answers OK to every box. It opens no window and returns at once, so a
// question gets its answer without a modal loop, and the captions tell afterwards which boxes were
// asked for and in what order.
class AnsweringPresenter : public IMessageBoxPresenter {
 public:
  int Show(PromptParent, const std::wstring&, const std::wstring& caption, uint32_t) override {
    captions.push_back(caption);
    return msgbox::kIdOk;
  }
  std::vector<std::wstring> captions;
};

TEST_F(MainDialogFixture, AcceptedUpdateReachesTheOfferHandlerAndStartsNothing) {
  // An ofstream does not create folders, so the data folder has to exist before Version.ini is
  // written. The file must be there before the dialog is made, as its checks after the start read
  // the flag.
  std::filesystem::create_directories(folders.data());
  std::ofstream(std::filesystem::path(DataDirectory().Native()) / "Version.ini") << "[Version]\nUpdateFlag=1\n";
  auto presenter = std::make_shared<AnsweringPresenter>();
  SetMessageBoxPresenter(presenter);
  int offers = 0;
  // Declared before the dialog because the hook quits it: the loop has to outlive whatever may
  // call the hook.
  QEventLoop wait;
  given.windows.updateOffer = [&offers, &wait] {
    ++offers;
    wait.quit();
  };
  std::vector<std::string> log;
  {
    // The dialog lives in a scope of its own so that it is gone before the presenter is removed; a
    // box it asks for while it closes still gets an answer.
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    QTimer::singleShot(20000, &wait, &QEventLoop::quit);  // only when the checks never run
    wait.exec();
  }
  SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(offers, 1);
  // The presenter has already been reset here, so leaving the test early does not keep it for the
  // next one. The assertion protects front(), which is undefined on an empty vector.
  ASSERT_FALSE(presenter->captions.empty());
  EXPECT_EQ(presenter->captions.front(), L"Update notification");
}

TEST_F(MainDialogFixture, DataFilesTheStartReadDamagedAreToldInOneBox) {
  // With an empty sp_ationcode the post-start step shows a box of its own, as the session end test
  // below expects. That box would upset the count of exactly one here.
  CurrentSettings().sp_ationcode = "0044";
  std::filesystem::create_directories(folders.data());
  const std::filesystem::path cards = folders.data() / "CardsInfoU.DAT";
  const std::filesystem::path calls = folders.data() / "CallRegister-v150.dat";
  lindro::test::WriteFileBytes(cards, "cut");
  lindro::test::WriteFileBytes(calls, "cut too");
  struct Box {
    std::wstring text, caption;
  };
  class Boxes : public IMessageBoxPresenter {
   public:
    int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t) override {
      shown.push_back({text, caption});
      // Other boxes are answered and recorded but do not end the wait, so a stray one shows up in
      // the size check.
      if (caption == L"Damaged data files") wait.quit();
      return msgbox::kIdOk;
    }
    std::vector<Box> shown;
    QEventLoop wait;
  };
  auto boxes = std::make_shared<Boxes>();
  SetMessageBoxPresenter(boxes);
  std::vector<std::string> log;
  MainDialogServices services = Services(log);
  // The data step's stores read these two damaged.
  services.loadData = [&] {
    platform::paths::ReportDamagedFile(cards);
    platform::paths::ReportDamagedFile(calls);
  };
  {
    CLindroDlg dialog(services, registry);
    dialog.OnInitDialog();
    QTimer::singleShot(20000, &boxes->wait, &QEventLoop::quit);  // only when the checks never run
    boxes->wait.exec();
  }
  SetMessageBoxPresenter(nullptr);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].caption, L"Damaged data files");
  const std::wstring& text = boxes->shown[0].text;
  for (const std::filesystem::path& file : {cards, calls}) {
    const std::wstring name = platform::codepage::ToWide(file.native(), platform::codepage::kUtf8);
    // The line break tells the two entries apart: the kept copy's name begins with the original's
    // name, so a search for the bare name would also be satisfied by the ".damaged" line.
    EXPECT_NE(text.find(name + L"\n"), std::wstring::npos) << file;
    EXPECT_NE(text.find(name + L".damaged"), std::wstring::npos) << file;
  }
  // Taking the notices empties the list. Nothing left means that the dialog took them itself and
  // that no later box repeats them.
  EXPECT_TRUE(platform::paths::TakeDamagedFileNotices().empty()) << "told once";
}

// A store read after the start (the categories or the batch-dial tasks, when their window first
// opens) that finds its file damaged is told in the same box, when it is found.
TEST_F(MainDialogFixture, DamageFoundAfterTheStartIsToldInTheSameBoxWhenItIsFound) {
  CurrentSettings().sp_ationcode = "0044";
  std::filesystem::create_directories(folders.data());
  const std::filesystem::path early = folders.data() / "CardsInfoU.DAT";
  const std::filesystem::path later = folders.data() / "CardClassU.DAT";
  lindro::test::WriteFileBytes(early, "cut");
  lindro::test::WriteFileBytes(later, "cut too");
  // Stands in for the categories' store. A load succeeds but is flagged as damaged, dropping is
  // accepted, and other operations are refused. The DataStore turns the flag into a notice for the
  // section's file.
  DataStore::Instance().RegisterSection(
      L"CardClass", 210,
      [](DataStoreRequest& request) {
        if (request.operation == OpLoad) request.damaged = true;
        return request.operation == OpLoad || request.operation == OpDrop;
      },
      true);
  class Boxes : public IMessageBoxPresenter {
   public:
    int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t) override {
      shown.push_back(caption + L": " + text);
      // Each wait in this test is for one box, so any box ends it. A wrong box is then caught by
      // the count or the text.
      wait.quit();
      return msgbox::kIdOk;
    }
    std::vector<std::wstring> shown;
    QEventLoop wait;
  };
  auto boxes = std::make_shared<Boxes>();
  SetMessageBoxPresenter(boxes);
  std::vector<std::string> log;
  MainDialogServices services = Services(log);
  services.loadData = [&] { platform::paths::ReportDamagedFile(early); };
  {
    CLindroDlg dialog(services, registry);
    dialog.OnInitDialog();
    QTimer::singleShot(20000, &boxes->wait, &QEventLoop::quit);  // only when the checks never run
    boxes->wait.exec();
    ASSERT_EQ(boxes->shown.size(), 1u) << "the start's box";
    // The window that reads the categories opens now.
    EXPECT_TRUE(DataStore::Instance().Load(L"CardClass"));
    // Runs the loop again so that the box for the late damage has the chance to come; the dialog
    // must still be alive for that.
    QTimer::singleShot(20000, &boxes->wait, &QEventLoop::quit);  // only when no box comes
    boxes->wait.exec();
  }
  SetMessageBoxPresenter(nullptr);
  ASSERT_EQ(boxes->shown.size(), 2u);
  const std::wstring name = platform::codepage::ToWide(later.native(), platform::codepage::kUtf8);
  // The expected text is built by the same function that the dialog uses, so what is tested is
  // which file is told and with what data. The wording is tested on its own below.
  EXPECT_EQ(boxes->shown[1], L"Damaged data files: " +
                                 DamagedFilesNotice({{later, later.string() + ".damaged", {"CardClass", -1}, false}}));
  EXPECT_EQ(boxes->shown[0].find(name), std::wstring::npos);
  EXPECT_TRUE(platform::paths::TakeDamagedFileNotices().empty()) << "told once";
}

// The three files cover the choices the text makes. Counts of 0, 1 and 12 give "None of its calls
// could be read", "1 card was read" and "12 messages were read". The last field tells whether the
// original has been set aside: true gives "was kept", false gives "will be kept" before the first
// new write.
TEST_F(MainDialogFixture, DamagedFilesBoxInEachLanguage) {
  const std::vector<platform::paths::DamagedFile> files = {
      {"/home/user/.local/share/Corvel/CallRegister-v150.dat",
       "/home/user/.local/share/Corvel/CallRegister-v150.dat.damaged",
       {"CallRegister", 0},
       true},
      {"/home/user/.local/share/Corvel/CardsInfoU.DAT",
       "/home/user/.local/share/Corvel/CardsInfoU.DAT.damaged",
       {"CardsInfo", 1},
       true},
      {"/home/user/.local/share/Corvel/ShortMsg/ShortMsg.DAT",
       "/home/user/.local/share/Corvel/ShortMsg/ShortMsg.DAT.damaged.1",
       {"ShortMsg", 12},
       false}};
  const struct {
    const char* language;
    const wchar_t* caption;
    const wchar_t* opening;
    std::vector<std::wstring> said;  // what was read of each file, and how its original is kept
  } cases[] = {{"zh_CN",
                L"数据文件已损坏",
                L"以下数据文件已损坏",
                {L"其中的通话记录均无法读取。", L"已读取 1 张名片。", L"已读取 12 条短信。", L"其原件已原样保留为：",
                 L"在该文件首次重新写入之前，其原件将保留为："}},
               {"zh_TW",
                L"資料檔案已損壞",
                L"以下資料檔案已損壞",
                {L"其中的通話記錄皆無法讀取。", L"已讀取 1 張名片。", L"已讀取 12 則簡訊。",
                 L"其原始檔案已原樣保留為：", L"在該檔案首次重新寫入之前，其原始檔案將保留為："}},
               {"en_US",
                L"Damaged data files",
                L"These data files were damaged.",
                {L"None of its calls could be read.", L"1 card was read.", L"12 messages were read.",
                 L"Its original was kept unchanged as:",
                 L"Before the file is first written again, its original will be kept as:"}}};
  // The catalogs of the program folder, whatever an earlier test bound.
  ResetLanguageManager();
  // Called for its effect, before the first SetCatalogLanguage; the result is not needed.
  GetLanguageManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetCatalogLanguage(c.language);
    const std::wstring caption = Translate("Damaged data files");
    const std::wstring text = DamagedFilesNotice(files);
    EXPECT_EQ(caption, c.caption);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the opening.
    EXPECT_EQ(text.rfind(c.opening, 0), 0u);
    for (const std::wstring& said : c.said) EXPECT_NE(text.find(said), std::wstring::npos) << said;
    // Shown without a modal loop, which is enough for the screenshot; done closes it before the
    // next language.
    CGenMsgBox box(text, caption, msgbox::kOk | msgbox::kIconInformation, nullptr);
    box.show();
    EXPECT_TRUE(SaveScreenshot(box, std::string("damaged-files-") + c.language + ".png"));
    box.done(1);
  }
  // The manager is shared, so the last language of the table would otherwise stay for the tests
  // that follow.
  ResetLanguageManager();
}

// The refusal of a data folder others could change comes before the skin can be read: the
// toolkit's own box, its text selectable so that the command can be copied.
TEST_F(MainDialogFixture, DataFolderRefusalBoxInEachLanguage) {
  const std::filesystem::path data = "/home/user/.local/share/Corvel";
  using platform::paths::UnsafeEntry;
  // What a link at a data file leads to is named with the link.
  const std::filesystem::path link = data / "CallRegister-v150.dat";
  // An entry holds the path, what is wrong with it, the owner's id, the mode and, for something
  // reached through a link, that link. The last two entries must therefore bring both their own
  // path and the link's into the text.
  const std::vector<UnsafeEntry> unsafe = {{data, UnsafeEntry::Kind::kWritable, 1000, 0775},
                                           {data / "ShortMsg", UnsafeEntry::Kind::kOtherOwner, 1001, 0700},
                                           {data / "smgpc.ini", UnsafeEntry::Kind::kLink, 1001, 0777},
                                           {"/srv/shared", UnsafeEntry::Kind::kWritable, 0, 0777, link},
                                           {"/srv/shared/cr.dat", UnsafeEntry::Kind::kOtherOwner, 1001, 0644, link}};
  const struct {
    const char* language;
    const wchar_t* caption;
  } cases[] = {{"zh_CN", L"未使用数据文件夹"}, {"zh_TW", L"未使用資料夾"}, {"en_US", L"Data folder not used"}};
  ResetLanguageManager();
  GetLanguageManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    SetCatalogLanguage(c.language);
    const std::wstring text = DataFolderRefusedText(data, unsafe);
    EXPECT_NE(text.find(L"chmod -R go-w '/home/user/.local/share/Corvel'"), std::wstring::npos);
    EXPECT_NE(text.find(L"/srv/shared/cr.dat"), std::wstring::npos);
    EXPECT_NE(text.find(L"/home/user/.local/share/Corvel/CallRegister-v150.dat"), std::wstring::npos);
    bool shown = false;
    // Tell blocks until the box is closed, so the checks are queued first and run inside the box's
    // own loop, where accept lets Tell return. A failed ASSERT leaves only the lambda; `shown`
    // tells the test that the box was found.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown = true;
      EXPECT_EQ(box->windowTitle().toStdWString(), c.caption);
      EXPECT_EQ(box->text().toStdWString(), text);
      // As plain text, characters in a path or in the command cannot be taken for markup.
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
      EXPECT_TRUE(SaveScreenshot(*box, std::string("data-folder-refused-") + c.language + ".png"));
      box->accept();
    });
    PlainMessageBoxPrompt().Tell(text, DataFolderRefusedCaption());
    EXPECT_TRUE(shown);
  }
  ResetLanguageManager();
}

TEST_F(MainDialogFixture, EnterMinimisesEscapeDoesNothingAndNeitherEndsTheDialog) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  bool minimised = false;
  QTimer::singleShot(0, &dialog, [&] {
    QTimer::singleShot(0, &dialog, [&] {
      // Escape comes both before and after the window is minimised, and both Enter keys are tried.
      // The one on the keypad carries the keypad modifier, as Qt delivers it.
      for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &press);
      }
      minimised = dialog.windowState() & Qt::WindowMinimized;
      // 7 is neither Accepted nor Rejected, so this result from DoModal proves that none of the
      // keys ended the dialog first.
      dialog.done(7);
    });
  });
  EXPECT_EQ(dialog.DoModal(), 7);
  EXPECT_TRUE(minimised);
}

// The empty sp_ationcode makes the post-start step show its notice and open the settings. The
// session ends while they are open: their loop must return without Accepted, nothing may be
// applied, and DoModal must still end with Accepted.
TEST_F(MainDialogFixture, SessionEndUnderThePostStartSettingsClosesThemUnappliedAndAsksNothing) {
  CurrentSettings().sp_ationcode.clear();
  auto presenter = std::make_shared<AnsweringPresenter>();
  SetMessageBoxPresenter(presenter);
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  std::vector<int> pages;
  bool applied = false;
  // Set after construction because the hook needs the dialog itself, as parent and as the one told
  // of the session end.
  dialog.services().windows.settingsDialog = [&](int page) {
    pages.push_back(page);
    QDialog settings(&dialog);
    // Queued before exec, so it runs in the settings' own loop, nested inside the main dialog's.
    QTimer::singleShot(0, &dialog, [&] { dialog.OnEndSession(true); });
    const bool ok = settings.exec() == QDialog::Accepted;
    if (ok) {
      applied = true;
      CurrentSettings().sp_ationcode = "0044";
    }
    return ok;
  };
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { dialog.done(QDialog::Rejected); });
  guard.start(20000);
  EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
  SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(pages.size(), 1u);
  EXPECT_FALSE(applied);
  EXPECT_TRUE(CurrentSettings().sp_ationcode.empty());
  EXPECT_TRUE(DataStore::Instance().IsModified(kSettingsSectionName));
  // The post-start notice only: no exit question after the shutdown.
  EXPECT_EQ(presenter->captions, (std::vector<std::wstring>{L"Notice"}));
}

// A worker thread waits in a send whose handler has a box open when the session ends, as the
// server client's receiving thread does under a server's news. The box's loop returns before the
// shutdown waits for the worker, and a send the worker makes meanwhile is not waited for.
TEST_F(MainDialogFixture, SessionEndUnderABoxOfAWorkersSendEndsTheBoxFirstAndWaitsForNoWorker) {
  ResetFuncCfg();
  constexpr platform::msgwin::MessageId kAsk = 0x7A01;
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  std::vector<std::string> order;
  // The answers tell what happened to a send. 1 means that the box was opened and closed again, 5
  // that the handler ran without a box. The second send is expected to give 0, which the handler
  // never returns, so it was answered without the handler.
  dialog.messages().RegisterRawMessage(kAsk, [&](platform::msgwin::WParam which, platform::msgwin::LParam) {
    if (which != 1) return platform::msgwin::LResult{5};
    QDialog box(&dialog);
    box.setModal(true);
    QTimer::singleShot(0, &dialog, [&] { dialog.OnEndSession(true); });
    box.exec();
    order.push_back("box closed");
    return platform::msgwin::LResult{1};
  });
  std::thread worker;
  // The -1 marks a send that has not returned; the handler gives no such answer.
  std::atomic<platform::msgwin::LResult> first{-1}, second{-1};
  // Holds the worker between its two sends until the shutdown is under way, so that the second is
  // sure to fall into it. The other promise reports that this send has returned.
  std::promise<void> sendAgain;
  std::promise<void> workerEnded;
  dialog.services().windows.startReminders =
      [&](platform::msgwin::WindowId window) {
        worker = std::thread([&, window, again = sendAgain.get_future()] {
          first = platform::msgwin::Send(window, kAsk, 1, 0);
          again.wait();
          second = platform::msgwin::Send(window, kAsk, 2, 0);
          workerEnded.set_value();
        });
      };
  // The future is shared so that the hook can be copied, which a plain future as a capture would
  // prevent. The order inside matters: the worker is released first, and only then waited for.
  dialog.services().windows.stopReminders = [&, ended = workerEnded.get_future().share()] {
    order.push_back("worker stops");
    sendAgain.set_value();
    // A worker that waits for this thread would be waited for in vain: a failure, not a hang.
    if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the shutdown waits for a worker that waits for it";
      // _Exit skips the usual clean-up, including the flushing of output, so the failure is
      // written out first. An ordinary exit or a join would hang on the stuck worker or end in
      // terminate.
      std::fflush(nullptr);
      std::_Exit(1);
    }
    worker.join();
    order.push_back("worker joined");
  };
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { dialog.done(QDialog::Rejected); });
  guard.start(20000);
  EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
  // The box's exec has to return before the shutdown reaches the hook, although the session end
  // was called from inside that box's loop.
  EXPECT_EQ(order, (std::vector<std::string>{"box closed", "worker stops", "worker joined"}));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "a send during the shutdown is answered at once";
  EXPECT_TRUE(DataStore::Instance().IsModified(kSettingsSectionName));
  // Destroying a joinable std::thread terminates the program. The promise can still be set here,
  // since the hook that sets it also joins the worker, and a second set_value would throw.
  if (worker.joinable()) {  // the shutdown never asked it to stop
    sendAgain.set_value();
    worker.join();
  }
}

TEST_F(MainDialogFixture, OpenSettingsMessageOpensThePageAndPlayerNoticesAreIgnored) {
  CurrentSettings().sp_ationcode = "0044";
  CurrentSettings().sp_localcode = "20";
  std::vector<int> pages;
  QEventLoop wait;
  given.windows.settingsDialog = [&](int page) {
    pages.push_back(page);
    wait.quit();
    return false;
  };
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  // The player's notice is posted ahead of the other message. Had it opened a page, that page
  // would stand before the 3 in the list.
  dialog.messages().Post(kPlayerNotifyMessage, 1);
  dialog.messages().Post(kOpenSettingsMessage, 3);
  QTimer::singleShot(20000, &wait, &QEventLoop::quit);
  wait.exec();
  EXPECT_EQ(pages, (std::vector<int>{3}));
}

TEST_F(MainDialogFixture, TheCaptionBandDragsTheWindowAndTheRestDoesNot) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  dialog.move(100, 100);
  const QPoint start = dialog.pos();
  // The global position is worked out at the moment of sending, from where the window is then.
  // After a move the same local point therefore lies elsewhere on the screen.
  auto send = [&dialog](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(local), QPointF(dialog.mapToGlobal(local)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &event);
  };
  // Below the caption band: no move.
  send(QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(340, 230), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(340, 230), Qt::NoButton);
  EXPECT_EQ(dialog.pos(), start);
  // In the caption area the window follows the mouse (where the window system does not move it).
  send(QEvent::MouseButtonPress, QPoint(300, 10), Qt::LeftButton);
  // From (300, 10) to (340, 30) the mouse goes 40 right and 20 down, and the window must go
  // exactly as far. The start position is read back after move() rather than assumed, so only the
  // difference counts.
  send(QEvent::MouseMove, QPoint(340, 30), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(340, 30), Qt::NoButton);
  EXPECT_EQ(dialog.pos(), start + QPoint(40, 20));
}

// The dialog itself is the first entry from the beginning. A second registration of the same
// window adds nothing, so a single UnregisterDialog removes it.
TEST_F(MainDialogFixture, RegisteredDialogsListOnceEach) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  QWidget other;
  dialog.RegisterDialog(&other);
  dialog.RegisterDialog(&other);
  EXPECT_EQ(dialog.registeredDialogs(), (std::vector<QWidget*>{&dialog, &other}));
  dialog.UnregisterDialog(&other);
  EXPECT_EQ(dialog.registeredDialogs(), (std::vector<QWidget*>{&dialog}));
}

TEST_F(MainDialogFixture, SplashSwallowsEnterEscapeSpaceAndShowsFiveOfFiveAtTheEnd) {
  std::vector<std::pair<int, int>> positions;
  // The steps need the splash they are passed to, which does not exist yet while its arguments are
  // built. The pointer is captured by reference and set before Run, and the steps run inside Run.
  SplashDlg* self = nullptr;
  SplashDlg splash(
      [&](IStartupSplash& s) {
        StartupSteps steps;
        for (int i = 0; i < kStartupStepCount; ++i)
          steps[i] = [&, i] {
            positions.emplace_back(self->progress().GetPos(), self->progress().maximum());
            // The keys go to the splash and to its progress bar, so they must have no effect
            // whichever of the two gets them. Escape would otherwise close a dialog in the middle
            // of the start.
            for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
              QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
              QApplication::sendEvent(self, &press);
              QApplication::sendEvent(&self->progress(), &press);
            }
            EXPECT_TRUE(self->isVisible());
            if (i == 2) {
              EXPECT_TRUE(SaveScreenshot(*self, "splash.png"));
            }
          };
        RunStartupSteps(s, steps);
      },
      false);
  self = &splash;
  EXPECT_EQ(splash.objectName(), "3079");
  EXPECT_EQ(splash.Run(), QDialog::Accepted);
  EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_EQ(splash.progress().windowTitle(), "Starting the services ...");
  const int width = splash.width();
  EXPECT_EQ(splash.progress().width(), width * 2 / 3);
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: the bar ends 18 pixels
  // above the lower edge.
  EXPECT_EQ(splash.progress().geometry().bottom() + 1, splash.height() - 18);
}

// Records the skin's bitmap lookups by name.
class BitmapLookups : public ISkinLookupObserver {
 public:
  std::vector<std::wstring> names;
  void OnSkinLookup(SkinLookupKind kind, const std::wstring& key, bool) override {
    if (kind == SkinLookupKind::Bitmap) names.push_back(key);
  }
  void OnSkinFallback(SkinFallback, const std::wstring&) override {}
};

// A hidden splash is never painted: its picture is not loaded (nor kept in the skin's cache for
// as long as the program runs).
TEST_F(MainDialogFixture, HiddenSplashRunsTheSameStepsWithoutLoadingItsPicture) {
  BitmapLookups lookups;
  GetSkinManager().SetLookupObserver(&lookups);
  // Declared after the observer and so destroyed before it: the skin manager lets go of the
  // pointer while it is still valid, even when the test is left early.
  struct Reset {
    ~Reset() { GetSkinManager().SetLookupObserver(nullptr); }
  } reset;
  int ran = 0;
  // Starts as true, so that a step has to find the splash hidden to clear it; if no step ran it
  // would stay true.
  bool visible = true;
  SplashDlg* self = nullptr;
  SplashDlg splash(
      [&](IStartupSplash& s) {
        StartupSteps steps;
        for (int i = 0; i < kStartupStepCount; ++i) steps[i] = [&] {
          ++ran;
          visible = visible && self->isVisible();
        };
        RunStartupSteps(s, steps);
      },
      true);
  self = &splash;
  EXPECT_EQ(splash.Run(), QDialog::Accepted);
  EXPECT_EQ(ran, 5);
  EXPECT_FALSE(visible);
  EXPECT_EQ(std::count(lookups.names.begin(), lookups.names.end(), L"InitFlash"), 0);
}

TEST_F(MainDialogFixture, IdleScreenshotWithTheFixedClockAndTheTitle) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  // The date is written without leading zeros, the time with them.
  EXPECT_EQ(static_cast<CLabel*>(dialog.control(mainid::kDateLabel))->text(), L"2024-3-3\nSunday");
  EXPECT_EQ(static_cast<CLabel*>(dialog.control(mainid::kTimeLabel))->text(), L"09:05:07");
  EXPECT_EQ(dialog.windowTitle(), "Corvel");
  registry.device.SetModel(L"QV-200");
  // A new model alone does not alter the title. The dialog reads it when the registry calls the
  // callback that the dialog installed.
  registry.changed();
  EXPECT_EQ(dialog.windowTitle(), "Corvel(QV-200)");
  EXPECT_EQ(dialog.size(), QSize(800, 600));
  EXPECT_TRUE(SaveScreenshot(dialog, "main-dialog-idle.png"));
  // The message is evaluated only when the check fails, that is, when there is a first fallback to
  // name.
  EXPECT_TRUE(observer_.fallbacks.empty()) << std::string(observer_.fallbacks.front().begin(), observer_.fallbacks.front().end());
}

// RunBox hands the tracker the box when it opens and a null pointer when it has closed, which is
// why one run leaves two entries. The observer must drop its pointer at that second call.
TEST_F(MainDialogFixture, FaceRunsBoxesThatTheObserverCanEnd) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  FaceBoxRequest request;
  request.text = L"Please wait";
  request.caption = L"Waiting";
  request.style = msgbox::kOk | msgbox::kIconInformation;
  request.timeoutSeconds = 8;
  // Maps the first button to the result 3. The mapping applies to a click by the user; a result
  // given through End comes back unchanged, as the two runs below show.
  request.buttonResults = {3};
  std::vector<IOpenBox*> tracked;
  const auto track = [&](IOpenBox* box) { tracked.push_back(box); };

  // Ended from outside while open: that result as it is, even the OK button's id.
  QTimer::singleShot(0, &dialog, [&] {
    ASSERT_EQ(tracked.size(), 1u);
    tracked[0]->End(msgbox::kIdOk);
  });
  EXPECT_EQ(dialog.face().RunBox(request, track), msgbox::kIdOk);
  ASSERT_EQ(tracked.size(), 2u);
  EXPECT_EQ(tracked[1], nullptr);

  // The user's OK answers with the request's result.
  QTimer::singleShot(0, &dialog, [&] {
    auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text(), L"Please wait");
    EXPECT_TRUE(box->CountdownTicking());
    box->Button(msgbox::kIdOk)->click();
  });
  EXPECT_EQ(dialog.face().RunBox(request, track), 3);

  // A meeting call ends with the line's use.
  dialog.SetMeetingActive(true);
  EXPECT_TRUE(dialog.face().MeetingCallRunning());
  // Talking leaves the meeting call running; it is the idle line that clears it, without a call to
  // SetMeetingActive(false).
  dialog.face().LineStateChanged(Observer::LineTalking);
  EXPECT_TRUE(dialog.face().MeetingCallRunning());
  dialog.face().LineStateChanged(Observer::LineIdle);
  EXPECT_FALSE(dialog.face().MeetingCallRunning());

  // The dial bar and the call button as the observer sets them.
  dialog.face().WriteDialText(L"5551234");
  EXPECT_EQ(dialog.face().ReadDialText(), L"5551234");
  dialog.face().SetSkinKey(facectl::kCallButton, L"Anwser");
  EXPECT_EQ(dynamic_cast<SkinnedButton*>(dialog.control(facectl::kCallButton))->SkinKey(), L"Anwser");
  // The default row has a redial button of its own.
  EXPECT_TRUE(dialog.face().HasControl(facectl::kRedialButton));
}

TEST_F(MainDialogFixture, HomePanelShowsTheAdvertPageAndHidingItKeepsTheDialBarRow) {
  std::vector<std::string> log;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  QWidget* frame = dialog.control(mainid::kAdvert);
  ASSERT_NE(frame, nullptr);
  auto* advert = frame->findChild<CHtmlCtrl*>("2056");
  ASSERT_NE(advert, nullptr);
  EXPECT_EQ(advert->PageUrl().fileName(), "Ad_main.html");
  EXPECT_TRUE(advert->ErrorText().isEmpty()) << advert->ErrorText().toStdString();
  EXPECT_EQ(advert->geometry(), frame->rect());

  const std::vector<int> panel{mainid::kAdvert, mainid::kDateLabel, mainid::kTimeLabel, mainid::kStatusLabel,
                               mainid::kNewSmsLabel, mainid::kLogo};
  const std::vector<int> row{mainid::kDialBar, 1045, 1022};
  dialog.ShowHomePanel(false);
  // isHidden tells whether a control was itself hidden. isVisible would not do, because the dialog
  // is not on the screen here.
  for (int id : panel) EXPECT_TRUE(dialog.control(id)->isHidden()) << id;
  for (int id : row) EXPECT_FALSE(dialog.control(id)->isHidden()) << id;
  dialog.ShowHomePanel(true);
  for (int id : panel) EXPECT_FALSE(dialog.control(id)->isHidden()) << id;
  for (int id : row) EXPECT_FALSE(dialog.control(id)->isHidden()) << id;
  // The view is made once.
  EXPECT_EQ(frame->findChildren<CHtmlCtrl*>().size(), 1);
}

// Idle time that a test sets.
struct SetIdle : platform::idle::IIdleSource {
  // Keeps a reference and not a copy, so that the test can alter the idle time after the lock has
  // been given its source. The number has to outlive the source.
  explicit SetIdle(const uint64_t& idle) : idle_(idle) {}
  std::optional<uint64_t> IdleMilliseconds() override { return idle_; }
  bool SeesWholeSession() const override { return true; }
  const uint64_t& idle_;
};

TEST_F(MainDialogFixture, TheIdleTimersBringTheHiddenWindowHomeAndLockAndTheButtonFollows) {
  std::vector<std::string> log;
  MainDialogServices services = Services(log);
  // Declared before the dialog, so it is destroyed after the dialog and the idle source that
  // refers to it.
  uint64_t idle = 0;
  services.idleSource = [&idle] { return std::make_unique<SetIdle>(idle); };
  auto dialog = std::make_unique<CLindroDlg>(services, registry);
  QTimer::singleShot(0, dialog.get(), [&] {
    QTimer::singleShot(0, dialog.get(), [&] {
      ASSERT_TRUE(dialog->startupRan());
      ASSERT_TRUE(StartupPasswordCheck());
      IdleLock* lock = dialog->idleLock();
      ASSERT_TRUE(lock);
      EXPECT_TRUE(lock->returnArmed());
      EXPECT_TRUE(lock->lockArmed());
      auto* button = static_cast<SkinnedButton*>(dialog->control(kCommandDataProtection));
      EXPECT_TRUE(GetDataProtectionFlag()) << "on from the start";
      EXPECT_EQ(button->SkinKey(), L"Flag.Locking");
      // The flag is set directly, not through the button, and the button's key is checked in the
      // next line: it has to follow at once, whoever changes the flag.
      SetDataProtectionFlag(false);
      EXPECT_EQ(button->SkinKey(), L"Flag.Unlock");
      button->click();
      EXPECT_TRUE(GetDataProtectionFlag()) << "on again without a password";
      SetDataProtectionFlag(false);
      dialog->OnCommand(kCommandDataProtection);
      EXPECT_TRUE(GetDataProtectionFlag()) << "the command does what the button does";

      dialog->ShowMainWindow(false);
      SetDataProtectionFlag(false);
      // 300001 ms, one past five minutes. The two timer handlers are called by hand, so the test
      // does not have to wait: the first brings the window back and home, the second locks.
      idle = 5 * 60'000 + 1;
      lock->OnReturnTimer();
      lock->OnLockTimer();
      EXPECT_TRUE(dialog->isVisible()) << "back from hiding";
      EXPECT_EQ(dialog->currentModule(), kModuleHome);
      EXPECT_TRUE(GetDataProtectionFlag());
      EXPECT_EQ(button->SkinKey(), L"Flag.Locking");
      EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-locked.png"));
      SetDataProtectionFlag(false);
      EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-unlocked.png"));
      dialog->done(QDialog::Accepted);
    });
  });
  dialog->DoModal();
  // The flag outlives the dialog; cleared here so that the lock does not carry over into other
  // tests.
  SetDataProtectionFlag(false);
}

}  // namespace
