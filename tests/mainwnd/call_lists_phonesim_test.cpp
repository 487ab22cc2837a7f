// The lists that show calls follow a call while it rings, end to end: the main dialog with the
// program's call-history and contacts views, on the real phone logic, observer and call record
// over the simulated adapter of the program folder. The logic's timers run on the test's loop, the
// views' on Qt's.
#include <QApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/language.h"
#include "app/settings.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/module_views.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "ui/enhanced_list.h"

namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;
using lindro::test::Phonesim;

constexpr char kNumber[] = "02012345678";

class CallListsOverPhonesim : public lindro::test::MainDialogOverPhonesim {
 protected:
  CallListsOverPhonesim() {
    SettingsRecord& settings = CurrentSettings();
    settings.sp_showwinoncallin = false;
    settings.sp_showsmallwinoncallin = false;
    settings.sp_autorecord = false;
    // Calls an earlier test of the process left in the program's log are not this test's.
    ClearCallLog();
  }
  ~CallListsOverPhonesim() override {
    dialog.reset();
    // The program's stores outlive the test: its card and its calls go.
    if (card) {
      card->removed = true;
      GetCardManager().PurgeRemovedCards();
    }
    ClearCallLog();
  }

  static void ClearCallLog() {
    CallRegisterManager& log = GetCallRegisterManager();
    for (CallRegister* entry : log.QueryRecords(-1, 0, 0)) log.DeleteRecord(entry, true);
  }

  void Start() {
    RegisterProgramModuleViews(given.windows);
    RegisterContactsModuleView(given.windows);
    ASSERT_NO_FATAL_FAILURE(MainDialogOverPhonesim::Start([](MainDialogServices& services) {
      services.callRecordKeeper = CallRecordKeeper::Factory(ProgramCallRecordServices);
    }));
  }

  // Pumps the logic's loop and Qt's events until the condition holds.
  bool Until(const std::function<bool()>& condition) {
    return PumpUntil([&] {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      return condition();
    });
  }

  // The simulator rings; the logic has the call, its number not yet.
  void RingWithoutNumberYet() {
    ASSERT_EQ(Phonesim({"ring", kNumber, "Caller", "1"}), 0);
    ASSERT_TRUE(Until([&] { return observer().IncomingKind() != Observer::IncomingIdle; }));
  }
  // The caller ID arrives.
  void NumberArrives() {
    ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
    ASSERT_TRUE(Until([&] {
      return observer().IncomingKind() == Observer::IncomingCall && observer().IncomingNumber() == kNumber;
    }));
  }

  CardInfo* card = nullptr;
};

// The call history open while the number rings: the call's row shows the number as soon as the
// line gives it, as the caller panel beside it does, not "Unknown Number" until the call ends.
TEST_F(CallListsOverPhonesim, TheCallHistoryShowsTheRingingNumberOnceTheLineGivesIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(RingWithoutNumberYet());
  ASSERT_EQ(observer().IncomingNumber(), "");
  dialog->ShowModule(2);
  auto* calls = dialog->EnsureModuleView(2)->findChild<CEnhancedListCtrl*>(QString::number(callhistoryid::kList));
  ASSERT_NE(calls, nullptr);
  ASSERT_TRUE(Until([&] { return calls->GetItemCount() > 0; }));
  EXPECT_EQ(calls->GetItemText(0, 2), Translate("Unknown Number"));

  ASSERT_NO_FATAL_FAILURE(NumberArrives());
  EXPECT_TRUE(Until([&] { return calls->GetItemText(0, 2) == L"02012345678"; }))
      << "the row shows " << std::string(QString::fromStdWString(calls->GetItemText(0, 2)).toUtf8());
  EXPECT_EQ(calls->GetItemCount(), 1);

  Phonesim({"hangup"});
  loop.Advance(8000ms);
  ASSERT_TRUE(Until([&] { return observer().IncomingKind() == Observer::IncomingIdle; }));
  EXPECT_EQ(calls->GetItemText(0, 2), L"02012345678");
}

// A card just made, open in the contacts: its first call is in its call list as soon as the call
// is logged for it, without choosing another category first.
TEST_F(CallListsOverPhonesim, TheOpenCardsCallListTakesItsFirstCall) {
  auto made = std::make_unique<CardInfo>();
  made->name = L"Chen Jing";
  made->SetField(kFieldOffice1, std::string(kNumber));
  card = made.get();
  ASSERT_TRUE(GetCardManager().AddCard(std::move(made)));
  ASSERT_NO_FATAL_FAILURE(Start());

  dialog->ShowModule(1);
  auto* view = dynamic_cast<CardManagerDlg*>(dialog->EnsureModuleView(1));
  ASSERT_NE(view, nullptr);
  CEnhancedListCtrl* cards = view->cardList();
  ASSERT_TRUE(Until([&] {
    for (int row = 0; row < cards->GetItemCount(); ++row)
      if (cards->GetItemText(row, 0) == L"Chen Jing") return true;
    return false;
  }));
  int row = 0;
  while (cards->GetItemText(row, 0) != L"Chen Jing") ++row;
  cards->SelectItem(row, true);
  ASSERT_TRUE(Until([&] { return view->detailList(0)->GetItemText(0, 1) == L"02012345678"; }));
  EXPECT_EQ(view->callList()->GetItemCount(), 0);

  ASSERT_NO_FATAL_FAILURE(RingWithoutNumberYet());
  ASSERT_NO_FATAL_FAILURE(NumberArrives());
  // The call's entry is the card's; the window went home at the call, the user comes back.
  ASSERT_NE(observer().GetCallRegister(), nullptr);
  EXPECT_EQ(observer().GetCallRegister()->cardId, static_cast<int32_t>(card->cardId));
  dialog->ShowModule(1);
  EXPECT_TRUE(Until([&] { return view->callList()->GetItemCount() == 1; }));

  Phonesim({"hangup"});
  loop.Advance(8000ms);
  ASSERT_TRUE(Until([&] { return observer().IncomingKind() == Observer::IncomingIdle; }));
  EXPECT_TRUE(Until([&] { return view->callList()->GetItemCount() == 1; }));
  ASSERT_EQ(view->callList()->GetItemCount(), 1);
  EXPECT_NE(view->callList()->GetItemText(0, 2), Translate("Unknown Number"));
}

}  // namespace
