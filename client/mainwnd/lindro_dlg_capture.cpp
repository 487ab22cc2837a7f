// The main dialog's screen number capture: the capture itself (a selection or the hot key), the
// switch button and the picker of the numbers found.
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include "app/clipboard.h"
#include "app/settings.h"
#include "app/text.h"
#include "mainwnd/call_controls_dlg.h"
#include "mainwnd/capture_picker_dlg.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/rules/screen_capture.h"
#include "media/phone_number.h"
#include "ui/skinned_button.h"

class ScreenCaptureLink final : public IScreenCaptureHost {
 public:
  explicit ScreenCaptureLink(CLindroDlg& dialog) : dialog_(dialog), capture_(*this) {}
  ~ScreenCaptureLink() override { ClosePicker(); }

  ScreenNumberCapture& capture() { return capture_; }
  PhoneNumberCapturePicker* picker() const { return picker_; }

  ScreenCaptureSwitches Switches() override {
    const SettingsRecord& settings = CurrentSettings();
    return {dialog_.switches().textCapture, settings.sp_textcapturemouse, settings.sp_textcapturemousectrl,
            settings.sp_textcapturehotkey};
  }
  std::unique_ptr<platform::textcapture::ITextCapture> MakeTextCapture() override {
    const auto& factory = dialog_.services_.textCapture;
    return factory ? factory() : platform::textcapture::MakeQtTextCapture();
  }
  void ShowCaptureLook(const FlagLook& look) override {
    auto* button = dynamic_cast<SkinnedButton*>(dialog_.control(kCommandScreenCapture));
    if (!button) return;
    dialog_.SetTooltip(kCommandScreenCapture, look.tooltip);
    button->SetSkinKey(look.image);
    button->update();
  }
  bool CtrlDown() override { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }
  LayoutPoint CursorPos() override {
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
  }
  int PickerLeaveState() override { return picker_ && !picker_->closing() ? picker_->leaveState() : -1; }
  void ShowPicker(const std::vector<std::string>& numbers, LayoutPoint point) override {
    ClosePicker();
    CapturePickerServices services;
    CLindroDlg* dialog = &dialog_;
    services.canDial = [dialog] { return dialog->dialBarControls().controls().CannotDialReason().empty(); };
    services.lineFree = [dialog] {
      const LindroLogicObserver* observer = dialog->logicObserver();
      return observer && observer->LineState() <= Logic::IPhoneLogicObserver::LineIdle;
    };
    services.dial = [dialog](const std::string& number) { return dialog->DialNumber(number, 0); };
    services.preDial = [dialog](const std::string& number) {
      return dialog->dialBarControls().controls().PreDialNumber(number);
    };
    services.copy = [dialog](const std::string& number) { CopyTextToClipboard(AnsiToWide(number), dialog); };
    services.openCard = [dialog](const std::string& number) { CardDialogRegistry::NewCard(number, dialog, 0); };
    auto* picker = new PhoneNumberCapturePicker(numbers, std::move(services));
    picker_ = picker;
    picker->closed = [this, picker] {
      if (picker_ == picker) picker_ = nullptr;
    };
    picker->CreateModeless();
    picker->ShowBeside(QPoint(point.x, point.y));
  }
  void ClosePicker() override {
    if (!picker_) return;
    PhoneNumberCapturePicker* picker = picker_;
    picker_ = nullptr;
    picker->closed = nullptr;
    picker->Destroy();
  }
  std::vector<std::string> FindNumbers(const std::wstring& text, int64_t position, bool cut) override {
    return GetPhoneNumberAX().FindNumbersInText(text, position, cut);
  }

 private:
  CLindroDlg& dialog_;
  ScreenNumberCapture capture_;
  QPointer<PhoneNumberCapturePicker> picker_;
};

void CLindroDlg::ScreenCaptureLinkDeleter::operator()(ScreenCaptureLink* link) const { delete link; }

void CLindroDlg::SetScreenCapture(bool on) {
  if (!screenCapture_) screenCapture_.reset(new ScreenCaptureLink(*this));
  screenCapture_->capture().SetScreenCapture(on);
}

void CLindroDlg::OnToggleScreenCapture() { SetScreenCapture(!screenCaptureOn()); }

void CLindroDlg::OnTextCaptured() {
  if (screenCapture_) screenCapture_->capture().OnTextCaptured();
}

void CLindroDlg::OnHotKey(int id) {
  if (screenCapture_) screenCapture_->capture().OnHotKey(id);
}

void CLindroDlg::CaptureAtCursor() {
  if (screenCapture_) screenCapture_->capture().CaptureAtCursor();
}

bool CLindroDlg::CaptureAtPoint(QPoint point) {
  return screenCapture_ && screenCapture_->capture().CaptureAtPoint({point.x(), point.y()});
}

bool CLindroDlg::screenCaptureOn() const { return screenCapture_ && screenCapture_->capture().on(); }

PhoneNumberCapturePicker* CLindroDlg::capturePicker() const {
  return screenCapture_ ? screenCapture_->picker() : nullptr;
}
