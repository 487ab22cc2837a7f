// The toolkit's small controls: the bitmap slider, the text progress bar, labels and link
// buttons. Each control's look is written to build/screenshots for review.
#include <QApplication>
#include <QEnterEvent>
#include <QList>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <filesystem>

#include "default_skin_fixture.h"
#include "support/test_support.h"
#include "ui/label.h"
#include "ui/link_button.h"
#include "ui/skin_manager.h"
#include "ui/slider.h"
#include "ui/text_progress.h"

namespace {

constexpr const wchar_t* kChannel = L"player/full/progressTrackerBar";
constexpr const wchar_t* kThumb = L"player/full/progressTrackerSlider";

using ControlsTest = DefaultSkinWidgetTest;

// Sends a single event, so a whole click takes a press and a release. In Qt, buttons() holds what
// is still down after the event: nothing for a release, the left button for a press or a drag.
void Click(QWidget& widget, QEvent::Type type, int x, int y) {
  QPointF at(x, y);
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

// --- slider ---

TEST(SliderMappingTest, EndsAndLongRecordings) {
  // 25,200,000 ms. Multiplied by a travel of 300 this is 7,560,000,000, which no longer fits in 32
  // bits.
  constexpr int64_t kSevenHoursMs = 7LL * 3600 * 1000;
  constexpr int64_t k2Pow31 = int64_t{1} << 31;
  struct Case {
    int64_t position, minimum, maximum, travel, offset;
  } cases[] = {
      {0, 0, 100, 200, 0},
      {100, 0, 100, 200, 200},
      {50, 0, 100, 200, 100},
      {5, 5, 5, 200, 0},  // empty range: left end
      {kSevenHoursMs, 0, kSevenHoursMs, 300, 300},
      {k2Pow31 + 10, 0, 2 * k2Pow31, 300, 150},
      {4 * k2Pow31, 0, 4 * k2Pow31, 300, 300},
      {3 * k2Pow31, 0, 4 * k2Pow31, 400, 300},
  };
  for (const Case& c : cases) {
    // Offsets are the position's share of the range times the travel, rounded down: 2^31 + 10 in a
    // range of 2^32 over 300 pixels is a hair above 150 and gives 150.
    EXPECT_EQ(SliderThumbOffset(c.position, c.minimum, c.maximum, c.travel), c.offset) << c.position;
  }
  // Back from the thumb: the ends are exact, a step of the thumb is a share of the whole range.
  EXPECT_EQ(SliderPositionAt(0, 0, 4 * k2Pow31, 300), 0);
  // The far end must be the maximum itself, or a recording could not be moved to its very end.
  EXPECT_EQ(SliderPositionAt(300, 0, 4 * k2Pow31, 300), 4 * k2Pow31);
  // With more steps than pixels, an offset between the ends counts one pixel further, 151 instead
  // of 150. The range is 8,589,934,592: 28,633,115 per pixel with 92 left over, so 4,323,600,365 +
  // 46 = 4,323,600,411. Dividing before multiplying keeps the intermediate values small.
  EXPECT_EQ(SliderPositionAt(150, 0, 4 * k2Pow31, 300), (4 * k2Pow31) / 300 * 151 + (4 * k2Pow31) % 300 * 151 / 300);
  EXPECT_GT(SliderPositionAt(299, 0, 4 * k2Pow31, 300), k2Pow31);
  EXPECT_EQ(SliderPositionAt(50, 0, 100, 200), 25);  // more pixels than steps: no nudge
  EXPECT_EQ(SliderPositionAt(10, 7, 7, 200), 7);
  EXPECT_EQ(SliderPositionAt(10, 0, 100, 0), 0);  // thumb as wide as the control
  // A thumb wider than the control makes the travel negative; like zero travel, that gives the
  // minimum.
  EXPECT_EQ(SliderPositionAt(10, 0, 100, -5), 0);
}

TEST_F(ControlsTest, SliderRangeClickAndDrag) {
  CSpSilderCtrl slider;
  slider.resize(200, 20);
  slider.SetBitmaps(kChannel, kThumb);
  QSize thumbSize = GetSkinManager().GetBitmap(kThumb).size();
  ASSERT_FALSE(thumbSize.isEmpty());
  EXPECT_EQ(slider.thumbRect().size(), thumbSize);
  // The travel is the distance the thumb's left edge can move, so it shrinks as the thumb image
  // grows.
  EXPECT_EQ(slider.travel(), 200 - thumbSize.width());

  // An empty range is not taken as given: the maximum becomes 10.
  slider.SetRange(0, 0);
  EXPECT_EQ(slider.maximum(), 10);
  // 2^33 + 12345 = 8,589,946,937. Its low 32 bits alone are 12345, so any step that cuts the
  // position to 32 bits shows up as a far smaller number.
  const int64_t kLong = (int64_t{1} << 33) + 12345;  // a recording of about 66 days in ms
  slider.SetRange(0, kLong);
  // Positions past the maximum are held at it, which also parks the thumb at the right end, clear
  // of the click at x = 60 below.
  slider.SetPos(kLong * 2);
  EXPECT_EQ(slider.thumbRect().left(), slider.travel());
  EXPECT_EQ(slider.GetPos(), kLong);

  std::vector<int64_t> horizontal, vertical;
  QObject::connect(&slider, &CSpSilderCtrl::HorizontalScroll, [&](qint64 p) { horizontal.push_back(p); });
  QObject::connect(&slider, &CSpSilderCtrl::VerticalScroll, [&](qint64 p) {
    // Each report arrives as a pair. When the vertical signal comes, the horizontal list is
    // already one longer.
    EXPECT_EQ(horizontal.size(), vertical.size() + 1);  // horizontal first
    vertical.push_back(p);
  });
  // A click left of the thumb centres the thumb on the point and tells the parent at once.
  Click(slider, QEvent::MouseButtonPress, 60, 5);
  EXPECT_EQ(slider.thumbRect().left(), 60 - thumbSize.width() / 2);
  ASSERT_EQ(horizontal.size(), 1u);
  ASSERT_EQ(vertical.size(), 1u);
  int64_t clicked = horizontal.at(0);
  EXPECT_EQ(clicked, slider.GetPos());
  EXPECT_GT(clicked, int64_t{1} << 31);  // the whole position, not its low bits
  Click(slider, QEvent::MouseButtonRelease, 60, 5);
  // The press has already reported the jump, so its release must not report it again.
  EXPECT_EQ(horizontal.size(), 1u);

  // Dragging says nothing until the release, and only when the position moved.
  int grab = slider.thumbRect().left() + 2;
  Click(slider, QEvent::MouseButtonPress, grab, 5);
  EXPECT_TRUE(slider.IsDragging());
  Click(slider, QEvent::MouseMove, grab + 40, 5);
  slider.SetPos(0);  // the player's updates wait while the user drags
  EXPECT_EQ(horizontal.size(), 1u);
  Click(slider, QEvent::MouseButtonRelease, grab + 40, 5);
  EXPECT_FALSE(slider.IsDragging());
  ASSERT_EQ(horizontal.size(), 2u);
  // Also shows that SetPos(0) had no effect during the drag: the position reported is to the right
  // of where the drag began.
  EXPECT_GT(horizontal.at(1), clicked);
  // Pressed and released on the same spot: the position has not moved, so nothing is reported.
  Click(slider, QEvent::MouseButtonPress, slider.thumbRect().left() + 2, 5);
  Click(slider, QEvent::MouseButtonRelease, slider.thumbRect().left() + 2, 5);
  EXPECT_EQ(horizontal.size(), 2u);

  SaveScreenshot(slider, "slider.png");
  EXPECT_TRUE(observer_.fallbacks.empty());
}

TEST_F(ControlsTest, SliderWithoutImagesShowsItsStandIns) {
  CSpSilderCtrl slider;
  slider.resize(120, 16);
  slider.SetBitmaps(L"no/such/channel", L"no/such/thumb");
  // Without an image the thumb has no size, and the travel is the full width.
  EXPECT_EQ(slider.thumbRect().size(), QSize(0, 0));
  slider.SetRange(0, 100);
  slider.SetPos(50);
  QImage image = slider.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 255));
  EXPECT_EQ(image.pixelColor(119, 15), QColor(255, 0, 255));
  // A single grab() paints once, and the two missing images are reported once apiece.
  EXPECT_EQ(observer_.fallbacks.size(), 2u);
  SaveScreenshot(slider, "slider_missing_images.png");
}

// --- progress bar ---

TEST(TextProgressTest, RangeStepAndAnswers) {
  CTextProgressCtrl bar;
  // Returns the range that was in force before, maximum in the high 16 bits and minimum in the low
  // ones; the next line gets back the 300 and 5 set here.
  EXPECT_EQ(bar.SetRange(5, 300), (100u << 16) | 0u);
  EXPECT_EQ(bar.SetRange32(0, 100), (300u << 16) | 5u);
  // Setters answer with the old value. It is still 0 although the range began at 5 a moment ago:
  // changing the range did not lift the position.
  EXPECT_EQ(bar.SetPos(95), 0);
  EXPECT_EQ(bar.StepIt(), 95);
  // The default step of 10 takes 95 to 105, past the maximum of 100, and the excess of 5 is
  // counted on from the bottom.
  EXPECT_EQ(bar.GetPos(), 5);
  EXPECT_EQ(bar.SetStep(-10), 10);
  bar.StepIt();
  // 5 - 10 = -5, counted back from 100.
  EXPECT_EQ(bar.GetPos(), 95);  // below the minimum wraps to the top
  bar.SetPos(500);
  // SetPos and DeltaPos stop at the ends, unlike StepIt, which wraps.
  EXPECT_EQ(bar.GetPos(), 100);
  bar.DeltaPos(-200);
  EXPECT_EQ(bar.GetPos(), 0);
  PBRANGE range{};
  // True asks for the minimum and false for the maximum. The structure is optional and gets both
  // ends.
  EXPECT_EQ(bar.GetRange(true, &range), 0);
  EXPECT_EQ(bar.GetRange(false, nullptr), 100);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(bar.SetBarColor(0x0000FF00), CTextProgressCtrl::kUnsetColour);
  EXPECT_EQ(bar.GetBarColor(), 0x0000FF00u);
}

TEST(TextProgressTest, EachMarqueeRunsPastTheMaximumAndBackOnItsOwn) {
  CTextProgressCtrl first, second;
  first.SetMarquee(true, 30);
  second.SetMarquee(true, 30);
  // In marquee mode the position may run a fifth past the maximum of 100 before it turns.
  EXPECT_EQ(first.MarqueeUpperLimit(), 120);
  int highest = 0;
  // 120 ticks climb to 120 and the remaining five come back down, which leaves 115.
  for (int i = 0; i < 125; ++i) {
    first.MarqueeTick();
    highest = std::max(highest, first.GetPos());
  }
  EXPECT_EQ(highest, 120);
  EXPECT_EQ(first.marqueeDirection(), -1);
  EXPECT_EQ(first.GetPos(), 115);
  // The other bar still climbs.
  second.MarqueeTick();
  EXPECT_EQ(second.GetPos(), 1);
  EXPECT_EQ(second.marqueeDirection(), 1);
  // 115 ticks reach 0. The direction turns on the tick after that, so the next position is 1.
  for (int i = 0; i < 115; ++i) first.MarqueeTick();
  EXPECT_EQ(first.GetPos(), 0);
  first.MarqueeTick();
  EXPECT_EQ(first.GetPos(), 1);
  EXPECT_EQ(first.marqueeDirection(), 1);
  first.SetMarquee(false, 0);
  // With the marquee off, the ordinary maximum holds again.
  first.SetPos(120);
  EXPECT_EQ(first.GetPos(), 100);
}

TEST(TextProgressTest, HalfwayShowsTheSplitPercentage) {
  CTextProgressCtrl bar;
  bar.resize(200, 24);
  bar.SetBarColor(Rgb(0, 0, 160));
  bar.SetBkColor(Rgb(230, 230, 230));
  bar.SetTextColor(Rgb(0, 0, 0));
  bar.SetTextBkColor(Rgb(255, 255, 255));
  bar.SetPos(50);
  QImage image = bar.grab().toImage();
  // Columns 10 and 190 lie well away from the centred text, so they show the bare bar and the bare
  // background.
  EXPECT_EQ(image.pixelColor(10, 12), QColor(0, 0, 160));
  EXPECT_EQ(image.pixelColor(190, 12), QColor(230, 230, 230));
  // Text pixels: white on the bar's side of the middle, black on the other side.
  auto dark = [](const QColor& c) { return c.red() < 100 && c.green() < 100 && c.blue() < 100; };
  bool whiteLeft = false, blackRight = false, blackLeft = false;
  for (int y = 0; y < 24; ++y) {
    // A band of 30 pixels on each side of x = 100, where a bar 200 wide splits at 50 percent.
    // Black to the left of it would mean the text was not redrawn in the other colour over the
    // bar.
    for (int x = 70; x < 130; ++x) {
      QColor c = image.pixelColor(x, y);
      if (x < 100 && c == QColor(255, 255, 255)) whiteLeft = true;
      if (x < 100 && dark(c)) blackLeft = true;
      if (x >= 100 && dark(c)) blackRight = true;
    }
  }
  EXPECT_TRUE(whiteLeft);
  EXPECT_TRUE(blackRight);
  EXPECT_FALSE(blackLeft);
  SaveScreenshot(bar, "text_progress.png");

  bar.SetMarquee(true, 50);
  bar.setWindowTitle(QStringLiteral("Searching"));
  bar.SetPos(60);
  SaveScreenshot(bar, "text_progress_marquee.png");
  bar.SetVertical(true);
  bar.resize(24, 160);
  SaveScreenshot(bar, "text_progress_vertical.png");
}

TEST(TextProgressTest, EmptyRangeDrawsNothing) {
  QWidget parent;
  parent.resize(100, 40);
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(10, 200, 10));
  parent.setPalette(palette);
  CTextProgressCtrl bar(&parent);
  bar.setGeometry(0, 0, 100, 40);
  // Minimum and maximum are equal, so no share of the range can be worked out; the parent's green
  // must show through untouched.
  bar.SetRange32(7, 7);
  bar.SetPos(7);
  QImage image = parent.grab().toImage();
  EXPECT_EQ(image.pixelColor(50, 20), QColor(10, 200, 10));
}

// --- label ---

class RecordingLabel : public CLabel {
 public:
  using CLabel::CLabel;
  // OpenLink is virtual, so the target lands here and nothing is launched during a test run.
  std::vector<std::wstring> opened;

 protected:
  void OpenLink(const std::wstring& target) override { opened.push_back(target); }
};

TEST_F(ControlsTest, LabelTextBlinkHoverAndLink) {
  RecordingLabel label;
  label.resize(160, 20);
  // The return value says whether the text changed; setting the same text again gives false.
  EXPECT_TRUE(label.SetText(L"https://example.invalid/help"));
  EXPECT_FALSE(label.SetText(L"https://example.invalid/help"));
  label.SetLinkCursor(true);
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  label.SetHoverColors(0x00112233, 0x00445566);
  label.SetBlinkColors(0x009C4933, 0);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.isHovered());
  EXPECT_EQ(label.CurrentTextColour(), 0x00112233u);
  label.StartBlink(500);
  // Steps the blink by hand. The first tick switches to the blink colours, whatever interval
  // StartBlink was given.
  label.BlinkTick();
  EXPECT_EQ(label.CurrentTextColour(), 0x009C4933u);  // blinking wins over hovering
  EXPECT_EQ(label.CurrentBackgroundColour(), 0u);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&label, &leave);
  EXPECT_FALSE(label.isHovered());

  // The pointing hand is only a cursor: until SetLink is on, a press opens nothing. Afterwards the
  // label's own text is the target.
  Click(label, QEvent::MouseButtonPress, 5, 5);
  EXPECT_TRUE(label.opened.empty());
  label.SetLink(true);
  Click(label, QEvent::MouseButtonPress, 5, 5);
  EXPECT_EQ(label.opened, std::vector<std::wstring>{L"https://example.invalid/help"});

  // Emptying the text also ends the blinking and takes the hand cursor away, so a label put to new
  // use starts plain.
  EXPECT_TRUE(label.SetText(L""));
  EXPECT_FALSE(label.isBlinking());
  EXPECT_FALSE(label.blinkPhase());
  EXPECT_FALSE(label.linkCursor());
  EXPECT_NE(label.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(ControlsTest, LabelBackgroundsAndAmpersands) {
  QWidget parent;
  parent.resize(360, 120);
  parent.setAutoFillBackground(true);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(20, 120, 20));
  parent.setPalette(palette);

  CLabel own(&parent);
  own.setGeometry(0, 0, 360, 24);
  own.SetText(L"Own colour & text");
  own.SetBkColor(Rgb(200, 220, 240));
  own.SetFontBold(true);
  CLabel seeThrough(&parent);
  seeThrough.setGeometry(0, 30, 360, 24);
  seeThrough.SetBackgroundMode(CLabel::kTransparent);
  seeThrough.SetText(L"Transparent");
  CLabel inherited(&parent);
  inherited.setGeometry(0, 60, 360, 24);
  inherited.SetBackgroundMode(CLabel::kParentBackground);
  inherited.SetLeftAlign(true);
  inherited.SetText(L"Parent's background, left-aligned");
  CLabel skinned(&parent);
  skinned.setGeometry(0, 90, 360, 24);
  skinned.SetBackgroundSkin(L"MainWinBk", QPoint(-1, -1));
  skinned.SetText(L"Skin brush");

  QImage image = parent.grab().toImage();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(200, 220, 240));
  EXPECT_EQ(image.pixelColor(2, 32), QColor(20, 120, 20));
  // Sampled at the right edge because this label is left-aligned and its text starts at the other
  // end. Row 62 lies in the third label, row 32 in the second.
  EXPECT_EQ(image.pixelColor(358, 62), QColor(20, 120, 20));
  SaveScreenshot(parent, "labels.png");
  EXPECT_TRUE(observer_.fallbacks.empty());

  // "&a": shown as typed without notify; the a underlined with it.
  CLabel plain, notify;
  for (CLabel* label : {&plain, &notify}) {
    label->resize(80, 20);
    label->SetText(L"&abc");
  }
  notify.SetNotify(true);
  EXPECT_NE(plain.grab().toImage(), notify.grab().toImage());
  // Both labels show "abc" with notify on, so the only thing that can differ is the underline. The
  // check before this one could also pass on the missing ampersand alone.
  CLabel typed;
  typed.resize(80, 20);
  typed.SetText(L"abc");
  typed.SetNotify(true);
  EXPECT_NE(typed.grab().toImage(), notify.grab().toImage());
}

// --- link button ---

TEST(LinkButtonTest, SizesToTextAndIcon) {
  QWidget parent;
  parent.resize(400, 100);
  CLinkBtn plain(&parent);
  plain.setText(QStringLiteral("Visit the support pages"));
  // The width of 20 gives way to the text's width plus 3, while the height of 18 is kept.
  plain.resize(20, 18);
  parent.show();  // the first size notice reaches the button when it is shown
  int textWidth = QFontMetrics(plain.LinkFont()).horizontalAdvance(plain.text());
  EXPECT_EQ(plain.size(), QSize(textWidth + 3, 18));
  EXPECT_EQ(plain.cursor().shape(), Qt::PointingHandCursor);

  QPixmap icon(16, 16);
  icon.fill(QColor(40, 160, 40));
  // Handed over by pointer, so it has to outlive the buttons; being declared before them, it is
  // destroyed after them.
  QList<QPixmap> images{icon};
  CLinkBtn withIcon(&parent);
  withIcon.setText(plain.text());
  withIcon.resize(20, 18);
  withIcon.SetIcon(&images, 0);
  // The icon adds 10 to the width and raises the height to 21. That is less than the icon's own 16
  // pixels of width, which is why the loop below first resizes to the size hint.
  EXPECT_EQ(withIcon.size(), QSize(textWidth + 13, 21));
  // Sized to its hint, the icon is whole, also pressed; an icon alone too.
  CLinkBtn iconOnly(&parent);
  iconOnly.SetIcon(&images, 0);
  for (CLinkBtn* button : {&withIcon, &iconOnly}) {
    button->resize(button->sizeHint());
    for (bool pressed : {false, true}) {
      EXPECT_TRUE(button->rect().contains(button->IconRect(pressed))) << pressed;
      // Intersecting with the button's rectangle counts only the part that can be seen, which must
      // still hold the whole text in both states.
      EXPECT_GE(button->TextRect(pressed).intersected(button->rect()).width(),
                QFontMetrics(button->LinkFont()).horizontalAdvance(button->text()))
          << pressed;
    }
  }
  // The picture: the whole icon drawn, its last column too.
  const QImage drawn = iconOnly.grab().toImage();
  const QRect drawnIcon = iconOnly.IconRect(false);
  // The icon is one flat colour, so its rightmost column having that colour proves it was not cut
  // off.
  EXPECT_EQ(drawn.pixelColor(drawnIcon.right(), drawnIcon.center().y()), QColor(40, 160, 40));
  SaveScreenshot(plain, "link_button.png");
  SaveScreenshot(withIcon, "link_button_icon.png");
}

TEST(LinkButtonTest, DisabledTextIsEmbossed) {
  CLinkBtn button;
  button.setText(QStringLiteral("Disabled link"));
  button.SetNoBorder(true);
  button.resize(150, 24);
  QImage enabled = button.grab().toImage();
  button.setEnabled(false);
  QImage disabled = button.grab().toImage();
  bool white = false, grey = false, blue = false;
  for (int y = 0; y < disabled.height(); ++y) {
    for (int x = 0; x < disabled.width(); ++x) {
      QColor c = disabled.pixelColor(x, y);
      // One exact match anywhere is enough. White and grey are the two layers of the embossing in
      // the disabled picture; the blue is looked for in the enabled one, which has the same size.
      white |= c == QColor(255, 255, 255);
      grey |= c == QColor(0x80, 0x80, 0x80);
      blue |= enabled.pixelColor(x, y) == ToQColor(CLinkBtn::kTextColour);
    }
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(grey);
  EXPECT_TRUE(blue);
  SaveScreenshot(button, "link_button_disabled.png");
}

}  // namespace
