/*
 * Holds the contents of the card dialog as a map of texts keyed by control id, next to the type,
 * category and SMS index, and moves them between a card, the settings and the window. One table
 * ties each control to its card slot, limit and character set, and Load and FillCard both walk it.
 * Load has to run first, because it fills the map that the other methods read. Duplicate search
 * and copying fill a temporary card, so the edited card receives the texts only in SaveToCard,
 * which OnOK reaches after the name check and the duplicate question.
 */
#include "contacts/card_dialog_model.h"

#include <algorithm>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/card_text.h"

namespace {

using namespace cardctl;

constexpr CardCharSet kDial = CardCharSet::kDial;
constexpr CardCharSet kDigits = CardCharSet::kDigits;
constexpr CardCharSet kAny = CardCharSet::kAny;

// Load and FillCard choose a branch by comparing the slot with ascending bounds, so fields must
// stay below custom values and those below custom names. Custom ids go up in steps of two: for n =
// 2 the value is control 3070 with slot 102 and the name is control 3069 with slot 202. LimitTyped
// applies the limit but not the character set.
constexpr std::array<CardDialogControl, kCardDialogControlCount> kControls = {{
    {kName, kFieldName, 100, false, kAny},
    {kMobile1, kFieldMobile1, 100, false, kDial},
    {kMobile2, kFieldMobile2, 100, false, kDial},
    {kOffice1, kFieldOffice1, 100, false, kDial},
    {kOffice2, kFieldOffice2, 100, false, kDial},
    {kExtension, kFieldExtension, 100, false, kDial},
    {kFax, kFieldFax, 16, false, kDial},
    {kHome, kFieldHome, 16, false, kDial},
    {kMsn, kFieldMsn, 100, false, kAny},
    {kQq, kFieldQq, 12, false, kDigits},
    {kSkype, kFieldSkype, 100, false, kAny},
    {kEmail, kFieldEmail, 32, true, kAny},
    {kHomepage, kFieldHomepage, 32, true, kAny},
    {kCompany, kFieldCompany, 32, true, kAny},
    {kPosition, kFieldPosition, 100, false, kAny},
    {kCompanyAddress, kFieldCompanyAddress, 64, true, kAny},
    {kCompanyPostcode, kFieldCompanyPostcode, 6, false, kDigits},
    {kHomeAddress, kFieldHomeAddress, 64, true, kAny},
    {kHomePostcode, kFieldHomePostcode, 6, false, kDigits},
    {kMemo, kFieldMemo, 511, true, kAny},
    {kCustomValue1, kCustomValueSlot + 0, 100, false, kAny},
    {kCustomValue1 + 2, kCustomValueSlot + 1, 100, false, kAny},
    {kCustomValue1 + 4, kCustomValueSlot + 2, 100, false, kAny},
    {kCustomValue1 + 6, kCustomValueSlot + 3, 100, false, kAny},
    {kCustomName1, kCustomNameSlot + 0, 100, false, kAny},
    {kCustomName1 + 2, kCustomNameSlot + 1, 100, false, kAny},
    {kCustomName1 + 4, kCustomNameSlot + 2, 100, false, kAny},
    {kCustomName1 + 6, kCustomNameSlot + 3, 100, false, kAny},
}};

// Returns a pointer into the settings record, so that Load can read through it and SaveToCard can
// write through it. Both dereference it unchecked, so n has to stay within 0-3, as the name slots
// 200-203 of the table ensure.
std::wstring* CustomName(SettingsRecord& settings, int n) {
  switch (n) {
    case 0:
      return &settings.sp_customcardfieldname1;
    case 1:
      return &settings.sp_customcardfieldname2;
    case 2:
      return &settings.sp_customcardfieldname3;
    case 3:
      return &settings.sp_customcardfieldname4;
    default:
      return nullptr;
  }
}

// Text returns a reference, so its answer for an unknown id needs an object that outlives the
// call.
const std::wstring& Empty() {
  static const std::wstring empty;
  return empty;
}

// Compares addresses, not contents: a card found by name and again by number is the same object
// and is listed once.
bool Contains(const CardList& list, const CardInfo* card) {
  return std::find(list.begin(), list.end(), card) != list.end();
}

}  // namespace

const std::array<CardDialogControl, kCardDialogControlCount>& CardDialogControls() { return kControls; }

const CardDialogControl* FindCardDialogControl(int id) {
  for (const CardDialogControl& control : kControls)
    if (control.id == id) return &control;
  return nullptr;
}

std::wstring RightTrimmed(const std::wstring& text) {
  // Only these four characters count as blank, so a full-width space at the end stays. A text of
  // nothing but blanks gives npos and becomes empty, which is how OnOK notices a blank name.
  const std::size_t end = text.find_last_not_of(L" \t\r\n");
  return end == std::wstring::npos ? std::wstring() : text.substr(0, end + 1);
}

CardDialogModel::CardDialogModel(CardInfo& card, CardManager& cards, const CardClassManager& classes,
                                 SettingsRecord& settings)
    : card_(card), cards_(cards), classes_(classes), settings_(settings) {}

void CardDialogModel::Load() {
  category_ = card_.classId;
  // The card itself is corrected here as well, before any OK; this is the only write to it outside
  // SaveToCard.
  if (classes_.FindById(category_) == nullptr) {
    category_ = 0;
    card_.classId = 0;
  }
  type_ = card_.cardType;
  smsIndex_ = card_.smsRecvIndex;
  texts_.clear();
  for (const CardDialogControl& control : kControls) {
    std::wstring text;
    if (control.slot < kCardFieldCount)
      text = card_.GetField(control.slot);
    else if (control.slot < kCustomNameSlot)
      text = card_.CustomValue(control.slot - kCustomValueSlot);
    else
      text = *CustomName(settings_, control.slot - kCustomNameSlot);
    // The edits hold "\n" line ends; a one-line edit shows a line end as it is given.
    if (control.multiLine) ToLf(text);
    texts_[control.id] = std::move(text);
  }
}

const std::wstring& CardDialogModel::Text(int controlId) const {
  auto found = texts_.find(controlId);
  return found == texts_.end() ? Empty() : found->second;
}

// Ids outside the table are dropped, so the map holds text controls only. No limit is applied
// here; the caller runs LimitTyped first if the text was typed.
void CardDialogModel::SetText(int controlId, const std::wstring& text) {
  if (FindCardDialogControl(controlId) != nullptr) texts_[controlId] = text;
}

TypedText CardDialogModel::LimitTyped(const CardDialogControl& control, const std::wstring& before,
                                      const std::wstring& after, int caret) {
  TypedText result{after, caret, false};
  const std::size_t limit = static_cast<std::size_t>(control.limit);
  // Both lengths are counted with "\n" line ends, so a "\r\n" from the edit counts as one
  // character against the limit.
  const std::size_t had = CopyWStringToLf(before).size();
  const std::size_t has = CopyWStringToLf(after).size();
  // A text that did not grow passes even when it is still too long, so the user can shorten an
  // overlong stored text step by step.
  if (has <= limit || has <= had) return result;
  result.changed = true;
  if (had > limit) {
    // A stored text beyond the limit stays whole: the change that made it longer is undone.
    result.text = before;
    // The caret moves back by the number of characters added: with limit 6, a text of 8 grown to 9
    // with the caret at 5 returns to the 8 characters with the caret at 4. The clamp covers
    // changes that leave the caret outside the restored text.
    result.caret = std::clamp(caret - static_cast<int>(has - had), 0, static_cast<int>(before.size()));
    return result;
  }
  std::wstring cut = after;
  TruncateText(cut, control.limit);
  ToLf(cut);
  result.text = std::move(cut);
  result.caret = std::clamp(caret - 1, 0, static_cast<int>(result.text.size()));
  return result;
}

std::wstring CardDialogModel::ClassPath() const {
  std::wstring path;
  // Uses the category chosen in the dialog, which may differ from the card's until it is saved.
  classes_.GetClassPath(category_, path);
  return path;
}

bool CardDialogModel::ChooseSmsNumber(int row, PromptParent parent) {
  if (row < 0 || row >= static_cast<int>(kSmsNumberControls.size())) return false;
  if (Text(kSmsNumberControls[static_cast<std::size_t>(row)]).empty()) {
    ShowMessageBox(parent, Translate("Empty field or extension number cannot be set as defualt sms number"),
                   Translate("Notice"), msgbox::kOk | msgbox::kIconWarning);
    return false;
  }
  // The row is itself the index into kSmsNumberControls, so row 4 stands for the home number.
  smsIndex_ = row;
  return true;
}

// Custom names match no branch because they belong to the settings, not to a card. An empty text
// is passed on too, and the card's setters then remove the stored value, so clearing an edit
// erases the field. The card passed may be card_ itself.
void CardDialogModel::FillCard(CardInfo& card) const {
  card.cardType = type_;
  card.classId = category_;
  card.cardId = card_.cardId;
  for (const CardDialogControl& control : kControls) {
    const std::wstring& text = Text(control.id);
    if (control.slot == kFieldName)
      card.name = RightTrimmed(text);
    else if (control.slot < kCardFieldCount)
      card.SetField(control.slot, text);
    else if (control.slot < kCustomNameSlot)
      card.SetCustomValue(control.slot - kCustomValueSlot, text);
  }
  card.smsRecvIndex = smsIndex_;
}

void CardDialogModel::SaveToCard() {
  FillCard(card_);
  for (int n = 0; n < 4; ++n) *CustomName(settings_, n) = Text(kCustomName1 + 2 * n);
}

CardList CardDialogModel::FindDuplicates() const {
  // The probe holds the texts as the card would store them, with the name trimmed and the numbers
  // upper-cased, so the search compares stored forms rather than raw input.
  CardInfo probe;
  FillCard(probe);
  CardList duplicates;
  cards_.FindByName(duplicates, probe.name);
  for (int index = kFirstNumberField; index <= kLastNumberField; ++index) {
    const std::string number = probe.Number(index);
    if (number.empty()) continue;
    CardList carriers;
    cards_.FindAllByNumber(carriers, number);
    for (CardInfo* carrier : carriers)
      if (!carrier->removed && !Contains(duplicates, carrier)) duplicates.push_back(carrier);
  }
  // The edited card usually matches itself by name or number. It is taken out by address, so a new
  // card that is not in the store simply removes nothing.
  duplicates.erase(std::remove(duplicates.begin(), duplicates.end(), &card_), duplicates.end());
  return duplicates;
}

std::wstring CardDialogModel::DuplicateWarning(const CardList& duplicates) const {
  std::wstring text = Translate(
      "Card with same FullName or Phone Number exists, are you sure to save?\n%d at total, only first 3 is listed:\n");
  const std::wstring count = std::to_wstring(duplicates.size());
  // The count is put in by hand instead of through a format call, so a translation without "%d"
  // still gives a usable text.
  if (std::size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, count);
  for (std::size_t i = 0; i < duplicates.size() && i < 3; ++i) {
    const CardInfo* card = duplicates[i];
    std::wstring path;
    classes_.GetClassPath(card->classId, path);
    text += path + L"\n";
    if (card->trash) text += Translate("(Trash)");
    std::wstring lines;
    CopyCardsToClipboard(card, lines, false, true, false);
    text += lines;
  }
  ToLf(text);
  return text;
}

bool CardDialogModel::OnOK(PromptParent parent) {
  if (RightTrimmed(Text(kName)).empty()) {
    ShowMessageBox(parent, Translate("Edit or new card error: \"FullName\" field is required"),
                   Translate("Data error"), msgbox::kOk | msgbox::kIconError);
    return false;
  }
  // The search has to run before SaveToCard, while the card still has its old contents; any answer
  // but OK leaves card and settings untouched.
  const CardList duplicates = FindDuplicates();
  if (!duplicates.empty() &&
      ShowMessageBox(parent, DuplicateWarning(duplicates), Translate("Warning"),
                     msgbox::kOkCancel | msgbox::kIconWarning) != msgbox::kIdOk)
    return false;
  SaveToCard();
  // Marks the store after the card has its new texts. A new card is only filled here, not added to
  // the store.
  cards_.MarkModified();
  return true;
}

bool CardDialogModel::Copy(PromptParent parent) const {
  if (!CheckModuleAccess(parent, kOperationImportExportCards, Translate("Copy card(s)"))) return false;
  // Copying from a temporary card includes edits that are not saved yet and leaves the edited card
  // as it is.
  CardInfo copy;
  FillCard(copy);
  std::wstring text;
  if (CopyCardsToClipboard(&copy, text, true, false, true)) return true;
  ShowMessageBox(parent, Translate("Failed to copy card info.\nCard info or \"FullName\" is empty"), Translate("Notice"),
                 msgbox::kOk | msgbox::kIconError);
  return false;
}
