#pragma once
// The call record of the phone-logic observer: the call's log entry, the call time, the line
// recording in parts, and at the end of the call the join of the parts (on a worker thread), the
// minimum length of a kept call recording, the announcement of a kept recording and the SMS that
// reports a missed VIP caller. GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/driver/device_link.h"
#include "mainwnd/call_record_keeper.h"
#include "media/records/recording_join.h"
#include "platform/msgwin/msgwin.h"

class CallRegisterManager;
class LindroCenter;
class RecordingManager;
struct CallRegisterEvents;
struct RecordingEvents;

// The audio centre as the call record uses it.
class ICallAudio {
 public:
  virtual ~ICallAudio() = default;
  virtual bool StartRecording(bool flag, const std::wstring& path) = 0;
  virtual void StopRecording() = 0;
  virtual int GetRecordError() const = 0;
  // In units of `unit` milliseconds; -1 when the file cannot be read.
  virtual int GetSoundLength(const std::wstring& path, int unit) = 0;
};

class LindroCenterCallAudio final : public ICallAudio {
 public:
  explicit LindroCenterCallAudio(LindroCenter& center) : center_(center) {}
  bool StartRecording(bool flag, const std::wstring& path) override;
  void StopRecording() override;
  int GetRecordError() const override;
  int GetSoundLength(const std::wstring& path, int unit) override;

 private:
  LindroCenter& center_;
};

// What the keeper works on. Every pointer is required; empty functions are skipped (no SMS is
// sent without submitSms).
struct CallRecordServices {
  CallRegisterManager* callLog = nullptr;
  CallRegisterEvents* callLogEvents = nullptr;
  RecordingManager* recordings = nullptr;
  RecordingEvents* recordingEvents = nullptr;
  ICallAudio* audio = nullptr;
  const Logic::IClock* clock = nullptr;
  // The loop on which join results come back (the GUI thread's).
  platform::msgwin::MessageLoop* loop = nullptr;
  // The join's function, taken on the GUI thread when a join starts.
  std::function<AudioCatFunction()> audioCat;
  std::function<const CardInfo*(uint32_t cardId)> findCardById;
  std::function<const CardInfo*(const std::string& number)> findCardByNumber;
  // The SMS store's flag of the feature switches, the gateway's state and its submission.
  std::function<bool()> smsModuleOn;
  std::function<bool()> smsGatewayOpen;
  std::function<void(const std::wstring& mobile, const std::wstring& text)> submitSms;
  // Writes what a call changed (the call log, the recordings list and the SMS index) now, so
  // that a call that ended is on disk whatever follows.
  std::function<void()> saveCallData;
};

// The main dialog's recording-error timer: the error of the last failed start, shown once; a tick
// while its box is still open is not stacked on it.
class RecordingErrorNotice {
 public:
  // `show` is ShowRecordingError in the program.
  explicit RecordingErrorNotice(std::function<void(int code)> show);
  // Kills the one-shot timer, then shows the code unless a box of this notice is open.
  void OnTimer(IMainDialogFace& face, int32_t code);

 private:
  std::function<void(int)> show_;
  bool open_ = false;
};

// The program's: the process-wide call log, recordings, audio centre and cards, the system clock,
// the loop of the calling thread, the audio-control library's join. No SMS (wired with the SMS
// centre).
CallRecordServices ProgramCallRecordServices();

class CallRecordKeeper final : public ICallRecordKeeper {
 public:
  // Join results come back as this message to the keeper's own window.
  static constexpr platform::msgwin::MessageId kJoinDoneMessage = 0x0B20;

  CallRecordKeeper(ICallRecordHost& host, CallRecordServices services);
  // Waits for joins still running and finishes their recordings.
  ~CallRecordKeeper() override;
  CallRecordKeeper(const CallRecordKeeper&) = delete;
  CallRecordKeeper& operator=(const CallRecordKeeper&) = delete;

  // A factory for the observer, over the given services.
  static CallRecordKeeperFactory Factory(std::function<CallRecordServices()> services);

  void UpdateCallRegister(const std::string& number, int32_t type) override;
  void SetCallNumber(const std::string& number, const CardInfo* card) override;
  void StartCallTimer(int64_t talkedMs) override;
  void StopCallTimer() override;
  void StartCallRecording(int32_t type) override;
  void StopCallRecording() override;
  void OnLineRecordingChanged(bool on) override;
  void EndCall() override;
  void CorrectEndedCall(const std::string& number, const CardInfo* card) override;
  void OnDeviceLost() override;

  CallRegister* GetCallRegister() const override { return callRegister; }
  Recording* GetCallRecording() const override { return callRecording; }
  const std::vector<std::wstring>& RecordingParts() const override { return recordingParts; }
  bool IsLineRecording() const override { return lineRecording; }
  int64_t PartStartMs() const override { return partStartMs; }
  int64_t CallStartMs() const override { return callStartMs; }
  int32_t RecordError() const override { return recordError; }

  // Joins started and not yet come back.
  std::size_t PendingJoins() const { return pending_.size(); }

 private:
  struct PendingJoin {
    std::unique_ptr<RecordingJoinTask> task;
    int32_t recordingId = 0;
    std::wstring path;
    std::vector<std::wstring> laterParts;
    bool keepShort = false;
  };

  int64_t Now() const;
  static uint32_t Seconds(int64_t ms) { return ms > 0 ? static_cast<uint32_t>(ms / 1000) : 0; }
  void LastStatusTick();
  // The lists follow the entry of the call while it goes on: a change of its number, card or type
  // is announced (as Changed: Updated is the end of the call, which counts a missed one).
  void AnnounceIfChanged(const CallRegister& before);
  // The end of the current recording: its parts joined (the rest then waits for the join) or
  // its one part measured.
  void FinishCallRecording();
  void OnJoinDone(uintptr_t tag, bool joined);
  // Length, minimum, announcement; after a failed join the later parts become recordings of
  // their own.
  // A recording shorter than the minimum goes, unless `keepShort` (a caller's message).
  void CompleteRecording(Recording* recording, const std::wstring& path, const std::vector<std::wstring>& laterParts,
                         bool keepShort);
  void KeepPartAsRecording(const Recording& first, const std::wstring& part);
  void ReportMissedVip(const CallRegister& entry);
  void SaveCallData();

  ICallRecordHost& host_;
  CallRecordServices services_;

  CallRegister* callRegister = nullptr;
  // The entry the last EndCall ended, by id (0 once another call began).
  uint32_t endedId_ = 0;
  Recording* callRecording = nullptr;
  // The recording began as a caller's message (the user may have taken the call over since).
  bool callRecordingBeganAsMessage = false;
  std::vector<std::wstring> recordingParts;
  bool lineRecording = false;
  int64_t partStartMs = 0;
  int64_t callStartMs = 0;
  int32_t recordError = 0;

  std::map<uintptr_t, PendingJoin> pending_;
  uintptr_t nextTag_ = 1;
  std::unique_ptr<platform::msgwin::MessageWindow> window_;
};
