#pragma once
// Deleting a batch of call-log entries or recordings, whose partners (the recording made during a
// call, the call a recording was made in) may go too. The batch is confirmed once and its
// data-protection password asked once; for each record with a partner the user says whether the
// partner goes, with answers that can hold for the rest of the batch.
//
// A deleter lives for one batch: the caller makes it with the number of records, calls Delete for
// each record in turn and stops at the first false answer.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/message_box.h"

class CallRegister;
class CallRegisterManager;
class Recording;
class RecordingManager;

// The main window's check that the phone is idle (it tells the user when it is not).
using PhoneIdleCheck = std::function<bool()>;

class RelativeDeleter {
 public:
  // Ends a batch: thrown by the questions, caught by Delete, which then answers false.
  class Cancel : public std::exception {
   public:
    const char* what() const noexcept override { return "deletion cancelled"; }
  };

  // The data-protection items of the records deleted and of their partners.
  RelativeDeleter(int32_t primaryItem, int32_t relatedItem, PromptParent parent);
  virtual ~RelativeDeleter();
  RelativeDeleter(const RelativeDeleter&) = delete;
  RelativeDeleter& operator=(const RelativeDeleter&) = delete;

  // Records deleted in this batch, and partners deleted with them.
  uint32_t DeletedCount() const { return deletedCount_; }
  uint32_t RelatedDeletedCount() const { return relatedDeletedCount_; }

 protected:
  // Asks once for the whole batch; a message-box result.
  virtual int ConfirmDelete() = 0;
  // Asks about the partner of the current record; a message-box result.
  virtual int AskDeleteRelated() = 0;

  // The first call confirms the batch and checks the primary password; later calls do nothing.
  void BeginDelete();
  // Whether the current record's partner goes; a "to all" answer stands for the rest of the batch.
  bool ShouldDeleteRelated();

  PromptParent parent_;
  uint32_t deletedCount_ = 0;
  uint32_t relatedDeletedCount_ = 0;

 private:
  int32_t primaryItem_;
  int32_t relatedItem_;
  bool askedOnce_ = false;
  bool relatedGranted_ = false;
  std::optional<int> decision_;
};

// Call-log entries, and the recordings made during them (the call-history view).
class CallRegisterDeleter final : public RelativeDeleter {
 public:
  CallRegisterDeleter(int count, PhoneIdleCheck ensurePhoneIdle, CallRegisterManager& callLog,
                      PromptParent parent = nullptr);
  // False when the batch was refused or cancelled; nothing of this entry is deleted then.
  bool Delete(CallRegister* record);

 private:
  int ConfirmDelete() override;
  int AskDeleteRelated() override;

  int count_;
  PhoneIdleCheck ensurePhoneIdle_;
  CallRegisterManager& callLog_;
  CallRegister* current_ = nullptr;
};

// Recordings, and the call-log entries they were made in (the recordings view, the export dialog).
class RecordingDeleter final : public RelativeDeleter {
 public:
  RecordingDeleter(int count, PhoneIdleCheck ensurePhoneIdle, RecordingManager& recordings,
                   CallRegisterManager& callLog, PromptParent parent = nullptr);
  // False when the batch was refused or cancelled; nothing of this recording is deleted then.
  bool Delete(Recording* recording);

 private:
  int ConfirmDelete() override;
  int AskDeleteRelated() override;

  int count_;
  PhoneIdleCheck ensurePhoneIdle_;
  RecordingManager& recordings_;
  CallRegisterManager& callLog_;
  Recording* current_ = nullptr;
  // The entry the recording was made in, when it links back to the recording.
  CallRegister* linked_ = nullptr;
};
