// The edit controls in use: typing, pasting, input methods, the range clamp, append-only mode and
// the skinned colours, off screen.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "skinned_widget_fixture.h"
#include "ui/skinned_edit.h"

namespace {

// Sent straight to the widget, so its focus handling has run by the return, with no window shown
// or active.
void FocusOut(QWidget& widget) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&widget, &out);
}

void FocusIn(QWidget& widget) {
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(&widget, &in);
}

// Types each character as a keyboard would (the test library types ASCII only).
void Type(QWidget& widget, const QString& text) {
  for (QChar ch : text) {
    // For ASCII the upper-case code doubles as the Qt key code, so 'a' goes out as 0x41,
    // Qt::Key_A. Other characters have no such code: they get key 0 and are carried by the event's
    // text alone.
    QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
    QApplication::sendEvent(&widget, &release);
  }
}

// Delivers the whole string in one event without a key press, so a filter on key presses alone
// would miss it.
void Commit(QWidget& widget, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(&widget, &event);
}

TEST(LimitedEdit, TypesOnlyItsCharacters) {
  CLimitedEdit dial;
  // No SetCharSet call comes first: the default set takes digits, '*', '#', 'p' and 'P', and a, b
  // and f are dropped.
  QTest::keyClicks(&dial, QStringLiteral("12ab*#pPf"));
  EXPECT_EQ(dial.text(), QStringLiteral("12*#pP"));
  // A full-width capital P typed through an input method is stored as "p".
  Type(dial, QString(QChar(0xFF30)) + QChar(0xFF13));
  EXPECT_EQ(dial.text(), QStringLiteral("12*#pPp3"));
  // Four characters go in and three come out: the full-width 1 and P become "1p", and the last two
  // leave a single '*'.
  Commit(dial, QString(QChar(0xFF11)) + QChar(0xFF30) + "x" + QChar(0x00D7));
  EXPECT_EQ(dial.text(), QStringLiteral("12*#pPp31p*"));

  CLimitedEdit digits;
  digits.SetCharSet(edit_rules::kCharSetDigits, true);
  QTest::keyClicks(&digits, QStringLiteral("1*2p"));
  EXPECT_EQ(digits.text(), QStringLiteral("12"));
  // Changing the set keeps the "12" already there, and the "*p" refused a moment ago now gets in.
  digits.SetCharSet(edit_rules::kCharSetDial, true);
  QTest::keyClicks(&digits, QStringLiteral("*p"));
  EXPECT_EQ(digits.text(), QStringLiteral("12*p"));
}

TEST(LimitedEdit, FileNameCharactersAreRefusedInEveryWidth) {
  CLimitedEdit name;
  // With false the set lists the characters to refuse, where true lists those to accept. The
  // full-width question mark and the double angle bracket U+300A are refused like ':', while the
  // full-width A stays full-width instead of being folded to ASCII.
  name.SetCharSet(edit_rules::kCharSetFileNameInvalid, false);
  Type(name, QStringLiteral("a:b") + QChar(0xFF1F) + QChar(0xFF21) + QChar(0x300A) + "c");
  EXPECT_EQ(name.text(), QStringLiteral("ab") + QChar(0xFF21) + "c");
  // Text set or pasted by any way is filtered after the change.
  name.setText(QStringLiteral("x/y|z"));
  EXPECT_EQ(name.text(), QStringLiteral("xyz"));
}

TEST(LimitedEdit, CtrlPastePassesAndThePasteIsFiltered) {
  CLimitedEdit digits;
  digits.SetCharSet(edit_rules::kCharSetDigits, true);
  QApplication::clipboard()->setText(QStringLiteral("12ab34"));
  // V is no digit, yet with Ctrl held it has to get past the key filter for the paste to happen.
  // The pasted "12ab34" then loses its letters. Without Ctrl the same key is a plain letter and
  // changes nothing.
  QTest::keyClick(&digits, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(digits.text(), QStringLiteral("1234"));
  QTest::keyClick(&digits, Qt::Key_V);
  EXPECT_EQ(digits.text(), QStringLiteral("1234"));
}

TEST(LimitedEdit, RangeIsHeldWhenTheEditLosesTheFocus) {
  // Too small rises to the minimum, too large drops to the maximum, empty counts as too small, and
  // a value within the range is left alone.
  const std::pair<QString, QString> cases[] = {
      {"20", "50"}, {"99999", "1500"}, {"", "50"}, {"700", "700"}};
  for (const auto& [typed, shown] : cases) {
    CLimitedEdit number;
    // The bounds are given in reverse on purpose: the edit sorts them, as the two checks below
    // show.
    number.SetNumberRange(1500, 50);
    EXPECT_EQ(number.RangeMinimum(), 50u);
    EXPECT_EQ(number.RangeMaximum(), 1500u);
    number.setText(typed);
    FocusOut(number);
    EXPECT_EQ(number.text(), shown);
    // Replacing the text must leave the caret behind the last digit.
    EXPECT_EQ(number.cursorPosition(), shown.size());
  }
  CLimitedEdit number;
  number.SetNumberRange(0, 99);
  // Unlike the dial set, which stores a full-width 3 as "3", a number edit drops the full-width 5
  // along with the letter.
  Type(number, QString("4") + QChar(0xFF15) + "a2");
  EXPECT_EQ(number.text(), QStringLiteral("42"));
}

TEST(LimitedEdit, AppendOnlyKeepsTheCaretAtTheEnd) {
  CLimitedEdit edit;
  // The return value is the previous setting: false here, true when the mode is switched off
  // below.
  EXPECT_FALSE(edit.SetAppendOnly(true));
  edit.resize(200, 24);
  edit.setText(QStringLiteral("123"));
  // The caret is put in front on purpose; the typed 4 must still land after the 3.
  edit.setCursorPosition(0);
  QTest::keyClick(&edit, Qt::Key_4);
  EXPECT_EQ(edit.text(), QStringLiteral("1234"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), QStringLiteral("1234"));
  // A click two pixels from the left would normally put the caret near the start, but it has to
  // stay at 4, the end of "1234".
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(2, 12));
  EXPECT_EQ(edit.cursorPosition(), 4);
  EXPECT_TRUE(edit.SetAppendOnly(false));
  edit.setCursorPosition(0);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), QStringLiteral("234"));
}

class SkinnedEditTest : public SkinnedWidgetTest {};

TEST_F(SkinnedEditTest, ColoursComeFromTheFirstStateThatHolds) {
  UseSkin(
      "edit { background : #102030  color : #F0F0F0\n"
      "  Readonly { background : #405060 }  Focused { background : #708090 color : #010203 } }\n"
      "search { color : #0A0B0C }\n");
  SkinnedEdit edit;
  EXPECT_EQ(edit.SkinKey(), L"edit");
  // A skinned edit takes every character.
  QTest::keyClicks(&edit, QStringLiteral("Ab:?"));
  EXPECT_EQ(edit.text(), QStringLiteral("Ab:?"));
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));

  edit.setReadOnly(true);
  FocusIn(edit);
  EXPECT_TRUE(edit.IsFocused());
  // Readonly comes first and shuts out Focused although the edit has the focus. It names no text
  // colour, so that comes from the plain "edit" section, not from Focused's #010203.
  EXPECT_EQ(edit.Sections(), (std::vector<std::wstring>{L"edit.Readonly", L"edit"}));
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0x40, 0x50, 0x60));
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0xF0, 0xF0, 0xF0));

  // The focus is still held, so Focused applies as soon as read-only ends; the palette must follow
  // without another call.
  edit.setReadOnly(false);
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0x70, 0x80, 0x90));
  FocusOut(edit);
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));

  // "search" sets a text colour and no background, so the background falls back to "edit".
  edit.SetSkinKey(L"search");
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0x0A, 0x0B, 0x0C));
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(0x10, 0x20, 0x30));
}

TEST_F(SkinnedEditTest, OwnFontFollowsTheSkinSize) {
  UseSkin("edit { fontSize : 18  dpi : 72  background : #FFFFFF  color : #000000 }\n");
  SkinnedEdit edit;
  // At 72 dots per inch a point is one pixel, so 18 remains 18.
  EXPECT_EQ(edit.font().pixelSize(), 18);
}

TEST_F(SkinnedEditTest, BorderOnlyWithItsOwnFrame) {
  UseSkin("edit { background : #FFFFFF  color : #000000  border : #00FF00 }\n");
  SkinnedEdit framed;
  framed.resize(80, 24);
  QImage image = framed.grab().toImage();
  const QColor green(0, 255, 0);
  // The widget is 80 by 24, so its last column is 79 and its last row 23. The points cover the
  // middle of each side and two opposite corners.
  for (QPoint at : {QPoint(0, 0), QPoint(40, 0), QPoint(79, 12), QPoint(40, 23), QPoint(0, 12), QPoint(79, 23)})
    EXPECT_EQ(QColor(image.pixel(at)), green) << at.x() << "," << at.y();

  SkinnedEdit plain;
  // The skin still names a border colour; turning the frame off must be enough to keep it from
  // being drawn.
  plain.setFrame(false);
  plain.resize(80, 24);
  image = plain.grab().toImage();
  for (QPoint at : {QPoint(0, 0), QPoint(40, 0), QPoint(79, 12), QPoint(40, 23)})
    EXPECT_NE(QColor(image.pixel(at)), green);
}

TEST(TranPEdit, WhiteAndHoldsTheMouseWhileTheButtonIsDown) {
  CTranPEdit edit;
  edit.resize(60, 20);
  edit.show();
  EXPECT_EQ(QColor(edit.grab().toImage().pixel(30, 10)), QColor(Qt::white));
  QTest::mousePress(&edit, Qt::LeftButton, {}, QPoint(5, 5));
  // The capture starts with the press and must end with the release.
  EXPECT_TRUE(edit.IsCaptured());
  QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(edit.IsCaptured());
}

}  // namespace
