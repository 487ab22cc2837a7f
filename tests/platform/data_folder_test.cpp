// The data folder is the user's alone: links another user could have made are never written
// through (by the atomic writer, the ini writer, the batch writer and the cache writer), a folder
// others could change is found, and temporary files a killed writer left are found and removed.
#include "platform/paths/data_folder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "platform/ini/ini.h"
#include "platform/paths/batch_write.h"
#include "platform/paths/safe_write.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace pp = platform::paths;
using lindro::test::FolderNames;
using lindro::test::kOtherUser;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::SkipWithoutRoot;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// lchown changes the link itself, where chown would follow it and give away the file it points to.
// Only root may do this, so the cases that call it are marked needsRoot. The assertion ends this
// helper only, so the calling test goes on after a failure.
void GiveToOtherUser(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path; }

// chmod sets exactly these bits, whatever the umask took away when the file or folder was made, so
// the layouts do not depend on the machine's settings. It follows links, so it is called here on
// real files and folders.
void Mode(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

// A data folder of the test's own, with a file of the victim's outside it.
class Folders {
 public:
  // All three folders are set to 0700, so that a case starts with nothing another user can reach,
  // and a finding comes from what the case itself changes.
  Folders() : env_("LINDRO_DATA_DIR", (temp_ / "data").string()) {
    fs::create_directories(data());
    fs::create_directories(outside());
    Mode(temp_.path(), 0700);
    Mode(data(), 0700);
    Mode(outside(), 0700);
    WriteFileBytes(victim(), "victim's own\n");
  }
  fs::path data() const { return temp_ / "data"; }
  fs::path outside() const { return temp_ / "outside"; }
  fs::path victim() const { return outside() / "bashrc"; }

 private:
  // Must stay declared before env_: members are initialised in this order, and the value given to
  // env_ is built from temp_. They are destroyed in reverse, so the folder outlasts the variable
  // that points into it.
  TempDir temp_;
  ScopedEnv env_;
};

}  // namespace

TEST(ForeignLinks, NoWriteGoesThroughALinkAnotherUserCouldHaveMadeOrChanged) {
  struct Case {
    const char* name;
    // Giving a link to another user takes root. Without it such a case is passed over and the
    // others still run.
    bool needsRoot;
    // Makes the link; gives the path written.
    std::function<fs::path(const Folders&)> make;
  };
  // Each case leads to the victim's file by another route: a link at the last name, a link in a
  // loose folder, a link among the folders on the way, and a chain of two links. A check of the
  // last name alone would miss the third, and a check of the first link alone the fourth.
  const std::vector<Case> cases = {
      {"a link another user owns, in place of the gateway's file", true,
       [](const Folders& f) {
         fs::create_symlink(f.victim(), f.data() / "smgpc.ini");
         GiveToOtherUser(f.data() / "smgpc.ini");
         return f.data() / "smgpc.ini";
       }},
      {"a link of the user's own in a folder others may write", false,
       [](const Folders& f) {
         // The link has the right owner here, so ownership cannot be the test. With 0777 and no
         // sticky bit, anyone may rename or replace what is in the folder, and so could change
         // where the path leads.
         fs::create_directories(f.data() / "SMS");
         Mode(f.data() / "SMS", 0777);
         fs::create_symlink(f.victim(), f.data() / "SMS" / "smgpc.ini");
         return f.data() / "SMS" / "smgpc.ini";
       }},
      {"a folder link another user owns on the way", true,
       [](const Folders& f) {
         // The last name, bashrc, is an ordinary file of the user's. Only the folder SMS on the
         // way is a foreign link, so every component of the path has to be looked at.
         fs::create_directory_symlink(f.outside(), f.data() / "SMS");
         GiveToOtherUser(f.data() / "SMS");
         return f.data() / "SMS" / "bashrc";
       }},
      {"the user's own link that leads to another user's link", true,
       [](const Folders& f) {
         fs::create_symlink(f.victim(), f.outside() / "planted");
         GiveToOtherUser(f.outside() / "planted");
         // The first link is the user's own in a private folder and would pass alone. It is the
         // link it leads to that has another owner.
         fs::create_symlink(f.outside() / "planted", f.data() / "FuncCfg.ini");
         return f.data() / "FuncCfg.ini";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes on to the next case, where GTEST_SKIP would leave the whole test and drop the cases
    // that need no root.
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    Folders folders;
    const fs::path written = c.make(folders);
    std::error_code error;
    EXPECT_FALSE(pp::WriteFileAtomically(written, "[GWInfo]\nServerPort=1\n", &error));
    // A refusal has its own error, so a write that fails for some other reason, such as a path
    // that does not exist, does not pass for one.
    EXPECT_EQ(error, std::errc::operation_not_permitted);
    EXPECT_FALSE(platform::ini::WriteString(written, L"GWInfo", L"ServerPort", L"2"));
    EXPECT_EQ(ReadFileBytes(folders.victim()), "victim's own\n");
    // Only the first name is compared, because the last case leaves its own link "planted" in this
    // folder as well.
    EXPECT_EQ(FolderNames(folders.outside()).front(), "bashrc") << "no new file beside the victim's";
    fs::path target;
    // The resolver must refuse by itself too, so a caller that asks only for the target does not
    // get one that leads through such a link.
    EXPECT_FALSE(pp::ResolveWriteTarget(written, target, &error));
  }
}

TEST(ForeignLinks, RenamesAndBatchesNeverGoThroughAFolderLinkOfAnotherUser) {
  if (SkipWithoutRoot("a folder link another user owns")) GTEST_SKIP() << "needs root";
  Folders folders;
  fs::create_directory_symlink(folders.outside(), folders.data() / "ShortMsg");
  GiveToOtherUser(folders.data() / "ShortMsg");
  pp::FileReplacement file;
  std::error_code error;
  // A rename replaces a link at the last name but still follows links among the folders before it.
  // The refusal therefore has to come in Begin, before a temporary file is made behind the foreign
  // link.
  EXPECT_FALSE(file.Begin(folders.data() / "ShortMsg" / "bashrc", &error, ".saving"));
  EXPECT_EQ(error, std::errc::operation_not_permitted);

  pp::FileBatchReplacer batch(folders.data() / "ShortMsg");
  // Nothing may be staged through the link, so the Commit that follows has nothing to put in place
  // and gives an empty result, although it is still called.
  EXPECT_FALSE(batch.Stage("bashrc", "batch", false));
  EXPECT_TRUE(batch.Commit().empty());
  EXPECT_FALSE(pp::WriteCacheFile(folders.data() / "ShortMsg" / "bashrc", "cache"));
  EXPECT_EQ(ReadFileBytes(folders.victim()), "victim's own\n");
  // The whole list is compared here: the victim's file must be the only name, so neither a
  // ".saving" file nor a temporary file of the batch or cache writer was left behind the link.
  EXPECT_EQ(FolderNames(folders.outside()), std::vector<std::string>{"bashrc"});
}

TEST(ForeignLinks, TheUsersOwnLinksKeepWorking) {
  Folders folders;
  // A recordings folder on another disk, and a configuration kept elsewhere.
  fs::create_directories(folders.outside() / "disk");
  fs::create_directory_symlink(folders.outside() / "disk", folders.data() / "Recording");
  fs::create_symlink(folders.victim(), folders.data() / "FuncCfg.ini");
  // The same kind of folder link as in the refused cases, but owned by the user and lying in a
  // folder only he can write, so the write goes through to the other disk.
  ASSERT_TRUE(pp::WriteFileAtomically(folders.data() / "Recording" / "list.ini", "list"));
  EXPECT_EQ(ReadFileBytes(folders.outside() / "disk" / "list.ini"), "list");
  ASSERT_TRUE(platform::ini::WriteString(folders.data() / "FuncCfg.ini", L"Functions", L"UseMci", L"1"));
  // The new contents must take the place of the file the link leads to. A rename onto the link's
  // own name would turn it into a plain file and leave the user's real configuration unchanged.
  EXPECT_TRUE(fs::is_symlink(folders.data() / "FuncCfg.ini"));
  // The line already there belongs to no section. It is kept as it was, and the new section is
  // added at the end after a blank line.
  EXPECT_EQ(ReadFileBytes(folders.victim()), "victim's own\n\n[Functions]\nUseMci=1\n");
  fs::path target;
  ASSERT_TRUE(pp::ResolveWriteTarget(folders.data() / "FuncCfg.ini", target));
  EXPECT_EQ(target, folders.victim());
  ASSERT_TRUE(pp::ResolveWriteTarget("relative.ini", target));
  EXPECT_EQ(target, "relative.ini") << "a path without links stays as it was given";

  // A loop of links ends.
  fs::create_symlink(folders.data() / "b", folders.data() / "a");
  // a leads to b and b back to a, so following them never reaches a file. The writer must stop
  // with the error for too many links and not run on.
  fs::create_symlink(folders.data() / "a", folders.data() / "b");
  std::error_code error;
  EXPECT_FALSE(pp::WriteFileAtomically(folders.data() / "a", "x", &error));
  EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels);
}

TEST(DataFolder, WhatOtherUsersCouldChangeIsFound) {
  using Kind = pp::UnsafeEntry::Kind;
  struct Expected {
    std::string path;  // relative to the data folder ("" for itself)
    Kind kind;
  };
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const Folders&)> make;
    // What must be reported, in this order. An empty list means that the layout must give no
    // finding at all.
    std::vector<Expected> found;
  };
  const std::vector<Case> cases = {
      {"private throughout",
       false,
       [](const Folders& f) {
         fs::create_directories(f.data() / "SerTel");
         Mode(f.data() / "SerTel", 0700);
         WriteFileBytes(f.data() / "SerTel" / "SerTel.DAT", "x");
         Mode(f.data() / "SerTel" / "SerTel.DAT", 0666);  // nobody else can reach it
       },
       {}},
      {"the data folder writable by the group",
       false,
       [](const Folders& f) { Mode(f.data(), 0775); },
       {{"", Kind::kWritable}}},
      {"a folder in it writable by others",
       false,
       [](const Folders& f) {
         // 0757 gives others the write bit but not the group, so the two bits have to be tested
         // separately. The data folder above stays at 0700, yet a loose folder is still named,
         // unlike a loose file in a private folder.
         fs::create_directories(f.data() / "Cals");
         Mode(f.data() / "Cals", 0757);
       },
       {{"Cals", Kind::kWritable}}},
      {"a file others may write in a folder they may enter",
       false,
       [](const Folders& f) {
         // With 0755 others may enter but not write, so the folder itself is no finding and the
         // modes of the files begin to count: 0666 is named, 0644 is not.
         Mode(f.data(), 0755);
         WriteFileBytes(f.data() / "FuncCfg.ini", "x");
         Mode(f.data() / "FuncCfg.ini", 0666);
         WriteFileBytes(f.data() / "Version.ini", "x");
         Mode(f.data() / "Version.ini", 0644);
       },
       {{"FuncCfg.ini", Kind::kWritable}}},
      {"a file the group may write where only others may enter",
       false,
       [](const Folders& f) {
         // 0701 lets others pass through but gives the group nothing. a.ini at 0660 is writable by
         // the group, which cannot get in, so it is not named. b.ini at 0602 is writable by
         // others, who can, so it is. The write bit of a class counts only together with that
         // class's right to enter.
         Mode(f.data(), 0701);
         WriteFileBytes(f.data() / "a.ini", "x");
         Mode(f.data() / "a.ini", 0660);
         WriteFileBytes(f.data() / "b.ini", "x");
         Mode(f.data() / "b.ini", 0602);
       },
       {{"b.ini", Kind::kWritable}}},
      {"the user's links, to a loose folder and a file elsewhere, are not followed",
       false,
       [](const Folders& f) {
         fs::create_directories(f.outside() / "disk");
         // The folder behind the link is wide open, yet the walk must not go into it or name it.
         // Only what lies in the data folder itself is judged by this case.
         Mode(f.outside() / "disk", 0777);
         fs::create_directory_symlink(f.outside() / "disk", f.data() / "Recording");
         fs::create_symlink(f.victim(), f.data() / "FuncCfg.ini");
       },
       {}},
      {"the user's own link in a folder others may write: the folder is named",
       false,
       [](const Folders& f) {
         Mode(f.data(), 0777);
         // The link adds no finding of its own: it belongs to the user, and the folder's mode is
         // what has to change.
         fs::create_symlink(f.victim(), f.data() / "smgpc.ini");
       },
       {{"", Kind::kWritable}}},
      {"a link another user owns",
       true,
       [](const Folders& f) {
         fs::create_symlink(f.victim(), f.data() / "smgpc.ini");
         GiveToOtherUser(f.data() / "smgpc.ini");
       },
       {{"smgpc.ini", Kind::kLink}}},
      {"a folder of another user deep down",
       true,
       [](const Folders& f) {
         // Two levels down, and at 0700 so that no write bit gives it away: the walk has to go
         // through subfolders and compare owners as well as modes.
         fs::create_directories(f.data() / "ShortMsg" / "Inbox");
         Mode(f.data() / "ShortMsg" / "Inbox", 0700);
         GiveToOtherUser(f.data() / "ShortMsg" / "Inbox");
       },
       {{"ShortMsg/Inbox", Kind::kOtherOwner}}},
      {"the data folder owned by another user",
       true,
       [](const Folders& f) { GiveToOtherUser(f.data()); },
       {{"", Kind::kOtherOwner}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    Folders folders;
    c.make(folders);
    const pp::DataFolderReport report = pp::InspectDataFolder(folders.data());
    std::vector<std::string> got, expected;
    // Each finding becomes one string of path and kind, so that a failed comparison prints both
    // lists in full.
    for (const pp::UnsafeEntry& entry : report.unsafe)
      got.push_back(entry.path.lexically_relative(folders.data()).string() + " " +
                    std::to_string(static_cast<int>(entry.kind)));
    // The data folder relative to itself is ".", so the empty path in the table is turned into "."
    // before the two lists are compared.
    for (const Expected& e : c.found)
      expected.push_back(fs::path(e.path.empty() ? "." : e.path).string() + " " +
                         std::to_string(static_cast<int>(e.kind)));
    // Compares the whole lists, so an extra finding, a repeated one or another order fails as much
    // as one that was not made.
    EXPECT_EQ(got, expected);
  }
}

// A link the user made at a data file leads the program's reads and saves of that file elsewhere:
// the folder it leads to and those above it pass the rule of the folders above the data folder, a
// link on the way must be the user's or root's, and a file at its end the user's own. Each finding
// names the link. A link to a folder, or to a device, is left to the rules of what is written there.
TEST(DataFolder, WhereTheUsersLinkAtADataFileLeadsIsHeldToTheFolderRule) {
  using Kind = pp::UnsafeEntry::Kind;
  struct Expected {
    std::string path;  // relative to the test's folder
    Kind kind;
    // The link in the data folder by which the program gets to the path. Without it a finding
    // outside the data folder would not tell the user which of his files is concerned.
    std::string via;  // relative to the data folder
  };
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void(const Folders&)> make;
    std::vector<Expected> found;
  };
  // Makes the folders above as well, but sets the mode of the last one only; those above keep what
  // the umask left. It returns the path so that calls can be nested, the outer folder being made
  // first.
  auto folder = [](const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    Mode(path, mode);
    return path;
  };
  auto file = [](const fs::path& path, mode_t mode) {
    WriteFileBytes(path, "33 calls, cut");
    Mode(path, mode);
    return path;
  };
  const std::vector<Case> cases = {
      {"to the user's file in a folder others may write",
       false,
       [&](const Folders& f) {
         fs::create_symlink(file(folder(f.outside() / "shared", 0777) / "cr.dat", 0644),
                            f.data() / "CallRegister-v150.dat");
       },
       {{"outside/shared", Kind::kWritable, "CallRegister-v150.dat"}}},
      {"to nothing yet, in a folder the group may write",
       false,
       [&](const Folders& f) {
         // The link's target does not exist yet. The first save would create it in the folder
         // "team", so that folder is judged even though there is no file to look at.
         fs::create_symlink(folder(f.outside() / "team", 0770) / "cr.dat", f.data() / "CallRegister-v150.dat");
       },
       {{"outside/team", Kind::kWritable, "CallRegister-v150.dat"}}},
      {"to a file two folders below a folder others may write",
       false,
       [&](const Folders& f) {
         folder(f.outside() / "loose", 0777);
         fs::create_symlink(file(folder(f.outside() / "loose" / "a" / "b", 0700) / "Cals.DAT", 0600),
                            folder(f.data() / "Cals", 0700) / "Cals.DAT");
         // folder() above set the mode of "b" only, and "a" was made with the umask's. It is set
         // here so that "loose" is the one folder others may write, whatever the umask.
         Mode(f.outside() / "loose" / "a", 0700);
       },
       {{"outside/loose", Kind::kWritable, "Cals/Cals.DAT"}}},
      {"to the user's file in a sticky folder others may write",
       false,
       [&](const Folders& f) {
         // In a sticky folder only the owner of a file, the owner of the folder or root may rename
         // or delete it. Others can write to the folder but cannot replace the user's cr.dat, so
         // there is no finding.
         fs::create_symlink(file(folder(f.outside() / "tmp", 01777) / "cr.dat", 0600),
                            f.data() / "CallRegister-v150.dat");
       },
       {}},
      {"through the user's link in a folder others may write",
       false,
       [&](const Folders& f) {
         // The chain is SettingsU.DAT to shared/hop to the victim's file. Both ends lie in private
         // folders, so only the folder of the middle link can be named. The finding gives the link
         // in the data folder, not "hop", as the way there.
         fs::create_symlink(f.victim(), folder(f.outside() / "shared", 0777) / "hop");
         fs::create_symlink(f.outside() / "shared" / "hop", f.data() / "SettingsU.DAT");
       },
       {{"outside/shared", Kind::kWritable, "SettingsU.DAT"}}},
      {"to a folder others may write, or to a device",
       false,
       [&](const Folders& f) {
         // The folder is as loose as "shared" in the first case, but the link leads to a folder
         // and not to a data file, so this check passes it over, as it does the device.
         fs::create_directory_symlink(folder(f.outside() / "disk", 0777), f.data() / "Recording");
         fs::create_symlink("/dev/null", f.data() / "Recording-v150.dat");
       },
       {}},
      {"to another user's file in the user's folder",
       true,
       [&](const Folders& f) {
         // The folder is private and the file's mode is 0644, so the owner alone makes the
         // finding: he can write to his file whatever the folder's mode says.
         const fs::path theirs = file(f.outside() / "cr.dat", 0644);
         GiveToOtherUser(theirs);
         fs::create_symlink(theirs, f.data() / "CallRegister-v150.dat");
       },
       {{"outside/cr.dat", Kind::kOtherOwner, "CallRegister-v150.dat"}}},
      {"to another user's file in a folder others may write, as found in use",
       true,
       [&](const Folders& f) {
         // Two rules are broken at once and both are reported, the folder before the file in it.
         // Neither finding may hide the other.
         const fs::path theirs = file(folder(f.outside() / "shared", 0777) / "cr.dat", 0644);
         GiveToOtherUser(theirs);
         fs::create_symlink(theirs, f.data() / "CallRegister-v150.dat");
       },
       {{"outside/shared", Kind::kWritable, "CallRegister-v150.dat"},
        {"outside/shared/cr.dat", Kind::kOtherOwner, "CallRegister-v150.dat"}}},
      {"through a link another user owns",
       true,
       [&](const Folders& f) {
         fs::create_symlink(f.victim(), f.outside() / "planted");
         GiveToOtherUser(f.outside() / "planted");
         fs::create_symlink(f.outside() / "planted", f.data() / "smgpc.ini");
       },
       {{"outside/planted", Kind::kLink, "smgpc.ini"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    Folders folders;
    c.make(folders);
    // Findings may lie beside the data folder, so paths are taken relative to the folder that
    // holds both "data" and "outside". The link is still taken relative to the data folder.
    const fs::path top = folders.data().parent_path();
    std::vector<std::string> got, expected;
    for (const pp::UnsafeEntry& entry : pp::InspectDataFolder(folders.data()).unsafe)
      got.push_back(entry.path.lexically_relative(top).string() + " " + std::to_string(static_cast<int>(entry.kind)) +
                    " via " + entry.via.lexically_relative(folders.data()).string());
    for (const Expected& e : c.found)
      expected.push_back(e.path + " " + std::to_string(static_cast<int>(e.kind)) + " via " + e.via);
    EXPECT_EQ(got, expected);
  }
}

TEST(DataFolder, ItsOwnLinkIsFollowedOnlyWhenTheUserCouldHaveMadeIt) {
  TempDir temp;
  Mode(temp.path(), 0700);
  fs::create_directories(temp / "disk" / "Corvel");
  Mode(temp / "disk" / "Corvel", 0770);
  fs::create_directory_symlink(temp / "disk" / "Corvel", temp / "Corvel");
  pp::DataFolderReport report = pp::InspectDataFolder(temp / "Corvel");
  ASSERT_EQ(report.unsafe.size(), 1u);
  // The bits are those of disk/Corvel, where the link leads, but the path reported is the link's,
  // which is the one the user gave.
  EXPECT_EQ(report.unsafe[0].path, temp / "Corvel") << "named as the user knows it";
  EXPECT_EQ(report.unsafe[0].kind, pp::UnsafeEntry::Kind::kWritable);
  EXPECT_EQ(report.unsafe[0].mode, 0770u);

  // Same link, same owner; with the real folder private again the finding goes. The link itself
  // was no reason for one.
  Mode(temp / "disk" / "Corvel", 0700);
  EXPECT_TRUE(pp::InspectDataFolder(temp / "Corvel").unsafe.empty());
  Mode(temp.path(), 0777);  // anyone could have put the link there
  report = pp::InspectDataFolder(temp / "Corvel");
  ASSERT_EQ(report.unsafe.size(), 2u);
  EXPECT_EQ(report.unsafe[0].path, temp.path()) << "the folder that lets them";
  // The link's owner has not changed, but in a folder open to anyone that proves nothing. The
  // folder is reported first, then the link that can no longer be relied on.
  EXPECT_EQ(report.unsafe[0].kind, pp::UnsafeEntry::Kind::kWritable);
  EXPECT_EQ(report.unsafe[1].kind, pp::UnsafeEntry::Kind::kLink);
  Mode(temp.path(), 0700);
  EXPECT_TRUE(pp::InspectDataFolder(temp / "missing").unsafe.empty()) << "made private when first needed";
}

// Whoever can change a folder above the data folder can rename it away and put their own in its
// place: every folder from the data folder's folder up to the root is checked; a sticky folder
// keeps others from what they do not own. Where a link leads, the folders above the real place are
// checked too.
TEST(DataFolder, WhatLetsOthersPutAnotherFolderInItsPlaceIsFound) {
  using Kind = pp::UnsafeEntry::Kind;
  struct Expected {
    std::string path;  // relative to the test's folder
    Kind kind;
  };
  struct Case {
    const char* name;
    bool needsRoot;
    // Makes the folders in the test's own (0700); gives the data folder.
    std::function<fs::path(const fs::path& top)> make;
    std::vector<Expected> found;
  };
  auto folder = [](const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    Mode(path, mode);
    return path;
  };
  // The modes in a chain are given from the outermost folder inwards. Expected paths name the
  // folder that allows the change, which may lie several levels above the data folder.
  const std::vector<Case> cases = {
      {"in a folder others may write",
       false,
       [&](const fs::path& top) { return folder(folder(top / "shared", 0777) / "Corvel", 0700); },
       {{"shared", Kind::kWritable}}},
      {"in a folder the group may write",
       false,
       [&](const fs::path& top) { return folder(folder(top / "team", 0770) / "Corvel", 0700); },
       {{"team", Kind::kWritable}}},
      {"the user's own in a sticky folder others may write",
       false,
       [&](const fs::path& top) { return folder(folder(top / "tmp", 01777) / "Corvel", 0700); },
       {}},
      {"in a sticky folder, itself in a folder others may write",
       false,
       [&](const fs::path& top) { return folder(folder(folder(top / "loose", 0777) / "tmp", 01777) / "Corvel", 0700); },
       {{"loose", Kind::kWritable}}},
      {"a folder others may write above one only the user can change",
       false,
       [&](const fs::path& top) { return folder(folder(folder(top / "loose", 0777) / "home", 0700) / "Corvel", 0700); },
       {{"loose", Kind::kWritable}}},
      {"a folder the group may write, far above",
       false,
       [&](const fs::path& top) {
         // From the data folder upwards the modes are 0700, 0755 and then 0770 on "team". The
         // closed folders between must not end the climb: whoever can rename "a" in "team" moves
         // everything below it along.
         return folder(folder(folder(folder(top / "team", 0770) / "a", 0755) / "b", 0700) / "Corvel", 0700);
       },
       {{"team", Kind::kWritable}}},
      {"not made yet, its folder to be made in one others may write",
       false,
       [&](const fs::path& top) { return folder(top / "shared", 0777) / "local" / "share" / "Corvel"; },
       {{"shared", Kind::kWritable}}},
      {"the user's link to a data folder in a folder others may write",
       false,
       [&](const fs::path& top) {
         // The link lies in the private top folder, so the folders above it show nothing. "disk"
         // is found only by also climbing from the real place.
         folder(folder(top / "disk", 0777) / "Corvel", 0700);
         fs::create_directory_symlink(top / "disk" / "Corvel", top / "Corvel");
         return top / "Corvel";
       },
       {{"disk", Kind::kWritable}}},
      {"another user's data folder in a sticky folder",
       true,
       [&](const fs::path& top) {
         // The sticky bit keeps others from renaming what is not theirs, but this folder belongs
         // to the other user, so it gives no protection here. "tmp" itself is not named.
         const fs::path data = folder(folder(top / "tmp", 01777) / "Corvel", 0700);
         GiveToOtherUser(data);
         return data;
       },
       {{"tmp/Corvel", Kind::kOtherOwner}}},
      {"in a folder of another user",
       true,
       [&](const fs::path& top) {
         const fs::path data = folder(folder(top / "other", 0755) / "Corvel", 0700);
         // The mode 0755 lets only the owner write, but the owner is now the other user, who could
         // also change the mode. The owner of a folder above must therefore be checked as well as
         // its bits.
         GiveToOtherUser(top / "other");
         return data;
       },
       {{"other", Kind::kOtherOwner}}},
      {"a link on the way that another user owns",
       true,
       [&](const fs::path& top) {
         folder(folder(top / "real", 0755) / "Corvel", 0700);
         fs::create_directory_symlink(top / "real", top / "via");
         GiveToOtherUser(top / "via");
         return top / "via" / "Corvel";
       },
       {{"via", Kind::kLink}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    TempDir temp;
    Mode(temp.path(), 0700);
    const fs::path data = c.make(temp.path());
    std::vector<std::string> got, expected;
    for (const pp::UnsafeEntry& entry : pp::InspectDataFolder(data).unsafe)
      got.push_back(entry.path.lexically_relative(temp.path()).string() + " " +
                    std::to_string(static_cast<int>(entry.kind)));
    for (const Expected& e : c.found) expected.push_back(e.path + " " + std::to_string(static_cast<int>(e.kind)));
    EXPECT_EQ(got, expected);
  }
}

namespace {

// Whether another user (a child process as nobody) can rename one of the folders away, the data
// folder or one above it, as he would to put his own in its place: in a folder of his he first gives
// himself the right to. Each folder he moved is put back.
bool AnotherUserCanMoveAway(const std::vector<fs::path>& folders) {
  // The strings are built before the fork, so that the child only has to hand them to system
  // calls.
  std::vector<std::string> from, to, parents;
  for (const fs::path& folder : folders) {
    from.push_back(folder.string());
    to.push_back(folder.string() + ".moved");
    parents.push_back(folder.parent_path().string());
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. Leftover groups of root's would let the child do more than the other user can.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
    for (size_t i = 0; i < from.size(); ++i) {
      struct stat st {};
      // Write permission on the parent is what a rename needs. An owner can give it to himself at
      // any time, so a folder of his that is closed at the moment must count as open to him.
      if (::stat(parents[i].c_str(), &st) == 0 && st.st_uid == kOtherUser)
        ::chmod(parents[i].c_str(), (st.st_mode & 07777) | S_IRWXU);
      // Exit status 0 means that a folder was moved, 1 that none could be and 2 that the child
      // never became the other user. _exit leaves without running the test program's own cleanup a
      // second time.
      if (::rename(from[i].c_str(), to[i].c_str()) == 0) ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  // Status 2 has to fail the test. Otherwise it would be read as "could not move it" and agree
  // with an empty report for the wrong reason.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not become another user";
  // The child stops at its first successful rename, so at most one folder has to go back, and the
  // order of this loop does not matter.
  for (size_t i = 0; i < from.size(); ++i) {
    if (::access(to[i].c_str(), F_OK) == 0) {
      EXPECT_EQ(::rename(to[i].c_str(), from[i].c_str()), 0);
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// The attack itself, by another user for real: a data folder "a/b/Corvel" whose folder "b" is the
// user's alone, in a folder "a" that another user can change. He renames "b" away and makes his own
// "b/Corvel", and the program's files go into his folder. The check refuses exactly the layouts in
// which he can move the data folder or a folder above it away.
TEST(DataFolder, EveryLayoutInWhichAnotherUserCanMoveTheDataFolderAwayIsRefused) {
  if (SkipWithoutRoot("another user's rename")) GTEST_SKIP() << "needs root";
  struct Case {
    const char* name;
    // Mode, owner and group of the folder "a", the only thing that differs between the cases.
    mode_t a;
    uid_t owner;
    gid_t group;
  };
  // In the first three the other user may write to "a" through the bits for others, for his group,
  // or as its owner, and so can rename "b". In the sticky case he may write too, but "b" is root's
  // and the rename is refused. In the last he has no write permission.
  const Case cases[] = {
      {"a: others may write it", 0777, 0, 0},
      {"a: his group may write it", 0775, 0, kOtherUser},
      {"a: his own", 0755, kOtherUser, kOtherUser},
      {"a: sticky, others may write it", 01777, 0, 0},
      {"a: the administrator's, writable by nobody else", 0755, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    Mode(temp.path(), 0711);  // he may pass through, as through a home folder
    const fs::path a = temp / "a", b = a / "b", data = b / "Corvel";
    fs::create_directories(data);
    Mode(data, 0700);
    // Root's and closed to writing, so the data folder cannot be renamed within "b". Any move has
    // to come from the rights on "a".
    Mode(b, 0711);
    Mode(a, c.a);
    ASSERT_EQ(::chown(a.c_str(), c.owner, c.group), 0);
    const std::vector<pp::UnsafeEntry> found = pp::InspectDataFolder(data).unsafe;
    const bool canMove = AnotherUserCanMoveAway({data, b, a});
    // Checked both ways: a finding where nobody could move the folder is as much a failure as no
    // finding where somebody could. The expected answer comes from the rename just tried, not from
    // a table.
    EXPECT_EQ(!found.empty(), canMove) << (canMove ? "he could move it away, yet the start was allowed"
                                                   : "the start was refused, yet nobody else could move it");
    if (!found.empty()) {
      EXPECT_EQ(found.front().path, a) << "the folder that lets him is named";
    }
  }
}

TEST(DataFolder, TemporaryFilesOfWritersThatNoLongerRunAreRemoved) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child still holds its process number and would look like a
  // running writer. After this the number belongs to no process, so files named with it count as
  // left behind.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());

  struct Name {
    std::string name;
    // The process number read from the name, or nothing when the name is not that of a temporary
    // file.
    std::optional<pid_t> process;
  };
  // A matching name is a dot, a file name, ".new-", a process number, "-", and a counter that may
  // have a "b" before it. With two ".new-" in a name the last one counts, so ".a.new-b.new-" still
  // gives the number after it. Refused are names without the leading dot or the file name, an
  // empty counter or one with another letter, and a process number that is empty, zero or not all
  // digits.
  const std::vector<Name> names = {
      {".smgpc.ini.new-" + dead + "-3", gone},
      {".SettingsU.DAT.new-" + alive + "-0", ::getpid()},
      {".msg.new-" + dead + "-b12", gone},
      {".a.new-b.new-" + dead + "-1", gone},
      {"smgpc.ini.new-" + dead + "-3", std::nullopt},
      {".new-" + dead + "-3", std::nullopt},
      {".x.new-" + dead + "-", std::nullopt},
      {".x.new-" + dead + "-c1", std::nullopt},
      {".x.new--1", std::nullopt},
      {".x.new-0-1", std::nullopt},
      {".x.new-12a-1", std::nullopt},
      {".x.saving", std::nullopt},
  };
  for (const Name& n : names) EXPECT_EQ(pp::TemporaryFileProcess(n.name), n.process) << n.name;
  for (const char* name : {"SettingsU.DAT.saving", ".x.saving", "a.saving"})
    EXPECT_TRUE(pp::IsInterruptedSaveName(name)) << name;
  // Something must stand before ".saving", it must be the very end of the name, and the case of
  // the letters counts.
  for (const char* name : {".saving", "x.saving.bak", "x.savin", "x.Saving"})
    EXPECT_FALSE(pp::IsInterruptedSaveName(name)) << name;

  Folders folders;
  fs::create_directories(folders.data() / "ShortMsg");
  Mode(folders.data() / "ShortMsg", 0700);
  const fs::path stale = folders.data() / (".smgpc.ini.new-" + dead + "-3");
  const fs::path staleBatch = folders.data() / "ShortMsg" / (".1.txt.new-" + dead + "-b4");
  // Named with this test's own process number, so its writer is running. It must stay out of the
  // report and survive the removal.
  const fs::path running = folders.data() / (".SettingsU.DAT.new-" + alive + "-7");
  for (const fs::path& file : {stale, staleBatch, running}) WriteFileBytes(file, "part");
  // A folder and a link whose names match and whose process has ended. Only plain files are
  // temporary files of a writer, so both must be left alone.
  fs::create_directory(folders.data() / (".folder.new-" + dead + "-1"));
  fs::create_symlink(folders.victim(), folders.data() / (".link.new-" + dead + "-1"));

  // What a save ended by a kill left ("<name>.<pid>-<n>.saving", or the "<name>.saving" of earlier
  // releases): only reported, for a start that holds the single-instance lock.
  const fs::path interrupted = folders.data() / "CallRegister-v150.dat.saving";
  const fs::path interruptedNote = folders.data() / "ShortMsg" / "ShortMsg.DAT.saving";
  const fs::path interruptedFresh = folders.data() / ("SettingsU.DAT." + dead + "-77.saving");
  for (const fs::path& file : {interrupted, interruptedNote, interruptedFresh}) WriteFileBytes(file, "half");
  fs::create_symlink(folders.victim(), folders.data() / "SettingsU.DAT.saving");
  // What the program did not make is never taken away, whatever its name: a folder, and (root
  // only) another user's file.
  fs::create_directory(folders.data() / ("CardsInfoU.DAT." + dead + "-1.saving"));
  const fs::path theirs = folders.data() / ("CardClassU.DAT." + dead + "-2.saving");
  const fs::path theirsNew = folders.data() / (".smgpc.ini.new-" + dead + "-9");
  // Only root can give files away. Without it this part is left out and the rest of the test still
  // runs.
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const fs::path& file : {theirs, theirsNew}) {
      WriteFileBytes(file, "theirs");
      ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
    }
  }

  const pp::DataFolderReport report = pp::InspectDataFolder(folders.data());
  std::vector<fs::path> stales = {stale, staleBatch}, interrupteds = {interrupted, interruptedFresh, interruptedNote};
  // The other user's files are expected in the report, as their names match. That they are not the
  // user's is judged only on removal, which is why the counts below stay at 2 and 3 with or
  // without root.
  if (root) {
    stales.push_back(theirsNew);
    interrupteds.push_back(theirs);
  }
  // The report is compared as it comes, so its lists must be in path order; only the expected ones
  // are sorted here.
  std::sort(stales.begin(), stales.end());
  std::sort(interrupteds.begin(), interrupteds.end());
  EXPECT_EQ(report.staleTemporaryFiles, stales);
  EXPECT_EQ(report.interruptedSaves, interrupteds);
  EXPECT_EQ(pp::RemoveStaleTemporaryFiles(report.staleTemporaryFiles), 2u);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleBatch));
  EXPECT_TRUE(fs::exists(running)) << "a writer that runs keeps its file";
  EXPECT_TRUE(fs::is_directory(folders.data() / (".folder.new-" + dead + "-1")));
  EXPECT_TRUE(fs::is_symlink(folders.data() / (".link.new-" + dead + "-1")));
  // Given directly a running writer's file and a link, which the report would not contain. The
  // removal must check each path again itself and not rely on the list it is handed.
  EXPECT_EQ(pp::RemoveStaleTemporaryFiles({running, folders.data() / (".link.new-" + dead + "-1")}), 0u);

  EXPECT_EQ(pp::RemoveInterruptedSaves(report.interruptedSaves), 3u);
  EXPECT_FALSE(fs::exists(interrupted));
  EXPECT_FALSE(fs::exists(interruptedNote));
  EXPECT_FALSE(fs::exists(interruptedFresh));
  EXPECT_TRUE(fs::is_directory(folders.data() / ("CardsInfoU.DAT." + dead + "-1.saving")));
  if (root) {
    // Both were in the lists given to the removals, so they were passed over because of their
    // owner.
    EXPECT_EQ(ReadFileBytes(theirs), "theirs");
    EXPECT_EQ(ReadFileBytes(theirsNew), "theirs");
  }
  // Neither a link nor a file of another name.
  EXPECT_EQ(pp::RemoveInterruptedSaves({folders.data() / "SettingsU.DAT.saving", running}), 0u);
  EXPECT_TRUE(fs::is_symlink(folders.data() / "SettingsU.DAT.saving"));
  // Links to this file stood under both kinds of name. Its contents show that no removal or
  // inspection reached through them.
  EXPECT_EQ(ReadFileBytes(folders.victim()), "victim's own\n");
}
