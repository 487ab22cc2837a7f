/*
 * Checks both halves of crash reporting: a crash leaves a report behind, and a later start offers
 * to keep or delete it. The first half runs a helper program that crashes on purpose and reads
 * what it left; the second plants a report and answers the question through a scripted prompt.
 * Both meet at PendingCrashReportPath, which lies in the test's own folders, so IsolatedFolders
 * has to be set up before a helper runs or a report is written.
 */
#include "app/crash_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup_prompt.h"
#include "platform/paths/paths.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lindro::test::ChildProcess;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the helper until the crash ends it; the wait status.
std::optional<int> Crash(const std::string& how) {
  ChildProcess helper({LINDRO_CRASH_HELPER, how});
  // The status is empty if the helper is still running after 60 seconds.
  return helper.Wait(60s);
}

TEST(CrashReport, AFatalSignalLeavesAPrivateReportAndStillEndsTheProcess) {
  struct Case {
    std::string how;
    int signal;
  };
  // The overflow ends in SIGSEGV too, as the stack runs into memory it may not touch. A handler
  // can report that only from a stack of its own, since the crashed one has no room left.
  for (const Case& c : std::vector<Case>{{"segv", SIGSEGV}, {"abort", SIGABRT}, {"overflow", SIGSEGV}, {"thread", SIGSEGV}}) {
    IsolatedFolders folders;
    EXPECT_TRUE(lindro::test::KilledBy(Crash(c.how), c.signal)) << c.how;

    const fs::path report = PendingCrashReportPath();
    EXPECT_EQ(report, folders.data() / "Corvel.dmp");
    const std::string text = ReadFileBytes(report);
    EXPECT_TRUE(Contains(text, "signal: " + std::to_string(c.signal) + " (")) << c.how << "\n" << text;
    EXPECT_TRUE(Contains(text, "\nbacktrace:\n")) << c.how;
    // The frames name the program they are in.
    EXPECT_TRUE(Contains(text, "mainwnd_crash_helper(")) << c.how << "\n" << text;
    EXPECT_TRUE(Contains(text, "\nmemory map:\n")) << c.how;
    // Only a memory fault has an address to report; abort has none.
    if (c.signal == SIGSEGV) {
      EXPECT_TRUE(Contains(text, "address: 0x")) << c.how;
    }
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    // The mask drops the file type: a regular file's 0100600 becomes 0600, readable and writable
    // by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.how;
    // Nothing else is left in the data folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folders.data()), fs::directory_iterator()), 1) << c.how;
  }
}

TEST(CrashReport, ANewerCrashReplacesAReportNobodyAnswered) {
  IsolatedFolders folders;
  EXPECT_TRUE(lindro::test::KilledBy(Crash("segv"), SIGSEGV));
  EXPECT_TRUE(lindro::test::KilledBy(Crash("abort"), SIGABRT));
  EXPECT_TRUE(Contains(ReadFileBytes(PendingCrashReportPath()), "signal: 6 ("));
}

// Gives one fixed answer and records what it was shown. Questions and messages share the captions
// list, so a single caption there means a single box.
class ScriptedPrompt : public IStartupPrompt {
 public:
  explicit ScriptedPrompt(bool keep) : keep_(keep) {}
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override {
    asked.push_back(text);
    captions.push_back(caption);
    return keep_;
  }
  void Tell(const std::wstring& text, const std::wstring& caption) override {
    told.push_back(text);
    captions.push_back(caption);
  }
  std::vector<std::wstring> asked, told, captions;

 private:
  bool keep_;
};

void LeaveReport(const std::string& text, time_t when) {
  const fs::path report = PendingCrashReportPath();
  fs::create_directories(report.parent_path());
  lindro::test::WriteFileBytes(report, text);
  // Access time, then modification time. Setting them gives the report a known crash time, from
  // which the kept file's name is made.
  utimbuf times{when, when};
  ::utime(report.c_str(), &times);
}

// Uses the local zone, so the expected name is right wherever the test runs. In UTC, 1700000000
// gives 20231114-221320.
std::string LocalStamp(time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

TEST(CrashReport, NothingIsAskedWithoutAReport) {
  IsolatedFolders folders;
  ScriptedPrompt prompt(true);
  EXPECT_EQ(OfferCrashReport(prompt), CrashReportOutcome::kNone);
  EXPECT_TRUE(prompt.asked.empty());
  EXPECT_TRUE(prompt.told.empty());
}

TEST(CrashReport, NoDeletesTheReportWithoutAnotherMessage) {
  IsolatedFolders folders;
  LeaveReport("report", 1700000000);
  ScriptedPrompt prompt(false);
  EXPECT_EQ(OfferCrashReport(prompt), CrashReportOutcome::kDeleted);
  EXPECT_EQ(prompt.asked, std::vector<std::wstring>{
                              L"Something bad happened in your program, would you like to save a diagnostic file?"});
  EXPECT_EQ(prompt.captions, std::vector<std::wstring>{L"Corvel"});
  EXPECT_TRUE(prompt.told.empty());
  EXPECT_FALSE(fs::exists(PendingCrashReportPath()));
}

TEST(CrashReport, YesKeepsEachReportUnderTheTimeOfItsCrash) {
  IsolatedFolders folders;
  const time_t when = 1700000000;
  const fs::path first = folders.data() / ("Corvel-" + LocalStamp(when) + ".dmp");
  const fs::path second = folders.data() / ("Corvel-" + LocalStamp(when) + "-2.dmp");

  LeaveReport("first", when);
  ScriptedPrompt prompt(true);
  EXPECT_EQ(OfferCrashReport(prompt), CrashReportOutcome::kKept);
  EXPECT_EQ(ReadFileBytes(first), "first");
  EXPECT_FALSE(fs::exists(PendingCrashReportPath()));
  ASSERT_EQ(prompt.told.size(), 1u);
  EXPECT_EQ(prompt.told[0], L"Saved dump file to '" + first.wstring() + L"'");

  // A second crash in the same second never replaces the kept one.
  LeaveReport("second", when);
  // Same time, same name: the second report has to move on to the suffix -2.
  EXPECT_EQ(OfferCrashReport(prompt), CrashReportOutcome::kKept);
  EXPECT_EQ(ReadFileBytes(first), "first");
  EXPECT_EQ(ReadFileBytes(second), "second");
}

}  // namespace
