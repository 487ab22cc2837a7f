#include "ui/skinned_button.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/skin_manager.h"
#include "ui/skinned_rules.h"

namespace {

std::vector<std::wstring> Concat(std::vector<std::wstring> a, const std::vector<std::wstring>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Draw3dRect(QPainter& p, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
  // Window-style 3D rectangle: top and left lines in one colour, bottom and right in the other.
  p.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), topLeft);
  p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), topLeft);
  p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
  p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
}

}  // namespace

SkinnedButton::SkinnedButton(const std::wstring& skinKey, QWidget* parent)
    : QPushButton(parent), skinKey_(skinKey.empty() ? L"button" : skinKey) {
  setAttribute(Qt::WA_Hover, false);
  UpdateCursor();
}

SkinnedButton::SkinnedButton(const std::wstring& skinKey, const QString& text, QWidget* parent)
    : SkinnedButton(skinKey, parent) {
  setText(text);
}

void SkinnedButton::SetSkinKey(const std::wstring& key) {
  skinKey_ = key;
  UpdateShape();
  update();
}

std::vector<std::wstring> SkinnedButton::GetStateKeys(SkinItemState state) const {
  state.pushed = state.pushed || check_ != 0;
  state.hover = hover_;
  return skinned::ButtonStateKeys(skinKey_, state);
}

void SkinnedButton::UpdateShape() {
  if (!skinned_ || shaping_) return;
  shaping_ = true;
  SkinManager& skin = GetSkinManager();
  for (const std::wstring& key : GetStateKeys({})) {
    QPixmap image = skin.GetBitmap(key);
    if (!image.isNull()) {
      if (image.width() >= 1 && image.height() >= 1 && image.size() != size()) resize(image.size());
      break;
    }
    if (skin.GetBrush(key)) break;
  }
  if (std::optional<QRegion> region = skin.CreateRegion(skinKey_, rect()))
    setMask(*region);
  else
    clearMask();
  shaping_ = false;
}

void SkinnedButton::SetCheck(int check) {
  check_ = check & 3;
  UpdateCursor();
  update();
}

void SkinnedButton::SetSkinned(bool skinned) {
  skinned_ = skinned;
  if (!skinned) clearMask();
  UpdateShape();
  update();
}

void SkinnedButton::UpdateCursor() {
  // A checked button is a state, not an action: it keeps the arrow.
  if (check_ == 0)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void SkinnedButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  if (!isMinimized()) UpdateShape();
}

void SkinnedButton::enterEvent(QEnterEvent* event) {
  if (!hover_) {
    hover_ = true;
    update();
  }
  QPushButton::enterEvent(event);
}

void SkinnedButton::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QPushButton::leaveEvent(event);
}

void SkinnedButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void SkinnedButton::paintEvent(QPaintEvent* event) {
  if (!skinned_) {
    QPushButton::paintEvent(event);
    return;
  }
  SkinManager& skin = GetSkinManager();
  const bool selected = isDown();
  SkinItemState state;
  state.pushed = selected;
  state.disabled = !isEnabled();
  state.focused = hasFocus();
  const std::vector<std::wstring> sections = GetStateKeys(state);
  const bool pushed = selected || check_ != 0;
  auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };

  QPainter p(this);
  const QRect item = rect();

  // The image or brush of the first state key that has one.
  std::optional<QBrush> imageBrush, fill;
  bool resting = false;
  for (const std::wstring& key : sections) {
    if (!skin.GetBitmap(key).isNull()) {
      imageBrush = skin.GetBrush(key);
      resting = skinned::IsRestingImageKey(key, skinKey_);
      break;
    }
    if (std::optional<QBrush> brush = skin.GetBrush(key)) {
      fill = brush;
      break;
    }
  }
  const bool image = imageBrush.has_value();

  std::optional<QRegion> region = skin.CreateRegion(skinKey_, item);
  if (region) p.setClipRegion(*region);

  if (image) {
    p.fillRect(item, *imageBrush);
  } else if (fill) {
    p.fillRect(item, *fill);
  } else {
    QColor from = skin.ColourOrRed(Concat(over(L".background.gradient.from"), over(L".background")));
    QColor to = skin.ColourOrRed(Concat(over(L".background.gradient.to"), over(L".background")));
    QLinearGradient gradient(0, 0, 0, item.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(item, gradient);
  }

  if (!image) {
    if (region) {
      QColor border = skin.ColourOrRed(over(L".border"));
      // Frame the region one pixel wide: the region less itself shrunk by a pixel on each side.
      QRegion inner = region->intersected(region->translated(1, 0))
                          .intersected(region->translated(-1, 0))
                          .intersected(region->translated(0, 1))
                          .intersected(region->translated(0, -1));
      QPainterPath path;
      path.addRegion(region->subtracted(inner));
      p.fillPath(path, border);
    } else {
      Draw3dRect(p, item, skin.ColourOrRed(Concat(over(L".border.topLeft"), over(L".border"))),
                 skin.ColourOrRed(Concat(over(L".border.bottomRight"), over(L".border"))));
    }
  }

  if (!text().isEmpty()) {
    std::optional<int32_t> drawText = skin.GetInt(skinKey_ + L".drawText");
    if (drawText ? *drawText != 0 : !image) {
      QFont textFont = font();
      if (isEnabled() && hover_) textFont.setUnderline(true);
      p.setFont(textFont);
      p.setPen(skin.ColourOrRed(over(L".color")));
      const int shift = selected ? 1 : 0;
      p.drawText(item.translated(shift, shift), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
  }

  if (pushed || (isEnabled() && hover_)) {
    std::optional<int32_t> drawRect = skin.GetInt(over(L".drawRect"));
    if (drawRect ? *drawRect != 0 : image && resting)
      Draw3dRect(p, item, skin.ColourOrRed(over(L".rect.topLeft")), skin.ColourOrRed(over(L".rect.bottomRight")));
  }

  if (hasFocus()) {
    std::optional<int32_t> drawFocus = skin.GetInt(skinKey_ + L".focused.drawFocus");
    if (!drawFocus || *drawFocus != 0) {
      QColor colour = skin.GetColour(over(L".focusColor")).value_or(QColor(0x7F, 0x7F, 0x7F));
      QPen pen(colour, 1, Qt::DotLine);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const int inset = image ? 2 : 3;
      p.drawRect(item.adjusted(inset, inset, -inset - 1, -inset - 1));
    }
  }
}
