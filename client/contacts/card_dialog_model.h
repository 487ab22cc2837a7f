#pragma once
// The card dialog without its window: the texts of its controls by control id, the card's type,
// category and default SMS number, and every rule the window applies (the cut while typing, the
// required name, the duplicate warning, the default SMS number, copying). The window shows the
// texts, passes the user's changes in and runs OnOK.
//
// Texts are held with "\n" line ends, as the window's edits hold them. Nothing stored is ever cut:
// a limit only stops the user from making a text longer than it, and a text that came from the
// card longer than its limit is kept whole until the user shortens it.
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "contacts/card_info.h"

class CardClassManager;
class CardManager;
class SettingsRecord;
using PromptParent = void*;

// Control ids of the card dialog.
namespace cardctl {
inline constexpr int kName = 1224, kClassPath = 1186;
inline constexpr int kMobile1 = 1220, kMobile2 = 1221, kOffice1 = 1229, kOffice2 = 1230, kExtension = 1208,
                     kFax = 1200, kHome = 1204;
inline constexpr int kMsn = 1223, kQq = 1238, kSkype = 1245, kEmail = 1199, kHomepage = 1205, kCompany = 1189,
                     kPosition = 1202, kCompanyAddress = 1188, kCompanyPostcode = 1190, kHomeAddress = 1203,
                     kHomePostcode = 1206, kMemo = 1218;
// Custom value n (0-3) is kCustomValue1 + 2n, its name kCustomName1 + 2n.
inline constexpr int kCustomName1 = 3065, kCustomValue1 = 3066;
inline constexpr int kBlacklisted = 1302, kNormal = 1303, kVip = 1307;
inline constexpr int kSelectClass = 1075, kNewClass = 1042, kEditClass = 1036, kCopy = 3002, kNote = 3003;
}  // namespace cardctl

enum class CardCharSet { kAny, kDial, kDigits };

// One text control: what it shows and how much may be typed into it.
struct CardDialogControl {
  int id;
  // 0-19 a card field; kCustomValueSlot + n a custom value; kCustomNameSlot + n a custom field's name.
  int slot;
  // The most characters the user may type (counted with "\n" line ends).
  int limit;
  bool multiLine;
  CardCharSet charSet;
};
inline constexpr int kCustomValueSlot = 100;
inline constexpr int kCustomNameSlot = 200;
inline constexpr std::size_t kCardDialogControlCount = 28;
const std::array<CardDialogControl, kCardDialogControlCount>& CardDialogControls();
// Null for an id that is no text control of the dialog.
const CardDialogControl* FindCardDialogControl(int id);

// The five numbers that can receive SMS, in the order of the SMS index: Mobile1, Mobile2, Office1,
// Office2, Home.
inline constexpr std::array<int, 5> kSmsNumberControls = {cardctl::kMobile1, cardctl::kMobile2, cardctl::kOffice1,
                                                          cardctl::kOffice2, cardctl::kHome};

// A change the user made to a text, after the limit: the text to show and where the caret goes.
struct TypedText {
  std::wstring text;
  int caret = 0;
  // The text differs from what the user typed.
  bool changed = false;
};

class CardDialogModel {
 public:
  // The card being edited (not owned; its fields change only in SaveToCard) and the stores it is
  // checked against. The settings hold the names of the custom fields.
  CardDialogModel(CardInfo& card, CardManager& cards, const CardClassManager& classes, SettingsRecord& settings);

  // Loads the texts from the card and the custom field names from the settings; a category that
  // no longer exists becomes 0, for the card too.
  void Load();

  const std::wstring& Text(int controlId) const;
  void SetText(int controlId, const std::wstring& text);
  // The rule of a change the user typed: before is the text the control held, after what it holds
  // now with the caret at caret. A text that grows beyond its limit is cut to it (the caret one
  // before where it was); a text that was already beyond its limit (loaded so) may not grow at all.
  static TypedText LimitTyped(const CardDialogControl& control, const std::wstring& before, const std::wstring& after,
                              int caret);

  CardType Type() const { return type_; }
  void SetType(CardType type) { type_ = type; }
  // 0-4 (kSmsNumberControls), any other value shows no mark.
  int32_t SmsIndex() const { return smsIndex_; }
  int32_t Category() const { return category_; }
  void SetCategory(int32_t classId) { category_ = classId; }
  std::wstring ClassPath() const;
  const CardInfo& Card() const { return card_; }
  bool IsNewCard() const { return card_.cardId == 0; }

  // A click on row 0-4 of the SMS numbers: an empty number shows the notice and changes nothing.
  bool ChooseSmsNumber(int row, PromptParent parent);

  // Writes the texts, type, category, SMS index and custom values into a card (the name
  // right-trimmed, the edited card's id kept).
  void FillCard(CardInfo& card) const;
  // FillCard into the edited card, and the custom field names into the settings.
  void SaveToCard();
  // The possible duplicates of what the controls hold: cards with the same name (Trash included),
  // cards not in the Trash with one of its numbers; never the edited card itself.
  CardList FindDuplicates() const;
  // The warning for the duplicates: their count, then at most three of them.
  std::wstring DuplicateWarning(const CardList& duplicates) const;
  // The name check and the duplicate question; true when the card was saved and the dialog ends.
  bool OnOK(PromptParent parent);
  // Copies what the controls hold (after the data-access check); the failure notice when nothing
  // could be copied. True when copied.
  bool Copy(PromptParent parent) const;

 private:
  CardInfo& card_;
  CardManager& cards_;
  const CardClassManager& classes_;
  SettingsRecord& settings_;
  std::map<int, std::wstring> texts_;
  CardType type_ = kCardNormal;
  int32_t category_ = 0;
  int32_t smsIndex_ = 0;
};

// The text without trailing blanks (spaces, tabs, line ends).
std::wstring RightTrimmed(const std::wstring& text);
