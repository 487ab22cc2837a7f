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
// The walk moves in steps of 100 ms: a happening this close to a deadline may fall either side.
constexpr int64_t kDoubtMs = 300;
// The hook-flash window is the program's own timer on the walk's clock: only a handset back in the
// very step the window ends may fall either side of it.
constexpr int64_t kWindowEdgeMs = 50;
// Recording asked for is started a step later.
constexpr int64_t kRecordingAnswerMs = 100;
// After the PC's dial the line is taken, the dialer gets ready, a flash and a second wait.
constexpr int64_t kDialDeadlineMs = 8000;
// Its first digits go out by then: the line let go waited out, the dialler ready, a flash and the
// dialler ready again.
constexpr int64_t kFirstDigitsMs = 5000;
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
  std::string keysBeforeDial;  // keyed before the first digits the PC dialled began to go out
  std::string dialled;
  int64_t firstDialling = kNever;  // the first digits handed to the adapter
  int64_t firstDial = kNever;
  int64_t lastDial = -1;
  int64_t peerGone = -1;
  int64_t useEnd = kNever;      // when the program's line use ended
  int64_t useEndLate = kNever;  // the latest it may have ended
  bool doubtful = false;        // a split the program may or may not have made
  // The speaker took the line as it was let go: the call of the line use before goes on.
  bool continues = false;
  // The handset the program took to hold the line alone went down (and has not come back): a PC
  // dial from then on waits for the line's release instead of joining this line use.
  int64_t letGo = kNever;
  // The hook cut off the PC's dial as it went out, and the line was taken again before the exchange
  // let it go: the call goes on with what went out.
  bool pcDialCarried = false;
  // Where the hook ended the line use it last carried on from: the PC's dials not yet out by then
  // went with that line use.
  int64_t carriedFromEnd = kNever;
  // How much of `dialled` had gone out when the exchange connected the call: digits after that are
  // tones in the talk, not its number.
  size_t dialledWhenConnected = std::string::npos;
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
    // (A device that hears the line may end the call as the line is let go, and at the latest
    // when it is reported idle.)
    if (facts_.idleCapture) return std::min(freed, gone);
    return std::min(freed, gone + (holder == "handset" ? facts_.flashWindowMs : 0));
  }

  // The line use now is an answered call, or the rest of one carried on.
  bool CarriesAnAnsweredCall() const {
    const std::vector<Segment>& segments = calls_[open_].segments;
    for (size_t i = segments.size(); i-- > 0;)
      if (!segments[i].continues || segments[i].ring >= 0) return segments[i].ring >= 0;
    return false;
  }

  // Or the program may take it for one: the line taken just after a caller gave up, and its rest.
  bool MayCarryAnAnsweredCall() const {
    const std::vector<Segment>& segments = calls_[open_].segments;
    for (size_t i = segments.size(); i-- > 0;)
      if (!segments[i].continues || segments[i].ring >= 0)
        return segments[i].ring >= 0 || (i == 0 && calls_[open_].maybeAnswer);
    return false;
  }

  void Split(int64_t end, int64_t nextStart, bool doubtful) {
    Segment& ending = Current();
    // (The program's own flash ended the line use as it began, on a device that does not hear the
    // line: a person's move while it is on the line ends nothing later.)
    if (flash_.at >= 0 && end > flash_.at && end <= flash_.back) end = std::min(end, flash_.end);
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
    // The adapter's last state report of a line let go that the exchange had not let go yet.
    int64_t reportedIdle = -1;
    std::string seen = "none";
    // The dial commands whose digits are not out yet: their call and line use.
    struct DialOut {
      int call = -1;
      size_t segment = 0;
    };
    std::vector<DialOut> dialsOut;
    for (const Note& note : facts_.notes) {
      const int64_t t = note.at;
      if (note.what == "holders") {
        const std::string previous = holders;
        holders = note.arg;
        const int64_t window = facts_.flashWindowMs;
        // Who the program takes to hold the line: handset and speaker together when the speaker
        // joined the handset's call; a handset lifted on the speaker's line takes the call over.
        const std::string seenBefore = seen;
        if (holders == "none")
          seen = "none";
        else if (previous == "none" || holders != "both")
          seen = holders;
        else if (previous == "handset")
          seen = "both";
        else if (previous == "adapter")
          seen = "handset";
        if (holders == "none") {
          goneAt = t;
          goneHolder = seenBefore;
          // (The speaker letting go ends the line use at once, a hook flash under way with it.)
          if (previous != "handset") handsetGoneAt = -1;
        } else if (previous == "none" && open_ >= 0 && goneAt >= 0) {
          // Held again before the exchange ended the call: the program may see a hang-up and a
          // new line use.
          const int64_t gap = t - goneAt;
          // (Only the handset back is a hook flash.)
          const bool handsetBack = goneHolder == "handset" && (holders == "handset" || holders == "both");
          const bool flash = handsetBack && (window > 0 ? gap <= window : gap == 0);
          // (Within the window after the handset went down the program never let go of the line.)
          const bool withinWindow = goneHolder == "handset" && (window > 0 ? gap <= window : gap == 0);
          const bool nearWindow = goneHolder == "handset" && window > 0 && std::abs(gap - window) <= kWindowEdgeMs;
          // Whether the adapter's state report of the line let go came in between (not while a
          // handset's flash window was open), or in the moment the line was held again or at the
          // window's end.
          const bool windowOpen = goneHolder == "handset" && window > 0;
          const bool reported = reportedIdle >= goneAt && (!windowOpen || reportedIdle - goneAt > window);
          const bool nearReport = reportedIdle == t || (windowOpen && reportedIdle >= goneAt &&
                                                        std::abs(reportedIdle - goneAt - window) <= kWindowEdgeMs);
          if (holders == "adapter" && withinWindow && !nearWindow) {
            // The speaker took the line the handset held before the hook's hang-up: the same line
            // use goes on.
          } else if (holders == "adapter" && Current().peerGone < 0) {
            // The speaker (or the PC) took the line as it was let go: the call goes on, whole or
            // with its rest as a call of its own. (Not once the far end left it.)
            // (The program may end the entry anywhere from the hang-up it saw, with a handset once
            // its window is out, to the line taken again.)
            const int64_t end = goneAt + (goneHolder == "handset" ? window : 0);
            Split(std::min(end, t), t, nearWindow);
            calls_[open_].segments[calls_[open_].segments.size() - 2].useEndLate = t;
            Current().continues = true;
          } else if (facts_.idleCapture && !flash && Current().peerGone < 0 &&
                     (MayCarryAnAnsweredCall() || reported || nearReport)) {
            // A device that hears the line knows it was not let go: the handset taking it again
            // (after the speaker, or after a hang-up of its own) carries the call on as the
            // speaker does, the caller's too. (A line use that never ended, as the line was not
            // reported idle, simply goes on; so may one the program may not have taken for the
            // answer to a caller who had just given up.)
            const bool maybeAnswered = !CarriesAnAnsweredCall() && !reported && !nearReport;
            const int64_t end = goneAt + (goneHolder == "handset" ? window : 0);
            Split(std::min(end, t), t, nearWindow || nearReport || maybeAnswered);
            calls_[open_].segments[calls_[open_].segments.size() - 2].useEndLate = t;
            Current().continues = true;
          } else if (CarriesAnAnsweredCall()) {
            // An answered call ends with the hook for both kinds of device, also the rest of one
            // a speaker carried on; the line held again is a line use of its own, which a device
            // that hears the line may not start.
            if (!flash) Split(goneAt + (goneHolder == "handset" ? window : 0), t, facts_.idleCapture);
          } else if (facts_.idleCapture) {
            // A device that hears the line waits for it to go idle, which it does not when held
            // again before the exchange let it go: the line use goes on, unless the adapter's state
            // report of the line let go came in between.
            if (reported || nearReport) Split(goneAt, t, nearReport);
          } else {
            // Without a window the handset is hung up at the program's next moment, unless it was
            // back in the same one.
            const bool doubtful = handsetBack && window > 0 && std::abs(gap - window) <= kWindowEdgeMs;
            if (!flash || doubtful) Split(UseEnd(goneAt, goneHolder, kNever), t, doubtful);
          }
          goneAt = -1;
        }
        const bool handsetBefore = previous == "handset" || previous == "both";
        const bool handsetNow = holders == "handset" || holders == "both";
        if (handsetBefore && !handsetNow) {
          // (The program waits out the window only for a handset it takes to hold the line alone.)
          handsetGoneAt = seenBefore == "handset" ? t : -1;
          if (handsetGoneAt >= 0 && open_ >= 0) Current().letGo = t;
        } else if (!handsetBefore && handsetNow && handsetGoneAt >= 0 && open_ >= 0) {
          // The handset back within the window is a hook flash, which the program dials as the
          // key "R".
          const int64_t gap = t - handsetGoneAt;
          // (On dial tone, with nothing dialled yet, it begins no number.)
          if ((window > 0 ? gap <= window : gap == 0) && !Current().inputs.empty()) {
            Segment& segment = Current();
            segment.lastFlashKey = t;
            // (Near the window's end it may have been a hang-up instead: then the key is not there.)
            const bool maybe = window > 0 && std::abs(gap - window) <= kWindowEdgeMs;
            // (While the PC dials, it restarts nothing, as any key.)
            if (segment.dialsOut == 0) segment.inputs.push_back({t, t, false, maybe});
            if (maybe) segment.doubtfulFlashKey = true;
          }
          handsetGoneAt = -1;
          if (open_ >= 0) Current().letGo = kNever;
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
            t - rings_[ring].bursts.back() <= facts_.timings.ringTimeoutMs + kDoubtMs) {
          call.maybeAnswer = true;
          rings_[ring].maybeAnswered = true;
        }
        if (flash_.at >= 0 && t == flash_.back) {
          first.doubtful = flash_.another;
          call.afterFlash = true;
        }
        call.segments.push_back(first);
        calls_.push_back(call);
        open_ = static_cast<int>(calls_.size()) - 1;
        goneAt = -1;
      } else if (note.what == "reported-idle") {
        reportedIdle = t;
      } else if (note.what == "handsfree") {
        // The speaker joins the call the handset took over from it.
        if (holders == "both" && seen == "handset") seen = "both";
      } else if (note.what == "freed") {
        const bool byFlash = flash_.at >= 0 && t == flash_.back;
        // The end of the call takes the digits still to go out with it.
        dialsOut.erase(
            std::remove_if(dialsOut.begin(), dialsOut.end(), [&](const DialOut& out) { return out.call == open_; }),
            dialsOut.end());
        if (open_ >= 0) {
          Segment& segment = Current();
          // (An answered call ends with the hook for both kinds of device.)
          if (segment.useEnd == kNever)
            segment.useEnd = byFlash        ? std::min(flash_.end, t)
                             : goneAt < 0   ? t
                             : segment.ring >= 0 ? std::min(t, goneAt + (goneHolder == "handset" ? facts_.flashWindowMs : 0))
                                                 : UseEnd(goneAt, goneHolder, t);
          segment.endedByFlash = byFlash;
          // (It may have ended as late as the line was freed, where a device that hears the line
          // waits for that.)
          segment.useEndLate = std::max(segment.useEnd, facts_.idleCapture || segment.ring < 0 ? t : segment.useEnd);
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
          // Another dial while the flash goes on may go into either call.
          flash_.another = std::count_if(facts_.dials.begin(), facts_.dials.end(), [&](const PcDial& dial) {
                             return dial.at >= t - 100 && dial.at <= flash_.back;
                           }) > 1;
          Current().doubtful = Current().doubtful || flash_.another;
          // Line use ends with the release (the program's own flash is no hook flash of a person's,
          // whose window it would wait out); a device that hears the idle line when it goes idle.
          flash_.end = facts_.idleCapture ? flash_.back : t;
        }
      } else if (note.what == "key") {
        // (Keys pressed while the program's own flash has the line let go never reach the
        // exchange.)
        const bool inOwnFlash = flash_.at >= 0 && t > flash_.at && t < flash_.back;
        if (Segment* use = UseAt(t); use && !AwayAt(t) && !inOwnFlash) {
          Segment& segment = *use;
          if (segment.peerGone >= 0) {
            segment.keysAfterPeer = true;
          } else {
            segment.keys += note.arg;
            // (A key pressed once the PC's digits began to go out is in the middle of them.)
            if (segment.firstDialling == kNever) segment.keysBeforeDial += note.arg;
            if (segment.firstKey < 0) segment.firstKey = t;
            segment.lastKey = t;
            // While the PC dials, a key is shown but restarts nothing.
            if (segment.dialsOut == 0) segment.inputs.push_back({t, t, false});
          }
        }
      } else if (note.what == "dial") {
        // The digits belong to the line use that dialled them, though they go out later.
        if (!dialsOut.empty()) {
          const DialOut out = dialsOut.front();
          dialsOut.erase(dialsOut.begin());
          Segment& segment = calls_[static_cast<size_t>(out.call)].segments[out.segment];
          if (note.arg != "-") {
            segment.dialled += note.arg;
            segment.firstDial = std::min(segment.firstDial, t);
          }
          segment.lastDial = t;
          if (segment.dialsOut > 0) --segment.dialsOut;
          if (!segment.inputs.empty() && segment.inputs.back().dialling) segment.inputs.back().to = t;
          // The line was taken again before the exchange let it go, and a new line use began, while
          // these digits still went out: they went into the call that line use dials, which is
          // still being dialled until they are out once a key began its number.
          if (out.call == open_ && out.segment + 1 < calls_[open_].segments.size() && !AwayAt(t)) {
            Segment& now = Current();
            // (While it dials digits of its own, their end holds its wait up as any dial does.)
            if (!now.inputs.empty() && now.inputs.back().to < t && now.dialsOut == 0 && now.peerGone < 0 &&
                (now.useEnd == kNever || t <= now.useEnd))
              now.inputs.push_back({now.inputs.back().to, t, false});
          }
        }
      } else if (note.what == "dialling") {
        // The parts of one dial go out one after another with the out-dial pause between: the
        // wait holds until the last is out.
        if (open_ >= 0) {
          Segment& segment = Current();
          ++segment.dialsOut;
          segment.firstDialling = std::min(segment.firstDialling, t);
          dialsOut.push_back({open_, calls_[open_].segments.size() - 1});
          // (A new dial holds the wait up from when the PC took it: the program waits for its
          // dialler, and the exchange, which has connected nothing yet, takes its digits as more
          // of the number. So does the first on a line use that carries on dialling. The dial
          // these digits are of is the last before them: one before it may have gone with the
          // line use the hook ended.)
          int64_t newDial = -1;
          for (const PcDial& dial : facts_.dials)
            if (segment.inputs.empty() ? segment.continues && dial.at >= segment.start && dial.at <= t
                                       : dial.at > segment.inputs.back().to && dial.at <= t)
              newDial = std::max(newDial, dial.at);
          if (!segment.inputs.empty() && segment.inputs.back().dialling && newDial < 0)
            segment.inputs.back().to = t;
          else
            segment.inputs.push_back({newDial < 0 ? t : newDial, t, true});
        }
      } else if (note.what == "connecting") {
        if (open_ >= 0 && Current().dialledWhenConnected == std::string::npos)
          Current().dialledWhenConnected = Current().dialled.size();
      } else if (note.what == "peer-hang-up") {
        // Heard during the flash, it is the far end of the call before it, which a device that
        // hears the line keeps until the line is taken again.
        // (The program hears it only while the adapter is there.)
        if (Segment* segment = UseAt(t); segment && segment->peerGone < 0 && !AwayAt(t)) segment->peerGone = t;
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
// A call's length in the log, within a second of what the line carried: at least the shortest the
// moves' timing allows, at most the longest.
int LeastSeconds(int64_t shortestMs) { return SecondsDown(shortestMs - kDoubtMs); }
int MostSeconds(int64_t longestMs) { return SecondsUp(longestMs + kDoubtMs); }

// How a ring was answered: by a person (the handset, the speaker, the call button), or by the PC
// in the adapter's answering mode and then taken over by a person while the adapter still held the
// line (in doubt near either end of the answer).
struct Answer {
  bool byPerson = false;
  bool takenOver = false;
  bool doubtful = false;
};

Answer HowAnswered(const Timeline& line, const Facts& facts, const RingCall& ring) {
  Answer answer;
  const LineCall* call = ring.line >= 0 ? &line.calls()[static_cast<size_t>(ring.line)] : nullptr;
  // The PC answers in the adapter's answering mode; a person does not.
  // (So does a handset coming back up at the end of a long hook flash.)
  const bool flashEnd = std::any_of(facts.notes.begin(), facts.notes.end(), [&](const Note& note) {
    return note.what == "flash" && note.arg2 == "handset" && note.at + std::stoll(note.arg) == ring.answeredAt;
  });
  answer.byPerson =
      !line.NoteAt(ring.answeredAt, "mode", "2") &&
      (flashEnd || line.MoveAt(ring.answeredAt, [](const std::string& step) { return Answers(step, false); }));
  if (answer.byPerson) return answer;
  const int64_t hangUp = line.NoteWithin("hang-up", ring.answeredAt, kNever);
  const int64_t letGo = std::min(hangUp < 0 ? kNever : hangUp, call ? call->freed : kNever);
  for (const Move& move : facts.moves) {
    if (move.at < ring.answeredAt || move.at > letGo || !Answers(move.step, true)) continue;
    const std::string holders = line.HoldersBefore(move.at);
    if (move.at > ring.answeredAt && holders != "adapter" && holders != "both") continue;
    if (letGo - move.at <= kDoubtMs || move.at - ring.answeredAt <= kDoubtMs) answer.doubtful = true;
    answer.takenOver = true;
  }
  // A move at the moment the PC answers may be taken as the answer itself.
  if (line.MoveAt(ring.answeredAt, [](const std::string& step) { return EndsALine(step) || step == "lift"; }))
    answer.doubtful = true;
  return answer;
}

// Whether a person talked on the answered call (the PC's answer alone is no talk of theirs).
bool Talked(const Answer& answer) { return answer.byPerson || answer.takenOver || answer.doubtful; }

// The line uses of a call with each one the speaker carried on while its number was still being
// dialled (the wait for more keys not over when the line was let go) joined to the one it
// carried on: the dialling goes on, and the call is logged once, with the number it was dialled
// with. (The speaker's take dials nothing: the wait goes on for what was left of it, and the talk
// begins when it would have had the handset stayed.)
// (A PC dial the hook cut off carries on what of it went out, on any device: the exchange connects
// what it was dialled.)
std::vector<Segment> CarriedDialling(const Facts& facts, const std::vector<Segment>& segments) {
  std::vector<Segment> joined;
  for (const Segment& segment : segments) {
    if (!joined.empty() && segment.continues) {
      Segment& before = joined.back();
      const int64_t end = before.useEnd == kNever ? segment.start : before.useEnd;
      // (Still dialling: no wait between one input and the next, or the end, ran out.)
      int64_t lastInput = -1;
      for (const Segment::Input& input : before.inputs) {
        if (input.from > end) break;
        if (lastInput >= 0 && input.from - lastInput > facts.timings.nextKeyMs - kDoubtMs) {
          lastInput = -1;
          break;
        }
        lastInput = std::max(lastInput, input.to);
      }
      // (A dial that a later one dialled on this line use replaced, before its flash or on a line
      // let go before it, was not cut off here.)
      const auto dialledHere = [&](const PcDial& dial) {
        return !dial.intoCall && dial.at >= before.start - kFlashDialMs && dial.at <= end;
      };
      const auto replaced = [&](const PcDial& dial) {
        return std::any_of(facts.dials.begin(), facts.dials.end(), [&](const PcDial& later) {
          return dialledHere(later) && later.at > dial.at && before.dialled.find(later.number) != std::string::npos;
        });
      };
      // (Keys on the rest of a call carried on go into its talk: nothing is dialled there.)
      if (before.ring < 0 && !before.selfUse && !before.continues && lastInput >= 0 &&
          lastInput + facts.timings.nextKeyMs > end + kDoubtMs) {
        before.pcDialCarried =
            before.pcDialCarried ||
            (!before.dialled.empty() && std::any_of(facts.dials.begin(), facts.dials.end(), [&](const PcDial& dial) {
              return dialledHere(dial) && before.dialled.find(dial.number) == std::string::npos && !replaced(dial);
            }));
        before.carriedFromEnd = end;
        before.inputs.insert(before.inputs.end(), segment.inputs.begin(), segment.inputs.end());
        if (before.firstDial == kNever) before.keysBeforeDial += segment.keysBeforeDial;
        before.keys += segment.keys;
        if (before.firstKey < 0) before.firstKey = segment.firstKey;
        if (segment.lastKey >= 0) before.lastKey = segment.lastKey;
        before.keysAfterPeer = before.keysAfterPeer || segment.keysAfterPeer;
        if (before.dialledWhenConnected == std::string::npos && segment.dialledWhenConnected != std::string::npos)
          before.dialledWhenConnected = before.dialled.size() + segment.dialledWhenConnected;
        before.dialled += segment.dialled;
        before.firstDial = std::min(before.firstDial, segment.firstDial);
        before.lastDial = std::max(before.lastDial, segment.lastDial);
        if (before.peerGone < 0) before.peerGone = segment.peerGone;
        before.useEnd = segment.useEnd;
        before.useEndLate = segment.useEndLate;
        before.endedByFlash = segment.endedByFlash;
        before.doubtful = before.doubtful || segment.doubtful;
        before.doubtfulFlashKey = before.doubtfulFlashKey || segment.doubtfulFlashKey;
        if (segment.lastFlashKey >= 0) before.lastFlashKey = segment.lastFlashKey;
        continue;
      }
    }
    joined.push_back(segment);
  }
  return joined;
}

// The slots of the calls the program dialled or took the line for.
void OutgoingSlots(const Timeline& line, const Facts& facts, const Store& store, std::vector<Slot>& slots,
                   int& groups) {
  for (const LineCall& call : line.calls()) {
    // The slot of the line use whose call the next ones carry on, and its talk.
    int base = -1;
    bool answeredBase = false;
    int64_t baseTalk = kNever, baseTalkLate = kNever;
    std::string baseKeys;
    const std::vector<Segment> segments = CarriedDialling(facts, call.segments);
    for (const Segment& segment : segments) {
      if (!segment.continues) {
        base = -1;
        // (What the speaker takes after the PC's own answer is a line use of its own.)
        answeredBase = segment.ring >= 0 && Talked(HowAnswered(line, facts, line.rings()[static_cast<size_t>(segment.ring)]));
      }
      if (segment.ring >= 0 || (segment.continues && answeredBase)) continue;
      // A call dialled from a card names the card, also when more joined its number.
      std::set<int32_t> dialCards;
      for (const PcDial& dial : facts.dials)
        if (dial.card && dial.at >= segment.start - kFlashDialMs &&
            dial.at <= (segment.useEndLate == kNever ? call.freed : segment.useEndLate))
          dialCards.insert(dial.card);
      auto push = [&](Slot slot) {
        slot.cards.insert(dialCards.begin(), dialCards.end());
        slots.push_back(std::move(slot));
      };
      if (segment.continues && base >= 0) {
        // The call goes on with the speaker: logged whole, or its rest as a call of its own with
        // the same number.
        const int64_t from = segment.start;
        const int64_t to = segment.useEnd == kNever ? call.freed : segment.useEnd;
        const int64_t late = segment.useEndLate == kNever ? call.freed : segment.useEndLate;
        // (The call is over for the program when the far end leaves.)
        const int64_t over = segment.peerGone >= 0 ? std::min(to, segment.peerGone) : to;
        // (Keys on it go into the number of a call dialled with keys.)
        const std::string more = store(baseKeys + segment.keys, kDialled);
        if (line.AwayWithin(from, late == kNever ? from : late)) {
          // (The adapter away meanwhile: the rest may be heard as a call of any kind, or not at all.)
          slots[static_cast<size_t>(base)].maxSeconds = INT_MAX;
          if (slots[static_cast<size_t>(base)].numbers && !segment.keys.empty())
            slots[static_cast<size_t>(base)].numbers->insert(more);
          Slot away;
          away.what = "the rest of the line taken at " + At(call.start) + ", carried on while the adapter was away";
          away.required = false;
          away.kinds = kAnyKind;
          for (int i = 0; i < 1 + line.PlugsWithin(from, late == kNever ? from : late); ++i) push(away);
          continue;
        }
        if (slots[static_cast<size_t>(base)].group < 0) {
          Slot piece = slots[static_cast<size_t>(base)];
          piece.group = slots[static_cast<size_t>(base)].group = ++groups;
          piece.piece = true;
          piece.headMin = piece.minSeconds;
          piece.headMax = piece.maxSeconds;
          push(piece);
        }
        Slot rest = slots[static_cast<size_t>(base)];
        rest.piece = true;
        // (A rest that ended as it began, all in one moment, may be no entry.)
        rest.required = rest.required && to - from > kDoubtMs;
        rest.what = "the rest of " + rest.what + ", carried on from " + At(from) + " to " + At(to);
        rest.minSeconds = std::max(0, LeastSeconds(over - from));
        rest.maxSeconds = MostSeconds(late - from);
        Slot& whole = slots[static_cast<size_t>(base)];
        whole.what += ", carried on from " + At(from) + " to " + At(to);
        whole.minSeconds =
            std::max(0, LeastSeconds(over - (baseTalkLate == kNever ? over : baseTalkLate)));
        whole.maxSeconds = MostSeconds(late - baseTalk);
        rest.from = from;
        rest.over = over;
        rest.late = late;
        rest.headMin = whole.minSeconds;
        rest.headMax = whole.maxSeconds;
        baseKeys += segment.keys;
        for (Slot& each : slots)
          if (each.group == whole.group && each.numbers && !segment.keys.empty()) each.numbers->insert(more);
        if (rest.numbers && !segment.keys.empty()) rest.numbers->insert(more);
        // (A number picked from a list into it joins its number.)
        if (std::any_of(facts.dials.begin(), facts.dials.end(),
                        [&](const PcDial& dial) { return dial.intoCall && dial.at >= from && dial.at <= late; })) {
          for (Slot& each : slots)
            if (each.group == whole.group) each.numbers.reset();
          rest.numbers.reset();
        }
        push(rest);
        continue;
      }
      if (segment.selfUse) {
        // What the program made of a line the handset held for its own use is not the line's to
        // tell: it may have let the line in as a call, or more than once.
        for (int i = 0; i < 2; ++i) {
          Slot slot;
          slot.what = "the line held by the handset the program asked for, at " + At(segment.start);
          slot.required = false;
          slot.kinds = kAnyKind;
          push(slot);
        }
        continue;
      }
      if (call.maybeAnswer && &segment == &segments.front()) {
        // The program may have taken this line as the answer to the call before: then nothing
        // dialled on it is a call of its own.
        Slot slot;
        slot.what = "the line taken at " + At(segment.start) + " just after a caller gave up";
        slot.required = false;
        slot.kinds = Bit(kDialled) | Bit(kAnswered);
        push(slot);
        base = static_cast<int>(slots.size()) - 1;
        baseTalk = segment.start;
        baseTalkLate = kNever;
        baseKeys = segment.keys;
        continue;
      }
      const int64_t late = segment.useEndLate == kNever ? call.freed : segment.useEndLate;
      std::ostringstream what;
      what << "the line taken at " << At(segment.start);
      if (line.AwayWithin(segment.start, late == kNever ? segment.start : late)) {
        // The adapter was away some of the time: the program may have missed it, or heard a line
        // in use as a call of its own each time it came back.
        const int pieces = 1 + line.PlugsWithin(segment.start, late == kNever ? segment.start : late);
        for (int i = 0; i < pieces; ++i) {
          Slot slot;
          slot.what = what.str() + " while the adapter was away";
          slot.required = false;
          slot.kinds = kAnyKind;
          push(slot);
        }
        // (The speaker may carry on what the program then took for a call.)
        base = static_cast<int>(slots.size()) - 1;
        baseTalk = segment.start;
        baseTalkLate = kNever;
        baseKeys = segment.keys;
        continue;
      }
      if (segment.keysAfterPeer) {
        // Whether the program still followed the call the far end left (and so took no keys) or
        // had left it for self use and took them as a new number is not the line's to tell.
        Slot slot;
        slot.what = what.str() + ", keys after the far end left";
        slot.required = false;
        slot.kinds = Bit(kDialled);
        push(slot);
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
        bool maybe = segment.lastFlashKey >= 0 && segment.lastFlashKey + facts.timings.nextKeyMs - kDoubtMs < end;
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
          push(slot);
        }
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
      // The sure talk is that after a PC dial the hook cut off in the pause after its prefix.
      bool sureAfterCut = false;
      for (const bool withMaybe : {true, false}) {
        std::vector<Segment::Input> inputs;
        for (const Segment::Input& input : segment.inputs)
          if (withMaybe || !input.maybe) inputs.push_back(input);
        int64_t sure = kNever;
        for (size_t i = 0; i < inputs.size() && sure == kNever; ++i) {
          const int64_t waitFrom = inputs[i].to;
          const int64_t next = i + 1 < inputs.size() ? inputs[i + 1].from : kNever;
          const int64_t gap = next == kNever ? kNever : next - waitFrom;
          // (The PC's dial the hook cut off in the pause after its prefix may wait from the pause's
          // end: a dial in that second may be more of the number, or go into the talk.)
          const bool cutInPause = segment.pcDialCarried && inputs[i].dialling && inputs[i].to <= segment.carriedFromEnd;
          if (std::abs(gap - facts.timings.nextKeyMs) <= kDoubtMs ||
              (cutInPause && gap > facts.timings.nextKeyMs &&
               gap <= facts.timings.nextKeyMs + facts.timings.outsidePauseMs + kDoubtMs)) {
            doubtfulTalk = true;
            talk = std::min(talk, waitFrom + facts.timings.nextKeyMs);
          } else if (gap > facts.timings.nextKeyMs) {
            sure = waitFrom + facts.timings.nextKeyMs;
            talk = std::min(talk, sure);
            sureAfterCut = cutInPause;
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
        if (dial.fromList || dial.at < segment.start || dial.at > end || dial.at >= talk || dial.at >= segment.letGo ||
            std::any_of(segment.inputs.begin(), segment.inputs.end(),
                        [&](const Segment::Input& input) { return input.from >= dial.at; }))
          continue;
        // (Made before the hook ended the line use this one carries on, it went with it; made in
        // that moment, it may have come after the line was taken again.)
        if (segment.carriedFromEnd != kNever && dial.at <= segment.carriedFromEnd) {
          doubtfulTalk = doubtfulTalk || dial.at == segment.carriedFromEnd;
          continue;
        }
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
      // (A PC dial the hook cut off in the pause after its outside-line prefix was still being
      // dialled until the pause ended: the program may wait for more from then. The exchange,
      // which waits longer, connects later still.)
      if (sureAfterCut && talkSure != kNever) talkLate = talkSure + facts.timings.outsidePauseMs;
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
      // (Of what the PC's digits the exchange took for the number: those out before it connected.)
      const std::string number = segment.dialled.substr(0, segment.dialledWhenConnected);
      std::vector<std::string> pcNumbers;
      bool joined = false;
      std::set<int32_t> joinedCards;
      // (A dial from a list behind one that flashes goes to the call after the flash.)
      int64_t flashDial = kNever;
      for (const PcDial& dial : facts.dials)
        if (!dial.fromList && dial.at > segment.start && dial.at <= end) flashDial = std::min(flashDial, dial.at);
      for (const PcDial& dial : facts.dials) {
        if (!dial.number.empty() && number.find(dial.number) != std::string::npos) pcNumbers.push_back(dial.number);
        if (dial.fromList && dial.at >= segment.start && dial.at <= end && dial.at < flashDial) {
          joined = true;
          if (dial.card) joinedCards.insert(dial.card);
        }
        // A second dial on a device that hears the line, made after a hang-up the program did not
        // take for the end of its line use: its number joins the first's.
        // (A dial from a list made during the flash's dialling went behind it into this call.)
        if (call.afterFlash && &segment == &segments.front() && dial.fromList && dial.at < segment.start &&
            dial.at >= segment.start - kFlashDialMs) {
          joined = true;
          if (dial.card) joinedCards.insert(dial.card);
        }
        if (facts.idleCapture && dial.at >= segment.start && dial.at <= end && &dial != &facts.dials.front() &&
            (&dial)[-1].at >= segment.start)
          joined = true;
      }
      // (A line use in doubt may have gone on to the end of the call.)
      if (talk - kDoubtMs > (segment.doubtful || facts.idleCapture ? late : end)) continue;
      Slot slot;
      what << ", dialled " << segment.keys << (segment.keys.empty() || segment.dialled.empty() ? "" : "+")
           << segment.dialled << ", talking from " << At(talk) << " to " << At(end);
      slot.what = what.str();
      slot.required = talkLate + kDoubtMs < end && !segment.doubtful && !doubtfulTalk && !deadBefore;
      slot.kinds = Bit(kDialled);
      slot.cards = joinedCards;
      // Digits the PC sent into a call whose number it dialled (a number from a list, keys typed
      // into the dial bar) went to a voice menu or an extension: the call keeps its number. (Keys
      // typed while the PC still dialled its number may join it.)
      // (Its number is the one that went out first: a dial it replaced may name a number sent into
      // the call after it; of two at the same place the later replaced the earlier.)
      const PcDial* pcFirst = nullptr;
      size_t pcFirstAt = std::string::npos;
      if (!segment.dialled.empty() && segment.keysBeforeDial.empty())
        for (const PcDial& dial : facts.dials)
          if (const size_t at = number.find(dial.number); !dial.intoCall && dial.at <= segment.firstDial &&
                                                          dial.at >= segment.start - kFlashDialMs &&
                                                          at != std::string::npos && at <= pcFirstAt) {
            pcFirst = &dial;
            pcFirstAt = at;
          }
      if (!segment.doubtful && pcFirst) {
        // (When the last of the PC's number went out.)
        int64_t pcDone = kNever;
        std::string out;
        for (const Note& note : facts.notes) {
          if (note.what != "dial" || note.at < segment.start || note.at > end || note.arg == "-") continue;
          out += note.arg;
          if (out.find(pcFirst->number) != std::string::npos) {
            pcDone = note.at;
            break;
          }
        }
        std::string own = segment.dialled;
        // (What went out up to the end of the PC's number is that number, also when a number sent
        // into the call is the same as its tail and never went out itself.)
        const size_t ownEnd = pcFirstAt + pcFirst->number.size();
        std::vector<std::string> sent;
        for (const PcDial& dial : facts.dials) {
          // (A number dialled after it that went out behind it, also one sent into the call before
          // its flash, went into its call as well: the PC's number never continues another.)
          const int64_t from = dial.intoCall ? std::min(segment.start, pcFirst->at) : pcFirst->at;
          if (&dial == pcFirst || dial.at > end || dial.at < from) continue;
          // (Whether or not it went out before the line was let go.)
          if (const size_t at = own.rfind(dial.number); at != std::string::npos && at >= ownEnd)
            own.erase(at, dial.number.size());
          // (Keys typed while the PC still dialled went out behind its number, as part of it.)
          if (dial.typed && dial.at <= pcDone + kDoubtMs) sent.push_back(dial.number);
        }
        slot.numbers = std::set<std::string>{store(own, kDialled)};
        for (const std::string& number : sent) slot.numbers->insert(store(own += number, kDialled));
      } else if (!segment.doubtful) {
        // The PC's dials of this line use, all made before anything of them went out.
        bool pcDial = false, pcDialFirst = true;
        for (const PcDial& dial : facts.dials)
          if (!dial.intoCall && dial.at >= segment.start - kFlashDialMs && dial.at <= end) {
            pcDial = true;
            pcDialFirst = pcDialFirst && dial.at <= segment.firstDial;
          }
        if (segment.pcDialCarried && pcNumbers.empty() && pcDial && pcDialFirst &&
            segment.keys == segment.keysBeforeDial) {
          // A PC dial the hook cut off as it went out: the exchange connects what it was dialled,
          // the keys before it and the digits that went out, which is no number of a card's.
          slot.numbers = std::set<std::string>{store(segment.keysBeforeDial + number, kDialled)};
        } else if (segment.dialled.empty() && !joined) {
          slot.numbers = std::set<std::string>{store(segment.keys, kDialled)};
        } else if (pcNumbers.size() == 1 && !joined) {
          // The number the PC dialled, whatever keys followed it (a voice menu, an extension).
          // (What went out carries the prefixes the program dialled before the number.) (Keys
          // before its digits went out begin the number.)
          slot.numbers = std::set<std::string>{store(number, kDialled)};
          if (!segment.keysBeforeDial.empty()) slot.numbers->insert(store(segment.keysBeforeDial + number, kDialled));
        }
      }
      // (The call is over for the program when the far end leaves it.)
      const int64_t over = segment.peerGone > talk && segment.peerGone < end ? segment.peerGone : end;
      slot.minSeconds = LeastSeconds(over - (talkLate == kNever ? over : talkLate));
      if (slot.minSeconds < 0 || segment.doubtful) slot.minSeconds = 0;
      slot.maxSeconds = MostSeconds(segment.doubtful ? call.freed - call.start : late - talk);
      push(slot);
      base = static_cast<int>(slots.size()) - 1;
      baseTalk = talk;
      baseTalkLate = talkLate;
      baseKeys = segment.keys;
    }
  }
}

// The slots of the calls that rang: calls that follow one another within the ring time-out are
// one call to the program.
void IncomingSlots(const Timeline& line, const Facts& facts, const Store& store, std::vector<Slot>& slots,
                   int& groups) {
  const std::vector<RingCall>& rings = line.rings();
  const std::vector<LineCall>& calls = line.calls();
  Slot slot;
  bool open = false;
  size_t group = 0;  // the slot of the call before the open one
  int64_t lastHeard = -1, lastMaybeHeard = -1;
  bool lastAnswered = false;
  for (size_t i = 0; i < rings.size(); ++i) {
    const RingCall& ring = rings[i];
    std::vector<int64_t> heard;
    for (int64_t burst : ring.bursts)
      if (!line.AwayAt(burst)) heard.push_back(burst);
    const int64_t lastBurst = ring.bursts.empty() ? ring.at : ring.bursts.back();
    const int64_t over = ring.answeredAt >= 0 && ring.line >= 0 && calls[ring.line].freed != kNever
                             ? calls[ring.line].freed
                             : lastBurst + facts.timings.ringTimeoutMs;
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
    // The rest of an answered call that the speaker carried on as the line was let go: logged with
    // it, or as calls of their own of the same kind and number.
    std::vector<Slot> rests;
    if (ring.answeredAt >= 0) {
      const LineCall* call = ring.line >= 0 ? &calls[ring.line] : nullptr;
      const Segment* first = call ? &call->segments.front() : nullptr;
      const int64_t end = first && first->useEnd != kNever ? first->useEnd : (call ? call->freed : kNever);
      const int64_t firstLate = first && first->useEndLate != kNever ? first->useEndLate : end;
      int64_t late = firstLate;
      int64_t carriedTo = end;
      const Answer answer = HowAnswered(line, facts, ring);
      for (size_t k = 1; Talked(answer) && call && k < call->segments.size() && call->segments[k].continues; ++k) {
        const Segment& rest = call->segments[k];
        const int64_t to = rest.useEnd == kNever ? call->freed : rest.useEnd;
        const int64_t restLate = rest.useEndLate == kNever ? call->freed : rest.useEndLate;
        // (The call is over for the program when the caller leaves.)
        const int64_t over = rest.peerGone >= 0 ? std::min(to, rest.peerGone) : to;
        Slot piece;
        piece.what = "the rest of the call of " + (ring.number.empty() ? std::string("a caller") : ring.number) +
                     ", carried on from " + At(rest.start) + " to " + At(to);
        piece.numbers = std::set<std::string>{number};
        piece.piece = true;
        piece.minSeconds = std::max(0, LeastSeconds(over - rest.start));
        piece.maxSeconds = MostSeconds(restLate - rest.start);
        piece.from = rest.start;
        piece.over = over;
        piece.late = restLate;
        piece.headMin = answer.byPerson ? std::max(0, LeastSeconds(over - ring.answeredAt)) : 0;
        piece.headMax = MostSeconds(restLate - ring.answeredAt);
        rests.push_back(piece);
        carriedTo = over;
        late = restLate;
      }
      int firstMin = 0;
      if (answer.byPerson) {
        kinds = Bit(kAnswered);
        // The call is over for the program when the caller leaves.
        const int64_t over = first && first->peerGone >= 0 ? std::min(end, first->peerGone) : end;
        firstMin = std::max(0, LeastSeconds(over - ring.answeredAt));
        minSeconds = std::max(0, LeastSeconds((rests.empty() ? over : carriedTo) - ring.answeredAt));
        maxSeconds = MostSeconds(late - ring.answeredAt);
      } else {
        // The PC answered: the call is answered when a person took it over while the adapter
        // still answered it (before it let go of the line).
        // (The call's time counts the message recorded before the takeover.)
        if (answer.takenOver) kinds = Bit(kAnswered);
        if (answer.doubtful) kinds = Bit(kAnswered) | Bit(kMissed);
        if (answer.takenOver || answer.doubtful) maxSeconds = MostSeconds(late - ring.answeredAt);
      }
      if (!rests.empty()) {
        // The call up to the line let go, as a piece.
        Slot piece;
        piece.what = "the call of " + (ring.number.empty() ? std::string("a caller") : ring.number) + " answered at " +
                     At(ring.answeredAt) + " up to " + At(end);
        piece.numbers = std::set<std::string>{number};
        piece.piece = true;
        piece.minSeconds = firstMin;
        piece.maxSeconds = MostSeconds(firstLate - ring.answeredAt);
        piece.headMin = piece.minSeconds;
        piece.headMax = piece.maxSeconds;
        rests.insert(rests.begin(), piece);
        for (Slot& each : rests) each.kinds = kinds;
      }
    }

    // A call that rings within the ring time-out of an unanswered one is the same call.
    const int64_t gap = heard.empty() || lastHeard < 0 ? kNever : heard.front() - lastHeard;
    const bool joins = open && !lastAnswered && gap < facts.timings.ringTimeoutMs - kDoubtMs;
    // (What came as the adapter came back may have been heard.)
    const int64_t maybeGap = heard.empty() || lastMaybeHeard < 0 ? kNever : heard.front() - lastMaybeHeard;
    const bool maybeJoins = open && !lastAnswered && !joins &&
                            (gap <= facts.timings.ringTimeoutMs + kDoubtMs ||
                             maybeGap <= facts.timings.ringTimeoutMs + kDoubtMs);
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
      // The merged call's rest carried on as the line was let go: its pieces as for a call of one
      // ring, with the number the program keeps for the merged call.
      if (!rests.empty() && !disturbed && slot.group < 0) {
        slot.group = ++groups;
        for (Slot& rest : rests) {
          rest.group = slot.group;
          rest.required = slot.required;
          rest.numbers = slot.numbers;
          rest.oneNumber = true;
          slots.push_back(rest);
        }
      }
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
      } else if (!rests.empty() && !maybeJoins) {
        slot.group = ++groups;
        for (Slot& rest : rests) {
          rest.group = slot.group;
          rest.required = slot.required;
          slots.push_back(rest);
        }
      }
      open = true;
    }
    if (!heard.empty()) lastHeard = heard.back();
    for (int64_t at : ring.bursts)
      if (!line.AwayAt(at) || !line.AwayAt(at - kDoubtMs) || !line.AwayAt(at + kDoubtMs))
        lastMaybeHeard = std::max(lastMaybeHeard, at);
    if (ring.callerIdAt >= 0 && (!line.AwayAt(ring.callerIdAt - kDoubtMs) || !line.AwayAt(ring.callerIdAt + kDoubtMs)))
      lastMaybeHeard = std::max(lastMaybeHeard, ring.callerIdAt);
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

bool Fits(const Slot& slot, const Entry& entry, const CardOf& cardOf) {
  if (entry.kind < 0 || entry.kind > kDialled || !(slot.kinds & (1u << entry.kind))) return false;
  if (slot.numbers && !slot.numbers->count(entry.number)) return false;
  if (entry.card != cardOf(entry.number, static_cast<Kind>(entry.kind)) && !slot.cards.count(entry.card)) return false;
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
  out << (slot.required ? "" : "(maybe) ") << (slot.group < 0 ? "" : slot.piece ? "(a piece) " : "(whole) ")
      << slot.what << ": ";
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
      << entry.number << "\", " << entry.seconds << " s" << (entry.card ? ", card " + std::to_string(entry.card) : "");
  return out.str();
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
  int groups = 0;
  IncomingSlots(line, facts, store, slots, groups);
  OutgoingSlots(line, facts, store, slots, groups);
  return slots;
}

namespace {

// The same for slots none of which is a choice.
std::string CompareChosen(const std::vector<Slot>& slots, const std::vector<Entry>& entries, const CardOf& cardOf) {
  std::vector<int> match;
  std::ostringstream failures;
  // Every entry is one of the calls that were made...
  const int placed = Match(
      entries.size(), slots.size(), [&](size_t e, size_t s) { return Fits(slots[s], entries[e], cardOf); }, match);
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
      required.size(), entries.size(), [&](size_t r, size_t e) { return Fits(slots[required[r]], entries[e], cardOf); }, match);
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

}  // namespace

std::string CompareLog(const std::vector<Slot>& slots, const std::vector<Entry>& entries, const CardOf& cardOf) {
  // Each group's pieces in order, and where it may have been split: one choice for each time the
  // line was taken again.
  std::vector<int> groups;
  std::vector<std::vector<const Slot*>> pieces;
  for (const Slot& slot : slots) {
    if (slot.group < 0) continue;
    auto at = std::find(groups.begin(), groups.end(), slot.group);
    if (at == groups.end()) {
      groups.push_back(slot.group);
      pieces.emplace_back();
      at = groups.end() - 1;
    }
    if (slot.piece) pieces[static_cast<size_t>(at - groups.begin())].push_back(&slot);
  }
  // (Beyond a few choices, a call is taken whole.)
  std::vector<size_t> firstBit(groups.size(), 0);
  std::vector<size_t> bits(groups.size(), 0);
  size_t choices = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    firstBit[g] = choices;
    bits[g] = std::min(pieces[g].empty() ? 0 : pieces[g].size() - 1, 10 - std::min<size_t>(choices, 10));
    // (A group whose splits cannot all be chosen is whole or every piece.)
    if (bits[g] < (pieces[g].empty() ? 0 : pieces[g].size() - 1)) bits[g] = std::min<size_t>(bits[g], 1);
    choices += bits[g];
  }
  // The pieces of a call that had one of several numbers all have the same one.
  std::vector<std::vector<std::string>> pickable(groups.size());
  size_t picks = 1;
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::vector<const Slot*>& run = pieces[g];
    if (run.empty() || !run.front()->oneNumber || !run.front()->numbers || run.front()->numbers->size() < 2) continue;
    if (std::all_of(run.begin(), run.end(), [&](const Slot* piece) { return piece->numbers == run.front()->numbers; }))
      pickable[g].assign(run.front()->numbers->begin(), run.front()->numbers->end());
    picks *= std::max<size_t>(pickable[g].size(), 1);
  }
  std::string first;
  for (uint64_t pass = 0; pass < (uint64_t{1} << choices) * picks; ++pass) {
    const uint32_t splits = static_cast<uint32_t>(pass % (uint64_t{1} << choices));
    uint64_t pick = pass >> choices;
    std::vector<Slot> chosen;
    for (const Slot& slot : slots)
      if (slot.group < 0) chosen.push_back(slot);
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::vector<const Slot*>& run = pieces[g];
      std::optional<std::string> number;
      if (!pickable[g].empty()) {
        number = pickable[g][pick % pickable[g].size()];
        pick /= pickable[g].size();
      }
      const size_t before = chosen.size();
      const uint32_t mine = bits[g] == 0 ? 0u : splits >> firstBit[g] & ((1u << bits[g]) - 1);
      // Split after piece k when its bit is set (a single bit, of fewer than the splits: every one).
      auto split = [&](size_t k) { return bits[g] + 1 < run.size() ? mine != 0 : (mine >> k & 1u) != 0; };
      size_t begin = 0;
      for (size_t k = 0; k < run.size(); ++k) {
        if (k + 1 < run.size() && !split(k)) continue;
        if (begin == 0 && k + 1 == run.size()) {
          // Not split at all: the whole.
          for (const Slot& slot : slots)
            if (slot.group == groups[g] && !slot.piece) chosen.push_back(slot);
        } else if (begin == k) {
          chosen.push_back(*run[k]);
        } else {
          // Pieces next to each other as one entry.
          Slot joined = *run[k];
          joined.what = run[begin]->what + ", joined with the pieces after it up to " + run[k]->what;
          for (size_t j = begin; j < k; ++j) {
            joined.required = joined.required || run[j]->required;
            joined.cards.insert(run[j]->cards.begin(), run[j]->cards.end());
            if (!run[j]->numbers)
              joined.numbers.reset();
            else if (joined.numbers)
              joined.numbers->insert(run[j]->numbers->begin(), run[j]->numbers->end());
          }
          joined.minSeconds = begin == 0 ? run[k]->headMin : std::max(0, LeastSeconds(run[k]->over - run[begin]->from));
          joined.maxSeconds = begin == 0 ? run[k]->headMax : MostSeconds(run[k]->late - run[begin]->from);
          chosen.push_back(joined);
        }
        begin = k + 1;
      }
      if (number && chosen.size() - before > 1)
        for (size_t c = before; c < chosen.size(); ++c) chosen[c].numbers = std::set<std::string>{*number};
    }
    std::string failure = CompareChosen(chosen, entries, cardOf);
    if (failure.empty()) return {};
    if (pass == 0) first = std::move(failure);
  }
  if (!groups.empty()) {
    first += "  or in pieces:\n";
    for (const Slot& slot : slots)
      if (slot.piece) first += "    " + Describe(slot) + "\n";
  }
  return first;
}

std::string CheckPcDials(const Facts& facts) {
  const Timeline line(facts);
  std::ostringstream failures;
  for (size_t i = 0; i < facts.dials.size(); ++i) {
    const PcDial& dial = facts.dials[i];
    // What went out on the line after it, up to the next dial the program accepted: into a call
    // the exchange began after the dial (the line seized anew, with its dial tone), unless it was
    // a number sent into the call on the line.
    // (Dials queued before it go out first.)
    const int64_t queued = std::count_if(facts.dials.begin(), facts.dials.begin() + static_cast<long>(i),
                                         [&](const PcDial& before) { return before.at >= dial.at - kDialDeadlineMs; });
    // A dial just after the line was let go first waits out the line's release.
    int64_t releaseWait = 0;
    for (const Note& note : facts.notes)
      if (note.what == "holders" && note.arg == "none" && note.at <= dial.at &&
          note.at > dial.at - facts.timings.releaseDelayMs)
        releaseWait = note.at + facts.timings.releaseDelayMs - dial.at;
    const int64_t until = dial.at + releaseWait + kDialDeadlineMs + queued * kQueuedDialMs;
    const int64_t next = i + 1 < facts.dials.size() ? facts.dials[i + 1].at : kNever;
    std::string out, intoOld;
    std::vector<std::pair<int64_t, size_t>> outAt;  // when each part went out, with what went out by then
    int64_t callStart = -1, oldCall = -1;
    for (const Note& note : facts.notes) {
      if (note.what == "taken" || note.what == "answered") callStart = note.at;
      if (note.what != "dial" || note.at < dial.at || note.at > std::min(until, next) || note.arg == "-") continue;
      if (dial.intoCall || callStart >= dial.at) {
        out += note.arg;
        outAt.emplace_back(note.at, out.size());
      } else {
        intoOld += note.arg;
        oldCall = callStart;
      }
    }
    // Given up during the program's own flash before its number (another program's hang-up; the
    // run's Abort or closing for a batch run's dial): it must not go out after the flash, on the
    // line whoever holds it then. (A move in the very steps the flash ends may fall either side.)
    const bool batchDial = facts.moves[dial.move].step.rfind("pc-dial batch ", 0) == 0;
    const int64_t firstOut = outAt.empty() ? kNever : outAt.front().first;
    std::optional<int64_t> givenUp;
    bool maybeGivenUp = false;
    for (const Note& note : facts.notes) {
      if (note.what != "flash" || note.arg2 != "adapter" || note.at < dial.at || note.at > std::min(firstOut, next))
        continue;
      const int64_t flashEnd = note.at + std::stoll(note.arg);
      for (size_t m = dial.move + 1; m < facts.moves.size(); ++m) {
        const Move& move = facts.moves[m];
        const bool givesUp =
            move.step == "api hangup" || (batchDial && (move.step == "batch abort" || move.step == "batch close"));
        if (!givesUp || move.at < note.at || move.at > flashEnd + kDoubtMs) continue;
        if (move.at < flashEnd - kDoubtMs && !givenUp) givenUp = move.at;
        maybeGivenUp = true;
      }
    }
    if (givenUp) {
      if (out.find(dial.number) != std::string::npos)
        failures << "  the dial of " << dial.number << " at " << At(dial.at) << ", given up at " << At(*givenUp)
                 << " during the program's flash, still went out: " << out << "\n";
      continue;
    }
    if (maybeGivenUp) continue;
    if (const size_t found = out.find(dial.number); found != std::string::npos) {
      // The far end rings (or answers, or is busy) unless the line was let go first.
      if (dial.intoCall) continue;
      bool rang = false, freed = false;
      int64_t digitsAt = kNever;
      for (const auto& [at, sent] : outAt)
        if (sent >= found + dial.number.size()) digitsAt = std::min(digitsAt, at);
      for (const Note& note : facts.notes) {
        if (note.at < digitsAt) continue;
        if (note.what == "freed") freed = true;
        if (!freed && (note.what == "connecting" || note.what == "far-end")) rang = true;
      }
      if (!rang && !freed)
        failures << "  the dial of " << dial.number << " at " << At(dial.at)
                 << " went out, but the exchange never put it through\n";
      continue;
    }
    // A later dial replaced it before all of it went out (its flash ends the call dialled so far).
    if (next <= until) continue;
    // Somebody let the line go after it, before it could go out (before its first digits, or in
    // the middle of them), or the far end, the caller or the cable ended it. (A person who let go
    // while somebody else held the line on, the handset or the speaker, leaves the dial to the
    // line they hold.)
    const int64_t begun = out.empty() ? dial.at + kFirstDigitsMs + queued * kQueuedDialMs : until;
    bool ended = false;
    for (size_t m = dial.move + 1; m < facts.moves.size(); ++m) {
      const Move& move = facts.moves[m];
      // (The handset lifted for the program's own use, to record from it or to use it as the
      // sound card, is no line to dial on.)
      if (move.at <= begun && move.step == kLiftForTheBox) ended = true;
      // (A batch dial's run aborted before its number went out gives up the run's dial, whoever
      // holds the line.)
      if (move.at <= begun && move.step == "batch abort" && facts.moves[dial.move].step.rfind("pc-dial batch ", 0) == 0)
        ended = true;
      if (move.at > begun || !EndsALine(move.step)) continue;
      // (The program lets go of the line a person gave up at once, or once the window is out.)
      for (const Note& note : facts.notes)
        if (note.what == "holders" && note.arg == "none" && note.at >= move.at &&
            note.at <= move.at + facts.flashWindowMs + kDoubtMs)
          ended = true;
    }
    for (const Note& note : facts.notes)
      if (note.at >= dial.at && note.at <= begun && (note.what == "peer-hang-up" || note.what == "unplugged"))
        ended = true;
    // (A dial waiting for the line let go, which a person took again to carry on a call that rang,
    // is refused as any PC dial on such a call is.)
    // (So is one on a line the program took as the answer to a caller who had just given up.)
    for (const Note& note : facts.notes) {
      if (note.what != "held-again" || note.at < dial.at || note.at > begun) continue;
      for (const LineCall& call : line.calls())
        if (call.start <= note.at && note.at <= call.freed && (call.segments.front().ring >= 0 || call.maybeAnswer))
          ended = true;
    }
    if (ended) continue;
    failures << "  the dial of " << dial.number << " at " << At(dial.at) << " never went out on the line"
             << (out.empty() ? "" : " (went out: " + out + ")")
             << (intoOld.empty() ? "" : " (what went out meanwhile into the call the exchange began at " + At(oldCall) + ": " +
                                            intoOld + ")")
             << "\n";
  }
  return failures.str().empty() ? std::string()
                                : "the program accepted dials that it never dialled:\n" + failures.str();
}

std::string CheckDroppedLines(const Facts& facts) {
  const int64_t window = facts.flashWindowMs + kDoubtMs;
  std::ostringstream failures;
  int64_t answerStart = -1;  // the adapter took the line by itself (to answer)
  int64_t callStart = 0;
  bool peerGone = false;
  bool gaveUp = false;
  int64_t peerGoneAt = -kNever;
  // Who holds the line, and since when the adapter and the handset hold it.
  // (Which of them took the line last: the notes' order, also within a moment.)
  std::string holders = "none";
  int64_t adapterSince = -1;
  size_t adapterNote = 0, handsetNote = 0;
  for (size_t n = 0; n < facts.notes.size(); ++n) {
    const Note& note = facts.notes[n];
    if (note.what == "holders") {
      const bool adapterBefore = holders == "adapter" || holders == "both";
      const bool handsetBefore = holders == "handset" || holders == "both";
      holders = note.arg;
      if (!adapterBefore && (holders == "adapter" || holders == "both")) {
        adapterSince = note.at;
        adapterNote = n;
      }
      if (!handsetBefore && (holders == "handset" || holders == "both")) handsetNote = n;
    }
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
    // A person ended the adapter's line (the call button, another program's hang-up, a batch
    // dial's Abort or closing, the cable), or put back the handset with which they had taken the
    // speaker's line over. A person who put the handset down while the speaker held the line on,
    // or took the line with the speaker as the handset went down, still holds it.
    const bool ended = std::any_of(facts.moves.begin(), facts.moves.end(), [&](const Move& move) {
      if (move.at > note.at || move.at < note.at - window || !EndsALine(move.step)) return false;
      const bool byHandset = move.step == "replace" || Verb(move.step) == "flash";
      return byHandset ? handsetNote > adapterNote : move.at >= adapterSince;
    });
    // (The program lets go after the far end left, also when the line came back meanwhile.)
    const bool afterPeer = note.at - peerGoneAt <= 2000;
    // (A person who took over the PC's answer with the speaker holds the line since. Another
    // program's hook-off takes nothing over: the automatic answer goes on as it would.)
    const bool answerTakenOver =
        answerStart >= 0 && std::any_of(facts.moves.begin(), facts.moves.end(), [&](const Move& move) {
          return move.at > answerStart + kDoubtMs && move.at < note.at - kDoubtMs && move.at >= adapterSince &&
                 (move.step == "key handsfree" || move.step == "button call");
        });
    if (ended || peerGone || afterPeer || gaveUp || (answerStart >= 0 && !answerTakenOver)) {
      answerStart = -1;
      continue;
    }
    failures << "  at " << At(note.at) << " (the line taken at " << At(callStart) << ", held by the " << holders
             << ")\n";
  }
  return failures.str().empty() ? std::string() : "the adapter let go of a line a person held:\n" + failures.str();
}

}  // namespace lindro::test::ledger
