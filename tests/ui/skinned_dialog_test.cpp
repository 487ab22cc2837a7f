// The skinned dialog base: the caption strip, the close button, the frame, the child frames and
// colours; a sample dialog is written as a picture into the build folder (build/screenshots).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "skinned_widget_fixture.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_dialog.h"
#include "ui/skinned_rules.h"

namespace fs = std::filesystem;

namespace {

TEST(CaptionDragStrip, StartsTenPixelsInAndEndsTwentyPixelsDown) {
  const int width = 300;
  EXPECT_FALSE(skinned::InCaptionDragStrip(width, {5, 5}));
  EXPECT_TRUE(skinned::InCaptionDragStrip(width, {15, 5}));
  EXPECT_FALSE(skinned::InCaptionDragStrip(width, {15, 20}));
  EXPECT_TRUE(skinned::InCaptionDragStrip(width, {15, 19}));
  EXPECT_TRUE(skinned::InCaptionDragStrip(width, {width - 21, 0}));
  EXPECT_FALSE(skinned::InCaptionDragStrip(width, {width - 20, 0}));
}

TEST(DialogRules, ChildrenMoveBelowTheCaptionAndAboveTheFrame) {
  EXPECT_EQ(skinned::ArrangedChildTop(10, 30, 200, true), 32);
  EXPECT_EQ(skinned::ArrangedChildTop(10, 30, 200, false), 10);
  EXPECT_EQ(skinned::ArrangedChildTop(170, 190, 222, true), 187);  // bottom 212 within 10 px of 222
  EXPECT_EQ(skinned::ArrangedChildTop(170, 190, 200, false), 165);
}

TEST(DialogRules, TilesStopAtTheEdges) {
  using P = std::vector<std::pair<int, int>>;
  auto tiles = [](skinned::Rect r, int w, int h) {
    P out;
    for (auto t : skinned::TilePositions(r, w, h)) out.push_back({t.x, t.y});
    return out;
  };
  EXPECT_EQ(tiles({0, 0, 25, 10}, 10, 10), (P{{0, 0}, {10, 0}, {15, 0}}));
  // One pixel below the bottom is tolerated, two are not.
  EXPECT_EQ(tiles({0, 0, 10, 19}, 10, 10), (P{{0, 0}, {0, 10}}));
  EXPECT_EQ(tiles({0, 0, 10, 18}, 10, 10), (P{{0, 0}, {0, 8}}));
}

TEST(DialogRules, ControlsInsideExcludeTheRightAndBottomEdges) {
  std::vector<skinned::Rect> rects{{10, 10, 20, 20}, {10, 10, 100, 20}, {0, 0, 5, 5}, {50, 50, 99, 99}};
  EXPECT_EQ(skinned::RectsInside({0, 0, 100, 100}, rects), (std::vector<size_t>{0, 2, 3}));
}

// A popup as the program's dialogs are written: controls placed in code, named by their ids.
class SampleDialog : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 130;
  explicit SampleDialog(QWidget* parent = nullptr) : SkinnedDialog(kTemplateId, parent) {
    setWindowTitle(QStringLiteral("Rename"));
    resize(360, 190);
    auto* label = new QLabel(QStringLiteral("New name:"), this);
    label->setGeometry(20, 12, 300, 18);
    SetControlId(label, 1001);
    auto* edit = new QLineEdit(QStringLiteral("Call recording 2024-05-06"), this);
    edit->setGeometry(20, 34, 320, 22);
    SetControlId(edit, 1002);
    auto* group = new QGroupBox(QStringLiteral("Options"), this);
    group->setGeometry(20, 64, 320, 60);
    SetControlId(group, 1003);
    auto* check = new QCheckBox(QStringLiteral("Keep the old name"), this);
    check->setGeometry(30, 84, 200, 20);
    SetControlId(check, 1004);
    auto* combo = new SkinnedComboBox(this);
    combo->addItems({QStringLiteral("50"), QStringLiteral("100")});
    combo->setGeometry(240, 84, 90, 22);
    SetControlId(combo, 1005);
    auto* ok = new SkinnedButton(L"button", QStringLiteral("OK"), this);
    ok->setGeometry(176, 160, 80, 25);
    SetControlId(ok, 1);
    auto* cancel = new SkinnedButton(L"button", QStringLiteral("Cancel"), this);
    cancel->setGeometry(260, 160, 80, 25);
    SetControlId(cancel, 2);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  }
  QWidget* Control(int id) { return findChild<QWidget*>(QString::number(id)); }
};

class SkinnedDialogTest : public SkinnedWidgetTest {};

TEST_F(SkinnedDialogTest, TopLevelDialogGetsTheSkinnedCaptionAndCloseButton) {
  UseSkin("background : #FFFFFF\n color : #000000\n border : #808080\n popup.border.radius : 8,8\n");
  SampleDialog dialog;
  EXPECT_EQ(dialog.objectName(), QStringLiteral("130"));
  dialog.EnsureInitialised();
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog.height(), 190 + 22);
  EXPECT_EQ(dialog.Control(1001)->y(), 12 + 22);
  EXPECT_EQ(dialog.Control(1)->y(), 160 + 22 - 5);  // near the bottom: above the frame
  SkinnedButton* close = dialog.Handler().CloseButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->objectName(), QStringLiteral("6000"));
  EXPECT_EQ(close->SkinKey(), L"Exit");
  EXPECT_EQ(close->geometry().right(), dialog.width() - 6 - 1);
  EXPECT_EQ(close->y(), 3);
  EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
  EXPECT_EQ(dialog.GetSkinnedButton(1), dialog.Control(1));
  EXPECT_EQ(dialog.GetSkinnedComboBox(1005), dialog.Control(1005));
  EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));  // rounded corners
  EXPECT_TRUE(dialog.Handler().HasControlFrame(1002));
  EXPECT_FALSE(static_cast<QLineEdit*>(dialog.Control(1002))->hasFrame());

  // Missing frame pieces are lavender; the frame line is the border colour.
  QImage image = dialog.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(100, 2)), QColor(200, 196, 245));
  EXPECT_EQ(QColor(image.pixel(100, 26)), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(QColor(image.pixel(100, 100)), QColor(Qt::white));

  std::vector<QWidget*> group = dialog.GetControlsInside(1003);
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[0], dialog.Control(1004));
  EXPECT_EQ(group[1], dialog.Control(1005));
  EXPECT_EQ(group[2], dialog.Control(1003));
  EXPECT_TRUE(dialog.GetControlsInside(4242).empty());

  dialog.UnskinButton(1);
  EXPECT_EQ(dialog.GetSkinnedButton(1), nullptr);
  EXPECT_FALSE(static_cast<SkinnedButton*>(dialog.Control(1))->IsSkinned());
  dialog.UnskinControlFrame(1002);
  EXPECT_TRUE(static_cast<QLineEdit*>(dialog.Control(1002))->hasFrame());
}

TEST_F(SkinnedDialogTest, TheCloseButtonEndsTheDialog) {
  UseSkin("");
  SampleDialog dialog;
  QTimer::singleShot(0, &dialog, [&] {
    QTest::mouseClick(dialog.Handler().CloseButton(), Qt::LeftButton, {}, QPoint(3, 3));
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SkinnedDialogTest, ClosingClosesTheModalChildFirst) {
  UseSkin("");
  SampleDialog dialog, child;
  dialog.show();
  child.show();
  dialog.SetModalChild(&child);
  dialog.close();
  EXPECT_FALSE(child.isVisible());
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SkinnedDialogTest, PressInTheCaptionStripDragsTheWindow) {
  UseSkin("");
  SampleDialog dialog;
  dialog.move(100, 100);
  dialog.show();
  QPoint start = dialog.pos();
  QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(&dialog, QPoint(45, 25));
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(45, 25));
  EXPECT_EQ(dialog.pos(), start);  // outside the strip
  QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(15, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(55, 25), dialog.mapToGlobal(QPointF(55, 25)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &move);
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(55, 25));
  EXPECT_EQ(dialog.pos(), start + QPoint(40, 20));
}

TEST_F(SkinnedDialogTest, AnEmbeddedPageHasNoCaptionAndEscCancelsItsHost) {
  UseSkin("");
  SampleDialog host;
  host.show();
  SkinnedDialog page(140, nullptr);
  page.SetChildPage();
  auto* edit = new QLineEdit(&page);
  edit->setGeometry(10, 10, 100, 20);
  page.CreateModeless(&host);
  EXPECT_FALSE(page.isWindow());
  EXPECT_EQ(page.Handler().CloseButton(), nullptr);
  EXPECT_EQ(edit->y(), 10);
  EXPECT_FALSE(page.Handler().OnLButtonDown(QPoint(15, 5)));
  QTest::keyClick(&page, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.result(), QDialog::Rejected);
  EXPECT_FALSE(host.isVisible());
  page.setParent(nullptr);
}

TEST_F(SkinnedDialogTest, ChildTextsTakeTheSkinColours) {
  UseSkin("color : #010203\n checkbox.color : #040506\n edit { color : #070809  background : #0A0B0C }\n");
  SampleDialog dialog;
  dialog.EnsureInitialised();
  EXPECT_EQ(dialog.Control(1001)->palette().color(QPalette::WindowText), QColor(1, 2, 3));
  EXPECT_EQ(dialog.Control(1004)->palette().color(QPalette::WindowText), QColor(4, 5, 6));
  EXPECT_EQ(dialog.Control(1002)->palette().color(QPalette::Text), QColor(7, 8, 9));
  EXPECT_EQ(dialog.Control(1002)->palette().color(QPalette::Base), QColor(10, 11, 12));
  dialog.SetControlToolTip(1002, L"The new name");
  EXPECT_EQ(dialog.Control(1002)->toolTip(), QStringLiteral("The new name"));
}

class SavingDialog : public SampleDialog {
 public:
  int saves = 0;
  void UpdateData(bool save) override { saves += save ? 1 : 0; }
};

TEST_F(SkinnedDialogTest, AutoUpdateSavesWhenAnEditLosesFocusAndModifierKeysAreSeen) {
  UseSkin("");
  SavingDialog dialog;
  dialog.show();
  QWidget* edit = dialog.Control(1002);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(dialog.saves, 0);
  dialog.SetAutoUpdateData();
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(dialog.saves, 1);

  QTest::keyPress(edit, Qt::Key_Shift);
  EXPECT_TRUE(ShiftKeyDown());
  QTest::keyRelease(edit, Qt::Key_Shift);
  EXPECT_FALSE(ShiftKeyDown());
  QTest::keyPress(edit, Qt::Key_Control);
  EXPECT_TRUE(ControlKeyDown());
  QTest::keyRelease(edit, Qt::Key_Control);
  EXPECT_FALSE(ControlKeyDown());
}

class FallbackRecorder : public ISkinLookupObserver {
 public:
  std::vector<std::wstring> fallbacks;
  void OnSkinLookup(SkinLookupKind, const std::wstring&, bool) override {}
  void OnSkinFallback(SkinFallback, const std::wstring& what) override { fallbacks.push_back(what); }
};

// The shipped skin answers every key the dialog, its buttons and its frame look up, in every
// state the picture shows; no stand-in is drawn.
TEST_F(SkinnedDialogTest, SampleDialogPicturesAreWrittenIntoTheBuildFolder) {
  lindro::test::ScopedEnv shipped("LINDRO_APP_DIR", lindro::test::DistDir().string());
  GetSkinManager().SetSkin(SkinNode(L"sample-dialog-none"));  // empties the caches
  GetSkinManager().SetSkin(SkinNode(L"default"));
  fs::path folder = lindro::test::DistDir().parent_path() / "screenshots";
  fs::create_directories(folder);
  FallbackRecorder recorder;
  GetSkinManager().SetLookupObserver(&recorder);
  SampleDialog dialog;
  dialog.show();
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString((folder / "sample-dialog.png").string()), "PNG"));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(dialog.Control(1), &enter);
  dialog.Control(2)->setEnabled(false);
  static_cast<SkinnedButton*>(dialog.Control(1))->setDown(true);
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString((folder / "sample-dialog-hover.png").string()), "PNG"));
  GetSkinManager().SetLookupObserver(nullptr);
  std::string missing;
  for (const std::wstring& key : recorder.fallbacks) missing += std::string(key.begin(), key.end()) + "\n";
  EXPECT_TRUE(recorder.fallbacks.empty()) << missing;
}

}  // namespace
