#pragma once
// Recipient lists as the SMS windows and the store show them: "name(number);" entries with the
// names of the cards.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/msgwin/msgwin.h"
#include "sms/sms_seams.h"

class SmsManager;

// Drops the trunk "0" of a mobile number written with it; other numbers come back unchanged.
using TrunkZeroDropper = std::function<std::wstring(const std::wstring& number)>;
// The program's number service.
TrunkZeroDropper ProgramTrunkZeroDropper();

// Splits the text at ";" and writes each entry as the card's name with the number in
// parentheses, or the number alone when no card holds it; with semicolons each entry ends with
// ";". The number of an entry is what lies between its last "(" and its last ")", or the whole
// entry without parentheses; an entry whose number is not a phone number stays as it is. An empty
// text leaves out unchanged. Running it on its own output gives the same text. The result is the
// card of the last entry.
std::optional<SmsCard> FormatRecipientList(const std::wstring& text, std::wstring& out, bool dropTrunkZero,
                                           bool semicolons, const ISmsCardDirectory* cards,
                                           const TrunkZeroDropper& dropper);

// The same with the program's card store and number service.
std::optional<SmsCard> FormatRecipientList(const std::wstring& text, std::wstring& out, bool dropTrunkZero,
                                           bool semicolons);

// Once at start-up, after the store is loaded: every stored message's sender and receivers are
// rewritten with the cards' names, and a body file is written when its sender or receivers
// change (a body whose lists stay keeps its bytes); the bodies written get one flush to disk
// together. Scheduled messages keep no body file and are left alone.
//
// inputs: a digest of everything the names depend on besides the bodies (the cards' names and
// numbers, the number rules), or nullopt when that is not known. With it, the pass keeps a stamp
// beside the bodies: a body that has not changed since an earlier pass under the same inputs found
// it needed no rewrite is not read again. Returns how many bodies were written.
size_t RewriteSmsRecipientNames(SmsManager& store, const ISmsCardDirectory* cards, const TrunkZeroDropper& dropper,
                                std::optional<uint64_t> inputs = std::nullopt);
// The same for the process-wide store with the program's card store and number service.
size_t RewriteSmsRecipientNames();

// The same pass with its looking done on a thread of its own, so that a start does not wait for it:
// the stamp is read, every body file looked at and those not stamped read there, touching neither
// the store nor the cards, while the program goes on. The bodies read are then rewritten (or
// stamped) through a message window of the loop of the thread that made the pass, a slice at a
// time; one deleted, scheduled or changed since it was read is left alone (the next start reads it
// again). Destroying the pass stops and joins its thread; what it did not finish, the next start
// does.
class RecipientNamePass {
 public:
  // Bodies rewritten or stamped in one turn of the loop.
  static constexpr size_t kSlice = 1024;

  RecipientNamePass(SmsManager& store, const ISmsCardDirectory* cards, TrunkZeroDropper dropper,
                    std::optional<uint64_t> inputs);
  ~RecipientNamePass();
  RecipientNamePass(const RecipientNamePass&) = delete;
  RecipientNamePass& operator=(const RecipientNamePass&) = delete;

  // Whether the pass is over, and how many bodies it wrote.
  bool IsDone() const { return done_; }
  size_t Written() const { return written_; }
  // Whether its thread has looked at and read every body it will (any thread): what is left is the
  // store's thread's part.
  bool HasReadAll() const { return readAll_; }

 private:
  struct Work;
  platform::msgwin::LResult OnWork();

  SmsManager& store_;
  const ISmsCardDirectory* cards_;
  TrunkZeroDropper dropper_;
  std::unique_ptr<Work> work_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> readAll_{false};
  bool done_ = false;
  size_t written_ = 0;
  platform::msgwin::MessageWindow window_;
  std::thread thread_;
};

// The pass for the process-wide store with the program's card store and number service, started
// on the calling thread's loop.
std::unique_ptr<RecipientNamePass> StartSmsRecipientNames();
// The inputs of the program's pass: the files the card store was loaded from (one that is not there
// counts as an empty card store) and the number rules; nullopt when a card file is there but cannot
// be read.
std::optional<uint64_t> ProgramRecipientNameInputs();
