#include "ui/link_button.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

#include "ui/skin_manager.h"

CLinkBtn::CLinkBtn(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
}

bool CLinkBtn::hasIcon() const { return images_ != nullptr && imageIndex_ >= 0 && imageIndex_ < images_->size(); }

void CLinkBtn::SetIcon(const QList<QPixmap>* images, int index) {
  images_ = images;
  imageIndex_ = index;
  SizeToContent();
  update();
}

void CLinkBtn::SetNoBorder(bool on) {
  noBorder_ = on;
  update();
}

QFont CLinkBtn::LinkFont() const {
  QFont font = this->font();
  font.setUnderline(underline_);
  return font;
}

void CLinkBtn::SizeToContent() {
  if (!autoSize_) return;
  int textWidth = QFontMetrics(LinkFont()).horizontalAdvance(text());
  int w = width() < textWidth ? textWidth + 3 : width();
  int h = height();
  if (hasIcon()) {
    // The image list's sizes: its first image.
    const QPixmap& first = images_->front();
    iconWidth_ = first.width();
    iconHeight_ = first.height();
    h = iconHeight_ + 5;
    w += 10;
  } else {
    iconWidth_ = iconHeight_ = 0;
  }
  sized_ = true;
  resize(w, h);
}

QSize CLinkBtn::sizeHint() const {
  const int textWidth = QFontMetrics(LinkFont()).horizontalAdvance(text());
  const int h = std::max(QFontMetrics(LinkFont()).height() + 4, hasIcon() ? images_->front().height() + 5 : 0);
  // The text starts 2 px right of the icon; pressed, both move 2 px right.
  return QSize(textWidth + 3 + (hasIcon() ? images_->front().width() + 2 : 0), h);
}

QRect CLinkBtn::IconRect(bool pressed) const {
  if (!hasIcon()) return {};
  const QPixmap& icon = images_->at(imageIndex_);
  const int height = sized_ ? iconHeight_ : images_->front().height();
  const int x = pressed ? 3 : 1;
  const int y = (this->height() - height) / 2 + (pressed ? 2 : 0);
  return QRect(QPoint(x, y), icon.size());
}

QRect CLinkBtn::TextRect(bool pressed) const {
  QRect textRect = rect();
  if (hasIcon()) textRect.setLeft((sized_ ? iconWidth_ : images_->front().width()) + 2);
  if (pressed) textRect.translate(2, 2);
  return textRect;
}

void CLinkBtn::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  if (!sized_) SizeToContent();
}

void CLinkBtn::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CLinkBtn::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  hover_ = false;
  update();
}

void CLinkBtn::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  hover_ = false;
  update();
}

void CLinkBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(LinkFont());
  const QRect item = rect();
  const bool pressed = isDown();
  const QRect textRect = TextRect(pressed);
  int align = Qt::AlignCenter;
  if (!hasIcon()) {
    if (!noBorder_) {
      QColor light(255, 255, 255), dark(0, 0, 0);
      if (pressed) std::swap(light, dark);
      p.setPen(light);
      p.drawLine(item.topLeft(), item.topRight() - QPoint(1, 0));
      p.drawLine(item.topLeft(), item.bottomLeft() - QPoint(0, 1));
      p.setPen(dark);
      p.drawLine(item.bottomLeft(), item.bottomRight());
      p.drawLine(item.topRight(), item.bottomRight());
    }
  } else {
    p.drawPixmap(IconRect(pressed).topLeft(), images_->at(imageIndex_));
    align = Qt::AlignLeft | Qt::AlignVCenter;
  }
  const int flags = align | Qt::TextSingleLine | Qt::AlignVCenter;
  if (!isEnabled()) {
    // Embossed: a white copy lower right, then grey.
    QRect shadow = textRect;
    shadow.setTop(shadow.top() + 3);
    shadow.setLeft(shadow.left() + 3);
    p.setPen(QColor(255, 255, 255));
    p.drawText(shadow, Qt::AlignCenter | Qt::TextSingleLine, text());
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
  } else {
    p.setPen(ToQColor(hover_ ? kHoverTextColour : kTextColour));
    p.drawText(textRect, flags, text());
  }
  if (hasFocus() && drawFocusRect_) {
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.drawRect(textRect.adjusted(2, 2, -3, -3));
  }
}
