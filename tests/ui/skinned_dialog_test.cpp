// The skinned dialog base: the caption strip, the close button, the frame, the child frames and
// colours; a sample dialog is written as a picture into the build folder (build/screenshots).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>

#include "default_skin_fixture.h"
#include "skinned_widget_fixture.h"
#include "support/test_support.h"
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
  // The limits are half open: row 19 is in and row 20 is out, and on the right the last 20 columns
  // are out, so width - 21 is the last x that drags.
  EXPECT_FALSE(skinned::InCaptionDragStrip(width, {15, 20}));
  EXPECT_TRUE(skinned::InCaptionDragStrip(width, {15, 19}));
  EXPECT_TRUE(skinned::InCaptionDragStrip(width, {width - 21, 0}));
  EXPECT_FALSE(skinned::InCaptionDragStrip(width, {width - 20, 0}));
}

TEST(DialogRules, ChildrenMoveBelowTheCaptionAndAboveTheFrame) {
  // The arguments are the child's top and bottom, the dialog's height and whether it has a
  // caption. A caption moves the child down by 22, so 10 becomes 32.
  EXPECT_EQ(skinned::ArrangedChildTop(10, 30, 200, true), 32);
  EXPECT_EQ(skinned::ArrangedChildTop(10, 30, 200, false), 10);
  // 170 + 22 = 192 puts the bottom at 212, too near the edge at 222, so the child goes up 5 to
  // 187. The next case has no caption: bottom 190 against 200 gives 170 - 5 = 165.
  EXPECT_EQ(skinned::ArrangedChildTop(170, 190, 222, true), 187);  // bottom 212 within 10 px of 222
  EXPECT_EQ(skinned::ArrangedChildTop(170, 190, 200, false), 165);
}

TEST(DialogRules, TilesStopAtTheEdges) {
  using P = std::vector<std::pair<int, int>>;
  // Turns the positions into pairs, which can be compared as a whole list.
  auto tiles = [](skinned::Rect r, int w, int h) {
    P out;
    for (auto t : skinned::TilePositions(r, w, h)) out.push_back({t.x, t.y});
    return out;
  };
  // A third tile at 20 would end at 30, past the edge at 25, so it is pulled back to 15 and
  // overlaps its neighbour instead of being clipped.
  EXPECT_EQ(tiles({0, 0, 25, 10}, 10, 10), (P{{0, 0}, {10, 0}, {15, 0}}));
  // One pixel below the bottom is tolerated, two are not.
  EXPECT_EQ(tiles({0, 0, 10, 19}, 10, 10), (P{{0, 0}, {0, 10}}));
  // The second tile would end at 20, two pixels past 18, so it moves up to 8.
  EXPECT_EQ(tiles({0, 0, 10, 18}, 10, 10), (P{{0, 0}, {0, 8}}));
}

TEST(DialogRules, ShortEditsGetOneLineAndScrollBarsFollowTwelvePixelLines) {
  EXPECT_TRUE(skinned::EditFitsOneLine(14, 13));
  EXPECT_EQ(skinned::OneLineEditHeight(13), 15);
  // With 13-pixel lines the limit is 2 * 13 + 2 = 28: an edit of 27 pixels is still made a
  // one-line edit, one of 28 is left tall.
  EXPECT_TRUE(skinned::EditFitsOneLine(27, 13));
  EXPECT_FALSE(skinned::EditFitsOneLine(28, 13));
  // The arguments are the edit's height and its number of lines, at 12 pixels each: 6 lines need
  // 72 and overflow 60, while 5 lines need exactly 60 and fit.
  EXPECT_TRUE(skinned::EditNeedsVerticalScrollBar(60, 6));
  EXPECT_FALSE(skinned::EditNeedsVerticalScrollBar(60, 5));
  EXPECT_FALSE(skinned::EditNeedsVerticalScrollBar(15, 1));
  EXPECT_TRUE(skinned::EditNeedsVerticalScrollBar(15, 2));
}

TEST(DialogRules, ToolTipsShowAtMostSeventyNineCharacters) {
  EXPECT_EQ(skinned::ToolTipText(std::wstring(79, L'x')), std::wstring(79, L'x'));
  EXPECT_EQ(skinned::ToolTipText(std::wstring(79, L'x') + L"\u4F60y"), std::wstring(79, L'x'));
  EXPECT_EQ(skinned::ToolTipText(L""), L"");
}

TEST(DialogRules, ControlsInsideExcludeTheRightAndBottomEdges) {
  std::vector<skinned::Rect> rects{{10, 10, 20, 20}, {10, 10, 100, 20}, {0, 0, 5, 5}, {50, 50, 99, 99}};
  // The result holds indices into the list. The second rectangle is out because its right edge,
  // 100, touches the outer one; the left and top edges may coincide, as the third shows.
  EXPECT_EQ(skinned::RectsInside({0, 0, 100, 100}, rects), (std::vector<size_t>{0, 2, 3}));
}

// A popup as the program's dialogs are written: controls placed in code, named by their ids.
class SampleDialog : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 130;
  // The controls are placed as if there were no caption; the base class moves them when it skins
  // the dialog. Tests rely on these positions and ids, so a change here shifts their expected
  // numbers.
  explicit SampleDialog(QWidget* parent = nullptr) : SkinnedDialog(kTemplateId, parent) {
    setWindowTitle(QStringLiteral("Rename"));
    resize(360, 190);
    auto* label = new QLabel(QStringLiteral("New name:"), this);
    label->setGeometry(20, 12, 300, 18);
    SetControlId(label, 1001);
    auto* edit = new QLineEdit(QStringLiteral("Call recording 2024-05-06"), this);
    edit->setGeometry(20, 34, 320, 22);
    SetControlId(edit, 1002);
    // The check box and combo box lie inside this rectangle but are children of the dialog, not of
    // the group box. They belong to the group by geometry alone.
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
    // The button's bottom is at 185 in a dialog 190 high, near enough to the edge to be moved up 5
    // pixels as well as down 22.
    auto* ok = new SkinnedButton(L"button", QStringLiteral("OK"), this);
    ok->setGeometry(176, 160, 80, 25);
    SetControlId(ok, 1);
    auto* cancel = new SkinnedButton(L"button", QStringLiteral("Cancel"), this);
    cancel->setGeometry(260, 160, 80, 25);
    SetControlId(cancel, 2);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  }
  // SetControlId stores the id as the object name in decimal, which is what this looks up. An
  // unknown id gives null.
  QWidget* Control(int id) { return findChild<QWidget*>(QString::number(id)); }
};

class SkinnedDialogTest : public SkinnedWidgetTest {};

TEST_F(SkinnedDialogTest, TopLevelDialogGetsTheSkinnedCaptionAndCloseButton) {
  UseSkin("background : #FFFFFF\n color : #000000\n border : #808080\n popup.border.radius : 8,8\n");
  SampleDialog dialog;
  EXPECT_EQ(dialog.objectName(), QStringLiteral("130"));
  // Skins the dialog without showing it. The size, position and frame checks below hold only after
  // this call.
  dialog.EnsureInitialised();
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(dialog.height(), 190 + 22);
  EXPECT_EQ(dialog.Control(1001)->y(), 12 + 22);
  EXPECT_EQ(dialog.Control(1)->y(), 160 + 22 - 5);  // near the bottom: above the frame
  SkinnedButton* close = dialog.Handler().CloseButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->objectName(), QStringLiteral("6000"));
  EXPECT_EQ(close->SkinKey(), L"Exit");
  // QRect::right() is the last column inside the rectangle, so the extra 1 makes the gap to the
  // dialog's edge exactly 6 pixels.
  EXPECT_EQ(close->geometry().right(), dialog.width() - 6 - 1);
  EXPECT_EQ(close->y(), 3);
  EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
  EXPECT_EQ(dialog.GetSkinnedButton(1), dialog.Control(1));
  EXPECT_EQ(dialog.GetSkinnedComboBox(1005), dialog.Control(1005));
  EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));  // rounded corners
  // The dialog draws the frame around the edit itself, so the edit's own frame is switched off;
  // otherwise there would be two.
  EXPECT_TRUE(dialog.Handler().HasControlFrame(1002));
  EXPECT_FALSE(static_cast<QLineEdit*>(dialog.Control(1002))->hasFrame());

  // Missing frame pieces are lavender; the frame line is the border colour.
  QImage image = dialog.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(100, 2)), QColor(200, 196, 245));
  EXPECT_EQ(QColor(image.pixel(100, 26)), QColor(0x80, 0x80, 0x80));
  EXPECT_EQ(QColor(image.pixel(100, 100)), QColor(Qt::white));

  // The group box counts as inside its own rectangle and comes last, although it was created
  // before the other two.
  std::vector<QWidget*> group = dialog.GetControlsInside(1003);
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[0], dialog.Control(1004));
  EXPECT_EQ(group[1], dialog.Control(1005));
  EXPECT_EQ(group[2], dialog.Control(1003));
  EXPECT_TRUE(dialog.GetControlsInside(4242).empty());

  // Unskinning leaves the button in place: it can still be found by its id, but no longer as a
  // skinned button.
  dialog.UnskinButton(1);
  EXPECT_EQ(dialog.GetSkinnedButton(1), nullptr);
  EXPECT_FALSE(static_cast<SkinnedButton*>(dialog.Control(1))->IsSkinned());
  dialog.UnskinControlFrame(1002);
  EXPECT_TRUE(static_cast<QLineEdit*>(dialog.Control(1002))->hasFrame());
}

TEST_F(SkinnedDialogTest, TextsTooLongForTheirControlsTakeTheRoomBesideThem) {
  UseSkin("");
  SampleDialog dialog;
  // The sizes and texts are changed before EnsureInitialised, because widening happens while the
  // dialog is skinned.
  auto* narrow = static_cast<QCheckBox*>(dialog.Control(1004));
  narrow->resize(40, 20);  // the combo box at 240 is the next control on its row
  auto* alone = new QCheckBox(QStringLiteral("A very long option that the layout did not foresee at all"), &dialog);
  alone->setGeometry(30, 108, 60, 14);  // nothing beside it: up to the group's frame at 340
  auto* label = static_cast<QLabel*>(dialog.Control(1001));
  label->setText(QStringLiteral("The new name of the recording, as you want to read it later:"));
  label->resize(100, 18);  // alone on its row: up to the dialog's edge
  dialog.EnsureInitialised();
  EXPECT_EQ(narrow->width(), narrow->sizeHint().width());
  // The group box ends at 20 + 320 = 340, and 4 pixels are kept free before its frame.
  EXPECT_EQ(alone->x() + alone->width(), 340 - 4);
  // From x 20 to 2 pixels before the dialog's edge at 360 there is room for 338 pixels. The
  // smaller value is taken because the width the text needs depends on the font.
  EXPECT_EQ(label->width(), std::min(label->sizeHint().width(), 360 - 2 - 20));
  // What fits stays as it was.
  EXPECT_EQ(dialog.Control(1005)->width(), 90);
}

TEST_F(SkinnedDialogTest, ADialogMadeWithoutAParentStandsOverTheActiveWindowAndCarriesATitle) {
  UseSkin("");
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Main"));
  owner.show();
  owner.activateWindow();
  // Activation reaches the program through the window system, so the test waits for it; without an
  // active window the dialog would have no owner to pick.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner, lindro::test::kEventDeadlineMs));
  SampleDialog dialog;
  dialog.setWindowTitle(QString());
  dialog.show();
  // A window handle exists only once the native window has been created, which show() does.
  ASSERT_NE(dialog.windowHandle(), nullptr);
  EXPECT_EQ(dialog.windowHandle()->transientParent(), owner.windowHandle());
  EXPECT_EQ(dialog.OwnerWindow(), &owner);
  // No caption of its own: the program's title, not the program file's name.
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Corvel"));
  dialog.hide();

  // A window of its own over the desktop stands over nothing.
  SampleDialog notice;
  // Set before show(), when the owner is chosen. The main window is still on screen, so the
  // missing owner comes from this call and not from a lack of windows.
  notice.SetStandsAlone();
  notice.show();
  EXPECT_EQ(notice.windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(notice.OwnerWindow(), nullptr);
  EXPECT_EQ(notice.windowTitle(), QStringLiteral("Rename"));
}

TEST_F(SkinnedDialogTest, TheCloseButtonEndsTheDialog) {
  UseSkin("");
  SampleDialog dialog;
  // exec() blocks until the dialog ends, so the click is queued beforehand and runs inside the
  // dialog's own event loop.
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
  // The two dialogs have no parent and child link in Qt; this call alone makes closing the first
  // one close the second.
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
  // Read after show(), since the window system may place the window somewhere other than at (100,
  // 100).
  QPoint start = dialog.pos();
  QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(&dialog, QPoint(45, 25));
  QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(45, 25));
  EXPECT_EQ(dialog.pos(), start);  // outside the strip
  QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(15, 5));
  // The event is built by hand so that it carries the held left button and the global position.
  // From (15, 5) to (55, 25) the pointer travels (40, 20), the distance the window must follow.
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
  // Set before the page is created inside its host, so that it gets no caption or close button and
  // its children keep their places.
  page.SetChildPage();
  auto* edit = new QLineEdit(&page);
  edit->setGeometry(10, 10, 100, 20);
  page.CreateModeless(&host);
  EXPECT_FALSE(page.isWindow());
  EXPECT_EQ(page.Handler().CloseButton(), nullptr);
  EXPECT_EQ(edit->y(), 10);
  EXPECT_FALSE(page.Handler().OnLButtonDown(QPoint(15, 5)));
  QTest::keyClick(&page, Qt::Key_Escape);
  // Lets a cancel that was posted rather than carried out at once reach the host before its result
  // is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(host.result(), QDialog::Rejected);
  EXPECT_FALSE(host.isVisible());
  // The page lives on the stack; detaching it leaves the host without a child that it would try to
  // delete.
  page.setParent(nullptr);
}

TEST_F(SkinnedDialogTest, ChildTextsTakeTheSkinColours) {
  UseSkin("color : #010203\n checkbox.color : #040506\n edit { color : #070809  background : #0A0B0C }\n");
  SampleDialog dialog;
  dialog.EnsureInitialised();
  // There is no label entry, so the label takes the general colour, while the check box and the
  // edit take their own.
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
  // Only calls that save are counted; a call that loads the controls leaves the number alone.
  void UpdateData(bool save) override { saves += save ? 1 : 0; }
};

TEST_F(SkinnedDialogTest, AutoUpdateSavesWhenAnEditLosesFocusAndModifierKeysAreSeen) {
  UseSkin("");
  SavingDialog dialog;
  dialog.show();
  QWidget* edit = dialog.Control(1002);
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(edit, &out);
  // Losing the focus saves nothing until the automatic update is switched on, so the same event is
  // sent before and after the switch.
  EXPECT_EQ(dialog.saves, 0);
  dialog.SetAutoUpdateData();
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(dialog.saves, 1);

  // The keys go to the edit, not to the dialog, so modifier keys have to be noticed wherever the
  // focus is. Each press is paired with a release so that no key stays held for later tests.
  QTest::keyPress(edit, Qt::Key_Shift);
  EXPECT_TRUE(ShiftKeyDown());
  QTest::keyRelease(edit, Qt::Key_Shift);
  EXPECT_FALSE(ShiftKeyDown());
  QTest::keyPress(edit, Qt::Key_Control);
  EXPECT_TRUE(ControlKeyDown());
  QTest::keyRelease(edit, Qt::Key_Control);
  EXPECT_FALSE(ControlKeyDown());
}

// A page with edits of every kind and a default button.
class EditsPage : public SkinnedDialog {
 public:
  // The heights depend on the font's line height and sit at the limits of the one-line rule. With
  // lines of 13 pixels, the short line is 14 and becomes 15, while the tall one is 28 and stays.
  explicit EditsPage(int lineHeight) : SkinnedDialog(150, nullptr) {
    resize(300, 200);
    shortLine = new QLineEdit(this);
    shortLine->setGeometry(10, 10, 120, lineHeight + 1);
    SetControlId(shortLine, 1001);
    tallLine = new QLineEdit(this);
    tallLine->setGeometry(10, 30, 120, 2 * lineHeight + 2);
    SetControlId(tallLine, 1002);
    shortText = new QPlainTextEdit(this);
    shortText->setGeometry(140, 10, 120, lineHeight);
    SetControlId(shortText, 1003);
    tallText = new QPlainTextEdit(this);
    tallText->setGeometry(140, 40, 120, 60);
    SetControlId(tallText, 1004);
    ok = new SkinnedButton(L"button", QStringLiteral("OK"), this);
    ok->setGeometry(10, 120, 80, 25);
    ok->setDefault(true);
    SetControlId(ok, 1);
    connect(ok, &QAbstractButton::clicked, this, [this] { ++okClicks; });
  }
  void OnHelpInfo() override { ++helps; }

  QLineEdit *shortLine, *tallLine;
  QPlainTextEdit *shortText, *tallText;
  SkinnedButton* ok;
  int okClicks = 0;
  int helps = 0;
};

TEST_F(SkinnedDialogTest, ShortEditsBecomeOneLineEditsAndEnterStaysWithTheDialog) {
  UseSkin("");
  // Measured on a real edit, because the font and so the line height differ between machines.
  const int line = QFontMetrics(QLineEdit().font()).height();
  EditsPage page(line);
  page.show();
  EXPECT_EQ(page.shortLine->height(), line + 2);
  EXPECT_EQ(page.shortLine->textMargins(), QMargins(-1, 0, -1, 0));
  EXPECT_EQ(page.tallLine->height(), 2 * line + 2);
  EXPECT_EQ(page.tallLine->textMargins(), QMargins());
  EXPECT_EQ(page.shortText->height(), line + 2);
  // The one-line text gets a document margin of 1 so that its line fits into the small height; the
  // tall text keeps a different margin.
  EXPECT_EQ(page.shortText->document()->documentMargin(), 1.0);
  EXPECT_EQ(page.tallText->height(), 60);
  EXPECT_NE(page.tallText->document()->documentMargin(), 1.0);

  // Enter in the one-line text presses the default button; Ctrl+Enter starts a new line there;
  // the tall text takes Enter itself.
  page.shortText->setFocus();
  QTest::keyClick(page.shortText, Qt::Key_Return);
  EXPECT_EQ(page.okClicks, 1);
  EXPECT_EQ(page.shortText->toPlainText(), QString());
  QTest::keyClick(page.shortText, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(page.shortText->toPlainText(), QStringLiteral("\n"));
  EXPECT_EQ(page.okClicks, 1);
  page.tallText->setFocus();
  QTest::keyClick(page.tallText, Qt::Key_Return);
  EXPECT_EQ(page.tallText->toPlainText(), QStringLiteral("\n"));
  EXPECT_EQ(page.okClicks, 1);
}

TEST_F(SkinnedDialogTest, MultiLineEditsShowTheirScrollBarWhenTwelvePixelLinesOverflow) {
  UseSkin("");
  EditsPage page(QFontMetrics(QLineEdit().font()).height());
  // Set before show(), so the first check covers the bar chosen when the page is skinned; the
  // later ones cover changes to a page already on screen.
  page.tallText->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
  page.show();
  EXPECT_EQ(page.tallText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);  // 72 px > 60
  page.tallText->setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
  EXPECT_EQ(page.tallText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);  // 60 px fit
  page.tallText->appendPlainText(QStringLiteral("6"));
  EXPECT_EQ(page.tallText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The one-line text: a second line no longer fits.
  page.shortText->setPlainText(QStringLiteral("a"));
  EXPECT_EQ(page.shortText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  page.shortText->setPlainText(QStringLiteral("a\nb"));
  EXPECT_EQ(page.shortText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(SkinnedDialogTest, FOneAsksForHelpWhereverTheFocusIs) {
  UseSkin("");
  EditsPage page(QFontMetrics(QLineEdit().font()).height());
  page.show();
  QTest::keyClick(page.shortLine, Qt::Key_F1);
  QTest::keyClick(page.tallText, Qt::Key_F1);
  QTest::keyClick(&page, Qt::Key_F1);
  // Exactly one help call for each key press: a key handled for an edit must not be counted again
  // when it reaches the page.
  EXPECT_EQ(page.helps, 3);
}

TEST_F(SkinnedDialogTest, LongToolTipsAreCut) {
  UseSkin("");
  SampleDialog dialog;
  // 70 letters and 10 digits make 80 characters, one too many, so the control's tooltip loses the
  // final 9 while the handler keeps the full text.
  const std::wstring text = std::wstring(70, L'a') + L"0123456789";
  dialog.SetControlToolTip(1002, text);
  EXPECT_EQ(dialog.Control(1002)->toolTip(), QString::fromStdWString(text.substr(0, 79)));
  EXPECT_EQ(dialog.Handler().ControlToolTip(1002), text);
  // A tooltip set before its control exists reaches it when the dialog is skinned.
  dialog.SetControlToolTip(1009, L"Later");
  auto* late = new QLabel(&dialog);
  SetControlId(late, 1009);
  dialog.EnsureInitialised();
  EXPECT_EQ(late->toolTip(), QStringLiteral("Later"));
}

TEST_F(SkinnedDialogTest, ChildrenThatFillTheirBackgroundContinueTheDialogsPattern) {
  UseSkin("");
  QImage pattern(4, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pattern.setPixel(x, y, qRgb(40 + x * 50, 40 + y * 50, 0));
  WriteImage("background", pattern);
  SampleDialog dialog;
  auto* panel = new QWidget(&dialog);
  panel->setAutoFillBackground(true);
  panel->setGeometry(5, 7, 30, 30);
  dialog.show();
  // Compares a full 4 x 4 period inside the panel with the pattern counted from the dialog's
  // corner, not the panel's. The position is read on each call because the caption and the later
  // move shift the panel.
  auto expectContinued = [&] {
    QImage image = dialog.grab().toImage();
    const QPoint at = panel->pos();
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx) {
        QPoint p = at + QPoint(10 + dx, 10 + dy);
        ASSERT_EQ(QColor(image.pixel(p)), QColor(pattern.pixel(p.x() % 4, p.y() % 4))) << p.x() << "," << p.y();
      }
  };
  expectContinued();
  // Neither 1 nor 3 is a multiple of 4, so the panel has to repaint with a new offset; its old
  // pixels carried along would not match.
  panel->move(panel->pos() + QPoint(1, 3));
  expectContinued();
}

// A module view as the main window embeds it: the toolbar strip along its top and the frame of
// the status panel on its right.
TEST_F(SkinnedDialogTest, ModuleViewsPaintTheToolbarStripAndThePanelFrame) {
  const std::string colours = "background : #FFFFFF\n border.topLeft : #102030\n border.bottomRight : #405060\n";
  const QColor white(Qt::white), topLeft(0x10, 0x20, 0x30), bottomRight(0x40, 0x50, 0x60);
  QWidget main;
  main.resize(800, 600);
  // The modes are set before the view is created inside the main window. The returned pointer owns
  // the view; deleting it also takes it out of its parent, so it is not deleted twice.
  auto makeView = [&](bool panelFrame) {
    auto* view = new SkinnedDialog(160, nullptr);
    view->SetChildPage();
    view->SetModuleViewMode(true);
    view->SetShowToolbarStrip(true);
    view->SetShowPanelFrame(panelFrame);
    view->resize(790, 516);
    view->CreateModeless(&main);
    view->move(5, 23);
    return std::unique_ptr<SkinnedDialog>(view);
  };
  auto pixel = [](const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); };

  UseSkin(colours);
  WriteImage("ToolBarBkMain", 790, 40, QColor(0, 200, 0));
  auto view = makeView(true);
  main.show();
  QImage image = view->grab().toImage();
  for (QPoint p : {QPoint(0, 0), QPoint(400, 20), QPoint(789, 39)}) EXPECT_EQ(pixel(image, p.x(), p.y()), QColor(0, 200, 0));
  EXPECT_EQ(pixel(image, 400, 40), white);
  // The top and left lines stop one pixel short: the corners at (787, 42) and (591, 398) belong to
  // the bottom and right colour.
  for (QPoint p : {QPoint(591, 42), QPoint(786, 42), QPoint(591, 397)}) EXPECT_EQ(pixel(image, p.x(), p.y()), topLeft);
  for (QPoint p : {QPoint(787, 42), QPoint(787, 398), QPoint(591, 398)})
    EXPECT_EQ(pixel(image, p.x(), p.y()), bottomRight);
  // The neighbours just inside and just outside the frame stay background, which shows that the
  // lines are one pixel wide.
  for (QPoint p : {QPoint(592, 43), QPoint(590, 42), QPoint(591, 41), QPoint(788, 300), QPoint(600, 399)})
    EXPECT_EQ(pixel(image, p.x(), p.y()), white);
  view.reset();

  // Without a strip image the main window's background continues under the strip.
  UseSkin(colours);
  QImage mainBackground(800, 600, QImage::Format_RGB32);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) mainBackground.setPixel(x, y, qRgb(x % 256, y % 256, 77));
  WriteImage("MainWinBk", mainBackground);
  view = makeView(false);
  image = view->grab().toImage();
  EXPECT_EQ(pixel(image, 0, 0), QColor(5, 23, 77));
  EXPECT_EQ(pixel(image, 300, 30), QColor(305 % 256, 53, 77));
  EXPECT_EQ(pixel(image, 300, 45), white);
  EXPECT_EQ(pixel(image, 591, 42), white);
  EXPECT_EQ(pixel(image, 787, 398), white);
}

// A popup's frame: each piece where it belongs, the toolbar strip and its line below the caption.
TEST_F(SkinnedDialogTest, PopupFramePiecesStandWhereTheyBelong) {
  UseSkin("background : #FFFFFF\n border : #102030\n");
  const std::pair<const char*, QColor> pieces[] = {
      {"PopWinBkCenterTop", QColor(1, 0, 0)},   {"PopWinBkCenterBottom", QColor(2, 0, 0)},
      {"PopWinBkLeft", QColor(3, 0, 0)},        {"PopWinBkRight", QColor(4, 0, 0)},
      {"PopWinBkLeftTop", QColor(5, 0, 0)},     {"PopWinBkRightTop", QColor(6, 0, 0)},
      {"PopWinBkLeftBottom", QColor(7, 0, 0)},  {"PopWinBkRightBottom", QColor(8, 0, 0)},
      {"ToolBarBk", QColor(9, 0, 0)}};
  // The sizes match the pieces by position, so the two lists must keep the same order and length.
  const QSize sizes[] = {{7, 26}, {7, 5}, {5, 9}, {5, 9}, {8, 25}, {8, 25}, {5, 5}, {5, 5}, {10, 32}};
  for (size_t i = 0; i < std::size(pieces); ++i)
    WriteImage(pieces[i].first, sizes[i].width(), sizes[i].height(), pieces[i].second);
  SkinnedDialog dialog(170, nullptr);
  dialog.SetShowToolbarStrip(true);
  dialog.resize(300, 200);
  dialog.show();
  const int W = dialog.width(), H = dialog.height();
  ASSERT_EQ(H, 222);
  QImage image = dialog.grab().toImage();
  auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
  EXPECT_EQ(at(100, 2), QColor(1, 0, 0));
  // The caption piece is 26 high and fills rows 0 to 25; row 26 is the border line and the toolbar
  // strip starts below it.
  EXPECT_EQ(at(100, 25), QColor(1, 0, 0));
  EXPECT_EQ(at(100, H - 2), QColor(2, 0, 0));
  EXPECT_EQ(at(2, 100), QColor(3, 0, 0));
  EXPECT_EQ(at(W - 2, 100), QColor(4, 0, 0));
  EXPECT_EQ(at(2, 2), QColor(5, 0, 0));
  EXPECT_EQ(at(7, 24), QColor(5, 0, 0));
  EXPECT_EQ(at(W - 2, 20), QColor(6, 0, 0));
  EXPECT_EQ(at(2, H - 2), QColor(7, 0, 0));
  EXPECT_EQ(at(W - 2, H - 2), QColor(8, 0, 0));
  EXPECT_EQ(at(100, 40), QColor(9, 0, 0));
  // The strip image is 32 high, so from row 27 its last row is 58.
  EXPECT_EQ(at(W - 7, 59 - 1), QColor(9, 0, 0));
  EXPECT_EQ(at(100, 60), QColor(210, 210, 210));
  EXPECT_EQ(at(100, 26), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(at(100, 61), QColor(Qt::white));
}


// The shipped skin answers every key the dialog, its buttons and its frame look up, in every
// state the picture shows; no stand-in is drawn.
TEST_F(SkinnedDialogTest, SampleDialogPicturesAreWrittenIntoTheBuildFolder) {
  lindro::test::ScopedEnv shipped("LINDRO_APP_DIR", lindro::test::DistDir().string());
  // Comes after the folder is changed, so that nothing looked up from the test's own folder is
  // used for the shipped skin.
  GetSkinManager().Reset();
  FallbackRecorder recorder;
  GetSkinManager().SetLookupObserver(&recorder);
  SampleDialog dialog;
  dialog.show();
  EXPECT_TRUE(SaveScreenshot(dialog, "sample-dialog.png"));
  // One picture covers several states: OK is hovered and pressed while Cancel is disabled, so
  // their state keys are looked up too.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(dialog.Control(1), &enter);
  dialog.Control(2)->setEnabled(false);
  static_cast<SkinnedButton*>(dialog.Control(1))->setDown(true);
  EXPECT_TRUE(SaveScreenshot(dialog, "sample-dialog-hover.png"));
  // The recorder is a local object, so the manager must let go of it before the test ends.
  GetSkinManager().SetLookupObserver(nullptr);
  std::string missing;
  for (const std::wstring& key : recorder.fallbacks) missing += std::string(key.begin(), key.end()) + "\n";
  EXPECT_TRUE(recorder.fallbacks.empty()) << missing;
}

}  // namespace
