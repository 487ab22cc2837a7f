#pragma once
// A horizontal slider drawn from two skin images: a channel stretched to the control's width and
// a thumb whose magenta pixels are left out. Positions are 64-bit, so millisecond positions of
// long recordings survive; the parent hears of a new position through the two scroll signals.
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <string>

// The thumb's left edge for a position: (position - minimum) x travel / (maximum - minimum); the
// left end when the range is empty.
int64_t SliderThumbOffset(int64_t position, int64_t minimum, int64_t maximum, int64_t travel);
// The position for the thumb's left edge; the minimum when there is no travel.
int64_t SliderPositionAt(int64_t thumbLeft, int64_t minimum, int64_t maximum, int64_t travel);

class CSpSilderCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CSpSilderCtrl(QWidget* parent = nullptr);

  // Takes the sizes from the skin images (0 x 0 for a missing one), then lays out again.
  void SetBitmaps(const std::wstring& channelKey, const std::wstring& thumbKey);
  // Thumb to the left end, range 0 to the control's height, position 0. Callers set the range
  // after the images.
  void RecalcLayout();
  // A maximum of 0 means 10.
  void SetRange(int64_t minimum, int64_t maximum);
  // Ignored while dragging; clamped into the range.
  void SetPos(int64_t value);
  // The position the thumb shows.
  int64_t GetPos();
  bool IsDragging() const { return dragging_; }
  // Ends a drag without notice (the mouse was taken away).
  void CancelMode();

  QRect thumbRect() const { return thumb_; }
  int64_t minimum() const { return minimum_; }
  int64_t maximum() const { return maximum_; }
  int travel() const { return travel_; }

 signals:
  // Sent in this order for each new position the user chose.
  void HorizontalScroll(qint64 position);
  void VerticalScroll(qint64 position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceThumb(int x);
  void Notify();

  std::wstring channelKey_;
  std::wstring thumbKey_;
  QRect thumb_{0, 0, 25, 25};
  int thumbWidth_ = 25;
  int thumbHeight_ = 25;
  int channelWidth_ = 0;
  int channelHeight_ = 0;
  int travel_ = 0;
  int dragOffset_ = 0;
  bool dragging_ = false;
  int64_t minimum_ = 0;
  int64_t maximum_ = 100;
  int64_t position_ = 0;
};
