#pragma once
// The program's message box: the skinned dialog behind ShowMessageBox (app/message_box.h). Its
// buttons, icon and default button come from the standard style flag word; a countdown can answer
// for the user.
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "ui/layout/message_box_rules.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"

class SkinnedTextEdit;

class CGenMsgBox : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 125;
  static constexpr int kTextControlId = 1222;
  static constexpr int kIconX = 15;
  static constexpr int kIconY = 36;
  static constexpr int kIconSize = 32;

  // The clock runs the countdown; tests pass a virtual one.
  CGenMsgBox(const std::wstring& text, const std::wstring& caption, uint32_t type, QWidget* parent,
             msgbox_rules::SteadyClock clock = msgbox_rules::RealSteadyClock());
  ~CGenMsgBox() override;

  // When not 0, the button with this id is the default whatever the type says.
  void SetDefaultButtonId(int id) { defaultButtonId_ = id; }
  // Arms the countdown that ends the box with the button's id; 0 as the id does nothing. Before
  // the box is shown the deadline counts from the moment it is.
  void SetTimeout(int buttonId, int64_t seconds);
  // One tick of the countdown's one-second timer.
  void OnCountdownTick();
  bool CountdownTicking() const { return timer_.isActive(); }

  // Modal; the id of the button that ended the box.
  int RunModal() { return exec(); }

  const std::wstring& Text() const { return text_; }
  uint32_t Type() const { return type_; }
  SkinnedTextEdit* TextControl() const { return textControl_; }
  // The buttons, left to right (created when the box is first shown).
  const std::vector<QPointer<SkinnedButton>>& Buttons() const { return buttons_; }
  SkinnedButton* Button(int id) const;
  msgbox_rules::Icon IconKind() const { return msgbox_rules::IconOf(type_); }

  void reject() override;

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOut();
  std::vector<int> ButtonIds() const;
  QPixmap IconPixmap() const;

  std::wstring text_;
  uint32_t type_;
  int defaultButtonId_ = 0;
  msgbox_rules::Countdown countdown_;
  QTimer timer_;
  bool initialised_ = false;
  bool defaultChosen_ = false;
  SkinnedTextEdit* textControl_ = nullptr;
  std::vector<QPointer<SkinnedButton>> buttons_;
};

// The presenter ShowMessageBox uses in the program: a CGenMsgBox over the parent. Callers in the
// user interface pass their window as a QWidget* (static_cast<QWidget*>(this)), or none.
class SkinnedMessageBoxPresenter : public IMessageBoxPresenter {
 public:
  int Show(PromptParent parent, const std::wstring& text, const std::wstring& caption, uint32_t style) override;
};

// Makes the skinned message box the program's.
void InstallSkinnedMessageBox();
