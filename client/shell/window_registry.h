#pragma once
// What the program's features hand the main window when the program starts: the makers of their
// module views and the runners of the dialogs its buttons and menus open. main() fills one and
// gives it to the window through MainDialogServices; a test fills its own. An empty member is
// "not there": its button stays disabled or its step is skipped.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/msgwin/msgwin.h"

class CallRegister;
class CardInfo;
class IMainWindowPort;
class QWidget;

// The contacts' card dialog as the rest of the program opens it.
struct CardDialogEntries {
  // Edits a stored card; true on OK.
  std::function<bool(QWidget* parent, CardInfo* card)> editCard;
  // Offers a new card for the number (may be empty) in the category; a card already holding the
  // number is edited instead. The card on OK, else null.
  std::function<CardInfo*(const std::string& number, QWidget* parent, int32_t classId)> newCard;
  // Opens or makes the card of a call-log entry; the entry and every entry of its number are
  // given the card. The card, else null.
  std::function<CardInfo*(QWidget* parent, CallRegister& entry)> openCardForCallRecord;
  // Card dialogs open now.
  std::function<int()> openCount;
};

struct WindowRegistry {
  // A module's view (modules 1-6), made in the frame's parent; null when it cannot be made.
  using ViewMaker = std::function<QWidget*(IMainWindowPort& window, QWidget* frame)>;
  std::map<int, ViewMaker> moduleViews;
  // The settings dialog at a page; true when it ended with OK.
  std::function<bool(int page)> settingsDialog;
  // Runs the dialogs behind the dial bar's batch-dial and internal-dial buttons; without one
  // its button is not made.
  std::function<void()> batchDialTasks;
  std::function<void()> internalDial;
  // The cards view's search field takes the focus (Ctrl+F).
  std::function<void(QWidget* cardsView)> focusCardSearch;
  // The card dialog's entries (the call history's card button, the caller's card, the caller
  // panels' card buttons).
  CardDialogEntries cardDialogs;
  // Card view dialogs open now: a switch to the cards module waits for them.
  std::function<int()> openCardViews;
  // The SMS view shows its inbox.
  std::function<void(QWidget* smsView)> selectSmsInbox;
  // The SMS view reloads a folder (its key), when that folder is the one it shows.
  std::function<void(QWidget* smsView, int folder)> refreshSmsFolder;
  // Closes the dialog that runs over a module view when the user switches modules.
  std::function<void()> closeForModuleSwitch;
  // The business assistant's reminders made due again (the system clock was set).
  std::function<void()> resetReminders;
  // The reminder thread, started by the user-interface step when the service switch is on and
  // stopped at shutdown; it posts due reminders to the window given.
  std::function<void(platform::msgwin::WindowId window)> startReminders;
  std::function<void()> stopReminders;
  // The network services' own: the advertisements' shown flags cleared (the clock was set) and
  // the user's acceptance of a downloaded update.
  std::function<void()> clearAdvertStamps;
  std::function<void()> updateOffer;
  // The SMS store, the gateway and the server account start and stop with the window.
  bool networkServices = false;
};
