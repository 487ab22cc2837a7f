#pragma once
// The call-log entry and the line recording of the current call, kept for the phone-logic observer.
// The observer calls the operations at the points of the call; the keeper owns the bookkeeping
// (the entry, the recording and its parts, the call and part times, the last recording error)
// and reaches back through ICallRecordHost for what belongs to the observer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CardInfo;
class CallRegister;
class Recording;
class IMainDialogFace;

// What the keeper needs of the observer.
class ICallRecordHost {
 public:
  // The card given with the call number; null when none.
  virtual const CardInfo* CallCard() const = 0;
  // The card resolved for the current number; the keeper sets it when it makes the entry.
  virtual const CardInfo* CallerCard() const = 0;
  virtual void SetCallerCard(const CardInfo* card) = 0;
  // Redraws the record button from the observer's state.
  virtual void UpdateRecordButton() = 0;
  // The main dialog: the status-text and recording-error timers, the home module.
  virtual IMainDialogFace& Face() = 0;
  // Tells the subscribed programs of an event (wide name, wide arguments).
  virtual void NotifySubscribers(const std::wstring& name, const std::vector<std::wstring>& arguments) = 0;

 protected:
  ~ICallRecordHost() = default;
};

class ICallRecordKeeper {
 public:
  // CallRegisterType: 0 missed, 1 answered, 2 dialled. RecordingType: 0 memo, 1 call recording.
  enum : int32_t { kCallMissed = 0, kCallAnswered = 1, kCallDialled = 2 };
  enum : int32_t { kRecordingMemo = 0, kRecordingCall = 1 };

  virtual ~ICallRecordKeeper() = default;

  // Makes the call's entry, or sets the type and number of the one there is.
  virtual void UpdateCallRegister(const std::string& number, int32_t type) = 0;
  // Sets the number of the call's entry again, with the card given for it (null: the card of the
  // number); nothing without an entry.
  virtual void SetCallNumber(const std::string& number, const CardInfo* card) = 0;
  // The talk began talkedMs before now (a call taken back within the line's release).
  virtual void StartCallTimer(int64_t talkedMs) = 0;
  virtual void StopCallTimer() = 0;
  // Starts a part of the line recording (a new recording when there is none).
  virtual void StartCallRecording(int32_t type) = 0;
  // Stops the part being recorded, if any.
  virtual void StopCallRecording() = 0;
  // The logic's line-recording report: true starts a part by the entry's type (missed: a memo,
  // answered or dialled: a call recording; nothing without an entry), false stops the part.
  virtual void OnLineRecordingChanged(bool on) = 0;
  // Completes the entry and the recording and forgets both; nothing without an entry.
  virtual void EndCall() = 0;
  // The entry EndCall ended last (until another call begins) was dialled as this number after all.
  virtual void CorrectEndedCall(const std::string& number, const CardInfo* card) = 0;
  // The device went away during a call: the running part stops and the call ends, its recording
  // kept.
  virtual void OnDeviceLost() = 0;

  // What the observer and the main window read.
  virtual CallRegister* GetCallRegister() const = 0;
  virtual Recording* GetCallRecording() const = 0;
  virtual const std::vector<std::wstring>& RecordingParts() const = 0;
  virtual bool IsLineRecording() const = 0;
  // Millisecond times; 0 when not running.
  virtual int64_t PartStartMs() const = 0;
  virtual int64_t CallStartMs() const = 0;
  // The audio centre's error code of the last failed start.
  virtual int32_t RecordError() const = 0;
};

// Makes the keeper for an observer.
using CallRecordKeeperFactory = std::function<std::unique_ptr<ICallRecordKeeper>(ICallRecordHost& host)>;
