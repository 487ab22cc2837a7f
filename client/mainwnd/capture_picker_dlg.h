#pragma once
// The small topmost window that lists the numbers a capture found, beside the point where the
// capture happened. It never takes the focus from the program the user works in; a click on a
// number opens that number's menu. Its closing rules and commands live in screen_capture.h.
#include <QDialog>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwnd/rules/screen_capture.h"

class QMenu;
class QTimer;
class NotifyingLabel;

// What the picker's commands reach; empty ones do nothing (false).
struct CapturePickerServices {
  // Dialing is possible now; the line is idle or inactive.
  std::function<bool()> canDial;
  std::function<bool()> lineFree;
  std::function<bool(const std::string& number)> dial;
  std::function<bool(const std::string& number)> preDial;
  std::function<void(const std::string& number)> copy;
  std::function<void(const std::string& number)> openCard;
  // The cursor in screen coordinates; null: the mouse's.
  std::function<QPoint()> cursor;
};

class PhoneNumberCapturePicker final : public QDialog,
                                       private capturepicker::IPickerTimers,
                                       private capturepicker::IPickerActions {
 public:
  PhoneNumberCapturePicker(std::vector<std::string> numbers, CapturePickerServices services);
  ~PhoneNumberCapturePicker() override;

  // The labels, the size and the timers; a window of its own (the desktop is its parent).
  void CreateModeless();
  // Beside the square round the point, topmost, without taking the focus.
  void ShowBeside(QPoint point);

  const std::vector<std::string>& numbers() const { return numbers_; }
  int leaveState() const { return rules_.leaveState(); }
  bool closing() const { return closing_; }
  // A click on number i's label (8192 + 5 x i) or its menu item k (that id + k).
  void OnCommand(int id);
  // A timer's expiry (the window's timers call it; tests too).
  void OnTimer(uintptr_t id);
  bool timerActive(uintptr_t id) const;
  // Closes it now (a new capture, the program's end).
  void Destroy() { Close(); }
  // The menu of number i, filled as it is shown.
  void FillMenu(QMenu& menu, size_t index);
  // Told once when the picker closes.
  std::function<void()> closed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Neither Enter nor Escape ends it: it goes by its own rules.
  void reject() override {}

 private:
  // IPickerTimers
  void ArmTimer(uintptr_t id, uint32_t milliseconds) override;
  void KillTimer(uintptr_t id) override;
  void Close() override;
  // IPickerActions
  void ShowMenuBelowLabel(size_t index) override;
  bool DialNumber(const std::string& number) override;
  bool PreDialNumber(const std::string& number) override;
  void CopyNumber(const std::string& number) override;
  void OpenCard(const std::string& number) override;

  void ShowMenuAt(size_t index, QPoint global);

  std::vector<std::string> numbers_;
  CapturePickerServices services_;
  std::vector<NotifyingLabel*> labels_;
  std::map<uintptr_t, QTimer*> timers_;
  capturepicker::LeaveRules rules_{*this};
  bool closing_ = false;
};
