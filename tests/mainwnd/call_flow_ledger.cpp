#include "tests/mainwnd/call_flow_ledger.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace lindro::test::ledger {
namespace {

constexpr int64_t kNever = INT64_MAX / 4;
// After the cable comes back the program synchronises and hears nothing for this long.
constexpr int64_t kSyncMs = 2500;
// The program's waits: no ring for so long and the caller is gone; no key for so long and
// dialling is over.
constexpr int64_t kRingTimeoutMs = 8000;
constexpr int64_t kNextInputMs = 2000;
// The walk moves in steps of 100 ms: a happening this close to a deadline may fall either side.
constexpr int64_t kDoubtMs = 300;
// Recording asked for is started a step later.
constexpr int64_t kRecordingAnswerMs = 100;
// After the PC's dial the line is taken, the dialer gets ready, a flash and a second wait.
constexpr int64_t kDialDeadlineMs = 8000;
constexpr int64_t kDialerReadyMs = 1000;
// A number with its parts and the program's flash: what is dialled behind it within this time.
constexpr int64_t kFlashDialMs = 8000;
constexpr int64_t kQueuedDialMs = 3000;

std::string At(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
  return text;
}

std::string Verb(const std::string& step) { return step.substr(0, step.find(' ')); }

// The steps with which a person ends a line, or the far end or the cable ends it.
bool EndsALine(const std::string& step) {
  // "dial" presses the call button too, which hangs up a line held hands-free.
  // A batch-dial run's Abort and its closing hang up too.
  static const std::set<std::string> kEnding = {"replace",  "flash",       "button call", "dial",      "api hangup",
                                                "unplug",   "hangup",      "busy",        "no-answer", "key handsfree",
                                                "key stop", "batch abort", "batch close"};
  return kEnding.count(step) || kEnding.count(Verb(step));
}

// The steps with which a person answers a ringing call, or takes over the PC's answer.
bool Answers(const std::string& step, bool takingOver) {
  if (step == "lift" || step == "key handsfree" || step == "button call" || Verb(step) == "dial") return true;
  return !takingOver && step == "api hookoff";
}

// Whether a person's move at `t` may have changed who holds the line (the PC's own doings, a dial
// among them, do not count).
bool ByPersonAt(const Facts& facts, int64_t t) {
  static const std::set<std::string> kHolding = {"lift",        "replace",     "flash",       "key handsfree",
                                                 "button call", "api hookoff", "api hangup",  "unplug",
                                                 "plug",        "dial",        "batch abort", "batch close"};
  return std::any_of(facts.moves.begin(), facts.moves.end(), [&](const Move& move) {
    return move.at == t && (kHolding.count(move.step) || kHolding.count(Verb(move.step)));
  });
}

struct Interval {
  int64_t from = 0;
  int64_t to = 0;
};

struct Segment {
  int64_t start = 0;
  bool endedByFlash = false;  // the program's own flash ended it
  int ring = -1;              // the ring this part of a call answered; -1 for a line the program took or dialled on
  std::string keys;
  int64_t firstKey = -1;
  int64_t lastKey = -1;
  // Keys after the far end left: the program heard them only if it had left that call meanwhile.
  bool keysAfterPeer = false;
  // The handset back within the hook flash window: the program takes it as the flash key "R".
  int64_t lastFlashKey = -1;
  bool doubtfulFlashKey = false;
  // Held by the handset the program asked for to record from it or to use it as its sound card:
  // the program uses the handset and not the line, until it lets the line in.
  bool selfUse = false;
  // What started or held up the wait after which dialling is over, in order: a key or a hook
  // flash starts it, the PC's dialling holds it up from its first part to the end of its last.
  struct Input {
    int64_t from = 0;
    int64_t to = 0;  // the end of the PC's dialling; `from` for a key
    bool dialling = false;
    bool maybe = false;  // a hook flash the program may not have taken as one
  };
  std::vector<Input> inputs;
  int dialsOut = 0;  // dial commands whose digits are not out yet
  std::string dialled;
  int64_t lastDial = -1;
  int64_t peerGone = -1;
  int64_t useEnd = kNever;      // when the program's line use ended
  int64_t useEndLate = kNever;  // the latest it may have ended
  bool doubtful = false;        // a split the program may or may not have made
  // The speaker took the line before the exchange let go of the handset's call, after the hook's
  // hang-up had ended the program's line use: this is the rest of that call, with what was keyed
  // and dialled on it before.
  bool carriesOn = false;
  std::string carriedKeys;
  std::string carriedDialled;
};

struct LineCall {
  int64_t start = 0;
  int64_t freed = kNever;
  std::vector<Segment> segments;
  // Taken while the program still waited for more rings of a caller who had given up: it may
  // take the line as the answer to that call.
  bool maybeAnswer = false;
  // Taken again at the end of the program's own flash.
  bool afterFlash = false;
  // When handset and speaker first held it together, and how often its holders changed since.
  int64_t bothAt = -1;
  int changesAfterBoth = 0;
};

struct RingCall {
  int64_t at = 0;
  std::string number;
  std::vector<int64_t> bursts;
  bool callerId = false;
  int64_t callerIdAt = -1;
  int64_t answeredAt = -1;
  int64_t gaveUpAt = -1;
  int line = -1;
  bool maybeAnswered = false;
};

class Timeline {
 public:
  explicit Timeline(const Facts& facts) : facts_(facts) {
    int64_t unplugged = -1;
    for (const Note& note : facts.notes) {
      if (note.what == "unplugged") unplugged = note.at;
      if (note.what == "plugged" && unplugged >= 0) {
        away_.push_back({unplugged, note.at + kSyncMs});
        unplugged = -1;
      }
      if (note.what == "holders") holders_.push_back({note.at, note.arg});
    }
    if (unplugged >= 0) away_.push_back({unplugged, kNever});
    Sweep();
  }

  bool AwayAt(int64_t t) const {
    return std::any_of(away_.begin(), away_.end(), [t](const Interval& a) { return a.from <= t && t <= a.to; });
  }
  bool AwayWithin(int64_t from, int64_t to) const {
    return std::any_of(away_.begin(), away_.end(), [&](const Interval& a) { return a.from <= to && from <= a.to; });
  }
  int PlugsWithin(int64_t from, int64_t to) const {
    int plugs = 0;
    for (const Note& note : facts_.notes)
      if (note.what == "plugged" && note.at >= from && note.at <= to) ++plugs;
    return plugs;
  }
  // Who held the line just before `t`.
  std::string HoldersBefore(int64_t t) const {
    std::string holders = "none";
    for (const auto& [at, who] : holders_) {
      if (at >= t) break;
      holders = who;
    }
    return holders;
  }
  // The handset or the speaker key moved at `t`.
  bool PersonNoteAt(int64_t t) const {
    return std::any_of(facts_.notes.begin(), facts_.notes.end(), [&](const Note& note) {
      return note.at == t && (note.what == "lift" || note.what == "replace" || note.what == "handsfree");
    });
  }
  // A note `what` with the argument at exactly `t`.
  bool NoteAt(int64_t t, const char* what, const char* arg) const {
    return std::any_of(facts_.notes.begin(), facts_.notes.end(),
                       [&](const Note& note) { return note.at == t && note.what == what && note.arg == arg; });
  }
  // A move of the kind at exactly `t`.
  bool MoveAt(int64_t t, const std::function<bool(const std::string&)>& kind) const {
    return std::any_of(facts_.moves.begin(), facts_.moves.end(),
                       [&](const Move& move) { return move.at == t && kind(move.step); });
  }
  // The first note `what` in (from, to], or -1.
  int64_t NoteWithin(const char* what, int64_t from, int64_t to) const {
    for (const Note& note : facts_.notes)
      if (note.what == what && note.at > from && note.at <= to) return note.at;
    return -1;
  }

  const std::vector<LineCall>& calls() const { return calls_; }
  const std::vector<RingCall>& rings() const { return rings_; }

 private:
  Segment& Current() { return calls_[open_].segments.back(); }
  // The line use the program was in at `t`: none from the end of a flash's line use to the line
  // taken again.
  Segment* UseAt(int64_t t) {
    if (open_ < 0) return nullptr;
    if (flash_.at >= 0 && t > flash_.end && t < flash_.back) return nullptr;
    std::vector<Segment>& segments = calls_[open_].segments;
    if (t >= segments.back().start) return &segments.back();
    if (segments.size() > 1 && t <= segments[segments.size() - 2].useEnd) return &segments[segments.size() - 2];
    return nullptr;
  }

  // The end of the program's line use when the line was let go at `gone` by `holder`: with a
  // handset a hook flash window is waited out first; a device that hears the idle line waits for
  // the line to be freed.
  int64_t UseEnd(int64_t gone, const std::string& holder, int64_t freed) const {
    if (facts_.idleCapture) return freed;
    return std::min(freed, gone + (holder == "handset" ? facts_.flashWindowMs : 0));
  }

  void Split(int64_t end, int64_t nextStart, bool doubtful) {
    doubtful = doubtful || staleHook;
    Segment& ending = Current();
    ending.useEnd = end;
    // (A split the program may not have made lets the call go on to the end.)
    ending.useEndLate = doubtful ? kNever : end;
    ending.doubtful = ending.doubtful || doubtful;
    Segment next;
    next.start = nextStart;
    next.doubtful = doubtful;
    next.selfUse = MoveAt(nextStart, [](const std::string& step) { return step == kLiftForTheBox; });
    calls_[open_].segments.push_back(next);
  }

  void Sweep() {
    std::string holders = "none";
    int64_t goneAt = -1;
    std::string goneHolder;
    int ring = -1;
    int64_t handsetGoneAt = -1;
    std::string handsetGoneFrom;
    staleHook = false;
    // The dial commands whose digits are not out yet: their call and line use.
    std::vector<std::pair<int, size_t>> dialsOut;
    for (const Note& note : facts_.notes) {
      const int64_t t = note.at;
      if (note.what == "holders") {
        const std::string previous = holders;
        holders = note.arg;
        const int64_t window = facts_.flashWindowMs;
        // Handset and speaker on the line together: which of them the program thinks holds it
        // once one goes depends on which came first, and what it makes of the rest of the call
        // (its kind, its length, where it splits it) is its own guess.
        if (open_ >= 0 && holders == "both") {
          LineCall& call = calls_[open_];
          if (call.bothAt < 0) call.bothAt = t;
          Current().doubtful = true;
        }
        if (open_ >= 0 && calls_[open_].bothAt >= 0) ++calls_[open_].changesAfterBoth;
        if (flash_.at >= 0 && t >= flash_.at && t < flash_.back && open_ >= 0 &&
            (ByPersonAt(facts_, t) || PersonNoteAt(t))) {
          // The handset or the speaker in the middle of the program's own flash: what the program
          // makes of the rest of the call, and of the next, is its own guess.
          flash_.another = true;
          staleHook = true;
          Current().doubtful = true;
        }
        if (holders == "none") {
          goneAt = t;
          goneHolder = previous;
        } else if (previous == "none" && open_ >= 0 && goneAt >= 0) {
          // Held again before the exchange ended the call: the program may see a hang-up and a
          // new line use.
          const int64_t gap = t - goneAt;
          // (Only the handset back is a hook flash.)
          const bool handsetBack = goneHolder == "handset" && (holders == "handset" || holders == "both");
          if (holders == "adapter") {
            // The speaker taking the line carries the call on. Within the window after the handset
            // went down the program never let go of it; else the hook's hang-up ended the line use
            // and the rest is one of its own with the call's kind and number. (A device that hears
            // the line keeps a dialled call's line use on until the line goes idle, unless the
            // adapter's state report of the line let go came meanwhile: its own guess.)
            const bool byHandset = goneHolder == "handset";
            const bool whole = byHandset && (window > 0 ? gap <= window : gap == 0);
            bool doubtful = byHandset && window > 0 ? std::abs(gap - window) <= kDoubtMs : gap == 0;
            if (facts_.idleCapture && Current().ring < 0) doubtful = !whole || doubtful;
            if (!whole || doubtful) {
              Split(goneAt + (byHandset ? window : 0), t, doubtful);
              std::vector<Segment>& segments = calls_[open_].segments;
              const Segment& before = segments[segments.size() - 2];
              Segment& rest = segments.back();
              rest.carriesOn = true;
              rest.ring = before.ring;
              rest.carriedKeys = before.carriedKeys + before.keys;
              rest.carriedDialled = before.carriedDialled + before.dialled;
            }
          } else if (Current().ring >= 0) {
            // An answered call ends with the hook for both kinds of device; the line held again
            // is a line use of its own, which a device that hears the line may not start.
            const bool flash = handsetBack && (window > 0 ? gap <= window : gap == 0);
            if (!flash) Split(goneAt + (goneHolder == "handset" ? window : 0), t, facts_.idleCapture);
          } else if (facts_.idleCapture) {
            // A device that hears the line waits for it to go idle, which it does not when held
            // again at once; whether the program still took the release for the end of its line
            // use (a hang-up made through it may) is its own guess.
            Split(goneAt, t, true);
          } else {
            // Without a window the handset is hung up at the program's next moment, unless it was
            // back in the same one.
            const bool flash = handsetBack && (window > 0 ? gap <= window : gap == 0);
            const bool doubtful = handsetBack && window > 0 && std::abs(gap - window) <= kDoubtMs;
            if (!flash || doubtful) Split(UseEnd(goneAt, goneHolder, kNever), t, doubtful);
          }
          goneAt = -1;
        }
        const bool handsetBefore = previous == "handset" || previous == "both";
        const bool handsetNow = holders == "handset" || holders == "both";
        if (handsetGoneAt >= 0 && holders == "adapter") handsetGoneFrom = "both";
        if (handsetBefore && !handsetNow) {
          handsetGoneAt = t;
          handsetGoneFrom = previous;
        } else if (!handsetBefore && handsetNow && handsetGoneAt >= 0 && open_ >= 0) {
          // The handset back within the window is a hook flash, which the program dials as the
          // key "R" (whether it does while the speaker also held the line depends on which came
          // first).
          const int64_t gap = t - handsetGoneAt;
          if (window > 0 ? gap <= window : gap == 0) {
            Segment& segment = Current();
            segment.lastFlashKey = t;
            // (Near the window's end it may have been a hang-up instead: then the key is not there.)
            const bool maybe = handsetGoneFrom == "both" || (window > 0 && std::abs(gap - window) <= kDoubtMs);
            segment.inputs.push_back({t, t, false, maybe});
            if (maybe) segment.doubtfulFlashKey = true;
          }
          handsetGoneAt = -1;
        }
      } else if (note.what == "taken" || note.what == "answered") {
        LineCall call;
        call.start = t;
        Segment first;
        first.start = t;
        if (note.what == "answered" && ring >= 0) {
          first.ring = ring;
          rings_[ring].answeredAt = t;
          rings_[ring].line = static_cast<int>(calls_.size());
        }
        first.selfUse = MoveAt(t, [](const std::string& step) { return step == kLiftForTheBox; });
        if (note.what == "taken" && ring >= 0 && rings_[ring].answeredAt < 0 && !rings_[ring].bursts.empty() &&
            t - rings_[ring].bursts.back() <= kRingTimeoutMs + kDoubtMs) {
          call.maybeAnswer = true;
          rings_[ring].maybeAnswered = true;
        }
        if (flash_.at >= 0 && t == flash_.back) {
          first.doubtful = flash_.another || staleHook;
          call.afterFlash = true;
        }
        call.segments.push_back(first);
        calls_.push_back(call);
        open_ = static_cast<int>(calls_.size()) - 1;
        goneAt = -1;
      } else if (note.what == "hang-up") {
        // The adapter lets go while the handset holds the line: nothing reports it, and the program
        // still counts the speaker in. What it makes of the rest of the call is its own guess.
        if (holders == "both" && open_ >= 0) {
          staleHook = true;
          Current().doubtful = true;
        }
      } else if (note.what == "freed") {
        const bool byFlash = flash_.at >= 0 && t == flash_.back;
        // (A flash leaves the program's picture of who holds the line as it was.)
        if (!byFlash) staleHook = false;
        // The end of the call takes the digits still to go out with it.
        dialsOut.erase(std::remove_if(dialsOut.begin(), dialsOut.end(),
                                      [&](const std::pair<int, size_t>& out) { return out.first == open_; }),
                       dialsOut.end());
        if (open_ >= 0) {
          Segment& segment = Current();
          if (segment.useEnd == kNever)
            segment.useEnd = byFlash ? std::min(flash_.end, t) : goneAt >= 0 ? UseEnd(goneAt, goneHolder, t) : t;
          segment.endedByFlash = byFlash;
          segment.useEndLate = std::max(segment.useEnd, t);
          calls_[open_].freed = t;
        }
        open_ = -1;
        goneAt = -1;
      } else if (note.what == "flash" && note.arg2 == "adapter") {
        // The program's own flash, which ends the call (the line is freed and taken again): what it
        // dials after it is a call of its own. Its dialler began (within a step) before it.
        if (open_ >= 0) {
          flash_.at = t;
          flash_.back = t + std::stoll(note.arg);
          // The dialling began with the dial that the flash leads.
          int64_t from = std::max(Current().start, t - 100);
          for (const PcDial& dial : facts_.dials)
            if (dial.at <= t && dial.at >= t - 2000) from = std::max(Current().start, dial.at);
          // (The dialler is there only a second after the line was taken.)
          from = std::min(t, std::max(from, Current().start + kDialerReadyMs));
          Current().inputs.push_back({from, t, true});
          // Another dial while the flash goes on may go into either call. So may what follows a
          // flash while handset and speaker both held the line: the line is taken again as the
          // speaker's, and the program no longer knows of the handset.
          flash_.another =
              holders == "both" || std::count_if(facts_.dials.begin(), facts_.dials.end(), [&](const PcDial& dial) {
                                     return dial.at >= t - 100 && dial.at <= flash_.back;
                                   }) > 1;
          Current().doubtful = Current().doubtful || flash_.another;
          // Line use ends with the release: a handset's as a handset put down, once the flash
          // window is out; a device that hears the idle line when it goes idle.
          flash_.end = facts_.idleCapture ? flash_.back : holders == "handset" ? t + facts_.flashWindowMs : t;
        }
      } else if (note.what == "key") {
        if (Segment* use = UseAt(t); use && !AwayAt(t)) {
          Segment& segment = *use;
          if (segment.peerGone >= 0) {
            segment.keysAfterPeer = true;
          } else {
            segment.keys += note.arg;
            if (segment.firstKey < 0) segment.firstKey = t;
            segment.lastKey = t;
            // While the PC dials, a key is shown but restarts nothing.
            if (segment.dialsOut == 0) segment.inputs.push_back({t, t, false});
          }
        }
      } else if (note.what == "dial") {
        // The digits belong to the line use that dialled them, though they go out later.
        if (!dialsOut.empty()) {
          const auto [callIndex, segmentIndex] = dialsOut.front();
          dialsOut.erase(dialsOut.begin());
          Segment& segment = calls_[callIndex].segments[segmentIndex];
          if (note.arg != "-") segment.dialled += note.arg;
          segment.lastDial = t;
          if (segment.dialsOut > 0) --segment.dialsOut;
          if (!segment.inputs.empty() && segment.inputs.back().dialling) segment.inputs.back().to = t;
        }
      } else if (note.what == "dialling") {
        // The parts of one dial go out one after another with the out-dial pause between: the
        // wait holds until the last is out.
        if (open_ >= 0) {
          Segment& segment = Current();
          ++segment.dialsOut;
          dialsOut.emplace_back(open_, calls_[open_].segments.size() - 1);
          const bool newDial = std::any_of(facts_.dials.begin(), facts_.dials.end(), [&](const PcDial& dial) {
            return !segment.inputs.empty() && dial.at > segment.inputs.back().to && dial.at <= t;
          });
          if (!segment.inputs.empty() && segment.inputs.back().dialling && !newDial)
            segment.inputs.back().to = t;
          else
            segment.inputs.push_back({t, t, true});
        }
      } else if (note.what == "peer-hang-up") {
        // Heard during the flash, it is the far end of the call before it, which a device that
        // hears the line keeps until the line is taken again.
        if (Segment* segment = UseAt(t); segment && segment->peerGone < 0) segment->peerGone = t;
      } else if (note.what == "ring") {
        RingCall call;
        call.at = t;
        call.number = note.arg == "-" ? std::string() : note.arg;
        rings_.push_back(call);
        ring = static_cast<int>(rings_.size()) - 1;
      } else if (note.what == "burst" && ring >= 0) {
        rings_[ring].bursts.push_back(t);
      } else if (note.what == "caller-id" && ring >= 0) {
        rings_[ring].callerId = true;
        rings_[ring].callerIdAt = t;
      } else if (note.what == "gave-up" && ring >= 0) {
        rings_[ring].gaveUpAt = t;
      }
    }
  }

  const Facts& facts_;
  std::vector<Interval> away_;
  std::vector<std::pair<int64_t, std::string>> holders_;
  std::vector<LineCall> calls_;
  std::vector<RingCall> rings_;
  int open_ = -1;
  bool staleHook = false;
  // The program's last flash: when, when the line was taken again, when its line use ended, and
  // whether what follows is in doubt.
  struct {
    int64_t at = -1, back = -1, end = -1;
    bool another = false;
  } flash_;
};

unsigned Bit(Kind kind) { return 1u << kind; }

bool AsksForRecording(const std::string& step) { return step == "button record" || step == "key record"; }

// Whether the move at index `m` came after the first thing dialled at `from` (`dialling` when
// the PC dialled then): the program's own dialling at a moment comes before the moves made at it;
// a key or a dial that a move made, in the order of the moves.
bool AfterInput(const Facts& facts, size_t m, int64_t from, bool key, bool dialling) {
  const Move& move = facts.moves[m];
  if (move.at != from) return move.at > from;
  bool dialledByMove = false;
  for (size_t i = 0; i < facts.moves.size(); ++i) {
    const Move& other = facts.moves[i];
    if (other.at != from) continue;
    const std::string verb = Verb(other.step);
    const bool makesKey = key && verb == "key" && other.step.find_first_of("0123456789*#", 4) != std::string::npos;
    const bool makesDial = dialling && (verb == "pc-dial" || verb == "dial");
    dialledByMove = dialledByMove || makesDial;
    if ((makesKey || makesDial) && i < m) return true;
  }
  return dialling && !dialledByMove;
}
constexpr unsigned kAnyKind = 7;

// Whether the line taken at `start` was in use when the move at index `m` was made.
bool LineInUseAt(const Facts& facts, size_t m, int64_t start) {
  const Move& move = facts.moves[m];
  if (start != move.at) return start < move.at;
  static const std::set<std::string> kTaking = {"lift", "key handsfree", "button call", "api hookoff"};
  for (size_t i = 0; i < m; ++i) {
    const Move& other = facts.moves[i];
    if (other.at == start && (kTaking.count(other.step) || Verb(other.step) == "dial" || Verb(other.step) == "pc-dial"))
      return true;
  }
  return false;
}

int SecondsDown(int64_t ms) { return ms <= 0 ? 0 : static_cast<int>(ms / 1000); }
int SecondsUp(int64_t ms) { return ms <= 0 ? 0 : static_cast<int>((ms + 999) / 1000); }

// The rest of an answered call that the speaker carried on after the hook's hang-up had ended it
// for the program: an answered entry of its own, with the caller's number.
void AnsweredRest(const Timeline& line, const LineCall& call, const Segment& segment, const Store& store,
                  std::vector<Slot>& slots) {
  const RingCall& ring = line.rings()[static_cast<size_t>(segment.ring)];
  const bool given = ring.callerId && ring.callerIdAt >= 0 && !line.AwayAt(ring.callerIdAt);
  const int64_t end = segment.useEnd == kNever ? call.freed : segment.useEnd;
  const int64_t late = segment.useEndLate == kNever ? call.freed : segment.useEndLate;
  // The call is over for the program when the caller leaves.
  const int64_t over = segment.peerGone >= 0 ? std::min(end, segment.peerGone) : end;
  Slot slot;
  slot.what = "the rest of the call of " +
              (ring.number.empty() ? std::string("a caller without caller ID") : ring.number) + ", carried on at " +
              At(segment.start);
  slot.required = !segment.doubtful && !line.AwayWithin(segment.start, late);
  slot.kinds = Bit(kAnswered);
  slot.numbers = std::set<std::string>{given ? store(ring.number, kMissed) : std::string()};
  slot.minSeconds = segment.doubtful ? 0 : std::max(0, SecondsDown(over - segment.start - kDoubtMs) - 1);
  slot.maxSeconds = SecondsUp(late - segment.start + kDoubtMs) + 1;
  slots.push_back(slot);
}

// The slots of the calls the program dialled or took the line for.
void OutgoingSlots(const Timeline& line, const Facts& facts, const Store& store, std::vector<Slot>& slots) {
  for (const LineCall& call : line.calls()) {
    if (call.bothAt >= 0 && call.segments.size() == 1 && call.segments.front().ring >= 0) {
      // An answered call that handset and speaker held together: the program may have taken a
      // change of holders for the end of it and the start of a call of its own.
      for (int i = 0; i < call.changesAfterBoth; ++i) {
        Slot slot;
        slot.what = "the answered call taken at " + At(call.start) + ", held by handset and speaker together from " +
                    At(call.bothAt);
        slot.required = false;
        slot.kinds = Bit(kDialled);
        slots.push_back(slot);
      }
    }
    // Whether the line use before the one at hand was talking when it ended: 0 no, 1 perhaps,
    // 2 surely (the speaker carries on only a call that talked).
    int talkedBefore = 0;
    for (const Segment& original : call.segments) {
      const int talked = talkedBefore;
      talkedBefore = original.ring >= 0 ? 2 : 1;
      if (original.ring >= 0) {
        if (original.carriesOn) AnsweredRest(line, call, original, store, slots);
        continue;
      }
      if (original.carriesOn && talked == 1) {
        Slot slot;
        slot.what = "the rest of the call before, carried on at " + At(original.start);
        slot.required = false;
        slot.kinds = Bit(kDialled);
        slots.push_back(slot);
        continue;
      }
      // The rest of a call that talked holds its number; talking goes on.
      const bool carrying = original.carriesOn && talked == 2;
      Segment carried;
      if (carrying) {
        carried = original;
        carried.keys = original.carriedKeys + original.keys;
        carried.dialled = original.carriedDialled + original.dialled;
      }
      const Segment& segment = carrying ? carried : original;
      if (segment.selfUse) {
        // What the program made of a line the handset held for its own use is not the line's to
        // tell: it may have let the line in as a call, or more than once.
        for (int i = 0; i < 2; ++i) {
          Slot slot;
          slot.what = "the line held by the handset the program asked for, at " + At(segment.start);
          slot.required = false;
          slot.kinds = kAnyKind;
          slots.push_back(slot);
        }
        continue;
      }
      if (call.maybeAnswer && &original == &call.segments.front()) {
        // The program may have taken this line as the answer to the call before: then nothing
        // dialled on it is a call of its own.
        Slot slot;
        slot.what = "the line taken at " + At(segment.start) + " just after a caller gave up";
        slot.required = false;
        slot.kinds = Bit(kDialled);
        slots.push_back(slot);
        continue;
      }
      const int64_t late = segment.useEndLate == kNever ? call.freed : segment.useEndLate;
      std::ostringstream what;
      what << "the line taken at " << At(segment.start);
      if (call.bothAt >= 0 && late >= call.bothAt) {
        // After handset and speaker held it together: each change of holders may be taken for a
        // new call.
        for (int i = 0; i <= call.changesAfterBoth; ++i) {
          Slot slot;
          slot.what = what.str() + ", held by handset and speaker together from " + At(call.bothAt);
          slot.required = false;
          slot.kinds = Bit(kDialled);
          slots.push_back(slot);
        }
        continue;
      }
      if (line.AwayWithin(segment.start, late == kNever ? segment.start : late)) {
        // The adapter was away some of the time: the program may have missed it, or heard a line
        // in use as a call of its own each time it came back.
        const int pieces = 1 + line.PlugsWithin(segment.start, late == kNever ? segment.start : late);
        for (int i = 0; i < pieces; ++i) {
          Slot slot;
          slot.what = what.str() + " while the adapter was away";
          slot.required = false;
          slot.kinds = kAnyKind;
          slots.push_back(slot);
        }
        continue;
      }
      if (segment.keysAfterPeer) {
        // Whether the program still followed the call the far end left (and so took no keys) or
        // had left it for self use and took them as a new number is not the line's to tell.
        Slot slot;
        slot.what = what.str() + ", keys after the far end left";
        slot.required = false;
        slot.kinds = Bit(kDialled);
        slots.push_back(slot);
      }
      const int64_t end = segment.useEnd == kNever ? call.freed : segment.useEnd;
      if (segment.keys.empty() && segment.dialled.empty()) {
        // A hook flash is a key too, and recording asked for once the PC dials starts the talk: a
        // line with nothing else dialled may be logged, without a number.
        // (The PC's dial starts its dialling at once when the line was held long enough, even if
        // the flash it begins with never reaches the line.)
        int64_t firstInput = segment.inputs.empty() ? kNever : segment.inputs.front().from;
        for (const PcDial& dial : facts.dials)
          if (dial.at >= segment.start && dial.at <= end) firstInput = std::min(firstInput, dial.at);
        // So may a dial the PC accepted whose line use the hook then gave up without the line going
        // idle: the dialler's end still ends the dialling.
        bool maybe = segment.lastFlashKey >= 0 && segment.lastFlashKey + kNextInputMs - kDoubtMs < end;
        for (const PcDial& dial : facts.dials)
          if (dial.at >= segment.start && dial.at <= end && facts.idleCapture) maybe = true;
        for (size_t m = 0; m < facts.moves.size(); ++m)
          if (AsksForRecording(facts.moves[m].step) && facts.moves[m].at <= end &&
              firstInput <= facts.moves[m].at + kRecordingAnswerMs)
            maybe = true;
        if (maybe || segment.doubtfulFlashKey) {
          Slot slot;
          slot.what = what.str() + ", a hook flash and no number";
          slot.required = false;
          slot.kinds = Bit(kDialled);
          // (A number the PC dials into it later, from a list, joins its number.)
          if (std::none_of(facts.dials.begin(), facts.dials.end(),
                           [&](const PcDial& dial) { return dial.at >= segment.start && dial.at <= end; }))
            slot.numbers = std::set<std::string>{""};
          slots.push_back(slot);
        }
        if (!maybe && !segment.doubtfulFlashKey) talkedBefore = 0;
        continue;
      }
      // Dialling is over once no key (or part the PC dialled) followed the last for a while; later
      // keys still go into the number. A far end found gone or busy ends it at once, and so does
      // recording asked for once a key is in.
      int64_t talk = kNever;
      bool doubtfulTalk = segment.doubtfulFlashKey;
      // The far end of the call before left before anything was dialled on this one: the program
      // took this line use for the one the far end left, and what is dialled on it is no call.
      const bool deadBefore =
          segment.peerGone >= 0 && !segment.inputs.empty() && segment.peerGone < segment.inputs.front().from;
      // (A key within a step of the end of the wait may or may not have come in time: the talk
      // may begin at the first such end, and surely begins at the first clear one.)
      // (A hook flash the program may not have taken as one is left out once.)
      int64_t talkSure = kNever;
      if (carrying) talk = talkSure = segment.start;
      for (const bool withMaybe : {true, false}) {
        if (carrying) break;
        std::vector<Segment::Input> inputs;
        for (const Segment::Input& input : segment.inputs)
          if (withMaybe || !input.maybe) inputs.push_back(input);
        int64_t sure = kNever;
        for (size_t i = 0; i < inputs.size() && sure == kNever; ++i) {
          const int64_t waitFrom = inputs[i].to;
          const int64_t next = i + 1 < inputs.size() ? inputs[i + 1].from : kNever;
          const int64_t gap = next == kNever ? kNever : next - waitFrom;
          if (std::abs(gap - kNextInputMs) <= kDoubtMs) {
            doubtfulTalk = true;
            talk = std::min(talk, waitFrom + kNextInputMs);
          } else if (gap > kNextInputMs) {
            sure = waitFrom + kNextInputMs;
            talk = std::min(talk, sure);
          }
        }
        talkSure = withMaybe ? sure : std::max(talkSure, sure);
        if (!segment.doubtfulFlashKey) break;
      }
      // A dial the PC accepted while dialling went on (not one picked from a list) makes the
      // program wait for its own dialler: when nothing of it reached this line (its flash came as
      // the line was let go), the talk begins only with the far end gone or recording asked for.
      // (Close to the end of the wait, either may have come first.)
      for (const PcDial& dial : facts.dials) {
        if (dial.fromList || dial.at < segment.start || dial.at > end || dial.at >= talk ||
            std::any_of(segment.inputs.begin(), segment.inputs.end(),
                        [&](const Segment::Input& input) { return input.from >= dial.at; }))
          continue;
        if (dial.at + kDoubtMs >= talk)
          doubtfulTalk = true;
        else
          talk = talkSure = kNever;
      }
      if (segment.peerGone >= 0 && segment.peerGone < talkSure) {
        talkSure = segment.peerGone;
        talk = std::min(talk, talkSure);
      }
      // Recording is asked for only once something is dialled.
      int64_t digitsFrom = kNever;
      for (const Segment::Input& input : segment.inputs) digitsFrom = std::min(digitsFrom, input.from);
      // (The request is answered a moment later, through a timer of the window: a key dialled by
      // then may count.)
      int64_t talkLate = talkSure;
      for (size_t m = 0; m < facts.moves.size(); ++m) {
        const Move& move = facts.moves[m];
        if (!AsksForRecording(move.step) || move.at >= talk || move.at > (segment.doubtful ? late : end)) continue;
        auto inputAt = [&](bool dialling) {
          return std::any_of(segment.inputs.begin(), segment.inputs.end(), [&](const Segment::Input& input) {
            return input.dialling == dialling && input.from == digitsFrom;
          });
        };
        if (AfterInput(facts, m, digitsFrom, inputAt(false), inputAt(true))) {
          talk = move.at;
          talkLate = std::min(talkLate, move.at + kDoubtMs);
        } else if (digitsFrom <= move.at + kRecordingAnswerMs &&
                   (move.step == "button record" || !LineInUseAt(facts, m, segment.start))) {
          // (The adapter's record key goes the long way only from an idle line; on a line in use
          // with nothing dialled it is dropped at once.)
          talk = std::min(talk, digitsFrom);
          doubtfulTalk = true;
        }
      }
      // The numbers the PC dialled in it, as it was given them. A number picked from a list during
      // the call joins its number whether or not it went out, and so may one dialled as the
      // handset went down (the program then still had the line in use).
      std::vector<std::string> pcNumbers;
      bool joined = false;
      // (A dial from a list behind one that flashes goes to the call after the flash.)
      int64_t flashDial = kNever;
      for (const PcDial& dial : facts.dials)
        if (!dial.fromList && dial.at > segment.start && dial.at <= end) flashDial = std::min(flashDial, dial.at);
      for (const PcDial& dial : facts.dials) {
        if (!dial.number.empty() && segment.dialled.find(dial.number) != std::string::npos)
          pcNumbers.push_back(dial.number);
        if (dial.fromList && dial.at >= segment.start && dial.at <= end && dial.at < flashDial) joined = true;
        // A second dial on a device that hears the line, made after a hang-up the program did not
        // take for the end of its line use: its number joins the first's.
        // (A dial from a list made during the flash's dialling went behind it into this call.)
        if (call.afterFlash && &original == &call.segments.front() && dial.fromList && dial.at < segment.start &&
            dial.at >= segment.start - kFlashDialMs)
          joined = true;
        if (facts.idleCapture && dial.at >= segment.start && dial.at <= end && &dial != &facts.dials.front() &&
            (&dial)[-1].at >= segment.start)
          joined = true;
        if (!segment.endedByFlash && dial.at >= end - facts.flashWindowMs - kDoubtMs && dial.at <= end + kDoubtMs)
          joined = true;
      }
      // (A line use in doubt may have gone on to the end of the call.)
      if (talk - kDoubtMs > (segment.doubtful ? late : end)) {
        talkedBefore = 0;
        continue;
      }
      if (talkLate + kDoubtMs < end && !doubtfulTalk && !deadBefore) talkedBefore = 2;
      Slot slot;
      what << ", dialled " << segment.keys << (segment.keys.empty() || segment.dialled.empty() ? "" : "+")
           << segment.dialled << ", talking from " << At(talk) << " to " << At(end);
      slot.what = what.str();
      slot.required = talkLate + kDoubtMs < end && !segment.doubtful && !doubtfulTalk && !deadBefore;
      slot.kinds = Bit(kDialled);
      if (!segment.doubtful) {
        if (segment.dialled.empty() && !joined) slot.numbers = std::set<std::string>{store(segment.keys, kDialled)};
        // (What went out carries the prefixes the program dialled before the number.)
        else if (segment.keys.empty() && pcNumbers.size() == 1 && !joined)
          slot.numbers = std::set<std::string>{store(segment.dialled, kDialled)};
      }
      slot.minSeconds = SecondsDown(end - (talkLate == kNever ? end : talkLate) - kDoubtMs) - 1;
      if (slot.minSeconds < 0 || segment.doubtful) slot.minSeconds = 0;
      slot.maxSeconds = SecondsUp((segment.doubtful ? call.freed - call.start : late - talk) + kDoubtMs) + 1;
      slots.push_back(slot);
    }
  }
}

// The slots of the calls that rang: calls that follow one another within the ring time-out are
// one call to the program.
void IncomingSlots(const Timeline& line, const Facts& facts, const Store& store, std::vector<Slot>& slots) {
  const std::vector<RingCall>& rings = line.rings();
  const std::vector<LineCall>& calls = line.calls();
  Slot slot;
  bool open = false;
  size_t group = 0;  // the slot of the call before the open one
  int64_t lastHeard = -1;
  bool lastAnswered = false;
  for (size_t i = 0; i < rings.size(); ++i) {
    const RingCall& ring = rings[i];
    std::vector<int64_t> heard;
    for (int64_t burst : ring.bursts)
      if (!line.AwayAt(burst)) heard.push_back(burst);
    const int64_t lastBurst = ring.bursts.empty() ? ring.at : ring.bursts.back();
    const int64_t over = ring.answeredAt >= 0 && ring.line >= 0 && calls[ring.line].freed != kNever
                             ? calls[ring.line].freed
                             : lastBurst + kRingTimeoutMs;
    const bool disturbed = line.AwayWithin(ring.at, over);
    if (heard.empty() && !disturbed) continue;

    // What the program knows of the caller.
    const bool given = ring.callerId && ring.callerIdAt >= 0 && !line.AwayAt(ring.callerIdAt);
    const std::string number = given ? store(ring.number, kMissed) : std::string();
    unsigned kinds = Bit(kMissed);
    int minSeconds = 0, maxSeconds = 0;
    bool sure = !disturbed;
    if (ring.maybeAnswered) {
      kinds |= Bit(kAnswered);
      maxSeconds = INT_MAX;
    }
    if (ring.answeredAt >= 0 && ring.line >= 0 && calls[ring.line].bothAt >= 0) {
      // Handset and speaker on it together: its kind and length are the program's guess.
      // (Whether it was heard at all is still the adapter's.)
      kinds = Bit(kAnswered) | Bit(kMissed);
      maxSeconds = INT_MAX;
    } else if (ring.answeredAt >= 0) {
      const LineCall* call = ring.line >= 0 ? &calls[ring.line] : nullptr;
      const Segment* first = call ? &call->segments.front() : nullptr;
      const int64_t end = first && first->useEnd != kNever ? first->useEnd : (call ? call->freed : kNever);
      // (A split the program may not have made lets the call go on to its end.)
      const int64_t late = first && first->useEndLate != kNever ? first->useEndLate : (call ? call->freed : kNever);
      // The PC answers in the adapter's answering mode; a person does not.
      // (So does a handset coming back up at the end of a long hook flash.)
      const bool flashEnd = std::any_of(facts.notes.begin(), facts.notes.end(), [&](const Note& note) {
        return note.what == "flash" && note.arg2 == "handset" && note.at + std::stoll(note.arg) == ring.answeredAt;
      });
      const bool byPerson =
          !line.NoteAt(ring.answeredAt, "mode", "2") &&
          (flashEnd || line.MoveAt(ring.answeredAt, [](const std::string& step) { return Answers(step, false); }));
      if (byPerson) {
        kinds = Bit(kAnswered);
        // The call is over for the program when the caller leaves.
        const int64_t over = first && first->peerGone >= 0 ? std::min(end, first->peerGone) : end;
        minSeconds = std::max(0, SecondsDown(over - ring.answeredAt - kDoubtMs) - 1);
        maxSeconds = SecondsUp(late - ring.answeredAt + kDoubtMs) + 1;
      } else {
        // The PC answered: the call is answered when a person took it over while the adapter
        // still answered it (before it let go of the line).
        const int64_t letGo = std::min(line.NoteWithin("hang-up", ring.answeredAt, kNever) < 0
                                           ? kNever
                                           : line.NoteWithin("hang-up", ring.answeredAt, kNever),
                                       call ? call->freed : kNever);
        bool takenOver = false, doubtful = false;
        int64_t takeover = kNever;
        for (const Move& move : facts.moves) {
          if (move.at < ring.answeredAt || move.at > letGo || !Answers(move.step, true)) continue;
          const std::string holders = line.HoldersBefore(move.at);
          if (move.at > ring.answeredAt && holders != "adapter" && holders != "both") continue;
          if (letGo - move.at <= kDoubtMs || move.at - ring.answeredAt <= kDoubtMs) doubtful = true;
          takenOver = true;
          takeover = std::min(takeover, move.at);
        }
        // A move at the moment the PC answers may be taken as the answer itself.
        if (line.MoveAt(ring.answeredAt, [](const std::string& step) { return EndsALine(step) || step == "lift"; }))
          doubtful = true;
        if (takenOver) {
          // The call's time counts the message recorded before the takeover.
          kinds = Bit(kAnswered);
          maxSeconds = SecondsUp(late - ring.answeredAt + kDoubtMs) + 1;
        }
        if (doubtful) {
          kinds = Bit(kAnswered) | Bit(kMissed);
          maxSeconds = SecondsUp(late - ring.answeredAt + kDoubtMs) + 1;
        }
      }
    }

    // A call that rings within the ring time-out of an unanswered one is the same call.
    const int64_t gap = heard.empty() || lastHeard < 0 ? kNever : heard.front() - lastHeard;
    const bool joins = open && !lastAnswered && gap < kRingTimeoutMs - kDoubtMs;
    const bool maybeJoins = open && !lastAnswered && !joins && gap <= kRingTimeoutMs + kDoubtMs;
    std::ostringstream what;
    what << "the call of " << (ring.number.empty() ? "a caller without caller ID" : ring.number) << " at "
         << At(ring.at);
    if (joins) {
      slot.what += ", then " + what.str();
      slot.kinds |= kinds;
      if (slot.numbers) slot.numbers->insert(number);
      slot.minSeconds = 0;
      slot.maxSeconds = std::max(slot.maxSeconds, maxSeconds);
      slot.required = slot.required && sure;
      // (One that brings a number of its own the program may take for a new call.)
      Slot own;
      own.what = what.str() + ", within the ring time-out of the call before";
      own.required = false;
      own.kinds = kinds | Bit(kMissed);
      own.numbers = std::set<std::string>{number, ""};
      own.maxSeconds = std::max(maxSeconds, 0);
      slots.push_back(own);
    } else {
      if (open) {
        slots.push_back(slot);
        group = slots.size() - 1;
      }
      slot = Slot();
      slot.what = what.str();
      slot.kinds = kinds;
      slot.numbers = std::set<std::string>{number};
      // A number given by one call of several the program may have taken as one.
      if (maybeJoins) {
        Slot& before = slots[group];
        before.required = false;
        if (before.numbers)
          slot.numbers->insert(before.numbers->begin(), before.numbers->end());
        else
          slot.numbers.reset();
        slot.kinds |= before.kinds;
      }
      slot.minSeconds = minSeconds;
      slot.maxSeconds = maxSeconds;
      slot.required = sure && !maybeJoins;
      if (disturbed) {
        // Heard in pieces, perhaps as a line in use that is dialled on.
        slot.kinds = kAnyKind;
        slot.numbers.reset();
        slot.minSeconds = 0;
        slot.maxSeconds = INT_MAX;
      }
      open = true;
    }
    if (!heard.empty()) lastHeard = heard.back();
    lastAnswered = ring.answeredAt >= 0;
    if (disturbed) {
      // The adapter was away: heard as a call for each time it was there, or not at all.
      Slot piece = slot;
      piece.required = false;
      slots.push_back(piece);
    }
  }
  if (open) slots.push_back(slot);
}

bool Fits(const Slot& slot, const Entry& entry) {
  if (!(slot.kinds & (1u << entry.kind))) return false;
  if (slot.numbers && !slot.numbers->count(entry.number)) return false;
  return entry.seconds >= slot.minSeconds && entry.seconds <= slot.maxSeconds;
}

// A largest matching of `left` to `right` by augmenting paths; match[r] is the left index or -1.
int Match(size_t left, size_t right, const std::function<bool(size_t, size_t)>& edge, std::vector<int>& match) {
  match.assign(right, -1);
  int matched = 0;
  for (size_t l = 0; l < left; ++l) {
    std::vector<bool> seen(right, false);
    std::function<bool(size_t)> augment = [&](size_t from) {
      for (size_t r = 0; r < right; ++r) {
        if (seen[r] || !edge(from, r)) continue;
        seen[r] = true;
        if (match[r] < 0 || augment(static_cast<size_t>(match[r]))) {
          match[r] = static_cast<int>(from);
          return true;
        }
      }
      return false;
    };
    if (augment(l)) ++matched;
  }
  return matched;
}

std::string Describe(const Slot& slot) {
  static const char* const kKinds[] = {"missed", "answered", "dialled"};
  std::ostringstream out;
  out << (slot.required ? "" : "(maybe) ") << slot.what << ": ";
  const char* separator = "";
  for (int kind = 0; kind < 3; ++kind) {
    if (slot.kinds & (1u << kind)) {
      out << separator << kKinds[kind];
      separator = "|";
    }
  }
  if (slot.numbers) {
    out << " ";
    separator = "";
    for (const std::string& number : *slot.numbers) {
      out << separator << "\"" << number << "\"";
      separator = "|";
    }
  }
  out << ", " << slot.minSeconds << "-"
      << (slot.maxSeconds == INT_MAX ? std::string("any") : std::to_string(slot.maxSeconds)) << " s";
  return out.str();
}

std::string Describe(const Entry& entry) {
  static const char* const kKinds[] = {"missed", "answered", "dialled"};
  std::ostringstream out;
  out << "entry " << entry.id << ": " << (entry.kind >= 0 && entry.kind < 3 ? kKinds[entry.kind] : "?") << " \""
      << entry.number << "\", " << entry.seconds << " s";
  return out.str();
}

// The times from each of the program's flashes in whose middle the handset or the speaker came or
// went, to the end of that call and the next: what the program then does is its own guess.
std::vector<Interval> DisturbedFlashes(const Facts& facts) {
  std::vector<Interval> disturbed;
  for (size_t i = 0; i < facts.notes.size(); ++i) {
    const Note& flash = facts.notes[i];
    if (flash.what != "flash" || flash.arg2 != "adapter") continue;
    const int64_t back = flash.at + std::stoll(flash.arg);
    // (Handset and speaker both on the line at the flash: the line comes back as the speaker's.)
    // (So is a person's hook flash still going on when the program's began, and a move of theirs
    // at the same moment.)
    bool touched = false, personNow = false;
    for (size_t j = 0; j < i; ++j) {
      const Note& before = facts.notes[j];
      if (before.what == "holders") touched = before.arg == "both";
      if (before.what == "flash" && before.arg2 == "handset" && before.at + std::stoll(before.arg) >= flash.at)
        personNow = true;
      if (before.at == flash.at && (before.what == "lift" || before.what == "replace" || before.what == "handsfree"))
        personNow = true;
    }
    touched = touched || personNow;
    int freed = 0;
    int64_t until = kNever;
    for (size_t j = i + 1; j < facts.notes.size(); ++j) {
      const Note& note = facts.notes[j];
      // (The handset is moved only by people, also when a hook flash of theirs brings it back.)
      if (note.at < back && ((note.what == "holders" && ByPersonAt(facts, note.at)) || note.what == "lift" ||
                             note.what == "replace" || note.what == "handsfree"))
        touched = true;
      if (note.what == "freed" && note.at > back && ++freed == 2) {
        until = note.at;
        break;
      }
    }
    if (touched) disturbed.push_back({flash.at, until});
  }
  return disturbed;
}

}  // namespace

std::vector<Note> ParseHistory(const std::string& text, int64_t base) {
  std::vector<Note> notes;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Note note;
    if (!(words >> note.at >> note.what)) continue;
    note.at -= base;
    words >> note.arg >> note.arg2;
    notes.push_back(note);
  }
  return notes;
}

std::vector<Slot> ExpectedLog(const Facts& facts, const Store& store) {
  const Timeline line(facts);
  std::vector<Slot> slots;
  IncomingSlots(line, facts, store, slots);
  OutgoingSlots(line, facts, store, slots);
  return slots;
}

std::string CompareLog(const std::vector<Slot>& slots, const std::vector<Entry>& entries) {
  std::vector<int> match;
  std::ostringstream failures;
  // Every entry is one of the calls that were made...
  const int placed = Match(
      entries.size(), slots.size(), [&](size_t e, size_t s) { return Fits(slots[s], entries[e]); }, match);
  if (placed < static_cast<int>(entries.size())) {
    std::vector<bool> used(entries.size(), false);
    for (int m : match)
      if (m >= 0) used[static_cast<size_t>(m)] = true;
    for (size_t e = 0; e < entries.size(); ++e)
      if (!used[e]) failures << "  not a call that was made: " << Describe(entries[e]) << "\n";
  }
  // ...and every call that must be logged is (a log with both has one with both at once).
  std::vector<size_t> required;
  for (size_t s = 0; s < slots.size(); ++s)
    if (slots[s].required) required.push_back(s);
  const int kept = Match(
      required.size(), entries.size(), [&](size_t r, size_t e) { return Fits(slots[required[r]], entries[e]); }, match);
  if (kept < static_cast<int>(required.size())) {
    std::vector<bool> filled(required.size(), false);
    for (int m : match)
      if (m >= 0) filled[static_cast<size_t>(m)] = true;
    for (size_t r = 0; r < required.size(); ++r)
      if (!filled[r]) failures << "  not logged: " << Describe(slots[required[r]]) << "\n";
  }
  if (failures.str().empty()) return {};
  std::ostringstream out;
  out << "the call log does not hold the calls that were made:\n" << failures.str() << "  the log:\n";
  for (const Entry& entry : entries) out << "    " << Describe(entry) << "\n";
  out << "  the calls:\n";
  for (const Slot& slot : slots) out << "    " << Describe(slot) << "\n";
  return out.str();
}

std::string CheckPcDials(const Facts& facts) {
  std::ostringstream failures;
  const std::vector<Interval> disturbed = DisturbedFlashes(facts);
  for (size_t i = 0; i < facts.dials.size(); ++i) {
    const PcDial& dial = facts.dials[i];
    // What went out on the line after it, up to the next dial the program accepted.
    // (Dials queued before it go out first.)
    const int64_t queued = std::count_if(facts.dials.begin(), facts.dials.begin() + static_cast<long>(i),
                                         [&](const PcDial& before) { return before.at >= dial.at - kDialDeadlineMs; });
    const int64_t until = dial.at + kDialDeadlineMs + queued * kQueuedDialMs;
    const int64_t next = i + 1 < facts.dials.size() ? facts.dials[i + 1].at : kNever;
    std::string out;
    for (const Note& note : facts.notes)
      if (note.what == "dial" && note.at >= dial.at && note.at <= std::min(until, next)) out += note.arg;
    if (out.find(dial.number) != std::string::npos) continue;
    // A later dial replaced it before all of it went out (its flash ends the call dialled so far).
    if (next <= until) continue;
    // Somebody ended the line, or the far end, the caller or the cable did, before it could go out.
    // A dial made as the handset goes down (within its flash window) goes with the line.
    bool ended = false;
    for (size_t m = 0; m < facts.moves.size(); ++m) {
      const Move& move = facts.moves[m];
      const bool after = m > dial.move && move.at <= until;
      const bool justBefore = m < dial.move && move.at >= dial.at - facts.flashWindowMs - kDoubtMs;
      if ((after || justBefore) && EndsALine(move.step)) ended = true;
    }
    for (const Note& note : facts.notes)
      if (note.at >= dial.at && note.at <= until && (note.what == "peer-hang-up" || note.what == "unplugged"))
        ended = true;
    for (const Interval& flash : disturbed)
      if ((flash.from >= dial.at - 100 && flash.from <= until) || (dial.at >= flash.from && dial.at <= flash.to))
        ended = true;
    if (ended) continue;
    failures << "  the dial of " << dial.number << " at " << At(dial.at) << " never went out on the line"
             << (out.empty() ? "" : " (went out: " + out + ")") << "\n";
  }
  return failures.str().empty() ? std::string()
                                : "the program accepted dials that it never dialled:\n" + failures.str();
}

std::string CheckDroppedLines(const Facts& facts) {
  const int64_t window = facts.flashWindowMs + kDoubtMs;
  const std::vector<Interval> disturbed = DisturbedFlashes(facts);
  std::ostringstream failures;
  int64_t answerStart = -1;  // the adapter took the line by itself (to answer)
  int64_t callStart = 0;
  bool peerGone = false;
  bool gaveUp = false;
  int64_t peerGoneAt = -kNever;
  for (const Note& note : facts.notes) {
    if (note.what == "taken" || note.what == "answered") {
      callStart = note.at;
      peerGone = gaveUp = false;
    }
    if (note.what == "freed") answerStart = -1;
    if (note.what == "peer-hang-up") {
      peerGone = true;
      peerGoneAt = note.at;
    }
    if (note.what == "gave-up") gaveUp = true;
    if (note.what == "hook-off") {
      // Taken by a person's move, or by the PC's dial; otherwise by the program itself, to answer.
      const bool byPerson =
          std::any_of(facts.moves.begin(), facts.moves.end(),
                      [&](const Move& move) {
                        const std::string verb = Verb(move.step);
                        return move.at == note.at && (move.step == "button call" || move.step == "api hookoff" ||
                                                      move.step == "key handsfree" || verb == "dial");
                      }) ||
          std::any_of(facts.dials.begin(), facts.dials.end(), [&](const PcDial& dial) { return dial.at == note.at; });
      // (The PC answers in the adapter's answering mode, whatever else happened at the moment.)
      const bool answering = std::any_of(facts.notes.begin(), facts.notes.end(), [&](const Note& other) {
        return other.at == note.at && other.what == "mode" && other.arg == "2";
      });
      if (!byPerson || answering) answerStart = note.at;
    }
    if (note.what != "hang-up") continue;
    const bool ended = std::any_of(facts.moves.begin(), facts.moves.end(), [&](const Move& move) {
      return move.at <= note.at && move.at >= note.at - window && EndsALine(move.step);
    });
    const bool guess = std::any_of(disturbed.begin(), disturbed.end(),
                                   [&](const Interval& flash) { return note.at >= flash.from && note.at <= flash.to; });
    // (The program lets go after the far end left, also when the line came back meanwhile.)
    const bool afterPeer = note.at - peerGoneAt <= 2000;
    if (ended || peerGone || afterPeer || gaveUp || answerStart >= 0 || guess) {
      answerStart = -1;
      continue;
    }
    failures << "  at " << At(note.at) << " (the line taken at " << At(callStart) << ")\n";
  }
  return failures.str().empty() ? std::string() : "the adapter let go of a line that nobody ended:\n" + failures.str();
}

}  // namespace lindro::test::ledger
