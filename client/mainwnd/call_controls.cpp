/*
 * Turns a wish to dial, redial, record or run a row button into calls on the phone logic, after
 * checking the line through the observer the host supplies. A dial first passes Refused, then goes
 * to the line through PutThrough or, while the line is still being released, is stored as the
 * pending number. OnLineReleased and the pending-dial timer later carry a stored number to
 * PutThrough. The dialing entries return false when refused, and the reason is asked for
 * separately, from the line's state at that time. The free functions at the end forward to the one
 * registered CallControls.
 */
#include "mainwnd/call_controls.h"

#include "app/language.h"
#include "app/message_box.h"
#include "app/number_part.h"
#include "app/text.h"
#include "logic/driver/phone_logic_parameters.h"
#include "mainwnd/logic_observer.h"
#include "shell/main_dialog_face.h"
#include "ui/layout/list_pager.h"

namespace {

using Observer = Logic::IPhoneLogicObserver;
using Logic::Phone::NumberPart;

// Not owned: whoever registers controls here must take them out again before they are destroyed.
CallControls* g_callControls = nullptr;

// Leading and trailing white space off a narrow number.
std::string Trimmed(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(space);
  // Text of nothing but white space ends here, since substr from npos would throw. Otherwise " 12
  // " gives first 1 and last 2, so a length of 2.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// Any one of three states refuses a dial: an incoming call, a line that is off hook without the
// program using it, or a flash in progress. PutThrough relies on this check, because past it the
// line is either on hook or in the program's use.
bool CallControls::Refused(LindroLogicObserver& observer) {
  return observer.IncomingKind() != Observer::IncomingIdle || !(observer.OnHook() || observer.SelfLineUsing()) ||
         observer.logic().IsFlashing();
}

// Refusal is tested before the empty number, so an empty number gives false while a call comes in
// and true otherwise. An empty number leaves a waiting dial and the count of accepted dials
// untouched.
bool CallControls::DialNumber(const std::string& number, int32_t tag) {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || Refused(*observer)) return false;
  if (number.empty()) return true;
  if (observer->logic().IsLineReleasing()) {
    WaitForLineRelease(number, tag);
  } else {
    // (The line came back before a dial that waited for it went: this one replaces it.)
    if (!pendingNumber_.empty()) EndPendingDial();
    // An older dial handed to the line must not come back at the next release once this one has
    // replaced it.
    handedNumber_.clear();
    if (!PutThrough(observer, number, tag)) return false;
  }
  // Counted here and not in PutThrough, so a dial that waits is counted when it is accepted and
  // not again when the timer sends it.
  ++acceptedDials_;
  return true;
}

// Takes the observer as a pointer because it may have to be fetched again after the box. False
// means that the wait for the line failed and nothing was dialled.
bool CallControls::PutThrough(LindroLogicObserver* observer, const std::string& number, int32_t tag) {
  if (observer->OnHook()) {
    if (!host_.Capability().hasHandset && observer->LineState() != Observer::LineTalking) {
      FaceBoxRequest request;
      request.text = Translate("Please hook off the line before dialing.");
      request.caption = Translate("Waiting For Line Using");
      // One button, result 3, so that the observer's end with 1 stays apart from it.
      request.style = msgbox::kIconInformation | 8;
      request.timeoutResult = kLineWaitGivenUp;
      request.timeoutSeconds = kLineWaitSeconds;
      // RunBox returns only when the box has ended. Meanwhile the observer holds the box, so that
      // it can end it with result 1 once the line is taken; the button and the 8-second time-out
      // both give 3.
      const int result = host_.Face().RunBox(request, [this](IOpenBox* box) {
        if (LindroLogicObserver* current = host_.Observer()) current->SetLineWaitBox(box);
      });
      // The program may have ended its phone logic while the box was open.
      observer = host_.Observer();
      if (!observer) return false;
      // The box is gone by now, so the observer must not keep its pointer.
      observer->SetLineWaitBox(nullptr);
      if (result != kLineWaitLineTaken) return false;
    }
    observer->logic().HookOff();
    observer->Dial(number, tag);
  } else if (observer->SelfLineUsing()) {
    // A flash before the digits.
    observer->Dial("F" + number, tag);
  }
  host_.ShowHomeModule();
  return true;
}

// Chooses between a new call and the call in progress. With the line on hook, waiting for its
// first digits or being released, the number takes the DialNumber path; otherwise it is sent into
// the current call as a further part and does not count as an accepted dial.
bool CallControls::DialListNumber(const std::string& number, int32_t tag) {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || Refused(*observer)) return false;
  // (With the line just let go there is no call to send the number into.)
  if (observer->OnHook() || observer->WaitingFirstInput() || observer->logic().IsLineReleasing())
    return DialNumber(number, tag);
  if (number.empty()) return true;
  host_.ShowHomeModule();
  NumberPartQueue parts = NumberPartQueue::MakeSingle(NumberPart(NumberPart::FurtherPart, number));
  // The tag travels with the whole queue, so the card's id reaches the phone logic here as well.
  parts.set_tag(tag);
  observer->logic().Dial(parts);
  return true;
}

bool CallControls::DialExtensionNumber(const std::string& number) {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || Refused(*observer)) return false;
  if (number.empty()) return true;
  host_.ShowHomeModule();
  observer->logic().Dial(NumberPartQueue::MakeSingle(NumberPart(NumberPart::TransferPart, number)));
  return true;
}

// Only fills in the dial text and brings the window to the front; the user still has to start the
// call. The comparison relies on the order of the line states: those up to LineIdle are accepted,
// those above it are refused.
bool CallControls::PreDialNumber(const std::string& number) {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || observer->LineState() > Observer::LineIdle) return false;
  if (number.empty()) return true;
  IMainDialogFace& face = host_.Face();
  face.WriteDialText(AnsiToWide(number));
  face.MoveDialCaretToEnd();
  face.BringToFront();
  return true;
}

void CallControls::Redial() {
  const std::string number = UpperAnsiCopy(host_.LastDialedNumber());
  if (!number.empty()) {
    if (!DialNumber(number, 0)) TellWhyNotDialled();
  } else
    ShowBox(MessageId("No called number in history, cannot redial"), MessageId("Notice"), msgbox::kIconInformation);
}

// The order of the tests decides what one press does: an incoming call is answered first, then an
// on-hook line is lifted or dialled, and last a hands-free call is hung up. Off hook without
// hands-free, the press does nothing.
void CallControls::OnMainCallButton() {
  host_.FocusDialBar();
  IMainDialogFace& face = host_.Face();
  const std::wstring text = face.ReadDialText();
  LindroLogicObserver* observer = host_.Observer();
  if (!observer) return;
  if (observer->IncomingHandling()) {
    observer->logic().Answer();
  } else if (observer->OnHook()) {
    if (text.empty()) {
      observer->logic().HookOff();
    } else {
      const std::string number = UpperAnsiCopy(text);
      face.WriteDialText(L"");
      DialNumber(Trimmed(number), 0);
    }
  } else if (observer->HandFree()) {
    observer->logic().HangUp();
  }
}

// One button with three meanings: stop a running recording, redial when there is no separate
// redial button and nothing can be recorded, or else ask for a recording to start.
void CallControls::OnRecordButton() {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer) return;
  if (observer->LineRecording())
    PostCommand(CommandWantRecordingStop);
  else if (!host_.Face().HasSeparateRedialButton() && !observer->Recordable())
    Redial();
  else
    PostCommand(CommandWantRecordingStart);
}

void CallControls::OnRowCommand(int id) {
  switch (id) {
    case dialbar::kMeetingButton:
      // The same button starts the meeting call on an idle line and ends it later. On a line that
      // is not idle it hangs up only while the meeting flag is set, so another call is left alone.
      if (IsLineIdle()) {
        const std::string number = Trimmed(UpperAnsiCopy(host_.MeetingNumber()));
        // Only a meeting call that was put through counts: nothing else may be quit as one.
        host_.MeetingActive() = !number.empty();
        if (!DialNumber(number, 0)) {
          host_.MeetingActive() = false;
          TellWhyNotDialled();
        }
      } else if (host_.MeetingActive()) {
        if (LindroLogicObserver* observer = host_.Observer()) observer->logic().HangUp();
      }
      break;
    case dialbar::kBatchDialButton:
      host_.RunBatchDialManager();
      break;
    case dialbar::kInternalDialButton:
      host_.RunInternalDial();
      break;
    case dialbar::kRedialButton:
      Redial();
      break;
    default:
      break;
  }
}

// Only growth by exactly one character counts as typing. With "12" before and "123" now, "3" is
// sent as a digit and the text returns to "12"; a deletion or a longer paste is kept as it is.
std::wstring CallControls::OnDialBarChange(const std::wstring& previous, const std::wstring& current) {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || !observer->SelfLineUsing() || current.size() != previous.size() + 1) return current;
  observer->logic().Dial(
      NumberPartQueue::MakeSingle(NumberPart(NumberPart::Digits, UpperAnsiCopy(current.substr(current.size() - 1)))));
  IMainDialogFace& face = host_.Face();
  face.WriteDialText(previous);
  host_.FocusDialBar();
  face.MoveDialCaretToEnd();
  return previous;
}

// Overwrites a number that already waits and starts the time limit afresh, so the latest dial
// wins.
void CallControls::WaitForLineRelease(const std::string& number, int32_t tag) {
  pendingNumber_ = number;
  pendingTag_ = tag;
  handedNumber_.clear();
  ArmPendingDial(kPendingDialLimitMs, true);
  // The status text on Home says what waits.
  host_.ShowHomeModule();
  // Run at once, so that the waiting text does not appear only at the timer's next turn.
  host_.Face().RunTimerNow(facetimer::kStatusTexts);
}

// One timer serves two purposes: the 3000 ms limit and the 1 ms step after a release. The flag
// tells OnPendingDialTimer which of them fired.
void CallControls::ArmPendingDial(uint32_t milliseconds, bool limit) {
  pendingAtLimit_ = limit;
  host_.Face().KillTimer(facetimer::kPendingDial);
  host_.Face().SetTimer(facetimer::kPendingDial, milliseconds);
}

// Leaves pendingAtLimit_ alone, because ArmPendingDial sets it before the timer can run again.
void CallControls::EndPendingDial() {
  pendingNumber_.clear();
  pendingTag_ = 0;
  host_.Face().KillTimer(facetimer::kPendingDial);
  host_.Face().RunTimerNow(facetimer::kStatusTexts);
}

// (Dialled from the window's timer, not from inside the phone logic's own turn.)
void CallControls::OnLineReleased() {
  // The handset lifted and put down again before the dial put through on its line began: the
  // dial goes out once the line is free, as it would have without the handset.
  LindroLogicObserver* observer = host_.Observer();
  // A newer waiting number takes precedence, and the handed number returns only if the phone logic
  // confirms that this release dropped it. Otherwise a call already made would be dialled twice.
  if (pendingNumber_.empty() && !handedNumber_.empty() && observer && observer->logic().IsPcDialDroppedByRelease()) {
    pendingNumber_ = handedNumber_;
    pendingTag_ = handedTag_;
  }
  // Cleared in either case: a handed number is good for one release only.
  handedNumber_.clear();
  if (!pendingNumber_.empty()) ArmPendingDial(1, false);
}

void CallControls::OnPendingDialTimer() {
  LindroLogicObserver* observer = host_.Observer();
  if (pendingNumber_.empty() || !observer) {
    EndPendingDial();
    return;
  }
  // Let go again meanwhile: the end of that release is awaited in turn, up to the limit.
  if (observer->logic().IsLineReleasing() && !pendingAtLimit_) {
    // Reached only after the 1 ms step. When the limit itself has run out, the test above fails
    // and the dial goes out even though the line is still being released.
    ArmPendingDial(kPendingDialLimitMs, true);
    return;
  }
  // Copied first because EndPendingDial empties both. Ending the wait before the dial also keeps
  // the timer from sending the number again while PutThrough has its box open.
  const std::string number = pendingNumber_;
  const int32_t tag = pendingTag_;
  EndPendingDial();
  // Dialled as it would have been on a free line (or, when the line was taken again meanwhile,
  // on the line in use); refused like any dial while a call rings.
  if (Refused(*observer)) return;
  // Read before PutThrough, which may itself take the line and so change the answer. Only a dial
  // sent behind a flash on a line already in use is remembered as handed.
  const bool lineInUse = observer->SelfLineUsing();
  if (PutThrough(observer, number, tag) && lineInUse) {
    handedNumber_ = number;
    handedTag_ = tag;
  }
}

bool CallControls::DialWaitsForLine() {
  if (!pendingNumber_.empty()) return true;
  LindroLogicObserver* observer = host_.Observer();
  return !handedNumber_.empty() && observer && observer->logic().IsPcDialDroppedByRelease();
}

// Not the opposite of IsLineIdle: without an observer or an active device both are false.
bool CallControls::IsPhoneBusy() {
  LindroLogicObserver* observer = host_.Observer();
  return observer && observer->DeviceActive() && observer->LineState() != Observer::LineIdle;
}

bool CallControls::IsLineIdle() {
  LindroLogicObserver* observer = host_.Observer();
  return observer && observer->DeviceActive() && observer->LineState() == Observer::LineIdle;
}

bool CallControls::EnsurePhoneIdle() {
  LindroLogicObserver* observer = host_.Observer();
  // Without phone logic there is no call to protect, so the caller may go on.
  if (!observer) return true;
  if (!observer->GetCallRegister() && !observer->GetCallRecording() && !observer->CallerCard() &&
      observer->LineState() <= Observer::LineIdle)
    return true;
  ShowBox(MessageId("System busy"), MessageId("Notice"), msgbox::kIconExclamation);
  return false;
}

TextId CallControls::CannotDialReason() {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || !observer->DeviceActive())
    return MessageId("No device connected, please check hardware installation");
  if (Refused(*observer)) return MessageId("Device busy, cannot dial now");
  return {};
}

std::wstring CallControls::NotDialledText() {
  LindroLogicObserver* observer = host_.Observer();
  if (!observer || !observer->DeviceActive())
    return Translate("No device connected, please check hardware installation");
  // A call somebody answered and holds is the line in use, though it rang.
  const bool held = observer->LineState() == Observer::LineTalking;
  // A call is handled until the ring time-out after its last ring, also once the caller gave up.
  if (!held && (observer->IncomingKind() != Observer::IncomingIdle || observer->IncomingHandling())) {
    // Milliseconds rounded up to whole seconds, so the user is not told too short a wait: 4500
    // becomes 5499 / 1000 = 5, while 4000 stays 4.
    const int64_t seconds = (CurrentPhoneLogicParameters().incomingNumberWait + 999) / 1000;
    return FillFormat(Translate("Nothing was dialled: a call is coming in, or its last ring was less than %d seconds "
                                "ago. Dial again once it has not rung for %d seconds."),
                      {seconds, seconds});
  }
  if (IsPhoneBusy() || Refused(*observer))
    return Translate("Nothing was dialled: the line is in use. Hang up, then dial again.");
  return {};
}

// Asks for the reason after the refusal, so the line may have changed meanwhile; with no reason
// left, no box appears.
void CallControls::TellWhyNotDialled() {
  const std::wstring text = NotDialledText();
  if (text.empty()) return;
  FaceBoxRequest request;
  request.text = text;
  request.caption = Translate("Notice");
  request.style = msgbox::kIconInformation;
  host_.Face().RunBox(request, [](IOpenBox*) {});
}

bool CallControls::EnsureCanDial() {
  const TextId reason = CannotDialReason();
  if (reason.empty()) return true;
  ShowBox(reason, MessageId("Error"), msgbox::kIconExclamation);
  return false;
}

bool CallControls::PostCommand(int32_t code) {
  LindroLogicObserver* observer = host_.Observer();
  return observer && observer->logic().PostCommand({code, 0});
}

void CallControls::ShowBox(TextId text, TextId caption, uint32_t style) {
  FaceBoxRequest request;
  request.text = Translate(text);
  request.caption = Translate(caption);
  request.style = style;
  host_.Face().RunBox(request, [](IOpenBox*) {});
}

CallControls* GetCallControls() { return g_callControls; }
void SetCallControls(CallControls* controls) { g_callControls = controls; }

bool DialListNumber(const std::string& number, int32_t tag) {
  return g_callControls && g_callControls->DialListNumber(number, tag);
}
bool DialExtensionNumber(const std::string& number) {
  return g_callControls && g_callControls->DialExtensionNumber(number);
}
bool PreDialNumber(const std::string& number) { return g_callControls && g_callControls->PreDialNumber(number); }
// Unlike the dialing entries this answers true without controls, since then no call is known that
// could be disturbed.
bool EnsurePhoneIdle() { return !g_callControls || g_callControls->EnsurePhoneIdle(); }
bool EnsureCanDial() {
  if (g_callControls) return g_callControls->EnsureCanDial();
  ShowMessageBox(PromptParent{}, Translate("No device connected, please check hardware installation"),
                 Translate("Error"), msgbox::kIconExclamation);
  return false;
}
bool PostWantPlayStart() { return g_callControls && g_callControls->PostCommand(CommandWantPlayStart); }
bool PostWantPlayStop() { return g_callControls && g_callControls->PostCommand(CommandWantPlayStop); }
bool PostRecordingOn() { return g_callControls && g_callControls->PostCommand(CommandRecordingOn); }
bool PostRecordingOff() { return g_callControls && g_callControls->PostCommand(CommandRecordingOff); }
