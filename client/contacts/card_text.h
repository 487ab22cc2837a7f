#pragma once
// A card as text: the lines that the copy commands, the card dialog and the import's questions show.
#include <string>

class CardInfo;

// The separator line that follows a card's text when asked for.
inline constexpr wchar_t kCardTextSeparator[] = L"-----------------------------------------\r\n";

// Appends one line per non-empty field 0-19: "%9s:%-32s" of the field's caption and its text,
// the memo's line wrapped at 60 characters, trailing blanks removed, "\r\n" after it; then, with
// separator, kCardTextSeparator. With copy, the text goes to the clipboard and, when that worked
// and show is set, a box shows it ("Card info copied").
// False, and no text, for a null card or one without a name; false too when the copy failed.
bool CopyCardsToClipboard(const CardInfo* card, std::wstring& text, bool copy, bool separator, bool show);
