// The player contract both families keep, on the fake sound system and the loop's virtual clock:
// one open at a time, a completion callback on every close of an open file and never after a
// stop, release from anywhere, and a seek that ends only with its own play.
#include <gtest/gtest.h>

#include <set>

#include "media/mci_devices.h"
#include "tests/media/audio_families.h"

namespace {

using platform::msgwin::Millis;
namespace ta = lindro::test::audio;

// Each test runs once for every family in the list below. The base class sets up the fake sound
// system, the directory and the loop before the family is built from them.
template <typename Family>
class PlayerContractTest : public ta::FakeAudioTest {
 protected:
  PlayerContractTest() : family(*fake, dir.path()) {
    ta::MakeTone(dir / "two.wav", 11025, 1, 2.0);
    ta::MakeTone(dir / "one.wav", 11025, 1, 1.0);
  }

  // Opens a fresh player on `file` with a callback counting into `closes`.
  IPlayer* OpenPlayer(const std::string& file, int* closes) {
    // The expected 2000 is the length in milliseconds, so this helper fits "two.wav" and not the
    // one-second file. The counter is written when the file closes and has to outlive the player.
    IPlayer* player = family.MakePlayer();
    EXPECT_EQ(player->Open(true, (dir / file).wstring(), [closes](IPlayer&) { ++*closes; }, 1), 2000);
    return player;
  }

  Family family;
};

using Families = ::testing::Types<ta::MciFamily, ta::PhoneFamily>;
TYPED_TEST_SUITE(PlayerContractTest, Families);

TYPED_TEST(PlayerContractTest, ASecondOpenIsRefusedAndTheFirstFileStays) {
  int closes = 0;
  IPlayer* player = this->OpenPlayer("two.wav", &closes);
  EXPECT_NE(player->id(), 0u);
  // The refused open must leave path, length and the coming play as they were. At 1999 ms the
  // position in whole seconds is still 1, and the end closes the file by itself, so the later
  // Release has nothing to report.
  EXPECT_EQ(player->Open(true, (this->dir / "one.wav").wstring(), nullptr, 1), -1);
  EXPECT_EQ(player->path(), (this->dir / "two.wav").wstring());
  EXPECT_EQ(player->length(), 2000);
  EXPECT_EQ(player->Play(0, 1), 0);
  this->loop.Advance(Millis(1999));
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(player->GetPosition(1000), 1);
  this->loop.Advance(Millis(10));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(player->path().empty());
  player->Release();
  EXPECT_EQ(closes, 1);
}

TYPED_TEST(PlayerContractTest, AStoppedPlayEndsWithoutCallbackUntilTheClose) {
  int closes = 0;
  IPlayer* player = this->OpenPlayer("two.wav", &closes);
  player->Play(0, 1);
  this->loop.Advance(Millis(500));
  // Stop leaves the file open. The callback comes with the first Close; the second Close and the
  // Release find no open file.
  player->Stop();
  this->loop.Advance(Millis(5000));
  EXPECT_EQ(closes, 0);
  player->Close();
  EXPECT_EQ(closes, 1);
  player->Close();
  player->Release();
  EXPECT_EQ(closes, 1);
}

TYPED_TEST(PlayerContractTest, ReleasingAnOpenPlayerFiresOnce) {
  int closes = 0;
  IPlayer* player = this->OpenPlayer("two.wav", &closes);
  player->Play(0, 1);
  this->loop.Advance(Millis(100));
  // Releasing counts as a close. The end that was due at 2000 ms must not reach the player
  // afterwards.
  player->Release();
  EXPECT_EQ(closes, 1);
  this->loop.Advance(Millis(5000));
  EXPECT_EQ(closes, 1);
}

TYPED_TEST(PlayerContractTest, ASeekDuringPlayClosesOnlyAtTheEndOfItsOwnPlay) {
  int closes = 0;
  IPlayer* player = this->OpenPlayer("two.wav", &closes);
  player->Play(0, 1);
  this->loop.Advance(Millis(200));
  // The seek starts a new play with 1000 ms left, so 990 ms later the file is open and at 1010 ms
  // it is closed. An end notice of the interrupted play must not close it early.
  player->Seek(1, 1000);  // from 1000 ms
  this->loop.Advance(Millis(990));
  EXPECT_EQ(closes, 0);
  this->loop.Advance(Millis(20));
  EXPECT_EQ(closes, 1);
  player->Release();
}

TYPED_TEST(PlayerContractTest, APlayerMayReleaseItselfInItsOwnCallback) {
  int closes = 0;
  IPlayer* player = this->family.MakePlayer();
  ASSERT_EQ(player->Open(true, (this->dir / "one.wav").wstring(),
                         [&closes](IPlayer& self) {
                           ++closes;
                           self.Release();
                         },
                         1000),
            1);
  player->Play(0, 1);
  this->loop.Advance(Millis(1100));
  // The callback has already released the player, so the pointer must not be used here.
  EXPECT_EQ(closes, 1);
}

TYPED_TEST(PlayerContractTest, AFileThatCannotBeOpenedGivesMinusOne) {
  IPlayer* player = this->family.MakePlayer();
  EXPECT_EQ(player->Open(true, (this->dir / "none.wav").wstring(), nullptr, 1), -1);
  EXPECT_EQ(player->length(), -1);
  player->Release();
}

TEST(PlayerIds, AreNonZeroAndUniqueInTheRun) {
  platform::msgwin::ManualLoop loop;
  std::set<std::uint32_t> ids;
  for (int i = 0; i < 50; ++i) {
    IPlayer* player = new MciPlayer();
    // Each player is released before the next is made, so an id that is given out again after a
    // release fails the insertion.
    EXPECT_TRUE(ids.insert(player->id()).second);
    player->Release();
  }
  EXPECT_EQ(ids.count(0), 0u);
}

}  // namespace
