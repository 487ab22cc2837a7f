/*
 * Keeps two sets of card, number and log entry, the latest given and the one on display, and turns
 * the displayed set into text lines and button states. The setters for these three only store;
 * Refresh then sets the buttons, writes the card id into the entry in progress, rebuilds the lines
 * and asks the owner to redraw. A visible window holds on to an ended call, and hiding it brings
 * both sets together again. The dialogs, the gate and the number service are statics shared by all
 * PhoneStatusImpl objects.
 */
#include "mainwnd/rules/phone_status.h"

#include "app/language.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/signals.h"
#include "contacts/card_info.h"
#include "media/phone_number.h"
#include "media/records/call_register.h"

namespace {

CallerDialogs& Dialogs() {
  static CallerDialogs dialogs;
  return dialogs;
}

ICardModuleSwitchGate*& Gate() {
  static ICardModuleSwitchGate* gate = nullptr;
  return gate;
}

const CPhoneNumberAX*& NumberService() {
  static const CPhoneNumberAX* service = nullptr;
  return service;
}

}  // namespace

void PhoneStatusImpl::SetNumberService(const CPhoneNumberAX* service) { NumberService() = service; }

void PhoneStatusImpl::SetCallerDialogs(CallerDialogs dialogs) { Dialogs() = std::move(dialogs); }
const CallerDialogs& PhoneStatusImpl::GetCallerDialogs() { return Dialogs(); }
void PhoneStatusImpl::SetCardModuleSwitchGate(ICardModuleSwitchGate* gate) { Gate() = gate; }

PhoneStatusImpl::PhoneStatusImpl(IPhoneStatusOwner& owner) : owner_(owner) {
  // The handlers capture this; the scoped connections end them when the object is destroyed.
  cardChangedConnection_ = GetCardEvents().Changed.connect([this](const CardInfo* card) { OnCardChanged(card); });
  cardsClearedConnection_ = GetCardEvents().Cleared.connect([this] { OnCardsCleared(); });
  entriesClearedConnection_ = GetCallRegisterEvents().Cleared.connect([this] { OnCallRegistersCleared(); });
}

PhoneStatusImpl::~PhoneStatusImpl() = default;

void PhoneStatusImpl::SetCard(const CardInfo* given) {
  CardInfo* card = const_cast<CardInfo*>(given);
  if (card == card_) return;
  card_ = card;
  categoryLine_ = -1;
  if (!owner_.IsOwnerVisible() || card != nullptr || TracksLatestEntry()) shownCard_ = card;
}

void PhoneStatusImpl::SetNumber(const std::string& number) {
  number_ = number;
  if (!owner_.IsOwnerVisible() || !number.empty() || TracksLatestEntry()) shownNumber_ = number;
}

void PhoneStatusImpl::SetCallRegister(const CallRegister* given) {
  CallRegister* entry = const_cast<CallRegister*>(given);
  callRegister_ = entry;
  // callRegister_ is already null here, so TracksLatestEntry is false and a null card or empty
  // number that follows no longer wipes the display. To keep an ended call readable, the entry has
  // to be cleared before the card and the number.
  if (owner_.IsOwnerVisible() && entry == nullptr) return;
  if (entry != shownCallRegister_) {
    // Another call: what was shown with the former entry belongs to that call.
    shownCard_ = card_;
    shownNumber_ = number_;
  }
  // A non-null entry is now both latest and shown, so a card or number set later goes straight to
  // the display, even a null or empty one.
  shownCallRegister_ = entry;
}

void PhoneStatusImpl::SetStatusTexts(const std::wstring& talking, const std::wstring& recording) {
  if (talking == statusText1_ && recording == statusText2_) return;
  statusText1_ = talking;
  statusText2_ = recording;
  Refresh();
}

void PhoneStatusImpl::Refresh() {
  categoryLine_ = -1;
  const CallerDialogs& dialogs = Dialogs();
  const bool cardDialog =
      shownCard_ != nullptr ? static_cast<bool>(dialogs.editCard) : static_cast<bool>(dialogs.newCard);
  // The button edits the shown card or creates one when there is none, so it needs the matching
  // dialog, and in both cases a callable number.
  viewCardEnabled_ = IsCallableNumber(shownNumber_) && cardDialog;
  duvozNoteEnabled_ = shownCard_ != nullptr && static_cast<bool>(dialogs.duvozNote);
  owner_.SetButtonStates(viewCardEnabled_, duvozNoteEnabled_);
  // Only the call in progress takes the shown card: a window that keeps showing a call that has
  // ended (its card cleared meanwhile) leaves that call's entry as the call left it.
  if (TracksLatestEntry())
    shownCallRegister_->cardId = shownCard_ != nullptr ? static_cast<int32_t>(shownCard_->cardId) : 0;
  BuildLines();
  owner_.InvalidateText();
}

void PhoneStatusImpl::BuildLines() {
  lines_.clear();
  categoryLine_ = -1;
  categoryType_ = -1;
  std::wstring title = GetTitle();
  if (title.empty()) return;
  lines_.push_back(std::move(title));

  if (!ShowNumberLine()) {
    // An empty line keeps the number's place, so what follows has the same index either way.
    lines_.emplace_back();
  } else {
    // The shown number is stored in a copy, so building the lines does not change the log's own
    // entry.
    CallRegister copy;
    if (shownCallRegister_ != nullptr)
      copy = *shownCallRegister_;
    else
      copy.SetNumber(shownNumber_, shownCard_);
    copy.StoreNumber(shownNumber_);
    lines_.push_back(CallRegister::GetDisplayName(&copy, true, true));
  }

  std::wstring location;
  if (!shownNumber_.empty()) {
    PhoneNumberInfo info(NumberService() ? *NumberService() : GetPhoneNumberAX(), shownNumber_, 0);
    NumberLocation place = info.GetLocation();
    // The nation is named only for a number whose nation part differs from the configured
    // sp_ationcode.
    if (info.nationPart.empty() || info.nationPart == CurrentSettings().sp_ationcode) place.nationPlace.clear();
    location = place.DisplayText();
  }

  if (!statusText1_.empty() || !statusText2_.empty()) {
    // Both are added even when one is empty, and returning here leaves out location and category.
    lines_.push_back(statusText1_);
    lines_.push_back(statusText2_);
    return;
  }
  if (!location.empty()) lines_.push_back(std::move(location));
  if (shownCard_ != nullptr && (shownCard_->cardType == kCardBlacklisted || shownCard_->cardType == kCardVip)) {
    categoryLine_ = static_cast<int32_t>(lines_.size());
    categoryType_ = shownCard_->cardType;
    lines_.push_back(GetCardTypeName(shownCard_->cardType));
  }
}

void PhoneStatusImpl::OnViewCard() {
  const CallerDialogs& dialogs = Dialogs();
  if (shownCard_ != nullptr ? !dialogs.editCard : !static_cast<bool>(dialogs.newCard)) return;
  BeforeButtonDialog();
  ICardModuleSwitchGate* gate = Gate();
  // True only if a pending switch was taken back, so RestoreCardSwitch runs only when there is one
  // to put back.
  const bool held = gate != nullptr && gate->HoldCardSwitchUnlessFor(shownCard_);
  if (shownCard_ != nullptr)
    dialogs.editCard(owner_.OwnerWidget(), shownCard_);
  else
    dialogs.newCard(0, shownNumber_, owner_.OwnerWidget());
  if (held) gate->RestoreCardSwitch();
  AfterButtonDialog();
}

void PhoneStatusImpl::OnDuvozNote() {
  const CallerDialogs& dialogs = Dialogs();
  if (!dialogs.duvozNote) return;
  BeforeButtonDialog();
  dialogs.duvozNote(owner_.OwnerWidget(), shownCard_, shownCallRegister_, shownNumber_);
  AfterButtonDialog();
}

void PhoneStatusImpl::OnCardChanged(const CardInfo* card) {
  if (card == shownCard_ && owner_.IsOwnerVisible()) Refresh();
}

void PhoneStatusImpl::OnShowWindow(bool shown) {
  if (shown) return;
  // Lets go of an ended call that was held while the window was visible. The lines keep their old
  // texts until they are built again.
  shownCard_ = card_;
  shownNumber_ = number_;
  shownCallRegister_ = callRegister_;
}

void PhoneStatusImpl::OnCardsCleared() {
  // The cards are about to be dropped: nothing may point at them afterwards. The lines keep their
  // texts; the entry keeps its card id (its card may come back with the restored cards).
  card_ = nullptr;
  shownCard_ = nullptr;
  categoryLine_ = -1;
  categoryType_ = -1;
  // Only a redraw: Refresh would write 0 as the card id of an entry in progress, since shownCard_
  // is now null.
  owner_.InvalidateText();
}

void PhoneStatusImpl::OnCallRegistersCleared() {
  callRegister_ = nullptr;
  shownCallRegister_ = nullptr;
  owner_.InvalidateText();
}

bool PanelShowsNumberLine(int32_t lineState, int32_t incomingKind, const std::string& shownNumber) {
  if (!shownNumber.empty()) return true;
  if (lineState == 2) return false;
  if (lineState == 3 && incomingKind == 1) return false;
  return true;
}

bool PopupShowsNumberLine(int32_t incomingKind, bool entryShown, bool deviceHasHandset) {
  if (incomingKind == 0 || !entryShown) return false;
  if (incomingKind == 1) return !deviceHasHandset;
  return incomingKind >= 2 && incomingKind <= 4;
}

TextId ViewCardButtonTooltip(bool cardShown) { return cardShown ? MessageId("View Card") : MessageId("New Card"); }

TextId DuvozNoteButtonTooltip() { return MessageId("Call Notes"); }

std::wstring PanelTitle(int32_t lineState) {
  switch (lineState) {
    case 2:
      return Translate("Dialing...");
    case 3:
      return Translate("Incoming call...");
    case 4:
    case 6:
      return Translate("Talking...");
    case 5:
      return Translate("Auto Replying...");
    default:
      return std::wstring();
  }
}

// The kinds are not PanelTitle's line states: auto reply is 3 here and 5 there, talking is 4 here
// and 4 or 6 there.
std::wstring PopupTitle(int32_t incomingKind) {
  switch (incomingKind) {
    case 1:
    case 2:
      return Translate("Incoming call...");
    case 3:
      return Translate("Auto Replying...");
    case 4:
      return Translate("Talking...");
    default:
      return std::wstring();
  }
}
