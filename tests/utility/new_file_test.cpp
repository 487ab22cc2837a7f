// The library's own way of replacing a file, step by step: whoever can change the folder swaps
// the new file's name between its making and its writing, or between its writing and its rename;
// and a link at the file's name is followed only when the user could have made it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/fileio.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using duvoz::detail::NewFile;
using lindro::test::FolderNames;
using lindro::test::kForeignLinkCases;
using lindro::test::kOtherUser;
using lindro::test::ReadFileBytes;
using lindro::test::SkipWithoutRoot;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

bool Write(const NewFile& file, const std::string& bytes) {
  return ::write(file.Descriptor(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(NewFile, ASwappedTemporaryNameLeadsNoWriteElsewhereAndPutsNoOtherFileInPlace) {
  struct Case {
    const char* name;
    bool beforeWriting;  // the swap comes between the making and the writing, else before the rename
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
    const fs::path shared = temp / "shared";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    fs::create_directories(temp / "elsewhere");
    WriteFileBytes(temp / "elsewhere" / "system.conf", "the administrator's own\n");
    WriteFileBytes(shared / "planted", "planted\n");
    WriteFileBytes(shared / "quick.ini", "[a]\r\nk=old\r\n");
    const auto swap = [&](const fs::path& name) {
      fs::rename(name, shared / "away");
      if (c.link)
        fs::create_symlink(temp / "elsewhere" / "system.conf", name);
      else
        fs::rename(shared / "planted", name);
    };

    NewFile file;
    ASSERT_TRUE(file.Make((shared / "quick.ini").string()));
    const fs::path made = file.TemporaryPath();
    // Others may change the shared folder: the new file lies in a folder of the user's own there.
    EXPECT_EQ(made.parent_path().parent_path(), shared);
    EXPECT_EQ(fs::status(made.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    if (c.beforeWriting) swap(made);
    ASSERT_TRUE(Write(file, "[a]\r\nk=new\r\n"));
    if (!c.beforeWriting) swap(made);
    EXPECT_FALSE(file.PutInPlace());

    EXPECT_EQ(ReadFileBytes(temp / "elsewhere" / "system.conf"), "the administrator's own\n");
    EXPECT_EQ(ReadFileBytes(shared / "quick.ini"), "[a]\r\nk=old\r\n");
    EXPECT_FALSE(fs::is_symlink(shared / "quick.ini"));
    EXPECT_EQ(ReadFileBytes(shared / "away"), "[a]\r\nk=new\r\n") << "written through its descriptor";
    EXPECT_TRUE(fs::exists(fs::symlink_status(made))) << "what was put there is not the library's to remove";
  }
}

// In a folder others may change the new file is made in a folder of the user's own beside the old
// one: a write puts it in place and leaves nothing else behind, whether it wrote or failed.
TEST(NewFile, AWriteInAFolderOthersMayChangeLeavesNoFolderOfItsOwn) {
  TempDir temp;
  const fs::path shared = temp / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 0777);
  ASSERT_TRUE(duvoz::detail::ReplaceFile((shared / "quick.ini").string(), "[a]\r\nk=1\r\n"));
  ASSERT_TRUE(duvoz::detail::ReplaceFile((shared / "quick.ini").string(), "[a]\r\nk=2\r\n"));
  EXPECT_EQ(ReadFileBytes(shared / "quick.ini"), "[a]\r\nk=2\r\n");
  EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"quick.ini"});
  {
    NewFile file;
    ASSERT_TRUE(file.Make((shared / "quick.ini").string()));
    ASSERT_TRUE(Write(file, "[a]\r\nk=3\r\n"));
    // Dropped before it is put in place.
  }
  EXPECT_EQ(ReadFileBytes(shared / "quick.ini"), "[a]\r\nk=2\r\n");
  EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"quick.ini"});
}

// A FIFO at the name, or at the end of the user's own link there, keeps its name and the write
// fails with ENXIO, leaving no new file: one there before the making is refused by it, one that
// comes before the rename (where a file was, or nothing) by the rename.
TEST(NewFile, AFifoAtTheNameStaysWhetherItWasThereOrCameBeforeTheRename) {
  struct Case {
    const char* name;
    bool beforeMaking;  // the FIFO is there when the file is made, else it comes after
    bool fileBefore;    // a regular file is where the FIFO comes, else nothing
    bool viaLink;       // the name is the user's own link, and the FIFO is at its end
  };
  const Case cases[] = {
      {"there before the making", true, false, false},
      {"at the link's end before the making", true, false, true},
      {"in place of the old file before the rename", false, true, false},
      {"where nothing was, before the rename", false, false, false},
      {"in place of the file the user's link leads to, before the rename", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const fs::path folder = temp / "shared", elsewhere = temp / "elsewhere";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    const fs::path node = c.viaLink ? elsewhere / "real.ini" : folder / "quick.ini";
    if (c.viaLink) fs::create_symlink(node, folder / "quick.ini");
    if (c.fileBefore) WriteFileBytes(node, "[a]\r\nk=old\r\n");
    if (c.beforeMaking) {
      ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
    }

    NewFile file;
    errno = 0;
    if (c.beforeMaking) {
      EXPECT_FALSE(file.Make((folder / "quick.ini").string())) << "nothing is made beside it";
    } else {
      ASSERT_TRUE(file.Make((folder / "quick.ini").string()));
      ASSERT_TRUE(Write(file, "[a]\r\nk=new\r\n"));
      fs::remove(node);
      ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
      EXPECT_FALSE(file.PutInPlace());
    }
    EXPECT_EQ(errno, ENXIO) << std::strerror(errno);

    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(node)));
    EXPECT_EQ(fs::is_symlink(folder / "quick.ini"), c.viaLink);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"quick.ini"}) << "no new file left";
    EXPECT_EQ(FolderNames(elsewhere), c.viaLink ? std::vector<std::string>{"real.ini"} : std::vector<std::string>{});
  }
}

TEST(NewFile, ALinkAtTheNameIsFollowedOnlyWhenTheUserCouldHaveMadeIt) {
  for (const auto& c : kForeignLinkCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    TempDir temp;
    const fs::path shared = temp / "shared";
    fs::create_directories(shared);
    fs::create_directories(temp / "elsewhere");
    WriteFileBytes(temp / "elsewhere" / "system.conf", "the administrator's own\n");
    fs::create_symlink(temp / "elsewhere" / "system.conf", shared / "quick.ini");
    if (c.needsRoot) {
      ASSERT_EQ(::lchown((shared / "quick.ini").c_str(), kOtherUser, kOtherUser), 0);
    }
    ::chmod(shared.c_str(), c.folderMode);
    EXPECT_FALSE(duvoz::detail::ReplaceFile((shared / "quick.ini").string(), "[a]\r\n"));
    EXPECT_EQ(ReadFileBytes(temp / "elsewhere" / "system.conf"), "the administrator's own\n");
    EXPECT_TRUE(fs::is_symlink(shared / "quick.ini"));
    EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"quick.ini"});
    EXPECT_EQ(FolderNames(temp / "elsewhere"), std::vector<std::string>{"system.conf"});
  }

  // The user's own, in a folder nobody else may change: its file is replaced and it stays a link;
  // in a sticky folder too.
  for (const mode_t mode : {0700, 01777}) {
    TempDir temp;
    fs::create_directories(temp / "shared");
    WriteFileBytes(temp / "real.ini", "[a]\r\nk=1\r\n");
    fs::create_symlink(temp / "real.ini", temp / "shared" / "quick.ini");
    ::chmod((temp / "shared").c_str(), mode);
    ASSERT_TRUE(duvoz::detail::ReplaceFile((temp / "shared" / "quick.ini").string(), "[a]\r\nk=2\r\n"));
    EXPECT_TRUE(fs::is_symlink(temp / "shared" / "quick.ini"));
    EXPECT_EQ(ReadFileBytes(temp / "real.ini"), "[a]\r\nk=2\r\n");
  }
}

}  // namespace
