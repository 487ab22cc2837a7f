#pragma once
// The program's edit controls.
//
// CLimitedEdit filters what is typed, pasted or committed by an input method against its
// character set (full-width characters become their ASCII forms first), can hold its text within a
// number range when it loses the focus, and can run append-only (the caret stays at the end).
// SkinnedEdit adds the skin's colours and font, chosen by its state. SkinnedTextEdit is the
// multi-line, skinned text of the message box. CTranPEdit is a small white edit that keeps the
// mouse while its button is down.
//
// The edits' change notice is QLineEdit::textChanged: the filter runs first, so the text a later
// slot reads is already filtered.
#include <QLineEdit>
#include <QTextEdit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout/edit_rules.h"

class CLimitedEdit : public QLineEdit {
 public:
  // Accepts the dial characters until the first SetCharSet.
  explicit CLimitedEdit(QWidget* parent = nullptr);

  // Adds the characters of a kind (edit_rules::CharSetKind) to the allowed or forbidden set; the
  // first call replaces the default dial characters.
  void SetCharSet(int kind, bool allowed);
  // Digits only, held within [smaller, larger] when the edit loses the focus.
  void SetNumberRange(uint64_t a, uint64_t b);
  // Returns the previous mode.
  bool SetAppendOnly(bool on);
  void MoveCaretToEnd();
  bool IsCharAllowed(wchar_t ch) const { return filter_.IsCharAllowed(ch); }

  const edit_rules::CharFilter& Filter() const { return filter_; }
  bool RangeOn() const { return rangeOn_; }
  uint64_t RangeMinimum() const { return minimum_; }
  uint64_t RangeMaximum() const { return maximum_; }
  bool AppendOnly() const { return appendOnly_; }

  // Keeps only the allowed characters of the text (after every change).
  void FilterText();
  // From now on a change filters only what it brought in: a stored text shown with SetStoredText
  // keeps characters outside the set until the user removes them.
  void SetFilterChangesOnly(bool on) { changesOnly_ = on; }
  // Shows the text as it is, unfiltered.
  void SetStoredText(const QString& text);
  // Brings a number edit's text into its range (when it loses the focus).
  void ClampToRange();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SaveSelection();

  edit_rules::CharFilter filter_;
  bool rangeOn_ = false;
  uint64_t minimum_ = 0;
  uint64_t maximum_ = 0;
  bool appendOnly_ = false;
  bool ctrlDown_ = false;
  bool filtering_ = false;
  bool changesOnly_ = false;
  // The text as the last filter left it (changes-only mode).
  std::wstring filtered_;
  std::optional<int> savedStart_;
  std::optional<int> savedEnd_;
};

// The colours, brush and font of a skinned edit, from its skin key and state.
class SkinnedEditLook {
 public:
  explicit SkinnedEditLook(const std::wstring& skinKey);

  const std::wstring& SkinKey() const { return skinKey_; }
  // Gives the control back the font it had before and forgets the own font.
  void SetSkinKey(QWidget* control, const std::wstring& key);
  std::vector<std::wstring> Sections(const QWidget* control, bool readOnly, bool focused) const;
  // Colours the control: its own font on first use, its text and background.
  void Apply(QWidget* control, bool readOnly, bool focused);
  // The 3D outline over the control's outer edge (for an edit with its own frame).
  void PaintBorder(QWidget* control, bool readOnly, bool focused);
  bool HasOwnFont() const { return ownFont_.has_value(); }

 private:
  std::wstring skinKey_;
  std::optional<QFont> ownFont_;
  std::optional<QFont> previousFont_;
  bool applying_ = false;

};

class SkinnedEdit : public CLimitedEdit {
 public:
  // Takes every character; an empty key means "edit".
  explicit SkinnedEdit(const std::wstring& skinKey = L"edit", QWidget* parent = nullptr);

  const std::wstring& SkinKey() const { return look_.SkinKey(); }
  void SetSkinKey(const std::wstring& key);
  std::vector<std::wstring> Sections() const { return look_.Sections(this, isReadOnly(), focused_); }
  bool IsHovered() const { return hover_; }
  bool IsFocused() const { return focused_; }
  // Colours the edit again (after a change of skin or state).
  void ApplySkin();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  SkinnedEditLook look_;
  bool hover_ = false;
  bool focused_ = false;
};

// The multi-line, usually read-only, skinned text of a box.
class SkinnedTextEdit : public QTextEdit {
 public:
  explicit SkinnedTextEdit(const std::wstring& skinKey = L"edit", QWidget* parent = nullptr);

  const std::wstring& SkinKey() const { return look_.SkinKey(); }
  std::vector<std::wstring> Sections() const { return look_.Sections(this, isReadOnly(), focused_); }
  void ApplySkin();

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  SkinnedEditLook look_;
  bool focused_ = false;
};

class CTranPEdit : public QLineEdit {
 public:
  explicit CTranPEdit(QWidget* parent = nullptr);
  bool IsCaptured() const { return captured_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool captured_ = false;
};
