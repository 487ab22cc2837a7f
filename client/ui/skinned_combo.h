#pragma once
// A combo box with the toolkit's own drawing, plus hover and press tracking (redrawn on each
// change) and an optional digits-only input clamped to a number range when the box loses focus.
#include <QComboBox>
#include <QPointer>
#include <cstdint>
#include <string>

class SkinnedComboBox : public QComboBox {
 public:
  // Set on every box (a dynamic property): a choice too long for the closed box is shown cut at
  // its end, with its whole text as the box's tooltip.
  static constexpr const char* kElidesProperty = "elidesWithToolTip";

  explicit SkinnedComboBox(QWidget* parent = nullptr);
  ~SkinnedComboBox() override;

  // Digits only from now on; the text is held within [minimum, maximum] when the box loses focus.
  void SetNumberRange(uint64_t minimum, uint64_t maximum);
  bool DigitsOnly() const { return digitsOnly_; }
  uint64_t RangeMinimum() const { return minimum_; }
  uint64_t RangeMaximum() const { return maximum_; }
  // Brings the text into the range (an empty text counts as 0).
  void ClampToRange();

  // The skin keys of the drop-down thumb, shared by every combo box.
  static void SetThumbSkinKeys(const std::wstring& normal, const std::wstring& hover, const std::wstring& pushed);
  static const std::wstring& ThumbSkinKey(int which);  // 0 normal, 1 hover, 2 pushed

  bool IsHovered() const { return hover_; }
  bool IsPressed() const { return pressed_; }
  // The combo box drawn hovered, if any: one at a time across the program.
  static SkinnedComboBox* HoveredBox();
  void SetSkinned(bool skinned) { skinned_ = skinned; }

  void hidePopup() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool Rejects(const QString& typed) const;
  // The width the closed box has for its text.
  int TextRoom() const;
  void UpdateElidedToolTip();
  void SetHover(bool hover);
  // An editable box types into its line edit: the filter watches it.
  void WatchLineEdit();

  QPointer<QObject> watched_;
  QString elidedToolTip_;

  bool hover_ = false;
  bool pressed_ = false;
  bool digitsOnly_ = false;
  bool skinned_ = true;
  uint64_t minimum_ = 0;
  uint64_t maximum_;
};
