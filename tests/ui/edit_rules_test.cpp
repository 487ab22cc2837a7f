// The edit controls' rules without a window: the full-width table, the character sets, what a
// typed character becomes, the text filter's caret, the range clamp and the skin sections.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/test_support.h"
#include "ui/layout/edit_rules.h"

using namespace edit_rules;

namespace {

// NFKC of each character, as python3 computes it: one line per character, code points in hex.
std::vector<std::wstring> PythonNfkc(const std::vector<wchar_t>& chars) {
  // The characters go over as decimal code units in one space-separated argument, so no non-ASCII
  // text has to survive the command line. U+FF15, for instance, is sent as 65301, and the script
  // turns it back with chr.
  std::string list;
  for (wchar_t ch : chars) list += std::to_string(static_cast<unsigned>(ch)) + " ";
  std::string output;
  int rc = lindro::test::RunProcess(
      {lindro::test::Python3(), "-c",
       "import sys, unicodedata\n"
       "for c in sys.argv[1].split():\n"
       "    print(' '.join(str(ord(x)) for x in unicodedata.normalize('NFKC', chr(int(c)))))\n",
       list},
      &output);
  // ASSERT_EQ cannot be used here, because it returns without a value and this function returns a
  // vector. A failed run is recorded and carries on, so the caller has to check the number of
  // results.
  EXPECT_EQ(rc, 0);
  std::vector<std::wstring> results;
  std::istringstream lines(output);
  // Each output line becomes one entry even if a character normalises to several, which keeps
  // results[i] paired with chars[i].
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    std::wstring text;
    for (unsigned value; numbers >> value;) text += static_cast<wchar_t>(value);
    results.push_back(text);
  }
  return results;
}

}  // namespace

TEST(FullWidthTable, AgreesWithNfkcExceptForItsOwnChoices) {
  const std::vector<FullWidthRow>& table = FullWidthTable();
  ASSERT_EQ(table.size(), 29u);
  std::vector<wchar_t> typed;
  for (const FullWidthRow& row : table) typed.push_back(row.typed);
  std::vector<std::wstring> nfkc = PythonNfkc(typed);
  // This has to stop the test, since the loop below indexes nfkc by table position.
  ASSERT_EQ(nfkc.size(), table.size());
  // Where the table deliberately differs from compatibility normalisation: the multiplication
  // sign dials "*", a capital P is stored lower case, and the punctuation an input method types
  // for characters a file name may not hold.
  const std::set<wchar_t> ownChoices = {L'\x00D7', L'\xFF30', L'\x201C', L'\x3001', L'\x300A', L'\x300B'};
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(static_cast<unsigned>(table[i].typed));
    // The exceptions are checked as well as skipped: a listed character whose row came to match
    // NFKC would fail. U+FF30 normalises to "P" while its row stores "p", so it belongs in the
    // set.
    if (ownChoices.count(table[i].typed))
      EXPECT_NE(nfkc[i], std::wstring(1, table[i].stored));
    else
      EXPECT_EQ(nfkc[i], std::wstring(1, table[i].stored));
  }
}

TEST(FullWidthTable, OtherCharactersStayAsTheyAre) {
  EXPECT_EQ(FullWidthToAscii(L'\xFF30'), L'p');
  EXPECT_EQ(FullWidthToAscii(L'\xFF1F'), L'?');
  EXPECT_EQ(FullWidthToAscii(L'|'), L'|');
  // The characters to skip come from the table itself, so a new row in this range needs no change
  // to the loop below.
  std::set<wchar_t> inTable;
  for (const FullWidthRow& row : FullWidthTable()) inTable.insert(row.typed);
  // Every other full-width form, e.g. the full-width letters, is kept as typed.
  for (wchar_t ch = 0xFF01; ch <= 0xFF5E; ++ch) {
    if (!inTable.count(ch)) {
      EXPECT_EQ(FullWidthToAscii(ch), ch);
    }
  }
  EXPECT_EQ(FullWidthToAscii(L'a'), L'a');
  EXPECT_EQ(FullWidthToAscii(L'\x4E2D'), L'\x4E2D');
}

// The first SetCharSet call replaces the default dialling set, and later calls add to what is
// there. Kind 1 alone therefore loses "*#pP", and kind 2 after it brings them back. Sets passed
// with false refuse their characters and let others through, and they accumulate too: kinds 4 and
// 1 together refuse both "?" and "0".
TEST(CharFilter, SetsAccumulateAfterTheDefaultIsReplaced) {
  struct Case {
    std::vector<std::pair<int, bool>> calls;
    std::wstring accepted, refused;
  };
  const Case cases[] = {
      {{}, L"0123456789*#pP", L"fFrRa?"},
      {{{1, true}}, L"0123456789", L"*#pP"},
      {{{1, true}, {2, true}}, L"0123456789*#pP", L"fF"},
      {{{3, true}}, L"0123456789*#pPfFrR", L"a"},
      {{{0, false}}, L"abc?:\x4E2D", L""},
      {{{4, false}}, L"ab \xFF1F\x4E2D", L"\\/:?*\"<>|"},
      {{{4, false}, {1, false}}, L"ab", L"?0"},
  };
  for (const Case& c : cases) {
    CharFilter filter;
    EXPECT_TRUE(filter.IsDefaultSet());
    for (auto [kind, allowed] : c.calls) filter.SetCharSet(kind, allowed);
    for (wchar_t ch : c.accepted) EXPECT_TRUE(filter.IsCharAllowed(ch)) << static_cast<unsigned>(ch);
    for (wchar_t ch : c.refused) EXPECT_FALSE(filter.IsCharAllowed(ch)) << static_cast<unsigned>(ch);
  }
  // Filtering a whole text drops the refused characters and keeps the rest in order, rather than
  // rejecting the text.
  CharFilter digits;
  digits.SetCharSet(kCharSetDigits, true);
  EXPECT_EQ(digits.FilterText(L"12-34 abc5"), L"12345");
}

TEST(CharFilter, TypedCharacters) {
  CharFilter dial;
  CharFilter fileName;
  fileName.SetCharSet(kCharSetFileNameInvalid, false);
  CharFilter digits;
  digits.SetCharSet(kCharSetDigits, true);
  // The initialisers are positional: range, append-only, then control key. Reordering the fields
  // of TypingState would still compile but change what these cases test.
  const TypingState plain{}, ctrl{false, false, true}, range{true, false, false}, append{false, true, false};
  struct Case {
    const CharFilter* filter;
    TypingState state;
    wchar_t typed;
    CharDecision expected;
  };
  // Conversion comes before the filter: in the file name control U+FF1F becomes "?" and is then
  // swallowed, and the decision carries the converted character. A range control does not convert,
  // so U+FF17 is swallowed as typed. With the control key down, "v" passes although the dialling
  // set lacks it, but a range control still swallows 0x16.
  const Case cases[] = {
      {&dial, plain, L'5', {CharAction::Pass, L'5'}},
      {&dial, plain, L'\xFF15', {CharAction::Pass, L'5'}},
      {&dial, plain, L'\xFF30', {CharAction::Pass, L'p'}},
      {&dial, plain, L'\x00D7', {CharAction::Pass, L'*'}},
      {&dial, plain, L'a', {CharAction::Swallow, L'a'}},
      {&dial, ctrl, L'v', {CharAction::PassSavingSelection, L'v'}},
      {&dial, ctrl, L'\x16', {CharAction::PassSavingSelection, L'\x16'}},
      {&dial, plain, 8, {CharAction::Pass, 8}},
      {&dial, append, 8, {CharAction::Swallow, 8}},
      {&dial, append, 127, {CharAction::Swallow, 127}},
      {&fileName, plain, L'\xFF1F', {CharAction::Swallow, L'?'}},
      {&fileName, plain, L'\xFF21', {CharAction::Pass, L'\xFF21'}},
      {&fileName, plain, L':', {CharAction::Swallow, L':'}},
      {&fileName, plain, L'\x300A', {CharAction::Swallow, L'<'}},
      {&fileName, plain, L'\x4E2D', {CharAction::Pass, L'\x4E2D'}},
      {&digits, range, L'7', {CharAction::Pass, L'7'}},
      {&digits, range, L'\xFF17', {CharAction::Swallow, L'\xFF17'}},
      {&digits, TypingState{true, false, true}, L'\x16', {CharAction::Swallow, L'\x16'}},
      {&digits, range, 8, {CharAction::Pass, 8}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideChar(*c.filter, c.state, c.typed), c.expected) << static_cast<unsigned>(c.typed);
}

// Modifier keys are swallowed along with Backspace and Delete, but only in append-only mode; other
// keys get through even then.
TEST(CharFilter, AppendOnlySwallowsTheKeysThatMoveBackwards) {
  for (EditKey key : {EditKey::Backspace, EditKey::Shift, EditKey::Control, EditKey::Alt, EditKey::Delete}) {
    EXPECT_TRUE(SwallowsKeyDown(true, key));
    EXPECT_FALSE(SwallowsKeyDown(false, key));
  }
  EXPECT_FALSE(SwallowsKeyDown(true, EditKey::Other));
}

// An absent second value leaves 5 alone, and a smaller one is subtracted: 5 - 2 = 3. An equal
// value is a case of its own, giving 5 and not the difference 0, and a larger one stops at 0
// instead of going negative.
TEST(EditRules, CaretAfterFilter) {
  EXPECT_EQ(CaretAfterFilter(5, std::nullopt), 5);
  EXPECT_EQ(CaretAfterFilter(5, 5), 5);
  EXPECT_EQ(CaretAfterFilter(5, 2), 3);
  EXPECT_EQ(CaretAfterFilter(5, 9), 0);
}

// No value means the text can stay, and both limits count as inside the range. Empty text goes to
// the minimum, while text that is not a number, or is too big for 64 bits, goes to the maximum.
TEST(EditRules, RangeClamp) {
  struct Case {
    std::wstring text;
    std::optional<std::wstring> shown;
  };
  const Case cases[] = {
      {L"20", L"50"},    {L"99999", L"1500"}, {L"", L"50"},      {L"700", std::nullopt}, {L"50", std::nullopt},
      {L"1500", std::nullopt}, {L"abc", L"1500"}, {L"18446744073709551616", L"1500"}, {L"0", L"50"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampRangeText(c.text, 50, 1500), c.shown) << std::string(c.text.begin(), c.text.end());
  // The largest 64-bit value and the one below it must read exactly, so that saturation starts no
  // earlier than 2^64, the overflowing case above.
  EXPECT_EQ(ReadRangeNumber(L"18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(ReadRangeNumber(L"18446744073709551614"), UINT64_MAX - 1);
  // Text that is not a number counts as too large, and nothing exceeds a maximum of UINT64_MAX, so
  // there is nothing to replace.
  EXPECT_EQ(ClampRangeText(L"x", 0, UINT64_MAX), std::nullopt);
}

// Sections are listed from most to least specific, so order matters. Disabled wins over read-only,
// which wins over focused. A name other than "edit" falls back to the "edit" sections, while
// "edit" itself is not listed twice.
TEST(EditRules, SkinnedEditSections) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(SkinnedEditSections(L"edit", false, true, true), (V{L"edit.Readonly", L"edit"}));
  EXPECT_EQ(SkinnedEditSections(L"edit", false, false, false), (V{L"edit"}));
  EXPECT_EQ(SkinnedEditSections(L"edit", true, true, true), (V{L"edit.Disabled", L"edit"}));
  EXPECT_EQ(SkinnedEditSections(L"search", false, false, true),
            (V{L"search.Focused", L"search", L"edit.Focused", L"edit"}));
  EXPECT_EQ(SkinnedEditSections(L"search", false, false, false), (V{L"search", L"edit"}));
  // The height is points * dpi / 72: 9 * 96 / 72 = 12.
  EXPECT_EQ(FontPixelHeight(9, 96), 12);
  EXPECT_EQ(FontPixelHeight(10, 96), 13);  // 13.33
  EXPECT_EQ(FontPixelHeight(9, 120), 15);
}

// Only newly added characters are filtered, so stored text the digit set would refuse, such as
// "SW1A 1AA", survives an edit. Turning "12" into "1a2b3" drops just the letters and leaves "123".
TEST(EditRules, FilterChangeKeepsWhatWasThere) {
  CharFilter digits;
  digits.SetCharSet(kCharSetDigits, true);
  struct Case {
    std::wstring before, after, kept;
  };
  const Case cases[] = {
      {L"SW1A 1AA", L"SW1A 1AA7", L"SW1A 1AA7"},  // a digit typed after a stored text
      {L"SW1A 1AA", L"SW1A x1AA", L"SW1A 1AA"},   // a letter typed into it
      {L"SW1A 1AA", L"SW1 1AA", L"SW1 1AA"},      // a stored character removed
      {L"12", L"1a2b3", L"123"},                   // a paste over the middle
      {L"", L"ab12", L"12"},                       // everything is new
      {L"aa", L"aaa", L"aa"},                      // a repeated character: the new one goes
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterChange(digits, c.before, c.after), c.kept) << std::string(c.after.begin(), c.after.end());
}
