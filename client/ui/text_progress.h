#pragma once
// A progress bar that draws its own bar with the percentage or its text over it, the text in two
// colours split at the bar's edge, and a marquee mode in which the position runs up past the
// maximum by an overshoot and back. Each bar runs its own marquee.
#include <QBasicTimer>
#include <QWidget>

#include <cstdint>

#include "ui/skin/skin_values.h"

struct PBRANGE {
  int iLow;
  int iHigh;
};

class CTextProgressCtrl : public QWidget {
 public:
  // A colour of this value follows the system colour.
  static constexpr COLORREF kUnsetColour = 0xFF000000;
  enum Align { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

  explicit CTextProgressCtrl(QWidget* parent = nullptr);

  // The classic progress calls; each returns what the control answers.
  uint32_t SetRange(uint16_t low, uint16_t high);  // old maximum << 16 | old minimum's low word
  uint32_t SetRange32(int low, int high);
  int SetPos(int position);  // old position
  int DeltaPos(int delta);
  int SetStep(int step);  // old step
  int StepIt();
  int GetRange(bool low, PBRANGE* range) const;
  int GetPos() const { return position_; }
  COLORREF SetBarColor(COLORREF colour);
  COLORREF SetBkColor(COLORREF colour);
  // Turns the marquee on (timer every interval milliseconds) or off; percentages are hidden.
  bool SetMarquee(bool on, int intervalMs);
  bool IsMarquee() const { return marquee_; }

  COLORREF GetBarColor() const;
  COLORREF GetBkColor() const;
  COLORREF SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const;
  COLORREF SetTextBkColor(COLORREF colour);  // the text over the bar
  COLORREF GetTextBkColor() const;
  bool SetShowPercent(bool show);
  int SetTextAlign(int align);
  void SetMarqueeOptions(int overshootPercent);

  void SetVertical(bool vertical);
  bool IsVertical() const { return vertical_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int marqueeDirection() const { return direction_; }
  // The highest position the marquee reaches.
  int MarqueeUpperLimit() const;
  // One marquee step, as the marquee timer does it.
  void MarqueeTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  COLORREF Resolve(COLORREF colour, QPalette::ColorRole role) const;

  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  int step_ = 10;
  COLORREF barColour_ = kUnsetColour;
  COLORREF backgroundColour_ = kUnsetColour;
  COLORREF textColour_ = kUnsetColour;
  COLORREF textOnBarColour_ = kUnsetColour;
  bool showPercent_ = true;
  int align_ = kAlignCentre;
  int overshoot_ = 20;
  bool vertical_ = false;
  bool marquee_ = false;
  int direction_ = 1;
  QBasicTimer timer_;
};
