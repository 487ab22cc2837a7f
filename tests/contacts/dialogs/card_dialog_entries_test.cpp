// The card dialog's entries over a call log and card store of their own, with the dialog itself
// scripted: which card it runs on and under which title, what reaches the store and the call log,
// and how the registry hands the entries to the main window's seams.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/view_card_info_dlg.h"
#include "mainwnd/call_history_services.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/rules/phone_status.h"
#include "media/call_log_fixture.h"

namespace {

struct DialogRun {
  CardInfo* card;
  std::wstring title;
};

// The services hold raw pointers to the stores of the base fixture and a lambda that stands for
// the dialog, so one test can choose both what the user edits and how the dialog ends.
class CardEntriesTest : public lindro::test::CallLogTest {
 protected:
  void SetUp() override {
    CardEntryServices services;
    services.cards = cards_.get();
    services.callLog = manager_.get();
    services.callEvents = &events_;
    // The edit is applied before the answer, so a cancelled run has changed its card too. The
    // recorded pointer serves for comparison: the card of a cancelled new run never joins the
    // store.
    services.runDialog = [this](QWidget*, CardInfo& card, const std::wstring& title) {
      runs.push_back({&card, title});
      if (edit) edit(card);
      return answer;
    };
    SetCardEntryServices(std::move(services));
    changed_ = events_.Changed.connect([this](const CallRegister* entry) { changedEntries.push_back(entry); });
  }
  // These hooks are global and the dialog lambda captures this object, so they are emptied before
  // it goes.
  void TearDown() override {
    SetDataProtectionFlag(false);
    SetPasswordDialogFactory({});
    SetCardEntryServices({});
    CardDialogRegistry::Reset();
    PhoneStatusImpl::SetCallerDialogs({});
  }

  std::vector<DialogRun> runs;
  // What the user changes in the dialog; empty for no change.
  std::function<void(CardInfo&)> edit;
  // True ends the dialog with OK, false with Cancel.
  bool answer = true;
  std::vector<const CallRegister*> changedEntries;
  boost::signals2::scoped_connection changed_;
};

TEST_F(CardEntriesTest, ANewCardForANumberACardHoldsEditsThatCard) {
  CardInfo* held = AddCard(L"Held", L"", {{kFieldMobile1, "13800001111"}});
  // The category 5 goes unused here, because the number leads to the held card and its editing.
  EXPECT_EQ(NewCardDialog("13800001111", nullptr, 5), held);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].card, held);
  EXPECT_EQ(runs[0].title, Translate("Edit Card"));
  EXPECT_EQ(cards_->Cards().size(), 1u);

  answer = false;
  // Null means cancelled, even though the card exists.
  EXPECT_EQ(NewCardDialog("13800001111", nullptr, 5), nullptr);
}

TEST_F(CardEntriesTest, ANewCardIsAddedOnlyWithOk) {
  edit = [](CardInfo& card) { card.name = L"Fresh"; };
  answer = false;
  EXPECT_EQ(NewCardDialog("13900002222", nullptr, 6), nullptr);
  EXPECT_TRUE(cards_->Cards().empty());

  answer = true;
  CardInfo* card = NewCardDialog("13900002222", nullptr, 6);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(runs.back().title, Translate("New Card"));
  EXPECT_EQ(card->classId, 6);
  EXPECT_EQ(card->cardType, kCardNormal);
  EXPECT_EQ(card->Number(kFieldMobile1), "13900002222");
  // An entry with card id 0 is linked to no card, so a stored card needs another id.
  EXPECT_NE(card->cardId, 0u);
  EXPECT_EQ(cards_->FindByNumber("13900002222"), card);
}

TEST_F(CardEntriesTest, AnEntryWhoseCardWasRemovedGetsANewCardAndEveryEntryOfItsNumberIsLinked) {
  CardInfo* gone = AddCard(L"Gone", L"", {{kFieldMobile1, "13700003333"}});
  CallRegister* first = Add(L"13700003333", kCallMissed);
  CallRegister* second = Add(L"13700003333", kCallDialed);
  CallRegister* other = Add(L"01066667777", kCallMissed);
  // Adding a call links it to the card that holds its number; the test relies on this to get an
  // entry whose card then disappears.
  ASSERT_EQ(first->cardId, IdOf(gone));
  gone->removed = true;
  // The flag marks the card and the purge takes it out of the store, so "gone" is not used after
  // this.
  cards_->PurgeRemovedCards();

  edit = [](CardInfo& card) { card.name = L"Back"; };
  // Adding the calls may have been recorded too; what follows looks at the linking alone.
  changedEntries.clear();
  CardInfo* card = OpenCardForCallRecord(nullptr, *first);
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].title, Translate("New Card"));
  EXPECT_EQ(card->Number(kFieldMobile1), "13700003333");
  EXPECT_EQ(first->cardId, IdOf(card));
  EXPECT_EQ(second->cardId, IdOf(card));
  EXPECT_EQ(other->cardId, 0);
  ASSERT_FALSE(changedEntries.empty());
  // The opened entry is reported first, then the others of its number may follow.
  EXPECT_EQ(changedEntries.front(), first);

  // The entry's card now exists: it is edited; Cancel links nothing.
  answer = false;
  changedEntries.clear();
  EXPECT_EQ(OpenCardForCallRecord(nullptr, *second), nullptr);
  EXPECT_EQ(runs.back().card, card);
  EXPECT_EQ(runs.back().title, Translate("Edit Card"));
  EXPECT_TRUE(changedEntries.empty());
}

// A password dialog that is always cancelled.
struct RefusingPassword : IPasswordDialog {
  explicit RefusingPassword(int& asked) : asked(asked) {}
  void SetTitle(const std::wstring&) override {}
  void SetExpectedPassword(const std::wstring&) override {}
  // Counts the request, then refuses it.
  bool RunModal() override { return ++asked, false; }
  void EndCancelled() override {}
  // A reference, since the factory makes a new object for each request and the count has to
  // outlast them.
  int& asked;
};

TEST_F(CardEntriesTest, ARefusedPasswordOpensNoDialog) {
  CardInfo* held = AddCard(L"Held", L"", {{kFieldMobile1, "13800001111"}});
  int asked = 0;
  SetPasswordDialogFactory([&](PromptParent) { return std::make_unique<RefusingPassword>(asked); });
  // Both operations are protected because a number that a card holds leads to editing and an
  // unknown one to a new card.
  CurrentSettings().sp_dprotectpt[kOperationNewCard] = 1;
  CurrentSettings().sp_dprotectpt[kOperationEditCard] = 1;
  SetDataProtectionFlag(true);
  EXPECT_FALSE(EditCardDialog(nullptr, held));
  EXPECT_EQ(NewCardDialog("13800001111", nullptr, 0), nullptr);
  EXPECT_EQ(NewCardDialog("13900002222", nullptr, 0), nullptr);
  SetDataProtectionFlag(false);
  SetPasswordDialogFactory({});
  // One request for each call: the edit, the new card for the held number and the new card for the
  // unknown number.
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(cards_->Cards().size(), 1u);
}

TEST_F(CardEntriesTest, TheRegistryHandsTheEntriesToTheMainWindowsSeamsAndKeepsTheNotesButton) {
  CallerDialogs caller;
  caller.duvozNote = [](QWidget*, CardInfo*, CallRegister*, const std::string&) {};
  PhoneStatusImpl::SetCallerDialogs(caller);
  // Created before the dialogs are installed, so the later true shows that it asks the registry at
  // each call.
  MainCallHistoryServices services(nullptr);
  EXPECT_FALSE(services.CanLinkCards());
  EXPECT_FALSE(CardDialogRegistry::Available());

  WindowRegistry windows;
  InstallCardDialogs(windows);
  EXPECT_TRUE(windows.openCardViews);
  CardDialogRegistry::Register(windows.cardDialogs);
  EXPECT_TRUE(CardDialogRegistry::Available());
  EXPECT_TRUE(services.CanLinkCards());
  const CallerDialogs& now = PhoneStatusImpl::GetCallerDialogs();
  EXPECT_TRUE(now.editCard && now.newCard && now.duvozNote);

  // The caller panel's new card goes through the same entry, its arguments in their order.
  edit = [](CardInfo& card) { card.name = L"Caller"; };
  // The order here is category, number, parent, while NewCardDialog takes number, parent,
  // category.
  CardInfo* card = now.newCard(7, "13600004444", nullptr);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->classId, 7);
  CallRegister* entry = Add(L"13600004444", kCallMissed);
  // With the link cleared, the card has to be found by the entry's number.
  entry->cardId = 0;
  EXPECT_EQ(services.OpenCardForCallRecord(nullptr, *entry), card);
  EXPECT_EQ(CardDialogRegistry::OpenCount(), CViewCardInfoDlg::OpenCount());

  CardDialogRegistry::Reset();
  EXPECT_FALSE(services.CanLinkCards());
  EXPECT_FALSE(PhoneStatusImpl::GetCallerDialogs().editCard);
  // Reset takes back only the card entries. The notes handler was set by someone else and stays.
  EXPECT_TRUE(PhoneStatusImpl::GetCallerDialogs().duvozNote);
}

}  // namespace
