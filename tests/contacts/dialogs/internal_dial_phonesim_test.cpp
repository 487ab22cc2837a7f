// The internal dial list end to end: the main dialog on the real phone logic over the simulated
// adapter runs it from its internal-dial button while the handset is lifted, and the chosen card's
// extension reaches the simulated line.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/funccfg.h"
#include "contacts/card_class_fixture.h"
#include "contacts/dialogs/internal_dial.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "media/number_fakes.h"
#include "ui/enhanced_list.h"

namespace {

using namespace std::chrono_literals;
using lindro::test::Phonesim;

class InternalDialOverPhonesim : public lindro::test::MainDialogOverPhonesim {
 protected:
  InternalDialOverPhonesim() {
    classes->BuildDefaultTree();
    auto card = std::make_unique<CardInfo>();
    card->name = L"Ann Lee";
    card->classId = kClassColleague;
    card->SetField(kFieldExtension, std::string("8021"));
    EXPECT_TRUE(cards->AddCard(std::move(card)));
    CurrentSettings().sp_showinternaldial = true;
    // The adapter reports its own redirect flash on a handset-held line as the handset replaced
    // and lifted again; without a detection window the program takes that for a hang-up.
    ResetFuncCfg();
    EXPECT_TRUE(WriteFuncCfgString(kSectionFunctions, L"RedirectFlashDetectTimeout", L"1000"));
    InstallInternalDial(given.windows, cards.get(), classes.get());
  }
  ~InternalDialOverPhonesim() override {
    dialog.reset();
    ResetFuncCfg();
  }
  std::string LineState() {
    std::string state;
    EXPECT_EQ(Phonesim({"state"}, &state), 0);
    return state;
  }
  // Moves the adapter's clock and then the program's in small steps, what the adapter reported
  // delivered before the program's clock moves on (a hook flash must end in time for the program
  // to see the handset back), until the simulated line's state holds the text.
  bool UntilLine(const std::string& text) {
    return StepUntil(
        [&] {
          Phonesim({"advance", "50"});
          loop.Pump();
          loop.Advance(50ms);
        },
        [&] { return LineState().find(text) != std::string::npos; });
  }

  lindro::test::FakeNumberSettings numberSettings;
  std::unique_ptr<CPhoneNumberAX> numbers = lindro::test::MakeNumberService(numberSettings, nullptr);
  DataStore store;
  std::unique_ptr<CardManager> cards = CardManagerTestAccess::Create(*numbers, numberSettings.changed, store);
  std::unique_ptr<CardClassManager> classes = CardClassManagerTestAccess::Create(*cards, store);
};

TEST_F(InternalDialOverPhonesim, ChosenCardsExtensionReachesTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto* button = dynamic_cast<QPushButton*>(dialog->control(dialbar::kInternalDialButton));
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] {
    loop.Advance(50ms);
    return button->isEnabled();
  }));

  bool chosen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* list = dynamic_cast<CInternalDial*>(widget);
      if (!list || !list->isVisible()) continue;
      EXPECT_TRUE(list->isModal());
      loop.Advance(10ms);
      CEnhancedListCtrl* rows = list->List();
      EXPECT_EQ(rows->GetItemCount(), 1);
      const QPoint at = rows->GetSubItemRect(0, 0).center() - rows->viewport()->pos();
      QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, at);
      list->GetSkinnedButton(1)->click();
      chosen = true;
    }
  });
  button->click();  // command 3002: the list runs modally until OK
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(UntilLine("dialled: 8021\n")) << LineState();
  // After the redirect flash that an extension dial starts with.
  EXPECT_NE(LineState().find("flashes: 1\n"), std::string::npos);
}

}  // namespace
