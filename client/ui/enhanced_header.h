#pragma once
// The header of the enhanced report list: painted from the skin (background, text colour, a border
// line after each column), optionally of a fixed height, and never resized or reordered with the
// mouse: a click or double click on it is reported instead, with the column under the mouse.
#include <QHeaderView>
#include <string>

class CEnhancedHeaderCtrl : public QHeaderView {
  Q_OBJECT

 public:
  // The header's sections are its key (unless it is "list.header"), then "list.header".
  explicit CEnhancedHeaderCtrl(const std::wstring& skinKey = L"", QWidget* parent = nullptr);

  const std::wstring& SkinKey() const { return skinKey_; }
  void SetSkinKey(const std::wstring& key);
  // A fixed height in pixels (0: the style's); the list below is laid out again.
  void SetHeight(int pixels);
  int FixedHeight() const { return height_; }
  // The first column whose rectangle holds the point (header coordinates), or -1.
  int ColumnFromPoint(const QPoint& point) const;
  // A column's rectangle in header coordinates.
  QRect ColumnRect(int column) const;

  QSize sizeHint() const override;

 signals:
  // Posted to the list: kHeaderClick or kHeaderDoubleClick, and the column under the mouse.
  void headerClick(int code, int column);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Post(int code, const QPoint& point);

  std::wstring skinKey_;
  int height_ = 0;
  bool buttonDown_ = false;
};
