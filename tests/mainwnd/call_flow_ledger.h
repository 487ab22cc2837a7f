#pragma once
// The call log a call-flow walk must leave, worked out from what happened: the simulated line's
// history (each call the line carried, who held it, rings, caller ID, digits keyed and dialled, the
// adapter's hook commands and flashes, the far end, the cable) and the walk's own moves. Each call
// the program must log becomes a slot with the kinds, numbers, cards and durations it may have;
// where the timing of a move leaves the outcome open (a key within a step of the wait that ends
// dialling, a ring within a step of the ring time-out, the adapter away) the slot is optional and
// wider. Who holds the line is known whatever the order of the moves: handset and speaker together,
// a move in the middle of the program's own flash and the adapter letting go under the handset
// leave each call judged as any other. A call the speaker carries on as the line is let go (before
// the exchange ends it) may be logged whole or with its rest as a call of its own, of the same
// kind and number. The
// log is then held against the slots exactly: every entry fills a slot, every required slot is
// filled, each at most once; the number the PC dialled is the number of its call, whatever keys
// follow it.
//
// The same facts check the PC's side: every dial the program accepted goes out on the line, into a
// call the exchange began after it (never as tones into the call before), unless a later dial
// replaced it or somebody let the line go first; and the adapter lets go of no line a person
// holds.
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lindro::test::ledger {

// One line of the history, at walk time: "<ms> <what> [<argument> [<argument>]]".
struct Note {
  int64_t at = 0;
  std::string what;
  std::string arg;
  std::string arg2;
};
// The history's lines with `base` (the simulator's time when the walk began) taken off.
std::vector<Note> ParseHistory(const std::string& text, int64_t base);

// The step with which the walk lifts the handset when the program asks for it in a box (to record
// from it or to use it as the sound card).
inline constexpr const char* kLiftForTheBox = "lift for the box";

// A step of the walk at the time it ran.
struct Move {
  int64_t at = 0;
  std::string step;
};

// A dial from the PC that the program accepted, with the number it was given.
struct PcDial {
  int64_t at = 0;
  std::string number;
  size_t move = 0;  // the walk's move that made it
  // Dialled as a number picked from a list (a card, the call history): during a call its digits
  // join the call's number instead of starting a call after a flash.
  bool fromList = false;
  // Such a number picked during a call (past its dial tone): its digits go into that call.
  bool intoCall = false;
  int32_t card = 0;  // the card it was picked from
  // A key typed into the dial bar during a call: while the PC still dials its number it goes out
  // behind it, as part of it (a number from a list is one of its own and never does).
  bool typed = false;
};

// The line's and the program's timings (milliseconds).
struct Timings {
  int64_t releaseDelayMs = 0;  // the line let go for less is a hook flash to the exchange
  int64_t ownFlashMs = 0;      // the program's flash before a number it dials on a line in use
  int64_t flashWindowMs = 0;   // the hook-flash window of the walks that set one
  int64_t nextKeyMs = 0;       // no key for so long and dialling is over
  int64_t outsidePauseMs = 0;  // the program's pause after the outside-line prefix
  int64_t stateReportMs = 0;   // the program asks the adapter for its state this often
  int64_t ringTimeoutMs = 0;   // no ring for so long and the caller is gone
};

struct Facts {
  std::vector<Note> notes;
  std::vector<Move> moves;
  std::vector<PcDial> dials;
  Timings timings;
  // The program's settings and device that change what it makes of the line.
  int flashWindowMs = 0;     // a handset back within this is a hook flash (0: every one hangs up)
  bool idleCapture = false;  // the device hears an idle line, and line use waits for its report
};

enum Kind { kMissed = 0, kAnswered = 1, kDialled = 2 };

struct Slot {
  std::string what;  // for the failure message
  bool required = true;
  unsigned kinds = 0;  // a bit for each Kind
  // The numbers as the log keeps them; any when not given.
  std::optional<std::set<std::string>> numbers;
  // The cards it may name besides the one of its number: those of numbers picked from cards
  // that joined its number.
  std::set<int32_t> cards;
  int minSeconds = 0;
  int maxSeconds = INT_MAX;
  // A call the program may log whole or as pieces, each its own entry of the same kind and number
  // (the line taken again as it was let go): the slots of a group are the whole and its pieces,
  // in order, and each time the line was taken again the program may have begun a new entry or
  // not, so that runs of pieces next to each other may be one entry.
  int group = -1;
  bool piece = false;
  // The pieces of a call that had one of `numbers`, the same for every piece.
  bool oneNumber = false;
  // A piece's times (ms): it began at `from` and ended between `over` and `late`; and the seconds
  // of the call from its beginning up to this piece's end.
  int64_t from = 0, over = 0, late = 0;
  int headMin = 0, headMax = INT_MAX;
};

struct Entry {
  uint32_t id = 0;
  int kind = 0;
  std::string number;
  int seconds = 0;
  int32_t card = 0;
};

// A number as the log keeps it for a call of the kind (a dialled one without the prefixes dialled
// before it).
using Store = std::function<std::string(const std::string& number, Kind kind)>;
// The card an entry of the kind with the number (as the log keeps it) names: the card of that
// number, or none.
using CardOf = std::function<int32_t(const std::string& number, Kind kind)>;
// The slots of the log.
std::vector<Slot> ExpectedLog(const Facts& facts, const Store& store);
// Empty when the entries and the slots agree (each entry naming the card of its number), else
// what does not.
std::string CompareLog(const std::vector<Slot>& slots, const std::vector<Entry>& entries, const CardOf& cardOf);
// The accepted dials that never went out on the line; empty when none.
std::string CheckPcDials(const Facts& facts);
// The lines the adapter let go of while nobody ended them; empty when none.
std::string CheckDroppedLines(const Facts& facts);

}  // namespace lindro::test::ledger
