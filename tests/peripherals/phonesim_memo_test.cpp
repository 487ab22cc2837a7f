// The memo over the simulated adapter: a caller rings, the program's machines take the line at
// the configured ring, the greeting plays into the line, the caller's message is recorded for the
// configured time, the closing sound plays and the adapter lets the line go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "phonesim_logic.h"

namespace {

using lindro::test::Phonesim;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

class PhonesimMemo : public lindro::test::PhonesimLogic {
 protected:
  // Moves the logic's and the hidden window's clocks, then the simulator's, by the same time;
  // each step ends where the simulator does something, so the logic hears of it at its time.
  // What the simulator posts on the way is in the loop before its tool returns; what it answers
  // to commands comes from its own thread, and the test waits for it where it matters.
  void Elapse(int64_t ms) {
    timers.Advance(ms);
    loop.Advance(std::chrono::milliseconds(ms));
    ASSERT_EQ(Phonesim({"advance", std::to_string(ms)}), 0);
    loop.Pump();
  }
  // The adapter's switch outputs that are on, by their "on" command: 7 switch 10, 40 playback
  // into the line, 21 capture from the line.
  std::string Outputs() {
    const std::string state = LineState();
    const size_t start = state.find("outputs on:");
    if (start == std::string::npos) return "(none)";
    return state.substr(start, state.find('\n', start) - start);
  }
};

TEST_F(PhonesimMemo, AnswersAtTheConfiguredRingRecordsAndReleasesTheLine) {
  CurrentPhoneLogicParameters().memoOn = true;
  CurrentPhoneLogicParameters().memoRingCount = 3;
  CurrentPhoneLogicParameters().memoRecordLength = 60;
  ASSERT_NO_FATAL_FAILURE(ConnectAdapter());
  TakeSeen();

  // Rings every 5000 ms; caller ID 2000 ms after the first ring confirms the call.
  ASSERT_EQ(Phonesim({"ring", "5550100", "Alice", "5"}), 0);
  ASSERT_TRUE(PumpUntilTraced("OnLineStateChanged(3)"));
  EXPECT_TRUE(logic->IsLineIncoming());
  ASSERT_NO_FATAL_FAILURE(Elapse(1000));
  EXPECT_THAT(TakeSeen(), Contains("PlayFeatureSound(1)"));
  ASSERT_NO_FATAL_FAILURE(Elapse(1000));
  std::vector<std::string> seen = TakeSeen();
  EXPECT_THAT(seen, Contains("OnIncomingCall(2, \"5550100\")"));
  EXPECT_THAT(seen, Contains("PlayFeatureSound(1)"));
  // The second ring is below the memo ring count: the call rings on.
  ASSERT_NO_FATAL_FAILURE(Elapse(3000));
  seen = TakeSeen();
  EXPECT_THAT(seen, Contains("PlayFeatureSound(1)"));
  EXPECT_THAT(seen, Not(Contains("OnLineStateChanged(5)")));
  EXPECT_THAT(LineState(), HasSubstr("rings: 2 of 5\n"));

  // The third ring: the adapter takes the line and answers; the greeting waits 2000 ms.
  ASSERT_NO_FATAL_FAILURE(Elapse(5000));
  ASSERT_TRUE(PumpUntilTraced("OnLineStateChanged(5)"));
  EXPECT_FALSE(logic->IsLineIncoming());
  EXPECT_TRUE(logic->IsSelfLineUsing());
  const std::string state = LineState();
  EXPECT_THAT(state, HasSubstr("line: held by the adapter\n"));
  EXPECT_THAT(state, HasSubstr("call: connected\n"));
  EXPECT_THAT(state, HasSubstr("mode: 2\n"));
  EXPECT_EQ(Outputs(), "outputs on: 7 40");
  ASSERT_NO_FATAL_FAILURE(Elapse(1999));
  EXPECT_THAT(TakeSeen(), Not(Contains("PlayFeatureSound(2)")));
  ASSERT_NO_FATAL_FAILURE(Elapse(1));
  EXPECT_THAT(TakeSeen(), Contains("PlayFeatureSound(2)"));
  const int32_t greeting = observer.lastMusicId();

  // The user interface has played the greeting into the line: only its own end starts the
  // recording, and the line is switched from playback to capture.
  EXPECT_TRUE(logic->PostCommand(PhoneLogicCommand{CommandMusicEnd, greeting + 1}));
  loop.Pump();
  EXPECT_THAT(TakeSeen(), Not(Contains("OnLineRecordingChanged(true)")));
  EXPECT_TRUE(logic->PostCommand(PhoneLogicCommand{CommandMusicEnd, greeting}));
  ASSERT_TRUE(PumpUntilTraced("OnLineRecordingChanged(true)"));
  EXPECT_EQ(Outputs(), "outputs on: 7 21");
  // The message is recorded for the configured 60 s, then the closing sound goes into the line.
  ASSERT_NO_FATAL_FAILURE(Elapse(59999));
  EXPECT_THAT(TakeSeen(), Not(Contains("OnLineRecordingChanged(false)")));
  ASSERT_NO_FATAL_FAILURE(Elapse(1));
  seen = TakeSeen();
  EXPECT_THAT(seen, Contains("OnLineRecordingChanged(false)"));
  EXPECT_THAT(seen, Contains("PlayFeatureSound(4)"));
  const int32_t closing = observer.lastMusicId();
  ASSERT_NE(closing, greeting);
  EXPECT_EQ(Outputs(), "outputs on: 7 40");
  EXPECT_THAT(LineState(), HasSubstr("line: held by the adapter\n"));

  // After the closing sound the adapter lets the line go, which ends line use; the exchange
  // ends the call a moment later.
  EXPECT_TRUE(logic->PostCommand(PhoneLogicCommand{CommandMusicEnd, closing}));
  ASSERT_TRUE(PumpUntilTraced("OnLineStateChanged(1)"));
  EXPECT_FALSE(logic->IsSelfLineUsing());
  EXPECT_FALSE(logic->IsLineIncoming());
  EXPECT_THAT(LineState(), HasSubstr("line: free\n"));
  EXPECT_EQ(Outputs(), "outputs on:");
  ASSERT_NO_FATAL_FAILURE(Elapse(1000));
  EXPECT_THAT(LineState(), HasSubstr("call: none\n"));
  EXPECT_FALSE(logic->IsBusy());
}

}  // namespace
