#include "app/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/codepage/codepage.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

PathBuffer P(const std::wstring& text) {
  PathBuffer path;
  EXPECT_TRUE(path.AssignString(text)) << "fixture too long";
  return path;
}

PathBuffer P(const fs::path& path) { return P(path.wstring()); }
PathBuffer P(const wchar_t* text) { return P(std::wstring(text)); }

}  // namespace

TEST(PathBuffer, TakingPathsApart) {
  struct Case {
    std::wstring path, parent, fileName, baseName, withoutExtension;
  };
  const Case cases[] = {
      {L"/a/b.txt", L"/a", L"b.txt", L"b", L"/a/b"},
      {L"/a/b", L"/a", L"b", L"b", L"/a/b"},
      {L"/a", L"/", L"a", L"a", L"/a"},
      {L"/", L"/", L"", L"", L"/"},
      {L"name.mp3", L"name.mp3", L"", L"", L"name"},  // a bare name: no separator
      {L"/dir/archive.tar.gz", L"/dir", L"archive.tar.gz", L"archive.tar", L"/dir/archive.tar"},
      {L"/release.2/name", L"/release.2", L"name", L"name", L"/release.2/name"},  // no dot in the file name
      {L"/a/b/", L"/a/b", L"", L"", L"/a/b/"},
      {L"/a/.hidden", L"/a", L".hidden", L"", L"/a/"},
      // Paths stored by the Windows program.
      {L"C:\\a\\b.txt", L"C:\\a", L"b.txt", L"b", L"C:\\a\\b"},
      {L"C:\\a", L"C:\\", L"a", L"a", L"C:\\a"},
      {L"C:\\", L"C:\\", L"", L"", L"C:\\"},
      {L"C:\\dir/file.ext", L"C:\\dir", L"file.ext", L"file", L"C:\\dir/file"},
      {L"VoiceRec\\20240101.mp3", L"VoiceRec", L"20240101.mp3", L"20240101", L"VoiceRec\\20240101"},
  };
  for (const auto& c : cases) {
    const PathBuffer path = P(c.path);
    EXPECT_EQ(path.Parent().ToWString(), c.parent) << c.path;
    EXPECT_EQ(path.ToWString(), c.path) << "Parent leaves the path alone";
    EXPECT_EQ(path.FileName(), c.fileName) << c.path;
    EXPECT_EQ(path.BaseName(), c.baseName) << c.path;
    PathBuffer cut = path;
    cut.RemoveExtension();
    EXPECT_EQ(cut.ToWString(), c.withoutExtension) << c.path;
    PathBuffer leaf = path;
    EXPECT_EQ(leaf.RemoveLeaf().ToWString(), c.parent);
    EXPECT_EQ(leaf.ToWString(), c.parent) << "RemoveLeaf cuts in place";
  }
}

TEST(PathBuffer, JoiningAndLengths) {
  struct Case {
    std::wstring base, more, joined;
  };
  const Case cases[] = {
      {L"/data", L"Settings.DAT", L"/data/Settings.DAT"},
      {L"/data/", L"x", L"/data/x"},
      {L"/data", L"/x", L"/data/x"},  // an absolute text never escapes the folder
      {L"/", L"x", L"/x"},
      {L"", L"x", L"x"},
      {L"/data", L"", L"/data"},
      {L"/data", L"VoiceRec\\a.mp3", L"/data/VoiceRec/a.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(P(c.base).JoinString(c.more).ToWString(), c.joined) << c.base << " + " << c.more;
    EXPECT_EQ(P(c.base).Join(c.more.c_str()).ToWString(), c.joined);
  }

  PathBuffer path;
  EXPECT_TRUE(path.IsEmpty());
  const std::wstring longest(PathBuffer::kMaxLength, L'a');
  EXPECT_TRUE(path.AssignString(longest));
  EXPECT_EQ(path.Length(), 259u);
  EXPECT_FALSE(path.AssignString(longest + L"b")) << "too long: refused, never cut";
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_TRUE(path.AssignText(L"/tmp"));
  EXPECT_FALSE(path.AssignText((longest + L"b").c_str()));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_TRUE(path.AssignText(nullptr));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(path.AssignString(std::wstring(L"/a\0/b", 5))) << "a NUL would end the path early";

  const PathBuffer base = P(L"/" + std::wstring(250, L'd'));
  EXPECT_EQ(base.JoinString(L"1234567").Length(), 259u);
  EXPECT_TRUE(base.JoinString(L"12345678").IsEmpty()) << "a join that does not fit gives no path at all";

  EXPECT_TRUE(path.AssignStoredPath(L"C:\\Corvel\\VoiceRec\\a.mp3"));
  EXPECT_EQ(path.ToWString(), L"C:/Corvel/VoiceRec/a.mp3");

  PathBuffer copy;
  copy.Assign(base);
  EXPECT_EQ(copy, base);
}

TEST(PathBuffer, FileTests) {
  TempDir temp;
  const PathBuffer folder = P(temp.path());
  const PathBuffer file = folder.JoinString(L"\u4F60\u597D.txt");
  EXPECT_FALSE(file.Exists());
  EXPECT_FALSE(PathBuffer().Exists());
  EXPECT_EQ(file.FileSize(), 0u);
  EXPECT_EQ(file.FileSize32(), 0u);

  WriteFileBytes(temp / "\xE4\xBD\xA0\xE5\xA5\xBD.txt", "12345");
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsFile());
  EXPECT_EQ(file.FileSize(), 5u);
  EXPECT_EQ(file.FileSize32(), 5u);
  EXPECT_TRUE(folder.Exists());
  EXPECT_FALSE(folder.IsFile());
  EXPECT_EQ(folder.FileSize(), 0u);

  // TouchFile keeps what is there and creates what is missing, folders included.
  EXPECT_TRUE(file.TouchFile());
  EXPECT_EQ(ReadFileBytes(temp / "\xE4\xBD\xA0\xE5\xA5\xBD.txt"), "12345");
  const PathBuffer deep = folder.JoinString(L"x/y/z.mp3");
  EXPECT_TRUE(deep.TouchFile());
  EXPECT_TRUE(deep.IsFile());
  EXPECT_EQ(deep.FileSize(), 0u);
  EXPECT_FALSE(PathBuffer().TouchFile());

  PathBuffer cwd;
  cwd.CurrentDirectory();
  EXPECT_EQ(cwd.ToWString(), fs::current_path().wstring());
}

// Touching a file never goes through a link another user could have put at that name (the file the
// link names is neither made nor changed).
TEST(PathBuffer, TouchFileNeverGoesThroughALinkAnotherUserCouldHaveMade) {
  IsolatedFolders folders;
  TempDir other;
  const fs::path recordings = folders.data() / "Recording";
  fs::create_directories(recordings);
  for (const lindro::test::ForeignLinkCase& c : lindro::test::kForeignLinkCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && lindro::test::SkipWithoutRoot(c.name)) continue;
    const fs::path link = recordings / "20240105-093000-000017.mp3";
    fs::create_symlink(other / "planted.mp3", link);
    if (c.needsRoot) {
      ASSERT_EQ(::lchown(link.c_str(), lindro::test::kOtherUser, lindro::test::kOtherUser), 0);
    }
    ASSERT_EQ(::chmod(recordings.c_str(), c.folderMode), 0);
    EXPECT_FALSE(P(link).TouchFile());
    EXPECT_FALSE(fs::exists(other / "planted.mp3"));
    ASSERT_EQ(::chmod(recordings.c_str(), 0700), 0);
    fs::remove(link);
  }
  // The user's own link in the user's folder is followed.
  fs::create_symlink(other / "mine.mp3", recordings / "mine.mp3");
  EXPECT_TRUE(P(recordings / "mine.mp3").TouchFile());
  EXPECT_TRUE(fs::is_regular_file(other / "mine.mp3"));
}

TEST(PathBuffer, MakeDirectoriesCreatesEveryMissingLevel) {
  TempDir temp;
  const PathBuffer root = P(temp.path());
  const PathBuffer c = root.JoinString(L"a/b/c");
  EXPECT_TRUE(MakeDirectories(c));
  EXPECT_TRUE(fs::is_directory(temp / "a"));
  EXPECT_TRUE(fs::is_directory(temp / "a" / "b"));
  EXPECT_TRUE(fs::is_directory(temp / "a" / "b" / "c"));
  EXPECT_FALSE(MakeDirectories(c)) << "an existing folder fails";
  EXPECT_TRUE(MakeDirectories(root.JoinString(L"d/e/")));
  EXPECT_TRUE(fs::is_directory(temp / "d" / "e"));
  EXPECT_FALSE(MakeDirectories(P(L"/")));
  EXPECT_FALSE(MakeDirectories(PathBuffer()));
  WriteFileBytes(temp / "file", "x");
  EXPECT_FALSE(MakeDirectories(root.JoinString(L"file/sub")));
}

TEST(PathBuffer, InvalidFileNameCharacters) {
  EXPECT_STREQ(InvalidFileNameChars(), L"\\/:?*\"<>|");
  std::wstring name = L"a:b*c?.mp3";
  RemoveInvalidFileNameChars(name);
  EXPECT_EQ(name, L"abc.mp3");
  name = L"<a|b>/\\\"c\"";
  RemoveInvalidFileNameChars(name);
  EXPECT_EQ(name, L"abc");
}

TEST(Folders, ComeFromTheRedirectedFolders) {
  IsolatedFolders folders;
  TempDir app;
  ScopedEnv appDir("LINDRO_APP_DIR", app.path().string());
  EXPECT_EQ(AppDirectory().ToWString(), app.path().wstring());
  EXPECT_EQ(DataDirectory().ToWString(), folders.data().wstring());
  EXPECT_EQ(DocumentsDirectory().ToWString(), folders.documents().wstring());
  EXPECT_TRUE(fs::is_directory(folders.documents()));
  EXPECT_EQ(SpecialFolder(kFolderDocuments), DocumentsDirectory());
  EXPECT_EQ(SpecialFolder(kFolderDocuments | 0x8000), DocumentsDirectory()) << "creation flag ignored";
  EXPECT_EQ(SpecialFolder(39), AppDirectory()) << "a folder this system does not have";
}

// A user whose folders are named in Chinese, or not in UTF-8 at all (a Latin-1 name from an older
// system): the program's paths of them, and of what it makes in them, name those very folders.
TEST(Folders, NamedPastAsciiTheyLeadBackToThemselves) {
  for (const char* owner : {"张三", "caf\xE9", "\xD5\xC5\xC8\xFD"}) {
    SCOPED_TRACE(owner);
    TempDir root;
    const fs::path home = root / owner;
    ScopedEnv data("LINDRO_DATA_DIR", (home / "数据").string());
    ScopedEnv documents("LINDRO_DOCUMENTS_DIR", (home / "文档").string());
    ScopedEnv app("LINDRO_APP_DIR", (home / "程序").string());
    EXPECT_EQ(DataDirectory().Native(), (home / "数据").string());
    EXPECT_EQ(DocumentsDirectory().Native(), (home / "文档").string());
    EXPECT_EQ(AppDirectory().Native(), (home / "程序").string());
    EXPECT_TRUE(fs::is_directory(home / "文档"));
    const PathBuffer file = DataDirectory().JoinString(L"通讯录.DAT");
    EXPECT_EQ(file.FileName(), L"通讯录.DAT");
    ASSERT_TRUE(file.TouchFile());
    EXPECT_TRUE(fs::is_regular_file(home / "数据" / "通讯录.DAT"));
    EXPECT_TRUE(file.IsFile());
    EXPECT_EQ(platform::codepage::NativePath(file.Parent().ToWString()), home / "数据");
  }
}

TEST(Folders, LooseModesOfTheDataFolderAreNamedFiveAtMost) {
  TempDir temp;
  const fs::path data = temp / "data";
  EXPECT_EQ(LooseDataModes(data), "") << "no folder yet";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(LooseDataModes(data), "");
  // Seven loose folders; a link to one outside and a loose data file are not looked at.
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
    fs::create_directories(data / name);
    fs::permissions(data / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
  }
  fs::create_directories(temp / "outside");
  fs::permissions(temp / "outside", fs::perms::all, fs::perm_options::replace);
  fs::create_directory_symlink(temp / "outside", data / "link");
  WriteFileBytes(data / "SettingsU.DAT", "x");
  fs::permissions(data / "SettingsU.DAT", fs::perms::owner_read | fs::perms::others_read, fs::perm_options::replace);
  auto entry = [&data](const char* name) { return (data / name).string() + " (mode 0750)"; };
  EXPECT_EQ(LooseDataModes(data),
            entry("a") + ", " + entry("b") + ", " + entry("c") + ", " + entry("d") + ", " + entry("e") + " and 2 more");
}

// A folder is read only for the folders in it: one that holds files alone is passed over by its
// count of links where the file system keeps that count, and a loose folder deep in private ones
// is found all the same.
TEST(Folders, LooseModesAreFoundDeepInPrivateFoldersAndAmongManyFiles) {
  TempDir temp;
  const fs::path data = temp / "data";
  fs::create_directories(data / "ShortMsg" / "inner" / "deep");
  fs::create_directories(data / "Recording");
  for (const fs::path& folder : {data, data / "ShortMsg", data / "ShortMsg" / "inner", data / "Recording"})
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(data / "ShortMsg" / "inner" / "deep",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::replace);
  for (int i = 0; i < 50; ++i) WriteFileBytes(data / "ShortMsg" / (std::to_string(i) + ".TXT"), "x");
  EXPECT_EQ(LooseDataModes(data), (data / "ShortMsg" / "inner" / "deep").string() + " (mode 0755)");
  fs::permissions(data / "ShortMsg" / "inner" / "deep", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(LooseDataModes(data), "");
  fs::permissions(data / "Recording", fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
  EXPECT_EQ(LooseDataModes(data), (data / "Recording").string() + " (mode 0701)");
}
