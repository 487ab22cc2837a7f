// The incoming-call popup end to end: the main dialog on the real phone logic, observer and call
// record over the simulated adapter of the program folder, with a VIP card in the program's card
// store. The logic's and the popup's timers run on the test's loop, the simulator's on its manual
// clock.
#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "contacts/card_manager.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/phone_logic_host.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/qt_app.h"
#include "media/phone_number.h"
#include "media/records/call_register.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"

namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;

using lindro::test::Phonesim;

class CallerPopupOverPhonesim : public lindro::test::MainDialogOverPhonesim {
 protected:
  CallerPopupOverPhonesim() {
    SettingsRecord& settings = CurrentSettings();
    settings.sp_showwinoncallin = false;
    settings.sp_showsmallwinoncallin = true;
    settings.sp_autorecord = false;
  }
  ~CallerPopupOverPhonesim() override {
    dialog.reset();
    // The program's card store outlives the test: its card goes.
    if (li) {
      li->removed = true;
      GetCardManager().PurgeRemovedCards();
    }
  }

  void Start() {
    ASSERT_NO_FATAL_FAILURE(MainDialogOverPhonesim::Start([](MainDialogServices& services) {
      services.callRecordKeeper = CallRecordKeeper::Factory(ProgramCallRecordServices);
    }));
    dialog->ShowMainWindow(false);
  }

  // A call of the simulator until the logic knows its number.
  void Ring(const std::string& number) {
    ASSERT_EQ(Phonesim({"ring", number, "Caller", "1"}), 0);
    ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
      return observer().IncomingKind() == Observer::IncomingCall && observer().IncomingNumber() == number;
    }));
  }

  IncomingCallDlg& popup() { return *dialog->incomingCallPopup(); }

  CardInfo* li = nullptr;
};

// Pixels of the VIP green in a picture (the cores of smoothed strokes).
int GreenPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++count;
    }
  return count;
}

TEST_F(CallerPopupOverPhonesim, AVipCallerThenAnUnknownOneRightAfterTheHangUp) {
  auto card = std::make_unique<CardInfo>();
  card->name = L"Li Lei";
  card->cardType = kCardVip;
  card->SetField(kFieldOffice1, std::string("01062345678"));
  li = card.get();
  ASSERT_TRUE(GetCardManager().AddCard(std::move(card)));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(popup().isVisible());

  ASSERT_NO_FATAL_FAILURE(Ring("01062345678"));
  ASSERT_TRUE(popup().isVisible());
  std::vector<std::wstring> expected = {L"Incoming call...", L"Li Lei(Office1)"};
  // The place the number-location tables and library give for area 010.
  const std::wstring place = PhoneNumberInfo("01062345678", 0).GetLocation().DisplayText();
  if (!place.empty()) expected.push_back(place);
  expected.push_back(L"VIP");
  EXPECT_EQ(popup().lines(), expected);
  EXPECT_GT(GreenPixels(popup().grab().toImage()), 0);
  EXPECT_TRUE(SaveScreenshot(popup(), "incoming-call-popup.png"));
  CallRegister* first = observer().GetCallRegister();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->cardId, static_cast<int32_t>(li->cardId));

  // The caller gives up: the ring time-out ends the call; the popup keeps the caller a while.
  Phonesim({"hangup"});
  loop.Advance(8000ms);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingIdle; }));
  EXPECT_TRUE(popup().isVisible());
  EXPECT_EQ(popup().shownCard(), li);

  // Another caller, unknown, while the popup still shows Li Lei.
  ASSERT_NO_FATAL_FAILURE(Ring("13712345678"));
  EXPECT_TRUE(popup().isVisible());
  ASSERT_GE(popup().lines().size(), 2u);
  EXPECT_EQ(popup().lines()[1], L"13712345678");
  EXPECT_EQ(popup().shownCard(), nullptr);
  CallRegister* second = observer().GetCallRegister();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->cardId, 0);
  EXPECT_EQ(first->cardId, static_cast<int32_t>(li->cardId));
  EXPECT_EQ(GreenPixels(popup().grab().toImage()), 0);

  // That call ends too; half a second later the popup is gone.
  Phonesim({"hangup"});
  loop.Advance(8000ms);
  ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingIdle; }));
  loop.Advance(500ms);
  EXPECT_FALSE(popup().isVisible());
}

}  // namespace
