/*
 * Checks a single skin and its chain of parents against small skin folders that the tests write
 * themselves. A SkinNode merges its style files into one map of keys, follows references inside
 * that map, and finds image files in the skin's own folders; WalkSkinChain and ResolveInSkinChain
 * carry a question on to the parents. The merged map is kept once read, so a test writes its files
 * before it asks for a key. SkinStateCandidates needs no files: it turns an item's state into a
 * list of section names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage/codepage.h"
#include "ui/skin/skin_node.h"
#include "ui/skin_test_folder.h"

namespace fs = std::filesystem;

namespace {

// Takes the narrow bytes of a path as UTF-8 to compare them with the wide strings of a skin. The
// tests also pass it wide keys, which become paths on the way in, to label a failure.
std::wstring Wide(const fs::path& path) { return platform::codepage::ToWide(path.string(), platform::codepage::kUtf8); }

// The plain file wins over folder 0, and folder 0 over folder 2052: "zeroandlang" stands in both
// folders and gives "zero". The file in folder 9 is not read, so its key stays unknown.
TEST_F(SkinTestFolder, ThreeStyleFilesMergeFirstDefinitionWinning) {
  Write("blue/skin.ini", "all : plain\nplainonly : p\n");
  Write("blue/0/skin.ini", "all : zero\nzeroandlang : zero\nzeroonly : z\n");
  Write("blue/2052/skin.ini", "all : lang\nzeroandlang : lang\nlangonly : l\n");
  Write("blue/9/skin.ini", "otherlang : never\n");
  SkinNode blue(L"blue");
  const struct {
    const wchar_t* key;
    std::optional<std::wstring> value;
  } cases[] = {
      {L"all", L"plain"},          {L"ALL", L"plain"},  {L"plainonly", L"p"}, {L"zeroandlang", L"zero"},
      {L"zeroonly", L"z"},         {L"langonly", L"l"}, {L"otherlang", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(blue.Lookup(c.key), c.value) << Wide(c.key);
  EXPECT_TRUE(errors_.empty());
}

// Where file names keep their case, "SKIN.INI" and "Skin.Ini" are other names than "skin.ini";
// opening the file by its exact name would find neither.
TEST_F(SkinTestFolder, StyleFilesAreFoundWhateverTheirCase) {
  Write("blue/SKIN.INI", "a : plain\n");
  Write("blue/0/Skin.Ini", "b : zero\n");
  SkinNode blue(L"blue");
  EXPECT_EQ(blue.Lookup(L"a"), L"plain");
  EXPECT_EQ(blue.Lookup(L"b"), L"zero");
}

// An error ends the reading of its own file only. The key before it, "a", stays in the map, and
// the file in folder 0 is still read and gives "b".
TEST_F(SkinTestFolder, SyntaxErrorStopsOneFileAndIsReportedWithItsPath) {
  Write("blue/skin.ini", "a : 1\nbroken {\n");
  Write("blue/0/skin.ini", "b : 2\n");
  SkinNode blue(L"blue");
  EXPECT_EQ(blue.Lookup(L"broken.x"), std::nullopt);
  EXPECT_EQ(blue.Lookup(L"a"), L"1");
  EXPECT_EQ(blue.Lookup(L"b"), L"2");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], L"unexpected EOF, expected } at line #3 for file " + Wide(Skins() / "blue" / "skin.ini"));
  // Read once: later look-ups report nothing new.
  blue.Lookup(L"c");
  EXPECT_EQ(errors_.size(), 1u);
}

// A skin with no folder at all counts as one without keys; nothing is reported, because no file
// had a syntax error.
TEST_F(SkinTestFolder, MissingFilesGiveAnEmptySkinSilently) {
  SkinNode nowhere(L"nowhere");
  EXPECT_EQ(nowhere.Lookup(L"a"), std::nullopt);
  EXPECT_FALSE(nowhere.Exists());
  EXPECT_TRUE(errors_.empty());
}

// "child" names its parent by key. "middle" names none, so its parent is "default", and the null
// parent of "default" ends the chain.
TEST_F(SkinTestFolder, ParentsFollowSkinParentAndEndAtDefault) {
  Write("child/skin.ini", "skin.parent : middle\n");
  Write("middle/skin.ini", "x : 1\n");
  Write("Default/skin.ini", "y : 2\n");
  SkinNode child(L"child");
  const SkinNode* middle = child.GetParent();
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->GetName(), L"middle");
  ASSERT_NE(middle->GetParent(), nullptr);
  EXPECT_EQ(middle->GetParent()->GetName(), L"default");
  EXPECT_EQ(middle->GetParent()->GetParent(), nullptr);
  EXPECT_EQ(child.GetParent(), middle);  // resolved once

  // Only the exact name "default" is the default skin.
  SkinNode capital(L"Default");
  ASSERT_NE(capital.GetParent(), nullptr);
  EXPECT_EQ(capital.GetParent()->GetName(), L"default");
  EXPECT_EQ(SkinNode().GetName(), L"default");
}

// Each parent is again a skin named "loop", so without a limit the walk would not end. The visitor
// returns false to go on, and the walk itself returns false when no visitor call stopped it.
TEST_F(SkinTestFolder, SelfParentChainIsCutAtOneHundredSkins) {
  Write("loop/skin.ini", "skin.parent : loop\n");
  SkinNode loop(L"loop");
  int visited = 0;
  EXPECT_FALSE(WalkSkinChain(loop, [&](const SkinNode& skin) {
    EXPECT_EQ(skin.GetName(), L"loop");
    ++visited;
    return false;
  }));
  EXPECT_EQ(visited, 100);
  // The same limit makes an absent key end in no value here instead of an endless search.
  EXPECT_EQ(ResolveInSkinChain(loop, L"absent"), std::nullopt);
}

// Resolve takes a value as the next key for as long as the same skin defines it. "title.color"
// leads to "text.color" and then to "#123456", which is no key and so is the answer. Lookup gives
// the first value as written. "x" stops at "y", although the parent defines "y", because a
// reference does not pass to another skin.
TEST_F(SkinTestFolder, ReferencesStayInOneSkinAndEndAfterOneHundredLookups) {
  Write("child/skin.ini", "title.color : text.color\ntext.color : \"#123456\"\nx : y\na : b\nb : c\nc : a\n");
  Write("default/skin.ini", "y : z\nonlyparent : w\n");
  SkinNode child(L"child");
  EXPECT_EQ(child.Resolve(L"Title.Color"), L"#123456");
  EXPECT_EQ(child.Lookup(L"title.color"), L"text.color");
  EXPECT_EQ(child.Resolve(L"x"), L"y");
  EXPECT_EQ(ResolveInSkinChain(child, L"x"), L"y");
  EXPECT_EQ(ResolveInSkinChain(child, L"onlyparent"), L"w");
  // a -> b -> c -> a ...: the 100th successful look-up gives b.
  EXPECT_EQ(child.Resolve(L"a"), L"b");
  // Three steps lead back to the start, so after 99 look-ups the search stands at "b" again, and
  // the 100th gives its value, "c".
  EXPECT_EQ(child.Resolve(L"b"), L"c");
}

// Folder 2052 is searched before folder 0, and a file found in neither still gets a path in folder
// 0. The name "logo" goes through the key "file.logo" to "images\Logo.BMP"; the backslash becomes
// a slash and the file is matched without regard to case. Names or values that start with a drive,
// a dot or a slash are not joined to the skin's folder; only their backslashes change.
TEST_F(SkinTestFolder, FilePathsPreferTheLanguageFolderThenTheNeutralOne) {
  Write("blue/skin.ini",
        "file.logo : images\\Logo.BMP\nfile.drive : C:\\pics\\x.bmp\nfile.here : .\\x.bmp\nfile.alias : file.logo\n");
  Write("blue/2052/both.bmp", "l");
  Write("blue/0/both.bmp", "0");
  Write("blue/0/neutral.bmp", "0");
  Write("blue/0/images/logo.bmp", "0");
  Write("blue/0/Case.BMP", "0");
  SkinNode blue(L"blue");
  fs::path skin = Skins() / "blue";
  const struct {
    const wchar_t* name;
    std::wstring path;
  } cases[] = {
      {L"both.bmp", Wide(skin / "2052" / "both.bmp")},
      {L"neutral.bmp", Wide(skin / "0" / "neutral.bmp")},
      {L"missing.bmp", Wide(skin / "0" / "missing.bmp")},
      {L"case.bmp", Wide(skin / "0" / "Case.BMP")},
      {L"logo", Wide(skin / "0" / "images" / "logo.bmp")},
      {L"alias", Wide(skin / "0" / "images" / "logo.bmp")},  // the value names another key
      {L"drive", L"C:/pics/x.bmp"},
      {L"here", L"./x.bmp"},
      {L"C:\\other.bmp", L"C:/other.bmp"},
      {L".\\rel.bmp", L"./rel.bmp"},
      {L"/abs/x.bmp", L"/abs/x.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(blue.ResolveFilePath(c.name).ToWString(), c.path) << Wide(c.name);
}

// Both spellings lie in one folder, so this needs a file system that tells case apart. A match
// without case must come second, or one of the two files could not be reached.
TEST_F(SkinTestFolder, ExactFileNameWinsOverOtherCase) {
  Write("blue/0/Logo.bmp", "upper");
  Write("blue/0/logo.bmp", "lower");
  SkinNode blue(L"blue");
  EXPECT_EQ(blue.ResolveFilePath(L"logo.bmp").ToWString(), Wide(Skins() / "blue" / "0" / "logo.bmp"));
  EXPECT_EQ(blue.ResolveFilePath(L"Logo.bmp").ToWString(), Wide(Skins() / "blue" / "0" / "Logo.bmp"));
}

// Folder 2052 or folder 0 makes a skin exist, even without a style file. A plain skin.ini alone
// does not, nor does the folder of another language.
TEST_F(SkinTestFolder, ASkinExistsWithItsLanguageOrNeutralFolder) {
  Write("plainonly/skin.ini", "a : b\n");
  Write("neutral/0/skin.ini", "a : b\n");
  Write("language/2052/x.bmp", "x");
  Write("otherlanguage/1028/x.bmp", "x");
  EXPECT_FALSE(SkinNode(L"plainonly").Exists());
  EXPECT_TRUE(SkinNode(L"neutral").Exists());
  EXPECT_TRUE(SkinNode(L"language").Exists());
  EXPECT_FALSE(SkinNode(L"otherlanguage").Exists());
  EXPECT_FALSE(SkinNode(L"NEUTRAL").Exists());  // skin names keep their case
}

// A skin without "skin.title" shows its own name: "green" does not take "Standard" from its
// parent.
TEST_F(SkinTestFolder, DisplayTitle) {
  Write("blue/skin.ini", "skin.title : \"Deep Blue\"\n");
  Write("default/skin.ini", "skin.title : Standard\n");
  EXPECT_EQ(SkinNode(L"blue").GetDisplayTitle(), L"Deep Blue");
  EXPECT_EQ(SkinNode(L"green").GetDisplayTitle(), L"green");
  EXPECT_EQ(SkinNode(L"default").GetDisplayTitle(), L"Standard (Default)");
}

TEST_F(SkinTestFolder, CopiesKeepNameAndKeysButResolveTheirOwnParent) {
  Write("blue/skin.ini", "a : 1\n");
  SkinNode blue(L"blue");
  // Has the keys in memory before the file is rewritten below, so the 1 found in the copy can only
  // come from the original's map.
  ASSERT_EQ(blue.Lookup(L"a"), L"1");
  const SkinNode* parent = blue.GetParent();
  Write("blue/skin.ini", "a : 2\n");
  SkinNode copy = blue;
  EXPECT_EQ(copy.GetName(), L"blue");
  EXPECT_EQ(copy.Lookup(L"a"), L"1");  // the loaded map travels with the copy
  ASSERT_NE(copy.GetParent(), nullptr);
  // Each copy has a parent object of its own, so parent pointers of two copies cannot be compared
  // to tell whether the parent is the same skin.
  EXPECT_NE(copy.GetParent(), parent);
  EXPECT_EQ(SkinNode(L"blue").Lookup(L"a"), L"2");
}

struct CandidateCase {
  const char* name;
  const wchar_t* section;
  // The flags stand in the order pushed, disabled, hovered, focused.
  SkinItemState state;
  std::vector<std::wstring> expected;
};

// The forms of the item's own section come first, then the same forms of the generic section.
// Disabled hides hover and focus, and hover hides focus. Pushed joins with Hover or Disabled into
// a combined name but not with Focused, which follows as a name of its own. When the item's
// section is the generic one, its names appear once.
TEST(SkinStateCandidates, OrderMostSpecificFirst) {
  const CandidateCase cases[] = {
      {"enabled, pushed, hovered", L"ok", {true, false, true, false},
       {L"ok.Pushed.Hover", L"ok.Pushed", L"ok.Hover", L"ok", L"button.Pushed.Hover", L"button.Pushed", L"button.Hover",
        L"button"}},
      {"enabled, pushed", L"ok", {true, false, false, false},
       {L"ok.Pushed", L"ok", L"button.Pushed", L"button"}},
      {"enabled, pushed, focused", L"ok", {true, false, false, true},
       {L"ok.Pushed", L"ok.Focused", L"ok", L"button.Pushed", L"button.Focused", L"button"}},
      {"hover wins over focus", L"ok", {false, false, true, true},
       {L"ok.Hover", L"ok", L"button.Hover", L"button"}},
      {"resting", L"ok", {}, {L"ok", L"button"}},
      {"disabled and checked", L"ok", {true, true, true, true},
       {L"ok.Pushed.Disabled", L"ok.Pushed", L"ok.Disabled", L"ok", L"button.Pushed.Disabled", L"button.Pushed",
        L"button.Disabled", L"button"}},
      {"disabled", L"ok", {false, true, true, true}, {L"ok.Disabled", L"ok", L"button.Disabled", L"button"}},
      {"the generic section itself", L"button", {false, false, true, false}, {L"button.Hover", L"button"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SkinStateCandidates(c.section, L"button", c.state), c.expected);
  }
}

}  // namespace
