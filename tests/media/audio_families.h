#pragma once
// The two audio families as the tests build them on the fake sound system.
#include "media/mci_devices.h"
#include "tests/platform/audio_test_support.h"

namespace lindro::test::audio {

struct MciFamily {
  MciFamily(platform::msgwin::ManualLoop&, platform::audio::FakeBackend& fake) { fake.AddCard("PCH", "HDA Intel PCH"); }
  IPlayer* MakePlayer() { return new MciPlayer(); }
};

}  // namespace lindro::test::audio
