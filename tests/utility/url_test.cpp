/*
 * Checks how addresses are split into protocol, host, port and path, and how query parameters are
 * encoded, decoded, parsed and written back. Malformed input is never rejected: each case pins the
 * fallback it must give.
 */
#include "http/url.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using http::Url;
using http::UrlParams;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(UrlTest, SplitsAddressesIntoTheirParts) {
  struct Case {
    const char* text;
    const char* protocol;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://h:8080/a/b?x=1", "http", "h", 8080, "/a/b?x=1"},
      {"HTTPS://h/p", "HTTPS", "h", 443, "/p"},
      {"https://h:8443", "https", "h", 8443, "/"},
      {"ftp://h", "ftp", "h", 80, "/"},
      {"http://h", "http", "h", 80, "/"},
      {"http://h:81", "http", "h", 81, "/"},
      {"http://h:x/p", "http", "h", 80, "/p"},
      {"http://h:/p", "http", "h", 80, "/p"},
      {"http://h:81x/p", "http", "h", 81, "/p"},
      {"http://h:99999999999/p", "http", "h", 80, "/p"},
      {"http://h/p:9?a=b://c", "http", "h", 80, "/p:9?a=b://c"},
      {"h/p?q", "", "", 80, "h/p?q"},
      {"", "", "", 80, ""},
      {"http://", "http", "", 80, "/"},
  };
  for (const Case& c : cases) {
    // Without "://" the whole text is the path. A port that is missing, not a number or too large
    // falls back to 443 for https in either case and to 80 otherwise, while "81x" still gives 81.
    Url url(c.text);
    EXPECT_EQ(url.protocol(), c.protocol) << c.text;
    EXPECT_EQ(url.host(), c.host) << c.text;
    EXPECT_EQ(url.port(), c.port) << c.text;
    EXPECT_EQ(url.path(), c.path) << c.text;
  }

  Url url("http://h:8080/a/b?x=1");
  Url copy(url);
  Url moved(std::move(url));
  EXPECT_EQ(copy.host(), "h");
  EXPECT_EQ(moved.path(), "/a/b?x=1");
  EXPECT_EQ(moved.getParameters().pairs(), (Pairs{{"x", "1"}}));
  EXPECT_TRUE(Url("http://h/p").getParameters().empty());
  // The first "?" starts the query; later ones belong to the value.
  EXPECT_EQ(Url("http://h/p?a=1?b=2&c").getParameters().pairs(), (Pairs{{"a", "1?b=2"}, {"c", ""}}));
}

// The form encoding of every byte; where Python's quote agrees, it is the reference.
TEST(UrlParamsTest, EncodingOfEveryByteAgreesWithPython) {
  // Prints one line per byte, as line breaks are escaped too. The safe marks are those encode
  // leaves alone, and the hex is lowered to match its output.
  const char* script =
      "import urllib.parse\n"
      "for b in range(256):\n"
      "    q = urllib.parse.quote(bytes([b]), safe=\"!'()*\")\n"
      "    print(q.lower() if q.startswith('%') else q)\n";
  std::string output;
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c", script}, &output), 0);
  std::istringstream lines(output);
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    ASSERT_TRUE(std::getline(lines, expected));
    // Python leaves "~" as it is; this encoding escapes it.
    if (b == '~') expected = "%7e";
    EXPECT_EQ(UrlParams::encode(std::string(1, static_cast<char>(b))), expected) << "byte " << b;
  }
  EXPECT_EQ(UrlParams::encode("a b&c"), "a%20b%26c");
  EXPECT_EQ(UrlParams::encode("\xC4"), "%c4");
  EXPECT_EQ(UrlParams::encode(std::string("a\0b", 3)), "a%00b");
  EXPECT_EQ(UrlParams::encode(""), "");
}

TEST(UrlParamsTest, Decoding) {
  struct Case {
    const char* text;
    // A std::string and not a plain pointer, because "%00x" decodes to a text with a zero byte in
    // it.
    std::string decoded;
  } cases[] = {
      {"a+b%41", "a bA"},
      {"50%", "50%"},
      {"%zz", "z"},
      {"%4", "\x04"},
      {"%4z1", std::string("\x04" "1")},  // one digit: the byte after it goes too
      {"%e9%C4", "\xE9\xC4"},
      {"%%41", "41"},
      {"%", "%"},
      {"a%2", "a\x02"},
      {"%00x", std::string("\0x", 2)},
      {"plain", "plain"},
  };
  // A "%" takes the next byte with it even when that is no hex digit, so "%zz" leaves "z" and
  // "%%41" leaves "41"; only a "%" at the very end stays.
  for (const Case& c : cases) EXPECT_EQ(UrlParams::decode(c.text), c.decoded) << c.text;

  // What encode writes, decode reads back.
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  // Holds for "+" as well, which decode turns into a space, because encode writes it as an escape.
  EXPECT_EQ(UrlParams::decode(UrlParams::encode(every)), every);
}

TEST(UrlParamsTest, PairsParsingAndText) {
  UrlParams parsed = UrlParams::parseString("a=1;b&&c=x%3dy;;d==e&");
  // Pieces split at "&" and ";" and empty ones are dropped. Each is cut at its first "=" before
  // decoding, so "%3d" stays part of the value and "d==e" gives "=e".
  EXPECT_EQ(parsed.pairs(), (Pairs{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"d", "=e"}}));
  EXPECT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed.count(), 4u);
  EXPECT_TRUE(UrlParams::parseString("").empty());
  EXPECT_TRUE(UrlParams::parseString(";&;").empty());

  UrlParams params;
  EXPECT_EQ(params.str(), "");
  params.add("a b", "1");
  params.add("c", "\xE9");
  EXPECT_EQ(params.str(), "a%20b=1&c=%e9");
  params.add("c", "second");
  // A repeated key is kept as a further pair, and lookup returns the first. Looking up a missing
  // key adds nothing, as the size of 3 below shows.
  EXPECT_EQ(params["c"], "\xE9");
  EXPECT_EQ(params["missing"], "");
  EXPECT_TRUE(params.hasKey("a b"));
  EXPECT_FALSE(params.hasKey("A B"));
  EXPECT_EQ(params.size(), 3u);

  UrlParams copy(params);
  UrlParams assigned;
  assigned = params;
  UrlParams moved(std::move(copy));
  EXPECT_EQ(assigned.str(), params.str());
  EXPECT_EQ(moved.str(), params.str());
}

}  // namespace
