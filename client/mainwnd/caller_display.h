#pragma once
// A window that shows who is on the line: the caller panel of a module view and the incoming-call
// popup. The phone-logic observer feeds it the call; the main window's status texts feed it the
// two running texts.
#include <cstdint>
#include <string>

class CardInfo;
class CallRegister;

class ICallerDisplay {
 public:
  // The caller's card; null when none is known. Not owned.
  virtual void SetCard(const CardInfo* card) = 0;
  // The call-log entry of the current call; null when none. Not owned.
  virtual void SetCallRegister(const CallRegister* entry) = 0;
  // The line state and the incoming kind as the observer mirrors them (Logic::IPhoneLogicObserver's
  // LineState and IncomingState), with the call's number (ANSI code page). The popup reads only
  // the kind and the number.
  virtual void SetCallState(int32_t lineState, int32_t incomingKind, const std::string& number) = 0;
  // The talking and recording texts of the main window; empty when none.
  virtual void SetStatusTexts(const std::wstring& text1, const std::wstring& text2) = 0;

 protected:
  ~ICallerDisplay() = default;
};
