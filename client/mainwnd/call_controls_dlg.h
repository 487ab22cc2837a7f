#pragma once
// The main dialog's side of the call controls: the dial bar's widgets and buttons, the host the
// call controls reach the dialog through, and the focus rules of the dial bar as an event filter
// on the dialog and the bar.
#include <QObject>

#include <functional>
#include <string>

#include "mainwnd/call_controls.h"

class CLindroDlg;
class SkinnedEdit;

class DialBarControls final : public QObject, public ICallControlsHost {
 public:
  explicit DialBarControls(CLindroDlg& dialog);
  ~DialBarControls() override;

  CallControls& controls() { return controls_; }
  // The record button is shown (or doubles as the redial button).
  bool recordButtonShown() const { return recordButton_; }

  // The bar's character set, change notice and focus filter; the call and record buttons'
  // commands.
  void Attach(SkinnedEdit& bar);
  // Applies the row's layout to the dialog's controls.
  void Apply(const dialbar::Layout& layout);

  // ICallControlsHost
  LindroLogicObserver* Observer() override;
  IMainDialogFace& Face() override;
  Logic::Phone::Driver::DeviceCapability Capability() override;
  void ShowHomeModule() override;
  void FocusDialBar() override;
  std::wstring LastDialedNumber() override;
  std::wstring MeetingNumber() override;
  bool& MeetingActive() override;
  bool RunBatchDialManager() override;
  bool RunInternalDial() override;

  // The dialogs behind the batch-dial and internal-dial buttons; without one, its button is not
  // made.

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SkinnedEdit* Bar() const;

  CLindroDlg& dialog_;
  CallControls controls_;
  bool recordButton_ = false;
};
