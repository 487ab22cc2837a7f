#pragma once
// The rules of the program's edit controls that need no window system: the character sets an edit
// accepts, the full-width characters an input method types and the ASCII forms they are stored
// as, what happens to a typed character, the rebuild of a pasted text, the number range clamp and
// the skin sections of a skinned edit. The widgets (ui/skinned_edit.h) call these.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace edit_rules {

// The full-width table in search order: the first row whose typed character matches wins.
struct FullWidthRow {
  wchar_t typed;
  wchar_t stored;
};
const std::vector<FullWidthRow>& FullWidthTable();
// The stored form of a typed character; a character not in the table stays as it is.
wchar_t FullWidthToAscii(wchar_t typed);

// Kinds of character set: 0 nothing, 1 digits, 2 dial characters, 3 dial characters with flash and
// transfer, 4 the characters a file name may not hold.
enum CharSetKind : int {
  kCharSetNothing = 0,
  kCharSetDigits = 1,
  kCharSetDial = 2,
  kCharSetDialExtended = 3,
  kCharSetFileNameInvalid = 4,
};
std::wstring CharSetCharacters(int kind);

// What an edit lets through: an allowed set (when not empty, only its characters), else every
// character not in the forbidden set.
class CharFilter {
 public:
  // The dial characters, marked as the default set.
  CharFilter();

  // The first call after construction empties both sets; calls accumulate after that.
  void SetCharSet(int kind, bool allowed);
  bool IsCharAllowed(wchar_t ch) const;
  // The text with only its allowed characters kept.
  std::wstring FilterText(const std::wstring& text) const;

  const std::wstring& Allowed() const { return allowed_; }
  const std::wstring& Forbidden() const { return forbidden_; }
  bool IsDefaultSet() const { return defaultSet_; }

 private:
  std::wstring allowed_;
  std::wstring forbidden_;
  bool defaultSet_ = true;
};

// The text after a change with only the characters the change brought in filtered: what before
// and after share at their start and at their end is kept as it is (a stored text that holds
// characters outside the set keeps them).
std::wstring FilterChange(const CharFilter& filter, const std::wstring& before, const std::wstring& after);

// Keys whose key-down an append-only edit swallows, so that the caret cannot leave the end.
enum class EditKey { Backspace, Shift, Control, Alt, Delete, Other };
bool SwallowsKeyDown(bool appendOnly, EditKey key);

struct TypingState {
  bool rangeOn = false;
  bool appendOnly = false;
  bool ctrlDown = false;
};
enum class CharAction {
  Swallow,
  Pass,               // the character (possibly replaced) goes into the edit
  PassSavingSelection // a Ctrl shortcut (paste...): passes, the selection is saved first
};
struct CharDecision {
  CharAction action = CharAction::Swallow;
  wchar_t ch = 0;
  bool operator==(const CharDecision&) const = default;
};
// What becomes of one typed character.
CharDecision DecideChar(const CharFilter& filter, const TypingState& state, wchar_t ch);

// Where the caret goes after the text filter changed the text: the end, unless a selection end was
// saved and differs from the new length; then the new length minus that end, never below 0.
int CaretAfterFilter(int newLength, std::optional<int> savedSelectionEnd);

// The range clamp of an edit that holds a number. The text is read as an unsigned decimal
// number (empty: 0; not a number or too large: 2^64 - 1). The new text when the clamp changed it.
uint64_t ReadRangeNumber(const std::wstring& text);
std::optional<std::wstring> ClampRangeText(const std::wstring& text, uint64_t minimum, uint64_t maximum);

// A skinned edit's sections for its state (disabled, read-only, focused, first that holds): its
// own key's state section and key unless the key is "edit", then those of "edit".
std::vector<std::wstring> SkinnedEditSections(const std::wstring& skinKey, bool disabled, bool readOnly, bool focused);
// The pixel height of a font of the given points at a resolution, rounded as the platform's
// MulDiv rounds.
int FontPixelHeight(int pointSize, int dpi);

}  // namespace edit_rules
