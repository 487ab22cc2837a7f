/*
 * Typed keys and input-method commits pass character by character through edit_rules::DecideChar
 * before QLineEdit gets them; text that arrives another way, such as a paste or setText, is
 * filtered afterwards on textChanged. The skinned edits hold a SkinnedEditLook, which turns the
 * skin key and the enabled, read-only and focus state into skin sections and sets font and palette
 * from them. They apply it again when that state or the palette changes. Setting text or a palette
 * raises the same notices that led there, so filtering_ and applying_ break those loops.
 */
#include "ui/skinned_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/skin_manager.h"

namespace {

// Translates Qt key codes into the keys SwallowsKeyDown takes. A key without a case here arrives
// there as Other, so a rule for a further key needs a case here too.
edit_rules::EditKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Backspace: return edit_rules::EditKey::Backspace;
    case Qt::Key_Shift: return edit_rules::EditKey::Shift;
    case Qt::Key_Control: return edit_rules::EditKey::Control;
    case Qt::Key_Alt: return edit_rules::EditKey::Alt;
    case Qt::Key_Delete: return edit_rules::EditKey::Delete;
    default: return edit_rules::EditKey::Other;
  }
}

// Keys the dialog acts on; they never reach the character filter.
bool IsDialogKey(int key) {
  // Qt gives such keys a text, for example "\r" or "\t", so the empty-text test in keyPressEvent
  // would not catch them.
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab ||
         key == Qt::Key_Backtab;
}

// The top and left lines stop one pixel short, so the top-right and bottom-left corners belong to
// bottomRight. In a 10 by 5 rectangle at 0,0 the top line covers x 0 to 8 and the right line is x
// 9.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

}  // namespace

// ---- CLimitedEdit ----

CLimitedEdit::CLimitedEdit(QWidget* parent) : QLineEdit(parent) {
  // Slots run in the order they were connected, so this one comes before those of the edit's
  // users. They should read text(), because the signal's argument was made before the filter ran.
  connect(this, &QLineEdit::textChanged, this, [this] { FilterText(); });
}

void CLimitedEdit::SetCharSet(int kind, bool allowed) { filter_.SetCharSet(kind, allowed); }

// The bounds may come in either order: (100, 1) gives 1 to 100. Typing checks digits, not the
// value, so with 10 to 99 a "5" can stand on the way to "50" until the focus leaves.
void CLimitedEdit::SetNumberRange(uint64_t a, uint64_t b) {
  rangeOn_ = true;
  minimum_ = a < b ? a : b;
  maximum_ = a < b ? b : a;
  SetCharSet(edit_rules::kCharSetDigits, true);
}

bool CLimitedEdit::SetAppendOnly(bool on) {
  bool previous = appendOnly_;
  appendOnly_ = on;
  return previous;
}

void CLimitedEdit::MoveCaretToEnd() { setCursorPosition(static_cast<int>(text().size())); }

// Without a selection both ends are the caret position. FilterText later uses the saved end to
// place the caret, so this has to run before the text changes.
void CLimitedEdit::SaveSelection() {
  if (hasSelectedText()) {
    savedStart_ = selectionStart();
    savedEnd_ = selectionEnd();
  } else {
    savedStart_ = savedEnd_ = cursorPosition();
  }
}

void CLimitedEdit::FilterText() {
  // The setText below emits textChanged, which calls this method again.
  if (filtering_) return;
  const std::wstring typed = text().toStdWString();
  const std::wstring kept = changesOnly_ ? edit_rules::FilterChange(filter_, filtered_, typed) : filter_.FilterText(typed);
  // Kept in both modes, so a later switch to changes-only filtering has the right text to compare
  // with.
  filtered_ = kept;
  // Leaving here keeps the caret and the undo history, both of which setText would reset.
  if (kept == typed) return;
  filtering_ = true;
  setText(QString::fromStdWString(kept));
  filtering_ = false;
  // setText has put the caret at the end; its new place comes from the new length and the
  // selection end saved before the change.
  setCursorPosition(edit_rules::CaretAfterFilter(static_cast<int>(text().size()), savedEnd_));
  SaveSelection();
}

// The flag makes the textChanged slot return at once. The stored text then becomes the base of the
// next comparison in changes-only mode; without that mode the next change filters the whole text,
// stored characters included.
void CLimitedEdit::SetStoredText(const QString& text) {
  filtering_ = true;
  setText(text);
  filtering_ = false;
  filtered_ = text.toStdWString();
}

void CLimitedEdit::ClampToRange() {
  if (!rangeOn_) return;
  // With no value returned, text and caret stay as they are. A clamped text goes through setText
  // and so through FilterText as well.
  if (std::optional<std::wstring> clamped = edit_rules::ClampRangeText(text().toStdWString(), minimum_, maximum_)) {
    setText(QString::fromStdWString(*clamped));
    MoveCaretToEnd();
  }
}

void CLimitedEdit::keyPressEvent(QKeyEvent* event) {
  // Noted before the swallow test, so the flag is right even when that test ends the handling.
  if (event->key() == Qt::Key_Control) ctrlDown_ = true;
  if (edit_rules::SwallowsKeyDown(appendOnly_, KeyOf(event->key()))) {
    event->accept();
    return;
  }
  const QString typed = event->text();
  // Arrows, function keys and the like type no text and go straight to the base.
  if (IsDialogKey(event->key()) || typed.isEmpty()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Done before SaveSelection, so the saved positions refer to text that is already filtered.
  if (event->matches(QKeySequence::Paste)) FilterText();
  // Moving the caret also drops a selection, so the typed character is appended and replaces
  // nothing.
  if (appendOnly_) MoveCaretToEnd();

  // The modifiers cover a Ctrl that went down before this edit had the focus, when ctrlDown_ was
  // not set.
  const edit_rules::TypingState state{rangeOn_, appendOnly_, ctrlDown_ || (event->modifiers() & Qt::ControlModifier)};
  std::wstring passed;
  bool shortcut = false;
  for (wchar_t ch : typed.toStdWString()) {
    edit_rules::CharDecision decision = edit_rules::DecideChar(filter_, state, ch);
    if (decision.action == edit_rules::CharAction::PassSavingSelection) shortcut = true;
    // The decision can carry another character than the typed one, so passed may differ from typed
    // although nothing was swallowed.
    if (decision.action != edit_rules::CharAction::Swallow) passed += decision.ch;
  }
  if (shortcut) {
    // A Ctrl shortcut (paste, copy...): the edit acts on it; what it pastes is filtered after.
    SaveSelection();
    QLineEdit::keyPressEvent(event);
  } else if (passed == typed.toStdWString()) {
    QLineEdit::keyPressEvent(event);
  } else {
    // insert() also works on a read-only edit, hence the test. It replaces the selection; when
    // nothing passed, the selection stays and the key is just consumed.
    if (!passed.empty() && !isReadOnly()) insert(QString::fromStdWString(passed));
    event->accept();
  }
}

void CLimitedEdit::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Control) {
    ctrlDown_ = false;
    FilterText();
  }
  QLineEdit::keyReleaseEvent(event);
}

void CLimitedEdit::inputMethodEvent(QInputMethodEvent* event) {
  const std::wstring committed = event->commitString().toStdWString();
  // An empty commit is a composition still under way, which is shown unfiltered.
  if (committed.empty()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  if (appendOnly_) MoveCaretToEnd();
  const edit_rules::TypingState state{rangeOn_, appendOnly_, false};
  std::wstring passed;
  for (wchar_t ch : committed) {
    edit_rules::CharDecision decision = edit_rules::DecideChar(filter_, state, ch);
    if (decision.action == edit_rules::CharAction::Pass) passed += decision.ch;
  }
  if (passed == committed) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  // The replacement range is kept so the same surrounding text is replaced. The event is sent even
  // when no character passed, because the base must still update the composition text.
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(QString::fromStdWString(passed), event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&filtered);
}

void CLimitedEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // After the base call, which selects the whole text when the focus came by Tab.
  SaveSelection();
}

void CLimitedEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A Ctrl released after the focus has gone is reported to another widget, so the flag is cleared
  // here.
  ctrlDown_ = false;
  ClampToRange();
}

void CLimitedEdit::mousePressEvent(QMouseEvent* event) {
  if (appendOnly_ && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
  // The base has put the caret where the click fell.
  if (appendOnly_ && event->button() == Qt::LeftButton) MoveCaretToEnd();
}

void CLimitedEdit::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  // A drag since the press may have moved the caret and selected text; this undoes both.
  if (appendOnly_ && event->button() == Qt::LeftButton) MoveCaretToEnd();
}

void CLimitedEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (appendOnly_) MoveCaretToEnd();
}

// ---- SkinnedEditLook ----

SkinnedEditLook::SkinnedEditLook(const std::wstring& skinKey) : skinKey_(skinKey.empty() ? L"edit" : skinKey) {}

void SkinnedEditLook::SetSkinKey(QWidget* control, const std::wstring& key) {
  skinKey_ = key.empty() ? L"edit" : key;
  // The old font goes back before ownFont_ is dropped; otherwise the next Apply would save the
  // former skin font as the control's previous one.
  if (previousFont_) {
    control->setFont(*previousFont_);
    previousFont_.reset();
  }
  ownFont_.reset();
  control->update();
}

std::vector<std::wstring> SkinnedEditLook::Sections(const QWidget* control, bool readOnly, bool focused) const {
  return edit_rules::SkinnedEditSections(skinKey_, !control->isEnabled(), readOnly, focused);
}

void SkinnedEditLook::Apply(QWidget* control, bool readOnly, bool focused) {
  // setPalette sends PaletteChange at once, and the edits answer it with another Apply.
  if (applying_) return;
  applying_ = true;
  SkinManager& skin = GetSkinManager();
  const std::vector<std::wstring> sections = Sections(control, readOnly, focused);
  auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };
  // The font is made once per skin key, from the sections of the state at that moment; later state
  // changes alter just the colours.
  if (!ownFont_) {
    previousFont_ = control->font();
    int size = skin.GetInt(over(L".fontSize")).value_or(9);
    int dpi = skin.GetInt(over(L".dpi")).value_or(0);
    // A missing or zero dpi means the control's own screen resolution.
    if (dpi == 0) dpi = control->logicalDpiY();
    QFont font = skin.GetFont(SkinManager::kDefaultGuiFont, 9);
    font.setPixelSize(std::max(1, edit_rules::FontPixelHeight(size, dpi)));
    ownFont_ = font;
    control->setFont(font);
  }
  QColor text = skin.ColourOrRed(over(L".color"));
  std::optional<QBrush> brush = skin.GetBrush(over(L".background"));
  QBrush background = brush ? *brush : QBrush(skin.ColourOrRed(over(L".background")));
  QPalette palette = control->palette();
  // The state is already in the choice of sections, so the three groups get the same colours; else
  // Qt's own disabled colours would show.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Text, text);
    palette.setBrush(group, QPalette::Base, background);
  }
  control->setPalette(palette);
  applying_ = false;
}

void SkinnedEditLook::PaintBorder(QWidget* control, bool readOnly, bool focused) {
  SkinManager& skin = GetSkinManager();
  const std::vector<std::wstring> sections = Sections(control, readOnly, focused);
  auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };
  // The keys of one side stand before the plain .border keys, which let a skin give one colour for
  // both sides.
  auto both = [&](const wchar_t* suffix) {
    std::vector<std::wstring> keys = over(suffix);
    std::vector<std::wstring> border = over(L".border");
    keys.insert(keys.end(), border.begin(), border.end());
    return keys;
  };
  // Qt lets a widget be painted only during its paint event, so call this from paintEvent, after
  // the base has finished.
  QPainter painter(control);
  Draw3dRect(painter, control->rect(), skin.ColourOrRed(both(L".border.topLeft")),
             skin.ColourOrRed(both(L".border.bottomRight")));
}

// ---- SkinnedEdit ----

SkinnedEdit::SkinnedEdit(const std::wstring& skinKey, QWidget* parent) : CLimitedEdit(parent), look_(skinKey) {
  // This first call replaces the default dial characters with an empty forbidden set, so
  // everything passes.
  SetCharSet(edit_rules::kCharSetNothing, false);
  SetSkinKey(skinKey);
}

void SkinnedEdit::SetSkinKey(const std::wstring& key) {
  look_.SetSkinKey(this, key);
  ApplySkin();
}

void SkinnedEdit::ApplySkin() { look_.Apply(this, isReadOnly(), focused_); }

bool SkinnedEdit::event(QEvent* event) {
  // A dialog that colours its edits its own way does not overrule the skin key of this one.
  bool handled = CLimitedEdit::event(event);
  // A palette set from outside is replaced at once by the skin's.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ReadOnlyChange) ApplySkin();
  return handled;
}

void SkinnedEdit::paintEvent(QPaintEvent* event) {
  CLimitedEdit::paintEvent(event);
  // Without its own frame the edit leaves the outline to the dialog, which draws one around it.
  if (hasFrame()) look_.PaintBorder(this, isReadOnly(), focused_);
}

void SkinnedEdit::enterEvent(QEnterEvent* event) {
  CLimitedEdit::enterEvent(event);
  if (!hover_) {
    hover_ = true;
    update();
  }
}

void SkinnedEdit::leaveEvent(QEvent* event) {
  hover_ = false;
  CLimitedEdit::leaveEvent(event);
  update();
}

void SkinnedEdit::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  CLimitedEdit::focusInEvent(event);
  ApplySkin();
  update();
}

void SkinnedEdit::focusOutEvent(QFocusEvent* event) {
  // Cleared first, since the base call may clamp the text and its textChanged slots can ask for
  // the state.
  focused_ = false;
  CLimitedEdit::focusOutEvent(event);
  ApplySkin();
  update();
}

void SkinnedEdit::changeEvent(QEvent* event) {
  CLimitedEdit::changeEvent(event);
  // Qt also sends this when a parent is enabled or disabled.
  if (event->type() == QEvent::EnabledChange) ApplySkin();
}

// ---- SkinnedTextEdit ----

SkinnedTextEdit::SkinnedTextEdit(const std::wstring& skinKey, QWidget* parent)
    : QTextEdit(parent), look_(skinKey) {
  ApplySkin();
}

void SkinnedTextEdit::ApplySkin() { look_.Apply(this, isReadOnly(), focused_); }

// Follows the rules of SkinnedEdit; the two share the look, not a base with these handlers.
bool SkinnedTextEdit::event(QEvent* event) {
  bool handled = QTextEdit::event(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ReadOnlyChange) ApplySkin();
  return handled;
}

void SkinnedTextEdit::focusInEvent(QFocusEvent* event) {
  focused_ = true;
  QTextEdit::focusInEvent(event);
  ApplySkin();
}

void SkinnedTextEdit::focusOutEvent(QFocusEvent* event) {
  focused_ = false;
  QTextEdit::focusOutEvent(event);
  ApplySkin();
}

void SkinnedTextEdit::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) ApplySkin();
}

// ---- CTranPEdit ----

CTranPEdit::CTranPEdit(QWidget* parent) : QLineEdit(parent) {
  QPalette palette = this->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, Qt::white);
  setPalette(palette);
}

void CTranPEdit::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base opens its own; a widget takes one painter
    // at a time.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
  }
  QLineEdit::paintEvent(event);
}

void CTranPEdit::mousePressEvent(QMouseEvent* event) {
  // The toolkit keeps sending the mouse to the widget its button went down on, as a capture does.
  if (event->button() == Qt::LeftButton) captured_ = true;
  QLineEdit::mousePressEvent(event);
}

void CTranPEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) captured_ = false;
  QLineEdit::mouseReleaseEvent(event);
}

void CTranPEdit::focusInEvent(QFocusEvent* event) {
  update();
  QLineEdit::focusInEvent(event);
}
