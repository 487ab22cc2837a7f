#include "mainwnd/rules/main_dialog_timers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/msgwin/manual_loop.h"
#include "shell/main_message_window.h"

namespace mw = platform::msgwin;

namespace {

// Timer 4 on the manual loop with a fake free-space probe.
struct DiskWarningRig {
  explicit DiskWarningRig(int32_t freeMb) : freeMb(freeMb) {
    DiskSpaceWarning::Services services;
    services.query = [this] { return FreeDiskSpace{L"/nowhere/Recording", this->freeMb}; };
    services.thresholdMb = [] { return 500u; };
    services.show = [this](const std::wstring& text, const std::wstring& caption) {
      shown.push_back(text);
      EXPECT_EQ(caption, L"Warning");
      // A tick while the box is open stacks nothing.
      warning->OnTimer();
    };
    warning = std::make_unique<DiskSpaceWarning>(std::move(services));
    window.RegisterTimer(kTimerDiskSpace, [this] { warning->OnTimer(); });
  }
  int32_t freeMb;
  mw::ManualLoop loop;
  MainMessageWindow window{loop};
  std::unique_ptr<DiskSpaceWarning> warning;
  std::vector<std::wstring> shown;
};

TEST(DiskSpaceWarning, WarnsAtEachTickAtOrBelowTheThresholdOneBoxAtATime) {
  struct Case {
    int32_t freeMb;
    size_t warnings;  // at arming and at two ticks of five minutes
  };
  for (const Case c : {Case{499, 3}, Case{500, 3}, Case{501, 0}, Case{INT32_MAX, 0}}) {
    SCOPED_TRACE(c.freeMb);
    DiskWarningRig rig(c.freeMb);
    rig.window.ArmTimer(kTimerDiskSpace, kDiskSpacePeriodMs, true);
    rig.loop.Advance(mw::Millis(kDiskSpacePeriodMs * 2 + 1000));
    EXPECT_EQ(rig.shown.size(), c.warnings);
    EXPECT_FALSE(rig.warning->open());
  }
}

TEST(DiskSpaceWarning, NamesTheFreeMegabytesAndTheMountPoint) {
  EXPECT_EQ(DiskSpaceWarning::Text(499, L"/nowhere/Recording"),
            L"Disk free space warning:\nOnly 499MB left on disk /, please run disk cleaner to free some space");
}

TEST(CallerCardOpener, OpensTheCardOnceAtATimeAndNothingWithoutOne) {
  CallerCardOpener opener;
  int runs = 0;
  const auto* card = reinterpret_cast<const CardInfo*>(&runs);  // only passed through
  CallerCardOpener::Runner runner = [&](const CardInfo& shown) {
    ++runs;
    EXPECT_EQ(&shown, card);
    EXPECT_TRUE(opener.open());
    opener.OnTimer(card, runner);  // a second timer while the card is open
  };
  opener.OnTimer(nullptr, runner);
  opener.OnTimer(card, nullptr);
  EXPECT_EQ(runs, 0);
  opener.OnTimer(card, runner);
  opener.OnTimer(card, runner);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(opener.open());
}

}  // namespace

namespace {

// Timer 22: each failing data is told once, several in one box; names that fail while the box is
// open wait for the next tick.
TEST(SaveFailureNotice, TellsEachFailureOnceOneBoxAtATime) {
  std::vector<std::wstring> shown;
  std::unique_ptr<SaveFailureNotice> notice;
  notice = std::make_unique<SaveFailureNotice>([&](const std::wstring& text, const std::wstring& caption) {
    shown.push_back(text);
    EXPECT_EQ(caption, L"Data not saved");
    if (shown.size() == 1) {
      // The next save fails while the box is open: no second box on top of it.
      notice->Add(L"Settings");
      EXPECT_TRUE(notice->OnTimer()) << "waits for the box";
      EXPECT_TRUE(notice->open());
    }
  });
  EXPECT_FALSE(notice->OnTimer()) << "nothing failed";
  notice->Add(L"CallRegister");
  notice->Add(L"ShortMsg");
  notice->Add(L"CallRegister");
  EXPECT_TRUE(notice->OnTimer()) << "a name came while the box was open";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            L"Could not save:\n  Call log\n  SMS messages\nThe disk may be full or read-only. The program keeps "
            L"these data and tries again at the next save.");
  EXPECT_FALSE(notice->open());
  EXPECT_FALSE(notice->OnTimer()) << "the box has gone: the name that waited is shown, and nothing else waits";
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].find(L"  Program settings\n"), std::wstring(L"Could not save:\n").size());
  EXPECT_FALSE(notice->OnTimer());
  EXPECT_EQ(shown.size(), 2u);
}

// The recordings-folder timer: each folder chosen is told of once, not while busy, one box at a
// time, the next folder at the next tick.
TEST(RecordingFolderNotice, TellsEachFolderOnceWhenNotBusyOneBoxAtATime) {
  std::vector<std::pair<std::wstring, std::wstring>> shown;
  std::unique_ptr<RecordingFolderNotice> notice;
  notice = std::make_unique<RecordingFolderNotice>([&](const std::wstring& chosen, const std::wstring& used) {
    shown.emplace_back(chosen, used);
    if (shown.size() == 1) {
      // Another folder passed over while the box is open waits for it.
      EXPECT_TRUE(notice->Add(L"/srv/other/", L"/data/Recording"));
      EXPECT_TRUE(notice->OnTimer(false));
      EXPECT_TRUE(notice->open());
    }
  });
  EXPECT_FALSE(notice->OnTimer(false)) << "nothing passed over";
  EXPECT_TRUE(notice->Add(L"/srv/team/", L"/data/Recording"));
  EXPECT_FALSE(notice->Add(L"/srv/team/", L"/data/Recording")) << "the same folder again";
  EXPECT_TRUE(notice->OnTimer(true)) << "busy: it waits";
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(notice->OnTimer(false)) << "the other folder came while the box was open";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(std::wstring(L"/srv/team/"), std::wstring(L"/data/Recording")));
  EXPECT_FALSE(notice->OnTimer(false));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].first, L"/srv/other/");
  EXPECT_FALSE(notice->Add(L"/srv/team/", L"/data/Recording")) << "told once in a run";
  EXPECT_FALSE(notice->OnTimer(false));
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
