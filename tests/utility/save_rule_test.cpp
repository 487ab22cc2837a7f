// The program's save and the utility library's Config replace a file by one rule: only a regular
// file (or the link itself) takes the new one; a folder, a device, a FIFO or a socket, at the name
// or where a link the user made there leads, stays as it is and the write fails, saying why. The
// new file takes the mode of the user's own file only, never its set-id, sticky or write-for-others
// bit. One table holds both writers to it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "duvoz/config.h"
#include "duvoz/exception.h"
#include "platform/paths/safe_write.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::FolderNames;
using lindro::test::kOtherUser;
using lindro::test::ReadFileBytes;
using lindro::test::SkipWithoutRoot;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

// What both writers write: the program the bytes themselves, the library its one item.
const std::string kWritten = "[s]\r\nk=v\r\n";

struct Writer {
  const char* name;
  // 0 once the file is written, else the error the writer gave.
  std::function<int(const fs::path&)> write;
};

const Writer kWriters[] = {
    {"the program's save",
     [](const fs::path& path) {
       std::error_code error;
       return platform::paths::WriteFileAtomically(path, kWritten, &error) ? 0 : error.value();
     }},
    {"the library's Config",
     [](const fs::path& path) {
       duvoz::Config config(path.string());
       errno = 0;
       if (config.WriteItem("s", "k", "v") == 0) return 0;
       // The library's own error says why, from errno.
       const duvoz::NativeError why;
       EXPECT_STRNE(why.getMessage(), "") << path;
       return why.getCode();
     }},
};

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// A socket bound at the path, which stays when the descriptor is closed.
bool MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

struct stat LookAt(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

enum class Node { kFifo, kDevice, kSocket, kFolder };

// Makes the node; false when it cannot be made here (said). `real` tells whether the device is a
// node of the test's own, not the link to /dev/null a process that may not make one gets.
bool Make(Node node, const fs::path& path, bool& real) {
  real = true;
  switch (node) {
    case Node::kFifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Node::kDevice:
      if (!lindro::test::MakeDeviceForWrites(path)) return false;
      real = !fs::is_symlink(path);
      return true;
    case Node::kSocket:
      return MakeSocket(path);
    case Node::kFolder:
      return fs::create_directory(path);
  }
  return false;
}

// A device, a FIFO, a socket or a folder, at the name or at the end of the user's own link there:
// each writer fails with the reason (ENXIO, EISDIR for a folder), leaves the node and the link as
// they were and nothing beside them.
TEST(SaveRule, NoWriterReplacesAFolderADeviceAFifoOrASocketAtTheNameOrAtALinksEnd) {
  struct Case {
    const char* name;
    Node node;
    bool viaLink;
    int error;
  };
  const Case cases[] = {
      {"a FIFO at the name", Node::kFifo, false, ENXIO},
      {"a device at the name", Node::kDevice, false, ENXIO},
      {"a socket at the name", Node::kSocket, false, ENXIO},
      {"a folder at the name", Node::kFolder, false, EISDIR},
      {"a FIFO at the end of a link", Node::kFifo, true, ENXIO},
      {"a device at the end of a link", Node::kDevice, true, ENXIO},
      {"a socket at the end of a link", Node::kSocket, true, ENXIO},
  };
  for (const Writer& writer : kWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
      TempDir dir;
      const fs::path name = dir / "app.ini";
      const fs::path nodes = dir / "nodes";
      fs::create_directory(nodes);
      const fs::path node = c.viaLink ? nodes / "there" : name;
      bool real = true;
      ASSERT_TRUE(Make(c.node, node, real));
      if (c.viaLink) fs::create_symlink(node, name);
      const struct stat nameBefore = LookAt(name), nodeBefore = LookAt(node);
      const std::vector<std::string> namesBefore = FolderNames(dir.path()), nodesBefore = FolderNames(nodes);

      const int error = writer.write(name);
      EXPECT_NE(error, 0) << "the write is said to have failed";
      // Where the test may make no device, its link to /dev/null leads the write where nothing
      // can be made at all: it fails, for that reason.
      if (real) {
        EXPECT_EQ(error, c.error) << std::strerror(error);
      }

      const struct stat nameAfter = LookAt(name), nodeAfter = LookAt(node);
      EXPECT_EQ(nameAfter.st_ino, nameBefore.st_ino);
      EXPECT_EQ(nameAfter.st_mode & S_IFMT, nameBefore.st_mode & S_IFMT);
      EXPECT_EQ(nodeAfter.st_ino, nodeBefore.st_ino);
      EXPECT_EQ(nodeAfter.st_mode & S_IFMT, nodeBefore.st_mode & S_IFMT);
      if (c.viaLink) {
        EXPECT_EQ(fs::read_symlink(name), node);
      }
      EXPECT_EQ(FolderNames(dir.path()), namesBefore) << "nothing made beside the name";
      EXPECT_EQ(FolderNames(nodes), nodesBefore) << "nothing made beside the node";
    }
  }
}

// A regular file at the name, or at the end of the user's own link there, is replaced; the new file
// is the writer's own and takes the old file's mode when that is the user's own, less the set-id,
// sticky and write-for-others bits, and otherwise the mode the same writer gives a file where none
// was.
TEST(SaveRule, TheNewFileTakesOnlyTheUsersOwnModeLessSetIdStickyAndWriteForOthers) {
  constexpr mode_t kFresh = 01000000;  // stands for "what the writer gives a new file"
  struct Case {
    const char* name;
    bool otherOwner;  // root only
    bool viaLink;
    mode_t mode;
    mode_t expected;
  };
  const Case cases[] = {
      {"the user's own file shared with its group", false, false, 0640, 0640},
      {"the user's own set-user-id program", false, false, 04755, 0755},
      {"the user's own set-group-id file", false, false, 02770, 0770},
      {"the user's own sticky file, writable by all", false, false, 01666, 0664},
      {"the user's own file, writable by all", false, false, 0666, 0664},
      {"the user's own set-user-id file where the user's link leads", false, true, 04750, 0750},
      {"another user's set-user-id file", true, false, 04755, kFresh},
      {"another user's private file", true, false, 0600, kFresh},
  };
  const ScopedUmask umask(022);
  for (const Writer& writer : kWriters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
      if (c.otherOwner && SkipWithoutRoot(c.name)) continue;
      TempDir dir;
      ASSERT_EQ(writer.write(dir / "fresh.ini"), 0);
      const mode_t fresh = LookAt(dir / "fresh.ini").st_mode & 07777;
      const fs::path name = dir / "app.ini";
      const fs::path file = c.viaLink ? dir / "elsewhere.ini" : name;
      WriteFileBytes(file, "[old]\r\nk=1\r\n");
      if (c.otherOwner) {
        ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
      }
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      if (c.viaLink) fs::create_symlink(file.filename(), name);

      ASSERT_EQ(writer.write(name), 0);
      EXPECT_EQ(ReadFileBytes(file), kWritten);
      if (c.viaLink) {
        EXPECT_TRUE(fs::is_symlink(name)) << "the link stays, its file is replaced";
      }
      const struct stat after = LookAt(file);
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_EQ(after.st_uid, ::geteuid());
      const mode_t expected = c.expected == kFresh ? fresh : c.expected;
      EXPECT_EQ(after.st_mode & 07777, expected) << std::oct << (after.st_mode & 07777) << " for " << expected;
      std::vector<std::string> names = {"app.ini", "fresh.ini"};
      if (c.viaLink) names.push_back("elsewhere.ini");
      std::sort(names.begin(), names.end());
      EXPECT_EQ(FolderNames(dir.path()), names);
    }
  }
}

}  // namespace
