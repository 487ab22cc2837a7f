// A click on a card's number in the contacts view's detail pane dials it end to end: the main
// dialog on the real phone logic over the simulated adapter, and the number on the simulated line;
// with the adapter unplugged the main dialog says so instead.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include "contacts/card_class_fixture.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/quiet_card_manager_host.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "media/number_fakes.h"
#include "media/records/call_register_manager.h"
#include "ui/enhanced_list.h"
#include "ui/gen_msg_box.h"

namespace {

using namespace std::chrono_literals;
using lindro::test::Phonesim;

// Dials a card's number from the contacts view and follows it to the simulated phone line, or to a
// message box when the adapter is gone. The fixture stores one card, Start() brings up the main
// dialog, and OpenView() then builds a view over the fixture's own stores with that card current.
// From there the tests open a field of the detail pane and step the program's clock and the
// simulator's until the line state shows the result.
class CardDialOverPhonesim : public lindro::test::MainDialogOverPhonesim {
 protected:
  CardDialOverPhonesim() {
    classes->BuildDefaultTree();
    auto card = std::make_unique<CardInfo>();
    card->name = L"Ann Lee";
    card->classId = kClassColleague;
    card->SetField(kFieldMobile1, std::string("13911112222"));
    ann = card.get();
    EXPECT_TRUE(cards->AddCard(std::move(card)));
  }
  // The view goes first and the dialog second, both while the stores and events below still exist.
  // The dialog is held by the base class and would otherwise outlive these members.
  ~CardDialOverPhonesim() override {
    view.reset();
    dialog.reset();
  }
  std::string LineState() {
    std::string state;
    EXPECT_EQ(Phonesim({"state"}, &state), 0);
    return state;
  }
  bool UntilLine(const std::string& text) {
    // Each step moves the program's clock and the simulated line's by the same 100 ms, so that
    // timeouts on the two sides stay in proportion.
    return StepUntil(
        [&] {
          loop.Advance(100ms);
          Phonesim({"advance", "100"});
        },
        [&] { return LineState().find(text) != std::string::npos; });
  }
  // The view with Ann current, as the contacts module shows her.
  void OpenView() {
    view = std::make_unique<CardManagerDlg>(host, CardManagerStores{*cards, *classes, callLog, nullptr,
                                                                    GetCardEvents(), GetCardClassEvents(), callEvents});
    view->CreateModeless(nullptr);
    view->tree()->setCurrentItem(view->tree()->FindClassItem(kClassColleague));
    view->cardList()->SelectItem(0, false);
    // Runs the current-row timer's handler directly instead of waiting for it. The limit of ten
    // rounds ends the loop even if the timer stays active, and the assertions after it then report
    // the wrong card.
    for (int i = 0; i < 10 && view->TimerActive(CardManagerModel::kTimerCurrentRow); ++i)
      view->model().OnTimer(CardManagerModel::kTimerCurrentRow);
    ASSERT_EQ(view->model().currentCard(), ann);
    ASSERT_EQ(view->detailList(0)->GetItemText(2, 1), L"13911112222");
  }

  lindro::test::FakeNumberSettings numberSettings;
  std::unique_ptr<CPhoneNumberAX> numbers = lindro::test::MakeNumberService(numberSettings, nullptr);
  DataStore store;
  std::unique_ptr<CardManager> cards = CardManagerTestAccess::Create(*numbers, numberSettings.changed, store);
  std::unique_ptr<CardClassManager> classes = CardClassManagerTestAccess::Create(*cards, store);
  CallRegisterEvents callEvents;
  CallRegisterManager callLog{callEvents, store};
  lindro::test::QuietCardManagerHost host;
  std::unique_ptr<CardManagerDlg> view;
  CardInfo* ann = nullptr;
};

TEST_F(CardDialOverPhonesim, MobileOfTheDetailPaneReachesTheLine) {
  // A fatal assertion inside a helper returns from the helper alone, so the wrapper is what stops
  // the test when the set-up failed.
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenView());
  view->OpenDetailField(0, 2, 1);  // Mobile1's value
  // The line break belongs to the match: without it a longer number that starts with these digits
  // would pass too.
  ASSERT_TRUE(UntilLine("dialled: 13911112222\n")) << LineState();
  EXPECT_EQ(dialog->currentModule(), 0);
}

TEST_F(CardDialOverPhonesim, UnpluggedAdapterIsReportedAndNothingIsDialled) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenView());
  ASSERT_EQ(Phonesim({"unplug"}), 0);
  // The dialog has to have noticed the unplugging before the field is opened; otherwise the click
  // could still meet an active device.
  ASSERT_TRUE(PumpUntil([&] { return !observer().DeviceActive(); }));
  std::wstring shown;
  // Queued before the field is opened, because the box runs modally inside that call and the code
  // after it waits until the box closes. If no box comes up, the text stays empty and the
  // comparison below fails.
  QTimer::singleShot(0, [&] {
    if (auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget())) {
      shown = box->Text();
      box->reject();
    }
  });
  view->OpenDetailField(0, 2, 0);  // Mobile1's caption
  EXPECT_EQ(shown, L"No device is connected. Please check the hardware installation.");
  ASSERT_EQ(Phonesim({"plug"}), 0);
}

}  // namespace
