/*
 * Exercises the private per-user folder, the named locks kept in it and the Unix socket addresses
 * against the real file system. Environment variables steer the code into temporary folders for
 * the length of a test, so lock files land there too. Where a lock needs a rival, a test uses
 * another thread or starts the helper program, which gets the same environment and so meets the
 * same lock file. The helper's first output line says how its attempt went; closing its input or
 * killing it ends the hold, and the test waits for its end before trying again.
 */
#include "platform/runtime/runtime_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "platform/runtime/named_lock.h"
#include "platform/runtime/unix_address.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace rt = platform::runtime;
using lindro::test::IsolatedFolders;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;

// Handed to posix_spawn, so the helper sees the folder variables in force when it is started.
extern char** environ;

namespace {

// Uses lstat, so a symbolic link is judged itself and not its target. The mask keeps the set-id
// and sticky bits, so a comparison with 0700 fails on those too.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The helper program as a running second process, with its standard input and output as pipes.
class HelperProcess {
 public:
  // Both pipes are close-on-exec, while the copies dup2 makes on 0 and 1 are not. The child thus
  // keeps no copy of in[1]; with one, its read would never end after CloseInput.
  explicit HelperProcess(std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Inserted before the pointers are collected, since an insertion can move the strings.
    args.insert(args.begin(), LINDRO_PLATFORM_TEST_HELPER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only its own ends. With out[1] still open here, ReadLine would block for
    // ever on a child that ended without printing.
    input_ = in[1];
    output_ = out[0];
  }
  // Input is closed before the wait: hold-lock runs until end of file, so waiting first would
  // hang. After an explicit Wait, pid_ is -1 and the child is not waited for twice.
  ~HelperProcess() {
    CloseInput();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) Wait();
  }

  // Blocks until a newline or end of file and drops the newline. A child that ends silently gives
  // an empty string.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(output_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // To be called before Wait: afterwards pid_ is -1, which kill takes to mean every process it may
  // signal.
  void Kill() { ::kill(pid_, SIGKILL); }
  // Returns the raw waitpid status, not the exit code.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

// The line is read before the destructor closes the input and waits, so the child has ended when
// the caller gets the result.
std::string HelperLine(const std::vector<std::string>& args) {
  HelperProcess helper(args);
  return helper.ReadLine();
}

// ---------------------------------------------------------------------------------------------

TEST(RuntimeDirectory, IsCreatedPrivateWhereTheEnvironmentPointsWhateverTheUmask) {
  IsolatedFolders folders;
  ScopedEnv deeper("LINDRO_RUNTIME_DIR", (folders.runtime() / "a" / "b").string());
  // Under this umask a plain mkdir with 0700 would give 0500, so the modes checked below need more
  // than the mkdir argument. The umask belongs to the whole process and is put back before the
  // checks.
  mode_t old = ::umask(0277);
  fs::path dir = rt::RuntimeDirectory();
  fs::path temp = rt::TempDirectory();
  ::umask(old);
  EXPECT_EQ(dir, folders.runtime() / "a" / "b");
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ModeOf(folders.runtime() / "a"), 0700u);
  EXPECT_EQ(temp, dir / "tmp");
  EXPECT_EQ(ModeOf(temp), 0700u);
  // A second call accepts what the first made.
  EXPECT_EQ(rt::RuntimeDirectory(), dir);
}

TEST(RuntimeDirectory, PathFollowsTheVariablesInOrder) {
  struct Case {
    std::optional<std::string> lindro, xdg, cache;
    std::string expected;
  };
  ScopedEnv home("HOME", "/home/ann");
  // A value that is empty or relative counts as absent: in the sixth case "relative/dir" is passed
  // over and "/c/cache/" gives "/c/cache/lindro-runtime". LINDRO_RUNTIME_DIR is used as it is, the
  // others get a subfolder.
  for (const Case& c : {
           Case{"/x/run", "/run/user/5", "/c", "/x/run"},
           Case{"/x/run/", std::nullopt, std::nullopt, "/x/run"},
           Case{std::nullopt, "/run/user/5", "/c", "/run/user/5/lindro"},
           Case{"", "/run/user/5/", std::nullopt, "/run/user/5/lindro"},
           // Never a shared folder: the user's own cache folder.
           Case{std::nullopt, std::nullopt, std::nullopt, "/home/ann/.cache/lindro-runtime"},
           Case{std::nullopt, "relative/dir", "/c/cache/", "/c/cache/lindro-runtime"},
           Case{std::nullopt, std::nullopt, "relative", "/home/ann/.cache/lindro-runtime"},
       }) {
    ScopedEnv lindro("LINDRO_RUNTIME_DIR", c.lindro);
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
    ScopedEnv cache("XDG_CACHE_HOME", c.cache);
    // Paths compare element by element and a trailing slash adds an empty element, so this also
    // checks that "/x/run/" loses its slash.
    EXPECT_EQ(rt::RuntimeDirectoryPath(), fs::path(c.expected));
  }
}

TEST(RuntimeDirectory, WithoutASystemRuntimeFolderAPrivateOneIsMadeInTheCacheFolder) {
  TempDir root;
  ScopedEnv lindro("LINDRO_RUNTIME_DIR", std::nullopt);
  ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").string());
  const fs::path dir = rt::RuntimeDirectory();
  EXPECT_EQ(dir, root / "cache" / "lindro-runtime");
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ModeOf(root / "cache"), 0700u) << "a cache folder the program makes is private too";
  std::error_code error;
  auto lock = rt::NamedLock::TryAcquire("cache-fallback", error);
  EXPECT_TRUE(lock) << error.message();
  EXPECT_TRUE(fs::exists(dir / "cache-fallback.lock"));
}

TEST(RuntimeDirectory, IsRefusedWhenItIsNotAPrivateFolderOfThisUser) {
  TempDir root;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    rt::FolderProblem problem;
  };
  std::vector<Case> cases{
      {"readable by others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0755); },
       rt::FolderProblem::kWrongMode},
      {"writable by the group", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0770); },
       rt::FolderProblem::kWrongMode},
      {"a symbolic link to a private folder",
       [&](const fs::path& p) {
         // The target is a proper 0700 folder, so the link itself is the only ground for refusal.
         fs::create_directory(root / "real");
         ::chmod((root / "real").c_str(), 0700);
         fs::create_directory_symlink(root / "real", p);
       },
       rt::FolderProblem::kNotAFolder},
      {"a file", [](const fs::path& p) { lindro::test::WriteFileBytes(p, "x"); }, rt::FolderProblem::kNotAFolder},
  };
  // Only root can give a folder away with chown; other users get a case that makes nothing and is
  // pointed at "/" below.
  if (::geteuid() == 0)
    cases.push_back({"owned by another user",
                     [](const fs::path& p) {
                       fs::create_directory(p);
                       ::chmod(p.c_str(), 0700);
                       ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                     },
                     rt::FolderProblem::kWrongOwner});
  else
    cases.push_back({"owned by another user", [](const fs::path&) {}, rt::FolderProblem::kWrongOwner});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = root / "runtime";
    // Without root, the root folder stands for a folder of another user.
    if (::geteuid() != 0 && c.problem == rt::FolderProblem::kWrongOwner) dir = "/";
    c.make(dir);
    ScopedEnv env("LINDRO_RUNTIME_DIR", dir.string());
    try {
      rt::RuntimeDirectory();
      ADD_FAILURE() << "accepted";
    } catch (const rt::FolderError& e) {
      EXPECT_EQ(e.problem(), c.problem) << e.what();
      if (std::string(c.name) == "readable by others") {
        EXPECT_EQ(std::string(e.what()), "private folder " + dir.string() + ": has mode 0755, expected 0700");
      }
    }
    // The lock reports the bad folder through the error code instead of throwing. A set error also
    // tells this apart from a lock that is merely busy.
    std::error_code error;
    EXPECT_FALSE(rt::NamedLock::TryAcquire("Corvel-2.0", error));
    EXPECT_TRUE(error) << "a lock is not taken in an unsafe folder";
    // Keeps remove_all away from "/", which stands in for a foreign folder when not run as root.
    if (dir != "/") {
      if (c.problem == rt::FolderProblem::kWrongMode) {
        EXPECT_NE(ModeOf(dir), 0700u) << "the mode was left alone";
      }
      // For the link case this removes the link alone, so its target goes separately. Every case
      // must start with neither path present.
      fs::remove_all(dir);
      fs::remove_all(root / "real");
    }
  }
}

TEST(RuntimeDirectory, TemporaryFilesAreNewPrivateAndUnique) {
  IsolatedFolders folders;
  std::set<fs::path> paths;
  for (int i = 0; i < 3; ++i) {
    rt::TempFile file = rt::CreateTempFile("rec-", ".wav");
    ASSERT_TRUE(file.fd);
    EXPECT_EQ(file.path.parent_path(), rt::TempDirectory());
    EXPECT_EQ(file.path.extension(), ".wav");
    EXPECT_EQ(file.path.filename().string().rfind("rec-", 0), 0u);
    EXPECT_EQ(ModeOf(file.path), 0600u);
    // A set drops duplicates, so a size of three proves three different names.
    paths.insert(file.path);
  }
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_THROW(rt::CreateTempFile("../escape"), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------

TEST(NamedLock, FileNamesKeepSafeCharactersAndEncodeTheRest) {
  EXPECT_EQ(rt::NamedLock::FileName("Corvel-2.0"), "Corvel-2.0.lock");
  // Each encoded byte becomes a percent sign and two hex digits: the colon is %3A, the space %20.
  EXPECT_EQ(rt::NamedLock::FileName("LindroDriverExists:Sim USB"), "LindroDriverExists%3ASim%20USB.lock");
  // Only the leading dot is encoded, the second stays. With the slash encoded as well, the name
  // can neither climb out of the folder nor be a hidden file.
  EXPECT_EQ(rt::NamedLock::FileName("../x"), "%2E.%2Fx.lock");
  EXPECT_EQ(rt::NamedLock::FileName("\xE4\xB8\xAD"), "%E4%B8%AD.lock");
  // An empty result means that no file name can be made; TryAcquire then fails with an error, not
  // as busy.
  EXPECT_EQ(rt::NamedLock::FileName(""), "");
  EXPECT_EQ(rt::NamedLock::FileName(std::string(300, 'a')), "");
  std::error_code error;
  EXPECT_FALSE(rt::NamedLock::TryAcquire("", error));
  EXPECT_TRUE(error);
}

TEST(NamedLock, BelongsToTheThreadThatTookIt) {
  IsolatedFolders folders;
  std::error_code error;
  auto first = rt::NamedLock::TryAcquire("LindroDriverExists:sim", error);
  ASSERT_TRUE(first) << error.message();
  EXPECT_TRUE(fs::exists(folders.runtime() / "LindroDriverExists%3Asim.lock"));
  auto again = rt::NamedLock::TryAcquire("LindroDriverExists:sim", error);
  EXPECT_TRUE(again) << "the holding thread takes it again";

  // The thread's lock is a temporary, released before the join returns, so a successful try leaves
  // nothing held. A busy lock must leave the error code clear.
  auto fromOtherThread = [] {
    std::error_code e;
    bool taken = false;
    std::thread([&] { taken = rt::NamedLock::TryAcquire("LindroDriverExists:sim", e).has_value(); }).join();
    EXPECT_FALSE(e);
    return taken;
  };
  EXPECT_FALSE(fromOtherThread());
  // Two holds by this thread: this release leaves one and other threads stay out; the reset below
  // drops the last and lets them in.
  first->Release();
  EXPECT_FALSE(fromOtherThread()) << "held until the last release";
  again.reset();
  EXPECT_TRUE(fromOtherThread());
  EXPECT_TRUE(rt::NamedLock::TryAcquire("LindroDriverExists:other", error));
}

TEST(NamedLock, KeepsASecondProcessOutUntilTheHolderEnds) {
  IsolatedFolders folders;
  std::error_code error;
  {
    HelperProcess holder({"hold-lock", std::string(rt::kSingleInstanceLock)});
    ASSERT_EQ(holder.ReadLine(), "acquired");
    EXPECT_FALSE(rt::NamedLock::TryAcquire(rt::kSingleInstanceLock, error));
    EXPECT_FALSE(error) << error.message();
    holder.CloseInput();
    // Waiting makes sure the holder has really gone; closing its input only asks it to end, and
    // the next attempt could come too early.
    holder.Wait();
  }
  auto mine = rt::NamedLock::TryAcquire(rt::kSingleInstanceLock, error);
  ASSERT_TRUE(mine) << error.message();
  EXPECT_EQ(HelperLine({"hold-lock", std::string(rt::kSingleInstanceLock)}), "busy");
  mine.reset();

  // A holder that is killed loses the lock with its life.
  HelperProcess holder({"hold-lock", std::string(rt::kSingleInstanceLock)});
  // Reading the line first makes sure the kill hits a process that already holds the lock.
  ASSERT_EQ(holder.ReadLine(), "acquired");
  holder.Kill();
  holder.Wait();
  EXPECT_TRUE(rt::NamedLock::TryAcquire(rt::kSingleInstanceLock, error));
}

}  // namespace

TEST(UnixAddress, HoldsThePathWholeOrNothing) {
  sockaddr_un address;
  socklen_t length = 0;
  ASSERT_TRUE(rt::MakeUnixAddress("/run/user/5/lindro/cmd", address, length));
  EXPECT_EQ(address.sun_family, AF_UNIX);
  EXPECT_STREQ(address.sun_path, "/run/user/5/lindro/cmd");
  // sizeof counts the closing zero byte, so the length is the offset of sun_path plus 22
  // characters plus 1.
  EXPECT_EQ(length, offsetof(sockaddr_un, sun_path) + sizeof "/run/user/5/lindro/cmd");
  // One byte is left for the closing zero, so this length still fits and one more character does
  // not.
  const std::string longest(sizeof address.sun_path - 1, 'a');
  EXPECT_TRUE(rt::MakeUnixAddress(longest, address, length));
  EXPECT_FALSE(rt::MakeUnixAddress(longest + "a", address, length)) << "never cut";
  EXPECT_FALSE(rt::MakeUnixAddress("", address, length));
}
