// The simulated adapter's line model, driven with explicit times.
#include "phone_line.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace phonesim;

namespace phonesim {
inline void PrintTo(const Message& message, std::ostream* out) {
  *out << "(" << message.type << ", " << message.parameter << ")";
}
}  // namespace phonesim

namespace {

using Messages = std::vector<Message>;


// 5 January 2024, 12:34:56 local time.
std::time_t FixedWallClock() {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 12;
  t.tm_min = 34;
  t.tm_sec = 56;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class PhoneLineTest : public ::testing::Test {
 protected:
  PhoneLineTest() : line([] { return FixedWallClock(); }) {
    line.Start(0);
    line.TakeMessages();
  }

  int Send(int command, const std::vector<uint8_t>& data = {}, Millis at = 0) {
    return line.Command(command, data.empty() ? nullptr : data.data(), static_cast<int>(data.size()), at);
  }
  int SendText(int command, const std::string& text, Millis at = 0) {
    return line.Command(command, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), at);
  }
  // What the adapter posts by the time given.
  Messages At(Millis now) {
    line.RunDue(now);
    return line.TakeMessages();
  }
  std::string CallId() {
    char buffer[64] = {};
    if (!line.ReadCallId(buffer)) return "(none)";
    return std::string(buffer, strnlen(buffer, 64));
  }
  std::string CallerName() {
    char buffer[32] = {};
    if (!line.ReadCallerName(buffer)) return "(none)";
    return std::string(buffer, strnlen(buffer, 32));
  }

  PhoneLine line;
};

TEST(PhoneLine, ReportsItselfWhenStarted) {
  PhoneLine line;
  EXPECT_EQ(line.Command(9, nullptr, 0, 0), 0);  // not running yet
  line.SetHardwareType(3);
  line.Start(0);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kAttached, 3}}));
}

TEST_F(PhoneLineTest, AnswersCommands) {
  EXPECT_EQ(Send(9), 1);
  EXPECT_EQ(Send(30), 1);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kStateReport, kReportIdle}, {kHardwareTypeAnswer, 1}}));
  for (int command : {2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 19, 21, 22, 23, 37, 38, 40, 41}) EXPECT_EQ(Send(command), 1) << command;
  EXPECT_EQ(Send(99), 0);
  EXPECT_EQ(line.Command(14, nullptr, 3, 0), 0);     // data missing
  EXPECT_EQ(line.Command(9, nullptr, -1, 0), 0);     // bad length
  EXPECT_EQ(Send(4, {1, 2}), 0);                     // a flash is one byte
  EXPECT_EQ(Send(20, {24, 13, 1, 0, 0, 0}), 0);      // month 13
  EXPECT_EQ(Send(20, {24, 1, 1, 0, 0, 0}), 1);
  EXPECT_EQ(Send(20, {1, 1, 0, 0, 0}), 1);
}

TEST_F(PhoneLineTest, AdapterTakesAndReleasesTheLine) {
  EXPECT_EQ(Send(0, {}, 0), 1);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kLineTaken, 0}}));
  EXPECT_EQ(line.StateReport(), kReportLineHeld);
  EXPECT_EQ(line.call(), PhoneLine::Call::kDialTone);
  EXPECT_EQ(Send(1, {}, 100), 1);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kLineReleased, 0}}));
  // The exchange ends the call once the line stays free for the release delay.
  EXPECT_EQ(At(1099), Messages{});
  EXPECT_EQ(At(1100), (Messages{{kLineIdle, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kNone);
  EXPECT_EQ(line.StateReport(), kReportIdle);
  // Releasing a line the adapter does not hold reports nothing.
  EXPECT_EQ(Send(1, {}, 2000), 1);
  EXPECT_EQ(At(5000), Messages{});
}

// The adapter's hands-free key takes the line and lets it go by itself; with the handset off hook
// the speaker joins the call and leaves it while the handset keeps the line; an answer the adapter
// gives by itself is taken over on the speaker.
TEST_F(PhoneLineTest, TheHandsFreeKeyTakesAndLeavesTheLine) {
  line.PressKey(kKeyHandsFree, 0);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kKey, kKeyHandsFree}, {kLineTaken, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kDialTone);
  line.PressKey(kKeyHandsFree, 100);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kKey, kKeyHandsFree}, {kLineReleased, 0}}));
  EXPECT_EQ(At(1100), (Messages{{kLineIdle, 0}}));

  line.LiftHandset(2000);
  line.PressKey(kKeyHandsFree, 2100);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kHandsetLifted, 0}, {kKey, kKeyHandsFree}, {kLineTaken, 0}}));
  line.ReplaceHandset(2200);  // the call goes on over the speaker
  EXPECT_TRUE(line.adapterHoldsLine());
  line.LiftHandset(2300);
  line.PressKey(kKeyHandsFree, 2400);  // the speaker joins
  line.PressKey(kKeyHandsFree, 2500);  // and leaves: the handset keeps the line, nothing is released
  EXPECT_EQ(
      line.TakeMessages(),
      (Messages{
          {kHandsetReplaced, 0}, {kHandsetLifted, 0}, {kKey, kKeyHandsFree}, {kLineTaken, 0}, {kKey, kKeyHandsFree}}));
  EXPECT_FALSE(line.adapterHoldsLine());
  line.ReplaceHandset(2600);
  EXPECT_EQ(At(3600), (Messages{{kHandsetReplaced, 0}, {kLineIdle, 0}}));

  // The adapter answers a call by itself; its hands-free key takes the call over, then hangs up.
  line.Ring("5551234", "", 4, 10000);
  Send(0, {}, 10500);
  Send(23, {}, 10500);
  line.TakeMessages();
  line.PressKey(kKeyHandsFree, 11000);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kKey, kKeyHandsFree}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kConnected);
  line.PressKey(kKeyHandsFree, 12000);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kKey, kKeyHandsFree}, {kLineReleased, 0}}));
}

// The adapter letting go while the handset is still off hook leaves the line to the handset: no
// release is reported.
TEST_F(PhoneLineTest, HangingUpLeavesTheLineToTheHandset) {
  Send(0);
  line.LiftHandset(100);
  line.TakeMessages();
  Send(1, {}, 200);
  EXPECT_EQ(line.TakeMessages(), Messages{});
  EXPECT_FALSE(line.adapterHoldsLine());
  EXPECT_EQ(line.StateReport(), kReportHandsetOffHook);
}

TEST_F(PhoneLineTest, IncomingCallRingsWithCallerIdBetweenTheFirstAndSecondRing) {
  line.Ring("5551234", "Alice", 3, 0);
  EXPECT_EQ(At(0), (Messages{{kRing, 0}}));
  EXPECT_EQ(CallId(), "(none)");
  EXPECT_EQ(At(1999), Messages{});
  EXPECT_EQ(At(2000), (Messages{{kCallerId, 0}}));
  EXPECT_EQ(CallId(), "01051234" "5551234");
  EXPECT_EQ(CallerName(), "Alice");
  EXPECT_EQ(At(4999), Messages{});
  EXPECT_EQ(At(5000), (Messages{{kRing, 0}}));
  EXPECT_EQ(At(10000), (Messages{{kRing, 0}}));
  EXPECT_EQ(line.ringsDone(), 3);
  EXPECT_EQ(line.call(), PhoneLine::Call::kRinging);
  // After the silence of the last ring the caller has given up.
  EXPECT_EQ(At(15000), Messages{});
  EXPECT_EQ(line.call(), PhoneLine::Call::kNone);
  // Caller ID stays readable.
  EXPECT_EQ(CallId(), "01051234" "5551234");
}

TEST_F(PhoneLineTest, CallerIdWithoutANameOrNumber) {
  line.Ring("", "", 2, 0);
  EXPECT_EQ(At(20000), (Messages{{kRing, 0}, {kRing, 0}}));
  EXPECT_EQ(CallId(), "(none)");
  line.Ring("42", "", 1, 30000, std::string("12312359"));
  EXPECT_EQ(At(40000), (Messages{{kRing, 0}, {kCallerId, 0}}));
  EXPECT_EQ(CallId(), "12312359" "42");
  EXPECT_EQ(CallerName(), "(none)");
}

TEST_F(PhoneLineTest, CallerIdIsDatedByTheAdaptersClock) {
  // The program set the adapter's clock to 24 December 2030, 18:00:00.
  EXPECT_EQ(Send(20, {30, 12, 24, 18, 0, 0}), 1);
  line.Ring("7", "", 1, 0);
  At(5000);
  EXPECT_EQ(CallId(), "12241800" "7");
}

TEST_F(PhoneLineTest, RingIsRefusedWhileTheLineIsBusyOrForBadInput) {
  line.LiftHandset(0);
  EXPECT_THROW(line.Ring("1", "", 1, 0), Refused);
  line.ReplaceHandset(0);
  EXPECT_THROW(line.Ring("1", "", 1, 500), Refused);  // the exchange has not released yet
  At(1000);
  EXPECT_THROW(line.Ring("1", "", 0, 1000), Refused);
  EXPECT_THROW(line.Ring("1", "", 100, 1000), Refused);
  EXPECT_THROW(line.Ring(std::string(56, '1'), "", 1, 1000), Refused);
  EXPECT_THROW(line.Ring("12 34", "", 1, 1000), Refused);
  EXPECT_THROW(line.Ring("1", std::string(32, 'x'), 1, 1000), Refused);
  EXPECT_THROW(line.Ring("1", "", 1, 1000, std::string("1231235")), Refused);
  line.Ring(std::string(55, '1'), std::string(31, 'x'), 1, 1000);
  At(5000);
  EXPECT_EQ(CallId(), "01051234" + std::string(55, '1'));
  EXPECT_EQ(CallerName(), std::string(31, 'x'));
  EXPECT_THROW(line.Ring("1", "", 1, 5000), Refused);  // still ringing
}

TEST_F(PhoneLineTest, HandsetAnswersAndTheCallerHangsUp) {
  line.Ring("5551234", "Alice", 4, 0);
  At(2000);
  line.LiftHandset(3000);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kHandsetLifted, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kConnected);
  EXPECT_EQ(line.StateReport(), kReportHandsetOffHook);
  EXPECT_EQ(At(30000), Messages{});  // no more rings
  line.FarEndHangsUp(30000);
  EXPECT_EQ(At(30999), Messages{});
  EXPECT_EQ(At(31000), (Messages{{kPeerHangUp, 0}}));
  line.ReplaceHandset(32000);
  EXPECT_EQ(At(33000), (Messages{{kHandsetReplaced, 0}, {kLineIdle, 0}}));
  EXPECT_THROW(line.ReplaceHandset(34000), Refused);
}

TEST_F(PhoneLineTest, AdapterAnswersARingingCall) {
  line.Ring("5551234", "", 4, 0);
  At(0);
  EXPECT_EQ(Send(23, {}, 100), 1);
  EXPECT_EQ(Send(0, {}, 200), 1);
  EXPECT_EQ(line.call(), PhoneLine::Call::kConnected);
  EXPECT_EQ(At(20000), (Messages{{kLineTaken, 0}}));
}

TEST_F(PhoneLineTest, CallerGivesUpBeforeAnyoneAnswers) {
  line.Ring("5551234", "", 4, 0);
  At(0);
  line.FarEndHangsUp(1000);
  EXPECT_EQ(At(30000), Messages{});
  EXPECT_EQ(line.call(), PhoneLine::Call::kNone);
  EXPECT_THROW(line.FarEndHangsUp(30000), Refused);
}

TEST_F(PhoneLineTest, DialledCallAndWhatTheFarEndDoes) {
  struct Case {
    FarEndPlan plan;
    PhoneLine::Call after;
    Millis peerHangUpAt;  // 0: none
  } cases[] = {
      {FarEndPlan::kAnswer, PhoneLine::Call::kConnected, 0},
      {FarEndPlan::kBusy, PhoneLine::Call::kBusy, 3600 + 1000},
      {FarEndPlan::kNoAnswer, PhoneLine::Call::kFarEndGone, 3600 + 30000 + 1000},
      {FarEndPlan::kWait, PhoneLine::Call::kRingBack, 0},
  };
  for (const Case& c : cases) {
    PhoneLine line;
    line.Start(0);
    line.SetFarEndPlan(c.plan);
    line.Command(0, nullptr, 0, 0);
    const std::string digits = "123";
    EXPECT_EQ(line.Command(14, reinterpret_cast<const uint8_t*>(digits.data()), 3, 0), 1);
    line.TakeMessages();
    // Three digits of 100 ms tone and 100 ms pause.
    line.RunDue(599);
    EXPECT_EQ(line.TakeMessages(), Messages{});
    line.RunDue(600);
    EXPECT_EQ(line.TakeMessages(), (Messages{{kDialEnd, 0}}));
    EXPECT_EQ(line.dialled(), "123");
    EXPECT_EQ(line.call(), PhoneLine::Call::kDialling);
    // No further digit for 3 s: the far end rings.
    line.RunDue(3599);
    EXPECT_EQ(line.call(), PhoneLine::Call::kDialling);
    line.RunDue(3600);
    line.RunDue(100000);
    EXPECT_EQ(line.call(), c.after) << ToString(c.plan);
    EXPECT_EQ(line.number(), "123");
    const Messages expected = c.peerHangUpAt ? Messages{{kPeerHangUp, 0}} : Messages{};
    EXPECT_EQ(line.TakeMessages(), expected) << ToString(c.plan);
  }
}

TEST_F(PhoneLineTest, FarEndCommandsActOnTheDialledCall) {
  line.SetFarEndPlan(FarEndPlan::kWait);
  EXPECT_THROW(line.FarEndAnswers(0), Refused);
  line.LiftHandset(0);
  line.PressKey(5, 100);
  line.PressKey(kKeyHash, 200);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kHandsetLifted, 0}, {kDigitDialled, 5}, {kDigitDialled, kKeyHash}}));
  EXPECT_EQ(line.dialled(), "5#");
  line.FarEndAnswers(300);
  EXPECT_EQ(line.call(), PhoneLine::Call::kConnected);
  EXPECT_THROW(line.FarEndBusy(400), Refused);
  line.FarEndHangsUp(500);
  EXPECT_EQ(At(1500), (Messages{{kPeerHangUp, 0}}));
}

TEST_F(PhoneLineTest, DialCommandsQueueAndNeedTheLine) {
  EXPECT_EQ(SendText(14, "1"), 0);  // the line is free
  Send(0);
  line.TakeMessages();
  EXPECT_EQ(SendText(14, "1", 0), 1);
  EXPECT_EQ(SendText(14, "2P3", 0), 1);
  EXPECT_EQ(At(200), (Messages{{kDialEnd, 0}}));
  EXPECT_EQ(At(1599), Messages{});
  EXPECT_EQ(At(1600), (Messages{{kDialEnd, 0}}));  // 200 + 200 + 1000 pause + 200
  EXPECT_EQ(line.dialled(), "123");
  EXPECT_EQ(line.SetDtmfTiming(50, 50), true);
  EXPECT_EQ(line.SetDtmfTiming(0, 50), false);
  EXPECT_EQ(SendText(14, "45", 2000), 1);
  EXPECT_EQ(At(2200), (Messages{{kDialEnd, 0}}));
}

TEST_F(PhoneLineTest, KeysAreDialledOnlyWhileTheLineIsHeld) {
  line.PressKey(1, 0);
  line.PressKey(kKeyRecord, 0);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kKey, 1}, {kKey, kKeyRecord}}));
  line.LiftHandset(0);
  line.PressKey(1, 0);
  line.PressKey(kKeyStop, 0);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kHandsetLifted, 0}, {kDigitDialled, 1}, {kKey, kKeyStop}}));
  EXPECT_THROW(line.PressKey(256, 0), Refused);
}

TEST_F(PhoneLineTest, ShortOnHookIsAHookFlashAndTheCallGoesOn) {
  line.Ring("5551234", "", 4, 0);
  line.LiftHandset(1000);
  line.TakeMessages();
  line.FlashHandset(300, 2000);
  EXPECT_EQ(At(2299), (Messages{{kHandsetReplaced, 0}}));
  EXPECT_EQ(At(2300), (Messages{{kHandsetLifted, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kConnected);
  EXPECT_NE(line.Describe().find("flashes: 1"), std::string::npos);
  // A long one ends the call.
  line.FlashHandset(2000, 3000);
  EXPECT_EQ(At(5000), (Messages{{kHandsetReplaced, 0}, {kLineIdle, 0}, {kHandsetLifted, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kDialTone);
  EXPECT_THROW(line.FlashHandset(0, 6000), Refused);
}

TEST_F(PhoneLineTest, AdapterFlashOpensTheLineForTheGivenUnits) {
  EXPECT_EQ(Send(4, {12}), 1);  // nothing to flash on a free line
  EXPECT_EQ(line.TakeMessages(), Messages{});
  Send(0);
  line.TakeMessages();
  EXPECT_EQ(Send(4, {12}, 1000), 1);  // 12 units: 93 ms
  EXPECT_EQ(At(1092), (Messages{{kLineReleased, 0}}));
  EXPECT_EQ(At(1093), (Messages{{kLineTaken, 0}, {kDialEnd, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kDialTone);
}

// A flash as long as the release delay (the program's full flash of a second, 128 units) ends the
// call, and the line comes back with a new dial tone; a shorter one is a recall within the call.
TEST_F(PhoneLineTest, AFlashAsLongAsTheReleaseDelayEndsTheCall) {
  Send(0);
  SendText(14, "5551234", 100);
  At(20000);  // the far end answers by itself
  ASSERT_EQ(line.call(), PhoneLine::Call::kConnected);
  line.TakeMessages();
  EXPECT_EQ(Send(4, {64}, 21000), 1);  // 499 ms: a recall
  EXPECT_EQ(At(21499), (Messages{{kLineReleased, 0}, {kLineTaken, 0}, {kDialEnd, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kConnected);
  EXPECT_EQ(Send(4, {128}, 22000), 1);  // 998 ms
  EXPECT_EQ(At(22997), (Messages{{kLineReleased, 0}}));
  EXPECT_EQ(At(22998), (Messages{{kLineIdle, 0}, {kLineTaken, 0}, {kDialEnd, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kDialTone);
  EXPECT_EQ(line.dialled(), "");
  // The handset's line likewise, reported as the handset's.
  Send(1, {}, 23000);
  line.LiftHandset(25000);
  line.TakeMessages();
  EXPECT_EQ(Send(4, {128}, 26000), 1);
  EXPECT_EQ(At(26998), (Messages{{kHandsetReplaced, 0}, {kLineIdle, 0}, {kHandsetLifted, 0}, {kDialEnd, 0}}));
  EXPECT_EQ(line.call(), PhoneLine::Call::kDialTone);
}

TEST_F(PhoneLineTest, UnpluggedAdapterIsSilentAndLetsGoOfTheLine) {
  Send(0);
  line.TakeMessages();
  line.Unplug(1000);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kDetached, 0}}));
  EXPECT_FALSE(line.adapterHoldsLine());
  EXPECT_EQ(Send(9), 0);
  EXPECT_EQ(At(3000), Messages{});  // the exchange releases the line: nobody hears of it
  line.Ring("1", "", 1, 5000);  // the line still rings; nobody hears of it
  EXPECT_EQ(At(10000), Messages{});
  EXPECT_THROW(line.Unplug(10000), Refused);
  line.Plug(11000);
  EXPECT_EQ(line.TakeMessages(), (Messages{{kAttached, 1}}));
  EXPECT_THROW(line.Plug(11000), Refused);
  EXPECT_EQ(Send(9), 1);
}

TEST_F(PhoneLineTest, SwitchTenCarriesTheLinePlaybackOutput) {
  const auto outputs = [&] {
    const std::string state = line.Describe();
    const size_t start = state.find("outputs on:");
    return state.substr(start, state.find('\n', start) - start);
  };
  EXPECT_EQ(Send(21), 1);
  EXPECT_EQ(outputs(), "outputs on: 21");
  EXPECT_EQ(Send(7), 1);
  EXPECT_EQ(outputs(), "outputs on: 7 21 40");
  EXPECT_EQ(Send(41), 1);
  EXPECT_EQ(outputs(), "outputs on: 7 21");
  EXPECT_EQ(Send(40), 1);
  EXPECT_EQ(Send(8), 1);
  EXPECT_EQ(outputs(), "outputs on: 21");
}

TEST_F(PhoneLineTest, DescribesTheLine) {
  line.Ring("5551234", "Alice", 2, 0);
  At(0);
  const std::string state = line.Describe();
  for (const char* text : {"adapter: plugged, hardware type 1\n", "handset: on hook\n", "line: free\n", "call: ringing\n",
                           "direction: incoming\n", "rings: 1 of 2\n", "number: 5551234\n"})
    EXPECT_NE(state.find(text), std::string::npos) << text << " in\n" << state;
}

// The history says what the line carried, each at its time: a tester holds a program's call log
// against it.
TEST_F(PhoneLineTest, KeepsAHistoryOfWhatTheLineCarried) {
  line.Ring("5551234", "Alice", 2, 0);
  At(2000);
  line.LiftHandset(3000);
  line.PressKey(5, 3100);
  line.ReplaceHandset(4000);
  At(5000);
  line.Unplug(6000);
  line.Ring("", "", 1, 6500);  // nobody hears this one
  At(12000);
  line.Plug(12000);
  EXPECT_EQ(Send(0, {}, 12500), 1);
  EXPECT_EQ(SendText(14, "12", 14000), 1);
  At(14400);
  EXPECT_EQ(Send(4, {128}, 15000), 1);
  At(16000);
  EXPECT_EQ(Send(1, {}, 17000), 1);
  At(18000);
  EXPECT_EQ(line.TakeHistory(),
            "0 ring 5551234 2\n0 burst\n2000 caller-id 5551234\n3000 lift\n3000 holders handset\n3000 answered\n"
            "3100 key 5\n4000 replace\n4000 holders none\n5000 freed\n6000 unplugged\n6500 ring - 1\n11500 gave-up\n"
            "12000 plugged\n12500 hook-off\n12500 holders adapter\n12500 taken\n14000 dialling 12\n14400 dial "
            "12\n15000 flash 998 adapter\n"
            "15998 freed\n15998 taken\n17000 hang-up\n17000 holders none\n18000 freed\n");
  EXPECT_EQ(line.TakeHistory(), "");
}

}  // namespace
