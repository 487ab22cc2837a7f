/*
 * Draws a bar and its label from the fields that the setters store. DeltaPos, StepIt and
 * MarqueeTick change the position through SetPos, which clamps it; a new range leaves the position
 * as it is until the next such call. With the marquee on, the timer calls MarqueeTick, which moves
 * the position one unit and turns at the ends. paintEvent derives the bar's rectangles from range,
 * position and overshoot, then draws the label over each part in that part's colour.
 */
#include "ui/text_progress.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

#include "ui/skin_manager.h"

namespace {

COLORREF FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

}  // namespace

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {}

uint32_t CTextProgressCtrl::SetRange(uint16_t low, uint16_t high) { return SetRange32(low, high); }

uint32_t CTextProgressCtrl::SetRange32(int low, int high) {
  // A range of 0 to 100 is returned as 100 << 16, which is 6553600. Bits of a maximum beyond the
  // low 16 are shifted out.
  uint32_t old = (static_cast<uint32_t>(maximum_) << 16) | (static_cast<uint32_t>(minimum_) & 0xFFFF);
  minimum_ = low;
  maximum_ = high;
  return old;
}

int CTextProgressCtrl::MarqueeUpperLimit() const {
  // An overshoot of 20 turns a maximum of 100 into 120. The cast cuts the fraction: a maximum of
  // 33 gives 39.605 and so 39.
  return static_cast<int>((static_cast<double>(overshoot_ + 100) * maximum_ + 0.5) / 100.0);
}

int CTextProgressCtrl::SetPos(int position) {
  int old = position_;
  int upper = marquee_ ? MarqueeUpperLimit() : maximum_;
  position_ = std::min(std::max(position, minimum_), upper);
  update();
  return old;
}

int CTextProgressCtrl::DeltaPos(int delta) { return SetPos(position_ + delta); }

int CTextProgressCtrl::SetStep(int step) { return std::exchange(step_, step); }

// Wraps by the amount overrun: in 0 to 100, a step of 10 from 95 lands on 5, and a step of -10
// from 5 lands on 95. A step larger than the range can still land outside, and SetPos clamps it.
int CTextProgressCtrl::StepIt() {
  int v = position_ + step_;
  if (v < minimum_) {
    v = maximum_ - (minimum_ - v);
  } else if (v > maximum_) {
    v = v - maximum_ + minimum_;
  }
  return SetPos(v);
}

int CTextProgressCtrl::GetRange(bool low, PBRANGE* range) const {
  if (range != nullptr) *range = {minimum_, maximum_};
  return low ? minimum_ : maximum_;
}

COLORREF CTextProgressCtrl::SetBarColor(COLORREF colour) {
  COLORREF old = std::exchange(barColour_, colour);
  update();
  return old;
}

COLORREF CTextProgressCtrl::SetBkColor(COLORREF colour) {
  COLORREF old = std::exchange(backgroundColour_, colour);
  update();
  return old;
}

bool CTextProgressCtrl::SetMarquee(bool on, int intervalMs) {
  // Stays off after the marquee ends, until SetShowPercent turns it on again.
  showPercent_ = false;
  marquee_ = on;
  if (on) {
    // An interval of 0 would make the timer fire whenever the event loop is idle.
    timer_.start(std::max(intervalMs, 1), this);
  } else {
    timer_.stop();
  }
  update();
  return on;
}

void CTextProgressCtrl::MarqueeTick() {
  int p = position_;
  if (direction_ > 0) {
    // At the limit the direction flips and the same tick already steps back, from 120 to 119.
    if (p >= MarqueeUpperLimit()) direction_ = -1;
  } else {
    direction_ = p > minimum_ ? -1 : 1;
  }
  SetPos(p + direction_);
}

void CTextProgressCtrl::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) MarqueeTick();
}

COLORREF CTextProgressCtrl::Resolve(COLORREF colour, QPalette::ColorRole role) const {
  // Resolved on each call, so a changed palette shows at the next paint.
  return colour == kUnsetColour ? FromQColor(palette().color(role)) : colour;
}

COLORREF CTextProgressCtrl::GetBarColor() const { return Resolve(barColour_, QPalette::Highlight); }
COLORREF CTextProgressCtrl::GetBkColor() const { return Resolve(backgroundColour_, QPalette::Button); }
COLORREF CTextProgressCtrl::GetTextColor() const { return Resolve(textColour_, QPalette::WindowText); }
COLORREF CTextProgressCtrl::GetTextBkColor() const { return Resolve(textOnBarColour_, QPalette::Base); }

COLORREF CTextProgressCtrl::SetTextColor(COLORREF colour) {
  COLORREF old = std::exchange(textColour_, colour);
  update();
  return old;
}

COLORREF CTextProgressCtrl::SetTextBkColor(COLORREF colour) {
  COLORREF old = std::exchange(textOnBarColour_, colour);
  update();
  return old;
}

bool CTextProgressCtrl::SetShowPercent(bool show) {
  bool old = std::exchange(showPercent_, show);
  update();
  return old;
}

int CTextProgressCtrl::SetTextAlign(int align) {
  int old = std::exchange(align_, align);
  update();
  return old;
}

void CTextProgressCtrl::SetMarqueeOptions(int overshootPercent) {
  overshoot_ = overshootPercent;
  update();
}

void CTextProgressCtrl::SetVertical(bool vertical) {
  vertical_ = vertical;
  update();
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
  // An empty range draws nothing; the paint event is consumed all the same.
  if (minimum_ >= maximum_) return;
  const QRect area = rect();
  const QColor bar = ToQColor(GetBarColor());
  const QColor background = ToQColor(GetBkColor());
  const QColor text = ToQColor(GetTextColor());
  const QColor textOnBar = ToQColor(GetTextBkColor());
  const double r = static_cast<double>(position_ - minimum_) / (maximum_ - minimum_);

  // The parts in drawing order: before the bar, the bar, after the bar (either may be empty).
  QRect before, barRect, after;
  if (!vertical_) {
    int edge = area.left() + static_cast<int>(area.width() * r);
    int start = area.left();
    if (marquee_) {
      // The marquee bar is a segment as wide as the overshoot. At 200 px, 20 percent and r = 1.1,
      // edge is 220 and start 180. Start must come from the uncut edge; the cuts below then leave
      // 180 to 200, so the bar slides out on the right.
      start = edge - (area.width() * overshoot_ + 50) / 100;
      start = std::max(start, area.left());
      edge = std::min(edge, area.left() + area.width());
      if (start > area.left()) before = QRect(area.left(), area.top(), start - area.left(), area.height());
    }
    barRect = QRect(start, area.top(), std::max(0, edge - start), area.height());
    after = QRect(edge, area.top(), area.left() + area.width() - edge, area.height());
  } else {
    int bottom = area.top() + area.height();
    // y grows downward, so the bar rises from the bottom: edge is its top and end its lower side.
    int edge = bottom - static_cast<int>(area.height() * r);
    int end = bottom;
    if (marquee_) {
      end = edge + (area.height() * overshoot_ + 50) / 100;
      end = std::min(end, bottom);
      edge = std::max(edge, area.top());
      if (end < bottom) before = QRect(area.left(), end, area.width(), bottom - end);
    }
    barRect = QRect(area.left(), edge, area.width(), std::max(0, end - edge));
    after = QRect(area.left(), area.top(), area.width(), edge - area.top());
  }

  QPixmap buffer(size());
  buffer.fill(background);
  QPainter p(&buffer);
  if (before.isValid()) p.fillRect(before, background);
  if (after.isValid()) p.fillRect(after, background);
  if (barRect.isValid()) p.fillRect(barRect, bar);

  QString label = windowTitle();
  if (showPercent_) label += QString::number(static_cast<int>(r * 100 + 0.5)) + QLatin1Char('%');
  if (!label.isEmpty()) {
    QFont font = this->font();
    p.setFont(font);
    QFontMetrics metrics(font);
    int textWidth = metrics.horizontalAdvance(label);
    int textHeight = metrics.height();
    // Each call draws the whole label at the same spot and clips it to one part, so a letter
    // crossing the bar's edge is split between two colours. save and restore keep the clip and the
    // rotation out of the next call.
    auto drawIn = [&](const QRect& clip, const QColor& colour) {
      if (!clip.isValid()) return;
      p.save();
      p.setClipRect(clip);
      p.setPen(colour);
      if (!vertical_) {
        int x = align_ == kAlignLeft    ? area.left() + 2
                : align_ == kAlignRight ? area.right() + 1 - textWidth - 3
                                        : area.left() + (area.width() - textWidth) / 2;
        int y = area.top() + (area.height() - textHeight) / 2 + metrics.ascent();
        p.drawText(x, y, label);
      } else {
        // Rotated a quarter turn: the text reads upwards from its baseline point.
        int bottom = area.top() + area.height();
        // The text runs upwards from y, so left alignment starts near the bottom. With a height of
        // 200 and a text of 50, y is 197 for left, 52 for right and 125 for centre.
        int y = align_ == kAlignLeft    ? bottom - 3
                : align_ == kAlignRight ? area.top() + textWidth + 2
                                        : (area.height() - textWidth) / 2 + textWidth + area.top();
        int x = area.left() + (area.width() - textHeight) / 2 + metrics.ascent();
        // Moving the origin first makes the text turn about its baseline point.
        p.translate(x, y);
        p.rotate(-90);
        p.drawText(0, 0, label);
      }
      p.restore();
    };
    drawIn(before, text);
    drawIn(barRect, textOnBar);
    drawIn(after, text);
  }
  p.end();
  QPainter(this).drawPixmap(0, 0, buffer);
}
