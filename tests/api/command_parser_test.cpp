#include "api/command_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using lindro::api::parseDdeCommand;
using Parts = std::vector<std::string>;

namespace {

struct Case {
  std::string text;
  std::optional<Parts> parts;  // nullopt: not an event
};

TEST(EventParser, ReadsTheEventTextForms) {
  const Case cases[] = {
      {R"([onIncomingPhoneCall("123","Bob")])", Parts{"onIncomingPhoneCall", "123", "Bob"}},
      {"[onHookOff]", Parts{"onHookOff"}},
      {R"([onBusy("Dialed")])", Parts{"onBusy", "Dialed"}},
      {"[x(a,,b)]", Parts{"x", "a", "b"}},
      {"x(a,b)", Parts{"x", "a", "b"}},
      {"[x()]", Parts{"x"}},
      {"[x(,)]", Parts{"x"}},
      {"(a,b)", Parts{"(a,b)"}},
      {"[onHookOff", Parts{"[onHookOff"}},
      {"onHookOff]", Parts{"onHookOff]"}},
      {"[", Parts{"["}},
      // Quoted arguments keep commas and parentheses; blanks are kept everywhere.
      {R"([onPhoneRecordStop("/home/u/rec (1),a.mp3","17")])", Parts{"onPhoneRecordStop", "/home/u/rec (1),a.mp3", "17"}},
      {R"([x( a , "b c" )])", Parts{"x", " a ", " \"b c\" "}},
      {R"([x("b c")])", Parts{"x", "b c"}},
      // An empty quoted argument is two quote characters; a lone quote is an ordinary character.
      {R"([x("",b)])", Parts{"x", "\"\"", "b"}},
      {R"([x("abc)])", Parts{"x", "\"abc"}},
      // What follows the closing parenthesis is not looked at.
      {"x(a)b", Parts{"x", "a"}},
      // Not events.
      {"", std::nullopt},
      {"[]", std::nullopt},
      {"[x(a]", std::nullopt},
      {"[x(a,]", std::nullopt},
      {"[x(]", std::nullopt},
      {R"([x("a"b)])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDdeCommand(c.text), c.parts) << c.text;
}

TEST(EventParser, TakesAtMostTheNameAndNinetyNineArguments) {
  std::string text = "[e(";
  for (int i = 0; i < 99; ++i) text += (i ? ",a" : "a");
  auto parts = parseDdeCommand(text + ")]");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->size(), 100u);
  EXPECT_FALSE(parseDdeCommand(text + ",a)]"));
  // Empty arguments do not count.
  EXPECT_TRUE(parseDdeCommand(text + ",,,)]"));
}

}  // namespace
