#pragma once
// A hyperlink-style button: hand cursor, hover colour, an optional icon from an image list and a
// raised border that sinks while pressed.
#include <QAbstractButton>
#include <QList>
#include <QPixmap>

#include "ui/skin/skin_values.h"

class CLinkBtn : public QAbstractButton {
 public:
  static constexpr COLORREF kTextColour = 0x00F80000;
  static constexpr COLORREF kHoverTextColour = 0x000A0AEB;

  explicit CLinkBtn(QWidget* parent = nullptr);

  // The images are not owned and must outlive the button; -1 shows none. Sizes the button.
  void SetIcon(const QList<QPixmap>* images, int index);
  // No border around a button without an icon.
  void SetNoBorder(bool on);
  void SetUnderline(bool on) { underline_ = on; }
  void SetAutoSize(bool on) { autoSize_ = on; }
  void SetDrawFocusRect(bool on) { drawFocusRect_ = on; }

  bool isHovered() const { return hover_; }
  bool hasIcon() const;
  // The font the button draws with: its own font with the underline option.
  QFont LinkFont() const;
  // Grows the button to its text (and icon); only with auto-size.
  void SizeToContent();

  // Room for the text and the whole icon, also while pressed.
  QSize sizeHint() const override;
  // Where the icon is drawn, normal or pressed; empty without an icon.
  QRect IconRect(bool pressed) const;
  // Where the text is drawn, normal or pressed.
  QRect TextRect(bool pressed) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const QList<QPixmap>* images_ = nullptr;
  int imageIndex_ = -1;
  int iconWidth_ = 0;
  int iconHeight_ = 0;
  bool autoSize_ = true;
  bool underline_ = false;
  bool noBorder_ = false;
  bool drawFocusRect_ = false;
  bool hover_ = false;
  bool sized_ = false;
};
