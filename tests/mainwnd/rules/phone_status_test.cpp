// The rules the caller panels and the popup share: what is shown of the latest call, titles, the
// number line, the lines built and the buttons, without a window.
#include "mainwnd/rules/phone_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/signals.h"
#include "contacts/card_info.h"
#include "mainwnd/caller_fixture.h"
#include "media/records/call_register.h"
#include "tests/media/call_log_fixture.h"

namespace {

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct FakeOwner : IPhoneStatusOwner {
  bool visible = false;
  int invalidations = 0;
  bool viewCard = false;
  bool note = false;
  bool IsOwnerVisible() const override { return visible; }
  QWidget* OwnerWidget() override { return nullptr; }
  void SetButtonStates(bool v, bool n) override {
    viewCard = v;
    note = n;
  }
  void InvalidateText() override { ++invalidations; }
};

class Status : public PhoneStatusImpl {
 public:
  explicit Status(FakeOwner& owner) : PhoneStatusImpl(owner) {}
  std::wstring title = L"Title";
  bool numberLine = true;
  std::wstring GetTitle() const override { return title; }
  bool ShowNumberLine() const override { return numberLine; }
};

// The registered dialogs and gate are process-wide: every test starts without them.
class PhoneStatusTest : public ::testing::Test {
 protected:
  PhoneStatusTest() { ResetRegistrations(); }
  ~PhoneStatusTest() override { ResetRegistrations(); }
  static void ResetRegistrations() {
    PhoneStatusImpl::SetCallerDialogs({});
    PhoneStatusImpl::SetCardModuleSwitchGate(nullptr);
  }
  FakeOwner owner;
  Status status{owner};
  CardInfo cardA, cardB;
  CallRegister entryA, entryB;
};

struct LatestCase {
  const char* what;
  bool visible;
  bool givenNull;
  bool replacesShown;
};

TEST_F(PhoneStatusTest, ANullOrEmptyValueKeepsWhatAVisibleWindowShows) {
  const std::vector<LatestCase> cases = {
      {"hidden, a value", false, false, true},
      {"hidden, none", false, true, true},
      {"visible, a value", true, false, true},
      {"visible, none", true, true, false},
  };
  for (const LatestCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOwner o;
    Status s(o);
    s.SetCard(&cardA);
    s.SetNumber("111");
    s.SetCallRegister(&entryA);
    // Another call's values, given while the window shows the first one's.
    o.visible = c.visible;
    s.SetCallRegister(nullptr);  // the call ended: nothing tracks the shown entry any more
    s.SetCard(c.givenNull ? nullptr : &cardB);
    s.SetNumber(c.givenNull ? "" : "222");
    EXPECT_EQ(s.card(), c.givenNull ? nullptr : &cardB);
    EXPECT_EQ(s.number(), c.givenNull ? "" : "222");
    EXPECT_EQ(s.callRegister(), nullptr);
    EXPECT_EQ(s.shownCard(), c.replacesShown ? s.card() : &cardA);
    EXPECT_EQ(s.shownNumber(), c.replacesShown ? s.number() : "111");
    EXPECT_EQ(s.shownCallRegister(), c.visible ? &entryA : nullptr);
    // Hiding the window shows the latest values.
    s.OnShowWindow(false);
    EXPECT_EQ(s.shownCard(), s.card());
    EXPECT_EQ(s.shownNumber(), s.number());
    EXPECT_EQ(s.shownCallRegister(), s.callRegister());
  }
}

// A second call from an unknown number while the popup still shows the first caller: its entry
// never gets the first caller's card, whichever order the observer gives the values in.
TEST_F(PhoneStatusTest, ANewCallsEntryNeverTakesThePreviousCallersCard) {
  for (bool cardFirst : {false, true}) {
    SCOPED_TRACE(cardFirst ? "card first" : "entry first");
    FakeOwner o;
    Status s(o);
    CallRegister first, second;
    cardA.cardId = 7;
    s.SetCallRegister(&first);
    s.SetCard(&cardA);
    s.SetNumber("01062345678");
    s.Refresh();
    EXPECT_EQ(first.cardId, 7);
    o.visible = true;
    // Hang-up: the caller stays readable.
    s.SetCallRegister(nullptr);
    s.SetCard(nullptr);
    s.SetNumber("");
    s.Refresh();
    EXPECT_EQ(s.shownCard(), &cardA);
    EXPECT_EQ(s.shownNumber(), "01062345678");
    // The next call, while the popup still shows.
    if (cardFirst) {
      s.SetCard(nullptr);
      s.SetCallRegister(&second);
    } else {
      s.SetCallRegister(&second);
      s.SetCard(nullptr);
    }
    s.SetNumber("13700000000");
    s.Refresh();
    EXPECT_EQ(s.shownCallRegister(), &second);
    EXPECT_EQ(s.shownCard(), nullptr);
    EXPECT_EQ(s.shownNumber(), "13700000000");
    EXPECT_EQ(second.cardId, 0);
    EXPECT_EQ(first.cardId, 7);
  }
}

TEST_F(PhoneStatusTest, WhileTheShownEntryIsTheLatestItsCardAndNumberFollow) {
  owner.visible = true;
  status.SetCallRegister(&entryA);
  status.SetCard(&cardA);
  status.SetNumber("P");
  // The card was removed from the entry's number: the entry must not keep it.
  status.SetCard(nullptr);
  EXPECT_EQ(status.shownCard(), nullptr);
  status.SetNumber("");
  EXPECT_EQ(status.shownNumber(), "");
}

TEST_F(PhoneStatusTest, RefreshWritesTheShownCardIntoTheEntryAndSetsTheButtons) {
  cardA.cardId = 42;
  entryA.cardId = 5;
  status.SetCallRegister(&entryA);
  status.SetNumber("01062345678");
  status.Refresh();
  EXPECT_EQ(entryA.cardId, 0);
  // No dialogs registered: both buttons stay disabled.
  EXPECT_FALSE(owner.viewCard);
  EXPECT_FALSE(owner.note);

  CallerDialogs dialogs;
  dialogs.newCard = [](int32_t, const std::string&, QWidget*) -> CardInfo* { return nullptr; };
  dialogs.duvozNote = [](QWidget*, CardInfo*, CallRegister*, const std::string&) {};
  PhoneStatusImpl::SetCallerDialogs(dialogs);
  status.Refresh();
  EXPECT_TRUE(owner.viewCard);  // a new card for the number
  EXPECT_FALSE(owner.note);     // notes need a card
  status.SetCard(&cardA);
  status.Refresh();
  EXPECT_EQ(entryA.cardId, 42);
  EXPECT_FALSE(owner.viewCard);  // editing a card is not registered
  EXPECT_TRUE(owner.note);
  // A caller-ID marker is no number to make a card for.
  status.SetCard(nullptr);
  status.SetNumber("P");
  status.Refresh();
  EXPECT_FALSE(owner.viewCard);
  EXPECT_GT(owner.invalidations, 0);
}

// The call ends while the window still shows it, its card cleared before its entry (the line
// still in use after the caller hung up): the ended call's entry keeps its card, however often
// the window is refreshed afterwards.
TEST_F(PhoneStatusTest, AnEndedCallShownOnKeepsItsCard) {
  cardA.cardId = 7;
  owner.visible = true;
  status.SetCallRegister(&entryA);
  status.SetCard(&cardA);
  status.SetNumber("02087654321");
  status.Refresh();
  ASSERT_EQ(entryA.cardId, 7);

  status.SetCard(nullptr);
  status.SetCallRegister(nullptr);
  status.SetNumber("");
  status.Refresh();
  EXPECT_EQ(status.shownCallRegister(), &entryA);
  EXPECT_EQ(entryA.cardId, 7);
  status.SetStatusTexts(L"Talking [00:04]", L"");
  status.Refresh();
  EXPECT_EQ(entryA.cardId, 7);
}

class FakeGate : public ICardModuleSwitchGate {
 public:
  bool pending = true;
  const CardInfo* pendingCard = nullptr;
  std::vector<std::string> log;
  bool HoldCardSwitchUnlessFor(const CardInfo* card) override {
    log.push_back("hold");
    return pending && pendingCard != card;
  }
  void RestoreCardSwitch() override { log.push_back("restore"); }
};

TEST_F(PhoneStatusTest, TheCardButtonHoldsBackAPendingSwitchToAnotherCard) {
  FakeGate gate;
  gate.pendingCard = &cardB;
  PhoneStatusImpl::SetCardModuleSwitchGate(&gate);
  std::vector<std::string> log;
  CallerDialogs dialogs;
  dialogs.editCard = [&](QWidget*, CardInfo* card) {
    log.push_back(card == &cardA ? "edit A" : "edit ?");
    return true;
  };
  dialogs.newCard = [&](int32_t category, const std::string& number, QWidget*) -> CardInfo* {
    log.push_back("new " + std::to_string(category) + " " + number);
    return nullptr;
  };
  dialogs.duvozNote = [&](QWidget*, CardInfo* card, CallRegister* entry, const std::string& number) {
    log.push_back(std::string("note ") + (card == &cardA ? "A " : "- ") + (entry == &entryA ? "e " : "- ") + number);
  };
  PhoneStatusImpl::SetCallerDialogs(dialogs);

  status.SetNumber("13912345678");
  status.OnViewCard();
  status.SetCard(&cardA);
  status.SetCallRegister(&entryA);
  gate.pendingCard = &cardA;  // the pending switch concerns the shown card: it stays
  status.OnViewCard();
  status.OnDuvozNote();
  EXPECT_EQ(log, (std::vector<std::string>{"new 0 13912345678", "edit A", "note A e 13912345678"}));
  EXPECT_EQ(gate.log, (std::vector<std::string>{"hold", "restore", "hold"}));
}

TEST_F(PhoneStatusTest, StatusTextsRefreshOnlyWhenTheyChange) {
  status.SetStatusTexts(L"Talking [00:05]", L"");
  const int after = owner.invalidations;
  EXPECT_EQ(after, 1);
  status.SetStatusTexts(L"Talking [00:05]", L"");
  EXPECT_EQ(owner.invalidations, after);
  EXPECT_EQ(status.statusText1(), L"Talking [00:05]");
}

TEST_F(PhoneStatusTest, ACardChangeRedrawsOnlyAVisibleWindowShowingThatCard) {
  status.SetCard(&cardA);
  GetCardEvents().Changed(&cardA);
  EXPECT_EQ(owner.invalidations, 0);
  owner.visible = true;
  GetCardEvents().Changed(&cardB);
  EXPECT_EQ(owner.invalidations, 0);
  GetCardEvents().Changed(&cardA);
  EXPECT_EQ(owner.invalidations, 1);
}

TEST_F(PhoneStatusTest, DroppedCardsAndEntriesAreLetGo) {
  entryA.cardId = 9;
  status.SetCallRegister(&entryA);
  status.SetCard(&cardA);
  owner.visible = true;
  GetCardEvents().Cleared();
  EXPECT_EQ(status.card(), nullptr);
  EXPECT_EQ(status.shownCard(), nullptr);
  EXPECT_EQ(entryA.cardId, 9);  // a restore of the cards keeps the entry's card
  GetCallRegisterEvents().Cleared();
  EXPECT_EQ(status.callRegister(), nullptr);
  EXPECT_EQ(status.shownCallRegister(), nullptr);
}

TEST(CallerTitles, ByLineStateAndIncomingKind) {
  const std::vector<std::pair<int, std::wstring>> panel = {{0, L""},           {1, L""},
                                                           {2, L"Dialing..."}, {3, L"Incoming call..."},
                                                           {4, L"Talking..."}, {5, L"Auto Replying..."},
                                                           {6, L"Talking..."}, {7, L""}};
  for (const auto& [state, title] : panel) EXPECT_EQ(PanelTitle(state), title) << state;
  const std::vector<std::pair<int, std::wstring>> popup = {
      {0, L""}, {1, L"Incoming call..."}, {2, L"Incoming call..."}, {3, L"Auto Replying..."}, {4, L"Talking..."},
      {5, L""}};
  for (const auto& [kind, title] : popup) EXPECT_EQ(PopupTitle(kind), title) << kind;
}

TEST(CallerNumberLine, PanelAndPopup) {
  // The panel: a number always shows; without one, not while dialing or waiting for the number.
  EXPECT_TRUE(PanelShowsNumberLine(2, 0, "123"));
  EXPECT_FALSE(PanelShowsNumberLine(2, 0, ""));
  EXPECT_FALSE(PanelShowsNumberLine(3, 1, ""));
  EXPECT_TRUE(PanelShowsNumberLine(3, 2, ""));
  EXPECT_TRUE(PanelShowsNumberLine(4, 0, ""));
  // The popup: only with an entry; kind 1 only on a device without a handset.
  struct Case {
    int kind;
    bool entry;
    bool handset;
    bool shows;
  };
  const std::vector<Case> cases = {{0, true, false, false}, {1, true, true, false},  {1, true, false, true},
                                   {2, true, true, true},   {2, false, true, false}, {3, true, true, true},
                                   {4, true, true, true},   {5, true, true, false}};
  for (const Case& c : cases)
    EXPECT_EQ(PopupShowsNumberLine(c.kind, c.entry, c.handset), c.shows) << c.kind << c.entry << c.handset;
}

// BuildLines over a card store and a number service with known places.
class CallerLinesTest : public lindro::test::CallLogTest {
 protected:
  CallerLinesTest() {
    PhoneStatusImpl::SetCallerDialogs({});
    PhoneStatusImpl::SetCardModuleSwitchGate(nullptr);
  }
  lindro::test::CallerPlaces places_;
  FakeOwner owner;
  Status status{owner};
};

TEST_F(CallerLinesTest, NameFieldPlaceAndCategory) {
  CardInfo* li = AddCard(L"Li Lei", L"", {{kFieldOffice1, "01062345678"}});
  li->cardType = kCardVip;
  CallRegister* entry = Add(L"01062345678", kCallMissed);
  status.SetCallRegister(entry);
  status.SetCard(li);
  status.SetNumber("01062345678");
  status.Refresh();
  EXPECT_EQ(status.lines(), (std::vector<std::wstring>{L"Title", L"Li Lei(Office1)", L"Beijing", L"VIP"}));
  EXPECT_EQ(status.categoryLine(), 3);
  EXPECT_EQ(status.categoryType(), kCardVip);

  // A black-listed card: red; a normal card: no category line.
  li->cardType = kCardBlacklisted;
  status.Refresh();
  EXPECT_EQ(status.lines().back(), L"Blacklisted");
  li->cardType = kCardNormal;
  status.Refresh();
  EXPECT_EQ(status.lines().size(), 3u);
  EXPECT_EQ(status.categoryLine(), -1);

  // The status texts take the place of location and category.
  li->cardType = kCardVip;
  status.SetStatusTexts(L"Talking [00:12]", L"");
  EXPECT_EQ(status.lines(), (std::vector<std::wstring>{L"Title", L"Li Lei(Office1)", L"Talking [00:12]", L""}));
  EXPECT_EQ(status.categoryLine(), -1);

  // Without the number line: an empty line; without a title: nothing at all.
  status.SetStatusTexts(L"", L"");
  status.numberLine = false;
  status.BuildLines();
  EXPECT_EQ(status.lines()[1], L"");
  status.title.clear();
  status.BuildLines();
  EXPECT_TRUE(status.lines().empty());
}

TEST_F(CallerLinesTest, HomeNumbersShowTheAreaForeignOnesTheNationToo) {
  struct Case {
    std::string number;
    std::wstring shown;
    std::wstring place;
  };
  const std::vector<Case> cases = {
      {"01062345678", L"01062345678", L"Beijing"},
      {"02112345678", L"02112345678", L"Shanghai"},
      // The home nation written out: still the area only.
      {"008602112345678", L"02112345678", L"Shanghai"},
      {"00442071234567", L"00442071234567", L"United Kingdom"},
      {"0012125551234", L"0012125551234", L"USA/Canada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    FakeOwner o;
    Status s(o);
    s.SetNumber(c.number);
    s.Refresh();
    EXPECT_EQ(s.lines(), (std::vector<std::wstring>{L"Title", c.shown, c.place}));
  }
}

TEST_F(CallerLinesTest, TheShownNumberIsCutTo30BytesInAWorkingCopy) {
  CallRegister* entry = Add(L"01062345678", kCallMissed);
  const std::string longNumber = "0044123456789012345678901234567890";
  status.SetCallRegister(entry);
  status.SetNumber(longNumber);
  status.Refresh();
  EXPECT_EQ(status.lines()[1], Wide(longNumber.substr(0, 30)));
  EXPECT_EQ(entry->Number(), "008601062345678");  // the entry itself is left alone
}

}  // namespace
