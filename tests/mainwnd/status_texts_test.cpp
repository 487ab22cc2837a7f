// The status texts: the running call and recording times on the status label and apart on the
// caller displays; the unseen missed calls with the hand cursor when no call runs; a change of
// the call log shows at once.
#include <gtest/gtest.h>

#include "app/signals.h"
#include "mainwnd/status_texts.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "tests/mainwnd/call_record_fakes.h"
#include "tests/mainwnd/qt_app.h"
#include "ui/label.h"

namespace lindro::test {
namespace {

// The keeper's times as the status texts read them.
class TimesKeeper final : public ICallRecordKeeper {
 public:
  void UpdateCallRegister(const std::string&, int32_t) override {}
  void SetCallNumber(const std::string&, const CardInfo*) override {}
  void StartCallTimer(int64_t) override {}
  void StopCallTimer() override {}
  void StartCallRecording(int32_t) override {}
  void StopCallRecording() override {}
  void OnLineRecordingChanged(bool) override {}
  void EndCall() override {}
  void CorrectEndedCall(const std::string&, const CardInfo*) override {}
  void OnDeviceLost() override {}
  CallRegister* GetCallRegister() const override { return nullptr; }
  Recording* GetCallRecording() const override { return recording.id ? &recording : nullptr; }
  const std::vector<std::wstring>& RecordingParts() const override { return parts; }
  bool IsLineRecording() const override { return lineRecording; }
  int64_t PartStartMs() const override { return partStartMs; }
  int64_t CallStartMs() const override { return callStartMs; }
  int32_t RecordError() const override { return 0; }

  mutable Recording recording;
  std::vector<std::wstring> parts;
  bool lineRecording = false;
  int64_t partStartMs = 0;
  int64_t callStartMs = 0;
};

class StatusTextsTest : public ::testing::Test {
 protected:
  ~StatusTextsTest() override { CallRegisterManager::UnseenMissedCount = 0; }

  QApplication& app = QtApp();  // before the label
  platform::msgwin::ManualLoop loop;
  LoopClock clock{loop};
  FakeMainDialogFace face{loop.loop()};
  TimesKeeper keeper;
  CallRegisterEvents events;
  CLabel label;
  StatusTextPresenter presenter{face, &label, clock, [this] { return &keeper; }, events};
};

TEST_F(StatusTextsTest, TalkingAndRecordingShowTogetherOnTheLabelAndApartOnTheDisplays) {
  CallRegisterManager::UnseenMissedCount = 2;
  keeper.callStartMs = clock.NowMs() - 65'400;
  keeper.recording.id = 7;
  keeper.recording.duration = 20;  // parts done before this one
  keeper.lineRecording = true;
  keeper.partStartMs = clock.NowMs() - 45'900;
  presenter.UpdateStatusTexts();
  EXPECT_EQ(label.text(), L"Talking [01:05], Recording [01:05]");
  EXPECT_FALSE(label.linkCursor());
  const std::pair<std::wstring, std::wstring> apart{L"Talking [01:05]", L"Recording [01:05]"};
  EXPECT_EQ(face.panel.texts, apart);
  EXPECT_EQ(face.popup.texts, apart);
  EXPECT_TRUE(presenter.texts().missed.empty());
}

TEST_F(StatusTextsTest, OneOfTheTwoAloneAndAnHourLongCall) {
  struct Case {
    int64_t talkingMs;  // 0: no call time
    int64_t recordingMs;  // 0: no part
    const wchar_t* label;
  };
  for (const Case c : {Case{3'723'000, 0, L"Talking [01:02:03]"}, Case{0, 9'000, L"Recording [00:09]"}}) {
    keeper.callStartMs = c.talkingMs ? clock.NowMs() - c.talkingMs : 0;
    keeper.lineRecording = c.recordingMs != 0;
    keeper.partStartMs = clock.NowMs() - c.recordingMs;
    presenter.UpdateStatusTexts();
    EXPECT_EQ(label.text(), c.label);
  }
}

TEST_F(StatusTextsTest, MissedCallsShowWithTheHandCursorWhenNoCallRuns) {
  CallRegisterManager::UnseenMissedCount = 3;
  events.Changed(nullptr);  // the call log tells, the label follows
  EXPECT_EQ(label.text(), L"3 missed calls");
  EXPECT_TRUE(label.linkCursor());
  EXPECT_EQ(face.panel.texts, (std::pair<std::wstring, std::wstring>{}));

  CallRegisterManager::UnseenMissedCount = 0;
  events.Changed(nullptr);
  EXPECT_EQ(label.text(), L"");
  EXPECT_FALSE(label.linkCursor());
}

// A dial that waits for the line to be let go says so on the label, over the missed calls (whose
// hand cursor it does not take), and not when nothing waits.
TEST_F(StatusTextsTest, ADialWaitingForTheLineShowsOverTheMissedCalls) {
  CallRegisterManager::UnseenMissedCount = 3;
  std::string waiting = "5559999";
  presenter.SetWaitingDialSource([&waiting] { return waiting; });
  presenter.UpdateStatusTexts();
  EXPECT_EQ(label.text(), L"Waiting to dial 5559999");
  EXPECT_FALSE(label.linkCursor());
  waiting.clear();
  presenter.UpdateStatusTexts();
  EXPECT_EQ(label.text(), L"3 missed calls");
  EXPECT_TRUE(label.linkCursor());
}

}  // namespace
}  // namespace lindro::test
