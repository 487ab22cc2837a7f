/*
 * Checks the notices of added and removed devices, from the text of a datagram to the listener's
 * callback. The listener calls back on its own thread, so Heard collects the changes under a lock
 * and lets the test wait for a number of them. Sending fails while no listener exists, so the
 * tests look before, during and after its life.
 */
#include "platform/devnotice/devnotice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_support.h"

namespace dn = platform::devnotice;
namespace ls = platform::localsock;
using lindro::test::IsolatedFolders;

namespace {

// What a listener heard, from its thread.
class Heard {
 public:
  void Add(dn::Change change) {
    {
      std::lock_guard lock(mutex_);
      changes_.push_back(change);
    }
    added_.notify_all();
  }
  // Waits until `count` changes came; all that came by then.
  std::vector<dn::Change> AtLeast(std::size_t count) {
    std::unique_lock lock(mutex_);
    added_.wait_for(lock, lindro::test::kEventDeadline, [&] { return changes_.size() >= count; });
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<dn::Change> changes_;
};

TEST(DeviceNotice, ReadsOnlyTheTwoChanges) {
  EXPECT_EQ(dn::ChangeOf("add"), dn::Change::kAdded);
  EXPECT_EQ(dn::ChangeOf("remove"), dn::Change::kRemoved);
  // The explicit length 4 keeps the NUL, without which the text would be a plain "add". Only an
  // exact match counts: no other case, no longer word, no trailing byte.
  for (const std::string& other : {std::string(), std::string("change"), std::string("add\n"), std::string("ADD"),
                                   std::string("removed"), std::string("add\0", 4), std::string("bind")})
    EXPECT_EQ(dn::ChangeOf(other), std::nullopt) << other;
}

TEST(DeviceNotice, ReachesTheListenerInOrderAndNothingElseDoes) {
  IsolatedFolders folders;
  EXPECT_FALSE(dn::Announce(dn::Change::kAdded)) << "nobody listens yet";
  // Outside the block, so that it outlives the listener whose thread adds to it.
  Heard heard;
  {
    dn::Listener listener([&](dn::Change change) { heard.Add(change); });
    EXPECT_TRUE(std::filesystem::exists(folders.runtime() / "device-changes"));
    ASSERT_TRUE(ls::SendDatagram(dn::kEndpoint, "change"));
    ASSERT_TRUE(ls::SendDatagram(dn::kEndpoint, std::string(64, 'a')));
    ASSERT_TRUE(dn::Announce(dn::Change::kRemoved));
    // Begins with a valid word but is 26 bytes long; it must be neither cut nor trimmed to
    // "remove".
    ASSERT_TRUE(ls::SendDatagram(dn::kEndpoint, "remove" + std::string(20, ' ')));
    ASSERT_TRUE(dn::Announce(dn::Change::kAdded));
    // kAdded was sent last and order is kept, so anything wrongly taken from the other datagrams
    // would already stand before it in the list.
    EXPECT_EQ(heard.AtLeast(2), (std::vector<dn::Change>{dn::Change::kRemoved, dn::Change::kAdded}));
    EXPECT_THROW(dn::Listener second([](dn::Change) {}), std::system_error) << "one listener at a time";
  }
  EXPECT_FALSE(std::filesystem::exists(folders.runtime() / "device-changes"));
  EXPECT_FALSE(dn::Announce(dn::Change::kRemoved));
}

}  // namespace
