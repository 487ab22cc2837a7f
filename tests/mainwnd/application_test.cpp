/*
 * Tests the program's start and end around the main dialog: switches, single-instance lock, data
 * folder checks, saving and exit code. The Startup fixture replaces the outside world with hooks
 * that write to one list of events, so a test compares the whole order of steps. A section
 * registered in the process-wide data store shows when data is saved, and can be made to fail. The
 * start runs in folders of the test's own, and the lock is held or probed from other threads. The
 * last tests call the check that comes before the start and compare its messages word for word.
 */
#include "app/application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/data_store.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/startup_prompt.h"
#include "mainwnd/startup_services.h"
#include "platform/codepage/codepage.h"
#include "platform/localsock/localsock.h"
#include "platform/paths/paths.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using namespace std::chrono_literals;
using lindro::test::IsolatedFolders;

namespace {

// The switches: what HideSplash was at each wait, and at the end.
struct SwitchCase {
  std::vector<std::string> arguments;
  // One entry for each wait expected, so an empty list means that no wait may happen.
  std::vector<bool> hideSplashAtEachWait;
  bool hideSplash;
};

TEST(CommandLineSwitches, WholeArgumentsWithoutRegardToCaseInOrder) {
  const std::vector<SwitchCase> cases = {
      {{}, {}, false},
      {{"/hidesplash"}, {}, true},
      {{"/HIDESPLASH"}, {}, true},
      {{"/HideSplash"}, {}, true},
      {{"/hidesplashx"}, {}, false},
      {{"hidesplash"}, {}, false},
      {{"/hide"}, {}, false},
      {{"/delay"}, {false}, false},
      {{"/Delay", "/DELAY"}, {false, false}, false},
      {{"/delay", "/hidesplash"}, {false}, true},
      {{"/hidesplash", "/delay"}, {true}, true},
      {{"/delay2", "-delay", "delay", "/delay "}, {}, false},
      {{"other", "/delay", "x"}, {false}, false},
  };
  for (const SwitchCase& c : cases) {
    bool hideSplash = false;
    std::vector<bool> atWait;
    // The callback samples hideSplash at the moment of the wait, which shows that switches apply
    // in order: "/hidesplash", "/delay" gives true at the wait, and the reverse order gives false.
    ApplyCommandLineSwitches(c.arguments, hideSplash, [&](std::chrono::milliseconds waited) {
      EXPECT_EQ(waited, 15000ms);
      atWait.push_back(hideSplash);
    });
    std::string name;
    // The brackets make a trailing blank visible, as in "[/delay ]", which is no switch.
    for (const std::string& a : c.arguments) name += "[" + a + "]";
    EXPECT_EQ(atWait, c.hideSplashAtEachWait) << name;
    EXPECT_EQ(hideSplash, c.hideSplash) << name;
  }
}

// A data section of this test, written as one line when saved.
constexpr wchar_t kSection[] = L"StartupTestSection";
// Points to the running fixture's list and is null between tests, so a late save does not write
// into a list that is gone.
std::vector<std::string>* g_events = nullptr;
// The section's saves fail, as on a full disk.
bool g_saveFails = false;

// The store makes the file name from the section's name and "U.DAT".
fs::path SectionFile() { return platform::paths::DataDirectory() / "StartupTestSectionU.DAT"; }

// Other fixtures of this program reset the process-wide store, which forgets every section: each
// test starts from a new store with its own section.
void RegisterTestSection() {
  DataStore::Instance().Reset();
  DataStore::Instance().RegisterSection(
      kSection, 210,
      [](DataStoreRequest& request) {
        // Any operation but saving is refused here, except dropping, which has nothing to do and
        // succeeds.
        if (request.operation != OpSave) return request.operation == OpDrop;
        // Fails before anything is written or noted, so a failed save leaves no "section saved"
        // among the events.
        if (g_saveFails) return false;
        *request.output << "saved";
        if (g_events) g_events->push_back("section saved");
        return true;
      },
      false);
}

class FakeMainDialog : public IMainDialog {
 public:
  FakeMainDialog(std::vector<std::string>& events, std::function<void()> whileRunning)
      : events_(events), whileRunning_(std::move(whileRunning)) {
    SetMainDialogInstance(this);
  }
  // The event marks the moment of destruction, so a test can show that the data was saved before
  // it.
  ~FakeMainDialog() override {
    SetMainDialogInstance(nullptr);
    events_.push_back("dialog destroyed");
  }
  // Returns at once; whileRunning takes the place of all that a user does while the dialog is
  // open.
  int DoModal() override {
    events_.push_back("dialog runs");
    if (whileRunning_) whileRunning_();
    return 1;
  }
  void OnCommand(int32_t commandId) override { events_.push_back("command " + std::to_string(commandId)); }
  void OnEndSession(bool ending) override { events_.push_back(ending ? "session ends" : "session goes on"); }

 private:
  std::vector<std::string>& events_;
  std::function<void()> whileRunning_;
};

// For starts that must not ask or tell anything: either call fails the test.
class NoPrompt : public IStartupPrompt {
 public:
  bool AskYesNo(const std::wstring&, const std::wstring&) override {
    ADD_FAILURE() << "nothing to ask";
    return false;
  }
  void Tell(const std::wstring&, const std::wstring&) override { ADD_FAILURE() << "nothing to tell"; }
};

// Holds the single-instance lock on a thread of its own (another holder, as far as the lock goes).
class OtherHolder {
 public:
  // Returns once the attempt to take the lock is over. Whether it succeeded is for acquired to
  // say, and a test should check that before relying on the lock.
  OtherHolder() {
    thread_ = std::thread([this] {
      std::error_code error;
      auto lock = platform::runtime::NamedLock::TryAcquire(platform::runtime::kSingleInstanceLock, error);
      std::unique_lock guard(mutex_);
      acquired_ = lock.has_value();
      ready_ = true;
      changed_.notify_all();
      // The lock belongs to this thread's function and stays held while it waits here. Returning
      // lets it go.
      changed_.wait(guard, [this] { return done_; });
    });
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return ready_; });
  }
  ~OtherHolder() {
    {
      // Set under the mutex, so the change cannot fall between the thread's check and its wait and
      // leave the join hanging.
      std::lock_guard guard(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // Readable without the mutex: the value is written before ready_, for which the constructor
  // waited, and does not change afterwards.
  bool acquired() const { return acquired_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false, done_ = false, acquired_ = false;
  std::thread thread_;
};

// Whether another thread can take the single-instance lock now.
bool LockFreeForOthers() {
  bool free = false;
  std::thread([&] {
    std::error_code error;
    // The lock taken by the probe is a temporary and is freed at the end of this statement, so
    // asking does not keep it.
    free = platform::runtime::NamedLock::TryAcquire(platform::runtime::kSingleInstanceLock, error).has_value();
  }).join();
  return free;
}

class Startup : public testing::Test {
 protected:
  // A start moves the process to the program's folder, so the old working directory is kept and
  // restored for the tests that follow.
  Startup() : cwd_(fs::current_path()) {
    RegisterTestSection();
    g_events = &events_;
  }
  ~Startup() override {
    // The list is about to be destroyed, so the section must stop pointing to it.
    g_events = nullptr;
    fs::current_path(cwd_);
  }

  // Builds hooks that note their calls in events_. They hold a pointer to the fixture, so they
  // must not be used after the test.
  ApplicationServices Services(std::function<void()> whileRunning = {}) {
    ApplicationServices services;
    services.createMainDialog = [this, whileRunning]() -> std::unique_ptr<IMainDialog> {
      events_.push_back("dialog made");
      return std::make_unique<FakeMainDialog>(events_, whileRunning);
    };
    services.installAccelerators = [this] { events_.push_back("accelerators"); };
    // Noted instead of slept through, as the real delay is 15000 ms.
    services.wait = [this](std::chrono::milliseconds) { events_.push_back("wait"); };
    services.prompt = &prompt_;
    services.sendLocalDatagram = [this](const void* bytes, std::size_t length, uint16_t port) {
      // The bytes are copied with their length, so zero bytes inside a datagram survive.
      datagrams_.emplace_back(static_cast<const char*>(bytes), length);
      ports_.push_back(port);
    };
    return services;
  }

  IsolatedFolders folders_;
  fs::path cwd_;
  NoPrompt prompt_;
  std::vector<std::string> events_;
  std::vector<std::string> datagrams_;
  std::vector<uint16_t> ports_;
};

// What a save ended by a kill left goes once the start holds the single-instance lock; a second
// start, which does not, leaves it to the running instance that may be writing it.
TEST_F(Startup, ASavesTemporaryFileAKillLeftGoesOnlyWithTheSingleInstanceLock) {
  const fs::path saving = folders_.data() / "CallRegister-v150.dat.saving";
  fs::create_directories(folders_.data());
  lindro::test::WriteFileBytes(saving, "half a call log");
  ASSERT_TRUE(fs::exists(saving));
  {
    // Its scope ends before the next start, which can then get the lock.
    OtherHolder other;
    ASSERT_TRUE(other.acquired());
    ApplicationServices services = Services();
    services.interruptedSaves = {saving};
    CLindroApp second;
    // InitInstance returns false after a successful run as well, because the dialog has already
    // been run and closed inside it. ExitCode tells success from failure.
    EXPECT_FALSE(second.InitInstance({}, services));
    EXPECT_TRUE(fs::exists(saving)) << "the running instance may be writing it";
  }
  ApplicationServices services = Services();
  services.interruptedSaves = {saving};
  CLindroApp app;
  EXPECT_FALSE(app.InitInstance({}, services));
  EXPECT_FALSE(fs::exists(saving));
}

TEST_F(Startup, RunsTheDialogAfterTheSwitchesAndSavesBeforeItIsDestroyed) {
  CLindroApp app;
  bool hideSplashWhileRunning = false;
  // Starts at the opposite of what is expected, so a dialog that never ran would fail the check.
  bool lockFreeWhileRunning = true;
  fs::path cwdWhileRunning;
  boost::signals2::scoped_connection saved = DataStore::Instance().AppSaved.connect([this] {
    // Looks at the disk at the very moment of the signal: the file must already be there when
    // others are told that the program's data is saved.
    events_.push_back(fs::exists(SectionFile()) ? "app saved after the file" : "app saved before the file");
  });

  EXPECT_FALSE(app.InitInstance({"/delay", "/hidesplash"}, Services([&] {
    hideSplashWhileRunning = app.HideSplash;
    lockFreeWhileRunning = LockFreeForOthers();
    cwdWhileRunning = fs::current_path();
    EXPECT_TRUE(app.HoldsInstanceLock());
    // Without a change there would be nothing to save at the end, and no "section saved" among the
    // events.
    DataStore::Instance().MarkModified(kSection);
  })));

  EXPECT_EQ(events_, (std::vector<std::string>{"accelerators", "wait", "dialog made", "dialog runs", "section saved",
                                               "app saved after the file", "dialog destroyed"}));
  EXPECT_TRUE(hideSplashWhileRunning);
  EXPECT_FALSE(lockFreeWhileRunning);
  EXPECT_EQ(cwdWhileRunning, platform::paths::AppDirectory());
  EXPECT_EQ(lindro::test::ReadFileBytes(SectionFile()), "saved");
  EXPECT_TRUE(datagrams_.empty());
  EXPECT_EQ(app.ExitCode(), 0);
  // The lock goes with the end of the start-up.
  EXPECT_FALSE(app.HoldsInstanceLock());
  EXPECT_TRUE(LockFreeForOthers());
  EXPECT_EQ(MainDialogInstance(), nullptr);
}

TEST_F(Startup, ASecondStartHandsOverOnceAndRunsNothing) {
  // Holds the lock as a running instance would, which makes the start below the second one.
  OtherHolder running;
  ASSERT_TRUE(running.acquired());
  CLindroApp app;
  EXPECT_FALSE(app.InitInstance({"/delay"}, Services()));

  ASSERT_EQ(datagrams_.size(), 1u);
  // The length is given because the text contains zero bytes; without it the string would end
  // after two bytes.
  EXPECT_EQ(datagrams_[0], std::string("\xD2\x04\x00\x00", 4));
  EXPECT_EQ(ports_[0], platform::localsock::kCommandPort);
  EXPECT_TRUE(events_.empty()) << "no accelerators, no wait, no dialog";
  EXPECT_FALSE(app.HoldsInstanceLock());
  // Handing over counts as success, so the exit code is 0.
  EXPECT_EQ(app.ExitCode(), 0);
}

TEST_F(Startup, AnUnsafeRuntimeFolderIsNamedAsSuch) {
  fs::create_directories(folders_.runtime());
  // Gives mode 0755: everything for the owner, reading and entering for the group and others.
  fs::permissions(folders_.runtime(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  CLindroApp app;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(app.InitInstance({}, Services()));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "Corvel: private folder " + folders_.runtime().string() + ": has mode 0755, expected 0700\n");
  // Unlike a second start, this is a failure. A lock that could not be tried must not be taken for
  // one that another instance holds.
  EXPECT_EQ(app.ExitCode(), 1);
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(datagrams_.empty()) << "no other instance was asked to take over";
}

TEST_F(Startup, ADataFolderOpenToOthersIsSaidOnceAndKeptAsItIs) {
  const fs::path data = folders_.data();
  fs::create_directories(data / "Recording" / "2024");
  fs::create_directories(data / "ShortMsg");
  // The modes are set by chmod after creation, because the umask would take bits away from modes
  // given at creation.
  lindro::test::WriteFileBytes(data / "socket.log", "log");
  ::chmod(data.c_str(), 0755);
  ::chmod((data / "Recording").c_str(), 0700);
  ::chmod((data / "Recording" / "2024").c_str(), 0770);
  ::chmod((data / "ShortMsg").c_str(), 0700);
  ::chmod((data / "socket.log").c_str(), 0644);
  CLindroApp app;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(app.InitInstance({}, Services()));
  const std::string said = testing::internal::GetCapturedStderr();
  // Entries open to others are listed in one line, each with its mode. "Recording" and "ShortMsg"
  // are 0700 and missing from it, yet "2024" is named although its parent is closed.
  EXPECT_EQ(said, "Corvel: other users can reach the data folder: " + data.string() + " (mode 0755), " +
                      (data / "Recording" / "2024").string() + " (mode 0770), " + (data / "socket.log").string() +
                      " (mode 0644); its modes are left as they are\n");
  auto modeOf = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission bits, so that a folder compares equal
    // to 0755.
    return static_cast<unsigned>(st.st_mode & 07777);
  };
  EXPECT_EQ(modeOf(data), 0755u);
  EXPECT_EQ(modeOf(data / "Recording" / "2024"), 0770u);
  EXPECT_EQ(modeOf(data / "socket.log"), 0644u);
  EXPECT_TRUE(std::find(events_.begin(), events_.end(), "dialog made") != events_.end()) << "the program runs";

  // The user's own folder: nothing to say.
  for (const fs::path& path : {data, data / "Recording" / "2024", data / "socket.log"}) ::chmod(path.c_str(), 0700);
  // A new object for a second start in the same folder, with nothing left that others can reach.
  CLindroApp again;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(again.InitInstance({}, Services()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Startup, AFailingMainDialogStillLeavesTheDataSaved) {
  CLindroApp app;
  ApplicationServices services = Services();
  // Marks the data as changed and then throws, so there is something to lose when the dialog
  // cannot be made.
  services.createMainDialog = []() -> std::unique_ptr<IMainDialog> {
    DataStore::Instance().MarkModified(kSection);
    throw std::runtime_error("no display");
  };
  EXPECT_FALSE(app.InitInstance({}, services));
  // The exception does not leave InitInstance: the data is saved, the exit code becomes 1 and the
  // lock is freed.
  EXPECT_EQ(lindro::test::ReadFileBytes(SectionFile()), "saved");
  EXPECT_EQ(app.ExitCode(), 1);
  EXPECT_TRUE(LockFreeForOthers());
}

TEST_F(Startup, SessionEndSavesAndATerminationRequestAlsoEndsTheDialog) {
  CLindroApp app;
  int appSaved = 0;
  boost::signals2::scoped_connection counter = DataStore::Instance().AppSaved.connect([&] { ++appSaved; });

  DataStore::Instance().MarkModified(kSection);
  // Called with no dialog running: asking whether the session may end is enough to save what has
  // changed.
  EXPECT_TRUE(app.OnQueryEndSession());
  EXPECT_EQ(events_, std::vector<std::string>{"section saved"});
  // The session may still go on: nothing is told it has ended.
  EXPECT_EQ(appSaved, 0);

  events_.clear();
  app.InitInstance({}, Services([&] {
    DataStore::Instance().MarkModified(kSection);
    app.OnTerminationRequest();
  }));
  // "section saved" appears once: the termination request saved the data, so the normal end finds
  // nothing changed.
  EXPECT_EQ(events_, (std::vector<std::string>{"accelerators", "dialog made", "dialog runs", "section saved", "session ends",
                                               "dialog destroyed"}));
  // One signal for the whole run, although both the termination request and the end of the dialog
  // pass through saving.
  EXPECT_EQ(appSaved, 1);
}

// Asks what it is told to answer, and keeps what it was asked.
class ScriptedPrompt : public IStartupPrompt {
 public:
  // The answers are functions, so that giving one can also change the situation, such as making
  // room on the disk. They are used up from the front.
  explicit ScriptedPrompt(std::vector<std::function<bool()>> answers) : answers_(std::move(answers)) {}
  bool AskYesNo(const std::wstring& text, const std::wstring& caption) override {
    asked.push_back(caption + L": " + text);
    // Running out fails the test and answers no, which also ends a loop that would keep asking.
    if (answers_.empty()) {
      ADD_FAILURE() << "asked once more than expected";
      return false;
    }
    // Moved out before the erase, which destroys the element, and called after it.
    auto answer = std::move(answers_.front());
    answers_.erase(answers_.begin());
    return answer();
  }
  bool AskYesNoWarning(const std::wstring& text, const std::wstring& caption) override {
    // The prefix in the recorded text shows that the question came as a warning and not as a plain
    // one.
    return AskYesNo(text, L"(warning) " + caption);
  }
  void Tell(const std::wstring&, const std::wstring&) override { ADD_FAILURE() << "nothing to tell"; }
  std::vector<std::wstring> asked;

 private:
  std::vector<std::function<bool()>> answers_;
};

// The disk is full when the program ends: the user is asked, may free space and try again; data
// that stays unsaved is said in the log and the exit code; at a termination request (the session
// ends) nobody is asked.
TEST_F(Startup, DataThatCannotBeSavedAtTheEndIsAskedAboutAndTheExitSaysSo) {
  struct Case {
    const char* what;
    std::vector<std::function<bool()>> answers;
    bool terminated;
    int exitCode;
    bool saved;
  };
  std::vector<Case> cases;
  cases.push_back({"the user frees space and tries again",
                   {[] {
                     g_saveFails = false;
                     return true;
                   }},
                   false,
                   0,
                   true});
  cases.push_back({"the user tries again in vain, then gives up",
                   {[] { return true; }, [] { return false; }},
                   false,
                   CLindroApp::kExitDataNotSaved,
                   false});
  cases.push_back({"the session ends", {}, true, CLindroApp::kExitDataNotSaved, false});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the file of the case before, so that its existence below speaks of this case
    // alone.
    fs::remove(SectionFile());
    // Counted before the answers are moved away, which leaves the vector unusable for counting.
    const size_t questions = c.answers.size();
    ScriptedPrompt prompt(std::move(c.answers));
    CLindroApp app;
    ApplicationServices services = Services([&] {
      DataStore::Instance().MarkModified(kSection);
      // Saving starts to fail while the dialog runs, so the first attempt at the end fails in all
      // three cases.
      g_saveFails = true;
      if (c.terminated) app.OnTerminationRequest();
    });
    services.prompt = &prompt;
    testing::internal::CaptureStderr();
    app.InitInstance({}, services);
    const std::string said = testing::internal::GetCapturedStderr();
    // One question per answer: one when the retry works, two when it fails again, and none when
    // the session ends.
    EXPECT_EQ(prompt.asked.size(), questions);
    // The data folder is named, so that the user knows which folder to make writable.
    const std::string folder = platform::paths::DataDirectory().string();
    for (const std::wstring& question : prompt.asked)
      EXPECT_EQ(question,
                L"(warning) Data not saved: Could not save:\n  StartupTestSection\nThe disk may be full or read-only. "
                L"Free some space on it or make the data folder writable:\n  " +
                    cp::ToWide(folder, cp::kUtf8) +
                    L"\nThen choose Yes to try again. If you choose No, these changes are lost.");
    EXPECT_EQ(fs::exists(SectionFile()), c.saved);
    EXPECT_EQ(app.ExitCode(), c.exitCode);
    const bool logged = said.find("Corvel: the program ends with data it could not save in the data folder " + folder +
                                  ": StartupTestSection\n") != std::string::npos;
    // The line in the log and the lost data go together: it must be there when nothing was saved,
    // and absent after a retry that worked.
    EXPECT_EQ(logged, !c.saved) << said;
    g_saveFails = false;
    // Two cases leave the section changed but unsaved. Saving it now keeps that change out of the
    // next case and of later tests.
    DataStore::Instance().SaveAllModified();
  }
}

// The boxes of the start-up and the end: a question about something that went wrong carries the
// warning icon, any other question none.
class StyleRecorder : public IMessageBoxPresenter {
 public:
  int Show(PromptParent, const std::wstring&, const std::wstring&, uint32_t style) override {
    styles.push_back(style);
    return msgbox::kIdYes;
  }
  std::vector<uint32_t> styles;
};

TEST(MessageBoxPrompt, AQuestionAboutAFailureCarriesTheWarningIcon) {
  // Shared with the message box code, so the recorded styles can still be read after the presenter
  // has been taken out.
  auto boxes = std::make_shared<StyleRecorder>();
  SetMessageBoxPresenter(boxes);
  MessageBoxPrompt prompt;
  EXPECT_TRUE(prompt.AskYesNoWarning(L"Could not save", L"Data not saved"));
  EXPECT_TRUE(prompt.AskYesNo(L"Save a diagnostic file?", L"Corvel"));
  // The presenter is process-wide, so it is removed before the checks; an ASSERT that returns
  // early then leaves nothing behind.
  SetMessageBoxPresenter(nullptr);
  ASSERT_EQ(boxes->styles.size(), 2u);
  // The style packs icon and buttons into separate groups of bits, and the masks compare one group
  // at a time.
  EXPECT_EQ(boxes->styles[0] & msgbox::kIconMask, msgbox::kIconWarning);
  EXPECT_EQ(boxes->styles[1] & msgbox::kIconMask, 0u);
  EXPECT_EQ(boxes->styles[0] & msgbox::kButtonMask, msgbox::kYesNo);
}

}  // namespace

namespace {

// Keeps what it was told.
class TellingPrompt : public IStartupPrompt {
 public:
  bool AskYesNo(const std::wstring&, const std::wstring&) override {
    ADD_FAILURE() << "nothing to ask";
    return false;
  }
  void Tell(const std::wstring& text, const std::wstring& caption) override { told.push_back(caption + L": " + text); }
  std::vector<std::wstring> told;
};

std::wstring Wide(const fs::path& path) { return path.wstring(); }

// A data folder that others could change is not used: the box and standard error name the
// folder, what is wrong and the command that mends it; nothing is read or written in it. One the
// user's alone is used, and what killed writers left in it goes.
TEST(DataFolderCheck, AFolderOtherUsersCouldChangeStopsTheStartInABoxAndOnStandardError) {
  // make spoils a private folder in one way, and text builds the expected message from the
  // folder's real path, which differs in each run.
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const fs::path& data)> make;
    std::function<std::wstring(const fs::path& data)> text;
  };
  const std::wstring end = L"\n\nThe program does not start until the folder is yours alone.";
  // This lambda hides the system call of the same name in the test, which is why the cases write
  // ::chmod.
  auto chmod = [](const fs::path& data) {
    return L"\n\nTo take the other users' write access away, run:\n  chmod -R go-w '" + Wide(data) + L"'";
  };
  const std::wstring moveAway =
      L"\n\nMove away what another user owns or could change (named above), or ask the administrator to.";
  const std::wstring elsewhere = L"\n\nOr keep the data elsewhere: set XDG_DATA_HOME to a folder that is yours alone.";
  const std::vector<Case> cases = {
      {"the data folder writable by the group", false, [](const fs::path& data) { ::chmod(data.c_str(), 0775); },
       [&](const fs::path& data) {
         return L"Other users could change the program's data in " + Wide(data) + L":\n  " + Wide(data) +
                L": writable by other users (mode 0775)" + end + chmod(data);
       }},
      {"a folder in it writable by others", false,
       [](const fs::path& data) {
         fs::create_directories(data / "Cals");
         ::chmod((data / "Cals").c_str(), 0757);
       },
       [&](const fs::path& data) {
         return L"Other users could change the program's data in " + Wide(data) + L":\n  " + Wide(data / "Cals") +
                L": writable by other users (mode 0757)" + end + chmod(data);
       }},
      {"a folder above it that others may write", false,
       [](const fs::path& data) { ::chmod(data.parent_path().c_str(), 0777); },
       [&](const fs::path& data) {
         // The fault lies above the data folder, so the command names the parent and has no -R,
         // which would change everything else below it. This case also gets the advice to keep the
         // data elsewhere.
         return L"Other users could change the program's data in " + Wide(data) + L":\n  " + Wide(data.parent_path()) +
                L": writable by other users (mode 0777)" + end +
                L"\n\nTo take the other users' write access away, run:\n  chmod go-w '" + Wide(data.parent_path()) +
                L"'" + elsewhere;
       }},
      {"a link another user owns, and the data folder owned by another user", true,
       [](const fs::path& data) {
         // The link leads nowhere on purpose: it is the link's own owner that counts. lchown
         // changes the link and does not follow it.
         fs::create_symlink("/nonexistent", data / "smgpc.ini");
         ASSERT_EQ(::lchown((data / "smgpc.ini").c_str(), 65534, 65534), 0);
         ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
       },
       [&](const fs::path& data) {
         return L"Other users could change the program's data in " + Wide(data) + L":\n  " + Wide(data) +
                L": owned by another user (uid 65534)\n  " + Wide(data / "smgpc.ini") +
                L": a link that another user owns or could change" + end + moveAway;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Changing an owner needs root, so for other users this case is passed over and the rest still
    // run.
    if (c.needsRoot && ::geteuid() != 0) {
      std::printf("[  SKIPPED ] %s: only root can give a folder to another user\n", c.name);
      continue;
    }
    IsolatedFolders folders;
    fs::create_directories(folders.data());
    ::chmod(folders.data().c_str(), 0700);
    // The folder starts out as private, so what make does is the one thing wrong with it.
    c.make(folders.data());
    // Counted after the folder was spoiled and compared after the check, to show that the refusal
    // neither adds nor removes an entry.
    const auto before = std::distance(fs::directory_iterator(folders.data()), fs::directory_iterator());
    TellingPrompt prompt;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckDataFolder(&prompt));
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(prompt.told.size(), 1u);
    EXPECT_EQ(prompt.told[0], L"Data folder not used: " + c.text(folders.data()));
    // Standard error carries the same text as the box, in UTF-8 and after the program's prefix, so
    // a start without a display says as much.
    EXPECT_EQ(said,
              "Corvel: " + platform::codepage::ToNarrow(c.text(folders.data()), platform::codepage::kUtf8) + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folders.data()), fs::directory_iterator()), before);
    // Captured to keep the second message out of the test's output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CheckDataFolder(nullptr)) << "without a box it is still refused";
    testing::internal::GetCapturedStderr();
  }
}

TEST(DataFolderCheck, ManyEntriesAreCountedAfterTheFirstTen) {
  std::vector<platform::paths::UnsafeEntry> unsafe;
  // Entries 0 to 12 are 13 in all: 0 to 9 are named and the other 3 are counted.
  for (int i = 0; i < 13; ++i)
    unsafe.push_back({"/d/" + std::to_string(i), platform::paths::UnsafeEntry::Kind::kWritable, 0, 0777});
  const std::wstring text = DataFolderRefusedText("/d", unsafe, false);
  EXPECT_NE(text.find(L"/d/9: writable by other users (mode 0777)\n  and 3 more\n\n"), std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"/d/10:"), std::wstring::npos);
  // A quote in the folder's name cannot end the command's argument.
  const std::vector<platform::paths::UnsafeEntry> quoted = {
      {"/it's", platform::paths::UnsafeEntry::Kind::kWritable, ::geteuid(), 0777}};
  // Within single quotes the shell has no escape, so the quote is written by closing them, adding
  // an escaped quote and opening them again: /it's becomes '/it'\''s'.
  EXPECT_NE(DataFolderRefusedText("/it's", quoted, false).find(L"chmod -R go-w '/it'\\''s'"), std::wstring::npos);
  // The same entry now lies above the data folder, so the command loses its -R but keeps the
  // quoting.
  EXPECT_NE(DataFolderRefusedText("/it's/data", quoted, false).find(L"chmod go-w '/it'\\''s'"), std::wstring::npos)
      << "a folder above it";
}

TEST(DataFolderCheck, AFolderThatIsTheUsersAloneIsUsedAndWhatKilledWritersLeftGoes) {
  IsolatedFolders folders;
  fs::create_directories(folders.data() / "ShortMsg");
  ::chmod(folders.data().c_str(), 0700);
  ::chmod((folders.data() / "ShortMsg").c_str(), 0700);
  // A child that has exited and been waited for leaves a process id that no longer belongs to a
  // running process. _exit skips the exit handlers the child shares with the test program.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The name carries the writer's process id. This writer is gone, so nobody will finish the file
  // and the check removes it.
  const fs::path left = folders.data() / "ShortMsg" / (".msg.dat.new-" + std::to_string(gone) + "-4");
  // The same kind of name with this process's own id: its writer is alive, so the file must stay.
  const fs::path mine = folders.data() / (".SettingsU.DAT.new-" + std::to_string(::getpid()) + "-0");
  const fs::path saving = folders.data() / "CallRegister-v150.dat.saving";
  lindro::test::WriteFileBytes(left, "half");
  lindro::test::WriteFileBytes(mine, "writing");
  lindro::test::WriteFileBytes(saving, "half a call log");
  NoPrompt prompt;
  std::vector<fs::path> interrupted;
  testing::internal::CaptureStderr();
  // The second argument receives the interrupted saves that the check found but left in place. A
  // start passes them on as interruptedSaves.
  EXPECT_TRUE(CheckDataFolder(&prompt, &interrupted));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(mine));
  // Another instance may be saving it: it goes once the start holds the single-instance lock.
  EXPECT_EQ(interrupted, std::vector<fs::path>{saving});
  EXPECT_TRUE(fs::exists(saving));
  // New folders in which the test creates nothing: a data folder that has not been set up yet is
  // no reason to refuse.
  IsolatedFolders fresh;
  EXPECT_TRUE(CheckDataFolder(&prompt)) << "a first start: the folder is made private later";
}

}  // namespace
