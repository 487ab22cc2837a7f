#pragma once
// A text label with its own colours and font settings, hover and blink colours, three background
// modes and an optional link that opens its text with the desktop's handler.
#include <QBasicTimer>
#include <QFont>
#include <QPoint>
#include <QWidget>

#include <optional>
#include <string>

#include "ui/skin/skin_values.h"

class CLabel : public QWidget {
 public:
  // Own colour (or the skin brush when a background key is set), transparent, the parent's
  // background.
  enum BackgroundMode { kOwnBackground = 0, kTransparent = 1, kParentBackground = 2 };
  static constexpr COLORREF kDefaultBackground = 0x00DA9B6E;

  explicit CLabel(QWidget* parent = nullptr);

  // Setting the same text again does nothing and returns false. An empty text turns the link
  // cursor off and stops blinking.
  bool SetText(const std::wstring& text);
  const std::wstring& text() const { return text_; }

  void SetTextColor(COLORREF colour);
  void SetHoverColors(COLORREF text, COLORREF background);
  void SetBlinkColors(COLORREF text, COLORREF background);
  // Also selects the own-colour background.
  void SetBkColor(COLORREF colour);
  void SetFontBold(bool on);
  void SetFontUnderline(bool on);
  // dpi 0 means the screen's.
  void SetFontSize(int points, int dpi);
  void SetLeftAlign(bool on);
  void SetLinkCursor(bool on);
  // A click opens the text.
  void SetLink(bool on) { link_ = on; }
  // Also selects the own-colour background. An origin with a negative coordinate means the
  // label's own position in its parent.
  void SetBackgroundSkin(const std::wstring& skinKey, QPoint brushOrigin);
  void SetBackgroundMode(int mode);
  // With notify on, "&x" underlines x; otherwise ampersands are shown as they are.
  void SetNotify(bool on);

  // Blinking: each tick swaps the blink phase. StartBlink runs the label's blink timer.
  void StartBlink(int intervalMs);
  void StopBlink();
  void BlinkTick();
  bool blinkPhase() const { return blinkPhase_; }
  bool isBlinking() const { return blinkTimer_.isActive(); }
  bool isHovered() const { return hover_; }
  bool linkCursor() const { return linkCursor_; }
  int backgroundMode() const { return mode_; }
  // The skin key of the own background; empty: a plain colour.
  const std::wstring& BackgroundSkinKey() const { return backgroundKey_; }
  bool Notifies() const { return notify_; }

  // The text's size in the label's font.
  QSize GetTextExtent() const;
  // The font the label draws with.
  QFont LabelFont() const;
  // The colours the next paint uses.
  COLORREF CurrentTextColour() const;
  COLORREF CurrentBackgroundColour() const;

 protected:
  // A click: a link opens its text.
  virtual void OnLButtonDown();
  // Opens a link; ignores failures (nothing is shown when the text cannot be opened).
  virtual void OpenLink(const std::wstring& target);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void SetHover(bool on);

  std::wstring text_;
  int pointSize_ = 9;
  int dpi_ = 0;
  bool bold_ = false;
  bool underline_ = false;
  int mode_ = kOwnBackground;
  std::wstring backgroundKey_;
  QPoint brushOrigin_;
  bool link_ = false;
  COLORREF textColour_;
  COLORREF backgroundColour_ = kDefaultBackground;
  COLORREF hoverTextColour_;
  COLORREF hoverBackgroundColour_ = kDefaultBackground;
  COLORREF blinkTextColour_ = 0x000000FF;
  COLORREF blinkBackgroundColour_ = 0x00000000;
  bool blinkPhase_ = false;
  bool hover_ = false;
  bool leftAlign_ = false;
  bool linkCursor_ = false;
  bool notify_ = false;
  QBasicTimer blinkTimer_;
};
