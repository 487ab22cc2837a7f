/*
 * Gives dialogs a skinned look: SkinWindowHandler adapts a window's direct children, colours them
 * and paints frame, caption and control borders, and SkinnedDialog is the QDialog that drives it.
 * The first polish or show runs OnInitDialog once, which shifts the children, adds the close
 * button, sorts controls into maps by id and sets palettes. After that the handler works from the
 * dialog's paint and resize events and from an event filter on the dialog and its children. The
 * maps decide which controls get a drawn frame, so code that replaces or unskins a control has to
 * keep them in step.
 */
#include "ui/skinned_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

#include "app/funccfg.h"
#include "app/language.h"
#include "ui/dialog_layout.h"
#include "ui/help_window.h"
#include "ui/plain_text.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_list.h"
#include "ui/skinned_rules.h"

namespace {

// Both flags follow the key presses and releases that pass through a handler's event filter, and
// are shared by all dialogs. They are not read from the keyboard when asked.
bool g_shiftDown = false;
bool g_controlDown = false;

using Keys = std::vector<std::wstring>;

// Keeps a's keys ahead of b's, so a caller passes the more specific candidates first.
Keys Concat(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const QColor kMissingPiece(200, 196, 245);

// The top and left lines stop one pixel short, so the top right and bottom left corners take the
// bottomRight colour. For a 10 by 5 rectangle at 0,0 the top line covers x 0 to 8, the right line
// is x 9 for y 0 to 4 and the bottom line is y 4 for x 0 to 9.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

std::pair<QColor, QColor> BorderColours() {
  SkinManager& skin = GetSkinManager();
  return {skin.ColourOrRed(Keys{L"border.topLeft", L"border"}), skin.ColourOrRed(Keys{L"border.bottomRight", L"border"})};
}

bool IsEdit(const QWidget* w) {
  return dynamic_cast<const QLineEdit*>(w) || dynamic_cast<const QTextEdit*>(w) ||
         dynamic_cast<const QPlainTextEdit*>(w);
}

// QLineEdit is no QFrame and has a frame switch of its own, while multi-line edits and item views
// take theirs from QFrame. SetOwnFrame splits the cases the same way.
bool HasOwnFrame(QWidget* w) {
  if (auto* line = dynamic_cast<QLineEdit*>(w)) return line->hasFrame();
  if (auto* frame = dynamic_cast<QFrame*>(w)) return frame->frameShape() != QFrame::NoFrame;
  return false;
}

// Switching on gives a QFrame the StyledPanel shape, whatever shape it had before it was switched
// off.
void SetOwnFrame(QWidget* w, bool on) {
  if (auto* line = dynamic_cast<QLineEdit*>(w))
    line->setFrame(on);
  else if (auto* frame = dynamic_cast<QFrame*>(w))
    frame->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

// The text area of a multi-line edit; null for a single-line one.
QAbstractScrollArea* MultiLineEdit(QWidget* w) {
  if (auto* plain = dynamic_cast<QPlainTextEdit*>(w)) return plain;
  if (auto* text = dynamic_cast<QTextEdit*>(w)) return text;
  return nullptr;
}

QTextDocument* EditDocument(QWidget* w) {
  if (auto* plain = dynamic_cast<QPlainTextEdit*>(w)) return plain->document();
  if (auto* text = dynamic_cast<QTextEdit*>(w)) return text->document();
  return nullptr;
}

// The lines the edit shows, wrapped lines counted; a paragraph not laid out yet counts as one.
int EditLineCount(QWidget* w) {
  QTextDocument* document = EditDocument(w);
  if (!document) return 1;
  int lines = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (!block.isVisible()) continue;
    // The layout reports 0 lines until the paragraph has been laid out. Three paragraphs of which
    // one wraps to 2 lines and one is not laid out yet count as 1 + 2 + 1 = 4.
    int n = block.layout() ? block.layout()->lineCount() : 0;
    lines += n > 0 ? n : 1;
  }
  return lines;
}

// A line edit keeps this much room between its edges and its text on either side by itself.
constexpr int kLineEditOwnMargin = 2;

// Marks children whose background brush the handler set, so that it may set it again.
constexpr char kAlignedBackground[] = "lindroAlignedBackground";

bool IsReadOnly(const QWidget* w) {
  if (auto* line = dynamic_cast<const QLineEdit*>(w)) return line->isReadOnly();
  if (auto* text = dynamic_cast<const QTextEdit*>(w)) return text->isReadOnly();
  if (auto* plain = dynamic_cast<const QPlainTextEdit*>(w)) return plain->isReadOnly();
  return false;
}

}  // namespace

bool ShiftKeyDown() { return g_shiftDown; }
bool ControlKeyDown() { return g_controlDown; }

// The id is kept as the object name in decimal, which lets Child find a control with findChild.
// The handler's maps are keyed by this id too, so ids have to be unique among a dialog's direct
// children.
void SetControlId(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

// A name that is empty or not a number gives -1.
int ControlId(const QWidget* control) {
  bool ok = false;
  int id = control->objectName().toInt(&ok);
  return ok ? id : -1;
}

// ---- SkinWindowHandler ----

SkinWindowHandler::SkinWindowHandler(QWidget* dialog) { Attach(dialog); }

// The close button is a child of the dialog. When the handler is a member of the dialog it is
// destroyed before QWidget deletes the children, so the button is removed here first. If it is
// already gone the pointer is null and the delete does nothing.
SkinWindowHandler::~SkinWindowHandler() {
  if (dialog_) GetSkinManager().UnregisterWindow(dialog_);
  delete closeButton_.data();
}

// The former window is unregistered before the new one takes its place, so one handler has at most
// one window registered. Null leaves the handler detached, a state the other methods test for.
void SkinWindowHandler::Attach(QWidget* dialog) {
  if (dialog_) GetSkinManager().UnregisterWindow(dialog_);
  dialog_ = dialog;
  if (dialog_) GetSkinManager().RegisterWindow(dialog_);
}

bool SkinWindowHandler::IsTopLevel() const { return dialog_ && dialog_->isWindow(); }

// Only direct children are searched, as an embedded page may use the same ids for its own
// controls.
QWidget* SkinWindowHandler::Child(int id) const {
  if (!dialog_) return nullptr;
  return dialog_->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void SkinWindowHandler::OnInitDialog() {
  if (!dialog_) return;
  // A title set before initialisation wins over the window's own.
  if (title.empty() && !dialog_->windowTitle().isEmpty()) title = dialog_->windowTitle().toStdWString();
  if (IsTopLevel()) {
    // The skinned caption stands where the system caption was (the dialog is frameless from its
    // construction on); the window grows by the strip the children move down by.
    captionRemoved_ = true;
    // The height has to grow before ArrangeChildren runs, because that takes the dialog's present
    // height as the bottom limit for the children.
    dialog_->resize(dialog_->width(), dialog_->height() + skinned::kCaptionShift);
  }
  // The children are moved before the close button exists, so the button is not pushed down with
  // them.
  ArrangeChildren();
  // Texts longer in this language than the layout foresaw take the room beside them.
  WidenTextControls(dialog_);
  if (IsTopLevel()) {
    QString close = QString::fromStdWString(Translate("Close"));
    closeButton_ = new SkinnedButton(kCloseButtonKey, close, dialog_);
    SetControlId(closeButton_, kCloseButtonId);
    // This position is provisional: Relayout, at the end, moves the button to the top right corner
    // by the width it has then.
    closeButton_->setGeometry(0, 0, 10, 10);
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->UpdateShape();
    closeButton_->show();
    SetControlToolTip(kCloseButtonId, close.toStdWString());
    // Goes through QWidget::close, so the dialog's closeEvent runs as for any other way of
    // closing.
    QObject::connect(closeButton_, &QAbstractButton::clicked, dialog_, &QWidget::close);
  }
  SkinChildControls();
  ApplyPalettes();
  dialog_->installEventFilter(this);
  Relayout();
}

void SkinWindowHandler::ArrangeChildren() {
  const int dialogBottom = dialog_->height();
  for (QWidget* child : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child that is a window of its own is placed in screen coordinates, so the caption shift
    // does not apply to it.
    if (child->isWindow()) continue;
    QRect g = child->geometry();
    // top plus height is the edge just past the control, one more than QRect::bottom() gives. A
    // control at y 10 with height 20 passes 10 and 30.
    int top = skinned::ArrangedChildTop(g.top(), g.top() + g.height(), dialogBottom, captionRemoved_);
    child->move(g.left(), top);
  }
}

// Sorts each direct child by its type, installs the filter on it and takes away the toolkit's
// frame where the handler draws one instead. Controls added after this call get neither filter nor
// map entry.
void SkinWindowHandler::SkinChildControls() {
  for (QWidget* child : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || child == closeButton_) continue;
    int id = ControlId(child);
    child->installEventFilter(this);
    // Applies tooltips given to SetControlToolTip before the control existed.
    if (auto tip = tooltips_.find(id); tip != tooltips_.end())
      child->setToolTip(QString::fromStdWString(skinned::ToolTipText(tip->second)));
    if (IsEdit(child)) {
      // The old frame state has to be read before the next line clears it. DrawChildFrames draws a
      // border only for edits that had one, and UnskinControlFrame gives it back.
      EditFrame frame{child, HasOwnFrame(child)};
      SetOwnFrame(child, false);
      const int line = QFontMetrics(child->font()).height();
      // An edit with room for a single line is set to the exact one-line height. The oneLine mark
      // later makes Enter go to the dialog instead of breaking the line.
      if (skinned::EditFitsOneLine(child->height(), line)) {
        child->resize(child->width(), skinned::OneLineEditHeight(line));
        FitOneLine(child);
        frame.oneLine = true;
      }
      editFrames_[id] = frame;
      if (auto* plain = dynamic_cast<QPlainTextEdit*>(child))
        QObject::connect(plain, &QPlainTextEdit::textChanged, this, [this, plain] { UpdateEditScrollBar(plain); });
      else if (auto* text = dynamic_cast<QTextEdit*>(child))
        QObject::connect(text, &QTextEdit::textChanged, this, [this, text] { UpdateEditScrollBar(text); });
    } else if (auto* button = dynamic_cast<SkinnedButton*>(child)) {
      buttons_[id] = button;
    } else if (auto* combo = dynamic_cast<SkinnedComboBox*>(child)) {
      combos_[id] = combo;
    } else if (dynamic_cast<QTreeView*>(child)) {
      // QTreeView derives from QAbstractItemView, so it has to be tested first or trees would land
      // among the lists and get the wrong frame.
      SetOwnFrame(child, false);
      treeViewFrames_[id] = child;
    } else if (dynamic_cast<QAbstractItemView*>(child) && !dynamic_cast<SkinnedListBox*>(child)) {
      // SkinnedListBox is left out of this branch and keeps the frame it has.
      SetOwnFrame(child, false);
      listViewFrames_[id] = child;
    }
  }
}

void SkinWindowHandler::FitOneLine(QWidget* edit) {
  // The text runs 1 px inside the edit's edges, as a one-line edit's formatting rectangle.
  if (auto* line = dynamic_cast<QLineEdit*>(edit)) {
    // The line edit adds its own 2 px to the margin set here. An inset of 1 gives 1 - 2 = -1,
    // which leaves the text 1 px from the edge. A text document adds nothing, so it takes the
    // inset as it is.
    const int side = skinned::kEditTextInset - kLineEditOwnMargin;
    line->setTextMargins(side, 0, side, 0);
  } else if (QTextDocument* document = EditDocument(edit)) {
    document->setDocumentMargin(skinned::kEditTextInset);
  }
}

// Returns true when the key has been dealt with, and the edit then never sees it. This concerns
// only multi-line widgets marked as one line high; a real QLineEdit and taller edits handle Enter
// themselves.
bool SkinWindowHandler::ForwardEnter(QWidget* edit, QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  if (!MultiLineEdit(edit)) return false;
  auto it = editFrames_.find(ControlId(edit));
  // The pointer is compared as well as the id, so that an edit without an entry of its own is not
  // taken for another one with the same id.
  if (it == editFrames_.end() || it->second.control != edit || !it->second.oneLine) return false;
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+Enter still starts a new line.
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(edit)) {
      // insertPlainText also changes a read-only edit, so the state is asked for here.
      if (!plain->isReadOnly()) plain->insertPlainText(QStringLiteral("\n"));
    } else if (auto* text = dynamic_cast<QTextEdit*>(edit)) {
      if (!text->isReadOnly()) text->insertPlainText(QStringLiteral("\n"));
    }
    return true;
  }
  // Enter presses the dialog's default button.
  if (dialog_) QCoreApplication::sendEvent(dialog_, event);
  // The key counts as handled whatever the dialog did with it, otherwise the edit would add a line
  // break that its single line cannot show.
  return true;
}

// Sets the bar fully on or off from the height and the wrapped line count. It has to run again
// whenever either may have changed: on text changes, on focus changes and after the dialog is
// shown.
void SkinWindowHandler::UpdateEditScrollBar(QWidget* edit) {
  QAbstractScrollArea* area = MultiLineEdit(edit);
  if (!area) return;
  bool show = skinned::EditNeedsVerticalScrollBar(edit->height(), EditLineCount(edit));
  area->setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void SkinWindowHandler::UpdateEditScrollBars() {
  for (auto& [id, frame] : editFrames_)
    if (frame.control) UpdateEditScrollBar(frame.control);
}

// Gives a child the dialog's background, shifted so that a pattern runs on without a seam. Edits
// are left out because ApplyEditPalette colours them.
void SkinWindowHandler::AlignBackground(QWidget* child) {
  if (!dialog_ || child->isWindow() || child->parentWidget() != dialog_ || IsEdit(child)) return;
  // The mark tells a brush set here from one the child brought along. Without it a second call,
  // after a move or a change of skin, would take the handler's own brush for the child's look and
  // leave it stale.
  const bool ours = child->property(kAlignedBackground).toBool();
  if (!ours && child->palette().isBrushSet(QPalette::Active, QPalette::Window)) return;  // a look of its own
  QBrush brush = dialog_->palette().brush(QPalette::Window);
  if (background_.style() == Qt::TexturePattern) {
    // A child tiles the pattern from its own corner: start the tiles where the dialog's pattern
    // stands at that corner.
    QPixmap texture = background_.texture();
    if (!texture.isNull()) {
      QPixmap shifted(texture.size());
      QPainter painter(&shifted);
      const QPoint at = child->pos();
      // The offset is the child's position modulo the tile size, with the width added so that a
      // negative position works too. With 64 px tiles a child at x 70 starts at 6, and one at x -3
      // starts at (-3 + 64) % 64 = 61.
      painter.drawTiledPixmap(shifted.rect(), texture,
                              QPoint(((at.x() % texture.width()) + texture.width()) % texture.width(),
                                     ((at.y() % texture.height()) + texture.height()) % texture.height()));
      painter.end();
      brush = QBrush(shifted);
    }
  } else if (!ours) {
    // With no pattern and no brush of ours the child inherits the dialog's background. A child
    // marked earlier goes on instead, so that its old tile is replaced by the dialog's present
    // brush.
    return;
  }
  QPalette palette = child->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setBrush(group, QPalette::Window, brush);
  child->setPalette(palette);
  child->setProperty(kAlignedBackground, true);
}

void SkinWindowHandler::Relayout() {
  if (!dialog_) return;
  // Keeps 6 px free at the right: in a dialog 400 wide a button 20 wide stands at x 374.
  if (closeButton_) closeButton_->move(dialog_->width() - 6 - closeButton_->width(), 3);
  if (IsTopLevel()) {
    // The region depends on the window's size, so it is made again on each resize. A skin without
    // one must also clear the mask, or the shape of the former skin or size would stay.
    if (std::optional<QRegion> region = GetSkinManager().CreateRegion(L"popup", dialog_->rect()))
      dialog_->setMask(*region);
    else
      dialog_->clearMask();
  }
}

// True means that the press should start moving the window. An embedded page is never dragged.
bool SkinWindowHandler::OnLButtonDown(const QPoint& point) {
  if (!IsTopLevel()) return false;
  return skinned::InCaptionDragStrip(dialog_->width(), {point.x(), point.y()});
}

// The order of the tests sets the priority: disabled beats read-only, which beats focused. The
// plain edit section comes last, for what the state's own section leaves out.
std::vector<std::wstring> SkinWindowHandler::EditSections(QWidget* edit) const {
  if (!edit->isEnabled()) return {L"edit.Disabled", L"edit"};
  if (IsReadOnly(edit)) return {L"edit.Readonly", L"edit"};
  if (edit->hasFocus()) return {L"edit.Focused", L"edit"};
  return {L"edit"};
}

void SkinWindowHandler::ApplyEditPalette(QWidget* edit) {
  SkinManager& skin = GetSkinManager();
  Keys sections = EditSections(edit);
  QPalette palette = edit->palette();
  QColor text = skin.ColourOrRed(SkinManager::MakeCandidates(sections, L".color"));
  std::optional<QBrush> base = skin.GetBrush(SkinManager::MakeCandidates(sections, L".background"));
  // A brush is preferred, and the colour is looked up only when the skin has none for these
  // sections.
  QBrush background = base ? *base : QBrush(skin.ColourOrRed(SkinManager::MakeCandidates(sections, L".background")));
  // All three groups get the same values, since the edit's state has already been settled by the
  // choice of sections.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Text, text);
    palette.setBrush(group, QPalette::Base, background);
  }
  edit->setPalette(palette);
}

void SkinWindowHandler::ApplyPalettes() {
  if (!dialog_) return;
  SkinManager& skin = GetSkinManager();
  // Paint compares this name with the current skin's to notice a change of skin.
  paletteSkin_ = skin.GetCurrentSkin().GetName();
  QPalette palette = dialog_->palette();
  std::wstring key = backgroundKey.empty() ? L"background" : backgroundKey;
  std::optional<QBrush> brush = skin.GetBrush(key);
  // An empty brush tells AlignBackground that there is no pattern to line up.
  background_ = brush ? *brush : QBrush();
  if (brush) palette.setBrush(QPalette::Window, *brush);
  QColor text = skin.ColourOrRed(std::wstring(L"color"));
  QColor disabled = skin.ColourOrRed(Keys{L"Disabled.color", L"color"});
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    palette.setColor(group, QPalette::WindowText, text);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  // Has to come before the loop over the children, because AlignBackground copies the brush from
  // the dialog's palette.
  dialog_->setPalette(palette);

  for (QWidget* child : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    AlignBackground(child);
    const wchar_t* kind = dynamic_cast<QRadioButton*>(child)  ? L"radio"
                          : dynamic_cast<QCheckBox*>(child) ? L"checkbox"
                                                            : nullptr;
    if (kind) {
      std::wstring k = kind;
      QPalette p = child->palette();
      QColor normal = skin.ColourOrRed(k + L".color");
      QColor off = skin.ColourOrRed(Keys{k + L".Disabled.color", k + L".color"});
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, normal);
        p.setColor(group, QPalette::ButtonText, normal);
      }
      p.setColor(QPalette::Disabled, QPalette::WindowText, off);
      p.setColor(QPalette::Disabled, QPalette::ButtonText, off);
      child->setPalette(p);
    } else if (dynamic_cast<QGroupBox*>(child)) {
      // A group box keeps the toolkit's text colour.
      QPalette p = child->palette();
      // Undoes the skin's text colour, which the group box would otherwise inherit from the
      // dialog.
      p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
      child->setPalette(p);
    }
  }
  for (auto& [id, frame] : editFrames_)
    if (frame.control) ApplyEditPalette(frame.control);
}

void SkinWindowHandler::Paint(QPainter& p) {
  if (!dialog_) return;
  SkinManager& skin = GetSkinManager();
  // A change of skin is picked up at the next paint, so nobody has to call ApplyPalettes for it.
  if (skin.GetCurrentSkin().GetName() != paletteSkin_) ApplyPalettes();
  const int W = dialog_->width();
  std::wstring key = backgroundKey.empty() ? L"background" : backgroundKey;
  if (std::optional<QBrush> brush = skin.GetBrush(key)) p.fillRect(dialog_->rect(), *brush);
  auto [topLeft, bottomRight] = BorderColours();

  if (moduleViewMode) {
    if (showToolbarStrip) {
      QPixmap strip = skin.GetBitmap(L"ToolBarBkMain");
      if (strip.isNull()) {
        // The main window's background continues under the strip.
        strip = skin.GetBitmap(L"MainWinBk");
        if (!strip.isNull()) {
          QBrush brush(strip);
          // Moves the pattern back by the dialog's position, so it joins up with the parent's.
          // With the view at 100,40 its corner shows the bitmap's pixel 100,40, or the same point
          // in a repeated tile.
          brush.setTransform(QTransform::fromTranslate(-dialog_->x(), -dialog_->y()));
          p.fillRect(QRect(0, 0, 790, 40), brush);
        }
      } else {
        p.fillRect(QRect(0, 0, 790, 40), QBrush(strip));
      }
    }
    // The frame of the pane at the right, where the view has one there: a view laid out otherwise
    // gets no frame across its controls.
    if (const QRect panel(QPoint(591, 42), QPoint(787, 398)); showPanelFrame && !FrameCrossesControl(panel, nullptr))
      Draw3dRect(p, panel, topLeft, bottomRight);
  } else if (IsTopLevel()) {
    DrawFrame(p);
    const int top = captionRemoved_ ? kCaptionHeight : kFrameInset;
    // A QRect made from two points includes both, hence the extra -1. With an inset of 5 and a
    // width of 400 the right line is at x 394, leaving columns 395 to 399 for the frame pieces.
    Draw3dRect(p, QRect(QPoint(kFrameInset, top), QPoint(W - kFrameInset - 1, dialog_->height() - kFrameInset - 1)),
               topLeft, bottomRight);
  }
  DrawChildFrames(p);
}

// Paints the skin's frame bitmaps and the caption text. The right and bottom values of the pieces
// lie just past the last pixel, so {0, H - 5, W, H} is a strip 5 px high.
void SkinWindowHandler::DrawFrame(QPainter& p) {
  SkinManager& skin = GetSkinManager();
  const int W = dialog_->width(), H = dialog_->height();
  p.save();
  QRegion clip(dialog_->rect());
  // Leaves out the close button's area, so the frame is not painted beneath it.
  if (closeButton_) clip -= closeButton_->geometry();
  p.setClipRegion(clip);
  struct Piece {
    const wchar_t* bitmap;
    skinned::Rect rect;
  };
  std::vector<Piece> pieces;
  // The toolbar strip must stay first: the test for the line at y 60 compares with the front
  // piece, and the side pieces painted later cover the strip's ends.
  if (showToolbarStrip) pieces.push_back({L"ToolBarBk", {5, 27, W - 5, 59}});
  // The edges come before the corners, as the corner pieces overlap them and have to end up on
  // top.
  pieces.insert(pieces.end(), {{L"PopWinBkCenterTop", {0, 0, W, 26}},
                               {L"PopWinBkCenterBottom", {0, H - 5, W, H}},
                               {L"PopWinBkLeft", {0, 0, 5, H}},
                               {L"PopWinBkRight", {W - 5, 0, W, H}},
                               {L"PopWinBkLeftTop", {0, 0, 8, 25}},
                               {L"PopWinBkRightTop", {W - 8, 0, W, 25}},
                               {L"PopWinBkLeftBottom", {0, H - 5, 5, H}},
                               {L"PopWinBkRightBottom", {W - 5, H - 5, W, H}}});
  for (const Piece& piece : pieces) {
    QPixmap image = skin.GetBitmap(piece.bitmap);
    const skinned::Rect& r = piece.rect;
    // A missing bitmap is reported and its place filled with a plain colour, so the frame has no
    // holes.
    if (image.isNull()) {
      skin.ReportFallback(SkinFallback::Lavender, piece.bitmap);
      p.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), kMissingPiece);
    } else {
      for (skinned::Point at : skinned::TilePositions(r, image.width(), image.height())) p.drawPixmap(at.x, at.y, image);
    }
    if (showToolbarStrip && piece.bitmap == pieces.front().bitmap) p.fillRect(QRect(0, 60, W, 1), QColor(210, 210, 210));
  }
  QString text = dialog_->windowTitle();
  // The live window title comes first, so a caption changed while the dialog is open shows up. The
  // handler's title only fills in for an empty one.
  if (text.isEmpty() && !title.empty()) text = QString::fromStdWString(title);
  if (!text.isEmpty()) {
    QFont bold = dialog_->font();
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QRect(10, 7, W - 10, 26), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  p.restore();
}

void SkinWindowHandler::DrawChildFrames(QPainter& p) {
  SkinManager& skin = GetSkinManager();
  auto [topLeft, bottomRight] = BorderColours();
  for (auto& [id, frame] : editFrames_) {
    QWidget* edit = frame.control;
    if (!edit || !edit->isVisible() || !frame.hadFrame) continue;
    // The border lies on the dialog, one pixel outside the edit, because the edit covers its own
    // area. An edit of 100 by 20 at 10,10 gets a frame of 102 by 22 at 9,9.
    QRect r = edit->geometry().adjusted(-1, -1, 1, 1);
    Keys sections = EditSections(edit);
    auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };
    QColor background = skin.ColourOrRed(over(L".background"));
    if (std::optional<QColor> underline = skin.GetColour(over(L".underline"))) {
      // With an underline the ring takes the edit's background colour, so the field looks one
      // pixel larger, and the line is then drawn over its bottom edge.
      Draw3dRect(p, r, background, background);
      p.fillRect(QRect(r.left(), r.bottom(), r.width() - 1, 1), *underline);
    } else {
      // The keys for the single side stand ahead of the general border keys, so a skin may define
      // either.
      Draw3dRect(p, r, skin.ColourOrRed(Concat(over(L".border.topLeft"), over(L".border"))),
                 skin.ColourOrRed(Concat(over(L".border.bottomRight"), over(L".border"))));
    }
  }
  // In a module view a list's frame runs from below the toolbar to below the page bar, and a tree's
  // starts 12 px above it, where that crosses no other control; elsewhere the frame holds the
  // control alone.
  for (auto& [id, view] : listViewFrames_) {
    if (!view || !view->isVisible()) continue;
    QRect r = view->geometry().adjusted(-1, -1, 1, 1);
    // A list reaching above or below that stretch keeps its own edge there.
    const QRect g = view->geometry();
    // A list from y 60 to 500 gets a frame from 42 to 513, while one that starts at y 30 keeps 30
    // as its top. If the long frame would cut through another control, the close one is used.
    if (const QRect stretched(QPoint(r.left(), std::min(42, g.top())), QPoint(r.right(), std::max(513, g.bottom())));
        moduleViewMode && !FrameCrossesControl(stretched, view))
      r = stretched;
    Draw3dRect(p, r, topLeft, bottomRight);
  }
  for (auto& [id, view] : treeViewFrames_) {
    if (!view || !view->isVisible()) continue;
    QRect r = view->geometry().adjusted(-1, -1, 1, 1);
    // r already reaches 1 px above the tree, so 11 more make the 12: a tree at y 100 has its frame
    // at 88.
    if (const QRect raised = r.adjusted(0, -11, 0, 0); moduleViewMode && !FrameCrossesControl(raised, view)) r = raised;
    Draw3dRect(p, r, topLeft, bottomRight);
  }
}

// Tests the frame's four lines, not its area, so controls that lie wholly within the frame do not
// count. own is the control being framed and may be null.
bool SkinWindowHandler::FrameCrossesControl(const QRect& frame, const QWidget* own) const {
  const QRect edges[] = {
      QRect(frame.left(), frame.top(), frame.width(), 1), QRect(frame.left(), frame.bottom(), frame.width(), 1),
      QRect(frame.left(), frame.top(), 1, frame.height()), QRect(frame.right(), frame.top(), 1, frame.height())};
  for (QWidget* child : dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isVisibleTo asks whether the child would show once the dialog does, so the answer also holds
    // before the dialog is on screen.
    if (child == own || child->isWindow() || !child->isVisibleTo(dialog_)) continue;
    // A line along a control's edge pixels frames it; one through its inside crosses it.
    const QRect inside = child->geometry().adjusted(1, 1, -1, -1);
    // For a control covering x 10 to 19 the inside is 11 to 18: an upright line at x 10 merely
    // borders it, one at x 11 crosses it.
    for (const QRect& edge : edges)
      if (edge.intersects(inside)) return true;
  }
  return false;
}

// Watches the dialog and its direct children. It returns false for everything except an Enter that
// ForwardEnter has taken, so the widgets still handle their own events.
bool SkinWindowHandler::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      bool down = event->type() == QEvent::KeyPress;
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Shift) g_shiftDown = down;
      if (key == Qt::Key_Control) g_controlDown = down;
      // The dialog itself is left out because ForwardEnter sends the key on to it, and that event
      // passes through this filter again.
      if (down && watched != dialog_)
        if (auto* widget = dynamic_cast<QWidget*>(watched); widget && ForwardEnter(widget, static_cast<QKeyEvent*>(event)))
          return true;
      break;
    }
    case QEvent::Move: {
      if (watched != dialog_)
        if (auto* widget = dynamic_cast<QWidget*>(watched)) AlignBackground(widget);
      // The frames a module view draws follow where its controls stand.
      if (watched != dialog_ && moduleViewMode) dialog_->update();
      break;
    }
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      // Showing, hiding or resizing one control can change whether another's long frame crosses
      // it, so the whole dialog is redrawn.
      if (watched != dialog_ && moduleViewMode) dialog_->update();
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      auto* widget = dynamic_cast<QWidget*>(watched);
      if (widget && widget != dialog_ && IsEdit(widget)) {
        int id = ControlId(widget);
        if (editFrames_.count(id)) {
          ApplyEditPalette(widget);
          // The border lies outside the edit, on the dialog, so a focus change has to repaint it
          // there as well.
          dialog_->update(widget->geometry().adjusted(-1, -1, 1, 1));
          UpdateEditScrollBar(widget);
        }
        // Runs for any edit among the children, with or without a map entry. The cast is needed
        // because the handler can also serve a plain QWidget.
        if (event->type() == QEvent::FocusOut)
          if (auto* dialog = dynamic_cast<SkinnedDialog*>(dialog_.data())) dialog->AutoUpdate();
      }
      break;
    }
    default:
      break;
  }
  return false;
}

// Has to run while the controls may still exist, so ~SkinnedDialog calls it before the handler and
// the children go. Entries whose control is already gone are null and are skipped.
void SkinWindowHandler::OnDestroy() {
  for (auto& [id, button] : buttons_)
    if (button) button->SetSkinned(false);
  for (auto& [id, combo] : combos_)
    if (combo) combo->SetSkinned(false);
  buttons_.clear();
  combos_.clear();
  editFrames_.clear();
  listViewFrames_.clear();
  treeViewFrames_.clear();
}

// Null for an unknown or unskinned id, and for a button that has been deleted since. The caller
// does not own the result.
SkinnedButton* SkinWindowHandler::GetSkinnedButton(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second.data();
}

SkinnedComboBox* SkinWindowHandler::GetSkinnedComboBox(int id) const {
  auto it = combos_.find(id);
  return it == combos_.end() ? nullptr : it->second.data();
}

void SkinWindowHandler::UnskinButton(int id) {
  auto it = buttons_.find(id);
  if (it == buttons_.end()) return;
  if (it->second) it->second->SetSkinned(false);
  buttons_.erase(it);
}

void SkinWindowHandler::UnskinComboBox(int id) {
  auto it = combos_.find(id);
  if (it == combos_.end()) return;
  if (it->second) it->second->SetSkinned(false);
  combos_.erase(it);
}

// Gives the control its toolkit frame back and drops its entry, so that DrawChildFrames no longer
// draws one. The entry's oneLine mark goes too, and Enter in a multi-line edit then breaks the
// line again.
void SkinWindowHandler::UnskinControlFrame(int id) {
  if (auto it = editFrames_.find(id); it != editFrames_.end()) {
    if (it->second.control) SetOwnFrame(it->second.control, it->second.hadFrame);
    editFrames_.erase(it);
  }
  for (auto* frames : {&listViewFrames_, &treeViewFrames_})
    if (auto it = frames->find(id); it != frames->end()) {
      // No former state was kept for lists and trees, so they get a frame in any case.
      if (it->second) SetOwnFrame(it->second, true);
      frames->erase(it);
    }
  if (dialog_) dialog_->update();
}

bool SkinWindowHandler::HasControlFrame(int id) const {
  return editFrames_.count(id) || listViewFrames_.count(id) || treeViewFrames_.count(id);
}

// The text is stored even if the control does not exist yet, and SkinChildControls applies it
// later. ControlToolTip returns this stored text, not the form ToolTipText made of it.
void SkinWindowHandler::SetControlToolTip(int id, const std::wstring& text) {
  tooltips_[id] = text;
  if (QWidget* control = Child(id)) control->setToolTip(QString::fromStdWString(skinned::ToolTipText(text)));
}

std::wstring SkinWindowHandler::ControlToolTip(int id) const {
  auto it = tooltips_.find(id);
  return it == tooltips_.end() ? std::wstring() : it->second;
}

// ---- SkinnedDialog ----

SkinnedDialog::SkinnedDialog(int templateId, QWidget* parent)
    : QDialog(parent), handler_(std::make_unique<SkinWindowHandler>(this)), templateId_(templateId) {
  // Controls hold outside text in their tooltips (a cut name, a file name): shown plainly.
  InstallPlainToolTips();
  // Its popups open where the window manager showed it.
  KeepWindowPositionsKnown();
  // Named in the same way as controls, so an embedded page can be found by its template id.
  setObjectName(QString::number(templateId));
  setWindowFlag(Qt::FramelessWindowHint, true);
}

SkinnedDialog::~SkinnedDialog() { handler_->OnDestroy(); }

void SkinnedDialog::SetChildPage() {
  childPage_ = true;
  // Without a parent the page stays a window for now, and CreateModeless makes it a plain widget
  // once it gets one.
  if (parentWidget()) setWindowFlags(Qt::Widget);
}

void SkinnedDialog::EnsureInitialised() {
  if (initialised_) return;
  // Set before the call, so that a polish or show event caused by the initialisation does not
  // start it again.
  initialised_ = true;
  OnInitDialog();
}

void SkinnedDialog::OnInitDialog() { handler_->OnInitDialog(); }

void SkinnedDialog::CreateModeless(QWidget* parent) {
  // Changing the parent hides a widget, so this is done only when the parent differs or a page is
  // still a window, and show() comes after it.
  if (parent != parentWidget() || (childPage_ && isWindow()))
    setParent(parent, childPage_ && parent ? Qt::Widget : windowFlags());
  setModal(false);
  show();
}

std::vector<QWidget*> SkinnedDialog::GetControlsInside(int id) const {
  QWidget* control = findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
  if (!control) return {};
  // Turns QRect's inclusive right and bottom into edges just past the last pixel: a control at x
  // 10 with width 20 gives 10 and 30.
  auto toRect = [](const QRect& g) { return skinned::Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}; };
  std::vector<QWidget*> children;
  std::vector<skinned::Rect> rects;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == control || child->isWindow()) continue;
    children.push_back(child);
    rects.push_back(toRect(child->geometry()));
  }
  std::vector<QWidget*> inside;
  // The indices refer to rects, which is filled in step with children, so both lists must skip the
  // same entries. The control itself comes last, and an unknown id gives an empty list.
  for (size_t i : skinned::RectsInside(toRect(control->geometry()), rects)) inside.push_back(children[i]);
  inside.push_back(control);
  return inside;
}

void SkinnedDialog::AutoUpdate() {
  if (!autoUpdate_ || updating_) return;
  // UpdateData may move the focus, and an edit losing it would lead back here. The flag stops that
  // second round.
  updating_ = true;
  UpdateData(true);
  updating_ = false;
}

bool SkinnedDialog::event(QEvent* event) {
  // The polish event comes before the widget is first shown, so the controls are arranged by then.
  // showEvent makes the same call, and whichever comes first does the work.
  if (event->type() == QEvent::Polish && !initialised_) EnsureInitialised();
  return QDialog::event(event);
}

// The parent's window goes first; owner_ is set only by PrepareWindow, for a dialog made without a
// parent.
QWidget* SkinnedDialog::OwnerWindow() const {
  if (QWidget* parent = parentWidget()) return parent->window();
  return owner_;
}

void SkinnedDialog::PrepareWindow() {
  if (!isWindow()) return;
  // The desktop shows the dialog's caption, or the program's title; never the program file's name.
  if (windowTitle().isEmpty()) {
    const std::wstring& title = handler_->title;
    setWindowTitle(QString::fromStdWString(title.empty() ? GetFuncCfg().WinMainTitle() : title));
  }
  if (parentWidget() || standsAlone_) return;
  // Made without a parent: it stands over the window active as it opens, as the window system
  // keeps a dialog above its owner.
  QWidget* owner = QApplication::activeWindow();
  // The active window may be missing, hidden or this dialog itself; the active modal window is
  // then tried under the same conditions.
  if (!owner || owner == this || !owner->isVisible()) owner = QApplication::activeModalWidget();
  if (!owner || owner == this || !owner->isVisible()) return;
  owner_ = owner;
  // The native window has to exist before it can be given a transient parent. One that was already
  // set is kept.
  if (!windowHandle()) create();
  if (QWindow* handle = windowHandle(); handle && !handle->transientParent())
    handle->setTransientParent(owner->window()->windowHandle());
}

void SkinnedDialog::showEvent(QShowEvent* event) {
  EnsureInitialised();
  PrepareWindow();
  // A window that was given no place of its own opens centred on the window it stands over, at
  // its final size. The toolkit's own placement allows for a system frame the frameless windows
  // do not have, and takes the owner's place as the toolkit last heard it, which right after the
  // window manager framed the owner may still be the frame's first place.
  const bool place =
      !event->spontaneous() && isWindow() && !childPage_ && !standsAlone_ && !testAttribute(Qt::WA_Moved);
  // place was worked out before this call, because QDialog's own handler may move the window.
  QDialog::showEvent(event);
  if (QWidget* owner = place ? OwnerWindow() : nullptr; owner && owner != this) {
    CentreOnOwner(this, owner);
    // Placed afresh each time it opens, as the toolkit does.
    setAttribute(Qt::WA_Moved, false);
  }
  // The line count depends on how the text wraps, so it is taken once the dialog has its place and
  // size.
  handler_->UpdateEditScrollBars();
}

void SkinnedDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  handler_->Paint(painter);
}

void SkinnedDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!isMinimized()) handler_->Relayout();
}

void SkinnedDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && handler_->OnLButtonDown(event->position().toPoint())) {
    // The window system moves the window where it can; elsewhere the dialog follows the mouse.
    if (!(windowHandle() && windowHandle()->startSystemMove())) {
      dragging_ = true;
      // Keeps the distance from the window's corner to the mouse. A press at 310,205 on a window
      // at 300,200 stores 10,5, so with the mouse at 350,225 the window goes to 340,220.
      dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void SkinnedDialog::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void SkinnedDialog::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing any button ends the drag.
  dragging_ = false;
  QDialog::mouseReleaseEvent(event);
}

void SkinnedDialog::closeEvent(QCloseEvent* event) {
  // A modal child is closed first, so that it does not outlast the dialog it belongs to.
  if (modalChild_) modalChild_->close();
  QDialog::closeEvent(event);
}

void SkinnedDialog::OnHelpInfo() { ShowHelpTopic(std::wstring()); }

void SkinnedDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OnHelpInfo();
    event->accept();
    return;
  }
  // QDialog would reject just the page itself. The host's reject is queued so that it runs after
  // this key event is finished, since closing the host may destroy the page.
  if (event->key() == Qt::Key_Escape && !isWindow()) {
    // Esc in an embedded page cancels its host.
    if (auto* host = dynamic_cast<QDialog*>(parentWidget()))
      QMetaObject::invokeMethod(host, &QDialog::reject, Qt::QueuedConnection);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SkinnedDialog::focusOutEvent(QFocusEvent* event) {
  QDialog::focusOutEvent(event);
  // Covers the dialog itself losing focus; for its edits the handler's event filter makes the same
  // call.
  AutoUpdate();
}
