/*
 * Checks the parser that turns the text of a style file into a flat map with dotted lower-case
 * keys. ParseSkinStyle adds to the map it is given and returns an error only when it stops early;
 * pairs completed before that point stay in the map. The text is bytes in the process-wide ANSI
 * code page, so the tests that depend on it set it first and leave it at Western.
 */
#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "ui/skin/skin_style.h"

namespace {

struct StyleCase {
  const char* name;
  std::string text;
  // The whole map after the call, for a failed parse too: it then holds the pairs completed before
  // the error.
  SkinKeyMap keys;
  const wchar_t* error;  // the description, or null for a file read to its end
};

// An unquoted value ends at a blank, so "b}" takes the brace in and leaves its section open. In "p
// : 1, 2" the value is "1,", and 2 starts a new name; the parser then meets q where a colon is
// due. A value cut off by the end of the text is dropped, which is why "a : b" without a line end
// fails and why some quoted cases end in a space. Errors count lines from 1.
TEST(ParseSkinStyle, Statements) {
  const StyleCase cases[] = {
      {"nested sections", "button { Pushed { color : #FF0000 } }", {{L"button.pushed.color", L"#FF0000"}}, nullptr},
      {"semicolon is a blank", "a : b;c : d\n", {{L"a", L"b"}, {L"c", L"d"}}, nullptr},
      {"semicolon before colon", "a ; : b\n", {{L"a", L"b"}}, nullptr},
      {"semicolon after colon", "a : ; b\n", {{L"a", L"b"}}, nullptr},
      {"dotted section names", "a.b { c : d }\r\na { b.e : f }\n", {{L"a.b.c", L"d"}, {L"a.b.e", L"f"}}, nullptr},
      {"quoted parts in names and values", "ab\"c d\"e : \"x y\"z\"\"\n",
       {{L"abc de", L"x yz"}}, nullptr},
      {"quoted value keeps line ends and braces", "k : \"1\r\n{2}\" ", {{L"k", L"1\n{2}"}}, nullptr},
      {"empty quoted value", "k : \"\" ", {{L"k", L""}}, nullptr},
      {"value chars", "k : {a:b,c/d*e} ", {{L"k", L"{a:b,c/d*e}"}}, nullptr},
      {"key case folded, value kept", "Button.Color : Red\nbutton.color : blue\n", {{L"button.color", L"Red"}}, nullptr},
      {"comment", "/* a : b\n */ c : d\n", {{L"c", L"d"}}, nullptr},
      {"comments do not nest", "/* /* */ x : y */\n", {{L"x", L"y"}}, L"unexpected char *, expected name at line #1"},
      {"slash slash is no comment", "// a : b\n", {}, L"unexpected char /, expected name at line #1"},
      {"brace glued to a value", "x { a : b}\n", {{L"x.a", L"b}"}}, L"unexpected EOF, expected } at line #2"},
      {"open section at end", "x {\n\n\n a : b\n", {{L"x.a", L"b"}}, L"unexpected EOF, expected } at line #5"},
      {"unquoted blank in a pair", "p : 1, 2\nq : x\n", {{L"p", L"1,"}}, L"unexpected char q at line #2"},
      {"unquoted blank in a pair at the end", "p : 1, 2\n", {{L"p", L"1,"}}, L"unexpected EOF at line #2"},
      {"quoted pair", "p : \"1, 2\"\n", {{L"p", L"1, 2"}}, nullptr},
      {"end after a name", "a", {}, L"unexpected EOF at line #1"},
      {"end after a colon", "a :\n", {}, L"unexpected EOF at line #2"},
      {"end after a name in a section", "s { a", {}, L"unexpected EOF, expected } at line #1"},
      {"end in a quoted part", "a : \"open\n", {}, L"unexpected EOF, expected name at line #2"},
      {"end in a value", "a : b", {}, L"unexpected EOF, expected name at line #1"},
      {"end in a comment", "a : b\n/* open\n", {{L"a", L"b"}}, L"unexpected EOF, expected comment */ at line #3"},
      {"bad start of a name", "a : b\n\n= c\n", {{L"a", L"b"}}, L"unexpected char =, expected name at line #3"},
      {"bad character after a name", "a = b\n", {}, L"unexpected char = at line #1"},
      {"closing brace alone", "a : b\n}\nc : d\n", {{L"a", L"b"}}, L"unexpected char }, expected missing paired { at line #2"},
      {"empty name", "\"\" : x\n", {}, L"unexpected char  , expected name at line #1"},
      {"empty file", "", {}, nullptr},
      {"blanks only", " \t\r\n\v\f;", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SkinKeyMap keys;
    auto error = ParseSkinStyle(c.text, keys);
    EXPECT_EQ(keys, c.keys);
    if (c.error) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->Describe(), c.error);
    } else {
      EXPECT_FALSE(error.has_value()) << platform::codepage::ToNarrow(error->Describe(), platform::codepage::kUtf8);
    }
  }
}

TEST(ParseSkinStyle, ByteOrderMarkIsNoNameCharacter) {
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  SkinKeyMap keys;
  // The literal is split because a hex escape takes in every hex digit after it, and the "a" of
  // the first key is one.
  auto error = ParseSkinStyle("\xEF\xBB\xBF" "a : b\n", keys);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->character, '\xEF');
  EXPECT_EQ(error->expectation, "name");
  // The error holds the raw byte; Describe turns it into a character through the code page, and in
  // the Western one 0xEF is U+00EF.
  EXPECT_EQ(error->Describe(), L"unexpected char \u00EF, expected name at line #1");
  EXPECT_TRUE(keys.empty());
}

// The map carries over between calls, so the order in which texts are parsed into it decides which
// definition stays. "A" folds to "a" and is dropped as a duplicate, while the new key "b" is
// added.
TEST(ParseSkinStyle, FirstDefinitionWinsAcrossCalls) {
  SkinKeyMap keys;
  EXPECT_FALSE(ParseSkinStyle("a : first\n", keys));
  EXPECT_FALSE(ParseSkinStyle("A : second\nb : added\n", keys));
  EXPECT_EQ(keys, (SkinKeyMap{{L"a", L"first"}, {L"b", L"added"}}));
}

TEST(ParseSkinStyle, TextIsTakenFromTheAnsiCodePage) {
  platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
  SkinKeyMap keys;
  // "title" is the GBK bytes of two Chinese characters, as a skin made for that code page has it.
  EXPECT_FALSE(ParseSkinStyle("skin.title : \"\xB1\xEA\xD7\xBC\"\n", keys));
  EXPECT_EQ(keys[L"skin.title"], L"\u6807\u51C6");
  // The code page is shared by the whole process; left at GBK, it would change how later tests
  // read bytes above 127.
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
}

}  // namespace
