#pragma once
// The incoming-call popup: a small frameless tool window at the bottom right of the desktop that
// shows who is calling. It never takes the keyboard focus: it is shown without activation and
// does not accept focus. Its two timers run on a message window: 1 hides it 500 ms after the
// number line went, 2 watches whether the mouse still rests on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mainwnd/caller_display.h"
#include "mainwnd/rules/phone_status.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "platform/msgwin/msgwin.h"
#include "ui/skinned_dialog.h"

class IncomingCallDlg final : public SkinnedDialog,
                              public ICallerDisplay,
                              public IPhoneStatusOwner,
                              public IPaintedTexts,
                              public PhoneStatusImpl {
 public:
  static constexpr int kTemplateId = 103;
  static constexpr std::uintptr_t kTimerHide = 1;
  static constexpr std::uintptr_t kTimerHover = 2;
  static constexpr std::uint32_t kHideDelayMs = 500;
  static constexpr std::uint32_t kHoverPollMs = 100;

  // What the popup asks of its surroundings; empty members take the program's own.
  struct Environment {
    // Whether the current device has a handset.
    std::function<bool()> deviceHasHandset;
    // Whether the mouse cursor lies in the popup's client area.
    std::function<bool()> cursorInside;
    // "sp_showsmallwinoncallin".
    std::function<bool()> showOnCallIn;
    // The start-up password check has passed.
    std::function<bool()> startupCheckPassed;
  };

  // The timers run on the loop.
  explicit IncomingCallDlg(platform::msgwin::MessageLoop& loop, Environment environment = {});
  ~IncomingCallDlg() override;

  // Makes the window (a tool window of its own, hidden) without showing it.
  void Create();

  // The number loses its virtual-number prefix.
  void SetCallState(int32_t incomingKind, const std::string& number);
  // ICallerDisplay: the line state is not the popup's business.
  void SetCard(const CardInfo* card) override { PhoneStatusImpl::SetCard(card); }
  void SetCallRegister(const CallRegister* entry) override { PhoneStatusImpl::SetCallRegister(entry); }
  void SetCallState(int32_t, int32_t incomingKind, const std::string& number) override {
    SetCallState(incomingKind, number);
  }
  void SetStatusTexts(const std::wstring& text1, const std::wstring& text2) override {
    PhoneStatusImpl::SetStatusTexts(text1, text2);
  }

  void Refresh() override;
  std::wstring GetTitle() const override;
  bool ShowNumberLine() const override;

  int32_t incomingKind() const { return incomingKind_; }
  bool mouseInside() const { return mouseInside_; }
  bool dialogOpen() const { return dialogOpen_; }
  bool shownForCall() const { return shown_; }
  SkinnedButton* viewCardButton() const { return viewCardButton_; }
  SkinnedButton* duvozNoteButton() const { return duvozNoteButton_; }
  // Where the lines are drawn (control 3072).
  QRect TextArea() const;

  // The first mouse move inside: the popup stays while the mouse rests on it.
  void OnMouseInside();

  // IPhoneStatusOwner
  bool IsOwnerVisible() const override { return isVisible(); }
  QWidget* OwnerWidget() override { return this; }
  void SetButtonStates(bool viewCardEnabled, bool duvozNoteEnabled) override;
  void InvalidateText() override;

  // IPaintedTexts: the lines.
  std::vector<PaintedText> PaintedTexts() const override;

  // Enter and Escape: the popup hides.
  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;
  void BeforeButtonDialog() override;
  void AfterButtonDialog() override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::vector<PhoneStatusLineBox> LineBoxes() const;
  platform::msgwin::LResult OnTimer(std::uintptr_t timerId);
  void HideNow();
  void MoveToCorner();

  Environment environment_;
  std::unique_ptr<platform::msgwin::MessageWindow> timers_;
  int32_t incomingKind_ = 0;
  bool mouseInside_ = false;
  bool dialogOpen_ = false;
  bool shown_ = false;
  SkinnedButton* viewCardButton_ = nullptr;
  SkinnedButton* duvozNoteButton_ = nullptr;
  QWidget* textArea_ = nullptr;
};
