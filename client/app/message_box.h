#pragma once
// The program's message box as the code outside the user interface sees it: the standard style
// flag word (button set, icon, default button) and the standard result ids. The skinned message
// box plugs itself in as the presenter; tests plug in a scripted fake, so no test of logic ever
// opens a window.
#include <cstdint>
#include <memory>
#include <string>

using PromptParent = void*;

namespace msgbox {
// Button sets (low 4 bits of the style).
inline constexpr uint32_t kOk = 0x0;
inline constexpr uint32_t kOkCancel = 0x1;
inline constexpr uint32_t kAbortRetryIgnore = 0x2;
inline constexpr uint32_t kYesNoCancel = 0x3;
inline constexpr uint32_t kYesNo = 0x4;
inline constexpr uint32_t kRetryCancel = 0x5;
// Yes, "Yes to &all", No, "No to a&ll"; the second also Cancel.
inline constexpr uint32_t kYesAllNoAll = 0x6;
inline constexpr uint32_t kYesAllNoAllCancel = 0x7;
inline constexpr uint32_t kButtonMask = 0xF;
// Icons (bits 4-7).
inline constexpr uint32_t kIconHand = 0x10;  // also the error icon
inline constexpr uint32_t kIconError = 0x10;
inline constexpr uint32_t kIconQuestion = 0x20;
inline constexpr uint32_t kIconExclamation = 0x30;
inline constexpr uint32_t kIconWarning = 0x30;
inline constexpr uint32_t kIconAsterisk = 0x40;
inline constexpr uint32_t kIconInformation = 0x40;
inline constexpr uint32_t kIconMask = 0xF0;
// Default button (bits 8-11).
inline constexpr uint32_t kDefButton1 = 0x000;
inline constexpr uint32_t kDefButton2 = 0x100;
inline constexpr uint32_t kDefButton3 = 0x200;
inline constexpr uint32_t kDefButton4 = 0x300;
inline constexpr uint32_t kDefButtonMask = 0xF00;

// Result ids: the id of the button that ended the box.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdYesToAll = 10;
inline constexpr int kIdNoToAll = 11;
}  // namespace msgbox

class IMessageBoxPresenter {
 public:
  virtual ~IMessageBoxPresenter() = default;
  // Modal; the id of the button that ended the box.
  virtual int Show(PromptParent parent, const std::wstring& text, const std::wstring& caption, uint32_t style) = 0;
};

// The presenter of the process; nullptr removes it. Set once on the GUI thread at start-up.
void SetMessageBoxPresenter(std::shared_ptr<IMessageBoxPresenter> presenter);

// The program's message box. Without a presenter nothing can be asked: the text goes to the log
// (standard error) and the answer is Cancel, or OK for a box whose only button is OK.
int ShowMessageBox(PromptParent parent, const std::wstring& text, const std::wstring& caption, uint32_t style);
