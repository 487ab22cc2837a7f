/*
 * Checks a word filter that keeps its words as a tree of bytes, one node per byte, and searches a
 * text for them from a given position. insert() grows or prunes the tree, test() searches it, and
 * dump() and dumpTree() print what it holds. The counts follow the insert calls rather than the
 * words kept, so most tests compare the printed words to see what survived.
 */
#include "duvoz/badwords.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

std::string Dump(const duvoz::Badwords& words) {
  std::ostringstream out;
  words.dump(out);
  return out.str();
}

TEST(BadwordsTest, EmptyFilterMatchesEveryPositionInsideTheText) {
  duvoz::Badwords words;
  // With no words the match is empty, so the answer depends on the position alone: 2 lies inside
  // "abc", 3 is its end.
  EXPECT_TRUE(words.test("abc", 0));
  EXPECT_TRUE(words.test("abc", 2));
  EXPECT_FALSE(words.test("abc", 3));
  EXPECT_FALSE(words.test("abc", 99));
  EXPECT_FALSE(words.test("", 0));
  EXPECT_EQ(words.count(), 0);
  EXPECT_EQ(words.getValue(), 0);
  EXPECT_EQ(Dump(words), "");
}

TEST(BadwordsTest, FindsWordsAnywhereFromThePosition) {
  duvoz::Badwords words;
  words.insert("ab");
  words.insert("xyz");
  struct Case {
    const char* text;
    std::size_t pos;
    bool caught;
  } cases[] = {
      {"ab", 0, true},    {"zzabzz", 0, true}, {"zzabzz", 2, true}, {"zzabzz", 3, false}, {"abx", 1, false},
      {"xxa", 0, false},  {"a", 0, false},     {"xyxyz", 0, true},  {"AB", 0, false},     {"", 0, false},
      {"aab", 0, true},   {"xy", 0, false},
  };
  // In "xyxyz" the try at 0 fails on its third byte, and the search must start again at later
  // positions to find "xyz" at 2. "AB" shows that case counts.
  for (const Case& c : cases) EXPECT_EQ(words.test(c.text, c.pos), c.caught) << c.text << "@" << c.pos;
  EXPECT_FALSE(words.test(nullptr, 0));
}

TEST(BadwordsTest, KeepsOnlyTheShortestOfOverlappingWords) {
  duvoz::Badwords longerLater;
  longerLater.insert("ab");
  // A text holding "abc" also holds "ab", so the longer word adds nothing and is not stored.
  longerLater.insert("abc");
  EXPECT_TRUE(longerLater.test("xabx", 0));
  EXPECT_EQ(Dump(longerLater), "ab\n");

  duvoz::Badwords shorterLater;
  shorterLater.insert("abc");
  shorterLater.insert("abd");
  // The shorter word cuts off the branches below it, so "abc" and "abd" both go. The count still
  // stands at 3, one for each insert.
  shorterLater.insert("ab");
  EXPECT_TRUE(shorterLater.test("xab", 0));
  EXPECT_EQ(Dump(shorterLater), "ab\n");
  EXPECT_EQ(shorterLater.count(), 3);
}

TEST(BadwordsTest, DuplicatesOnlyRaiseTheCounts) {
  duvoz::Badwords words;
  words.insert("ab");
  words.insert("ab");
  words.insert("ac");
  EXPECT_EQ(words.count(), 3);
  EXPECT_EQ(words.size(), 3);
  EXPECT_EQ(Dump(words), "ab\nac\n");
}

TEST(BadwordsTest, HighBytesAreComparedAsBytesAndListedFirst) {
  duvoz::Badwords words;
  words.insert("zz");
  words.insert("\xc4\xe3");  // a GBK character
  words.insert("\xe3\xba");  // the bytes across two GBK characters
  // Dump order is that of signed bytes: 0xC4 is -60 and 0xE3 is -29, both before 'z' at 122.
  EXPECT_EQ(Dump(words), "\xc4\xe3\n\xe3\xba\nzz\n");
  EXPECT_TRUE(words.test("x\xc4\xe3y", 0));
  // Found also when it starts in the middle of a double-byte character.
  EXPECT_TRUE(words.test("\xc4\xe3\xba\xc3", 0));
  EXPECT_FALSE(words.test("\xc4\xba\xe3", 0));
}

TEST(BadwordsTest, TreeViewIndentsByDepth) {
  duvoz::Badwords words;
  words.insert("ab");
  std::ostringstream out;
  words.dumpTree(out, 0);
  EXPECT_EQ(out.str(), "a (97)\n b (98)\n");
  words.insert("\xff");
  std::ostringstream high;
  // The second argument is the indent of the top level. The byte's value prints unsigned, 255,
  // even though it sorts before 'a'.
  words.dumpTree(high, 2);
  EXPECT_EQ(high.str(), "  \xff (255)\n  a (97)\n   b (98)\n");
}

TEST(BadwordsTest, EmptyWordEmptiesTheFilterAndMatchesEverything) {
  duvoz::Badwords words;
  words.insert("ab");
  // The empty word ends at the root, so everything below is dropped and the count returns to 0.
  words.insert("");
  EXPECT_EQ(words.count(), 0);
  EXPECT_TRUE(words.test("zz", 1));
  EXPECT_FALSE(words.test("zz", 2));
  words.insert("cd");  // nothing more is added below a word end
  EXPECT_EQ(Dump(words), "");
  // The insert is counted although "cd" was not stored; a null word below is not even counted.
  EXPECT_EQ(words.count(), 1);
  words.insert(nullptr);
  EXPECT_EQ(words.count(), 1);
}

TEST(BadwordsTest, AssignmentMakesIndependentCopies) {
  auto* source = new duvoz::Badwords;
  source->insert("ab");
  source->insert("cd");
  duvoz::Badwords target;
  target.insert("zz");
  target = *source;
  duvoz::Badwords copied(*source);
  // The source goes before the checks, so a copy that shared its nodes would fail here.
  delete source;
  EXPECT_EQ(Dump(target), "ab\ncd\n");
  EXPECT_EQ(target.count(), 2);
  EXPECT_TRUE(target.test("xcd", 0));
  target.insert("e");
  EXPECT_EQ(Dump(copied), "ab\ncd\n");
  // Self-assignment must not clear the words before copying them.
  target = target;
  EXPECT_EQ(Dump(target), "ab\ncd\ne\n");
}

TEST(BadwordsTest, VeryLongWordsNeedNoDeepRecursion) {
  // 1 << 18 is 262144 letters, a tree that deep; a recursive call per letter could exhaust the
  // stack when inserting, copying, printing or destroying it.
  const std::string word(1 << 18, 'a');
  duvoz::Badwords words;
  words.insert(word.c_str());
  EXPECT_TRUE(words.test((word + "b").c_str(), 0));
  EXPECT_FALSE(words.test("aaa", 0));
  duvoz::Badwords copy = words;
  EXPECT_EQ(Dump(copy), word + "\n");
}

}  // namespace
