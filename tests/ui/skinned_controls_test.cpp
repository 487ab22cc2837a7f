// The skinned push buttons, combo boxes and list boxes, painted off screen.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "skinned_widget_fixture.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_list.h"
#include "ui/skinned_rules.h"

namespace {

using Keys = std::vector<std::wstring>;

// Grabs the whole widget anew for each pixel, so a call made after a state change sees that state
// painted. The widget need not be shown for this.
QRgb PixelAt(QWidget& widget, int x, int y) { return widget.grab().toImage().pixel(x, y); }

TEST(ButtonStateKeys, FollowTheStateOrder) {
  // The keys run from most to least specific, first under the button's own name and then under the
  // shared "button". The first and third flags give Pushed and Hover, the second Disabled, the
  // fourth Focused.
  EXPECT_EQ(skinned::ButtonStateKeys(L"ok", {true, false, true, false}),
            (Keys{L"ok.Pushed.Hover", L"ok.Pushed", L"ok.Hover", L"ok", L"button.Pushed.Hover", L"button.Pushed",
                  L"button.Hover", L"button"}));
  // Disabled shuts out Hover and Focused even with all four flags set. A button whose own name is
  // already "button" gets one run of keys, not the same run twice.
  EXPECT_EQ(skinned::ButtonStateKeys(L"button", {true, true, true, true}),
            (Keys{L"button.Pushed.Disabled", L"button.Pushed", L"button.Disabled", L"button"}));
  EXPECT_EQ(skinned::ButtonStateKeys(L"ok", {false, false, false, true}),
            (Keys{L"ok.Focused", L"ok", L"button.Focused", L"button"}));
  // A resting key is the plain name, the shared name or the focused form, and the state part is
  // compared without regard to case. A hover key does not count.
  EXPECT_TRUE(skinned::IsRestingImageKey(L"ok", L"ok"));
  EXPECT_TRUE(skinned::IsRestingImageKey(L"button", L"ok"));
  EXPECT_TRUE(skinned::IsRestingImageKey(L"ok.FOCUSED", L"ok"));
  EXPECT_FALSE(skinned::IsRestingImageKey(L"ok.Hover", L"ok"));
}

TEST(ComboRules, DigitsOnlyAndTheRangeClamp) {
  EXPECT_TRUE(skinned::ComboAcceptsChar(false, L'a'));
  EXPECT_FALSE(skinned::ComboAcceptsChar(true, L'a'));
  EXPECT_TRUE(skinned::ComboAcceptsChar(true, L'7'));
  // 8 is the backspace character, which has to pass a digits-only box or nothing typed could be
  // deleted.
  EXPECT_TRUE(skinned::ComboAcceptsChar(true, 8));
  // No result means the text stays as typed. "  +60x" reads as 60, which is in range, so even its
  // blanks and the trailing x are left alone. "abc" reads as 0 and rises to 50. "-5" wraps to a
  // huge unsigned number and "99999999999999999999" overflows, so both end at 1500.
  struct Case {
    const wchar_t* text;
    std::optional<std::wstring> result;
  } cases[] = {{L"20", L"50"},   {L"99999", L"1500"}, {L"0", L"50"},     {L"700", std::nullopt},
               {L"-5", L"1500"}, {L"  +60x", std::nullopt}, {L"abc", L"50"}, {L"99999999999999999999", L"1500"}};
  for (const Case& c : cases)
    EXPECT_EQ(skinned::ClampComboText(c.text, 50, 1500), c.result) << std::string(c.text, c.text + wcslen(c.text));
  // -1 wraps to 18446744073709551615, one above the default maximum, so the clamp brings it down
  // by one. This pins the numbers as unsigned 64-bit values.
  EXPECT_EQ(skinned::ClampComboText(L"-1", 0, skinned::kComboDefaultMax), L"18446744073709551614");
}

TEST(ListBoxRules, CandidatesAndItemStates) {
  EXPECT_EQ(skinned::ListBoxCandidates(L"listbox"), Keys{L"listbox"});
  EXPECT_EQ(skinned::ListBoxCandidates(L"contacts"), (Keys{L"contacts", L"listbox"}));
  // The arguments are selected, focused and hovered. Selection outranks hover, focus counts only
  // together with selection, and an item with focus alone gets no suffix.
  EXPECT_EQ(skinned::ListItemStateSuffix(true, true, false), L".item.selected.focused");
  EXPECT_EQ(skinned::ListItemStateSuffix(true, false, true), L".item.selected");
  EXPECT_EQ(skinned::ListItemStateSuffix(false, false, true), L".item.hover");
  EXPECT_EQ(skinned::ListItemStateSuffix(false, true, false), L"");
}

class SkinnedButtonTest : public SkinnedWidgetTest {};

TEST_F(SkinnedButtonTest, HoverAndPressRepaintFromTheirStateKeys) {
  // There is no Pushed.Hover entry, so a button that is both pressed and hovered has to fall
  // through to Pushed, which comes before Hover in the key order.
  UseSkin("button { background : #102030  Hover { background : #405060 }  Pushed { background : #708090 }\n"
          "  border : #000000  color : #FFFFFF }\n");
  SkinnedButton button(L"", QStringLiteral("OK"), nullptr);
  button.resize(80, 24);
  EXPECT_EQ(button.SkinKey(), L"button");
  EXPECT_EQ(QColor(PixelAt(button, 40, 3)), QColor(0x10, 0x20, 0x30));

  // The event is sent straight to the button, so the test does not depend on where the real mouse
  // pointer stands.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(QColor(PixelAt(button, 40, 3)), QColor(0x40, 0x50, 0x60));

  // The button is still hovered here; the pushed colour must win over the hover colour.
  button.setDown(true);
  EXPECT_EQ(QColor(PixelAt(button, 40, 3)), QColor(0x70, 0x80, 0x90));
  button.setDown(false);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(QColor(PixelAt(button, 40, 3)), QColor(0x10, 0x20, 0x30));

  button.SetCheck(1);  // checked reads the pushed keys
  EXPECT_EQ(QColor(PixelAt(button, 40, 3)), QColor(0x70, 0x80, 0x90));
  EXPECT_EQ(button.GetCheck(), 1);
}

TEST_F(SkinnedButtonTest, ADisabledButtonIgnoresClicks) {
  UseSkin("button { background : #FFFFFF  Disabled { background : #808080 } }\n");
  SkinnedButton button(L"button", QStringLiteral("OK"), nullptr);
  button.resize(80, 24);
  QSignalSpy clicked(&button, &QAbstractButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_EQ(clicked.count(), 1);
  // The count has to stay at the 1 reached while the button was enabled.
  button.setEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(QColor(PixelAt(button, 40, 3)), QColor(0x80, 0x80, 0x80));
}

TEST_F(SkinnedButtonTest, MissingColoursPaintRedAndImagesSizeTheButton) {
  UseSkin("ok.Hover.drawText : 0\n");
  WriteImage("ok", 30, 20, QColor(0, 200, 0));
  // The skin is switched away and back once the image file exists, so the buttons below are made
  // under a newly set skin.
  GetSkinManager().SetSkin(SkinNode(L"default"));
  GetSkinManager().SetSkin(SkinNode(name_));

  SkinnedButton plain(L"nothing", QStringLiteral("X"), nullptr);
  plain.resize(60, 20);
  EXPECT_EQ(QColor(PixelAt(plain, 30, 2)), QColor(Qt::red));  // red gradient
  EXPECT_EQ(QColor(PixelAt(plain, 0, 0)), QColor(Qt::red));   // red border

  SkinnedButton image(L"ok", QStringLiteral("OK"), nullptr);
  image.resize(80, 40);
  // UpdateShape gives the button the size of its image, so the 80 x 40 set just before is replaced
  // by 30 x 20.
  image.UpdateShape();
  EXPECT_EQ(image.size(), QSize(30, 20));
  EXPECT_EQ(QColor(PixelAt(image, 15, 10)), QColor(0, 200, 0));  // image, no text drawn over it
}

TEST_F(SkinnedButtonTest, ARadiusGivesTheButtonARoundedMask) {
  UseSkin("round.border.radius : 10,10\n round.border : #102030\n square.border.topLeft.radius : 2,2\n");
  SkinnedButton round(L"round", nullptr), square(L"square", nullptr), plain(L"plain", nullptr);
  for (SkinnedButton* b : {&round, &square, &plain}) {
    b->resize(60, 24);
    // The mask is built for the current size, so the resize has to come first.
    b->UpdateShape();
  }
  // The mask spans the full rectangle and leaves out only the corners. A bounding box one pixel
  // short would cut off the right and bottom frame lines tested below.
  EXPECT_EQ(round.mask().boundingRect(), round.rect());
  EXPECT_FALSE(round.mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(round.mask().contains(QPoint(59, 23)));
  // The rounded frame is drawn on every side of the button, the right and bottom ones too.
  for (QPoint edge : {QPoint(30, 0), QPoint(30, 23), QPoint(0, 12), QPoint(59, 12)})
    EXPECT_EQ(QColor(PixelAt(round, edge.x(), edge.y())), QColor(0x10, 0x20, 0x30)) << edge.x() << "," << edge.y();
  // A radius of 2,2 on a single corner still leaves pixel (0, 0) in the mask. Without any radius
  // no mask is set, which Qt reports as an empty region.
  EXPECT_TRUE(square.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(plain.mask().isEmpty());
}

class SkinnedComboTest : public SkinnedWidgetTest {};

TEST_F(SkinnedComboTest, LeavingClampsTheNumberAndLettersAreIgnored) {
  UseSkin("");
  SkinnedComboBox combo;
  combo.setEditable(true);
  combo.SetNumberRange(50, 1500);
  // The clamp runs on leaving the box, not while typing, so each text is set first and a focus-out
  // event is sent after it. An empty box counts as too low and gets the minimum.
  for (auto [typed, shown] : {std::pair{"20", "50"}, {"99999", "1500"}, {"", "50"}, {"700", "700"}}) {
    combo.setEditText(QString::fromLatin1(typed));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&combo, &out);
    EXPECT_EQ(combo.currentText(), QString::fromLatin1(shown)) << typed;
  }
  combo.setEditText(QStringLiteral("12"));
  QTest::keyClick(combo.lineEdit(), Qt::Key_A);
  EXPECT_EQ(combo.currentText(), QStringLiteral("12"));
  // The 3 makes "123" and two backspaces leave "1", so digits and backspace pass the same filter
  // that dropped the A.
  QTest::keyClick(combo.lineEdit(), Qt::Key_3);
  QTest::keyClick(combo.lineEdit(), Qt::Key_Backspace);
  QTest::keyClick(combo.lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(combo.currentText(), QStringLiteral("1"));
}

TEST_F(SkinnedComboTest, AChoiceTooLongForTheBoxShowsItsWholeTextAsTheTooltip) {
  UseSkin("");
  SkinnedComboBox combo;
  combo.addItems({QStringLiteral("All"), QStringLiteral("FullName or Number"), QStringLiteral("Content")});
  combo.setGeometry(0, 0, 80, 22);
  combo.show();
  EXPECT_EQ(combo.toolTip(), QString());
  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.toolTip(), QStringLiteral("FullName or Number"));
  // Wide enough, the box shows it whole and needs no tooltip.
  combo.resize(300, 22);
  EXPECT_EQ(combo.toolTip(), QString());
  combo.resize(80, 22);
  // The resize has made the long choice too wide again; going back to the short one must take the
  // automatic tooltip away.
  combo.setCurrentIndex(0);
  EXPECT_EQ(combo.toolTip(), QString());
  // A tooltip of the box's own stays.
  combo.setToolTip(QStringLiteral("Where to search"));
  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.toolTip(), QStringLiteral("Where to search"));
}

TEST_F(SkinnedComboTest, OnlyOneBoxIsHoveredAtATime) {
  UseSkin("");
  SkinnedComboBox first, second;
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&first, &enter);
  EXPECT_EQ(SkinnedComboBox::HoveredBox(), &first);
  // The hovered box is one value shared by the class, so the first box has to give it up before
  // the second takes it.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&first, &leave);
  QApplication::sendEvent(&second, &enter);
  EXPECT_FALSE(first.IsHovered());
  EXPECT_TRUE(second.IsHovered());
  EXPECT_EQ(SkinnedComboBox::HoveredBox(), &second);
  // The keys are given in the order normal, hover, pushed, so index 2 is the pushed one. They are
  // set on the class and hold for all boxes.
  SkinnedComboBox::SetThumbSkinKeys(L"cmbthumb", L"cmbthumb.hover", L"cmbthumb.pushed");
  EXPECT_EQ(SkinnedComboBox::ThumbSkinKey(2), L"cmbthumb.pushed");
}

class SkinnedListTest : public SkinnedWidgetTest {};

TEST_F(SkinnedListTest, ItemsTakeTheirStateColours) {
  // Nested blocks join into dotted keys such as listbox.item.selected.focused.background. The list
  // below is named "contacts", which has no entries, so its colours come from "listbox".
  UseSkin("listbox { border : #000000  item { color : #112233  background : #FFFFFF\n"
          "  hover.background : #00FF00  selected { background : #0000FF  focused.background : #FF00FF } } }\n");
  SkinnedListBox list(L"contacts");
  list.resize(120, 100);
  list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  list.show();
  EXPECT_EQ(list.visualItemRect(list.item(0)).height(), SkinnedListBox::kItemHeight);
  EXPECT_EQ(QColor(PixelAt(list, 0, 0)), QColor(Qt::black));  // border
  EXPECT_EQ(QColor(PixelAt(list, 60, 1 + 15)), QColor(Qt::white));

  // Mouse positions are in viewport coordinates, while the grabbed picture includes the one-pixel
  // border; hence y 45 here and 1 + 45 in the pixel check.
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 45), QPointF(60, 45), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &move);
  EXPECT_EQ(list.HoverItem(), 1);
  EXPECT_EQ(QColor(PixelAt(list, 60, 1 + 45)), QColor(0, 255, 0));

  list.setCurrentRow(1);  // selected without focus: the selected keys even when hovered
  EXPECT_EQ(QColor(PixelAt(list, 60, 1 + 45)), QColor(0, 0, 255));
  // No ".fontSize": 9 points at the resolution of the screen.
  EXPECT_EQ(list.font().pixelSize(), (9 * list.logicalDpiY() + 36) / 72);
}

}  // namespace
