// The recordings view as widgets, offscreen over the default skin: its controls and their places,
// the tree, the search bar's type-dependent fields, the commands, and a picture of it with a page
// of recordings and the real mini player.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/language.h"
#include "mainwnd/qt_app.h"
#include "media/dialogs/recording_manager_dlg.h"
#include "tests/mainwnd/fake_module_host.h"
#include "tests/mainwnd/module_view_fixture.h"
#include "tests/mainwnd/recordings_fakes.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"
#include "ui/skin_manager.h"

namespace lindro::test {
namespace {

using namespace recordingsid;

// The main window's side for the recordings view (module slot 2) with the fake services.
class FakeRecordingsHost : public FakeListHost<IRecordingsHost>, public FakeRecordingsServices {
 public:
  FakeRecordingsHost() : FakeListHost<IRecordingsHost>(2) {}
  std::vector<std::pair<QWidget*, bool>> views;

  void RegisterView(QWidget* view, bool on) override { views.emplace_back(view, on); }
  bool EnsurePhoneIdle() override { return FakeRecordingsServices::EnsurePhoneIdle(); }
  void StopPlayback() override { FakeRecordingsServices::StopPlayback(); }
  bool CanLinkCards() const override { return FakeRecordingsServices::CanLinkCards(); }
  CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) override {
    return FakeRecordingsServices::OpenCardForCallRecord(parent, record);
  }
  void SetModalDialogRunning(bool running) override { FakeRecordingsServices::SetModalDialogRunning(running); }
  std::optional<std::wstring> AskRecordingName(PromptParent parent, const std::wstring& name) override {
    return FakeRecordingsServices::AskRecordingName(parent, name);
  }
  bool CanExportRecordings() const override { return FakeRecordingsServices::CanExportRecordings(); }
  void ExportRecordings(PromptParent parent, int32_t category, const RecordingExportSource& source) override {
    FakeRecordingsServices::ExportRecordings(parent, category, source);
  }
  void ShowRecordingsModule() override { FakeRecordingsServices::ShowRecordingsModule(); }
};

class RecordingsWidgetTest : public ModuleViewFixture<RecordingsViewTest, RecordingManagerDlg, FakeRecordingsHost> {
 protected:
  RecordingsWidgetTest() {
    host_.playerRecordings = recordings_.get();
    host_.playerEvents = &recordingEvents_;
  }
  RecordingManagerDlg& OpenView() { return OpenViewOver(*recordings_, recordingEvents_, *manager_, events_); }
  std::vector<int> FieldNumbers(RecordingManagerDlg& view) {
    std::vector<int> numbers;
    QComboBox* combo = view.searchBar()->GetSearchFieldCombo();
    for (int i = 0; i < combo->count(); ++i) numbers.push_back(combo->itemData(i).toInt());
    return numbers;
  }
};

TEST_F(RecordingsWidgetTest, ControlsTreeColumnsAndCommands) {
  Make(3, kRecordingMemo);
  RecordingManagerDlg& view = OpenView();
  Settle();
  EXPECT_EQ(view.objectName(), QStringLiteral("116"));
  ASSERT_EQ(host_.views.size(), 1u);
  EXPECT_EQ(host_.views[0], std::make_pair(static_cast<QWidget*>(&view), true));
  EXPECT_EQ(host_.content, view.tree());
  EXPECT_EQ(host_.playerAllowsRecording, std::vector<bool>{true});
  ASSERT_NE(view.player(), nullptr);
  EXPECT_EQ(view.player()->Widget()->geometry(), QRect(592, 400, 195, 114));
  EXPECT_EQ(view.searchBar()->geometry(), QRect(592, 43, 195, 355));
  EXPECT_EQ(view.tree()->geometry(), QRect(3, 54, 128, 459));
  EXPECT_EQ(view.list()->geometry(), QRect(135, 42, 453, 440));
  struct Tool {
    int id;
    const wchar_t* key;
    QRect place;
    bool enabled;
  };
  // Export waits for its dialog; rename follows the selected memo; no call entry to link.
  const Tool tools[] = {{kExport, L"ToolBar.SaveVoiceRec", {0, 4, 78, 32}, false},
                        {kRename, L"ToolBar.ChangeName", {85, 4, 78, 32}, true},
                        {kLinkMan, L"ToolBar.LinkMan", {170, 4, 78, 32}, false},
                        {kDelete, L"ToolBar.Delete", {627, 4, 78, 32}, true},
                        {kDeleteAll, L"ToolBar.DeleteAll", {712, 4, 78, 32}, true}};
  for (const Tool& tool : tools) {
    SkinnedButton* button = view.toolbarButton(tool.id);
    ASSERT_NE(button, nullptr) << tool.id;
    EXPECT_EQ(button->SkinKey(), tool.key);
    EXPECT_EQ(button->geometry(), tool.place) << tool.id;
    EXPECT_EQ(button->isEnabled(), tool.enabled) << tool.id;
  }
  const std::vector<std::wstring> titles{L"Recording Name", L"Name/Phone", L"Date/Time", L"Duration"};
  ASSERT_EQ(view.list()->GetColumnCount(), 4);
  int total = 0;
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(view.list()->GetColumnHeading(c), titles[static_cast<size_t>(c)]);
    total += view.list()->GetColumnWidth(c);
  }
  EXPECT_EQ(total, 453);
  // A standard name is read whole beside its image; the caller's name and number take the rest.
  QFont bold = view.list()->font();
  bold.setBold(true);
  const int image = view.list()->GetImageList()->front().width();
  EXPECT_GE(view.list()->GetColumnWidth(0),
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("20261215-093000-000123")) + 8 + image);
  for (int row = 0; row < view.list()->GetItemCount(); ++row)
    EXPECT_LE(
        QFontMetrics(bold).horizontalAdvance(QString::fromStdWString(view.list()->GetItemText(row, 0))) + 8 + image,
        view.list()->GetColumnWidth(0))
        << row;
  ASSERT_EQ(view.tree()->topLevelItemCount(), 4);
  EXPECT_EQ(view.tree()->topLevelItem(2)->text(0), QStringLiteral("Self Recording"));
  EXPECT_EQ(view.tree()->currentItem(), view.tree()->topLevelItem(0));
  EXPECT_EQ(view.list()->GetItemCount(), 3);

  // The type "Self Recording" leaves two search fields; "All" brings the five back.
  EXPECT_EQ(FieldNumbers(view), (std::vector<int>{0, 1, 2, 3, 4}));
  view.searchBar()->GetTypeCombo()->setCurrentIndex(3);
  view.presenter().OnSearchBarRequest(RecordingsPresenter::kTypeChanged);
  EXPECT_EQ(FieldNumbers(view), (std::vector<int>{0, 4}));

  // The tree switches categories; the frame routes its commands.
  view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
  Settle();
  EXPECT_EQ(view.list()->GetItemCount(), 0);
  EXPECT_FALSE(view.toolbarButton(kRename)->isEnabled());
  view.OnCommand(3078);
  EXPECT_EQ(host_.commands, std::vector<std::string>{"module 2"});

  QPointer<CLabel> logo(host_.logo);
  dlg_.reset();
  EXPECT_TRUE(logo.isNull());
  ASSERT_EQ(host_.views.size(), 2u);
  EXPECT_FALSE(host_.views[1].second);
}

// A page of memos with unheard ones and a call recording of a card's number, the player on the
// selected memo: a picture for people to look at, and no skin piece missing.
TEST_F(RecordingsWidgetTest, PictureOfAPageOfRecordings) {
  host_.place = true;
  AddCard(L"Li Lei", L"Lindro Ltd", {{kFieldMobile1, "13912345678"}});
  CallRecording(L"13912345678")->duration = 95;
  std::vector<Recording*> memos = Make(24, kRecordingMemo);
  for (size_t i = 0; i < memos.size(); ++i) memos[i]->duration = static_cast<uint32_t>(7 * i + 3);
  // The newest renamed, the next one's file gone.
  const PathBuffer newest = recordings_->GetRecordingFilePath(*memos[23]);
  memos[23]->SetCustomName(L"Greeting from Jane");
  std::filesystem::rename(newest.Native(), Folder() / "Greeting from Jane.mp3");
  std::filesystem::remove(recordings_->GetRecordingFilePath(*memos[22]).Native());
  RecordingManager::UnheardMemoCount = 2;
  RecordingManagerDlg& view = OpenView();
  Settle();
  EXPECT_EQ(view.list()->GetItemCount(), 20);
  EXPECT_TRUE(view.list()->IsItemBold(1));
  EXPECT_FALSE(view.list()->IsItemBold(2));
  EXPECT_EQ(view.list()->GetItemImage(0), RecordingsPresenter::kFirstTypeImage);
  EXPECT_EQ(view.list()->GetItemText(0, 0), L"Greeting from Jane");
  EXPECT_EQ(view.list()->GetItemText(1, 0), L"Missing recording file");
  EXPECT_EQ(view.pageCaption()->text(), L"24 items, page 1/2");
  view.list()->SelectItem(1, true);
  Settle();
  QApplication::processEvents();
  EXPECT_TRUE(SaveScreenshot(view, "recordings-view.png"));
  view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
  Settle();
  EXPECT_EQ(view.list()->GetItemText(0, 1), L"Li Lei(13912345678)");
  EXPECT_EQ(fallbacks_.fallbacks, std::vector<std::wstring>{});
}

}  // namespace
}  // namespace lindro::test
