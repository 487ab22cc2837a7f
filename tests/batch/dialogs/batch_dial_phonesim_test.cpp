// A batch-dial run end to end: the run dialog over the main dialog on the real phone logic and the
// simulated adapter, the call log kept by the phone-logic observer's record keeper in private
// folders. Three numbers: the far end answers and hangs up, is busy, does not answer.
#include <QAbstractButton>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "batch/dialogs/batch_dial_dlg.h"
#include "batch/dialogs/batch_dial_program.h"
#include "contacts/call_log_card_store.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "tests/batch/batch_dial_fakes.h"
#include "tests/mainwnd/call_record_fakes.h"
#include "tests/media/call_log_fixture.h"

namespace lindro::test {
namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;

// Answers the result question from a script, after a moment to think as a person would (the box's
// own loop runs meanwhile); each answer may first prepare the next call.
class ResultAnswers : public IMessageBoxPresenter {
 public:
  struct Answer {
    int button;
    std::function<void()> before;
  };
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    questions.push_back(text);
    if (think) think();
    if (answers.empty()) return msgbox::kIdCancel;
    Answer answer = answers.front();
    answers.pop_front();
    if (answer.before) answer.before();
    return answer.button;
  }
  std::deque<Answer> answers;
  std::vector<std::wstring> questions;
  std::function<void()> think;
};

class BatchDialOverPhonesim : public MainDialogOverPhonesim {
 protected:
  BatchDialOverPhonesim() {
    callLog.RegisterWithStore();
    recordings.RegisterWithStore();
    SettingsRecord& settings = CurrentSettings();
    settings.sp_showwinoncallin = false;
    settings.sp_autorecord = false;
    keeperServices.callLog = &callLog;
    keeperServices.callLogEvents = &callLogEvents;
    keeperServices.recordings = &recordings;
    keeperServices.recordingEvents = &recordingEvents;
    keeperServices.audio = &audio;
    keeperServices.clock = &clock;
    keeperServices.loop = &loop.loop();
    keeperServices.findCardById = [this](uint32_t id) -> const CardInfo* { return cards->FindById(id); };
    keeperServices.findCardByNumber = [this](const std::string& n) -> const CardInfo* {
      return cards->FindByNumber(n);
    };
    SetMessageBoxPresenter(boxes);
  }
  ~BatchDialOverPhonesim() override {
    run.reset();
    dialog.reset();
    SetMessageBoxPresenter(nullptr);
    call_log_cards::SetCardStore(previousCards);
  }

  // Both clocks and the window's own timers move on.
  void Step() {
    loop.Advance(500ms);
    Phonesim({"advance", "500"});
    QCoreApplication::processEvents();
  }
  std::string Debug(const BatchDialTaskInfo& task) {
    std::ostringstream out;
    for (const auto& q : boxes->questions) out << std::string(q.begin(), q.end()) << "\n";
    for (const auto& t : task.targets) out << t.n_number << " " << t.n_status << " " << t.n_callregisterid << "\n";
    for (const auto& e : callLog.Entries())
      out << "entry " << e.id << " " << std::string(e.Number()) << " type " << int(e.type) << "\n";
    out << "position " << task.t_position << "\n";
    return out.str();
  }
  static std::string LineText() {
    std::string text;
    Phonesim({"state"}, &text);
    return text;
  }
  bool StepUntil(const std::function<bool()>& condition) {
    return PumpUntil([&] {
      Step();
      return condition();
    });
  }

  NumberSettingsScope numberSettings;
  DataStore store;
  CallRegisterEvents callLogEvents;
  std::unique_ptr<CardManager> cards =
      CardManagerTestAccess::Create(GetPhoneNumberAX(), SettingsChangedSignal(), store);
  CardManager* previousCards = call_log_cards::SetCardStore(cards.get());
  CallRegisterManager callLog{callLogEvents, store};
  RecordingEvents recordingEvents;
  RecordingManager recordings{recordingEvents, store, callLog, callLogEvents};
  FakeCallAudio audio{clock};
  CallRecordServices keeperServices;
  std::shared_ptr<ResultAnswers> boxes = std::make_shared<ResultAnswers>();
  FakeBatchRecordings noRecordings;
  BatchDialTaskInfo task{L"Three calls", L""};
  std::unique_ptr<BatchDialDlg> run;
};

TEST_F(BatchDialOverPhonesim, ThreeNumbersAnsweredBusyAndUnansweredEndWithTheirResults) {
  ASSERT_NO_FATAL_FAILURE(Start([this](MainDialogServices& services) {
    services.callRecordKeeper = CallRecordKeeper::Factory([this] { return keeperServices; });
    services.callClock = &clock;
  }));
  ASSERT_EQ(Phonesim({"set", "no-answer-timeout", "2000"}), 0);
  ASSERT_EQ(Phonesim({"far-end", "answer"}), 0);

  task.AddTarget(BatchDialTargetInfo(0, L"Answers", "5550001"));
  task.AddTarget(BatchDialTargetInfo(0, L"Busy", "5550002"));
  task.AddTarget(BatchDialTargetInfo(0, L"Away", "5550003"));
  BatchDialDlgServices services;
  services.window = &ProgramBatchDialWindow();
  services.device = &ProgramBatchDialDevice();
  services.recordings = &noRecordings;
  services.callLogEvents = &callLogEvents;
  services.recordingEvents = &recordingEvents;
  // The line's rest between calls goes by in the simulator's time, not in the test's.
  services.nextCallPauseMs = 1;
  run = std::make_unique<BatchDialDlg>(&task, nullptr, services);
  run->show();
  QCoreApplication::processEvents();

  // While the question is open the line goes back to idle and rests on hook for a while.
  boxes->think = [this] {
    EXPECT_TRUE(StepUntil([&] { return observer().LineState() == Observer::LineIdle; }));
    for (int i = 0; i < 3; ++i) Step();
  };
  boxes->questions.clear();
  boxes->answers = {{msgbox::kIdYes,
                     [] {
                       Phonesim({"far-end", "busy"});
                     }},
                    {msgbox::kIdNo,
                     [] {
                       Phonesim({"far-end", "no-answer"});
                     }},
                    {msgbox::kIdNo, {}}};
  static_cast<QAbstractButton*>(run->control(batchdial::kDialButton))->click();
  ASSERT_EQ(task.t_status, kTaskDialing);
  EXPECT_NE(task.t_begintime, 0);
  // The far end answers; a few seconds later it hangs up.
  ASSERT_TRUE(StepUntil([&] { return observer().LineState() == Observer::LineTalking; }))
      << "line " << observer().LineState();
  for (int i = 0; i < 4; ++i) Step();
  EXPECT_TRUE(SaveScreenshot(*run, "batch-dial-run-dialing.png"));
  ASSERT_EQ(Phonesim({"hangup"}), 0);
  // The busy number and the unanswered one end by themselves.
  ASSERT_TRUE(StepUntil([&] { return boxes->questions.size() >= 1; })) << Debug(task);
  ASSERT_TRUE(StepUntil([&] { return boxes->questions.size() >= 2; })) << Debug(task);
  ASSERT_TRUE(StepUntil([&] { return boxes->questions.size() == 3 && task.t_status == kTaskStopped; }))
      << boxes->questions.size() << " questions, state " << task.t_status << ", line " << observer().LineState() << "\n"
      << LineText() << Debug(task);

  EXPECT_EQ(boxes->questions[0], L"Did the call to Answers (5550001) succeed?");
  std::vector<int> statuses;
  for (const BatchDialTargetInfo& target : task.targets) statuses.push_back(target.n_status);
  EXPECT_EQ(statuses, (std::vector<int>{kTargetDialSucceeded, kTargetDialFailed, kTargetDialFailed}));
  ASSERT_GE(callLog.Entries().size(), 3u);
  EXPECT_EQ(task.targets[0].n_callregisterid, static_cast<int32_t>(callLog.Entries()[0].id));
  EXPECT_NE(task.targets[0].n_callregisterid, 0);
  EXPECT_EQ(task.targets[1].n_callregisterid, 0);
  EXPECT_EQ(task.t_state, kTaskDialUnfinished);
  EXPECT_NE(task.t_begintime, 0);
  EXPECT_TRUE(run->controller().modified());
  EXPECT_TRUE(SaveScreenshot(*run, "batch-dial-run-results.png"));
}

}  // namespace
}  // namespace lindro::test
