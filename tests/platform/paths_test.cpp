/*
 * Checks how the program's folders are found and how files are written and read, using real files,
 * links, FIFOs and devices. Folder tests feed the lookups either real environment variables or a
 * fake environment. Write tests use the one-call writers or a FileReplacement, where Begin makes a
 * temporary file beside the target, Output takes the contents and Commit puts it in place. They
 * then compare contents, permission bits and the folder's listing, in which a leftover temporary
 * file would appear as an extra name. Read tests expect anything but a regular file to be refused
 * without waiting.
 */
#include "platform/paths/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/paths/batch_write.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"
#include "support/other_user.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
namespace pp = platform::paths;
using lindro::test::FolderNames;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// The returned lookup keeps its own copy of the map, so it outlives the argument. A missing name
// gives nullopt but a name set to "" gives an empty string, a difference the XDG tests depend on.
pp::EnvLookup FakeEnv(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace

TEST(PlatformPaths, OverridesRedirectEveryFolder) {
  TempDir temp;
  ScopedEnv app("LINDRO_APP_DIR", (temp / "app").string());
  ScopedEnv data("LINDRO_DATA_DIR", (temp / "data").string());
  ScopedEnv docs("LINDRO_DOCUMENTS_DIR", (temp / "docs").string());
  EXPECT_EQ(pp::AppDirectory(), temp / "app");
  EXPECT_EQ(pp::DataDirectory(), temp / "data");
  EXPECT_FALSE(fs::exists(temp / "data")) << "the data folder is created by the data-file store";
  EXPECT_EQ(pp::DocumentsDirectory(), temp / "docs");
  // Nothing in the test made this folder, so the lookup itself has to create it, unlike the data
  // folder.
  EXPECT_TRUE(fs::is_directory(temp / "docs"));
}

TEST(PlatformPaths, ProgramFolderIsTheExecutablesFolder) {
  ScopedEnv app("LINDRO_APP_DIR", std::nullopt);
  // On Linux this link leads to the running binary, so the answer depends neither on the working
  // directory nor on how the program was started.
  EXPECT_EQ(pp::AppDirectory(), fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_TRUE(fs::exists(pp::AppDirectory() / fs::read_symlink("/proc/self/exe").filename()));
}

TEST(PlatformPaths, DataHomeFollowsTheXdgRules) {
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}})), "/home/ann/.local/share");
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/srv/data"}})), "/srv/data");
  // A relative value is invalid by the rules and ignored, as is an empty one.
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel/data"}})),
            "/home/ann/.local/share");
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}})), "/home/ann/.local/share");
  // The cache folder follows the same three rules as the data folder: default under HOME, an
  // absolute value wins, a relative one is ignored.
  EXPECT_EQ(pp::CacheHomeFrom(FakeEnv({{"HOME", "/home/ann"}})), "/home/ann/.cache");
  EXPECT_EQ(pp::CacheHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_CACHE_HOME", "/srv/cache"}})), "/srv/cache");
  EXPECT_EQ(pp::CacheHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_CACHE_HOME", "c"}})), "/home/ann/.cache");
  // Without HOME the password database answers.
  EXPECT_FALSE(pp::HomeFrom(FakeEnv({})).empty());
}

TEST(PlatformPaths, DocumentsFolderFromUserDirs) {
  TempDir temp;
  const std::string home = (temp / "home").string();
  const std::string config = (temp / "config").string();
  fs::create_directories(config);
  auto env = FakeEnv({{"HOME", home}, {"XDG_CONFIG_HOME", config}});

  // The home folder is never made on disk, so the lookup must answer from the strings alone.
  EXPECT_EQ(pp::DocumentsFrom(env), fs::path(home) / "Documents") << "no user-dirs.dirs";

  WriteFileBytes(fs::path(config) / "user-dirs.dirs",
                 "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/Papiere und \\\"Briefe\\\"\"\n");
  // The value in the file is $HOME/Papiere und \"Briefe\", so $HOME has to be expanded and the
  // backslashes before the quotes removed. The comment and the desktop entry ahead of it must be
  // passed over.
  EXPECT_EQ(pp::DocumentsFrom(env), fs::path(home) / "Papiere und \"Briefe\"");

  WriteFileBytes(fs::path(config) / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n");
  EXPECT_EQ(pp::DocumentsFrom(env), "/data/docs");

  // The file still says /data/docs here, so /x/docs shows that the variable takes precedence over
  // it.
  auto withVariable = FakeEnv({{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"XDG_DOCUMENTS_DIR", "/x/docs"}});
  EXPECT_EQ(pp::DocumentsFrom(withVariable), "/x/docs");
}

TEST(AtomicWrite, CreatesAndReplacesLeavingNoTemporaryFile) {
  TempDir temp;
  const fs::path file = temp / "smgpc.ini";
  ASSERT_TRUE(pp::WriteFileAtomically(file, "one"));
  EXPECT_EQ(ReadFileBytes(file), "one");
  // 0640 differs from the 0600 that new files get, so the later check can tell kept bits from
  // default ones.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The explicit length, 3 + 1 + 5 = 9, carries the NUL; without it the string would end after
  // "two".
  ASSERT_TRUE(pp::WriteFileAtomically(file, std::string("two\0three", 9)));
  EXPECT_EQ(ReadFileBytes(file), std::string("two\0three", 9));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the old file's permission bits are kept";
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{"smgpc.ini"});
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
  TempDir temp;
  std::error_code error;
  // The missing parent folder is not created on the way; the write just fails.
  EXPECT_FALSE(pp::WriteFileAtomically(temp / "missing" / "a.ini", "x", &error));
  EXPECT_TRUE(error);

  const fs::path locked = temp / "locked.ini";
  WriteFileBytes(locked, "old");
  fs::permissions(locked, fs::perms::owner_read);
  // Root passes over permission bits, so the refusal can be checked only as another user.
  if (::geteuid() != 0) {
    // A rename needs write permission on the folder, not on the file, so it would succeed here.
    // The writer itself has to respect the read-only target.
    EXPECT_FALSE(pp::WriteFileAtomically(locked, "new"));
    EXPECT_EQ(ReadFileBytes(locked), "old");
  }
  EXPECT_FALSE(pp::WriteFileAtomically(temp.path(), "x")) << "a folder is never replaced";
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{"locked.ini"});
}

TEST(AtomicWrite, ALinkKeepsPointingToTheReplacedFile) {
  TempDir temp;
  fs::create_directories(temp / "real");
  WriteFileBytes(temp / "real" / "cfg.ini", "old");
  fs::create_symlink(temp / "real" / "cfg.ini", temp / "link.ini");
  // Renaming onto the link's own name would replace the link with a file, so the writer must
  // follow it and replace cfg.ini where it really lies.
  ASSERT_TRUE(pp::WriteFileAtomically(temp / "link.ini", "new"));
  EXPECT_TRUE(fs::is_symlink(temp / "link.ini"));
  EXPECT_EQ(ReadFileBytes(temp / "real" / "cfg.ini"), "new");
}

TEST(AtomicWrite, NewFilesArePrivateAndACreateNeverReplaces) {
  TempDir temp;
  // This umask alone would leave a file readable by everybody, so the 0600 found below must come
  // from the writer.
  const mode_t old = ::umask(022);
  ASSERT_TRUE(pp::WriteFileAtomically(temp / "a.ini", "a"));
  ::umask(old);
  EXPECT_EQ(fs::status(temp / "a.ini").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // With `replace` off, a taken name fails with file_exists and keeps its contents, while the same
  // options succeed on the free name key.bin.
  const pp::AtomicWriteOptions create{.newFileMode = 0600, .replace = false};
  std::error_code error;
  EXPECT_FALSE(pp::WriteFileAtomically(temp / "a.ini", "other", &error, create));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(ReadFileBytes(temp / "a.ini"), "a");
  ASSERT_TRUE(pp::WriteFileAtomically(temp / "key.bin", "key", &error, create)) << error.message();
  EXPECT_EQ(ReadFileBytes(temp / "key.bin"), "key");
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"a.ini", "key.bin"}));
}

TEST(AtomicWrite, AReplacementKeepsTheTargetsModeOrGivesTheNewOne) {
  TempDir temp;
  WriteFileBytes(temp / "data.dat", "old");
  fs::permissions(temp / "data.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  pp::FileReplacement file;
  // A given suffix makes the temporary name predictable: data.dat is written as data.dat.saving.
  ASSERT_TRUE(file.Begin(temp / "data.dat", nullptr, ".saving"));
  EXPECT_EQ(file.TemporaryPath(), temp / "data.dat.saving");
  file.Output() << "new";
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFileBytes(temp / "data.dat"), "new");
  EXPECT_EQ(fs::status(temp / "data.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  pp::FileReplacement fresh;
  ASSERT_TRUE(fresh.Begin(temp / "fresh.dat"));
  fresh.Output() << "fresh";
  // There is no old file to take the mode from, so the one passed here applies: 0640 is read and
  // write for the owner, read for the group.
  ASSERT_TRUE(fresh.Commit(nullptr, 0640));
  EXPECT_EQ(ReadFileBytes(temp / "fresh.dat"), "fresh");
  EXPECT_EQ(fs::status(temp / "fresh.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // What an earlier run left at the temporary name goes; what is not committed goes too.
  WriteFileBytes(temp / "x.dat.saving", "left");
  {
    // Leaves its scope without a Commit, so its destructor has to remove the temporary file, and
    // x.dat never comes to exist.
    pp::FileReplacement dropped;
    ASSERT_TRUE(dropped.Begin(temp / "x.dat", nullptr, ".saving"));
    // The earlier "left" must be gone before writing starts, or a shorter new text could end in
    // old bytes.
    EXPECT_TRUE(fs::is_empty(temp / "x.dat.saving"));
    dropped.Output() << "never";
  }
  // A folder that is not there takes nothing.
  std::error_code error;
  // Begins again on the object that has already committed data.dat; the failure must not disturb
  // that file.
  EXPECT_FALSE(file.Begin(temp / "missing" / "x.dat", &error, ".saving"));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"data.dat", "fresh.dat"}));
}

// A save replaces only a file. A FIFO or a device at the name, or where a link the user made at it
// leads (a device node's only name may be there), keeps its name: each writer fails, says which
// name on standard error, and leaves nothing beside it.
TEST(AtomicWrite, NeverTakesTheNameOfADeviceOrAFifoNorOfOneAUsersLinkLeadsTo) {
  struct Writer {
    const char* name;
    std::function<bool(const fs::path&, std::error_code*)> write;
  };
  const Writer writers[] = {
      {"the atomic writer",
       [](const fs::path& path, std::error_code* error) { return pp::WriteFileAtomically(path, "new", error); }},
      {"a replacement",
       [](const fs::path& path, std::error_code* error) {
         pp::FileReplacement file;
         if (!file.Begin(path, error, ".saving")) return false;
         file.Output() << "new";
         return file.Commit(error);
       }},
      {"the cache writer", [](const fs::path& path, std::error_code*) { return pp::WriteCacheFile(path, "new"); }},
  };
  // FIFOs come first because the skip for a device that cannot be made ends the whole test, not
  // just the one case; by then the FIFO cases have run.
  for (const bool device : {false, true}) {
    for (const bool throughLink : {true, false}) {
      for (const Writer& writer : writers) {
        SCOPED_TRACE(std::string(device ? "a device" : "a FIFO") +
                     (throughLink ? " where a link leads, " : " at the name, ") + writer.name);
        TempDir temp;
        fs::create_directories(temp / "data");
        fs::create_directories(temp / "elsewhere");
        const fs::path name = temp / "data" / "CallRegister-v150.dat";
        // The node is what must survive: reached through a link it lies in the other folder,
        // otherwise it sits at the name itself.
        const fs::path node = throughLink ? temp / "elsewhere" / "node" : name;
        if (device) {
          if (!lindro::test::MakeDeviceForWrites(node)) GTEST_SKIP() << "no device node can be made here";
        } else {
          ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
        }
        if (throughLink) fs::create_symlink(node, name);
        // stat follows links, so this records the identity of what the name finally leads to, for
        // comparison after the write.
        struct stat before {};
        ASSERT_EQ(::stat(node.c_str(), &before), 0);

        // Captures only around the writer, so that failure messages from the checks below are not
        // swallowed.
        testing::internal::CaptureStderr();
        std::error_code error;
        const bool written = writer.write(name, &error);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(written);
        // The cache writer takes no error argument, so the code is checked only where one was set.
        if (error) {
          EXPECT_EQ(error.value(), ENXIO) << error.message();
        }
        struct stat after {};
        ASSERT_EQ(::stat(node.c_str(), &after), 0) << "the node keeps its name";
        // A file put in place by rename would be a different inode, even under the same name.
        EXPECT_TRUE(pp::SameFile(before, after));
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(fs::is_symlink(name), throughLink) << "the user's link stays";
        // (A process that may not make a node has a link to /dev/null there instead.)
        const bool own = !fs::is_symlink(node);
        if (own) {
          // Only the node may be listed; a temporary file left beside it would add a second name.
          EXPECT_EQ(FolderNames(node.parent_path()), std::vector<std::string>{node.filename().string()});
        }
        // The message must name what the link leads to, not the path the caller passed:
        // ".../elsewhere/node is ", or "/dev/null is " where that link was used instead.
        EXPECT_NE(said.find((own ? node : fs::read_symlink(node)).string() + " is "), std::string::npos) << said;
      }
    }
  }
}

// Whoever can change the folder swaps the new file's name between its making and its writing, or
// between its writing and its rename: the write never reaches another file, and the rename never
// puts another file in place.
TEST(AtomicWrite, ASwappedTemporaryNameLeadsNoWriteElsewhereAndPutsNoOtherFileInPlace) {
  struct Case {
    const char* name;
    bool beforeWriting;  // the swap comes before the contents are written, else just before the commit
    bool link;           // a link to the victim's file is put at the name, else another file
  };
  const Case cases[] = {
      {"a link to the victim's file, before the write", true, true},
      {"a link to the victim's file, before the rename", false, true},
      {"another file, before the write", true, false},
      {"another file, before the rename", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    fs::create_directories(temp / "home");
    WriteFileBytes(temp / "home" / "bashrc", "victim's own\n");
    fs::permissions(temp / "home" / "bashrc",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    WriteFileBytes(temp / "planted", "planted\n");
    WriteFileBytes(temp / "CallRegister-v150.dat", "old log");
    // Moves the real temporary file aside and puts a link or the planted file at its name. The
    // rename keeps the inode, so the writer's open descriptor still leads to the moved file, now
    // visible as "away".
    auto swap = [&](const fs::path& name) {
      const fs::path away = temp / "away";
      fs::rename(name, away);
      if (c.link)
        fs::create_symlink(temp / "home" / "bashrc", name);
      else
        fs::rename(temp / "planted", name);
    };
    pp::FileReplacement file;
    ASSERT_TRUE(file.Begin(temp / "CallRegister-v150.dat", nullptr, ".saving"));
    if (c.beforeWriting) swap(file.TemporaryPath());
    file.Output() << "new log";
    if (!c.beforeWriting) swap(file.TemporaryPath());
    std::error_code error;
    EXPECT_FALSE(file.Commit(&error));
    // Commit must notice that the name no longer leads to the file it wrote, and report that
    // rather than rename whatever is there.
    EXPECT_EQ(error.value(), ESTALE);
    EXPECT_EQ(ReadFileBytes(temp / "home" / "bashrc"), "victim's own\n");
    EXPECT_EQ(ReadFileBytes(temp / "CallRegister-v150.dat"), "old log");
    EXPECT_EQ(ReadFileBytes(temp / "away"), "new log") << "written through its descriptor";
    // symlink_status looks at the link itself instead of following it, so this finds whatever was
    // put at the name.
    EXPECT_TRUE(fs::exists(fs::symlink_status(temp / "CallRegister-v150.dat.saving")))
        << "what was put there is not the writer's to remove";
  }
}

TEST(FileIo, WriteAllDeliversEveryByteOrReportsTheFailure) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // More than a pipe holds: the writer is held up until the reader takes the rest.
  std::string bytes(3 << 20, '\0');
  // Stepping by 7 runs through all 256 byte values before repeating, so NULs and high bytes are
  // sent too, and a lost stretch leaves the result shorter.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::string received;
  // Has to run before the write starts: with nobody reading, the writer would wait forever once
  // the pipe is full.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_TRUE(pp::WriteAll(pipe[1], bytes));
  ::close(pipe[1]);
  // The reader stops when read returns 0, which happens only after the write end has been closed;
  // joining before that close would hang.
  reader.join();
  ::close(pipe[0]);
  EXPECT_EQ(received, bytes);

  // On Linux this device answers every write with ENOSPC, which gives a failure without filling a
  // disk.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  errno = 0;
  EXPECT_FALSE(pp::WriteAll(full, "x"));
  EXPECT_EQ(errno, ENOSPC);
  ::close(full);
}

TEST(FileIo, PrivateFoldersAreMadeLevelByLevelAndExistingOnesLeftAlone) {
  TempDir temp;
  fs::create_directory(temp / "mine");
  fs::permissions(temp / "mine", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const mode_t old = ::umask(022);
  std::error_code error;
  // The trailing slash adds an empty last element to the path, which must not be taken for one
  // more folder to make.
  EXPECT_TRUE(pp::MakePrivateFolders(temp / "mine" / "a" / "b/", &error)) << error.message();
  EXPECT_TRUE(pp::MakePrivateFolders(temp / "mine" / "a" / "b", &error)) << "an existing folder is fine";
  ::umask(old);
  // With the umask of 022 a plain mkdir would give 0755, so 0700 on both new levels shows that
  // each is made private.
  EXPECT_EQ(fs::status(temp / "mine" / "a").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp / "mine" / "a" / "b").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp / "mine").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec)
      << "the user's own mode stays";

  WriteFileBytes(temp / "file", "x");
  // A regular file stands where a folder is needed, so no folder can be made beneath it.
  EXPECT_FALSE(pp::MakePrivateFolders(temp / "file" / "sub", &error));
  EXPECT_TRUE(error);
}

TEST(FileIo, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir temp;
  WriteFileBytes(temp / "ten", "0123456789");
  WriteFileBytes(temp / "empty", "");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_symlink(temp / "ten", temp / "link");
  struct Case {
    fs::path path;
    // The limit is inclusive: ten bytes pass with 10 and fail with 9, where nothing is returned
    // rather than the first nine.
    std::size_t limit;
    bool read;
    std::string bytes;
  } cases[] = {
      {temp / "ten", 10, true, "0123456789"},
      {temp / "ten", 9, false, ""},
      {temp / "empty", 0, true, ""},
      {temp / "link", 100, true, "0123456789"},
      {temp / "fifo", 100, false, ""},  // opened without waiting for a writer
      {"/dev/zero", 100, false, ""},
      {"/dev/null", 100, false, ""},
      {temp.path(), 100, false, ""},
      {temp / "missing", 100, false, ""},
  };
  for (const Case& c : cases) {
    lindro::test::HangGuard guard("a read of " + c.path.string() + " waited");
    // Filled beforehand, so that each refused read must also empty the string; the caller cannot
    // mistake old bytes for the file's.
    std::string bytes = "left over";
    EXPECT_EQ(pp::ReadRegularFile(c.path, c.limit, bytes), c.read) << c.path;
    EXPECT_EQ(bytes, c.bytes) << c.path;
  }
}

// What a reader meets at a name: only a regular file is opened, and nothing else makes it wait.
TEST(FileIo, OnlyRegularFilesOpenAndNothingWaits) {
  TempDir temp;
  WriteFileBytes(temp / "ten", "0123456789");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_symlink(temp / "ten", temp / "link");
  fs::create_symlink(temp / "fifo", temp / "link to fifo");
  fs::create_symlink("/dev/zero", temp / "link to zero");
  struct Case {
    fs::path path;
    pp::ReadOptions options;
    int error;  // 0: opened
  } cases[] = {
      {temp / "ten", {}, 0},
      {temp / "link", {}, 0},
      {temp / "link", {.noFollow = true}, ELOOP},
      {temp / "ten", {.maxBytes = 10}, 0},
      {temp / "ten", {.maxBytes = 9}, EFBIG},
      {temp / "fifo", {}, ENXIO},
      {temp / "link to fifo", {}, ENXIO},
      {temp / "link to zero", {}, ENXIO},
      {"/dev/zero", {}, ENXIO},
      {"/dev/null", {}, ENXIO},
      {temp.path(), {}, EISDIR},
      {temp / "missing", {}, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    lindro::test::HangGuard guard("an open of " + c.path.string() + " waited");
    struct stat info {};
    // Cleared for each case, so an error found after a failed open was set by that open.
    errno = 0;
    const int fd = pp::OpenRegularFile(c.path, c.options, &info);
    // A successful open counts as 0 whatever errno holds, since calls that succeed may still
    // change it.
    EXPECT_EQ(fd < 0 ? errno : 0, c.error);
    if (fd < 0) continue;
    // Every case that opens leads to "ten", directly or through the link, hence ten bytes.
    EXPECT_EQ(info.st_size, 10);
    // A non-blocking open is the usual way not to wait at a FIFO, but the flag must not stay on
    // the descriptor handed out.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "what reads it later need not know";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);

    // The same path and options must open through the stream class as well, and give the whole
    // contents.
    pp::InputFile in(c.path, c.options);
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "0123456789");
  }
  // A name in a folder's descriptor.
  const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::string bytes;
  // The bare name is looked up in the folder's descriptor, so the working directory plays no part.
  EXPECT_TRUE(pp::ReadRegularFile("ten", 100, bytes, {.folder = folder}));
  EXPECT_EQ(bytes, "0123456789");
  {
    lindro::test::HangGuard guard("a read of the FIFO in a folder's descriptor waited");
    EXPECT_FALSE(pp::ReadRegularFile("fifo", 100, bytes, {.folder = folder}));
    EXPECT_EQ(errno, ENXIO);
  }
  ::close(folder);
}

TEST(FileIo, AnInputFileReadsSeeksAndFailsAsAFileStreamDoes) {
  TempDir temp;
  std::string text;
  // Comes to 168890 bytes, which leaves room for the seek to 100000 further down.
  for (int i = 0; i < 30000; ++i) text += std::to_string(i) + "\n";  // more than one buffer
  WriteFileBytes(temp / "lines", text);
  pp::InputFile in(temp / "lines");
  ASSERT_TRUE(in);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "0");
  // "0" and its newline are two bytes; the position must count what was consumed, not what was
  // read ahead into the buffer.
  EXPECT_EQ(in.tellg(), 2);
  // The last line, "29999" with its newline, is six bytes long.
  in.seekg(-6, std::ios::end);
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "29999");
  // Reaching the end sets eof and fail but not bad, which is kept for real read errors.
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.bad());
  // Needed before the seek: a stream in the failed state does not move.
  in.clear();
  in.seekg(0);
  std::string all(text.size(), '\0');
  ASSERT_TRUE(in.read(all.data(), static_cast<std::streamsize>(all.size())));
  EXPECT_EQ(all, text);
  in.seekg(100000);
  char c = 0;
  // Taking one byte moves the position to 100001, and the step back of 1 returns to 100000, so
  // relative seeks also start from the consumed position.
  EXPECT_TRUE(in.get(c));
  EXPECT_EQ(in.tellg(), 100001);
  EXPECT_EQ(text[100000], c);
  in.seekg(-1, std::ios::cur);
  EXPECT_EQ(in.tellg(), 100000);

  pp::InputFile fifo("/dev/zero");
  EXPECT_FALSE(fifo);
  EXPECT_FALSE(fifo.is_open());
  // The stream keeps the reason for a failed open, so callers need not read errno in time.
  EXPECT_EQ(fifo.Error(), ENXIO);
  pp::InputFile missing(temp / "missing");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Error(), ENOENT);

  // A read refused turns the stream bad: this process's memory reads as a regular file whose
  // first page, never mapped, fails with EIO.
  pp::InputFile broken("/proc/self/mem");
  // The open succeeds because the failure comes only with the first read, at offset 0.
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken.get(c));
  EXPECT_TRUE(broken.bad());
}
