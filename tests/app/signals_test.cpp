/*
 * Checks which emissions an event bundle passes on to its own Changed signal, that each signal
 * accessor hands back one object, and how a combiner and a shared instance behave. Apart from the
 * instance test, the tests connect lambdas that note what arrives, emit, then compare the notes.
 * Connections to the shared signals are scoped, because those signals outlive a test while the
 * lambdas refer to its locals.
 */
#include "app/signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/singleton.h"

namespace {

// The signals only carry pointers to the managers' records; any distinct address serves here.
int g_records[4];
template <typename T>
T* Fake(int i) {
  // The result may be compared and passed on but not read through, as an int lies behind it. i
  // must stay within 0 to 3.
  return reinterpret_cast<T*>(&g_records[i]);
}

using boost::signals2::scoped_connection;

TEST(Signals, CardEventsRelayAddedAndRemovedOnly) {
  CardEvents events;
  const CardInfo* card = Fake<CardInfo>(0);
  std::vector<const CardInfo*> changed;
  scoped_connection c = events.Changed.connect([&](const CardInfo* p) { changed.push_back(p); });

  events.Added(card);
  // The null must come out of Changed like any other pointer, so a relay may not look into the
  // record.
  events.Removed(nullptr);
  events.Modifying(card);
  events.Modified(card, true);
  EXPECT_EQ(changed, (std::vector<const CardInfo*>{card, nullptr}));
}

TEST(Signals, CategoryAndRecordingRelays) {
  CardClassEvents classes;
  const CardClassInfo* category = Fake<CardClassInfo>(1);
  int classChanges = 0;
  scoped_connection c1 = classes.Changed.connect([&](const CardClassInfo* p) {
    EXPECT_EQ(p, category);
    ++classChanges;
  });
  classes.Added(category);
  classes.Removed(category);
  EXPECT_EQ(classChanges, 2);

  RecordingEvents recordings;
  const Recording* recording = Fake<Recording>(2);
  int recordingChanges = 0;
  scoped_connection c2 = recordings.Changed.connect([&](const Recording*) { ++recordingChanges; });
  recordings.Added(recording);
  recordings.Reserved(recording);
  recordings.Removed(recording);
  recordings.Updated(recording);  // not relayed
  // Added, Reserved and Removed count one each.
  EXPECT_EQ(recordingChanges, 3);

  // The call-log bundle relays nothing by itself.
  CallRegisterEvents calls;
  int callChanges = 0;
  scoped_connection c3 = calls.Changed.connect([&](const CallRegister*) { ++callChanges; });
  const CallRegister* entry = Fake<CallRegister>(3);
  calls.Added(entry);
  calls.Removed(entry);
  EXPECT_EQ(callChanges, 0);
}

TEST(Signals, AccessorsGiveOneObjectEach) {
  EXPECT_EQ(&GetCardEvents(), &GetCardEvents());
  EXPECT_EQ(&GetCardClassEvents(), &GetCardClassEvents());
  EXPECT_EQ(&GetRecordingEvents(), &GetRecordingEvents());
  EXPECT_EQ(&GetCallRegisterEvents(), &GetCallRegisterEvents());
  EXPECT_EQ(&SettingsChangedSignal(), &SettingsChangedSignal());
  // If both accessors shared one static object, a settings change would also reach the
  // data-protection listeners.
  EXPECT_NE(&SettingsChangedSignal(), &DataProtectionChangedSignal());

  std::vector<std::wstring> removed;
  scoped_connection c = SoundFileRemovedSignal().connect([&](const std::wstring& name) { removed.push_back(name); });
  SoundFileRemovedSignal()(L"a.wav");
  EXPECT_EQ(removed, std::vector<std::wstring>{L"a.wav"});
}

TEST(Signals, MixerRelayRepeatsEveryEmission) {
  std::vector<uint32_t> direct, relayed;
  scoped_connection a = MixerChangedSignal().connect([&](IMixer&, uint32_t id) { direct.push_back(id); });
  // Nothing here emits the relay directly, so the ids it delivers can only have come through
  // MixerChangedSignal.
  scoped_connection b = MixerChangedRelay().connect([&](IMixer&, uint32_t id) { relayed.push_back(id); });
  IMixer* mixer = reinterpret_cast<IMixer*>(&direct);  // never dereferenced
  MixerChangedSignal()(*mixer, 7);
  MixerChangedSignal()(*mixer, 9);
  EXPECT_EQ(direct, (std::vector<uint32_t>{7, 9}));
  EXPECT_EQ(relayed, (std::vector<uint32_t>{7, 9}));
}

TEST(Signals, DistributeRequestToAllAsksEverySlotOnce) {
  boost::signals2::signal<uint32_t(int), DistributeRequestToAll<uint32_t>> request;
  EXPECT_FALSE(request(1).has_value());  // no slot

  std::vector<int> asked;
  auto answer = [&](int who, uint32_t value) {
    // The returned lambda outlives the call to answer, so who and value are copied; asked belongs
    // to the test and is shared by reference.
    return [&asked, who, value](int) {
      asked.push_back(who);
      return value;
    };
  };
  request.connect(answer(1, 0));
  EXPECT_FALSE(request(1).has_value());  // only zero answers

  request.connect(answer(2, 5));
  request.connect(answer(3, 8));
  request.connect(answer(4, 0));
  // The emission before left a 1 in the list.
  asked.clear();
  auto result = request(1);
  ASSERT_TRUE(result.has_value());
  // The slots answer 0, 5, 8, 0 and the first non-zero answer wins. A signals2 combiner runs a
  // slot when it reads its result, so returning at the 5 would leave slots 3 and 4 unasked.
  EXPECT_EQ(*result, 5u);
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
}

class Counted : public Singleton<Counted> {
 public:
  // Atomic, since a wrongly built second instance could be counted from another thread.
  static std::atomic<int>& Built() {
    static std::atomic<int> built{0};
    return built;
  }

 private:
  // Lets the base class reach the private constructor.
  friend class Singleton<Counted>;
  Counted() { ++Built(); }
};

TEST(Singleton, OneInstanceEvenForConcurrentFirstCalls) {
  // Sized before the threads start: each writes its own element and the vector never reallocates,
  // so no lock is needed. The joins below come before the first read.
  std::vector<Counted*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = &Counted::Instance(); });
  for (auto& t : threads) t.join();
  for (Counted* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(Counted::Built().load(), 1);
  static_assert(!std::is_copy_constructible_v<Counted>);
}

}  // namespace
