// The SMS centre as widgets, offscreen over the default skin: the folders, a page of messages with
// the first one's details, the composer's commands while no composer exists, Send SMS on a party,
// and a picture of it on the Inbox.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/file_picker.h"
#include "app/message_box.h"
#include "platform/codepage/codepage.h"
#include "sms/dialogs/sms_center_dlg.h"
#include "sms/sms_manager.h"
#include "support/test_support.h"
#include "tests/mainwnd/fake_module_host.h"
#include "tests/mainwnd/module_view_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/gen_account_dlg.h"
#include "ui/skinned_button.h"

namespace lindro::test {
namespace {

class SmsStoreBase : public ::testing::Test {
 protected:
  SmsStoreBase() {
    EXPECT_EQ(RunProcess({Python3(), (SourceDir() / "tests/sms/make_sms_store.py").string(),
                          (temp_.path() / "ShortMsg").string(), "centre"}),
              0);
    store_.Load();
  }
  IsolatedFolders folders_;
  TempDir temp_;
  SmsManager store_{temp_.path() / "ShortMsg"};
};

// The main window's side: the SMS view has no slot among its side panels, so nothing is placed.
class FakeSmsHost : public FakeListHost<IModuleListHost> {
 public:
  FakeSmsHost() : FakeListHost<IModuleListHost>(-1) {}
};

class SmsCenterWidgetTest : public ModuleViewFixture<SmsStoreBase, CSmsCenterDlg, FakeSmsHost> {
 protected:
  CSmsCenterDlg& Open(SmsComposerOpener composer = {}) {
    SmsCenterEnvironment env;
    env.store = &store_;
    env.cancelSchedule = [](uint32_t) {};
    env.dropper = [](const std::wstring& number) { return number; };
    env.account = L"10001";
    SmsCenterServices services;
    services.composer = std::move(composer);
    services.stopSmsTone = [this] { ++tones_; };
    services.insideLength = 4;
    services.areaCode = L"010";
    return OpenViewOver(std::move(env), std::move(services));
  }
  int tones_ = 0;
};

TEST_F(SmsCenterWidgetTest, TheInboxShowsAPageWithTheFirstMessageReadAndItsDetails) {
  CSmsCenterDlg& view = Open();
  EXPECT_EQ(view.objectName(), QStringLiteral("118"));
  EXPECT_EQ(tones_, 1);
  EXPECT_EQ(view.list()->GetItemCount(), 20);
  EXPECT_EQ(view.list()->GetItemText(0, 2), L"24-05-06 12:34");
  EXPECT_EQ(store_.FindById(44)->state, kSmsStateDone);
  EXPECT_EQ(view.senderPane()->GetItemText(1, 0), L"13800138000");
  // The rows without a party hold nothing that reads as a cut text.
  for (int row = 1; row < 4; ++row) EXPECT_EQ(view.partyPane()->GetItemText(row, 0), L"") << row;
  EXPECT_TRUE(view.contentEdit()->toPlainText().startsWith("message 44"));
  // No composer yet: its commands wait for it.
  EXPECT_FALSE(view.toolbarButton(smscmd::kNew)->isEnabled());
  EXPECT_TRUE(view.toolbarButton(smscmd::kExport)->isEnabled());
  EXPECT_FALSE(view.toolbarButton(smscmd::kRecover)->isEnabled());
  EXPECT_TRUE(SaveScreenshot(*frame_, "sms-centre-inbox.png"));
  view.SelectFolder(kSmsFolderTrash);
  EXPECT_TRUE(view.toolbarButton(smscmd::kRecover)->isEnabled());
  EXPECT_EQ(view.list()->GetItemCount(), 0);
  // An empty folder: the panes keep their rows, all empty.
  ASSERT_EQ(view.partyPane()->GetItemCount(), 4);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(view.partyPane()->GetItemText(row, 0), L"") << row;
}

// The export writes where the user chose, in a folder and a file named in Chinese.
TEST_F(SmsCenterWidgetTest, ExportWritesAFileNamedInChineseInAChineseFolder) {
  struct Prompts : IFilePicker, IMessageBoxPresenter {
    std::optional<std::wstring> PickFolder(const FolderPickRequest&) override { return std::nullopt; }
    std::optional<FilePickResult> PickFiles(const FilePickRequest&) override { return FilePickResult{{file}, 1}; }
    int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
      shown.push_back(text);
      return msgbox::kIdOk;
    }
    std::wstring file;
    std::vector<std::wstring> shown;
  };
  const auto prompts = std::make_shared<Prompts>();
  SetFilePicker(prompts);
  SetMessageBoxPresenter(prompts);
  struct Reset {
    ~Reset() {
      SetFilePicker(nullptr);
      SetMessageBoxPresenter(nullptr);
    }
  } reset;
  const std::filesystem::path file = temp_.path() / "张三" / "短信.csv";
  std::filesystem::create_directories(file.parent_path());
  prompts->file = platform::codepage::WidePath(file);
  Open().OnCommand(smscmd::kExport);
  ASSERT_EQ(prompts->shown.size(), 1u);
  EXPECT_NE(prompts->shown[0].find(L"messages exported"), std::wstring::npos) << prompts->shown[0];
  const std::string utf16 = platform::codepage::ToNarrow(L"message 44", platform::codepage::kUtf16Le);
  EXPECT_NE(ReadFileBytes(file).find(utf16), std::string::npos);
}

TEST_F(SmsCenterWidgetTest, TheViewLaysItselfOutWithoutTheFramesSidePieces) {
  CSmsCenterDlg& view = Open();
  // No caller panel, logo or navigation buttons: the main window keeps side panels for the cards,
  // the call history and the recordings only.
  EXPECT_EQ(host_.registered, 0);
  EXPECT_EQ(host_.panel, nullptr);
  EXPECT_EQ(view.CallerPanel(), nullptr);
  for (const NavigationButton& nav : kNavigationButtons)
    EXPECT_EQ(view.findChild<QWidget*>(QString::number(nav.id)), nullptr) << nav.id;
  // The toolbar, the folders and the list are what the user finds where they stand.
  for (const SmsToolButton& tool : kSmsToolButtons) {
    SkinnedButton* button = view.toolbarButton(tool.command);
    EXPECT_EQ(view.childAt(button->geometry().center()), button) << tool.command;
  }
  const QRect folders = view.tree()->geometry();
  EXPECT_TRUE(view.tree()->isAncestorOf(view.childAt(folders.topLeft() + QPoint(20, 20))));
  const QRect list = view.list()->geometry();
  EXPECT_TRUE(view.list()->isAncestorOf(view.childAt(list.topLeft() + QPoint(20, 30))));
}

// Messages have no sound: the view asks the main window for no player, and its search bar takes
// the column the records views share with theirs.
TEST_F(SmsCenterWidgetTest, TheViewHasNoPlayer) {
  CSmsCenterDlg& view = Open();
  EXPECT_EQ(host_.playerAllowsRecording, std::vector<bool>{});
  auto* bar = view.findChild<CGenAccountDlg*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->geometry().bottom(), view.tree()->geometry().bottom());
}

// A hidden view is not reloaded as messages arrive: it would mark the first of its page read while
// nobody sees it. Shown again, it reloads.
TEST_F(SmsCenterWidgetTest, AHiddenViewReloadsWhenShownAndMarksNothingReadMeanwhile) {
  CSmsCenterDlg& view = Open();
  view.hide();
  SmsInfo* arrived = store_.AddOrUpdate(kSmsIncoming, L"13900139000", L"10001", L"just now", nullptr, nullptr);
  ASSERT_NE(arrived, nullptr);
  view.RefreshFolder(kSmsFolderInbox);
  EXPECT_EQ(arrived->state, kSmsStateUnread);
  EXPECT_NE(view.list()->GetItemText(0, 1), L"just now");
  view.show();
  EXPECT_EQ(view.list()->GetItemText(0, 1), L"just now");
  EXPECT_EQ(arrived->state, kSmsStateDone);
  // Shown, it reloads at once.
  SmsInfo* next = store_.AddOrUpdate(kSmsIncoming, L"13900139000", L"10001", L"and now", nullptr, nullptr);
  view.RefreshFolder(kSmsFolderInbox);
  EXPECT_EQ(view.list()->GetItemText(0, 1), L"and now");
  EXPECT_EQ(next->state, kSmsStateDone);
}

TEST_F(SmsCenterWidgetTest, FoldersAndRowsShowTheSkinsStatusImages) {
  store_.FindById(43)->state = kSmsStateUnread;
  store_.FindById(45)->state = kSmsStateSending;
  CSmsCenterDlg& view = Open();
  auto* tree = view.findChild<QTreeWidget*>(QString::number(smsid::kTree));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(tree->topLevelItem(i)->icon(0).isNull()) << i;

  // Every status has a picture of its own, not the strip's placeholder (image 30 is unused).
  const QList<QPixmap>* images = view.list()->GetImageList();
  ASSERT_NE(images, nullptr);
  ASSERT_GT(images->size(), 37);
  const QImage placeholder = images->at(30).toImage();
  for (int image : {1, 15, 16, 17, 34, 35, 36, 37}) EXPECT_NE(images->at(image).toImage(), placeholder) << image;

  EXPECT_EQ(view.list()->GetItemImage(0), 15);  // the newest, read by the selection
  EXPECT_EQ(view.list()->GetItemImage(1), 34);
  view.SelectFolder(kSmsFolderSent);
  std::vector<int> shown;
  for (int row = 0; row < view.list()->GetItemCount(); ++row) shown.push_back(view.list()->GetItemImage(row));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int>{35, 36}));
}

TEST_F(SmsCenterWidgetTest, SendSmsOnAPartyGivesTheAreaCodeAndTheComposerResultPicksTheFolder) {
  std::vector<std::pair<int, std::wstring>> opened;
  CSmsCenterDlg& view = Open([&](int mode, SmsInfo*, const std::wstring& receiver) {
    opened.emplace_back(mode, receiver);
    return 1;
  });
  view.SelectFolder(kSmsFolderSent);
  view.SelectRow(1);  // the scheduled message has no row without the network manager
  QApplication::processEvents();
  ASSERT_EQ(view.model().SelectedMessage()->id, 45u);
  view.OnPartyCommand(0, smscmd::kPartySend);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(0, std::wstring(L"13800138000")));
  EXPECT_EQ(view.model().folder(), kSmsFolderSent);
  view.SelectFolder(kSmsFolderInbox);
  view.OnCommand(smscmd::kReply);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].first, 3);
  EXPECT_EQ(view.model().folder(), kSmsFolderSent);
}

}  // namespace
}  // namespace lindro::test
