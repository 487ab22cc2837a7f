/*
 * Draws a list box from the skin. The delegate paints the rows, event() the one-pixel border, and
 * viewportEvent() tracks the row under the mouse. The delegate reads skin key, focus and hovered
 * row from the list while painting, so a change of these needs just a viewport repaint. The font
 * is the exception: it is loaded at the first painted row and kept until SetSkinKey drops it.
 */
#include "ui/skinned_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "ui/skin_manager.h"
#include "ui/skinned_rules.h"

class SkinnedListDelegate : public QStyledItemDelegate {
 public:
  explicit SkinnedListDelegate(SkinnedListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The fixed height keeps rows alike whatever font the skin chooses.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), SkinnedListBox::kItemHeight);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    SkinManager& skin = GetSkinManager();
    list_->EnsureFont();
    const std::vector<std::wstring> candidates = skinned::ListBoxCandidates(list_->skinKey_);
    auto over = [&](const std::wstring& suffix) { return SkinManager::MakeCandidates(candidates, suffix); };

    const bool hovered = index.row() == list_->hoverItem_;
    const bool selected = option.state & QStyle::State_Selected;
    const std::wstring state = skinned::ListItemStateSuffix(selected, list_->hasFocus(), hovered);

    std::optional<QBrush> brush;
    std::optional<QColor> colour;
    if (!state.empty()) {
      brush = skin.GetBrush(over(state + L".background"));
      colour = skin.GetColour(over(state + L".color"));
    }
    // A state without its own brush falls back to the plain item's; with neither, the viewport's
    // background shows through. The text colour falls back in the same way.
    if (!brush) brush = skin.GetBrush(over(L".item.background"));
    if (brush) p->fillRect(option.rect, *brush);

    // Taken off both sides, so the inset also holds for right-to-left lists.
    QRect textRect = option.rect.adjusted(10, 0, -10, 0);
    p->setFont(list_->font());
    p->setPen(colour ? *colour : skin.ColourOrRed(over(L".item.color")));
    int align = Qt::AlignVCenter | Qt::TextSingleLine |
                (list_->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    p->drawText(textRect, align, index.data(Qt::DisplayRole).toString());
  }

 private:
  SkinnedListBox* list_;
};

SkinnedListBox::SkinnedListBox(const std::wstring& skinKey, QWidget* parent)
    : QListWidget(parent), skinKey_(skinKey.empty() ? L"listbox" : skinKey) {
  // setItemDelegate takes no ownership; the list deletes the delegate as its parent.
  setItemDelegate(new SkinnedListDelegate(this));
  setFrameShape(QFrame::NoFrame);
  // Leaves a free pixel on each side for the border, which the viewport would otherwise cover.
  setViewportMargins(1, 1, 1, 1);
  // Without tracking, moves with no button down would not arrive and hovering would go unnoticed.
  setMouseTracking(true);
  setUniformItemSizes(true);
}

void SkinnedListBox::SetSkinKey(const std::wstring& key) {
  skinKey_ = key.empty() ? L"listbox" : key;
  if (ownFont_) {
    setFont(QFont());
    // Clearing the attribute marks the font as not set, so the list inherits its parent's until
    // the next paint loads the new one.
    setAttribute(Qt::WA_SetFont, false);
    ownFont_ = false;
  }
  // Rows and border belong to different widgets, so both are repainted.
  viewport()->update();
  update();
}

void SkinnedListBox::EnsureFont() {
  if (ownFont_) return;
  SkinManager& skin = GetSkinManager();
  const std::vector<std::wstring> candidates = skinned::ListBoxCandidates(skinKey_);
  int size = skin.GetInt(SkinManager::MakeCandidates(candidates, L".fontSize")).value_or(9);
  int dpi = skin.GetInt(SkinManager::MakeCandidates(candidates, L".dpi")).value_or(0);
  if (dpi == 0) dpi = logicalDpiY();
  QFont font = skin.GetFont(SkinManager::kDefaultGuiFont, 9);
  // Points to pixels, rounded to nearest by the added 36: 11 points at 96 dpi are 14.67, giving
  // 15.
  font.setPixelSize(std::max(1, (size * dpi + 36) / 72));
  // Set before setFont, whose change events could lead back here.
  ownFont_ = true;
  setFont(font);
}

bool SkinnedListBox::event(QEvent* event) {
  if (event->type() == QEvent::Paint) {
    // The border around the viewport; the viewport paints itself.
    SkinManager& skin = GetSkinManager();
    QPainter p(this);
    QRect r = rect();
    QColor topLeft = skin.ColourOrRed(std::vector<std::wstring>{L"listbox.topLeft", L"listbox.border"});
    QColor bottomRight = skin.ColourOrRed(std::vector<std::wstring>{L"listbox.bottomRight", L"listbox.border"});
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    // Skips the base class, so no other frame painting covers the border.
    return true;
  }
  // The look of selected rows depends on the focus.
  if (event->type() == QEvent::FocusOut) viewport()->update();
  return QListWidget::event(event);
}

bool SkinnedListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    QModelIndex index = indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // -1 stands for no row, as below the last item, and matches none in the delegate.
    int item = index.isValid() ? index.row() : -1;
    if (item != hoverItem_) {
      hoverItem_ = item;
      viewport()->update();
    }
  } else if (event->type() == QEvent::Leave) {
    hoverItem_ = -1;
    viewport()->update();
  }
  // The base still gets the event, for selection and scrolling.
  return QListWidget::viewportEvent(event);
}
