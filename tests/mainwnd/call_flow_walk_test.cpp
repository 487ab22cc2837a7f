// Walks through the call flows the way people and callers make them, instead of following a
// script: the program over the simulated adapter (the main dialog, the real phone logic, the call
// record keeper, the audio centre on the fake sound system), driven by steps written as text
// ("ring 5551234 3", "lift", "wait 800", "button call"...). The program's loop and the
// simulator's manual clock move on together, so a walk is deterministic and far faster than real
// time.
//
// After a walk everybody hangs up and the program gets time to settle. Then, whatever the path:
// the line is free and the program idle; the next ring reaches the program; the call log holds
// each accepted call once, with a plausible kind and duration; every listed recording exists; and
// every message the PC took is kept.
//
// The random walks take their seeds from LINDRO_WALK_SEED (the first seed) and LINDRO_WALKS (how
// many walks each batch runs); scripts/walk runs many. A failing walk is printed with its seed and
// its steps, shrunk to the fewest that still fail, ready to paste into the table of named walks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "app/funccfg.h"
#include "app/language.h"
#include "contacts/card_info.h"
#include "mainwnd/lindro_dlg_face.h"
#include "tests/mainwnd/call_record_phonesim.h"
#include "ui/gen_msg_box.h"

namespace lindro::test {
namespace {

using Observer = Logic::IPhoneLogicObserver;

constexpr const char* kVipNumber = "13800000001";
constexpr const char* kCardNumber = "02087654321";
constexpr int kStepMs = 100;
constexpr int kCallerIdDelayMs = 2000;
constexpr int kLongestFlashMs = 5000;  // the simulator's caller ID, into the first ring
// Longest a flow may need to settle once everybody hung up: the caller's last ring and the ring
// time-out, a greeting, a message, the closing sound.
constexpr int kSettleMs = 90000;

// What the program is set to do with calls during a walk.
struct WalkSettings {
  bool memo = false;  // the PC answers after memoRings rings with the greeting and takes a message
  int memoRings = 2;
  bool autoRecord = false;
  bool vip = false;  // the busy answer for callers who are not VIP cards
  // A handset put back and lifted again within this time is a hook flash, not a hang-up (0: the
  // shipped default, every flash hangs up).
  int flashWindowMs = 0;

  std::string Describe() const {
    std::ostringstream out;
    out << "memo " << (memo ? "on after " + std::to_string(memoRings) + " rings" : std::string("off"))
        << ", auto record " << (autoRecord ? "on" : "off") << ", VIP mode " << (vip ? "on" : "off") << ", flash window "
        << flashWindowMs << " ms";
    return out.str();
  }
};

struct Walk {
  WalkSettings settings;
  std::vector<std::string> steps;
  // The call log the walk must leave, as "missed|answered|dialled <number>" with the number as the
  // log keeps it, without the check's own next call (a named walk knows what it made).
  std::optional<std::vector<std::string>> log;

  std::string Describe() const {
    std::ostringstream out;
    out << "  settings: " << settings.Describe() << "\n  steps:";
    for (const std::string& step : steps) out << " \"" << step << "\",";
    return out.str();
  }
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The program and its adapter for one walk: a new one for each, so that a walk replays alone.
class CallFlowWorld : public CallRecordOverPhonesim {
 public:
  // A picture of the window once everybody hung up and it settled: walk-<name>.png.
  std::string settledPicture_;
  std::optional<std::vector<std::string>> expectedLog_;

  explicit CallFlowWorld(const WalkSettings& settings) : settings_(settings) {
    SettingsRecord& record = CurrentSettings();
    record.sp_autorecord = settings.autoRecord;
    record.sp_usememo = settings.memo;
    record.sp_memoringcount = settings.memoRings;
    record.sp_dwmemoreclen = 20;
    record.sp_vipmode = settings.vip;
    record.sp_dwminrec = 5;
    ResetFuncCfg();
    if (settings.vip) WriteFuncCfgString(L"Functions", L"EnableVipFakeBusy", L"1");
    if (settings.flashWindowMs > 0)
      WriteFuncCfgString(L"Functions", L"RedirectFlashDetectTimeout", std::to_wstring(settings.flashWindowMs));
    CardInfo* vip = AddCard(L"Vera", kVipNumber);
    vip->cardType = kCardVip;
    AddCard(L"Zhang Wei", kCardNumber);
  }
  ~CallFlowWorld() override {
    dialog.reset();
    ResetFuncCfg();
    if (setUp_) TearDown();
  }
  void TestBody() override {}

  // Starts the program with the adapter synchronised.
  std::string Begin() {
    // As the test runner would for a fixture: the default skin in English.
    SetUp();
    setUp_ = true;
    Start([this](MainDialogServices& services) {
      services.audioCenter = [this] { return center.get(); };
      services.ringTones = [this] { return &tones_; };
      services.recordingEvents = &recordingEvents;
    });
    if (::testing::Test::HasFatalFailure() || !dialog) return "the program did not start";
    // A box the program opens runs a loop of its own: it is answered from inside that loop.
    boxes_.setInterval(1);
    QObject::connect(&boxes_, &QTimer::timeout, [this] { AnswerBox(); });
    boxes_.start();
    center->SetPlayEndHandler([this](IPlayer& player) { dialog->OnPlayEnd(player); });
    if (settings_.vip != CurrentPhoneLogicParameters().vipFakeBusy) return "VIP mode is not as set";
    if (settings_.memo != CurrentPhoneLogicParameters().memoOn) return "the memo is not as set";
    if (settings_.flashWindowMs != CurrentPhoneLogicParameters().redirectFlashDetectTimeout)
      return "the hook flash window is not as set";
    return {};
  }

  // Runs one step. A step the line or the program refuses (lifting a lifted handset, ringing a
  // busy line) changes nothing; a malformed step is a failure of the walk itself.
  std::string Run(const std::string& step) {
    std::string failure = RunStep(step);
    if (std::getenv("LINDRO_WALK_TRACE")) Trace(step);
    return failure;
  }

  // With LINDRO_WALK_TRACE set, each step and what it left, for reading a failing walk.
  void Trace(const std::string& step) {
    const LindroLogicObserver& o = observer();
    std::fprintf(stderr, "walk: %-28s | line %d hook %d incoming %d call %s | sim line %s, call %s | log %zu\n",
                 step.c_str(), o.LineState(), o.HookState(), o.IncomingKind(), o.GetCallRegister() ? "open" : "-",
                 SimLine("line").c_str(), SimLine("call").c_str(), callLog.Entries().size());
  }

  std::string RunStep(const std::string& step) {
    const std::vector<std::string> words = Words(step);
    if (words.empty()) return "an empty step";
    const std::string& verb = words[0];
    if (verb == "wait") {
      if (words.size() != 2) return "usage: wait <ms>";
      StepTime(std::stoi(words[1]));
      return {};
    }
    if (verb == "until" || verb == "towards") {
      // Time passes until the condition holds: a named walk's "until" must get there within 30 s;
      // a random walk's "towards" goes on after 15 s either way.
      if (words.size() != 2) return "usage: until|towards <condition>";
      const std::string& what = words[1];
      std::function<bool()> condition;
      if (what == "adapter")
        condition = [this] { return SimLine("line") == "held by the adapter"; };
      else if (what == "greeting")
        condition = [this] { return dialog->featureSounds()->Kind() == Observer::FeatureSoundMemoGreeting; };
      else if (what == "message")
        condition = [this] {
          return observer().LineState() == Observer::LineAutoAnswering && observer().LineRecording();
        };
      else if (what == "busy-tone")
        condition = [this] { return dialog->featureSounds()->Kind() == Observer::FeatureSoundVipBusy; };
      else if (what == "talking")
        condition = [this] { return observer().LineState() == Observer::LineTalking; };
      else if (what == "caller-id")
        condition = [this] { return observer().IncomingKind() == Observer::IncomingCall; };
      else
        return "unknown condition \"" + what + "\"";
      if (!WaitUntil(condition, verb == "until" ? 30000 : 15000) && verb == "until")
        return "it never came to \"" + what + "\"";
      return {};
    }
    if (verb == "picture") {
      // A picture of the window for people to look at, in build/screenshots/.
      if (words.size() != 2) return "usage: picture <name>";
      loop.Pump();
      QApplication::processEvents();
      if (!SaveScreenshot(*dialog, "walk-" + words[1] + ".png")) return "cannot save the picture " + words[1];
      return {};
    }
    if (verb == "dial") {
      // The user types a number into the dial bar and presses the call button.
      if (words.size() != 2) return "usage: dial <number>";
      if (SimLine("line") == "free") ++seizures_;
      dialog->face().WriteDialText(std::wstring(words[1].begin(), words[1].end()));
      dialog->OnMainCallButton();
      NoteProgress();
      return {};
    }
    if (verb == "button") {
      if (words.size() != 2) return "usage: button call|record";
      if (words[1] == "call") {
        if (SimLine("line") == "free") ++seizures_;
        dialog->OnMainCallButton();
      } else if (words[1] == "record") {
        dialog->OnRecordButton();
      } else {
        return "unknown button \"" + words[1] + "\"";
      }
      NoteProgress();
      return {};
    }
    // Everything else goes to the simulator as lindro-phonesim would send it.
    const bool wasFree = SimLine("line") == "free";
    const bool wasRinging = SimLine("call") == "ringing";
    const int result = Phonesim(words);
    if (result == 2) return "the simulator does not answer (\"" + step + "\")";
    if (result == 0) {
      if (verb == "ring") {
        Ring ring;
        ring.number = words.size() > 1 && words[1] != "-" ? words[1] : std::string();
        ring.rings = words.size() > 3 ? std::stoi(words[3]) : 4;
        ring.at = now_;
        ring.disturbed = unplugged_;
        if (ring.number.empty()) ring.numberGiven = false;
        rings_.push_back(ring);
      } else if (verb == "unplug") {
        unplugged_ = true;
        unplugs_.push_back(now_);
      } else if (verb == "plug") {
        unplugged_ = false;
        unplugs_.push_back(now_);
        // A line in use when the adapter comes back is a call of its own.
        ++seizures_;
      } else if ((verb == "lift" || (verb == "key" && words.size() == 2 && words[1] == "handsfree")) && wasFree) {
        ++seizures_;
      }
      // The handset picked up a ringing call whose number the program had: an answered call.
      if (verb == "lift" && wasRinging && !rings_.empty()) {
        Ring& ring = rings_.back();
        if (!ring.disturbed && TimesAway(ring.at, now_) == 0 && now_ >= ring.at + kCallerIdDelayMs + kStepMs)
          ring.answered = true;
      } else if (verb == "flash") {
        // A flash longer than the exchange waits is a hang-up, and the handset takes a new line.
        ++seizures_;
      }
    }
    NoteProgress();
    return {};
  }

  // Everybody hangs up, the program settles, then every check. Empty when all hold.
  std::string EndAndCheck() {
    if (!unexpectedBoxes_.empty()) return "the program opened a box the walk did not expect: " + unexpectedBoxes_;
    // A hook flash in progress ends first.
    StepTime(kLongestFlashMs);
    if (unplugged_) Run("plug");
    if (!WaitUntil([this] { return observer().DeviceActive(); }, 10000)) return "the adapter did not come back";
    if (SimLine("handset") == "off hook") Run("replace");
    Run("hangup");
    // Somebody on the hands-free line hangs up with the call button, as users do.
    if (observer().HandFree()) Run("button call");
    if (!WaitUntil([this] { return Settled(); },
                   kSettleMs)) {
      std::ostringstream out;
      out << "the line or the program did not come back to rest after everybody hung up:\n"
          << "  program: line state " << observer().LineState() << ", hook state " << observer().HookState()
          << ", incoming " << observer().IncomingKind() << ", call open " << (observer().GetCallRegister() != nullptr)
          << ", recording " << observer().LineRecording() << "\n  simulator:\n"
          << SimState();
      return out.str();
    }
    // The window says so too.
    if (Button(facectl::kCallButton)->SkinKey() != L"Maindial" ||
        Button(facectl::kLineIndicator)->SkinKey() != L"Flag.Green")
      return "the line is free, but the window does not show it";
    if (!settledPicture_.empty()) Run("picture " + settledPicture_);
    // The next call reaches the program: a stranger rings twice and gives up.
    const std::string next = "0211234" + std::to_string(rings_.size());
    nextNumber_ = Stored(next);
    Run("ring " + next + " Caller 2");
    if (!WaitUntil(
            [&] { return observer().IncomingKind() != Observer::IncomingIdle && observer().IncomingNumber() == next; },
            6000))
      return "the next ring did not reach the program:\n" + SimState();
    Run("hangup");
    if (!WaitUntil([this] { return Settled(); },
                   kSettleMs))
      return "the program did not come back to rest after the next call:\n" + SimState();
    return CheckRecords();
  }

 private:
  struct Ring {
    std::string number;  // empty: no caller ID
    int64_t at = 0;
    int rings = 0;
    bool disturbed = false;  // it started while the adapter was away
    // Whether the line gave the number: the caller ID comes 2 s into the first ring, unless the
    // call was answered or given up before. Unknown until then.
    std::optional<bool> numberGiven;
    bool answered = false;  // the handset picked it up while it rang, with its number given
  };

  // Both clocks move on together, one step at a time; the simulator's messages are delivered
  // before the program's timers of the same moment.
  void StepTime(int milliseconds) {
    for (int done = 0; done < milliseconds; done += kStepMs) {
      Phonesim({"advance", std::to_string(kStepMs)});
      loop.Pump();
      loop.Advance(std::chrono::milliseconds(kStepMs));
      now_ += kStepMs;
      NoteProgress();
    }
  }

  bool WaitUntil(const std::function<bool()>& condition, int maxMilliseconds) {
    loop.Pump();
    for (int waited = 0; !condition(); waited += kStepMs) {
      if (waited >= maxMilliseconds) return false;
      StepTime(kStepMs);
      // A recording's parts are joined on a thread of their own: its end comes in real time.
      if (JoinPending()) loop.WaitForWork(std::chrono::milliseconds(10));
    }
    return true;
  }

  bool JoinPending() {
    const auto* keeper = dynamic_cast<CallRecordKeeper*>(observer().keeper());
    return keeper && keeper->PendingJoins() > 0;
  }

  std::string SimState() {
    std::string state;
    Phonesim({"state"}, &state);
    return state;
  }
  // What the simulator's state says after "<key>: ".
  std::string SimLine(const std::string& key) {
    const std::string state = "\n" + SimState();
    const size_t at = state.find("\n" + key + ": ");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 3;
    return state.substr(from, state.find('\n', from) - from);
  }

  // Everybody has hung up and the program has come to rest.
  bool Settled() {
    return ProgramIdle() && SimLine("line") == "free" && SimLine("call") == "none" && !JoinPending();
  }

  bool ProgramIdle() {
    const LindroLogicObserver& o = observer();
    return o.DeviceActive() && o.LineState() == Observer::LineIdle && o.HookState() == Observer::HookHungUp &&
           o.OnHook() && o.IncomingKind() == Observer::IncomingIdle && !o.IncomingHandling() && !o.GetCallRegister() &&
           !o.LineRecording() && o.FeatureSound() == 0;
  }

  // The program asks for the handset to record from it or to use it as the sound card: the user
  // lifts it (every other time) or gives up with Abort. Any other box is one no walk expects.
  void AnswerBox() {
    auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget());
    if (!box || answering_) return;
    answering_ = true;
    if (box->windowTitle() == QString::fromStdWString(Translate("Waiting For Handset Hook Off"))) {
      if (++handsetBoxes_ % 2 == 1) Run("lift");
      // Lifted, the program closes the box itself.
      if (QApplication::activeModalWidget() == box) box->reject();
    } else {
      unexpectedBoxes_ +=
          "\"" + box->windowTitle().toStdString() + ": " + QString::fromStdWString(box->Text()).toStdString() + "\" ";
      box->reject();
    }
    answering_ = false;
  }

  // What the walk needs to know as it goes: the calls whose message the PC records.
  void NoteProgress() {
    loop.Pump();
    if (!rings_.empty() && !rings_.back().numberGiven) {
      Ring& ring = rings_.back();
      if (now_ >= ring.at + kCallerIdDelayMs)
        ring.numberGiven = true;
      else if (SimLine("call") != "ringing")
        ring.numberGiven = false;
    }
    const LindroLogicObserver& o = observer();
    if (o.LineState() == Observer::LineAutoAnswering && o.LineRecording() && o.GetCallRegister()) {
      const uint32_t id = o.GetCallRegister()->id;
      if (std::find(messageEntries_.begin(), messageEntries_.end(), id) == messageEntries_.end())
        messageEntries_.push_back(id);
    }
  }

  // Whether the adapter was away at some time in [from, to].
  int TimesAway(int64_t from, int64_t to) const {
    int times = 0;
    for (size_t i = 0; i < unplugs_.size(); i += 2) {
      const int64_t away = unplugs_[i];
      // A plug is followed by the synchronisation: the program hears nothing for two seconds.
      const int64_t back = i + 1 < unplugs_.size() ? unplugs_[i + 1] + 2500 : INT64_MAX;
      if (away <= to && back >= from) ++times;
    }
    return times;
  }

  // A caller's number as the call log keeps it.
  static std::string Stored(const std::string& number) {
    if (number.empty()) return number;
    CallRegister probe;
    probe.SetNumber(number, nullptr);
    return std::string(probe.Number());
  }

  std::string CheckRecords() {
    std::ostringstream failures;
    // Each call the line accepted once, by its number. Calls the adapter missed some of (it was
    // unplugged meanwhile) may be missing; a call without caller ID that follows or precedes
    // another within the ring time-out is the same call, as the line cannot tell them apart.
    std::map<std::string, int> expected, lenient, answered;
    int anonymous = 0;
    for (Ring ring : rings_) {
      ring.number = Stored(ring.number);
      if (ring.answered && !ring.number.empty()) ++answered[ring.number];
      const int64_t end = ring.at + ring.rings * 5000 + 8000;
      // A call the adapter was away for some of may be heard as one call for each time it was
      // there, with or without the number.
      const int away = TimesAway(ring.at, end);
      const int pieces = away + (ring.disturbed ? 0 : 1);
      const bool given = !ring.number.empty() && ring.numberGiven.value_or(false);
      if (away == 0 && !ring.disturbed) {
        if (given) ++expected[ring.number];
        else ++anonymous;
      } else {
        anonymous += pieces;
        if (given) lenient[ring.number] += pieces;
      }
    }
    std::map<std::string, int> logged, loggedAnswered;
    int loggedAnonymous = 0, dialled = 0;
    const int64_t walkSeconds = now_ / 1000 + 1;
    for (const CallRegister& entry : callLog.Entries()) {
      const std::string number(entry.Number());
      if (entry.type == kCallDialed) {
        ++dialled;
      } else if (number.empty()) {
        ++loggedAnonymous;
      } else {
        ++logged[number];
        if (entry.type == kCallAnswered) ++loggedAnswered[number];
      }
      if (entry.type > kCallDialed)
        failures << "entry " << entry.id << " (" << number << ") has the kind " << int(entry.type) << "\n";
      if (entry.type == kCallMissed && entry.duration != 0)
        failures << "missed call " << entry.id << " (" << number << ") lasted " << entry.duration << " s\n";
      if (entry.duration > walkSeconds)
        failures << "call " << entry.id << " (" << number << ") lasted " << entry.duration << " s of a " << walkSeconds
                 << " s walk\n";
    }
    std::map<std::string, int> numbers = expected;
    for (const auto& [number, count] : lenient) numbers[number] += 0;
    for (const auto& [number, count] : logged) numbers[number] += 0;
    for (const auto& [number, want] : numbers) {
      const int got = logged.count(number) ? logged.at(number) : 0;
      const int extra = lenient.count(number) ? lenient.at(number) : 0;
      if (got < want || got > want + extra)
        failures << "the caller " << number << " rang " << want
                 << (extra ? "(+" + std::to_string(extra) + " while away)" : "") << " time(s) and is logged " << got
                 << " time(s)\n";
    }
    for (const auto& [number, want] : answered) {
      const int got = loggedAnswered.count(number) ? loggedAnswered.at(number) : 0;
      if (got < want)
        failures << "the caller " << number << " was answered with the handset " << want << " time(s) and is logged "
                 << got << " time(s) as answered\n";
    }
    if (loggedAnonymous > anonymous)
      failures << anonymous << " call(s) without caller ID rang and " << loggedAnonymous << " are logged\n";
    if (dialled > seizures_ + static_cast<int>(rings_.size()))
      failures << dialled << " dialled calls logged for " << seizures_ << " times the line was taken\n";

    // Entries and recordings name each other only as they are.
    for (const CallRegister& entry : callLog.Entries()) {
      if (entry.recordingId != 0 && !recordings.FindRecording(entry.recordingId))
        failures << "call " << entry.id << " names recording " << entry.recordingId << ", which is not listed\n";
    }
    for (const auto& recording : recordings.Recordings()) {
      if (recording->callRegisterId == 0) continue;
      bool found = false;
      for (const CallRegister& entry : callLog.Entries())
        found = found || entry.id == static_cast<uint32_t>(recording->callRegisterId);
      if (!found)
        failures << "recording " << recording->id << " belongs to call " << recording->callRegisterId
                 << ", which is not logged\n";
    }
    // Every listed recording exists; every message the PC recorded is kept.
    for (const auto& recording : recordings.Recordings()) {
      const PathBuffer file = recordings.GetRecordingFilePath(*recording);
      std::error_code ec;
      if (!std::filesystem::exists(file.Native(), ec))
        failures << "recording " << recording->id << " is listed, its file " << file.Native() << " is gone\n";
    }
    for (uint32_t id : messageEntries_) {
      const CallRegister* entry = nullptr;
      for (const CallRegister& candidate : callLog.Entries())
        if (candidate.id == id) entry = &candidate;
      if (!entry) {
        failures << "the call " << id << " whose message was recorded is not in the call log\n";
      } else if (entry->recordingId == 0 || !recordings.FindRecording(entry->recordingId)) {
        failures << "the message of call " << id << " (" << entry->Number() << ") is lost\n";
      }
    }
    // The call log is the one the walk knows it made, each call of its kind.
    if (expectedLog_) {
      std::vector<std::string> entries, wanted = *expectedLog_;
      for (const CallRegister& entry : callLog.Entries()) {
        static const char* const kKinds[] = {"missed", "answered", "dialled"};
        entries.push_back(std::string(entry.type <= kCallDialed ? kKinds[entry.type] : "?") + " " +
                          std::string(entry.Number()));
      }
      wanted.push_back("missed " + nextNumber_);
      std::sort(entries.begin(), entries.end());
      std::sort(wanted.begin(), wanted.end());
      if (entries != wanted) {
        failures << "the call log holds";
        for (const std::string& entry : entries) failures << " \"" << entry << "\"";
        failures << " instead of";
        for (const std::string& entry : wanted) failures << " \"" << entry << "\"";
        failures << "\n";
      }
    }
    const std::string text = failures.str();
    return text.empty() ? text : "the records do not hold:\n" + text;
  }

  WalkSettings settings_;
  bool setUp_ = false;
  QTimer boxes_;
  bool answering_ = false;
  int handsetBoxes_ = 0;
  std::string unexpectedBoxes_;
  RingToneLibrary tones_{AppDirectory(), DataDirectory(), RecordingFolders{}};
  int64_t now_ = 0;
  bool unplugged_ = false;
  std::vector<int64_t> unplugs_;
  std::vector<Ring> rings_;
  std::vector<uint32_t> messageEntries_;
  int seizures_ = 0;
  std::string nextNumber_;  // the check's own next call
};

// Runs the walk in a fresh world; empty when every check held, else what failed.
std::string RunWalk(const Walk& walk, const std::string& settledPicture = {}) {
  CallFlowWorld world(walk.settings);
  world.settledPicture_ = settledPicture;
  world.expectedLog_ = walk.log;
  std::string failure = world.Begin();
  if (!failure.empty()) return failure;
  for (const std::string& step : walk.steps) {
    failure = world.Run(step);
    if (!failure.empty()) return "step \"" + step + "\": " + failure;
  }
  return world.EndAndCheck();
}

// The shortest walk found that still fails, by taking out steps while it fails (at most `tries`
// replays).
Walk ShrinkWalk(Walk walk, int tries) {
  size_t chunk = walk.steps.size() / 2;
  while (chunk >= 1 && tries > 0) {
    bool removed = false;
    for (size_t at = 0; at + chunk <= walk.steps.size() && tries > 0;) {
      Walk shorter = walk;
      shorter.steps.erase(shorter.steps.begin() + static_cast<long>(at),
                          shorter.steps.begin() + static_cast<long>(at + chunk));
      --tries;
      if (!RunWalk(shorter).empty()) {
        walk = std::move(shorter);
        removed = true;
      } else {
        at += chunk;
      }
    }
    if (!removed) chunk /= 2;
  }
  return walk;
}

// The moves people and callers make, with how often each comes.
Walk RandomWalk(uint32_t seed, int length) {
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
  Walk walk;
  walk.settings.memo = chance(50);
  walk.settings.memoRings = pick(1, 4);
  walk.settings.autoRecord = chance(50);
  walk.settings.vip = chance(35);
  if (chance(25)) walk.settings.flashWindowMs = 800;
  int stranger = 0;
  static const int kWaits[] = {100, 300, 600, 1000, 1500, 2500, 4000, 6000, 9000};
  struct Move {
    int weight;
    std::function<std::string()> make;
  };
  const std::vector<Move> moves = {
      {30, [&] { return "wait " + std::to_string(kWaits[pick(0, 8)]); }},
      {10,
       [&] {
         std::string number;
         switch (pick(0, 3)) {
           case 0:
             number = kVipNumber;
             break;
           case 1:
             number = kCardNumber;
             break;
           case 2:
             number = "-";
             break;
           default:
             number = "07550000" + std::to_string(1000 + seed % 1000 * 10 + ++stranger);
             break;
         }
         return "ring " + number + " Caller " + std::to_string(pick(1, 8));
       }},
      {4, [&] { return std::string("towards adapter"); }},
      {3, [&] { return std::string("towards message"); }},
      {2, [&] { return std::string("towards greeting"); }},
      {9, [&] { return std::string("lift"); }},
      {9, [&] { return std::string("replace"); }},
      {2, [&] { return "flash " + std::to_string(pick(1, 12) * 100); }},
      {6, [&] { return "key " + std::to_string(pick(0, 999)); }},
      {3, [&] { return std::string("key handsfree"); }},
      {2, [&] { return std::string(chance(50) ? "key record" : "key stop"); }},
      {3, [&] { return std::string("answer"); }},
      {2, [&] { return std::string("busy"); }},
      {1, [&] { return std::string("no-answer"); }},
      {6, [&] { return std::string("hangup"); }},
      {2, [&] { return std::string("unplug"); }},
      {2, [&] { return std::string("plug"); }},
      {5, [&] { return std::string("button call"); }},
      {4, [&] { return "dial " + std::to_string(pick(100, 99999999)); }},
      {2, [&] { return std::string("button record"); }},
  };
  int total = 0;
  for (const Move& move : moves) total += move.weight;
  for (int i = 0; i < length; ++i) {
    int roll = pick(0, total - 1);
    for (const Move& move : moves) {
      if (roll < move.weight) {
        walk.steps.push_back(move.make());
        break;
      }
      roll -= move.weight;
    }
  }
  return walk;
}

uint32_t EnvNumber(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : fallback;
}

// ---- named walks: each fault the walks found, and the flows people take every day

struct NamedWalk {
  const char* name;
  WalkSettings settings;
  std::vector<std::string> steps;
  std::vector<std::string> log;  // the call log it leaves, as in Walk
};

const WalkSettings kMemo{true, 2, false, false};
const WalkSettings kVip{false, 2, false, true};

const NamedWalk kNamedWalks[] = {
    // The handset takes over while the PC answers, and is put back before the caller hangs up.
    {"LiftJustAfterThePcAnswers",
     kMemo,
     {"ring 075512345678 Caller 6", "until adapter", "lift", "wait 3000", "replace", "wait 1000", "hangup"},
     {"answered 0086075512345678"}},
    {"LiftDuringTheGreeting",
     kMemo,
     {"ring 075512345678 Caller 6", "until greeting", "lift", "wait 3000", "replace", "wait 1000", "hangup"},
     {"answered 0086075512345678"}},
    {"LiftDuringTheMessage",
     kMemo,
     {"ring 075512345678 Caller 6", "until message", "wait 1000", "picture message", "lift", "wait 3000",
      "picture message-taken-over", "replace", "wait 1000", "hangup"},
     {"answered 0086075512345678"}},
    {"LiftDuringTheBusyAnswer",
     kVip,
     {"ring 075512345678 Caller 6", "until busy-tone", "wait 500", "picture busy-answer", "lift", "wait 3000",
      "picture busy-answer-taken-over", "replace", "wait 1000", "hangup"},
     {"answered 0086075512345678"}},
    // The caller hangs up first: the line was always freed.
    {"CallerHangsUpBeforeTheHandsetGoesBack",
     kMemo,
     {"ring 075512345678 Caller 6", "until message", "lift", "wait 2000", "hangup", "wait 3000", "replace"},
     {"answered 0086075512345678"}},
    // A message the user took over is kept, however short.
    {"AShortMessageTakenOverIsKept",
     kMemo,
     {"ring 075512345678 Caller 6", "until message", "wait 500", "lift", "wait 1000", "hangup", "wait 1500", "replace"},
     {"answered 0086075512345678"}},
    // Every day: a call answered with the handset, a call dialled, a missed call.
    {"AnsweredWithTheHandset",
     WalkSettings{false, 2, true, false},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 5000", "replace"},
     {"answered 008602087654321"}},
    {"DialledAndAnswered",
     WalkSettings{false, 2, true, false},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 4000", "replace"},
     {"dialled 00860105551234"}},
    {"NobodyAnswers", WalkSettings{}, {"ring 02087654321 Caller 3", "wait 25000"}, {"missed 008602087654321"}},
    // A hang-up by the PC took the speaker from a call on the handset and the speaker: the hook
    // machine kept a hands-free line until the line went idle, and a later call lifted with the
    // handset stayed "incoming".
    {"ARingAfterTheFarEndLeftACallOnHandsetAndSpeaker",
     WalkSettings{false, 2, false, false, 800},
     {"ring 13800000001 Caller 5", "wait 2500", "wait 6000", "lift", "hangup", "key handsfree", "towards adapter",
      "replace", "wait 2500", "ring - Caller 3", "lift"},
     {"answered 008613800000001", "answered "}},
    // Long hook flashes with a flash window: each is a call of its own.
    {"LongHookFlashesStartNewCalls",
     WalkSettings{true, 4, false, true, 800},
     {"dial 45254191", "wait 6000", "lift", "flash 100", "key handsfree", "towards adapter", "key 427", "flash 1100",
      "button record", "towards greeting", "key 204"},
     {"dialled 008601045254191", "dialled 427", "dialled 204"}},
    // The same after a dialled call on handset and speaker, and with a line the far end left.
    {"ARingAfterADialledCallOnHandsetAndSpeakerEnded",
     WalkSettings{true, 3, true, true, 0},
     {"wait 2500", "lift", "key handsfree", "key 878", "hangup", "wait 6000", "replace", "wait 2500", "ring - Caller 2",
      "lift"},
     {"dialled 878", "answered "}},
    {"ARingWhileHandsetAndSpeakerHoldALineTheFarEndLeft",
     WalkSettings{true, 1, false, true, 0},
     {"towards adapter", "ring 075500007451 Caller 3", "ring 02087654321 Caller 4", "lift", "replace", "hangup",
      "key record", "wait 4000", "key handsfree", "lift", "wait 1000", "key 793", "ring 13800000001 Caller 8", "hangup",
      "wait 100"},
     {"answered ", "dialled 793"}},
    // The adapter's hands-free key: the speaker keeps the line once the handset is back (the
    // simulated adapter once ignored the key), a ring meanwhile finds the line busy, and the call
    // button ends it.
    {"TheSpeakerKeepsTheCallOnceTheHandsetIsBack",
     WalkSettings{true, 3, true, true},
     {"lift", "key handsfree", "replace", "wait 1500", "ring 075500008111 Caller 1", "button call"},
     {}},
    // The speaker key pressed while the adapter comes back: the line it takes is in use.
    {"TheSpeakerKeyWhileTheAdapterSynchronises",
     WalkSettings{},
     {"unplug", "plug", "key handsfree", "wait 3000"},
     {"dialled "}},
    {"TheSpeakerKeyTwiceWhileTheAdapterSynchronises",
     WalkSettings{},
     {"unplug", "plug", "key handsfree", "key handsfree", "wait 2500", "ring 02087654321 Caller 1"},
     {"missed 008602087654321"}},
    {"TheSpeakerLeavesTheHandsetsCall",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "key handsfree", "wait 1000", "key handsfree", "wait 1000",
      "replace"},
     {"dialled 00860105551234"}},
    // With a window for hook flashes, a short one keeps the call and a long one ends it.
    {"AHookFlashKeepsTheCall",
     WalkSettings{false, 2, true, false, 800},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 2000", "flash 300", "wait 2000", "flash 2000",
      "wait 3000", "replace"},
     {"answered 008602087654321"}},
    // A number found busy at once is a dialled call all the same: the log and redial keep it.
    {"ADialledNumberFoundBusyAtOnceIsLogged",
     WalkSettings{},
     {"lift", "key 5551234", "busy", "wait 6000", "replace"},
     {"dialled 00860105551234"}},
    // The handset lifted while the adapter was away, the speaker joined and left, the handset put
    // back, all while the adapter synchronised: the program starts on a free line, and the next
    // call is a missed call, not one that lasted the stale line use.
    {"AHandsetPutBackWhileTheAdapterSynchronises",
     WalkSettings{true, 4, true, false, 800},
     {"unplug", "lift", "plug", "key handsfree", "key handsfree", "replace", "wait 2500", "ring 02087654321 Caller 1"},
     {"missed 008602087654321"}},
    {"DialledFromThePc",
     WalkSettings{false, 2, true, false},
     {"dial 5551234", "wait 4000", "answer", "until talking", "wait 6000", "button call"},
     {"dialled 00860105551234"}},
};

void PrintTo(const NamedWalk& walk, std::ostream* out) { *out << walk.name; }

class NamedCallFlows : public ::testing::TestWithParam<NamedWalk> {};

TEST_P(NamedCallFlows, EndWithTheLineFreeAndEachCallKeptOnce) {
  const NamedWalk& named = GetParam();
  const Walk walk{named.settings, named.steps, named.log};
  const std::string failure = RunWalk(walk, std::string(named.name) + "-settled");
  EXPECT_EQ(failure, "") << walk.Describe();
}

INSTANTIATE_TEST_SUITE_P(Walks, NamedCallFlows, ::testing::ValuesIn(kNamedWalks),
                         [](const ::testing::TestParamInfo<NamedWalk>& info) { return std::string(info.param.name); });

// ---- random walks

constexpr int kBatches = 8;
constexpr int kWalksPerBatch = 40;
constexpr int kStepsPerWalk = 30;

class RandomCallFlows : public ::testing::TestWithParam<int> {};

TEST_P(RandomCallFlows, EndWithTheLineFreeAndEachCallKeptOnce) {
  const uint32_t walks = EnvNumber("LINDRO_WALKS", kWalksPerBatch);
  const uint32_t first = EnvNumber("LINDRO_WALK_SEED", 1) + static_cast<uint32_t>(GetParam()) * walks;
  for (uint32_t seed = first; seed < first + walks; ++seed) {
    const Walk walk = RandomWalk(seed, kStepsPerWalk);
    const std::string failure = RunWalk(walk);
    if (failure.empty()) continue;
    const Walk shrunk = ShrinkWalk(walk, 120);
    ADD_FAILURE() << "walk " << seed << " failed: " << failure << "\n"
                  << walk.Describe() << "\nshrunk to:\n"
                  << shrunk.Describe() << "\nwhich fails with: " << RunWalk(shrunk);
    return;
  }
}

INSTANTIATE_TEST_SUITE_P(Batches, RandomCallFlows, ::testing::Range(0, kBatches));

}  // namespace
}  // namespace lindro::test
