/*
 * Converts between a 64-bit position and the thumb's pixel offset. SetPos fixes the position first
 * and moves the thumb to match; a mouse action moves the thumb first, and GetPos then reads the
 * position off it. During a drag position_ therefore keeps its old value until the button is
 * released or GetPos is called. SetBitmaps resets range and position through RecalcLayout, so
 * SetRange and SetPos come after it. SetRange alone does not move the thumb.
 */
#include "ui/slider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/skin_manager.h"

namespace {

// The slider's transparent colour in its images and its thumb stand-in (COLORREF 0xFF0000).
const QColor kMagenta(255, 0, 255);
const QColor kThumbStandIn(0, 0, 255);

}  // namespace

// A range of 0 to 1000 with a travel of 200 puts position 250 at 50. The product is taken in 128
// bits because it can outgrow 64. A position above the maximum is not cut here; SetPos clamps
// before it calls.
int64_t SliderThumbOffset(int64_t position, int64_t minimum, int64_t maximum, int64_t travel) {
  if (maximum <= minimum || travel <= 0 || position <= minimum) return 0;
  unsigned __int128 span = static_cast<unsigned __int128>(maximum - minimum);
  unsigned __int128 offset = static_cast<unsigned __int128>(position - minimum) * static_cast<uint64_t>(travel);
  return static_cast<int64_t>(offset / span);
}

// With a range of 0 to 1000 and a travel of 200, a left edge of 50 counts as 51 and gives 255, and
// 199 already gives 1000. A thumb placed at 50 by SetPos(250) thus reads back as 255.
int64_t SliderPositionAt(int64_t thumbLeft, int64_t minimum, int64_t maximum, int64_t travel) {
  if (travel <= 0 || maximum <= minimum || thumbLeft <= 0) return minimum;
  uint64_t span = static_cast<uint64_t>(maximum - minimum);
  uint64_t a = static_cast<uint64_t>(thumbLeft);
  // One pixel stands for more than one step: lean toward the right so the far end is reachable.
  if (static_cast<uint64_t>(travel) < span) ++a;
  unsigned __int128 position = static_cast<unsigned __int128>(span) * a / static_cast<uint64_t>(travel);
  return position >= span ? maximum : minimum + static_cast<int64_t>(position);
}

CSpSilderCtrl::CSpSilderCtrl(QWidget* parent) : QWidget(parent) {}

void CSpSilderCtrl::SetBitmaps(const std::wstring& channelKey, const std::wstring& thumbKey) {
  channelKey_ = channelKey;
  thumbKey_ = thumbKey;
  SkinManager& skin = GetSkinManager();
  QPixmap thumb = skin.GetBitmap(thumbKey);
  QPixmap channel = skin.GetBitmap(channelKey);
  thumbWidth_ = thumb.isNull() ? 0 : thumb.width();
  thumbHeight_ = thumb.isNull() ? 0 : thumb.height();
  channelWidth_ = channel.isNull() ? 0 : channel.width();
  channelHeight_ = channel.isNull() ? 0 : channel.height();
  RecalcLayout();
}

void CSpSilderCtrl::RecalcLayout() {
  QRect area = rect();
  // Centres the thumb on the channel's height; a thumb taller than the channel gets a negative
  // top.
  thumb_ = QRect(area.left(), (channelHeight_ - thumbHeight_) / 2, thumbWidth_, thumbHeight_);
  minimum_ = 0;
  position_ = 0;
  maximum_ = area.height();
  travel_ = area.width() - thumbWidth_;
  update();
}

void CSpSilderCtrl::SetRange(int64_t minimum, int64_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum == 0 ? 10 : maximum;
}

void CSpSilderCtrl::SetPos(int64_t value) {
  // Keeps a caller's updates from pulling the thumb away from the mouse.
  if (dragging_) return;
  position_ = std::max(minimum_, std::min(value, maximum_));
  thumb_.moveLeft(static_cast<int>(SliderThumbOffset(position_, minimum_, maximum_, travel_)));
  update();
}

int64_t CSpSilderCtrl::GetPos() {
  position_ = SliderPositionAt(thumb_.left(), minimum_, maximum_, travel_);
  return position_;
}

void CSpSilderCtrl::CancelMode() {
  if (!dragging_) return;
  dragging_ = false;
  releaseMouse();
}

void CSpSilderCtrl::PlaceThumb(int x) {
  int right = width() - thumb_.width();
  // The outer max wins, so a control narrower than its thumb holds it at 0. position_ is not
  // touched.
  thumb_.moveLeft(std::max(0, std::min(x - dragOffset_, right)));
  update();
}

void CSpSilderCtrl::Notify() {
  emit HorizontalScroll(position_);
  emit VerticalScroll(position_);
}

void CSpSilderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  int x = event->position().toPoint().x();
  if (thumb_.contains(event->position().toPoint())) {
    dragOffset_ = x - thumb_.left();
    dragging_ = true;
  } else {
    // Half a thumb's width centres the thumb on the click. No drag starts, so the position is read
    // and sent at once.
    dragOffset_ = thumb_.width() / 2;
    PlaceThumb(x);
    dragOffset_ = 0;
    GetPos();
    Notify();
  }
  event->accept();
}

void CSpSilderCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) PlaceThumb(event->position().toPoint().x());
  event->accept();
}

void CSpSilderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // Cleared before Notify, so a listener that calls SetPos is not turned away.
  dragging_ = false;
  // GetPos overwrites position_, so the old value is kept to tell whether the drag changed
  // anything.
  int64_t before = position_;
  GetPos();
  update();
  dragOffset_ = 0;
  if (position_ != before) Notify();
  event->accept();
}

void CSpSilderCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width changes the travel; the thumb keeps showing the position.
  travel_ = width() - thumb_.width();
  thumb_.moveLeft(static_cast<int>(SliderThumbOffset(position_, minimum_, maximum_, travel_)));
}

void CSpSilderCtrl::paintEvent(QPaintEvent*) {
  SkinManager& skin = GetSkinManager();
  QPixmap buffer(size());
  buffer.fill(Qt::transparent);
  {
    // The inner block ends this painter before the buffer is drawn to the widget.
    QPainter p(&buffer);
    QPixmap channel = channelKey_.empty() ? QPixmap() : skin.GetBitmap(channelKey_);
    if (!channel.isNull()) {
      p.drawPixmap(QRect(0, 0, width(), channel.height()), channel);
    } else {
      p.fillRect(rect(), kMagenta);
      skin.ReportFallback(SkinFallback::Magenta, channelKey_);
    }
    QPixmap thumb = thumbKey_.empty() ? QPixmap() : skin.GetBitmap(thumbKey_);
    if (!thumb.isNull()) {
      QPixmap masked = thumb;
      masked.setMask(thumb.createMaskFromColor(kMagenta, Qt::MaskInColor));
      p.drawPixmap(thumb_.topLeft(), masked);
    } else {
      p.fillRect(thumb_, kThumbStandIn);
      skin.ReportFallback(SkinFallback::EmptyThumb, thumbKey_);
    }
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}
