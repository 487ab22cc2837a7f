#pragma once
// The main window's status texts: the running call and recording times while a call is timed or
// a part recorded, else the count of missed calls nobody has looked at. Shown on the status label
// (1346), given to the incoming-call popup and the caller panels.
#include <QPointer>
#include <boost/signals2/connection.hpp>

#include <array>

#include <cstdint>
#include <functional>
#include <string>

#include "logic/driver/device_link.h"

class CLabel;
class CallRegister;
class ICallRecordKeeper;
class IMainDialogFace;
struct CallRegisterEvents;

struct StatusTextInputs {
  int64_t nowMs = 0;
  // 0: the call time is not counting.
  int64_t callStartMs = 0;
  bool lineRecording = false;
  int64_t partStartMs = 0;
  // The stored duration of the current recording (the parts done), seconds.
  uint32_t recordedSeconds = 0;
  uint32_t unseenMissed = 0;
  // A dial that waits for the line to be let go by the exchange; empty when none.
  std::string waitingDial;
};

struct StatusTexts {
  std::wstring talking;
  std::wstring recording;
  std::wstring combined;
  std::wstring missed;
  std::wstring waiting;

  // What the status label shows, and whether it takes the hand cursor (a click shows the missed
  // calls).
  const std::wstring& LabelText() const { return !combined.empty() ? combined : !waiting.empty() ? waiting : missed; }
  bool HandCursor() const { return combined.empty() && waiting.empty() && !missed.empty(); }
  bool operator==(const StatusTexts&) const = default;
};

// Translated texts; durations as FormatDuration gives them.
StatusTexts ComputeStatusTexts(const StatusTextInputs& inputs);
// The keeper's times (none without a keeper), the clock's now and the call log's unseen missed
// calls.
StatusTextInputs CurrentStatusTextInputs(const ICallRecordKeeper* keeper, const Logic::IClock& clock,
                                         uint32_t unseenMissed);

// Computes and distributes the texts: the main dialog's status-text timer (100 ms while a call or
// recording runs), and every change of the call log.
class StatusTextPresenter {
 public:
  using KeeperSource = std::function<const ICallRecordKeeper*()>;

  // `label` may be null (no status label); the call log's events are followed while this lives.
  StatusTextPresenter(IMainDialogFace& face, CLabel* label, const Logic::IClock& clock, KeeperSource keeper,
                      CallRegisterEvents& callLogEvents);
  StatusTextPresenter(const StatusTextPresenter&) = delete;
  StatusTextPresenter& operator=(const StatusTextPresenter&) = delete;

  void UpdateStatusTexts();
  // Where the dial waiting for the line comes from (none when not set).
  void SetWaitingDialSource(std::function<std::string()> source) { waitingDial_ = std::move(source); }
  // A module view's status label in its caller-panel slot (0-3); it gets the missed text.
  void SetSlotLabel(int slot, CLabel* label);
  void OnCallRegisterChanged(const CallRegister* entry);

  const StatusTexts& texts() const { return texts_; }

 private:
  IMainDialogFace& face_;
  CLabel* label_;
  std::array<QPointer<CLabel>, 4> slotLabels_;
  const Logic::IClock& clock_;
  KeeperSource keeper_;
  std::function<std::string()> waitingDial_;
  StatusTexts texts_;
  boost::signals2::scoped_connection changed_;
};
