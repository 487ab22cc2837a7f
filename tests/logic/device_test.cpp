/*
 * Checks the phone driver's small value types and its do-nothing device, with no hardware and no
 * phone logic running. The key and switch tests walk tables of inputs and expected results, while
 * the event and device tests compare fresh objects with their neutral values. No state is shared
 * between the tests, so their order does not matter.
 */
#include "logic/driver/device.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "logic/driver/event.h"

using namespace Logic::Phone::Driver;

// Digit codes sit one above their digit, so 1 gives '0' and 10 gives '9'. Having a character does
// not make a dial key: 33 gives 'A' yet is refused.
TEST(DeviceKey, CharactersAndDialKeys) {
  struct Case {
    int32_t code;
    char character;
    bool dial;
  } cases[] = {{1, '0', true},   {10, '9', true},  {11, '*', true}, {12, '#', true}, {13, 'P', true},
               {14, 'P', true},  {37, 'P', true},  {15, 'R', true}, {33, 'A', false}, {36, 'A', false},
               {16, 0, false},   {0, 0, false},    {38, 0, false},  {21, 0, false},  {-1, 0, false}};
  for (const auto& c : cases) {
    DeviceKey key(c.code);
    EXPECT_EQ(key.character(), c.character) << c.code;
    EXPECT_EQ(key.IsDialKey(), c.dial) << c.code;
  }
}

TEST(Event, Defaults) {
  Event e;
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.key.code(), 0);
  EXPECT_EQ(e.key.character(), 0);
  EXPECT_EQ(e.dateTime, EventDateTime{});
  Event on(EventHandsFreeSwitched, true);
  EXPECT_TRUE(on.flag);
  EXPECT_EQ(on.number, "");
  EXPECT_EQ(Event::MakeReset().code, EventReset);
}

// A request changes only the bits in its mask: self capture switched off clears 0x24, so 0x7FF
// becomes 0x7DB.
TEST(DeviceSwitches, ApplyingRequests) {
  struct Case {
    DeviceSwitches request;
    int32_t word;
    int32_t result;
  } cases[] = {
      {DeviceSwitches(), 0x5A5, 0x5A5},                       // empty mask: unchanged
      {SwitchMaskLineCapture, 0x000, 0x021},
      {SwitchMaskLinePlayback, 0x001, 0x013},
      {SwitchMaskSelfCapture.Off(), 0x7FF, 0x7DB},
      {SwitchMaskSelfPlayback, 0x000, 0x018},
      {SwitchMaskBit6.Off(), 0x040, 0x000},
      {DeviceSwitches(10, true), 0x000, 0x400},
      {DeviceSwitches(8, false), 0x1FF, 0x0FF},
      {DeviceSwitches::FromBits(0xFFFF, 0xF800), 0x123, 0x123},  // bits above 10 never reach the word
      {DeviceSwitches(), 0xF800 | 0x3, 0x3},                    // nor do the word's own high bits
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].request.Apply(cases[i].word), cases[i].result) << "case " << i;
  EXPECT_EQ(SwitchMaskLineCapture.value(), 0x21u);
  EXPECT_EQ(SwitchMaskLineCapture.mask(), 0x21u);
  // Bits run from 0 to 10, so 11 is the first refused above the range.
  EXPECT_THROW(DeviceSwitches(11, true), std::out_of_range);
  EXPECT_THROW(DeviceSwitches(-1, true), std::out_of_range);
}

TEST(Dummy, SendsNothingAndReportsFailure) {
  Dummy d;
  EXPECT_FALSE(d.HookOff());
  EXPECT_FALSE(d.HangUp());
  EXPECT_FALSE(d.DialString("123"));
  EXPECT_FALSE(d.Flash(600));
  EXPECT_FALSE(d.SetSwitches(SwitchMaskLineCapture, false));
  EXPECT_FALSE(d.SelectMode(0));
  EXPECT_FALSE(d.SyncClock());
  EXPECT_FALSE(d.Probe());
  EXPECT_FALSE(d.Open());
  // These two report success although every command above fails, so their result does not show
  // that a device is present.
  EXPECT_TRUE(d.QueryState());
  EXPECT_TRUE(d.Rescan());
  EXPECT_EQ(d.GetModelName(), L"");
  EXPECT_EQ(d.GetCapability(), DeviceCapability{});
  EXPECT_EQ(d.GetVolumeRange(), DeviceVolumeRange{});
  EXPECT_EQ(d.GetProtocolProperty(), DeviceProtocolProperty{});
  EXPECT_EQ(d.GetOptionWord(), 0);
  EXPECT_GT(d.GetCreationTime(), 0);
}
