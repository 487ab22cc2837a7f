#pragma once
// What the caller panels and the incoming-call popup have in common: the number, card and
// call-log entry of the current call as last given ("latest") and as shown, the text lines built
// from them, and the rules of the two buttons (the caller's card, the notes on the call). The
// windows draw the lines and carry the buttons; everything here is free of widgets.
//
// While the window is visible a null card, a null entry or an empty number does not replace what
// is shown, so the caller stays readable after the call ended. Two exceptions keep a shown entry
// from being paired with another call's card: when the shown entry changes, the shown card and
// number take the latest ones at once; and while the latest entry is the shown one, the latest
// card and number are shown whatever they are.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/language.h"

class CallRegister;
class CardInfo;
class CPhoneNumberAX;
class QWidget;

// The dialogs the caller buttons open, registered by the code that owns them. A button whose
// dialog is not registered stays disabled.
struct CallerDialogs {
  // Edits a stored card; true on OK.
  std::function<bool(QWidget* parent, CardInfo* card)> editCard;
  // Offers a new card for the number in the category (0: none); the card when confirmed.
  std::function<CardInfo*(int32_t classId, const std::string& number, QWidget* parent)> newCard;
  // The notes on a call, modal.
  std::function<void(QWidget* parent, CardInfo* card, CallRegister* entry, const std::string& number)> duvozNote;
};

// The main window's pending switch to the cards module, held back while a card dialog opened
// from a caller window runs.
class ICardModuleSwitchGate {
 public:
  virtual ~ICardModuleSwitchGate() = default;
  // Takes back a pending switch to the cards module unless it concerns the card; true when one
  // was taken.
  virtual bool HoldCardSwitchUnlessFor(const CardInfo* card) = 0;
  // Puts the request taken back and arms its timer again.
  virtual void RestoreCardSwitch() = 0;
};

// What the rules need of the window they belong to.
class IPhoneStatusOwner {
 public:
  virtual ~IPhoneStatusOwner() = default;
  virtual bool IsOwnerVisible() const = 0;
  virtual QWidget* OwnerWidget() = 0;
  virtual void SetButtonStates(bool viewCardEnabled, bool duvozNoteEnabled) = 0;
  // The text area above the buttons is drawn again.
  virtual void InvalidateText() = 0;
};

class PhoneStatusImpl {
 public:
  explicit PhoneStatusImpl(IPhoneStatusOwner& owner);
  virtual ~PhoneStatusImpl();
  PhoneStatusImpl(const PhoneStatusImpl&) = delete;
  PhoneStatusImpl& operator=(const PhoneStatusImpl&) = delete;

  // The card store and the call log own what they hand out and let the windows change it (the
  // buttons edit the card; Refresh writes the shown card's id into the shown entry).
  void SetCard(const CardInfo* card);
  void SetNumber(const std::string& number);
  void SetCallRegister(const CallRegister* entry);
  // Refreshes when either text differs from the stored one.
  void SetStatusTexts(const std::wstring& talking, const std::wstring& recording);

  virtual void Refresh();
  virtual void BuildLines();
  // The first line; empty when the window shows no text.
  virtual std::wstring GetTitle() const = 0;
  virtual bool ShowNumberLine() const = 0;

  // The buttons' commands.
  void OnViewCard();
  void OnDuvozNote();
  void OnCardChanged(const CardInfo* card);
  void OnShowWindow(bool shown);

  const std::string& number() const { return number_; }
  const std::string& shownNumber() const { return shownNumber_; }
  CardInfo* card() const { return card_; }
  CardInfo* shownCard() const { return shownCard_; }
  CallRegister* callRegister() const { return callRegister_; }
  CallRegister* shownCallRegister() const { return shownCallRegister_; }
  const std::vector<std::wstring>& lines() const { return lines_; }
  // Index of the category line in lines, -1 when none.
  int32_t categoryLine() const { return categoryLine_; }
  // The card type of the category line when there is one (0 black list, 2 VIP).
  int32_t categoryType() const { return categoryType_; }
  const std::wstring& statusText1() const { return statusText1_; }
  const std::wstring& statusText2() const { return statusText2_; }
  bool viewCardEnabled() const { return viewCardEnabled_; }
  bool duvozNoteEnabled() const { return duvozNoteEnabled_; }

  // The program's dialogs and module-switch gate; tests reset them.
  static void SetCallerDialogs(CallerDialogs dialogs);
  static const CallerDialogs& GetCallerDialogs();
  static void SetCardModuleSwitchGate(ICardModuleSwitchGate* gate);
  // The number service that places the shown number; null: the program's.
  static void SetNumberService(const CPhoneNumberAX* service);

 protected:
  IPhoneStatusOwner& owner() { return owner_; }
  // Runs around a dialog opened by a button (the popup keeps itself up meanwhile).
  virtual void BeforeButtonDialog() {}
  virtual void AfterButtonDialog() {}

 private:
  bool TracksLatestEntry() const { return callRegister_ != nullptr && callRegister_ == shownCallRegister_; }
  void OnCardsCleared();
  void OnCallRegistersCleared();

  IPhoneStatusOwner& owner_;
  std::string number_;
  std::string shownNumber_;
  CardInfo* card_ = nullptr;
  CardInfo* shownCard_ = nullptr;
  CallRegister* callRegister_ = nullptr;
  CallRegister* shownCallRegister_ = nullptr;
  std::vector<std::wstring> lines_;
  int32_t categoryLine_ = -1;
  int32_t categoryType_ = -1;
  std::wstring statusText1_;
  std::wstring statusText2_;
  bool viewCardEnabled_ = false;
  bool duvozNoteEnabled_ = false;
  boost::signals2::scoped_connection cardChangedConnection_;
  boost::signals2::scoped_connection cardsClearedConnection_;
  boost::signals2::scoped_connection entriesClearedConnection_;
};

// The number line of a caller panel: its line state and incoming kind with the shown number.
bool PanelShowsNumberLine(int32_t lineState, int32_t incomingKind, const std::string& shownNumber);
// The popup's: the incoming kind, whether an entry is shown and whether the device has a handset.
bool PopupShowsNumberLine(int32_t incomingKind, bool entryShown, bool deviceHasHandset);
// The buttons' tooltips: the card button opens the shown card, or offers a new card for the
// number when none is shown; the notes button opens the call's notes.
TextId ViewCardButtonTooltip(bool cardShown);
TextId DuvozNoteButtonTooltip();
// Titles (translated), empty for states without one.
std::wstring PanelTitle(int32_t lineState);
std::wstring PopupTitle(int32_t incomingKind);
