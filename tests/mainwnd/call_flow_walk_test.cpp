// Walks through the call flows the way people and callers make them, instead of following a
// script: the program over the simulated adapter (the main dialog, the real phone logic, the call
// record keeper, the audio centre on the fake sound system), driven by steps written as text
// ("ring 5551234 3", "lift", "wait 800", "button call"...). The program's loop and the
// simulator's manual clock move on together, so a walk is deterministic and far faster than real
// time.
//
// The walk drives every side of a call: the line (rings, the far end, the cable), the handset and
// the adapter's keys, and the PC (the dial bar, the call and record buttons, dials from a card and
// from the call history, the integration library's dial, hook-off and hang-up as another program
// makes them, and a batch-dial run dialling its numbers one after another).
//
// After a walk everybody hangs up and the program gets time to settle. Then, whatever the path:
// the line is free and the program idle; the next ring reaches the program; the call log holds
// exactly the calls the line carried (worked out from the simulated line's history, see
// call_flow_ledger.h), each of its kind, number, card and duration; every dial the program
// accepted went out on the line in a call of its own; the adapter let go of no line a person held;
// every listed recording exists; and every message the PC took is kept.
//
// The random walks draw the gaps between two moves around the line's and the program's timings
// (the line's release delay, the program's own flash, the hook-flash window, the wait that ends
// dialling, the adapter's state report, the ring time-out), well under, just under, just over and
// well over each, and walk with and without a hook-flash window as often. They take their seeds
// from LINDRO_WALK_SEED (the first seed) and LINDRO_WALKS (how many walks each batch runs);
// scripts/walk runs many. A failing walk is printed with its seed and its steps, shrunk to the
// fewest that still fail, ready to paste into the table of named walks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "batch/batch_dial_run.h"
#include "contacts/card_info.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/dialer_tree.h"
#include "logic/state/main_line_use.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/lindro_dlg_face.h"
#include "peripherals/phonesim/phone_line.h"
#include "tests/batch/batch_dial_fakes.h"
#include "tests/mainwnd/call_flow_ledger.h"
#include "tests/mainwnd/call_record_phonesim.h"
#include "ui/gen_msg_box.h"

namespace lindro::test {
namespace {

using Observer = Logic::IPhoneLogicObserver;

constexpr const char* kVipNumber = "13800000001";
constexpr const char* kCardNumber = "02087654321";
constexpr int kStepMs = 100;
constexpr int kLongestFlashMs = 5000;
// The hook-flash window of the walks that set one.
constexpr int kFlashWindowMs = 800;
// The line's and the program's timings, where they are defined: what a move does depends on
// which side of them the next move comes. The walks draw the gaps between moves around them.
const ledger::Timings kTimings{
    // The exchange ends a call only once the line was let go this long: a shorter on-hook is a
    // hook flash.
    .releaseDelayMs = phonesim::Timing{}.releaseDelay,
    // The program's own flash before a number it dials on a line in use.
    .ownFlashMs = Logic::StateImpl::Dialer::Dialing::kFlashMs,
    .flashWindowMs = kFlashWindowMs,
    // No key for so long and dialling is over.
    .nextKeyMs = Logic::StateImpl::Main::WaitingInput::kNextInputWaitMs,
    // The program pauses this long after the outside-line prefix before the number.
    .outsidePauseMs = SettingsRecord{}.sp_dwoutdialwait,
    // The program asks the adapter for its state this often.
    .stateReportMs = Logic::StateImpl::Main::Connected::kProbePeriodMs,
    // No ring for so long and the caller is gone.
    .ringTimeoutMs = PhoneLogicParameters{}.incomingNumberWait,
};
// The simulated adapter's models: the one with a handset that hangs up without hearing the line,
// and the one that hears an idle line.
constexpr int kHandsetModel = 1;
constexpr int kIdleCaptureModel = 2;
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
  // The device hears an idle line: line use ends when the line is reported idle, not with the hook.
  bool idleCapture = false;

  std::string Describe() const {
    std::ostringstream out;
    out << "memo " << (memo ? "on after " + std::to_string(memoRings) + " rings" : std::string("off"))
        << ", auto record " << (autoRecord ? "on" : "off") << ", VIP mode " << (vip ? "on" : "off") << ", flash window "
        << flashWindowMs << " ms, " << (idleCapture ? "a device that hears the idle line" : "a handset device");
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
    SetMessageBoxPresenter(batchAnswers_);
    CardInfo* vip = AddCard(L"Vera", kVipNumber);
    vip->cardType = kCardVip;
    vipTag_ = static_cast<int32_t>(vip->cardId);
    cardTag_ = static_cast<int32_t>(AddCard(L"Zhang Wei", kCardNumber)->cardId);
  }
  ~CallFlowWorld() override {
    batch_.reset();
    dialog.reset();
    SetMessageBoxPresenter(nullptr);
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
      // The home page as the program finds it, so that the pictures show the window a user sees.
      services.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
        return FindLocalizedFile(name, extension);
      };
    });
    if (::testing::Test::HasFatalFailure() || !dialog) return "the program did not start";
    // A box the program opens runs a loop of its own: it is answered from inside that loop.
    boxes_.setInterval(1);
    QObject::connect(&boxes_, &QTimer::timeout, [this] { AnswerBox(); });
    boxes_.start();
    center->SetPlayEndHandler([this](IPlayer& player) { dialog->OnPlayEnd(player); });
    if (settings_.idleCapture) {
      // The other model: the adapter reports itself as it when it comes back.
      Phonesim({"set", "hardware-type", std::to_string(kIdleCaptureModel)});
      Phonesim({"unplug"});
      Phonesim({"plug"});
      if (!WaitUntil([this] { return observer().DeviceActive(); }, 10000)) return "the other model did not come up";
    }
    const Logic::Phone::Driver::DeviceCapability capability = registry->GetCurrentDevice().GetCapability();
    if (capability.hasIdleCapture != settings_.idleCapture || !capability.hasHandset)
      return "the device is not the model asked for";
    if (settings_.vip != CurrentPhoneLogicParameters().vipFakeBusy) return "VIP mode is not as set";
    if (settings_.memo != CurrentPhoneLogicParameters().memoOn) return "the memo is not as set";
    if (settings_.flashWindowMs != CurrentPhoneLogicParameters().redirectFlashDetectTimeout)
      return "the hook flash window is not as set";
    // The walk's time starts now: what the line did before is not the walk's.
    std::string clock;
    Phonesim({"clock"}, &clock);
    simBase_ = std::stoll(clock.substr(clock.find(' ') + 1));
    Phonesim({"history"});
    now_ = 0;
    return {};
  }

  // Runs one step. A step the line or the program refuses (lifting a lifted handset, ringing a
  // busy line) changes nothing; a malformed step is a failure of the walk itself.
  std::string Run(const std::string& step) {
    moves_.push_back({now_, step});
    std::string failure = RunStep(step);
    if (std::getenv("LINDRO_WALK_TRACE")) Trace(step);
    return failure;
  }

  // With LINDRO_WALK_TRACE set, each step and what it left, for reading a failing walk.
  void Trace(const std::string& step) {
    const LindroLogicObserver& o = observer();
    std::fprintf(stderr, "walk: %6.1f s %-28s | line %d hook %d incoming %d call %s | sim line %s, call %s | log %zu\n",
                 static_cast<double>(now_) / 1000.0, step.c_str(), o.LineState(), o.HookState(), o.IncomingKind(),
                 o.GetCallRegister() ? "open" : "-", SimLine("line").c_str(), SimLine("call").c_str(),
                 callLog.Entries().size());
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
      else if (what == "recording")
        condition = [this] { return observer().LineState() == Observer::LineTalking && observer().LineRecording(); };
      else if (what == "caller-id")
        condition = [this] { return observer().IncomingKind() == Observer::IncomingCall; };
      else if (what == "ringing")
        condition = [this] { return observer().IncomingHandling(); };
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
      // Pressed on hook it dials; otherwise the button answers or hangs up.
      const bool dials = !observer().IncomingHandling() && observer().OnHook() && CanDial();
      dialog->face().WriteDialText(std::wstring(words[1].begin(), words[1].end()));
      dialog->OnMainCallButton();
      if (dials) NoteDial(words[1]);
      NoteProgress();
      return {};
    }
    if (verb == "type") {
      // The user types into the dial bar: while the program uses the line, each key goes out into
      // the call at once (as a number from a list does, it is a dial of the PC's).
      if (words.size() != 2) return "usage: type <keys>";
      auto* bar = dynamic_cast<QLineEdit*>(dialog->control(facectl::kDialBar));
      if (!bar) return "the window has no dial bar";
      for (const char key : words[1]) {
        const bool sends = observer().SelfLineUsing();
        QTest::keyClick(bar, key);
        if (sends) NoteDial(std::string(1, key), true, true, 0, true);
      }
      NoteProgress();
      return {};
    }
    if (verb == "pc-dial") {
      // The PC dials as a card, the call history or another program through the integration
      // library make it.
      if (words.size() != 3) return "usage: pc-dial card|history|api <number>";
      const std::string& via = words[1];
      std::string number = words[2];
      bool accepted = false;
      // A number picked from a list during a call (past its dial tone) is sent into that call.
      const bool intoCall = via != "api" && !observer().OnHook() && !observer().WaitingFirstInput();
      if (via == "card") {
        number = kCardNumber;
        accepted = dialog->DialListNumber(number, cardTag_);
      } else if (via == "history") {
        accepted = dialog->DialListNumber(number, 0);
      } else if (via == "api") {
        accepted = CanDial();
        const std::string said = Api({"dial", "Bob", number});
        if (said != "dial 0\n") return "the integration library's dial said \"" + said + "\"";
      } else {
        return "unknown way to dial \"" + via + "\"";
      }
      if (accepted) NoteDial(number, via != "api", intoCall, via == "card" ? cardTag_ : 0);
      NoteProgress();
      return {};
    }
    if (verb == "api") {
      // Another program hooks off or hangs up through the integration library.
      if (words.size() != 2 || (words[1] != "hookoff" && words[1] != "hangup")) return "usage: api hookoff|hangup";
      const std::string said = Api({words[1]});
      if (said.rfind(words[1] + " ", 0) != 0) return "the integration library said \"" + said + "\"";
      NoteProgress();
      return {};
    }
    if (verb == "batch") {
      // A batch-dial run: "batch <number>..." opens one with these numbers (closing the one open)
      // and starts it; "batch press" presses its Dial/Abort button (Abort while it dials or rests
      // between two calls, else Dial, on from the number it stopped at); "batch close" closes it.
      if (words.size() < 2) return "usage: batch <number>...|press|close";
      // (A press that aborts and a close end the line the run holds: the walk keeps them as such.)
      if (words[1] == "press") {
        if (batch_ && batch_->Busy()) moves_.back().step = "batch abort";
        if (batch_) batch_->Press();
      } else if (words[1] == "close") {
        batch_.reset();
      } else {
        if (batch_) moves_.push_back({now_, "batch close"});
        batch_.reset();
        batch_ = std::make_unique<BatchRun>(*this, std::vector<std::string>(words.begin() + 1, words.end()));
        batch_->Press();
      }
      NoteProgress();
      return {};
    }
    if (verb == "button") {
      if (words.size() != 2) return "usage: button call|record";
      if (words[1] == "call") {
        // On hook with a number left in the dial bar (the keys of the call before) it dials that
        // number, which replaces a dial still waiting for the line.
        const std::wstring text = dialog->face().ReadDialText();
        const bool dials = !text.empty() && !observer().IncomingHandling() && observer().OnHook() && CanDial();
        dialog->OnMainCallButton();
        if (dials) NoteDial(std::string(text.begin(), text.end()));
      } else if (words[1] == "record") {
        dialog->OnRecordButton();
      } else {
        return "unknown button \"" + words[1] + "\"";
      }
      NoteProgress();
      return {};
    }
    // Everything else goes to the simulator as lindro-phonesim would send it.
    const int result = Phonesim(words);
    if (result == 2) return "the simulator does not answer (\"" + step + "\")";
    if (result == 0 && verb == "unplug") unplugged_ = true;
    if (result == 0 && verb == "plug") unplugged_ = false;
    NoteProgress();
    return {};
  }

  // Everybody hangs up, the program settles, then every check. Empty when all hold.
  std::string EndAndCheck() {
    if (!unexpectedBoxes_.empty()) return "the program opened a box the walk did not expect: " + unexpectedBoxes_;
    // A hook flash in progress ends first, and a dial the PC accepted has had its time to go out.
    StepTime(kLongestFlashMs + 5000);
    if (batch_) Run("batch close");
    if (unplugged_) Run("plug");
    if (!WaitUntil([this] { return observer().DeviceActive(); }, 10000)) return "the adapter did not come back";
    if (SimLine("handset") == "off hook") Run("replace");
    Run("hangup");
    // Somebody on the hands-free line hangs up with the call button, as users do.
    if (observer().HandFree()) Run("button call");
    if (!WaitUntil([this] { return Settled(); }, kSettleMs)) {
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
    // The next call reaches the program: a stranger rings twice and gives up. The log tells
    // whether it came through.
    const std::string next = "0211234" + std::to_string(moves_.size() % 10);
    nextNumber_ = Stored(next);
    moves_.push_back({now_, "ring " + next + " Caller 2"});
    std::string refusal;
    if (Phonesim({"ring", next, "Caller", "2"}, &refusal) != 0)
      return "the line is not free for the next call after everybody hung up:\n" + SimState();
    StepTime(12000);
    Run("hangup");
    if (!WaitUntil([this] { return Settled(); }, kSettleMs))
      return "the program did not come back to rest after the next call:\n" + SimState();
    const auto& entries = callLog.Entries();
    if (std::none_of(entries.begin(), entries.end(), [this](const CallRegister& entry) {
          return entry.type == kCallMissed && std::string(entry.Number()) == nextNumber_;
        }))
      return "the next ring did not reach the program: the log has no missed call from " + nextNumber_;
    return CheckRecords();
  }

 private:
  // Both clocks move on together, one step at a time; the simulator's messages are delivered
  // before the program's timers of the same moment.
  void StepTime(int milliseconds) {
    for (int done = 0; done < milliseconds; done += kStepMs) {
      // A step's first millisecond apart: what the program set to happen at once (its shortest
      // timer) happens before the line moves on.
      for (const int part : {1, kStepMs - 1}) {
        Phonesim({"advance", std::to_string(part)});
        // What the program does from here on (and a box it opens) is at the new time.
        now_ += part;
        loop.Pump();
        loop.Advance(std::chrono::milliseconds(part));
        if (batch_) batch_->Tick(now_);
      }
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

  // Whether a dial now would be taken: what every way of dialling asks first.
  bool CanDial() {
    CallControls* controls = GetCallControls();
    return controls && controls->CannotDialReason().empty();
  }

  void NoteDial(const std::string& number, bool fromList = false, bool intoCall = false, int32_t card = 0,
                bool typed = false) {
    if (!number.empty()) dials_.push_back({now_, number, moves_.size() - 1, fromList, intoCall, card, typed});
  }

  // Runs the integration library's client as another program would, while the program serves
  // it; what the client said. Time stands still meanwhile.
  std::string Api(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{LINDRO_API_CLIENT_NARROW};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto said = std::async(std::launch::async, [command] {
      std::string output;
      const int status = lindro::test::RunProcess(command, &output);
      return status == 0 ? output : "exit " + std::to_string(status) + ": " + output;
    });
    const auto deadline = std::chrono::steady_clock::now() + lindro::test::kEventDeadline;
    while (said.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      QCoreApplication::processEvents();
      loop.Pump();
      if (std::chrono::steady_clock::now() > deadline) return "no answer in time";
    }
    loop.Pump();
    return said.get();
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
    return ProgramIdle() && SimLine("line") == "free" && SimLine("call") == "none" && SimLine("release").empty() &&
           !JoinPending();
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
      if (++handsetBoxes_ % 2 == 1) {
        Run("lift");
        moves_.back().step = ledger::kLiftForTheBox;
      }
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
    const LindroLogicObserver& o = observer();
    if (o.LineState() == Observer::LineAutoAnswering && o.LineRecording() && o.GetCallRegister()) {
      const uint32_t id = o.GetCallRegister()->id;
      if (std::find(messageEntries_.begin(), messageEntries_.end(), id) == messageEntries_.end())
        messageEntries_.push_back(id);
    }
  }

  // A number as the call log keeps it for a call of the kind.
  static std::string Stored(const std::string& number, ledger::Kind kind = ledger::kMissed) {
    if (number.empty()) return number;
    CallRegister probe;
    probe.type = static_cast<uint8_t>(kind);
    probe.SetNumber(number, nullptr);
    return std::string(probe.Number());
  }

  std::string CheckRecords() {
    std::ostringstream failures;
    // What the line carried, against what the program logged and did.
    std::string history;
    Phonesim({"history"}, &history);
    ledger::Facts facts;
    facts.notes = ledger::ParseHistory(history, simBase_);
    if (std::getenv("LINDRO_WALK_TRACE"))
      for (const ledger::Note& note : facts.notes)
        std::fprintf(stderr, "line: %6.1f s %s %s %s\n", static_cast<double>(note.at) / 1000.0, note.what.c_str(),
                     note.arg.c_str(), note.arg2.c_str());
    facts.moves = moves_;
    facts.dials = dials_;
    facts.timings = kTimings;
    facts.flashWindowMs = settings_.flashWindowMs;
    facts.idleCapture = settings_.idleCapture;
    std::vector<ledger::Entry> entries;
    for (const CallRegister& entry : callLog.Entries())
      entries.push_back(
          {entry.id, entry.type, std::string(entry.Number()), static_cast<int>(entry.duration), entry.cardId});
    // The card each entry must name: the one of its number.
    auto cardOf = [this](const std::string& number, ledger::Kind kind) {
      if (number == Stored(kCardNumber, kind)) return cardTag_;
      return number == Stored(kVipNumber, kind) ? vipTag_ : 0;
    };
    const std::string held =
        ledger::CompareLog(ledger::ExpectedLog(facts, [](const std::string& number,
                                                         ledger::Kind kind) { return Stored(number, kind); }),
                           entries, cardOf) +
        ledger::CheckPcDials(facts) + ledger::CheckDroppedLines(facts);
    if (!held.empty()) {
      failures << held << "  what the line carried (s since the walk began):\n";
      for (const ledger::Note& note : facts.notes)
        failures << "    " << note.at / 1000 << "." << note.at % 1000 / 100 << " " << note.what << " " << note.arg
                 << " " << note.arg2 << "\n";
    }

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
      std::vector<std::string> logged, wanted = *expectedLog_;
      for (const CallRegister& entry : callLog.Entries()) {
        static const char* const kKinds[] = {"missed", "answered", "dialled"};
        logged.push_back(std::string(entry.type <= kCallDialed ? kKinds[entry.type] : "?") + " " +
                         std::string(entry.Number()));
      }
      wanted.push_back("missed " + nextNumber_);
      std::sort(logged.begin(), logged.end());
      std::sort(wanted.begin(), wanted.end());
      if (logged != wanted) {
        failures << "the call log holds";
        for (const std::string& entry : logged) failures << " \"" << entry << "\"";
        failures << " instead of";
        for (const std::string& entry : wanted) failures << " \"" << entry << "\"";
        failures << "\n";
      }
    }
    const std::string text = failures.str();
    return text.empty() ? text : "the records do not hold:\n" + text;
  }

  // A batch-dial run as its dialog makes it: the window's dial and the current device, the
  // dialog's timers on the walk's clock, and the result question answered in a box (AnswerBox).
  // Each dial the window accepts is a PC dial of the walk, made at the moment the run made it.
  // The question after each call of a batch dial, whether it succeeded: yes and no in turn. Other
  // questions get what a box without a window gives.
  class BatchAnswers : public IMessageBoxPresenter {
   public:
    int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
      if (caption == Translate("Batch dial result confirmation"))
        return ++answers_ % 2 == 1 ? msgbox::kIdYes : msgbox::kIdNo;
      std::fprintf(stderr, "lindro: %ls: %ls\n", caption.c_str(), text.c_str());
      return (style & msgbox::kButtonMask) == msgbox::kOk ? msgbox::kIdOk : msgbox::kIdCancel;
    }

   private:
    int answers_ = 0;
  };

  class BatchRun : public IBatchDialMainWindow,
                   public IBatchDialDevice,
                   public IBatchDialView,
                   public IBatchDialPlayEnd {
   public:
    BatchRun(CallFlowWorld& world, const std::vector<std::string>& numbers) : world_(world) {
      for (const std::string& number : numbers)
        task_.AddTarget(BatchDialTargetInfo(0, L"Target " + std::to_wstring(task_.TargetCount() + 1), number));
      controller_ = std::make_unique<BatchDialRunController>(
          task_, BatchDialRunController::Services{*this, *this, recordings_, world.callLogEvents, world.recordingEvents,
                                                  BatchDialSwitches::FromFuncCfg()});
      controller_->Attach(*this);
      world.dialog->SetBatchDialRun(this);
    }
    ~BatchRun() { Close(); }
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // The dialog closes: what runs stops and the line is hung up.
    void Close() {
      if (closed_) return;
      closed_ = true;
      controller_->Detach();
      world_.dialog->SetBatchDialRun(nullptr);
    }
    // The Dial/Abort button.
    void Press() { controller_->OnDialOrAbort(); }
    // Dialling, or resting between two calls: the button aborts.
    bool Busy() const {
      const int32_t state = controller_->RunState();
      return state == kTaskDialing || state == kTaskPlaying || controller_->nextCallPending();
    }
    // The timers due by `now`, each in its turn; a timer runs again until it is killed.
    void Tick(int64_t now) {
      for (;;) {
        auto due = std::min_element(timers_.begin(), timers_.end(),
                                    [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (due == timers_.end() || due->second.due > now) return;
        const int id = due->first;
        due->second.due += std::max(due->second.every, 1);
        controller_->OnTimer(id);
      }
    }

    // IBatchDialMainWindow.
    bool DialNumber(const std::string& number, int32_t cardId) override {
      const bool accepted = world_.dialog->DialNumber(number, cardId);
      if (accepted) {
        world_.moves_.push_back({world_.now_, "pc-dial batch " + number});
        world_.NoteDial(number);
      }
      return accepted;
    }
    void ReloadPhoneLogicParameters() override { world_.dialog->ReloadPhoneLogicParameters(); }
    bool PlayFileIntoLine(const std::wstring& path) override { return world_.dialog->PlayFileIntoLine(path); }
    void PostWantPlayStart() override { world_.dialog->PostWantPlayStart(); }
    void PostWantPlayStop() override { world_.dialog->PostWantPlayStop(); }
    bool IsFlashing() override { return world_.dialog->IsFlashing(); }
    bool SpeakerHoldsLine() override { return world_.dialog->SpeakerHoldsLine(); }
    uint32_t AcceptedDials() override { return world_.dialog->AcceptedDials(); }
    void GiveUpFlashDial() override { world_.dialog->GiveUpFlashDial(); }
    bool DialWaitsForLine() override { return world_.dialog->DialWaitsForLine(); }
    bool DialWaitsBehindFlash() override { return world_.dialog->DialWaitsBehindFlash(); }
    bool CheckModuleAccess(PromptParent, int32_t) override { return true; }

    // IBatchDialDevice. The run hangs up once its call ended: that is the program's doing, not a
    // person's, so a line it lets go of that had not ended is a dropped line.
    Logic::DeviceEventConnection ConnectEvents(EventSlot slot) override {
      return world_.registry->ConnectDeviceEvent(std::move(slot));
    }
    void HangUp() override {
      if (std::getenv("LINDRO_WALK_TRACE"))
        std::fprintf(stderr, "walk: %6.1f s the batch dial hangs up\n", static_cast<double>(world_.now_) / 1000.0);
      world_.dialog->HangUpLine();
    }

    // IBatchDialView.
    PromptParent Parent() override { return static_cast<QWidget*>(world_.dialog.get()); }
    void SetRowCount(int) override {}
    void WriteRow(int, const BatchDialRow&) override {}
    void SelectOnlyRow(int) override {}
    std::vector<int> SelectedRows() override { return {}; }
    void ApplyControls(const BatchDialControlStates&) override {}
    void SetAudioButtonText(const std::wstring&) override {}
    std::wstring NameText() override { return task_.t_name; }
    std::wstring AudioPathText() override { return {}; }
    void SetAudioPathText(const std::wstring&) override {}
    bool RecordCallsChecked() override { return recordCalls_; }
    void SetRecordCallsChecked(bool on) override { recordCalls_ = on; }
    void StartTimer(int id, int milliseconds) override { timers_[id] = {world_.now_ + milliseconds, milliseconds}; }
    void KillTimer(int id) override { timers_.erase(id); }
    std::optional<std::vector<BatchDialPickedNumber>> PickNumbers() override { return std::nullopt; }
    void EndDialog(int) override {}

    // IBatchDialPlayEnd.
    int32_t RunState() const override { return controller_->RunState(); }
    void ConfirmDialResult(int32_t result) override { controller_->ConfirmDialResult(result); }

   private:
    struct Timer {
      int64_t due = 0;
      int every = 0;
    };
    CallFlowWorld& world_;
    BatchDialTaskInfo task_{L"Walk", L""};
    FakeBatchRecordings recordings_;
    std::unique_ptr<BatchDialRunController> controller_;
    std::map<int, Timer> timers_;
    bool recordCalls_ = false;
    bool closed_ = false;
  };

  WalkSettings settings_;
  bool setUp_ = false;
  QTimer boxes_;
  bool answering_ = false;
  int handsetBoxes_ = 0;
  std::string unexpectedBoxes_;
  RingToneLibrary tones_{AppDirectory(), DataDirectory(), RecordingFolders{}};
  lindro::test::ScopedEnv noProgram_{"LINDRO_PROGRAM", std::string("/nonexistent/LindroU")};
  int32_t cardTag_ = 0;
  int32_t vipTag_ = 0;
  int64_t simBase_ = 0;
  int64_t now_ = 0;
  bool unplugged_ = false;
  std::vector<ledger::Move> moves_;
  std::vector<ledger::PcDial> dials_;
  std::vector<uint32_t> messageEntries_;
  std::string nextNumber_;  // the check's own next call
  std::unique_ptr<BatchRun> batch_;
  std::shared_ptr<BatchAnswers> batchAnswers_ = std::make_shared<BatchAnswers>();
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
  // Both windows for hook flashes are met as often: the shipped 0 and one set.
  if (chance(50)) walk.settings.flashWindowMs = kFlashWindowMs;
  walk.settings.idleCapture = chance(30);
  int stranger = 0;
  // A gap between two moves: well under one of the timings, just under it, just over it or well
  // over it.
  auto around = [&](int64_t timing) {
    switch (pick(0, 3)) {
      case 0:
        return std::to_string(std::max<int64_t>(kStepMs, timing / 4 / kStepMs * kStepMs));
      case 1:
        return std::to_string(timing - kStepMs);
      case 2:
        return std::to_string(timing + kStepMs);
      default:
        return std::to_string(timing * 2);
    }
  };
  const int64_t kGapTimings[] = {kTimings.releaseDelayMs, kTimings.ownFlashMs,    kTimings.flashWindowMs,
                                 kTimings.nextKeyMs,      kTimings.stateReportMs, kTimings.ringTimeoutMs};
  auto gap = [&] { return around(kGapTimings[pick(0, std::size(kGapTimings) - 1)]); };
  // A hook flash around the window or the line's release delay.
  auto flash = [&] { return "flash " + around(chance(50) ? kTimings.flashWindowMs : kTimings.releaseDelayMs); };
  struct Move {
    int weight;
    std::function<std::vector<std::string>()> make;
  };
  auto number = [&] { return std::to_string(pick(100, 99999999)); };
  static const char* const kWays[] = {"card", "history", "api"};
  auto pcDial = [&] { return "pc-dial " + std::string(kWays[pick(0, 2)]) + " " + number(); };
  // A call on the handset, dialled and answered by the far end or rung and answered.
  auto handsetCall = [&] {
    if (chance(50))
      return std::vector<std::string>{"lift", "key " + number(), "wait " + around(kTimings.nextKeyMs), "answer",
                                      "wait " + gap()};
    return std::vector<std::string>{"ring " + number() + " Caller 3", "wait " + around(kTimings.nextKeyMs), "lift",
                                    "wait " + gap()};
  };
  const std::vector<Move> moves = {
      {30, [&] { return std::vector<std::string>{"wait " + gap()}; }},
      {10,
       [&] {
         std::string caller;
         switch (pick(0, 3)) {
           case 0:
             caller = kVipNumber;
             break;
           case 1:
             caller = kCardNumber;
             break;
           case 2:
             caller = "-";
             break;
           default:
             caller = "07550000" + std::to_string(1000 + seed % 1000 * 10 + ++stranger);
             break;
         }
         return std::vector<std::string>{"ring " + caller + " Caller " + std::to_string(pick(1, 8))};
       }},
      {4, [&] { return std::vector<std::string>{"towards adapter"}; }},
      {3, [&] { return std::vector<std::string>{"towards message"}; }},
      {2, [&] { return std::vector<std::string>{"towards greeting"}; }},
      {9, [&] { return std::vector<std::string>{"lift"}; }},
      {9, [&] { return std::vector<std::string>{"replace"}; }},
      {2, [&] { return std::vector<std::string>{flash()}; }},
      {6, [&] { return std::vector<std::string>{"key " + std::to_string(pick(0, 999))}; }},
      {3, [&] { return std::vector<std::string>{"key handsfree"}; }},
      {2, [&] { return std::vector<std::string>{chance(50) ? "key record" : "key stop"}; }},
      {3, [&] { return std::vector<std::string>{"answer"}; }},
      {2, [&] { return std::vector<std::string>{"busy"}; }},
      {1, [&] { return std::vector<std::string>{"no-answer"}; }},
      {6, [&] { return std::vector<std::string>{"hangup"}; }},
      {2, [&] { return std::vector<std::string>{"unplug"}; }},
      {2, [&] { return std::vector<std::string>{"plug"}; }},
      {5, [&] { return std::vector<std::string>{"button call"}; }},
      {4, [&] { return std::vector<std::string>{"dial " + number()}; }},
      {2, [&] { return std::vector<std::string>{"button record"}; }},
      // The PC's side: a dial from a card, the call history or another program, whatever the line
      // is doing; two of them in quick succession; another program's hook-off and hang-up; the
      // call button while a call rings or while the PC answers it.
      {6, [&] { return std::vector<std::string>{pcDial()}; }},
      {1,
       [&] {
         return std::vector<std::string>{"pc-dial api " + number(), "wait 300", "pc-dial api " + number()};
       }},
      // A batch-dial run of two or three numbers, whatever the line is doing; its Dial/Abort button.
      {2,
       [&] {
         std::vector<std::string> step{"batch " + number() + " " + number()};
         if (chance(50)) step.front() += " " + number();
         return step;
       }},
      {1, [&] { return std::vector<std::string>{"batch press"}; }},
      {2, [&] { return std::vector<std::string>{"api hookoff"}; }},
      {2, [&] { return std::vector<std::string>{"api hangup"}; }},
      {2,
       [&] {
         return std::vector<std::string>{"towards ringing", "button call"};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"towards greeting", "button call"};
       }},
      // What people do often enough that each walk may meet it: take over the message the PC is
      // recording and hang up soon after; dial a number that is busy at once, by hand or from the
      // PC; dial from the PC as the handset goes down; dial from lists one after another; put the
      // handset back after taking over the speaker's line.
      {2,
       [&] {
         return std::vector<std::string>{"ring 075500009" + std::to_string(100 + pick(0, 899)) + " Caller 6",
                                         "towards message",
                                         "wait 1000",
                                         "lift",
                                         "wait 1000",
                                         "replace"};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"ring - Caller 5", "wait 2500", "lift",      "key handsfree",   "hangup",
                                         "wait 2000",       "replace",   "wait 2500", "ring - Caller 3", "lift"};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"pc-dial card 0", chance(50) ? "wait 1500" : "wait 9000",
                                         "pc-dial api " + number(), "pc-dial history " + number()};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"lift", "key " + number(), "busy"};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"pc-dial api " + number(), "wait 2500", "busy"};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"replace", "pc-dial history " + number()};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"pc-dial api " + number(), "wait 1000", "pc-dial card 0",
                                         "pc-dial history " + number()};
       }},
      {1,
       [&] {
         return std::vector<std::string>{"key handsfree", "lift", "wait 2000", "replace"};
       }},
      // Around the line's timings, what people do at their own pace: keys to a voice menu after
      // the PC's call was answered; a dial from the PC or the speaker's key soon after the handset
      // went down or a batch dial's call ended; the handset lifted, put down or flashed while the
      // program flashes before the PC's number; a hook flash on dial tone.
      {2,
       [&] {
         std::vector<std::string> steps{pcDial(), "wait " + around(kTimings.nextKeyMs), "answer"};
         if (chance(30)) steps.push_back("lift");
         steps.push_back("wait " + gap());
         steps.push_back("key " + std::to_string(pick(0, 9)));
         steps.push_back("wait " + around(kTimings.nextKeyMs));
         steps.push_back("key " + std::to_string(pick(0, 999)) + "#");
         return steps;
       }},
      {2,
       [&] {
         std::vector<std::string> steps = handsetCall();
         steps.push_back("replace");
         steps.push_back("wait " + around(kTimings.releaseDelayMs));
         steps.push_back(pcDial());
         return steps;
       }},
      {1,
       [&] {
         const std::string first = number(), second = number();
         const std::string talk = "wait " + gap();
         const std::string after = "wait " + around(kTimings.releaseDelayMs);
         return std::vector<std::string>{"batch " + first + " " + second, "wait 9000", "answer", talk, "hangup",
                                         "wait 2000", after, pcDial()};
       }},
      {2,
       [&] {
         std::vector<std::string> steps = handsetCall();
         steps.push_back("replace");
         steps.push_back("wait " + around(kTimings.releaseDelayMs));
         steps.push_back(chance(70) ? "key handsfree" : "button call");
         return steps;
       }},
      {3,
       [&] {
         // Who holds the line when the PC dials, and what the person does during its flash.
         std::vector<std::string> steps;
         switch (pick(0, 3)) {
           case 0:
             steps = {"key handsfree", "wait " + gap()};
             break;
           case 1:
             steps = handsetCall();
             break;
           case 2:
             steps = handsetCall();
             steps.push_back("key handsfree");
             break;
           default:
             steps = {"pc-dial api " + number(), "wait " + around(kTimings.nextKeyMs), "answer", "wait " + gap()};
             break;
         }
         steps.push_back(pcDial());
         steps.push_back("wait " + around(kTimings.ownFlashMs));
         switch (pick(0, 2)) {
           case 0:
             steps.push_back("lift");
             break;
           case 1:
             steps.push_back("replace");
             break;
           default:
             steps.push_back(flash());
             break;
         }
         return steps;
       }},
      {1,
       [&] {
         const std::string before = "wait " + gap();
         const std::string hookFlash = flash();
         return std::vector<std::string>{"lift", before, hookFlash, "wait " + gap(), "replace"};
       }},
  };
  int total = 0;
  for (const Move& move : moves) total += move.weight;
  for (int i = 0; i < length; ++i) {
    int roll = pick(0, total - 1);
    for (const Move& move : moves) {
      if (roll < move.weight) {
        for (std::string& step : move.make()) walk.steps.push_back(std::move(step));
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
    // The adapter is asked its state every 5 s (at 3 s, 8 s, ... of a walk): a hook flash in the
    // middle of the question still keeps the call.
    {"AHookFlashDuringTheAdaptersStateReportKeepsTheCall",
     WalkSettings{false, 2, true, false, 800},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 800", "flash 300", "wait 3000", "replace"},
     {"answered 008602087654321"}},
    // The speaker taking the line just after the handset went down is a line use of its own: the
    // call the handset answered ends with the handset.
    {"TheSpeakerTakingTheLineJustAfterTheHandsetWentDownIsANewUse",
     WalkSettings{true, 1, false, false, 800, true},
     {"ring - Caller 5", "wait 2500", "key handsfree", "hangup", "wait 4500", "ring - Caller 3", "wait 1000", "lift",
      "wait 2000", "replace", "wait 600", "button call"},
     {"answered ", "answered "}},
    // A handset back up at the end of a long hook flash answers the ring that came meanwhile.
    {"AHandsetBackUpAfterALongFlashAnswersTheRing",
     WalkSettings{false, 2, false, true, 0, true},
     {"lift", "flash 1200", "wait 1000", "ring - Caller 5", "wait 3000", "replace"},
     {"answered "}},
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
    // The PC dials on a line already in use: a flash, then the number, and the call before the
    // flash keeps its own entry. Another program's dial on the speaker's line the adapter holds,
    // during a call dialled on the handset, two dials in quick succession (the second replaces the
    // first), on both kinds of device.
    {"APcDialOnTheSpeakersLineFlashesAndDials",
     WalkSettings{},
     {"key handsfree", "wait 1500", "pc-dial api 5559999", "wait 7000", "answer", "until talking", "wait 3000",
      "button call"},
     {"dialled 00860105559999"}},
    {"APcDialDuringACallKeepsThatCall",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "pc-dial api 5559999", "wait 12000", "replace"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"TwoPcDialsInQuickSuccessionDialTheSecond",
     WalkSettings{},
     {"pc-dial api 5551234", "wait 300", "pc-dial api 5559999", "wait 12000", "button call"},
     {"dialled 00860105559999"}},
    {"APcDialOnTheSpeakersLineOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"key handsfree", "wait 1500", "pc-dial card 0", "wait 9000", "button call"},
     {"dialled 008602087654321"}},
    // (The number from the history goes into the talking call as tones: it keeps the number keyed
    // for it.)
    {"APcDialDuringACallOnADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "pc-dial history 5559999", "wait 1000",
      "pc-dial api 5559999", "wait 12000", "replace"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    // A number the PC dialled whose far end is busy at once is logged and can be redialled.
    {"APcDialledNumberFoundBusyAtOnceIsLogged",
     WalkSettings{},
     {"pc-dial api 5551234", "wait 2500", "busy", "wait 3000"},
     {"dialled 00860105551234"}},
    // A number picked from a list while a flash waits to be dialled goes behind it, into the call
    // after the flash: the call on the line keeps its number, and so does the call after the
    // flash, which it reaches as tones.
    {"ADialFromAListBehindAFlashGoesToTheCallAfterIt",
     WalkSettings{},
     {"pc-dial card 0", "wait 9000", "pc-dial api 7652261", "pc-dial history 82265835", "wait 12000", "button call"},
     {"dialled 008602087654321", "dialled 00860107652261"}},
    // A dial made as the handset goes down is dropped with the line, and leaves no flash behind
    // that would keep the speaker's next line from being let go.
    {"ADialAsTheHandsetGoesDownLeavesNoFlashBehind",
     WalkSettings{false, 2, false, false},
     {"lift", "wait 6000", "pc-dial history 12189441", "replace", "wait 4000", "button call", "lift", "wait 2000",
      "replace"},
     {}},
    // The handset takes over the speaker's line on a device that hears the line: put back, it
    // lets go of the line.
    {"TheHandsetPutBackAfterTakingOverTheSpeakersLineOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"button call", "lift", "wait 2000", "replace"},
     {}},
    // A batch-dial run: a call comes in between two of its calls and the PC answers it. The run's
    // next dial, refused while the line rings, stops the run; Dial goes on with that number.
    {"ACallComesBetweenTwoCallsOfABatchDial",
     kMemo,
     {"batch 5551234 5559999", "wait 5000", "answer", "wait 3000", "hangup", "wait 2200", "ring 075512345678 Caller 6",
      "until message", "wait 3000", "hangup", "wait 3000", "batch press", "wait 12000", "answer", "wait 3000", "hangup",
      "wait 3000"},
     {"dialled 00860105551234", "missed 0086075512345678", "dialled 00860105559999"}},
    // A batch-dial run started during a call flashes and dials its first number into the call
    // after the flash: neither the end of the call before nor the flash's release is taken for the
    // end of the run's call (which hung up the line and went on to the next number).
    {"ABatchDialStartedDuringACallDialsItsFirstNumberAfterTheFlash",
     WalkSettings{},
     {"pc-dial api 5551234", "wait 6000", "answer", "wait 3000", "batch 5559999 5558888", "wait 12000", "answer",
      "wait 3000", "hangup", "wait 1500", "batch press", "wait 3000"},
     {"dialled 00860105551234", "dialled 00860105559999"}},

    // ---- Calls at a person's pace: keys after a PC dial, a PC dial as the line is let go, the
    // handset moved during the program's own flash, the speaker just after the handset went down,
    // a hook flash on dial tone.
    // Keys after a number the PC dialled (a voice menu, an extension) keep its number for the log
    // and redial: from another program, from a card 0.1, 0.3 and 0.7 s after the far end answered,
    // and with the handset lifted onto the PC's call.
    {"KeysAfterAPcDialKeepItsNumber",
     WalkSettings{},
     {"pc-dial api 5551234", "wait 5000", "answer", "wait 3000", "key 1", "wait 2000", "key 205#", "wait 3000",
      "button call"},
     {"dialled 00860105551234"}},
    {"KeysJustAfterACardsDialIsAnswered100",
     WalkSettings{},
     {"pc-dial card 0", "wait 5000", "answer", "wait 100", "key 1", "wait 3000", "button call"},
     {"dialled 008602087654321"}},
    {"KeysJustAfterACardsDialIsAnswered300",
     WalkSettings{},
     {"pc-dial card 0", "wait 5000", "answer", "wait 300", "key 12", "wait 3000", "button call"},
     {"dialled 008602087654321"}},
    {"KeysJustAfterACardsDialIsAnswered700",
     WalkSettings{false, 2, false, false, 0, true},
     {"pc-dial card 0", "wait 5000", "answer", "wait 700", "key 3#", "wait 3000", "button call"},
     {"dialled 008602087654321"}},
    // So do keys typed into the dial bar and a number from a list sent into its call; keys typed
    // into a call dialled on the handset join its number.
    {"KeysTypedIntoACallAPcDialledKeepItsNumber",
     WalkSettings{},
     {"pc-dial card 0", "wait 5000", "answer", "wait 2000", "type 1", "wait 1000", "type 205#", "wait 3000",
      "button call"},
     {"dialled 008602087654321"}},
    {"ANumberFromAListSentIntoACallAPcDialledKeepsItsNumber",
     WalkSettings{false, 2, false, false, 0, true},
     {"pc-dial api 5551234", "wait 5000", "answer", "wait 2000", "pc-dial history 8001", "wait 3000", "button call"},
     {"dialled 00860105551234"}},
    {"KeysTypedIntoACallDialledOnTheHandsetJoinItsNumber",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 2000", "type 9", "wait 3000", "replace"},
     {"dialled 008601055512349"}},
    {"KeysOnTheHandsetLiftedOntoAPcDialKeepItsNumber",
     WalkSettings{},
     {"pc-dial api 5551234", "wait 5000", "answer", "wait 2000", "lift", "wait 300", "key 1", "wait 3000", "replace",
      "wait 2000"},
     {"dialled 00860105551234"}},
    // A PC dial 0.1 to 0.7 s after the handset went down waits until the exchange has let the call
    // go, then takes the line for a new call: on a device that hears the line (which renamed the
    // call before with the digits it sent into it), with the flash window (which dropped the dial),
    // on the handset device, and after a batch dial's Abort.
    {"APcDialJustAfterTheHandsetWentDownMakesANewCall100",
     WalkSettings{false, 2, false, false, 0, true},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 100", "pc-dial api 5559999",
      "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"APcDialJustAfterTheHandsetWentDownMakesANewCall300",
     WalkSettings{false, 2, false, false, 0, true},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 300", "pc-dial history 5559999",
      "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"APcDialJustAfterTheHandsetWentDownMakesANewCall700",
     WalkSettings{false, 2, false, false, 0, true},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 700", "pc-dial card 0", "wait 12000",
      "button call"},
     {"dialled 00860105551234", "dialled 008602087654321"}},
    {"APcDialJustAfterTheHandsetWentDownWithAFlashWindow",
     WalkSettings{false, 2, false, false, 800},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 300", "pc-dial api 5559999",
      "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"APcDialJustAfterTheHandsetWentDownOnTheHandsetDevice",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 300", "pc-dial api 5559999",
      "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"APcDialJustAfterABatchDialsCallWasAborted",
     WalkSettings{false, 2, false, false, 0, true},
     {"batch 5551234", "wait 5000", "answer", "wait 3000", "batch press", "wait 300", "pc-dial api 5559999",
      "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"APcDialJustAfterTheHandsetLeftABatchCallOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"lift", "batch 5551234", "wait 8000", "answer", "wait 2000", "replace", "wait 600", "pc-dial api 5559999",
      "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    // The handset lifted or put down 0.1 to 0.7 s into the program's own flash (a PC dial on a line
    // in use): the number is dialled after the flash on whatever holds the line then, the handset
    // with the speaker when it was lifted, the speaker when the handset went down.
    {"AHandsetLiftedDuringTheFlashOnTheSpeakersLineTakesThePcsDial100",
     WalkSettings{},
     {"key handsfree", "wait 1500", "pc-dial api 5559999", "wait 100", "lift", "wait 12000", "replace", "wait 500",
      "button call"},
     {"dialled 00860105559999"}},
    {"AHandsetLiftedDuringTheFlashOnTheSpeakersLineTakesThePcsDial700",
     WalkSettings{false, 2, false, false, 800},
     {"key handsfree", "wait 1500", "pc-dial api 5559999", "wait 700", "lift", "wait 12000", "replace", "wait 500",
      "button call"},
     {"dialled 00860105559999"}},
    {"AHandsetLiftedDuringTheFlashOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"key handsfree", "wait 1500", "pc-dial card 0", "wait 300", "lift", "wait 12000", "replace", "wait 500",
      "button call"},
     {"dialled 008602087654321"}},
    {"AHandsetLiftedDuringTheFlashAfterThePcsOwnCall",
     WalkSettings{},
     {"pc-dial api 5551234", "wait 5000", "answer", "wait 3000", "pc-dial api 5559999", "wait 300", "lift",
      "wait 12000", "replace", "wait 500", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"AHandsetPutDownDuringTheFlashLeavesThePcsDialToTheSpeaker",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 2000", "key handsfree", "wait 1000", "pc-dial api 5559999",
      "wait 300", "replace", "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"TheSpeakerTakenDuringTheFlashOfADeviceThatHearsTheLineTakesThePcsDial",
     WalkSettings{false, 2, false, false, 800, true},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "pc-dial api 5559999", "wait 300", "key handsfree",
      "wait 12000", "replace", "wait 500", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"AHandsetFlashedDuringTheFlashTakesThePcsDial",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "pc-dial api 5559999", "wait 200", "flash 300",
      "wait 12000", "replace"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    {"AHandsetFlashedDuringTheFlashWithAFlashWindow",
     WalkSettings{false, 2, false, false, 800},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "pc-dial api 5559999", "wait 100", "flash 300",
      "wait 12000", "replace"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    // The speaker taking the line 0.1 to 0.7 s after the handset went down carries the call on: the
    // rest is logged (as an entry of its own where the handset's hang-up ended the first), keys on
    // it still reach it, and with a flash window the line is not let go under the speaker.
    {"TheSpeakerJustAfterTheHandsetWentDownCarriesTheCallOn100",
     WalkSettings{false, 2, true, false},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 100", "key handsfree", "wait 5000",
      "button call"},
     {"dialled 00860105551234", "dialled 00860105551234"}},
    {"TheSpeakerJustAfterTheHandsetWentDownCarriesTheCallOn700",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 700", "key handsfree", "wait 5000",
      "button call"},
     {"dialled 00860105551234", "dialled 00860105551234"}},
    {"KeysOnTheSpeakerThatCarriedTheCallOnJoinItsNumber",
     WalkSettings{},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 300", "key handsfree", "wait 2000",
      "key 9", "wait 3000", "button call"},
     {"dialled 00860105551234", "dialled 008601055512349"}},
    {"TheSpeakerJustAfterTheHandsetWentDownCarriesAnAnsweredCallOn",
     WalkSettings{},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 3000", "replace", "wait 300", "key handsfree",
      "wait 4000", "button call"},
     {"answered 008602087654321", "answered 008602087654321"}},
    {"TheSpeakerJustAfterTheHandsetWentDownWithAFlashWindow",
     WalkSettings{false, 2, true, false, 800},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 300", "key handsfree", "wait 3000",
      "key 9", "wait 3000", "button call"},
     {"dialled 008601055512349"}},
    {"TheSpeakerJustAfterTheHandsetWentDownOnADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 800, true},
     {"lift", "key 5551234", "wait 5000", "answer", "wait 3000", "replace", "wait 300", "key handsfree", "wait 3000",
      "key 9", "wait 3000", "button call"},
     {"dialled 008601055512349"}},
    {"TheSpeakerJustAfterTheHandsetWentDownCarriesAnAnsweredCallOnOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 3000", "replace", "wait 300", "key handsfree",
      "wait 4000", "button call"},
     {"answered 008602087654321", "answered 008602087654321"}},
    // A PC dial on the call a PC dial's flash began flashes and dials as well.
    {"APcDialOnTheCallAfterTheProgramsFlashOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"pc-dial api 5551234", "wait 5000", "answer", "wait 2000", "pc-dial api 5559999", "wait 8000", "answer",
      "wait 2000", "pc-dial api 5558888", "wait 12000", "button call"},
     {"dialled 00860105551234", "dialled 00860105559999", "dialled 00860105558888"}},
    // The far end left a call of handset and speaker (the program let the speaker go): a PC dial
    // then flashes the handset's line and dials.
    {"APcDialAfterTheFarEndLeftTheHandsetAndSpeakersCall",
     WalkSettings{},
     {"lift", "key handsfree", "key 5551234", "wait 5000", "answer", "wait 2000", "hangup", "wait 3000",
      "pc-dial api 5559999", "wait 12000", "replace"},
     {"dialled 00860105551234", "dialled 00860105559999"}},
    // The handset put down on the speaker's line it took over: the program lets go of the line when
    // the window is out; the speaker taken 0.7 s later carries the caller's call on.
    {"TheSpeakerJustAfterTheProgramLetGoOfAHandsetsLineCarriesTheCallOn",
     WalkSettings{false, 2, false, false, 800},
     {"ring 02087654321 Caller 4", "until caller-id", "key handsfree", "wait 2000", "lift", "wait 2000", "replace",
      "wait 1500", "button call", "wait 4000", "button call"},
     {"answered 008602087654321", "answered 008602087654321"}},
    // A hook flash on dial tone with nothing dialled after it is no call.
    {"AHookFlashOnDialToneLeavesNoEntry",
     WalkSettings{false, 2, false, false, 800},
     {"lift", "wait 1000", "flash 300", "wait 4000", "replace"},
     {}},
    {"AHookFlashOnDialToneOfADeviceThatHearsTheLineLeavesNoEntry",
     WalkSettings{false, 2, true, false, 800, true},
     {"lift", "wait 2000", "flash 100", "wait 6000", "replace"},
     {}},

    // ---- What the walks at a person's pace found next.
    // Another program's dial as the handset comes back up on a dial that waited for the exchange:
    // the later dial goes out, not the one that waited.
    {"APcDialAsTheHandsetComesBackReplacesTheDialThatWaited",
     WalkSettings{},
     {"lift", "replace", "wait 200", "pc-dial card 0", "wait 100", "lift", "pc-dial api 66012104", "wait 15000",
      "replace"},
     {"dialled 008601066012104"}},
    // Handset and speaker on the line, the PC dials, and the speaker leaves while the number goes
    // out: the rest of it goes out on the handset's line.
    {"TheSpeakerLeavingWhileThePcDialsLeavesTheNumberToTheHandset",
     WalkSettings{},
     {"key handsfree", "wait 1500", "lift", "wait 1000", "pc-dial api 55599998", "wait 2000", "key handsfree",
      "wait 12000", "replace"},
     {"dialled 008601055599998"}},
    {"TheSpeakerLeavingWhileThePcDialsOnADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"key handsfree", "wait 1500", "lift", "wait 1000", "pc-dial api 55599998", "wait 2600", "key handsfree",
      "wait 12000", "replace"},
     {"dialled 008601055599998"}},
    // The far end of the call before leaves during the program's flash (a number found busy, then
    // another dialled): a device that hears the line keeps the line and dials the second number.
    {"TheFarEndLeavingDuringTheFlashOfADeviceThatHearsTheLineKeepsThePcsDial",
     WalkSettings{false, 2, false, false, 0, true},
     {"key handsfree", "wait 200", "button call", "wait 200", "pc-dial api 19714862", "wait 2500", "busy", "wait 200",
      "pc-dial api 96342448", "wait 15000", "button call"},
     {"dialled 008601019714862", "dialled 008601096342448"}},
    // A key pressed just after the flash, before the PC's digits went out, begins the PC's number;
    // keys after it keep the number.
    {"AKeyBeforeThePcsDigitsAfterItsFlashBeginsItsNumber",
     WalkSettings{false, 2, true, false},
     {"button call", "wait 300", "pc-dial api 20418294", "wait 1800", "key 1", "wait 4000", "key 725#", "wait 10000",
      "button call"},
     {"dialled 00860101920418294"}},
    // Keys pressed during the program's flash, the speaker taken meanwhile, never reach the
    // exchange: the call is the PC's number. The handset back at the flash's end holds the line
    // with the speaker, which keeps it when the handset goes down.
    {"KeysDuringTheFlashAreNoPartOfTheNumber",
     WalkSettings{},
     {"lift", "wait 5100", "pc-dial api 46229802", "wait 300", "key handsfree", "wait 200", "key 906", "wait 10000",
      "replace", "wait 500", "button call"},
     {"dialled 008601046229802"}},
    // The caller left, the handset went down, and the call button took the line before the
    // exchange let it go: no call goes on, and none is logged for it.
    {"TheSpeakerAfterTheCallerLeftCarriesNothingOn",
     WalkSettings{false, 2, true, false},
     {"ring - Caller 3", "lift", "hangup", "wait 900", "replace", "wait 200", "button call", "wait 5000",
      "button call"},
     {"answered "}},
    // The far end busy on a call of handset and speaker: the program lets the speaker go and the
    // handset holds the line alone, so that its hook flash (no window) hangs the call up.
    {"AFlashOfTheHandsetLeftAloneAfterTheFarEndWasBusyHangsUp",
     WalkSettings{},
     {"lift", "wait 1600", "pc-dial api 4969152", "wait 2500", "busy", "wait 300", "api hookoff", "wait 8000",
      "flash 200", "wait 5000"},
     {"dialled 00860104969152"}},
    // Another program hangs up a call of speaker and handset: the speaker goes, the handset holds
    // the line alone. Put down for longer than the window, a PC dial just after it waits for the
    // exchange and goes out on a line of its own.
    {"APcDialJustAfterTheHandsetLeftAloneByAnotherProgramsHangUpWentDown",
     WalkSettings{false, 2, false, true, 800},
     {"dial 86171629", "wait 500", "pc-dial api 58598827", "wait 500", "lift", "wait 500", "towards greeting",
      "wait 500", "api hangup", "wait 500", "flash 1600", "wait 300", "pc-dial api 97292370", "wait 15000",
      "button call"},
     {"dialled 008601058598827", "dialled 008601097292370"}},
    // The handset lifted to record from it, another program hooks off, the handset goes back: the
    // line stays the adapter's for the other program until it hangs up.
    {"TheHandsetRecordingForThePcPutDownAfterAnotherProgramsHookOffLeavesItTheLine",
     WalkSettings{true, 2, true, true},
     {"button record", "wait 700", "api hookoff", "replace", "wait 5000", "api hangup", "wait 2000"},
     {}},
    {"TheHandsetRecordingForThePcPutDownSlowlyAfterAnotherProgramsHookOffLeavesItTheLine",
     WalkSettings{false, 2, false, false, 800},
     {"button record", "wait 300", "api hookoff", "wait 2000", "replace", "wait 300", "key 5", "wait 3000",
      "api hangup", "wait 2000"},
     {"dialled 5"}},
    // A card's number sent into an answered call whose caller had left, the handset flashed while
    // the adapter still dials it (the flash window 0 hangs up, the handset back holds the line
    // anew), then another program's dial: the program's flash ends that line use and the number
    // goes out after it; the end of the card's digits, reported during the flash, is not the
    // flash's end.
    {"ADialAfterTheHandsetWasFlashedWhileACardsNumberWentIntoTheCall",
     kVip,
     {"ring - Caller 6", "wait 2000", "lift", "wait 2000", "hangup", "wait 1100", "pc-dial card 0", "wait 300",
      "flash 700", "wait 1200", "pc-dial api 33714003", "wait 12000", "replace"},
     {"answered ", "dialled 008601033714003"}},
    // A card dialled again while the first card's number still goes out (the far end already
    // left, the program cannot know it yet): the second number goes into the call as tones and is
    // no part of its number; the call keeps the first card's number.
    {"ACardDialledAgainWhileItsNumberStillGoesOutKeepsTheNumber",
     WalkSettings{false, 2, false, true, 0},
     {"pc-dial card 0", "wait 5100", "hangup", "pc-dial card 0"},
     {"dialled 008602087654321"}},
    {"ACardDialledAgainWhileItsNumberStillGoesOutKeepsTheNumber100",
     WalkSettings{false, 2, false, true, 0},
     {"pc-dial card 0", "wait 5100", "hangup", "wait 100", "pc-dial card 0"},
     {"dialled 008602087654321"}},
    // (Just after its number went out, the same number sent into the call is no part of what
    // went out before it.)
    {"ACardDialledAgainJustAfterItsNumberWentOutKeepsTheNumber",
     WalkSettings{false, 2, false, true, 0},
     {"pc-dial card 0", "wait 5100", "hangup", "wait 700", "pc-dial card 0"},
     {"dialled 008602087654321"}},
    // A card's number sent into the answered call of the same card, the handset lifted and put
    // back at once beside the speaker: the call of the card is logged with its number and card.
    {"TheSameCardSentIntoItsAnsweredCallKeepsTheNumber",
     WalkSettings{true, 3, false, false, 800},
     {"pc-dial card 0", "towards message", "pc-dial card 0", "lift", "replace"},
     {"dialled 008602087654321"}},
    // A batch dial started during a handset call, the speaker taken while it dials and the
    // handset put down: the run's call goes on over the speaker.
    {"TheHandsetDownBesideTheSpeakerLeavesABatchDialsCallOn",
     WalkSettings{false, 2, false, true},
     {"lift", "wait 3000", "batch 83150802 18806720", "wait 1500", "key handsfree", "wait 2000", "replace", "wait 5000",
      "batch close"},
     {"dialled 008601083150802"}},
    // The same, answered on the speaker: the run's call is logged whole, and the run dials its next
    // number only once the speaker let the line go.
    {"TheSpeakerEndsTheBatchDialsCallTheHandsetLeftToIt",
     WalkSettings{false, 2, true, false, 800, true},
     {"lift", "wait 3000", "batch 83150802 18806720", "wait 1500", "key handsfree", "wait 2000", "replace", "wait 6000",
      "answer", "wait 4000", "key handsfree", "wait 12000", "answer", "wait 2000", "batch close"},
     {"dialled 008601083150802", "dialled 008601018806720"}},
    // A handset flash beside the speaker while a card's number goes into the batch dial's call: the
    // handset's "R" during the PC's digits restarts no wait, and the call is timed from them.
    {"AHandsetFlashBesideTheSpeakerWhileACardsNumberGoesIntoABatchDialsCall",
     WalkSettings{false, 2, true, false, 800, true},
     {"lift", "key handsfree", "wait 2000", "batch 48611866 94690148", "wait 100", "flash 700", "wait 4900",
      "pc-dial card 34022673", "wait 100", "replace", "wait 100", "lift", "wait 10000", "batch close"},
     {"dialled 008601048611866"}},
    // A card's number sent into the call its own dial still dials: it is not taken for the PC's
    // number, nor joins it.
    {"ACardsNumberSentIntoTheCallTheSameCardStillDials",
     WalkSettings{false, 2, true, false, 800, true},
     {"wait 1000", "pc-dial card 79629970", "wait 2000", "pc-dial card 34022673", "wait 2000", "hangup"},
     {"dialled 008602087654321"}},
    // Keys on the handset, the handset down, a PC dial that waits for the exchange, the handset
    // back before the exchange let go (a device that hears the line): the dial goes out after the
    // program's flash once the dialler is ready again, and the keys before it, whose wait ends
    // meanwhile, make no call of their own.
    {"KeysBeforeAPcDialThatWaitsForTheDiallerAfterTheHandsetCameBackMakeNoCall",
     WalkSettings{true, 4, false, false, 0, true},
     {"lift", "wait 1000", "key 121", "wait 200", "replace", "wait 600", "pc-dial api 21960591", "wait 300", "lift",
      "wait 12000", "replace"},
     {"dialled 008601021960591"}},
    {"KeysBeforeAPcDialThatWaitsForTheDiallerAfterTheHandsetCameBackLaterMakeNoCall",
     WalkSettings{true, 4, false, false, 0, true},
     {"lift", "wait 1000", "key 121", "wait 200", "replace", "wait 100", "pc-dial api 21960591", "wait 700", "lift",
      "wait 12000", "replace"},
     {"dialled 008601021960591"}},
    // The same, the handset put down again before the dial put through on its line began: the
    // dial goes out once the line is free, and the keys before it make no call.
    {"APcDialWaitingForTheDiallerOnTheHandsetPutDownAgainGoesOutOnceTheLineIsFree",
     WalkSettings{true, 4, false, false, 0, true},
     {"lift", "wait 1000", "key 121", "wait 200", "replace", "wait 600", "pc-dial api 21960591", "wait 300", "lift",
      "wait 300", "replace", "wait 12000", "hangup"},
     {"dialled 008601021960591"}},
    {"APcDialWaitingForTheDiallerOnTheHandsetPutDownAgainSoonGoesOutOnceTheLineIsFree",
     WalkSettings{true, 4, false, false, 0, true},
     {"lift", "wait 1000", "key 121", "wait 100", "replace", "wait 100", "pc-dial api 21960591", "wait 700", "lift",
      "wait 100", "replace", "wait 12000", "hangup"},
     {"dialled 008601021960591"}},
    // The call button pressed with the last call's keys still in the dial bar, while a PC dial
    // waits for the line just let go: the number in the bar replaces the waiting dial.
    {"TheCallButtonWithKeysLeftInTheDialBarReplacesAPcDialThatWaits",
     WalkSettings{true, 2, true, true, 0, true},
     {"lift", "wait 300", "key 40741961", "wait 300", "replace", "wait 200", "pc-dial history 82182833", "wait 300",
      "button call", "wait 12000", "hangup"},
     {"dialled 008601040741961"}},
    // The handset lifted while the adapter synchronises after it was plugged in, then another
    // program's hook-off or the speaker key: both hold the line, and the handset put back leaves
    // it to the adapter, on which the call is dialled and talked, as on an adapter in use.
    {"AnotherProgramsHookOffBesideTheHandsetWhileTheAdapterSynchronisesKeepsTheLine",
     WalkSettings{true, 4, false, true, 800},
     {"unplug", "wait 300", "plug", "wait 300", "lift", "wait 300", "api hookoff", "wait 1900", "replace", "wait 300",
      "key 5551234", "wait 5000", "answer", "wait 3000", "api hangup", "wait 2000"},
     {"dialled 00860105551234"}},
    {"TheSpeakerBesideTheHandsetWhileTheAdapterSynchronisesKeepsTheLine",
     WalkSettings{true, 1, false, false, 800, true},
     {"unplug", "wait 300", "plug", "wait 300", "lift", "wait 300", "key handsfree", "wait 1900", "replace", "wait 300",
      "key 5551234", "wait 5000", "answer", "wait 3000", "button call"},
     {"dialled 00860105551234"}},
    // The speaker key pressed again takes the speaker away: the handset put back ends the line
    // (the use found at the adapter's start is logged, as ever), and lifted again takes a new one.
    {"TheSpeakerKeyTwiceBesideTheHandsetWhileTheAdapterSynchronisesLeavesTheHandsetAlone",
     WalkSettings{false, 2, true, false},
     {"unplug", "wait 300", "plug", "wait 300", "lift", "wait 300", "key handsfree", "wait 300", "key handsfree",
      "wait 1900", "replace", "wait 300", "lift", "wait 300", "key 5551234", "wait 5000", "answer", "wait 3000",
      "replace"},
     {"dialled ", "dialled 00860105551234"}},
    // The handset lifted beside the PC's call, another dial from the PC, and another program hangs
    // up during the program's flash: the hang-up lets the adapter go and gives the dial up; the
    // handset still holds the line after the flash, and nothing is dialled on it.
    {"AnotherProgramsHangUpDuringTheFlashGivesTheDialUpAndLeavesTheLineToTheHandset",
     WalkSettings{false, 2, true, true, 800},
     {"pc-dial api 62574471", "wait 300", "lift", "wait 4900", "pc-dial api 1566245", "wait 200", "api hangup",
      "wait 8000", "replace"},
     {}},
    // Keys on the handset after the program's flash, the first before the PC's digits began to
    // go out, the rest just as its outside-line prefix went out: the first begins the number, the
    // rest are in the middle of the PC's digits and no part of it.
    {"KeysJustAsThePcsPrefixWentOutAreNoPartOfItsNumber",
     WalkSettings{},
     {"lift", "wait 4000", "pc-dial api 14315488", "wait 1600", "key 4", "wait 500", "key 451#", "wait 10000",
      "replace"},
     {"dialled 00860104914315488"}},
    // Another program answers and hangs up, the speaker takes the line back at once (the call
    // goes on), the handset lifted and put down longer than the window: the program lets the
    // speaker go at the window's end, so the call of the caller ends with the hook, as an answered
    // call does; the handset lifted again within the exchange's release is a line use of its own,
    // which a device that hears the line does not begin.
    // An answered call the speaker carried on (the call button), the handset lifted on it and put
    // down for longer than the window and lifted again before the exchange let the line go: on a
    // device that hears the line the call goes on to the handset's end, its rest logged as a piece.
    {"TheRestOfAnAnsweredCallCarriedOnGoesOnWithTheHandsetBackWithinTheRelease",
     WalkSettings{false, 2, false, true, 800, true},
     {"ring 13800000001 Caller 2", "wait 300", "api hookoff", "wait 300", "api hangup", "wait 300", "button call",
      "wait 300", "lift", "wait 300", "flash 1100", "wait 9000", "replace"},
     {"answered ", "answered ", "answered "}},
    // An answered call the speaker carried on as the handset went down, the handset lifted on it
    // and put down for longer than the window (a hang-up) and lifted again before the exchange let
    // the line go: on a device that hears the line the call goes on to the handset's end.
    {"TheRestOfAnAnsweredCallHungUpAndTakenBackWithinTheReleaseGoesOn",
     WalkSettings{true, 1, false, false, 800, true},
     {"ring 075500009691 Caller 6", "wait 700", "lift", "wait 700", "replace", "wait 900", "key handsfree", "wait 700",
      "lift", "wait 700", "flash 1100", "wait 20000", "replace"},
     {"answered ", "answered ", "answered "}},
    // An answered call on a device that hears the line, handed from the handset to the speaker and
    // back to the handset, each within the exchange's release: the talk is logged (and recorded)
    // to its end, in pieces.
    {"TheHandsetAfterTheSpeakerLetGoWithinTheReleaseCarriesAnAnsweredCallOn",
     WalkSettings{true, 2, true, true, 0, true},
     {"ring 075500001157 Caller 3", "lift", "wait 2000", "replace", "wait 200", "key handsfree", "wait 2000",
      "key handsfree", "wait 300", "lift", "wait 5000", "replace"},
     {"answered ", "answered ", "answered "}},
    // The handset beside the speaker put down for longer than the window, the adapter then let go,
    // and the handset back before the exchange let the line go: the call goes on.
    {"TheHandsetBackAfterALongFlashWithinTheReleaseCarriesAnAnsweredCallOn",
     WalkSettings{true, 1, false, false, 800, true},
     {"ring 075500009691 Caller 6", "key handsfree", "lift", "flash 1100", "wait 9000", "replace"},
     {"answered ", "answered "}},
    // Without a window a hook flash hangs up; on a device that hears the line the line was never
    // let go, and the caller's call goes on with the handset back.
    {"AFlashWithoutAWindowOnADeviceThatHearsTheLineLeavesTheCallGoingOn",
     WalkSettings{false, 2, true, false, 0, true},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 2000", "flash 500", "wait 3000", "replace"},
     {"answered 008602087654321", "answered 008602087654321"}},
    // On a handset device the same flash hangs up: the handset back is a line use of its own.
    {"AFlashWithoutAWindowHangsUp",
     WalkSettings{false, 2, true, false, 0, false},
     {"ring 02087654321 Caller 4", "until caller-id", "lift", "wait 2000", "flash 500", "wait 3000", "replace"},
     {"answered 008602087654321"}},
    // A PC's call the speaker carried on twice: after the handset went down (logged with it) and
    // after the call button hung up, the line reported idle before the exchange let it go (its rest
    // an entry of its own). Each time the line was taken again may begin an entry or not.
    {"APcsCallCarriedOnTwiceIsLoggedInPiecesJoinedEitherWay",
     WalkSettings{true, 3, true, false, 800, true},
     {"wait 2900", "wait 8100", "pc-dial api 83850618", "wait 30300", "lift", "wait 2000", "replace", "wait 900",
      "key handsfree", "wait 8100", "dial 25603354", "wait 900", "button call"},
     {"dialled 008601083850618", "dialled 008601083850618"}},
    // The handset lifted beside the speaker while a PC dial's flash goes on, and the dial given up
    // before the flash is over (the batch run closed, another program's hang-up): the adapter lets
    // go, the handset holds the line after the flash, and the number is not dialled on it.
    {"ABatchRunClosedDuringItsFlashLeavesTheLineButNotItsNumberToTheHandsetLiftedBeforeIt",
     WalkSettings{true, 4, true, false},
     {"key handsfree", "wait 100", "batch 53413263 15045515 81872177", "wait 100", "lift", "wait 1100", "batch close",
      "wait 10000", "replace"},
     {}},
    {"AnotherProgramsHangUpDuringThePcsFlashLeavesTheLineButNotTheNumberToTheHandsetLiftedBeforeIt",
     WalkSettings{false, 2, false, false, 800, true},
     {"key handsfree", "wait 300", "pc-dial api 53413263", "wait 300", "lift", "wait 700", "api hangup", "wait 10000",
      "replace"},
     {}},
    // The handset lifted during the program's flash on the speaker's dial tone, and another
    // program hangs up at once: the number, handed already to the line the handset took, has not
    // begun, and goes with the hang-up.
    {"AnotherProgramsHangUpJustAfterTheHandsetTookTheLineDuringTheFlashGivesTheDialUp",
     WalkSettings{true, 2, false, false, 0},
     {"key handsfree", "pc-dial api 84266817", "wait 1100", "lift", "api hangup"},
     {}},
    // A batch run's next number, dialled just after the handset with keys of its own went down on a
    // device that hears the line, waits for the line's release: neither that release nor the
    // handset call's entry made then is the run's call, and the number goes out once the line is
    // free, in a call of its own.
    {"ABatchRunsNextNumberWaitingForTheHandsetsLineToBeFreeGoesOut",
     WalkSettings{true, 4, false, false, 0, true},
     {"batch 44364447 31553722", "wait 1200", "hangup", "wait 2000", "lift", "wait 300", "key 121", "wait 1100",
      "replace"},
     {"dialled 008601044364447", "dialled 121", "dialled 008601031553722"}},
    // A number from the call history waits for the line the handset let go; the call button
    // pressed meanwhile dials the number in the dial bar at once, which takes the waiting one's
    // place.
    {"TheCallButtonPressedWhileAHistoryDialWaitsDialsTheDialBarsNumberInstead",
     WalkSettings{true, 2, true, true, 0, true},
     {"lift", "wait 300", "key 40741961", "wait 300", "replace", "wait 200", "pc-dial history 82182833", "wait 300",
      "button call", "wait 15000", "button call"},
     {"dialled 008601040741961"}},
    // The handset put down while its number was still being dialled, the speaker taken before the
    // exchange let the line go: the call goes on and is logged once, with its number, on either
    // kind of device.
    {"TheSpeakerJustAfterTheHandsetWentDownWhileDiallingOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"lift", "wait 300", "key 69016585", "wait 1000", "replace", "wait 200", "key handsfree", "wait 5000", "answer",
      "wait 3000", "button call"},
     {"dialled 008601069016585"}},
    {"TheSpeakerJustAfterTheHandsetWentDownWhileDialling",
     WalkSettings{false, 2, true, false},
     {"lift", "wait 300", "key 69016585", "wait 1000", "replace", "wait 200", "key handsfree", "wait 5000", "answer",
      "wait 3000", "button call"},
     {"dialled 008601069016585"}},
    // A card picked on a call a card dialled, handset and speaker holding it, and the handset's
    // long flash ending the call before the second card's digits went out: the call keeps the
    // first card's number, the same as the second's.
    {"ACardOfTheSameNumberThatNeverWentOutLeavesTheCallItsNumber",
     WalkSettings{false, 2, true, true, 800},
     {"pc-dial card 0", "wait 16000", "lift", "wait 300", "key handsfree", "wait 300", "pc-dial card 0", "wait 300",
      "flash 1600", "wait 300", "button call"},
     {"dialled 008602087654321"}},
    // The handset lifted beside the PC's dial and put back before its digits went out, the speaker
    // taken within the release delay (it carries that call on), then another program's dial: it
    // goes out after the program's flash, in the call the exchange began then; the end of the
    // first number's digits, reported during the flash, is not the flash's end.
    {"ADialAfterTheSpeakerCarriedOnAPcDialTheHandsetLeftGoesOutAfterTheFlash",
     kVip,
     {"pc-dial history 83229284", "wait 1900", "lift", "wait 200", "replace", "wait 200", "key handsfree", "wait 300",
      "pc-dial api 57739846", "wait 12000", "button call"},
     {"dialled 008601057739846"}},
    {"ADialAfterTheSpeakerCarriedOnAPcDialTheHandsetLeftLaterGoesOutAfterTheFlash",
     kVip,
     {"pc-dial history 83229284", "wait 1900", "lift", "wait 200", "replace", "wait 200", "key handsfree", "wait 700",
      "pc-dial api 57739846", "wait 12000", "button call"},
     {"dialled 008601057739846"}},
    // A card dialled 100 ms after the handset went down for longer than the flash window, the
    // handset back within the line's release: the dial waits out the release, flashes and its long
    // number goes out whole, later than a dial on a free line would.
    {"ACardDialledJustAfterTheHandsetWentDownForLongerThanTheWindow",
     WalkSettings{true, 3, true, true, 800, true},
     {"lift", "wait 100", "flash 900", "wait 100", "pc-dial card 32335292", "wait 10000", "replace"},
     {"dialled 008602087654321"}},
    // A batch dial started beside the handset on the PC's call, aborted during the program's own
    // flash before it: the adapter lets go, the handset keeps the line the flash gives back, and
    // the number the flash was for is not dialled, as after another program's hang-up during the
    // flash.
    {"ABatchDialAbortedDuringItsFlashBesideTheHandsetLeavesTheLineToTheHandset",
     WalkSettings{false, 2, true, true, 0},
     {"pc-dial card 65128946", "towards greeting", "wait 700", "lift", "wait 700", "batch 63056444 75669742",
      "wait 900", "batch press"},
     {"dialled 008602087654321"}},
    // The handset lifted on the PC's dial and put down once its number went out, another PC dial
    // 100 ms later: that dial waits for the line's release and makes a call of its own; the first
    // call, dialled whole, is logged (as the program's window ends it).
    {"APcDialJustAfterTheHandsetLeftThePcsCallWaitsAndTheCallBeforeIsLogged",
     WalkSettings{false, 2, false, false, 800},
     {"pc-dial api 35212908", "wait 100", "lift", "wait 4900", "replace", "wait 100", "pc-dial api 68628772",
      "wait 10000", "hangup"},
     {"dialled 008601035212908", "dialled 008601068628772"}},
    // A PC dial on a handset call, the handset put down after the program's flash but before any of
    // the PC's number went out, then the speaker, the call button and the handset again within the
    // line's release, and keys: the PC's number, dropped, names no call; the keys do.
    {"APcNumberDroppedBeforeItWentOutNamesNoCall",
     WalkSettings{true, 3, true, false, 800, true},
     {"lift", "wait 3000", "pc-dial api 67398163", "wait 1800", "replace", "wait 200", "key handsfree", "wait 300",
      "button call", "wait 300", "lift", "wait 300", "key 490#", "wait 10000", "replace"},
     {"dialled 490#"}},
    // A second ring within the ring time-out is the same call; the PC answers it at once, the
    // handset lifted beside the adapter and put back lets the adapter hang up after the flash
    // window, and the speaker taken within the release delay carries the call on: logged in two
    // pieces, each of the merged call's kind and number.
    {"TheSpeakerCarriesOnACallOfTwoRingsTheHandsetLeft",
     WalkSettings{true, 4, false, false, 800},
     {"ring 075500001991 Caller 3", "wait 300", "towards greeting", "wait 300", "ring 95716381 Caller 3", "wait 300",
      "lift", "wait 300", "replace", "wait 1100", "key handsfree"},
     {"answered 0086075500001991", "answered 0086075500001991"}},
    // A card's number sent into the PC's call with the handset lifted beside it, the handset
    // flashed longer than the window (a device that hears the line): the hang-up takes the
    // digits' dialler away, but the adapter goes on sending them into the call the handset takes
    // back within the release. Dialling is over the wait after their end, and the call is timed
    // from then, not from the dialler's end.
    {"ACardsDigitsThatOutliveTheHandsetsFlashBesideThePcsCallEndItsDialling",
     WalkSettings{false, 2, true, true, 0, true},
     {"pc-dial api 95095315", "wait 2900", "lift", "wait 1100", "pc-dial card 92820552", "wait 300", "flash 700",
      "wait 1100"},
     {"dialled 008601095095315"}},
    // A key on the adapter as the PC's dial of a card begins, the call button pressed while the
    // rest of the number waits for the outside line, and another program's hook-off within the
    // line's release: the line dialled the key and the prefix only, and the exchange connects
    // that. On every device the call goes on with what went out, which is no number of the card's.
    {"ACardsNumberCutOffByTheCallButtonGoesOnAsWhatWentOut",
     WalkSettings{},
     {"pc-dial card 0", "wait 900", "key 2", "wait 500", "button call", "wait 300", "api hookoff"},
     {"dialled 29"}},
    {"ACardsNumberCutOffByTheCallButtonWithAFlashWindow",
     WalkSettings{false, 2, false, false, 800},
     {"pc-dial card 0", "wait 900", "key 2", "wait 500", "button call", "wait 300", "api hookoff"},
     {"dialled 29"}},
    {"ACardsNumberCutOffByTheCallButtonOfADeviceThatHearsTheLine",
     WalkSettings{false, 2, false, false, 0, true},
     {"pc-dial card 0", "wait 900", "key 2", "wait 500", "button call", "wait 300", "api hookoff"},
     {"dialled 29"}},
    // The card's number out whole and answered, and another program's dial, whose flash had not
    // begun, cut off by the call button as the line is taken again: the answered call goes on
    // and is logged with the card's number.
    {"AnAnsweredCallGoesOnPastAPcDialCutOffByTheCallButton",
     WalkSettings{},
     {"pc-dial card 0", "wait 4000", "answer", "wait 900", "key 2", "wait 500", "key 671#", "pc-dial api 12359145",
      "button call", "api hookoff", "wait 2500", "lift", "key handsfree", "hangup", "wait 2000", "replace"},
     {"dialled 008602087654321"}},
    // The PC's dial cut off by the hook once only the outside-line prefix went out, and the line
    // taken back before the exchange let it go, each way a person takes it back: the exchange
    // connects the prefix, and the call that goes on is logged with it.
    // The call button hangs the PC's call up, the speaker key takes the line back.
    {"ThePrefixCutOffByTheCallButtonGoesOnOverTheSpeakerKey",
     WalkSettings{},
     {"pc-dial api 77677568", "wait 1000", "button call", "key handsfree"},
     {"dialled 9"}},
    // Another program's hang-up after the prefix went out, the speaker key 0.3 s later: the wait
    // for more digits runs from the prefix's end, not from the take-back, and so does the talk.
    {"ThePrefixCutOffByAnotherProgramsHangUpIsTimedFromItsEnd",
     WalkSettings{false, 2, false, false, 800},
     {"pc-dial api 71811725", "wait 500", "pc-dial history 26576989", "wait 3200", "api hangup", "wait 300",
      "key handsfree", "wait 900"},
     {"dialled 9"}},
    // The speaker key hangs it up, the call button with an empty dial bar takes the line back.
    {"ThePrefixCutOffByTheSpeakerKeyGoesOnWithTheCallButton",
     WalkSettings{false, 2, false, false, 800},
     {"dial 45558545", "wait 2100", "key handsfree", "button call"},
     {"dialled 9"}},
    // The call button pressed on the PC's call with a number in the dial bar hangs it up; pressed
    // again it takes the line back.
    {"ThePrefixCutOffByTheCallButtonGoesOnWithTheCallButton",
     WalkSettings{false, 2, true},
     {"pc-dial history 87338610", "wait 1600", "dial 22702098", "wait 300", "button call"},
     {"dialled 9"}},
    // The handset lifted beside the PC's call and flashed longer than the window, then the call
    // button: the whole number went out, and it goes on with it.
    {"ThePcsNumberCutOffByTheHandsetsFlashGoesOnWithTheCallButton",
     WalkSettings{false, 2, true},
     {"pc-dial api 78232074", "wait 3100", "lift", "flash 1100", "wait 200", "button call"},
     {"dialled 008601078232074"}},
    // A device that hears the line: the handset lifted beside a card's dial and flashed, and it
    // takes the line back itself.
    {"ThePrefixCutOffByTheHandsetsFlashOfADeviceThatHearsTheLine",
     WalkSettings{true, 3, false, false, 0, true},
     {"wait 1100", "pc-dial card 95155004", "wait 900", "lift", "wait 200", "flash 900"},
     {"dialled 9"}},
    // A device that hears the line: the handset put back beside the PC's call hangs it up, and
    // the speaker key takes the line back.
    {"ThePrefixCutOffByTheHandsetGoesOnOverTheSpeakerKeyOfADeviceThatHearsTheLine",
     WalkSettings{true, 2, false, false, 0, true},
     {"wait 4500", "lift", "replace", "pc-dial history 76686559", "wait 2100", "lift", "wait 500", "replace",
      "wait 900", "key handsfree"},
     {"dialled 9"}},
    // The handset down within the flash window once the prefix of the PC's number went out, the
    // speaker key before the window is over: the adapter refuses the rest of the number while
    // nobody holds the line, and the call goes on with the prefix, which the exchange connects.
    {"ThePrefixCutOffByTheHandsetWithinTheFlashWindowGoesOnOverTheSpeakerKey",
     WalkSettings{false, 2, false, false, 800},
     {"lift", "pc-dial history 41029187", "wait 3900", "replace", "wait 300", "key handsfree"},
     {"dialled 9"}},
    {"ThePrefixCutOffByTheHandsetWithinTheFlashWindowAfterADialBeforeIt",
     WalkSettings{false, 2, false, false, 800},
     {"pc-dial api 35778581", "wait 300", "lift", "wait 300", "replace", "wait 1100", "pc-dial history 41029187",
      "wait 300", "lift", "wait 3900", "replace", "wait 200", "key handsfree"},
     {"dialled 9"}},
    // A batch dial made while the PC's dial waited for the outside line, and the speaker key that
    // hangs the PC's call up in the pause after its prefix: the batch dial goes with that line use,
    // and the prefix that went out goes on over the call button, waiting for more digits until the
    // run's next number flashes it away before the exchange connected it: no call of its own.
    {"ABatchDialGoesWithThePcsCallTheSpeakerKeyCutOff",
     WalkSettings{false, 2, true, true, 800},
     {"pc-dial history 26576989", "wait 1100", "batch 41367873 14737231", "wait 700", "key handsfree", "wait 700",
      "button call", "wait 700", "lift", "wait 2000", "replace"},
     {"dialled 008601014737231"}},
    {"ABatchDialGoesWithThePcsCallTheSpeakerKeyCutOffInOneMoment",
     WalkSettings{false, 2, true, true, 800},
     {"pc-dial history 26576989", "wait 1100", "batch 41367873 14737231", "key handsfree", "button call", "lift",
      "wait 2000", "replace"},
     {"dialled 9", "dialled 008601014737231"}},
    // The same, the call then talking for seconds before a card's number is sent into it: its
    // digits go into the talk, and the batch dial made before the cut-off, gone with it, holds
    // nothing up.
    {"ACardSentIntoTheCallGoneOnPastABatchDialTheCutOffTookAlong",
     WalkSettings{false, 2, true, true, 800},
     {"pc-dial history 26576989", "wait 1100", "batch 41367873 14737231", "key handsfree", "button call", "lift",
      "key handsfree", "wait 5100", "pc-dial card 81716821"},
     {"dialled 008601014737231", "dialled 9"}},
    // The handset's flash hangs the PC's call up after the prefix went out, the speaker key takes
    // the line back and a card's number is picked before the exchange connects: its digits are
    // more of the number, and the call is timed from their end.
    {"ACardPickedOnThePrefixCarriedOnIsMoreOfTheNumber",
     WalkSettings{true, 3, true, true},
     {"pc-dial card 10408757", "wait 2000", "lift", "flash 1100", "wait 900", "key handsfree", "pc-dial card 88356345"},
     {"dialled 008602087654321"}},
    // The same, the card picked once the exchange connected the prefix and the far end answered
    // (the card has the number the prefix was cut off from): its digits go into the talk, and the
    // call keeps the prefix as its number.
    {"ACardSentIntoTheTalkOfThePrefixCarriedOnIsNoMoreOfTheNumber",
     WalkSettings{true, 3, true, true},
     {"pc-dial card 10408757", "wait 2000", "lift", "flash 1100", "wait 900", "key handsfree", "wait 10000",
      "pc-dial card 88356345"},
     {"dialled 9"}},
    // The same with the flash after the first digits of the number went out: what went out is no
    // number of the card's, and the card's number picked then goes on with it.
    {"ACardPickedOnANumberCutOffAndCarriedOnIsMoreOfTheNumber",
     WalkSettings{true, 3, true, true},
     {"pc-dial card 10408757", "wait 2000", "lift", "wait 100", "flash 1100", "wait 900", "key handsfree", "wait 100",
      "pc-dial card 88356345"},
     {"dialled 008602087654321"}},
    // A device that hears the line: the handset's flash hangs the PC's call up as its prefix goes
    // out, and the adapter's record key is pressed while nobody holds the line; the handset takes
    // it back before the exchange lets it go: one call, recorded from then on.
    {"TheRecordKeyWhileThePrefixCutOffIsLetGoOfRecordsItOnceTakenBack",
     WalkSettings{true, 3, false, false, 0, true},
     {"wait 1100", "pc-dial card 95155004", "wait 900", "lift", "wait 200", "flash 900", "key record"},
     {"dialled 9"}},
    // The same with the record key pressed as the line is reported idle, after the line use ended:
    // the key is for the call the line still carries, not for the handset as the PC's sound device.
    {"TheRecordKeyAsTheLineIsReportedIdleRecordsTheCallTakenBack",
     WalkSettings{true, 3, false, false, 0, true},
     {"wait 1500", "pc-dial card 95155004", "wait 1100", "lift", "wait 200", "flash 900", "wait 200", "key record"},
     {"dialled 9"}},
    // The same with the PC's call already talking when the handset's flash hangs it up: logged in two
    // pieces, as any talk taken back.
    {"TheRecordKeyAsTheLineIsReportedIdleRecordsTheTalkTakenBack",
     WalkSettings{true, 3, false, false, 0, true},
     {"wait 200", "dial 69540849", "wait 1300", "wait 5100", "wait 1100", "lift", "wait 200", "flash 900", "wait 200",
      "key record"},
     {"dialled 008601069540849", "dialled 008601069540849"}},
    // The record button the same.
    {"TheRecordButtonAsTheLineIsReportedIdleRecordsTheCallTakenBack",
     WalkSettings{true, 3, false, false, 0, true},
     {"wait 1500", "pc-dial card 95155004", "wait 1100", "lift", "wait 200", "flash 900", "wait 200", "button record"},
     {"dialled 9"}},
    // The same after keys and with the card's digits still going out: the line is taken back
    // within the same line use, and the talk is recorded from then.
    {"TheRecordKeyWhileACallStillDialledIsLetGoOfRecordsItOnceTakenBack",
     WalkSettings{true, 3, false, false, 0, true},
     {"dial 69540849", "wait 5100", "pc-dial card 95155004", "wait 300", "lift", "wait 300", "flash 900", "wait 300",
      "key record"},
     {"dialled 008601069540849"}},
    // A device that hears the line: the call button hangs the PC's call up after the prefix went
    // out and takes the line back; a card picked then is dialled on, timed from its digits' end.
    {"ACardPickedOnThePrefixTheCallButtonCarriedOnOfADeviceThatHearsTheLine",
     WalkSettings{true, 4, true, false, 0, true},
     {"pc-dial card 89509481", "wait 2100", "button call", "wait 700", "button call", "wait 700",
      "pc-dial card 55936471"},
     {"dialled 008602087654321"}},
    // The handset lifted beside the PC's call while the wait that ends its dialling still runs and
    // put back; the adapter lets go once the flash window is over, and the speaker taken within
    // the line's release carries the call on: the wait goes on only for what was left of it, so
    // that the talk is timed and recorded from when it began.
    {"TheSpeakerCarriesOnAPcsCallStillInItsDiallingWait",
     WalkSettings{true, 1, true, true, 800},
     {"dial 12415627", "wait 4000", "lift", "wait 700", "replace", "wait 900", "key handsfree", "wait 10000",
      "button call"},
     {"dialled 008601012415627"}},
    // A batch run's call let go with the handset while its number's dialling wait still runs; the
    // speaker taken within the line's release carries it on: the run's next dial waits for that
    // call's end instead of flashing it away.
    {"ABatchRunWaitsForTheCallTheSpeakerCarriesOn",
     WalkSettings{true, 4, true, false, 800},
     {"batch 2002490 22218257 79548512", "lift", "wait 2100", "wait 1600", "replace", "wait 900", "key handsfree"},
     {"dialled 00860102002490"}},
    // The record key pressed while the program's own flash has the line let go for a PC dial: it
    // is for the call the flash dials, which goes out on the line the handset holds and is
    // recorded as if the key came after the flash (the record button the same).
    {"TheRecordKeyDuringTheProgramsFlashRecordsTheCallItDials",
     WalkSettings{true, 4, true, true},
     {"lift", "wait 4900", "pc-dial api 49895817", "wait 900", "key record"},
     {"dialled 008601049895817"}},
    // The speaker taken just after a caller gave up (the program may take it for the answer), let
    // go and taken again within the release, then the handset lifted on it and hung up without a
    // window and lifted again before the line was let go or reported idle: the program carries the
    // call it answered on, its rest logged as a piece of its own.
    {"TheHandsetBackWithinTheReleaseOnALineTakenAsACallerGaveUp",
     WalkSettings{false, 2, true, true, 0, true},
     {"ring 075500003551 Caller 2", "wait 100", "hangup", "wait 100", "key handsfree", "wait 100", "dial 95014137",
      "wait 100", "key handsfree", "wait 16000", "lift", "wait 100", "flash 900"},
     {"answered ", "answered ", "answered "}},
    {"TheRecordButtonDuringTheProgramsFlashRecordsTheCallItDials",
     WalkSettings{},
     {"lift", "wait 4900", "pc-dial api 49895817", "wait 880", "button record", "until recording", "wait 3000",
      "replace"},
     {"dialled 008601049895817"}},
    // A PC's call put down and carried on by the speaker, then by the handset, whose keys go into
    // the talk; put down again and taken back with the call button within the line's release:
    // each time the line was taken again may begin an entry of the same number.
    {"KeysInACarriedOnCallAreNoDialling",
     WalkSettings{},
     {"pc-dial history 29353766", "wait 7900", "lift", "wait 100", "replace", "wait 900", "key handsfree", "wait 100",
      "lift", "wait 100", "key 7017947", "wait 100", "replace", "wait 200", "button call"},
     {"dialled 008601029353766", "dialled 008601029353766", "dialled 008601029353766"}},
    // A second batch run on a device that hears the line begins its dial as the first run hangs
    // up; the handset lifted within the line's release carries the first run's call on. The
    // second run's dial dropped with the hook dialled nothing: the first number's talk begins
    // when its own wait runs out, not a whole wait after that dial, and is logged to the end of
    // the second run's flash.
    {"ADialDroppedBeforeItDialledKeepsTheWaitItBrokeInto",
     WalkSettings{true, 2, false, false, 0, true},
     {"pc-dial card 47999220", "wait 100", "button call", "wait 100", "batch 84977104 69468959", "wait 2000",
      "wait 2100", "wait 2000", "batch 29541289 57498065 61915011", "wait 100", "lift"},
     {"dialled 008601084977104", "dialled 008601057498065"}},
    // Keys on the line a PC dial waits for, the dial going out behind them: its digits begin the
    // wait anew, so that the speaker let go before that wait ran out leaves no call.
    // A PC dial waiting for the line the speaker let go, keys on the adapter as the program takes
    // the line for it and recording asked for before its digits go out: the keys begin the PC's
    // number, as they do without recording.
    {"KeysBeforeAWaitingPcDialBeginItsNumberWithRecordingAsked",
     WalkSettings{true, 2, true, false, 800},
     {"pc-dial history 80896223", "wait 100", "key handsfree", "wait 100", "pc-dial api 13606152", "wait 1000",
      "key 689#", "wait 100", "button record"},
     {"dialled 0086010689#913606152"}},
    {"APcDialBehindKeysBeginsTheWaitAnew",
     WalkSettings{false, 2, true, false, 800},
     {"lift", "replace", "pc-dial card 22962905", "wait 1600", "key 770", "wait 4900", "key handsfree"},
     {}},
    // The handset's number, its dialling wait running out just after the handset went down, taken
    // back late in the line's release by the call button or the speaker: the exchange put the call
    // through when the wait ran out, and its time counts from then.
    {"TheCallButtonTakesBackAHandsetsCallWhoseDiallingWaitRanOutInTheRelease",
     WalkSettings{},
     {"lift", "wait 300", "key 39334826", "wait 1600", "replace", "wait 900", "button call"},
     {"dialled 008601039334826"}},
    {"TheSpeakerTakesBackAHandsetsCallWhoseDiallingWaitRanOutInTheRelease",
     WalkSettings{},
     {"lift", "wait 300", "key 39334826", "wait 1600", "replace", "wait 900", "key handsfree"},
     {"dialled 008601039334826"}},
    // A PC dial replaced by another during its flash, the second one's line let go by the speaker
    // while its dialling wait ran and taken back within the release: the call goes on and is
    // logged (the first dial was replaced, not cut off by the hook).
    {"TheSpeakerTakesBackAPcDialThatReplacedAnotherWithinTheRelease",
     WalkSettings{true, 4, false, false, 800},
     {"pc-dial api 28498820", "wait 900", "pc-dial history 90470179", "wait 5000", "key handsfree", "wait 300",
      "key handsfree"},
     {"dialled 008601090470179"}},
    // Another program's dial made while a card's number still goes into the call flashes to a call
    // of its own; a number from the history clicked behind it, before the flash, goes out after
    // its number on that call, as tones, or not at all when the far end has left by then: the
    // call keeps the number it was dialled with.
    {"AHistoryNumberBehindAFlashingDialIsNoPartOfItsNumber",
     WalkSettings{false, 2, true, false, 0},
     {"lift", "wait 300", "pc-dial card 84748860", "wait 10000", "pc-dial card 10997520", "wait 300",
      "pc-dial api 2899855", "wait 1000", "pc-dial history 62346166", "wait 3400", "hangup", "wait 2000", "replace"},
     {"dialled 008602087654321", "dialled 00860102899855"}},
    {"AHistoryNumberBehindAFlashingDialThatNeverWentOut",
     WalkSettings{false, 2, true, false, 0},
     {"lift", "wait 100", "pc-dial card 84748860", "wait 10000", "pc-dial card 10997520", "wait 100",
      "pc-dial api 2899855", "wait 1000", "pc-dial history 62346166", "wait 3400", "hangup", "wait 2000", "replace"},
     {"dialled 008602087654321", "dialled 00860102899855"}},
    // A card clicked while another program's dial still waits for the line its flash takes again:
    // the card's number goes out right behind that number, into its call.
    {"ACardClickedWhileADialWaitsForTheLineIsNoPartOfItsNumber",
     WalkSettings{true, 3, false, false, 800},
     {"pc-dial card 0", "wait 1500", "pc-dial api 34746916", "wait 300", "pc-dial card 81500790", "wait 7900",
      "pc-dial card 0", "wait 300", "hangup"},
     {"dialled 008601034746916"}},
    // Two dials made 0.1 s apart after a batch run, on a device that hears the line: the second
    // number is no part of the first call's.
    {"TwoPcDialsInARowAfterABatchRunAreNotOneNumber",
     WalkSettings{true, 1, true, false, 800, true},
     {"batch 60316246 74616800", "wait 1200", "wait 900", "wait 1200", "wait 300", "pc-dial api 82463586", "wait 100",
      "pc-dial history 42124466", "wait 2500", "lift", "wait 100", "hangup", "wait 2000", "replace"},
     {"dialled 008601074616800", "dialled 008601082463586"}},
    // A call keyed on the handset, put back and carried on by the speaker within the line's
    // release on a device that hears the line; a card clicked during it is sent into it as tones:
    // the call keeps the number keyed for it, and no card.
    {"ACardClickedIntoAHandKeyedCallTheSpeakerCarriesOnLeavesItsNumber",
     WalkSettings{false, 2, true, false, 0, true},
     {"lift", "wait 300", "key 27600321", "wait 3800", "replace", "wait 200", "key handsfree", "wait 200",
      "pc-dial card 0"},
     {"dialled 008601027600321"}},
    // A card clicked while the PC's number waits out its dialling is sent into the call; the
    // handset lifted and put back (no window) lets the line go with those digits still going out,
    // and the speaker takes it back within the line's release: the call goes on, its number the
    // one the PC dialled.
    {"TheSpeakerCarriesOnACallWhoseCardDigitsStillWentOut",
     WalkSettings{true, 1, true, true, 0},
     {"dial 98118041", "wait 4000", "pc-dial card 38418755", "wait 100", "lift", "wait 100", "replace", "wait 900",
      "key handsfree"},
     {"dialled 008601098118041"}},
    // A batch run's call aborted while the handset holds the line beside the speaker: the handset
    // carries it on alone, and the speaker taken within the flash window after the handset went
    // down carries it on again. One call, logged once; the run's next number never goes out.
    {"TheSpeakerCarriesOnABatchCallAbortedUnderTheHandset",
     WalkSettings{true, 1, true, true, 800},
     {"api hookoff", "wait 100", "batch 65696703 9180690", "wait 100", "lift", "wait 10000", "batch press", "wait 100",
      "replace", "wait 100", "key handsfree"},
     {"dialled 008601065696703"}},
    // A card's number still going out when the handset is put back beside it and the call button
    // hangs the PC's call up; the handset lifted again within the release keys a number into the
    // call the line goes on with. The card's digits go on into it, and the call is timed from the
    // wait after them, not after the keys.
    {"KeysOnTheLineTakenBackWhileACardsDigitsGoOnAreTimedFromTheirEnd",
     WalkSettings{true, 3, true, true, 0},
     {"pc-dial history 8819163", "wait 100", "pc-dial card 78857400", "wait 1200", "lift", "wait 3900", "replace",
      "wait 100", "button call", "wait 100", "lift", "wait 100", "key 43716181"},
     {"dialled 008601043716181"}},
    // The far end of a PC dial's call leaves, another PC dial flashes the line, and the handset is
    // lifted during that flash, before the far end's leaving is heard: the number goes out on the
    // handset's line and is logged; the far end heard leaving then is the call's before.
    {"TheFarEndBeforeTheFlashLeavingAfterTheHandsetTookItKeepsTheDial",
     WalkSettings{false, 2, false, true, 800},
     {"pc-dial history 56573571", "wait 10000", "hangup", "wait 200", "pc-dial api 52103953", "wait 300", "lift"},
     {"dialled 008601056573571", "dialled 008601052103953"}},
    // The adapter unplugged during an answered call the handset holds, and plugged in again: the
    // call it finds under way on the line is the one logged as it went, not a dialled call of its
    // own, whether the handset goes down at once or the talk goes on.
    {"ACallFoundUnderWayWhenTheAdapterComesBackIsNoDialledCall",
     WalkSettings{false, 2, true, true, 800},
     {"ring 13800000001 Caller 1", "hangup", "ring 075500003331 Caller 2", "wait 2000", "lift", "wait 5100",
      "wait 1100", "unplug"},
     {"answered 0086075500003331"}},
    // The same with the caller gone before the handset was lifted: the line use the handset began
    // has no number and no talk, before the adapter went or after it came back.
    {"ALineUseWithNoNumberFoundUnderWayWhenTheAdapterComesBackIsNoCall",
     WalkSettings{false, 2, true, true, 800},
     {"ring 13800000001 Caller 1", "hangup", "ring 075500003331 Caller 2", "wait 2000", "hangup", "lift", "wait 5100",
      "wait 1100", "unplug"},
     {"answered 0086075500003331"}},
    {"ACallFoundUnderWayThatTalksOnWhenTheAdapterComesBack",
     WalkSettings{false, 2, true, false, 800},
     {"ring 075500003331 Caller 2", "wait 2000", "lift", "wait 5100", "unplug", "wait 3000", "plug", "wait 8000",
      "replace"},
     {"answered 0086075500003331"}},
    // A call keyed on the handset, put back 0.5 s after its keys and taken back by the call button
    // within the line's release; a PC dial 0.1 s later waits for the dialler: the call talks from
    // the end of its dialling wait until the dial's flash ends it, and is logged with its number.
    {"AHandKeyedCallTheCallButtonTookBackIsLoggedBeforeAPcDialFlashesItAway",
     WalkSettings{false, 2, true, false, 800},
     {"lift", "wait 100", "key 4092900", "wait 500", "replace", "wait 900", "button call", "wait 100",
      "pc-dial api 61727124"},
     {"dialled 00860104092900", "dialled 008601061727124"}},
    // The same with a batch run started 0.3 s after the call button.
    {"AHandKeyedCallTheCallButtonTookBackIsLoggedBeforeABatchRunFlashesItAway",
     WalkSettings{true, 4, true, true, 0},
     {"lift", "wait 300", "key 840037", "wait 500", "replace", "wait 900", "button call", "wait 300",
      "batch 86905082 69448787", "wait 12000"},
     {"dialled 0086010840037", "dialled 008601086905082"}},
    // The same with a number picked from a list 0.1 s after the call button: it waits for the
    // dialler, and its digits reach the exchange before it connected the keys: they are more of the
    // number, and the call is timed from their end.
    {"AHandKeyedCallTheCallButtonTookBackTakesACardsNumberPickedInItsWaitAsMoreOfIt",
     WalkSettings{false, 2, true, false, 800},
     {"lift", "wait 100", "key 840037", "wait 500", "replace", "wait 900", "button call", "wait 100", "pc-dial card 7"},
     {"dialled 008601084003702087654321"}},
    {"AHandKeyedCallTheCallButtonTookBackTakesANumberFromTheHistoryPickedInItsWaitAsMoreOfIt",
     WalkSettings{false, 2, true, false, 800},
     {"lift", "wait 700", "key 840037", "wait 500", "replace", "wait 900", "button call", "wait 100",
      "pc-dial history 29353766"},
     {"dialled 008601084003729353766"}},
    // On a device that hears the line the speaker takes the call back within the release (its line
    // use goes on); a PC dial 0.1 s later waits for the dialler: the call talks from the end of its
    // dialling wait until the dial's flash ends it, and is logged.
    {"AHandKeyedCallTheSpeakerTookBackIsLoggedBeforeAPcDialFlashesItAway",
     WalkSettings{false, 2, true, false, 0, true},
     {"lift", "wait 100", "key 840037", "wait 500", "replace", "wait 900", "key handsfree", "wait 100",
      "pc-dial api 61727124"},
     {"dialled 0086010840037", "dialled 008601061727124"}},
    {"AHandKeyedCallTheSpeakerTookBackIsLoggedBeforeAPcDialFlashesItAwayWithAFlashWindow",
     WalkSettings{false, 2, true, false, 800, true},
     {"lift", "wait 700", "key 840037", "wait 500", "replace", "wait 900", "key handsfree", "wait 100",
      "pc-dial api 61727124"},
     {"dialled 0086010840037", "dialled 008601061727124"}},
    // A PC dial replaced a batch run's call; the run's next number, dialled into it after the
    // outside-line prefix, is due to flash the line just as the handset goes down, and another
    // program takes the line back within the release. Nobody held the line to flash: the dial is
    // cut off after the prefix, and the call that goes on is logged with it.
    {"ABatchRunsFlashDueAsTheHandsetGoesDownLeavesTheCallTakenBackWithWhatWentOut",
     WalkSettings{false, 2, true, false, 0},
     {"lift", "batch 32748382 91364460", "wait 9000", "pc-dial api 78232074", "wait 1100", "wait 1950", "flash 1100",
      "wait 200", "api hookoff"},
     {"dialled 008601032748382", "dialled 9"}},
    // The same on a device that hears the line, the handset down 0.7 s into the pause after the
    // prefix and the speaker taking the line back 0.9 s later: the wait that ends the dialling runs
    // from the pause's end at the latest, and the call is logged whole.
    {"ABatchRunsNumberCutInThePauseAfterItsPrefixAndTakenBackByTheSpeakerIsLoggedWhole",
     WalkSettings{true, 4, false, true, 800, true},
     {"lift", "wait 100", "batch 90467333 59053010", "wait 16000", "pc-dial api 66878461", "wait 1900", "wait 4000",
      "replace", "wait 900", "key handsfree"},
     {"dialled 008601090467333", "dialled 9"}},
    // The speaker let go and the handset lifted 0.1 s apart while the program's own flash is on the
    // line: the call the flash ended ended as the flash began.
    {"TheSpeakerLetGoAndTheHandsetLiftedDuringTheProgramsFlashEndNothingLater",
     WalkSettings{true, 1, false, false, 800},
     {"batch 16686566 29055993", "wait 100", "key handsfree", "wait 100", "pc-dial card 0", "wait 9000",
      "pc-dial api 47221464", "wait 500", "wait 300", "key handsfree", "wait 100", "lift"},
     {"dialled 008602087654321", "dialled 008601029055993"}},
    // A card's dial cut off by the handset after its prefix, with the speaker beside it; the call
    // button takes the line back 0.2 s later and another card is picked 1.9 s after that: the
    // dial was cut in the pause before its number, the exchange still waits for digits, and the
    // card's number is the call's.
    {"ACardPickedAfterADialCutInThePauseAfterItsPrefixIsTheCallsNumber",
     WalkSettings{true, 1, false, false, 800},
     {"batch 16686566 29055993",
      "wait 300",
      "key handsfree",
      "wait 300",
      "pc-dial card 0",
      "wait 9000",
      "pc-dial api 47221464",
      "wait 500",
      "wait 300",
      "key handsfree",
      "wait 200",
      "pc-dial card 83752717",
      "wait 300",
      "lift",
      "wait 1200",
      "replace",
      "wait 200",
      "button call",
      "wait 1900",
      "pc-dial card 15956321"},
     {"dialled 008602087654321", "dialled 008602087654321"}},
    // The same with two cards picked 0.3 s apart, both before the line taken back is the program's
    // again: the first card's number is the call's, the second goes into the call as digits.
    {"TwoCardsPickedAfterADialCutInThePauseAfterItsPrefixLeaveTheFirstTheCallsNumber",
     WalkSettings{true, 1, false, false, 800},
     {"batch 16686566 29055993",
      "wait 300",
      "key handsfree",
      "wait 300",
      "pc-dial card 0",
      "wait 9000",
      "pc-dial api 47221464",
      "wait 500",
      "wait 300",
      "key handsfree",
      "wait 200",
      "pc-dial card 83752717",
      "wait 300",
      "lift",
      "wait 1200",
      "replace",
      "wait 200",
      "button call",
      "wait 300",
      "pc-dial card 24342367",
      "wait 300",
      "pc-dial card 15956321"},
     {"dialled 008602087654321", "dialled 008602087654321"}},
    // The same cut-off prefix taken back, the exchange answering busy and the handset lifted beside
    // the speaker; a card picked then goes out into the line the handset holds. The handset goes
    // down 0.3 s later until the exchange lets the line go, before the card's digits end: the call
    // is logged as "9", what went out.
    {"ACardsDigitsCutByTheHandsetGoingDownAreNoPartOfTheCallsNumber",
     WalkSettings{true, 1, false, false, 800},
     {
      "batch 16686566 29055993",
      "wait 300",
      "key handsfree",
      "wait 300",
      "pc-dial card 0",
      "wait 9000",
      "pc-dial api 47221464",
      "wait 500",
      "wait 300",
      "key handsfree",
      "wait 200",
      "pc-dial card 83752717",
      "wait 300",
      "lift",
      "wait 1200",
      "replace",
      "wait 200",
      "button call",
      "wait 300",
      "busy",
      "wait 300",
      "lift",
      "wait 1900",
      "pc-dial card 15956321",
      "wait 300",
      "flash 1100"},
     {"dialled 008602087654321", "dialled 9"}},
    // The same on the handset's adapter with no flash window, the handset down for good 2 s after
    // the card was picked: the exchange holds the line until the card's digits end, and the call is
    // logged with the card's number.
    {"ACardsDigitsEndingBeforeTheExchangeLetsGoAreTheCallsNumber",
     WalkSettings{true, 1, false, false, 0},
     {
      "batch 16686566 29055993",
      "wait 300",
      "key handsfree",
      "wait 300",
      "pc-dial card 0",
      "wait 9000",
      "pc-dial api 47221464",
      "wait 500",
      "wait 300",
      "key handsfree",
      "wait 200",
      "pc-dial card 83752717",
      "wait 300",
      "lift",
      "wait 1200",
      "replace",
      "wait 200",
      "button call",
      "wait 300",
      "busy",
      "wait 300",
      "lift",
      "wait 1900",
      "pc-dial card 15956321",
      "wait 2000",
      "replace"},
     {"dialled 008602087654321", "dialled 008602087654321"}},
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
  // With LINDRO_WALK_PROGRESS the seed walked now is kept in that file, so that a batch that
  // crashes or runs out of time says which walk did it.
  const char* progress = std::getenv("LINDRO_WALK_PROGRESS");
  // Every seed is walked even after one failed: a batch that stopped at its first failure would
  // hide the faults of the walks after it.
  std::string failed;
  for (uint32_t seed = first; seed < first + walks; ++seed) {
    if (progress && *progress) std::ofstream(progress, std::ios::trunc) << seed << "\n";
    const Walk walk = RandomWalk(seed, kStepsPerWalk);
    const std::string failure = RunWalk(walk);
    if (failure.empty()) continue;
    const Walk shrunk = ShrinkWalk(walk, 120);
    ADD_FAILURE() << "walk " << seed << " failed: " << failure << "\n"
                  << walk.Describe() << "\nshrunk to:\n"
                  << shrunk.Describe() << "\nwhich fails with: " << RunWalk(shrunk);
    failed += " " + std::to_string(seed);
  }
  if (!failed.empty()) ADD_FAILURE() << "failing walks:" << failed;
}

INSTANTIATE_TEST_SUITE_P(Batches, RandomCallFlows, ::testing::Range(0, kBatches));

// Replays the walk given in LINDRO_WALK_STEPS ("step; step; ...") with the settings of
// LINDRO_WALK_SETTINGS ("memo=2 record=1 vip=0 window=800 idle=1", memo giving the rings), for
// reading a failing walk with LINDRO_WALK_TRACE.
// A call the line was taken again on twice, in three pieces: each time may begin an entry or not.
TEST(CallFlowLedger, PiecesNextToEachOtherMayBeOneEntry) {
  using ledger::Entry;
  using ledger::Slot;
  auto slot = [](int min, int max, bool piece) {
    Slot made;
    made.what = "the call";
    made.kinds = 1u << ledger::kDialled;
    made.numbers = std::set<std::string>{"5551234"};
    made.minSeconds = min;
    made.maxSeconds = max;
    made.group = 1;
    made.piece = piece;
    return made;
  };
  // Talk from 16.7 s; let go at 44.1 s and taken again at 44.2 s; let go at 52.3 s and taken again
  // at 53.2 s; over at 63.2 s.
  Slot first = slot(27, 28, true), second = slot(7, 9, true), third = slot(9, 11, true);
  first.headMin = 27, first.headMax = 28;
  second.from = 44200, second.over = second.late = 52300, second.headMin = 35, second.headMax = 36;
  third.from = 53200, third.over = third.late = 63200, third.headMin = 46, third.headMax = 47;
  const std::vector<Slot> calls{slot(46, 47, false), first, second, third};
  auto entries = [](std::vector<int> seconds) {
    std::vector<Entry> made;
    for (const int each : seconds) made.push_back(Entry{0, ledger::kDialled, "5551234", each, 0});
    return made;
  };
  const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
  for (const std::vector<int>& good : {std::vector<int>{46}, {27, 8, 10}, {36, 10}, {27, 19}})
    EXPECT_EQ(ledger::CompareLog(calls, entries(good), noCard), "") << good.size() << " entries";
  // A piece left out, one counted twice, or pieces joined that were not next to each other.
  for (const std::vector<int>& bad : {std::vector<int>{36}, {27, 8}, {46, 10}, {37, 8}, {20, 8}})
    EXPECT_NE(ledger::CompareLog(calls, entries(bad), noCard), "") << bad.size() << " entries";
}

// A call of two rings the program took as one, with either ring's number, carried on as the
// line was let go: its pieces all have the one number the program kept for it.
TEST(CallFlowLedger, PiecesOfACallOfSeveralNumbersHaveOneOfThem) {
  using ledger::Entry;
  using ledger::Slot;
  auto slot = [](int min, int max, bool piece) {
    Slot made;
    made.what = "the call";
    made.kinds = 1u << ledger::kAnswered;
    made.numbers = std::set<std::string>{"", "0086075500001991"};
    made.minSeconds = min;
    made.maxSeconds = max;
    made.group = 1;
    made.piece = piece;
    made.oneNumber = piece;
    return made;
  };
  // Answered at 15.6 s, let go at 17.0 s, taken again at 17.3 s, over at 27.3 s.
  Slot first = slot(1, 2, true), rest = slot(10, 10, true);
  first.headMin = 1, first.headMax = 2;
  rest.from = 17300, rest.over = rest.late = 27300, rest.headMin = 11, rest.headMax = 12;
  const std::vector<Slot> calls{slot(0, 13, false), first, rest};
  const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
  auto log = [](std::vector<std::pair<std::string, int>> made) {
    std::vector<Entry> entries;
    for (const auto& [number, seconds] : made) entries.push_back(Entry{0, ledger::kAnswered, number, seconds, 0});
    return entries;
  };
  const std::string n = "0086075500001991";
  for (const auto& good : {log({{n, 11}}), log({{"", 12}}), log({{n, 1}, {n, 10}}), log({{"", 1}, {"", 10}})})
    EXPECT_EQ(ledger::CompareLog(calls, good, noCard), "") << good.size() << " entries";
  for (const auto& bad : {log({{"", 1}, {n, 10}}), log({{n, 1}, {"", 10}}), log({{n, 1}, {n, 5}})})
    EXPECT_NE(ledger::CompareLog(calls, bad, noCard), "") << bad.size() << " entries";
}

// An answered call on a device that hears the line, let go and taken again by the handset before
// the exchange let it go (after the speaker let go, or after the handset's own flash longer than
// the window): the call goes on, and the log holds all of its talk, whole or in pieces.
TEST(CallFlowLedger, AnAnsweredCallTheHandsetTookBackWithinTheReleaseIsLoggedToItsEnd) {
  using ledger::Entry;
  struct Case {
    const char* name;
    int window;
    std::vector<std::pair<int64_t, std::string>> holders;  // from the answer on
    std::vector<ledger::Move> moves;
    std::vector<std::vector<int>> good, bad;  // seconds of the entries
  };
  const std::string number = "075500001157";
  const Case cases[] = {
      // Answered at 5.0 s, down at 7.0 s, the speaker from 7.2 s to 9.2 s, the handset from 9.5 s
      // to 15.5 s; freed at 16.5 s.
      {"the handset after the speaker",
       0,
       {{5000, "handset"}, {7000, "none"}, {7200, "adapter"}, {9200, "none"}, {9500, "handset"}, {15500, "none"}},
       {{5000, "lift"}, {7000, "replace"}, {7200, "key handsfree"}, {9200, "key handsfree"}, {9500, "lift"},
        {15500, "replace"}},
       {{10}, {2, 2, 6}, {4, 6}, {2, 8}},
       {{2}, {2, 2}, {4}, {2, 2, 2}}},
      // Answered at 5.0 s, the handset down for 900 ms from 7.0 s with a window of 800 ms, up
      // to 15.5 s.
      {"the handset after its own flash",
       800,
       {{5000, "handset"}, {7000, "none"}, {7900, "handset"}, {15500, "none"}},
       {{5000, "lift"}, {7000, "flash 900"}, {15500, "replace"}},
       {{10}, {2, 7}},
       {{2}, {3}, {2, 2}}},
  };
  const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
  const ledger::Store store = [](const std::string& stored, ledger::Kind) { return stored; };
  for (const Case& each : cases) {
    std::ostringstream history;
    history << "0 ring " << number << " 3\n100 burst\n600 caller-id " << number << "\n2100 burst\n";
    for (const auto& [at, who] : each.holders) {
      history << at << " holders " << who << "\n";
      if (at == 5000) history << "5000 answered\n";
    }
    history << "16500 freed\n";
    ledger::Facts facts;
    facts.notes = ledger::ParseHistory(history.str(), 0);
    facts.moves = each.moves;
    facts.timings = kTimings;
    facts.flashWindowMs = each.window;
    facts.idleCapture = true;
    const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
    auto log = [&](const std::vector<int>& seconds) {
      std::vector<Entry> entries;
      for (const int s : seconds) entries.push_back(Entry{0, ledger::kAnswered, number, s, 0});
      return entries;
    };
    for (const std::vector<int>& good : each.good)
      EXPECT_EQ(ledger::CompareLog(expected, log(good), noCard), "") << each.name << ", " << good.size() << " entries";
    // The talk after the line was taken again left out, or a piece counted twice.
    for (const std::vector<int>& bad : each.bad)
      EXPECT_NE(ledger::CompareLog(expected, log(bad), noCard), "") << each.name << ", " << bad.size() << " entries";
  }
}

// A PC's call carried on by the speaker, keys pressed into it, let go and taken back within the
// line's release: the keys dial nothing, so the line taken back may begin an entry of its own.
TEST(CallFlowLedger, KeysIntoACarriedOnCallKeepNoDiallingGoing) {
  using ledger::Entry;
  ledger::Facts facts;
  facts.timings = kTimings;
  facts.notes = ledger::ParseHistory(
      "0 hook-off\n0 holders adapter\n0 taken\n1000 dialling 9\n1200 dial 9\n2100 dialling 29353766\n"
      "3700 dial 29353766\n6700 connecting 929353766\n7900 lift\n7900 holders both\n8000 replace\n"
      "8000 holders adapter\n8000 hang-up\n8000 holders none\n8900 handsfree\n8900 holders adapter\n"
      "8900 held-again\n9000 lift\n9000 holders both\n9100 key 7\n9100 key 0\n9100 key 1\n9100 key 7\n"
      "9200 replace\n9200 holders adapter\n9200 hang-up\n9200 holders none\n9400 hook-off\n"
      "9400 holders adapter\n9400 held-again\n12700 far-end answers\n19400 far-end gone\n19400 hang-up\n"
      "19400 holders none\n20400 freed\n",
      0);
  facts.moves = {{0, "pc-dial history 29353766"}, {7900, "lift"},        {8000, "replace"},
                 {8900, "key handsfree"},          {9000, "lift"},        {9100, "key 7017"},
                 {9200, "replace"},                {9400, "button call"}};
  ledger::PcDial dial;
  dial.number = "29353766";
  dial.fromList = true;
  facts.dials = {dial};
  const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
  const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
  const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
  auto log = [](const std::vector<int>& seconds) {
    std::vector<Entry> entries;
    for (const int each : seconds) entries.push_back(Entry{0, ledger::kDialled, "929353766", each, 0});
    return entries;
  };
  // Whole, or a piece each time the line was taken again.
  for (const std::vector<int>& good : {std::vector<int>{14}, {2, 11}, {2, 0, 10}, {2, 10}})
    EXPECT_EQ(ledger::CompareLog(expected, log(good), noCard), "") << good.size() << " entries";
  // The talk after the line was taken back left out, or a piece counted twice.
  for (const std::vector<int>& bad : {std::vector<int>{2}, {2, 0}, {2, 2, 10}, {14, 10}})
    EXPECT_NE(ledger::CompareLog(expected, log(bad), noCard), "") << bad.size() << " entries";
}

// A card's number still going out when the PC's call is hung up, the handset taking the line back
// within the release and keying a number: the card's digits go on into that call, and its dialling
// is over only the wait after them, where its talk begins. (Digits that end before a key begins
// the number, or after the line use ended, hold nothing up.)
TEST(CallFlowLedger, DigitsGoingOnIntoTheLineTakenBackHoldUpItsDialling) {
  using ledger::Entry;
  struct Case {
    const char* what;
    int64_t keysAt;
    std::vector<int> good, bad;  // seconds of the one entry
  };
  // Dialled from 5.0 s to 6.6 s, hung up at 5.3 s, taken back at 5.4 s, put down at 15.5 s.
  const Case cases[] = {
      // Talk from 8.6 s, not from 7.5 s: 6.9 s to the handset's hang-up, 7.9 s to the line freed.
      {"keys before the digits' end", 5500, {6, 7}, {5, 10}},
      // Talk from 8.7 s.
      {"keys after the digits' end", 6700, {6, 7}, {5, 10}},
  };
  for (const Case& c : cases) {
    ledger::Facts facts;
    facts.timings = kTimings;
    std::ostringstream history;
    history << "0 hook-off\n0 holders adapter\n0 taken\n1300 lift\n1300 holders both\n2300 dialling 9\n2500 dial 9\n"
               "5000 dialling 87654321\n5200 replace\n5200 holders adapter\n5300 hang-up\n5300 holders none\n"
               "5400 lift\n5400 holders handset\n5400 held-again\n";
    std::ostringstream keys;
    for (const char key : std::string("43716181")) keys << c.keysAt << " key " << key << "\n";
    history << (c.keysAt < 6600 ? keys.str() + "6600 dial 87654321\n" : "6600 dial 87654321\n" + keys.str());
    history << "9600 connecting 9437161818765432\n15500 replace\n15500 holders none\n15500 far-end gone\n"
               "16500 freed\n";
    facts.notes = ledger::ParseHistory(history.str(), 0);
    facts.moves = {{0, "pc-dial card 0"},      {1300, "lift"}, {5200, "replace"},
                   {5300, "button call"},      {5400, "lift"}, {c.keysAt, "key 43716181"},
                   {15500, "replace"}};
    ledger::PcDial dial;
    dial.number = "87654321";
    dial.fromList = true;
    facts.dials = {dial};
    const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
    const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
    const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
    auto log = [](int seconds) { return std::vector<Entry>{Entry{0, ledger::kDialled, "43716181", seconds, 0}}; };
    for (const int good : c.good) EXPECT_EQ(ledger::CompareLog(expected, log(good), noCard), "") << c.what << ", " << good;
    for (const int bad : c.bad) EXPECT_NE(ledger::CompareLog(expected, log(bad), noCard), "") << c.what << ", " << bad;
  }
}

// A PC dial on the handset's line, given up during the program's flash before its number: it must
// not go out on the line the handset holds after the flash. Given up later, or by a run's Abort
// that was not its own, it must.
TEST(CallFlowLedger, ADialGivenUpDuringItsFlashMustNotGoOut) {
  using ledger::Move;
  using ledger::Note;
  struct Case {
    const char* what;
    Move dialMove;
    Move givingUp;
    bool wentOut;
    bool fine;
  };
  const Move api{1000, "pc-dial api 5551234"}, batch{1000, "pc-dial batch 5551234"};
  const Case cases[] = {
      {"hung up during the flash, not dialled", api, {1500, "api hangup"}, false, true},
      {"hung up during the flash, dialled", api, {1500, "api hangup"}, true, false},
      {"aborted during the flash, dialled", batch, {1500, "batch abort"}, true, false},
      {"closed during the flash, dialled", batch, {1500, "batch close"}, true, false},
      {"closed during the flash, not dialled", batch, {1500, "batch close"}, false, true},
      {"another's run aborted during the flash, not dialled", api, {1500, "batch abort"}, false, false},
      {"hung up after the number began, dialled", api, {3500, "api hangup"}, true, true},
      {"hung up long after the flash, not dialled", api, {2800, "api hangup"}, false, false},
  };
  for (const Case& c : cases) {
    ledger::Facts facts;
    facts.timings = kTimings;
    facts.moves = {{0, "lift"}, c.dialMove, c.givingUp};
    ledger::PcDial dial;
    dial.at = 1000;
    dial.number = "5551234";
    dial.move = 1;
    facts.dials = {dial};
    auto note = [&](int64_t at, const char* what, const char* arg = "", const char* arg2 = "") {
      facts.notes.push_back(Note{at, what, arg, arg2});
    };
    note(0, "lift");
    note(0, "holders", "handset");
    note(0, "taken");
    note(1001, "flash", "998", "adapter");
    note(2000, "taken");
    if (c.wentOut) {
      note(3000, "dialling", "5551234");
      note(3000, "dial", "5551234");
      note(3100, "connecting", "5551234");
    }
    EXPECT_EQ(ledger::CheckPcDials(facts).empty(), c.fine) << c.what << ": " << ledger::CheckPcDials(facts);
  }
}

// The speaker taken just after a caller gave up, which the program may take for the answer, let
// go and taken again, then the handset lifted on it and hung up (no window) and lifted again
// before the line was let go, on a device that hears the line and with no report of it idle in
// between: the program may carry the call on, its rest a piece of its own.
TEST(CallFlowLedger, ALineTakenAsACallerGaveUpMayGoOnWithTheHandsetBackWithinTheRelease) {
  using ledger::Entry;
  const char* const history =
      "0 ring 075500003551 2\n0 burst\n100 gave-up\n200 handsfree\n200 holders adapter\n200 taken\n"
      "300 hang-up\n300 holders none\n400 handsfree\n400 holders adapter\n400 held-again\n16400 lift\n"
      "16400 holders both\n16500 flash 900 handset\n16500 replace\n16500 holders adapter\n16500 hang-up\n"
      "16500 holders none\n17400 lift\n17400 holders handset\n17400 held-again\n26500 replace\n"
      "26500 holders none\n27500 freed\n";
  ledger::Facts facts;
  facts.notes = ledger::ParseHistory(history, 0);
  facts.moves = {{0, "ring 075500003551 Caller 2"},
                 {100, "hangup"},
                 {200, "key handsfree"},
                 {300, "dial 95014137"},
                 {400, "key handsfree"},
                 {16400, "lift"},
                 {16500, "flash 900"}};
  facts.timings = kTimings;
  facts.flashWindowMs = 0;
  facts.idleCapture = true;
  const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
  const ledger::Store store = [](const std::string& stored, ledger::Kind) { return stored; };
  const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
  auto log = [](const std::vector<int>& seconds) {
    std::vector<Entry> entries;
    for (const int s : seconds) entries.push_back(Entry{0, ledger::kAnswered, "", s, 0});
    return entries;
  };
  // Whole, or in pieces at the handset's hang-up.
  for (const std::vector<int>& good : {std::vector<int>{0, 0, 26}, {0, 16, 9}, {0, 0, 16, 9}})
    EXPECT_EQ(ledger::CompareLog(expected, log(good), noCard), "") << good.size() << " entries";
  // A piece counted more than once, or the rest after the handset's hang-up too long.
  for (const std::vector<int>& bad : {std::vector<int>{0, 16, 9, 9, 9}, {0, 16, 20, 20}})
    EXPECT_NE(ledger::CompareLog(expected, log(bad), noCard), "") << bad.size() << " entries";
}

// A card's number sent into a call still in its dialling wait, its digits still going out as the
// line is let go and taken back by the speaker within the release: the exchange puts the call
// through, and the call the PC dialled is logged once, with its own number. The card's digits going
// out after the line was let go are no number of the PC's cut off by the hook.
TEST(CallFlowLedger, CardDigitsGoingOutAsTheLineIsLetGoLeaveTheCallToCarryOn) {
  using ledger::Entry;
  ledger::Facts facts;
  facts.timings = kTimings;
  facts.notes = ledger::ParseHistory(
      "0 hook-off\n0 holders adapter\n0 taken\n1000 dialling 9\n1200 dial 9\n2100 dialling 98118041\n"
      "3700 dial 98118041\n4000 dialling 02087654321\n4100 lift\n4100 holders both\n4200 replace\n"
      "4200 holders adapter\n4200 hang-up\n4200 holders none\n5100 handsfree\n5100 holders adapter\n"
      "5100 held-again\n6200 dial 02087654321\n9200 connecting 99811804102087654321\n15100 far-end gone\n"
      "15100 hang-up\n15100 holders none\n16100 peer-hang-up\n16100 freed\n",
      0);
  facts.moves = {{0, "dial 98118041"}, {4000, "pc-dial card 7"}, {4100, "lift"},
                 {4200, "replace"},    {5100, "key handsfree"},  {15100, "hangup"}};
  ledger::PcDial own;
  own.number = "98118041";
  ledger::PcDial card;
  card.at = 4000;
  card.number = "02087654321";
  card.move = 1;
  card.fromList = card.intoCall = true;
  card.card = 7;
  facts.dials = {own, card};
  const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
  const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
  const ledger::CardOf noCard = [](const std::string&, ledger::Kind) { return 0; };
  auto log = [](const std::vector<std::pair<std::string, int>>& entries) {
    std::vector<Entry> out;
    for (const auto& [number, seconds] : entries) out.push_back(Entry{0, ledger::kDialled, number, seconds, 0});
    return out;
  };
  // Once, from the end of its dialling (the dialling went on: no piece begins where the speaker
  // took the line back).
  for (const auto& good : std::vector<std::vector<std::pair<std::string, int>>>{{{"998118041", 6}},
                                                                                {{"998118041", 7}}})
    EXPECT_EQ(ledger::CompareLog(expected, log(good), noCard), "") << good.size() << " entries";
  // Left out, in pieces, timed from the line taken back or the PC's dial, or named by the card's
  // digits.
  for (const auto& bad : std::vector<std::vector<std::pair<std::string, int>>>{{},
                                                                               {{"998118041", 0}, {"998118041", 6}},
                                                                               {{"998118041", 10}},
                                                                               {{"998118041", 15}},
                                                                               {{"99811804102087654321", 6}}})
    EXPECT_NE(ledger::CompareLog(expected, log(bad), noCard), "") << bad.size() << " entries";
}

// A card's number cut off by the hook once a key and the outside-line prefix went out, and the
// line taken again before the exchange let it go: the exchange connects what went out, and on
// either kind of device that is the call to log.
TEST(CallFlowLedger, ANumberTheHookCutOffIsLoggedAsWhatWentOut) {
  using ledger::Entry;
  const std::string history =
      "0 hook-off\n0 holders adapter\n0 taken\n900 key 2\n1000 dialling 9\n1200 dial 9\n1400 hang-up\n"
      "1400 holders none\n1700 hook-off\n1700 holders adapter\n1700 held-again\n4200 connecting 29\n"
      "10200 far-end answers\n11700 far-end gone\n11700 hang-up\n11700 holders none\n12700 peer-hang-up\n"
      "12700 freed\n";
  const std::string card = "02087654321";
  const ledger::CardOf cardOf = [&](const std::string& number, ledger::Kind) { return number == card ? 7 : 0; };
  const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
  for (const bool hearsTheLine : {false, true}) {
    SCOPED_TRACE(hearsTheLine ? "a device that hears the line" : "the handset's device");
    ledger::Facts facts;
    facts.notes = ledger::ParseHistory(history, 0);
    facts.moves = {{0, "pc-dial card 0"}, {900, "key 2"}, {1400, "button call"}, {1700, "api hookoff"}};
    facts.dials = {{0, card, 0, true, false, 7, false}};
    facts.timings = kTimings;
    facts.idleCapture = hearsTheLine;
    const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
    auto log = [](const std::string& number) { return std::vector<Entry>{Entry{1, ledger::kDialled, number, 8, 0}}; };
    EXPECT_EQ(ledger::CompareLog(expected, log("29"), cardOf), "");
    // Nothing logged, the card's number, or the card's number behind what went out.
    for (const std::vector<Entry>& bad : {std::vector<Entry>{}, log(card), log("29" + card), log("2")})
      EXPECT_NE(ledger::CompareLog(expected, bad, cardOf), "") << (bad.empty() ? "" : bad.front().number);
  }
}

// The prefix of a card's number cut off by the hook and the line taken back before the exchange
// let it go or connected it; a number picked from a list right then goes out on it: the exchange
// takes its digits as more of the number (it connects them with it), so the program's wait for
// more keys runs from their end, not from the prefix's.
TEST(CallFlowLedger, ANumberPickedOnAPrefixCarriedOnIsMoreOfTheNumber) {
  using ledger::Entry;
  const std::string history =
      "0 hook-off\n0 holders adapter\n0 taken\n1000 dialling 9\n1200 dial 9\n2000 hang-up\n2000 holders none\n"
      "2500 hook-off\n2500 holders adapter\n2500 held-again\n3500 dialling 02087654321\n5700 dial 02087654321\n"
      "8700 connecting 902087654321\n12900 hang-up\n12900 holders none\n13900 freed\n";
  const ledger::CardOf cardOf = [](const std::string& number, ledger::Kind) {
    return number == "902087654321" ? 2 : 0;
  };
  const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
  ledger::Facts facts;
  facts.notes = ledger::ParseHistory(history, 0);
  facts.moves = {{0, "pc-dial card 0"}, {2000, "button call"}, {2500, "key handsfree"}, {2500, "pc-dial card 1"}};
  facts.dials = {{0, "01087654321", 0, true, false, 7, false}, {2500, "02087654321", 3, true, true, 2, false}};
  facts.timings = kTimings;
  const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
  auto log = [](int seconds) { return std::vector<Entry>{Entry{1, ledger::kDialled, "902087654321", seconds, 2}}; };
  // Talking from 2 s after the card's digits, 7.7 s, to 12.9 s.
  EXPECT_EQ(ledger::CompareLog(expected, log(5), cardOf), "");
  // Timed from 2 s after the prefix, as if the card's digits went into a call already connected.
  EXPECT_NE(ledger::CompareLog(expected, log(9), cardOf), "");
}

// The same prefix carried on, the exchange connecting it before a card's number is picked: its
// digits go into the talk, also when they are those of the number the prefix was cut off from.
TEST(CallFlowLedger, ANumberSentIntoThePrefixCarriedOnAfterItWasConnectedIsNoMoreOfIt) {
  using ledger::Entry;
  const std::string history =
      "0 hook-off\n0 holders adapter\n0 taken\n1000 dialling 9\n1200 dial 9\n2000 hang-up\n2000 holders none\n"
      "2900 hook-off\n2900 holders adapter\n2900 held-again\n4200 connecting 9\n10200 far-end answers\n"
      "12900 dialling 02087654321\n15100 dial 02087654321\n22900 hang-up\n22900 holders none\n23900 freed\n";
  const ledger::CardOf cardOf = [](const std::string&, ledger::Kind) { return 0; };
  const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
  for (const std::string first : {"02087654321", "01087654321"}) {
    SCOPED_TRACE(first);
    ledger::Facts facts;
    facts.notes = ledger::ParseHistory(history, 0);
    facts.moves = {{0, "pc-dial card 0"}, {2000, "button call"}, {2900, "key handsfree"}, {12900, "pc-dial card 1"}};
    facts.dials = {{0, first, 0, true, false, 7, false}, {12900, "02087654321", 3, true, true, 2, false}};
    facts.timings = kTimings;
    const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
    auto log = [](const std::string& number) { return std::vector<Entry>{Entry{1, ledger::kDialled, number, 19, 0}}; };
    // Talking from 2 s after the prefix, 3.2 s, to 22.9 s, under the prefix the exchange connected.
    EXPECT_EQ(ledger::CompareLog(expected, log("9"), cardOf), "");
    EXPECT_NE(ledger::CompareLog(expected, log("902087654321"), cardOf), "");
  }
}

// A dial the PC took while its dial before it waited for the outside line, and the hook that ends
// that line use after the prefix went out; the line taken back before the exchange let it go: the
// second dial went with the line use it was made on, and the prefix is connected and talked on.
TEST(CallFlowLedger, ADialMadeBeforeTheHookCutOffGoesWithItsLineUse) {
  using ledger::Entry;
  const std::string history =
      "0 hook-off\n0 holders adapter\n0 taken\n1000 dialling 9\n1200 dial 9\n1800 hang-up\n1800 holders none\n"
      "2500 hook-off\n2500 holders adapter\n2500 held-again\n3200 lift\n3200 holders both\n4200 connecting 9\n"
      "5200 replace\n5200 holders adapter\n6000 hang-up\n6000 holders none\n7000 freed\n";
  const ledger::CardOf cardOf = [](const std::string&, ledger::Kind) { return 0; };
  const ledger::Store store = [](const std::string& number, ledger::Kind) { return number; };
  for (const int64_t dialAt : {1100, 1800}) {
    SCOPED_TRACE(dialAt);
    ledger::Facts facts;
    facts.notes = ledger::ParseHistory(history, 0);
    facts.moves = {{0, "pc-dial history 0"}, {dialAt, "pc-dial api 1"}, {1800, "key handsfree"}, {2500, "button call"},
                   {3200, "lift"},           {5200, "replace"}};
    facts.dials = {{0, "26576989", 0, true, false, 0, false}, {dialAt, "41367873", 1, false, false, 0, false}};
    facts.timings = kTimings;
    const std::vector<ledger::Slot> expected = ledger::ExpectedLog(facts, store);
    const std::vector<Entry> talked{Entry{1, ledger::kDialled, "9", 2, 0}};
    EXPECT_EQ(ledger::CompareLog(expected, talked, cardOf), "");
    // (Made in the moment the hook let go, it may have come after the line was taken back.)
    EXPECT_EQ(ledger::CompareLog(expected, {}, cardOf) == "", dialAt == 1800);
  }
}

TEST(ReplayedCallFlow, EndsWithTheLineFreeAndEachCallKeptOnce) {
  const char* steps = std::getenv("LINDRO_WALK_STEPS");
  if (!steps) GTEST_SKIP() << "no walk in LINDRO_WALK_STEPS";
  Walk walk;
  std::istringstream list(steps);
  for (std::string step; std::getline(list, step, ';');) {
    const size_t first = step.find_first_not_of(' ');
    if (first != std::string::npos) walk.steps.push_back(step.substr(first, step.find_last_not_of(' ') - first + 1));
  }
  const char* settings = std::getenv("LINDRO_WALK_SETTINGS");
  for (const std::string& word : Words(settings ? settings : "")) {
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const int value = equals == std::string::npos ? 1 : std::stoi(word.substr(equals + 1));
    if (name == "memo") {
      walk.settings.memo = value > 0;
      walk.settings.memoRings = std::max(value, 1);
    } else if (name == "record") {
      walk.settings.autoRecord = value != 0;
    } else if (name == "vip") {
      walk.settings.vip = value != 0;
    } else if (name == "window") {
      walk.settings.flashWindowMs = value;
    } else if (name == "idle") {
      walk.settings.idleCapture = value != 0;
    } else {
      FAIL() << "unknown setting " << name;
    }
  }
  EXPECT_EQ(RunWalk(walk), "") << walk.Describe();
}

}  // namespace
}  // namespace lindro::test
