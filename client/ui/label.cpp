#include "ui/label.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

#include "app/common_helpers.h"
#include "ui/layout/placement.h"
#include "ui/skin_manager.h"

namespace {

COLORREF FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

}  // namespace

CLabel::CLabel(QWidget* parent) : QWidget(parent) {
  textColour_ = FromQColor(palette().color(QPalette::WindowText));
  hoverTextColour_ = textColour_;
  setMouseTracking(true);
}

bool CLabel::SetText(const std::wstring& text) {
  if (text == text_) return false;
  text_ = text;
  // A see-through label leaves the old text on the parent: the parent paints the area again.
  if (mode_ == kTransparent && isVisible() && parentWidget() != nullptr) parentWidget()->update(geometry());
  update();
  if (text_.empty()) {
    SetLinkCursor(false);
    StopBlink();
  }
  return true;
}

void CLabel::SetTextColor(COLORREF colour) {
  textColour_ = colour;
  update();
}

void CLabel::SetHoverColors(COLORREF text, COLORREF background) {
  hoverTextColour_ = text;
  hoverBackgroundColour_ = background;
  update();
}

void CLabel::SetBlinkColors(COLORREF text, COLORREF background) {
  blinkTextColour_ = text;
  blinkBackgroundColour_ = background;
  update();
}

void CLabel::SetBkColor(COLORREF colour) {
  backgroundColour_ = colour;
  mode_ = kOwnBackground;
  update();
}

void CLabel::SetFontBold(bool on) {
  bold_ = on;
  update();
}

void CLabel::SetFontUnderline(bool on) {
  underline_ = on;
  update();
}

void CLabel::SetFontSize(int points, int dpi) {
  pointSize_ = points;
  dpi_ = dpi;
  update();
}

void CLabel::SetLeftAlign(bool on) {
  leftAlign_ = on;
  update();
}

void CLabel::SetLinkCursor(bool on) {
  linkCursor_ = on;
  if (on) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void CLabel::SetBackgroundSkin(const std::wstring& skinKey, QPoint brushOrigin) {
  mode_ = kOwnBackground;
  backgroundKey_ = skinKey;
  brushOrigin_ = brushOrigin;
  update();
}

void CLabel::SetBackgroundMode(int mode) {
  mode_ = mode;
  setAttribute(Qt::WA_TranslucentBackground, mode == kTransparent);
  update();
}

void CLabel::SetNotify(bool on) {
  notify_ = on;
  update();
}

void CLabel::StartBlink(int intervalMs) { blinkTimer_.start(std::max(intervalMs, 1), this); }

void CLabel::StopBlink() {
  blinkTimer_.stop();
  blinkPhase_ = false;
}

void CLabel::BlinkTick() {
  blinkPhase_ = !blinkPhase_;
  update();
}

void CLabel::timerEvent(QTimerEvent* event) {
  if (event->timerId() == blinkTimer_.timerId()) BlinkTick();
}

QFont CLabel::LabelFont() const {
  QFont font = GetSkinManager().GetFont(SkinManager::kDefaultGuiFont, pointSize_);
  if (dpi_ > 0) {
    font.setPixelSize(std::max(1, MulDiv(pointSize_, dpi_, 72)));
  } else {
    font.setPointSize(std::max(1, pointSize_));
  }
  font.setWeight(bold_ ? QFont::Bold : QFont::Normal);
  font.setUnderline(underline_);
  return font;
}

QSize CLabel::GetTextExtent() const {
  QFontMetrics metrics(LabelFont());
  return metrics.size(0, QString::fromStdWString(text_));
}

COLORREF CLabel::CurrentTextColour() const {
  if (blinkPhase_) return blinkTextColour_;
  return hover_ ? hoverTextColour_ : textColour_;
}

COLORREF CLabel::CurrentBackgroundColour() const {
  if (blinkPhase_) return blinkBackgroundColour_;
  return hover_ ? hoverBackgroundColour_ : backgroundColour_;
}

void CLabel::SetHover(bool on) {
  if (hover_ == on) return;
  hover_ = on;
  update();
}

void CLabel::mouseMoveEvent(QMouseEvent* event) {
  SetHover(true);
  QWidget::mouseMoveEvent(event);
}

void CLabel::enterEvent(QEnterEvent* event) {
  SetHover(true);
  QWidget::enterEvent(event);
}

void CLabel::leaveEvent(QEvent* event) {
  SetHover(false);
  QWidget::leaveEvent(event);
}

void CLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown();
  QWidget::mousePressEvent(event);
}

void CLabel::OnLButtonDown() {
  if (link_) OpenLink(text_);
}

void CLabel::OpenLink(const std::wstring& target) { OpenWithShell(target); }

void CLabel::paintEvent(QPaintEvent*) {
  QPixmap buffer(size());
  buffer.fill(Qt::transparent);
  QPainter p(&buffer);
  const QRect area = rect();
  if (mode_ == kParentBackground) {
    if (QWidget* parent = parentWidget()) {
      // The parent draws its own background (not its children) under the label.
      parent->render(&p, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
  } else if (mode_ == kOwnBackground) {
    std::optional<QBrush> brush;
    if (!backgroundKey_.empty()) brush = GetSkinManager().GetBrush(backgroundKey_);
    if (brush) {
      QPoint origin = brushOrigin_;
      if (origin.x() < 0 || origin.y() < 0) origin = pos();
      p.setBrushOrigin(-origin);
      p.fillRect(area, *brush);
      p.setBrushOrigin(0, 0);
    } else {
      if (!backgroundKey_.empty()) GetSkinManager().ReportFallback(SkinFallback::Red, backgroundKey_);
      p.fillRect(area, ToQColor(CurrentBackgroundColour()));
    }
  }

  QRect textRect = area;
  if (!backgroundKey_.empty()) textRect.translate(5, 0);
  QFont font = LabelFont();
  p.setFont(font);
  p.setPen(ToQColor(CurrentTextColour()));
  QString text = QString::fromStdWString(text_);
  bool singleLine = text_.find(L'\n') == std::wstring::npos;
  int flags = leftAlign_ ? Qt::AlignLeft : Qt::AlignHCenter;
  if (notify_) flags |= Qt::TextShowMnemonic;
  if (singleLine) {
    flags |= Qt::AlignVCenter | Qt::TextSingleLine;
    // Ellipsis at the end when the text does not fit.
    QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) > textRect.width()) {
      text = metrics.elidedText(text, Qt::ElideRight, textRect.width(), notify_ ? Qt::TextShowMnemonic : 0);
    }
  } else {
    flags |= Qt::AlignTop;
  }
  p.drawText(textRect, flags, text);
  p.end();
  QPainter(this).drawPixmap(0, 0, buffer);
}
