#pragma once
// A push button painted entirely from the skin: an image or brush of the first state key that has
// one, else a gradient with a border; its text; a frame when pressed or hovered; a focus mark.
// The window takes the shape of the skin key's region.
#include <QPushButton>
#include <string>
#include <vector>

#include "ui/skin/skin_node.h"

class SkinnedButton : public QPushButton {
 public:
  // An empty key means "button".
  explicit SkinnedButton(const std::wstring& skinKey = L"button", QWidget* parent = nullptr);
  SkinnedButton(const std::wstring& skinKey, const QString& text, QWidget* parent);

  const std::wstring& SkinKey() const { return skinKey_; }
  void SetSkinKey(const std::wstring& key);

  // The candidate sections for a state; pushed and hover of the control are added.
  std::vector<std::wstring> GetStateKeys(SkinItemState state) const;
  // Sizes the button to the image of its resting state and sets its window shape.
  void UpdateShape();

  // The check state (0-3) the control keeps itself.
  void SetCheck(int check);
  int GetCheck() const { return check_; }
  bool IsHovered() const { return hover_; }
  // Unskinned buttons paint as standard push buttons.
  void SetSkinned(bool skinned);
  bool IsSkinned() const { return skinned_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateCursor();

  std::wstring skinKey_;
  int check_ = 0;
  bool hover_ = false;
  bool skinned_ = true;
  bool shaping_ = false;
};
