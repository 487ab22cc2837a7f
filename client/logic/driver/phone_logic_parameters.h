#pragma once
// The waits and answering options the state machines read. One record for the process; the
// main window fills it from the settings and the current device's capability, after start-up
// and after every change of either.
#include <cstdint>

struct PhoneLogicParameters {
  int32_t incomingNumberWait = 8000;     // ms without a ring before the caller counts as gone
  int32_t dialerInitDelay = 1000;        // ms between taking the line and dialing
  bool autoSpeakerOn = false;            // music mode
  int32_t redirectFlashTime = 0;         // ms
  int32_t redirectFlashDetectTimeout = 0;  // ms
  int32_t outDialWait = 0;               // ms
  bool autoRecord = false;
  bool memoOn = false;
  int32_t memoRingCount = 0;
  int32_t memoRecordLength = 0;          // seconds
  bool vipFakeBusy = false;
  bool customRing = false;
  bool parallelDetectDisabled = false;

  bool operator==(const PhoneLogicParameters&) const = default;
};

// The process-wide record.
PhoneLogicParameters& CurrentPhoneLogicParameters();
