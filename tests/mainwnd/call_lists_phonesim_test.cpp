// The lists that show calls follow a call while it rings and keep it however it ended, end to end:
// the main dialog with the program's call-history and contacts views, on the real phone logic,
// observer and call record over the simulated adapter of the program folder. The logic's timers
// run on the test's loop, the views' on Qt's.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/call_controls_dlg.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/lindro_dlg_face.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/module_views.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "ui/enhanced_list.h"
#include "ui/gen_msg_box.h"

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

  // Moves both clocks on until the simulated line's state holds the text.
  bool UntilLine(const std::string& text) {
    return StepUntil(
        [&] {
          loop.Advance(100ms);
          Phonesim({"advance", "100"});
          QApplication::processEvents(QEventLoop::AllEvents, 5);
        },
        [&] {
          std::string state;
          Phonesim({"state"}, &state);
          return state.find(text) != std::string::npos;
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

// A dial from the call history that the program refuses says why, in a box: a call-back within the
// ring time-out after a missed call's last ring (the call is still handled), and a dial while the
// line is held. Once the time-out is over the same Dial dials.
TEST_F(CallListsOverPhonesim, ARefusedDialFromTheCallHistorySaysWhy) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(RingWithoutNumberYet());
  ASSERT_NO_FATAL_FAILURE(NumberArrives());
  auto* view = dynamic_cast<CallRegisterManagerDlg*>(dialog->EnsureModuleView(2));
  ASSERT_NE(view, nullptr);
  auto* calls = view->findChild<CEnhancedListCtrl*>(QString::number(callhistoryid::kList));
  auto* dial = view->findChild<QAbstractButton*>(QString::number(callhistoryid::kDial));
  ASSERT_TRUE(calls && dial);
  // Dial on the call's row; the text of the box it opens (closed at once), empty without one.
  const auto dialFromHistory = [&] {
    dialog->ShowModule(2);
    EXPECT_TRUE(Until([&] { return calls->GetItemCount() > 0 && calls->GetItemText(0, 2) == L"02012345678"; }));
    calls->SelectItem(0, true);
    // The view has taken the selection (its rebuild and selection timers have run).
    EXPECT_TRUE(Until([&] {
      return !view->TimerActive(1) && !view->TimerActive(2) && calls->GetNextItem(-1, listview::LVNI_FOCUSED) == 0 &&
             dial->isEnabled();
    })) << "the Dial button is there to press";
    std::wstring said;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget())) {
        said = box->Text();
        box->reject();
      }
    });
    watch.start(10);
    dial->click();
    return said;
  };

  // The caller gives up; the line rings no more, but the call is handled until the time-out.
  ASSERT_EQ(Phonesim({"hangup"}), 0);
  loop.Advance(3000ms);
  ASSERT_TRUE(Until([&] { return observer().IncomingHandling(); }));
  EXPECT_EQ(dialFromHistory(),
            L"Nothing was dialled: a call is coming in, or its last ring was less than 8 seconds ago. Dial again "
            L"once it has not rung for 8 seconds.");
  EXPECT_TRUE(observer().OnHook()) << "nothing was dialled";

  // The time-out is over: Dial dials, and says nothing.
  loop.Advance(8000ms);
  ASSERT_TRUE(
      Until([&] { return observer().IncomingKind() == Observer::IncomingIdle && !observer().IncomingHandling(); }));
  EXPECT_EQ(dialFromHistory(), L"");
  ASSERT_TRUE(UntilLine("dialled: 02012345678\n")) << "the number is dialled";

  // The line held by that call: another Dial is refused, and says so.
  EXPECT_EQ(dialFromHistory(), L"Nothing was dialled: the line is in use. Hang up, then dial again.");
  observer().logic().HangUp();
  EXPECT_TRUE(UntilLine("line: free\n"));
}

// Redial and the meeting button pressed while the program refuses to dial: within the ring
// time-out after a missed call's last ring, and with a call the handset answered on the line.
// Redial says why in a box. The meeting button dials nothing and says nothing: the line is not idle
// (within the time-out it still counts as ringing), and a call it did not dial is not its to quit.
TEST_F(CallListsOverPhonesim, ARefusedRedialOrMeetingDialSaysWhy) {
  struct FuncCfgReset {
    ~FuncCfgReset() { ResetFuncCfg(); }
  } funcCfgReset;
  GetFuncCfg().WriteString(kSectionExtParam, L"AirMeetingNumber", L"95555");
  ASSERT_NE(GetCallRegisterManager().AddRecord(L"02087654321", kCallDialed), nullptr);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::wstring inUse = L"Nothing was dialled: the line is in use. Hang up, then dial again.";
  const std::wstring ringing =
      L"Nothing was dialled: a call is coming in, or its last ring was less than 8 seconds ago. Dial again once "
      L"it has not rung for 8 seconds.";
  struct Case {
    const char* name;
    int button;
    bool answered;      // the handset answered the call and holds the line, else the caller gave up
    std::wstring said;  // the box's text, empty for none
  };
  const Case cases[] = {
      {"Redial, within the time-out", dialbar::kRedialButton, false, ringing},
      {"Redial, the handset on the line", dialbar::kRedialButton, true, inUse},
      {"the meeting button, within the time-out", dialbar::kMeetingButton, false, L""},
      {"the meeting button, the handset on the line", dialbar::kMeetingButton, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(RingWithoutNumberYet());
    ASSERT_NO_FATAL_FAILURE(NumberArrives());
    if (c.answered) {
      ASSERT_EQ(Phonesim({"lift"}), 0);
      ASSERT_TRUE(Until([&] { return observer().LineState() == Observer::LineTalking; }));
    } else {
      ASSERT_EQ(Phonesim({"hangup"}), 0);
      loop.Advance(3000ms);
      ASSERT_TRUE(Until([&] { return observer().IncomingHandling(); }));
    }
    auto* button = dynamic_cast<QAbstractButton*>(dialog->control(c.button));
    ASSERT_NE(button, nullptr);
    // Pressed (where it shows greyed, its handler reached as by a press just before it greyed); the
    // text of the box it opens, closed at once.
    std::wstring said;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget())) {
        said = box->Text();
        box->reject();
      }
    });
    watch.start(10);
    if (button->isEnabled())
      button->click();
    else
      dialog->dialBarControls().controls().OnRowCommand(c.button);
    watch.stop();
    EXPECT_EQ(said, c.said);
    std::string state;
    Phonesim({"state"}, &state);
    EXPECT_NE(state.find("dialled: \n"), std::string::npos) << "nothing was dialled: " << state;

    if (c.answered) {
      ASSERT_EQ(Phonesim({"hangup"}), 0);
      ASSERT_EQ(Phonesim({"replace"}), 0);
      ASSERT_TRUE(UntilLine("call: none\n"));
    }
    loop.Advance(8000ms);
    ASSERT_TRUE(Until([&] {
      return observer().OnHook() && observer().IncomingKind() == Observer::IncomingIdle &&
             !observer().IncomingHandling();
    }));
  }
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

// Every way a call of a card ends, as the line and the user end it. After it, the card's call
// list holds the call (chosen again, as a user comes back to the card) and the call history names
// the card, whoever ended the call.
constexpr char kCardNumber[] = "02087654321";
constexpr char kOtherNumber[] = "01062345679";

class CardCallListOverPhonesim;
struct CallEnding {
  const char* name;
  // Rings or dials the card's number and ends the call; the entry's type it leaves.
  void (*run)(CardCallListOverPhonesim& test);
  CallRegisterType type;
};

void PrintTo(const CallEnding& ending, std::ostream* out) { *out << ending.name; }

class CardCallListOverPhonesim : public CallListsOverPhonesim, public ::testing::WithParamInterface<CallEnding> {
 public:
  // The card's number rings with its caller ID as often as given, and the handset is lifted when
  // `lift`.
  void Ring(bool lift, const char* rings = "2") {
    ASSERT_EQ(Phonesim({"ring", kCardNumber, "Caller", rings}), 0);
    ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
    ASSERT_TRUE(Until([&] {
      return observer().IncomingKind() == Observer::IncomingCall && observer().IncomingNumber() == kCardNumber;
    }));
    if (lift) Lift();
  }
  void Lift() {
    ASSERT_EQ(Phonesim({"lift"}), 0);
    ASSERT_TRUE(Until([&] { return observer().LineState() == Observer::LineTalking; }));
    LookAtTheCards();
  }
  // The user looks at the caller's card while they talk: the contacts show with their caller panel.
  void LookAtTheCards() { dialog->ShowModule(1); }
  // The PC answers after the rings the settings ask for and takes a message; the caller hangs up.
  void LeaveAMessage() {
    ASSERT_NO_FATAL_FAILURE(Ring(false, "6"));
    ASSERT_TRUE(Steps([&] { return observer().LineState() == Observer::LineAutoAnswering; }));
    LookAtTheCards();
    Talk();
    Command("hangup");
  }
  // The handset is lifted and the card's number keyed; the far end answers.
  void Dial() {
    ASSERT_EQ(Phonesim({"far-end", "answer"}), 0);
    ASSERT_EQ(Phonesim({"lift"}), 0);
    ASSERT_TRUE(Until([&] { return observer().LineState() == Observer::LineDialling; }));
    ASSERT_EQ(Phonesim({"key", kCardNumber}), 0);
    ASSERT_TRUE(StepUntil(
        [&] {
          loop.Advance(100ms);
          Phonesim({"advance", "100"});
        },
        [&] { return observer().LineState() == Observer::LineTalking; }));
    LookAtTheCards();
  }
  // Four seconds of the call on both clocks.
  void Talk() {
    for (int i = 0; i < 40; ++i) {
      loop.Advance(100ms);
      Phonesim({"advance", "100"});
    }
    loop.Pump();
  }
  void Command(const char* command, const char* argument = nullptr) {
    ASSERT_EQ(Phonesim(argument ? std::vector<std::string>{command, argument} : std::vector<std::string>{command}), 0);
  }
  // The phone logic takes the settings the case changed.
  void ReloadParameters() { dialog->logicObserver()->ReloadPhoneLogicParameters(); }
  // The caller panel of the contacts, shown while the call goes on, still names the card whose
  // call just ended (its card button opens that card, not a new one).
  void PanelShowsTheCaller() {
    auto* panel = dynamic_cast<CShowPhoneStatusDlg*>(dialog->face().CallerPanel(0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->shownCard(), card);
  }
  // Half seconds on both clocks until the condition holds (at most a minute); false when it never
  // does.
  bool Steps(const std::function<bool()>& condition) {
    return StepUntil(
        [&] {
          loop.Advance(500ms);
          Phonesim({"advance", "500"});
          QApplication::processEvents(QEventLoop::AllEvents, 5);
        },
        condition, 120);
  }
  // The call is over and its entry written, the line idle again.
  void Ended() {
    ASSERT_TRUE(Steps([&] {
      return observer().GetCallRegister() == nullptr && observer().IncomingKind() == Observer::IncomingIdle &&
             observer().LineState() == Observer::LineIdle;
    })) << "line "
        << observer().LineState() << ", incoming " << observer().IncomingKind();
  }
  using CallListsOverPhonesim::observer;

 protected:
  CardCallListOverPhonesim() {
    // The small window of an incoming call shows, as it does by default.
    CurrentSettings().sp_showsmallwinoncallin = true;
  }
  ~CardCallListOverPhonesim() override {
    dialog.reset();
    ResetFuncCfg();
    if (other) {
      other->removed = true;
      GetCardManager().PurgeRemovedCards();
    }
  }

  CardInfo* AddCard(const wchar_t* name, const char* number) {
    auto made = std::make_unique<CardInfo>();
    made->name = name;
    made->SetField(kFieldOffice1, std::string(number));
    CardInfo* added = made.get();
    EXPECT_TRUE(GetCardManager().AddCard(std::move(made)));
    return added;
  }
  // Chooses the card's row in the contacts and waits until its details show.
  void ChooseCard(CardManagerDlg& view, const wchar_t* name, const char* number) {
    CEnhancedListCtrl* cards = view.cardList();
    int row = 0;
    while (row < cards->GetItemCount() && cards->GetItemText(row, 0) != name) ++row;
    ASSERT_LT(row, cards->GetItemCount());
    cards->DeselectAll();
    cards->SelectItem(row, true);
    const std::wstring office(number, number + std::strlen(number));
    ASSERT_TRUE(Until([&] { return view.detailList(0)->GetItemText(0, 1) == office; }));
  }

  CardInfo* other = nullptr;
};

TEST_P(CardCallListOverPhonesim, TheCardsCallListHoldsTheCallHoweverItEnded) {
  card = AddCard(L"\u5f20\u4f1f", kCardNumber);
  other = AddCard(L"Li Na", kOtherNumber);
  ASSERT_NO_FATAL_FAILURE(Start());
  dialog->ShowModule(1);
  auto* view = dynamic_cast<CardManagerDlg*>(dialog->EnsureModuleView(1));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([&] { return view->cardList()->GetItemCount() >= 2; }));

  ASSERT_NO_FATAL_FAILURE(GetParam().run(*this));
  ASSERT_NO_FATAL_FAILURE(Ended());

  const std::vector<CallRegister*> calls = GetCallRegisterManager().QueryRecords(-1, 0, 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->type, GetParam().type);
  EXPECT_EQ(calls[0]->cardId, static_cast<int32_t>(card->cardId)) << "the entry lost its card";

  // The user comes back to the card from another one.
  dialog->ShowModule(1);
  ASSERT_NO_FATAL_FAILURE(ChooseCard(*view, L"Li Na", kOtherNumber));
  EXPECT_EQ(view->callList()->GetItemCount(), 0);
  ASSERT_NO_FATAL_FAILURE(ChooseCard(*view, L"\u5f20\u4f1f", kCardNumber));
  ASSERT_EQ(view->callList()->GetItemCount(), 1);
  EXPECT_EQ(view->callList()->GetItemText(0, 2), L"Office1");

  // The call history names the card with the number.
  EXPECT_EQ(CallRegister::GetDisplayName(calls[0], true, false), L"\u5f20\u4f1f(02087654321)");
}

const CallEnding kCallEndings[] = {
    {"CallerHangsUpFirst",
     [](CardCallListOverPhonesim& test) {
       ASSERT_NO_FATAL_FAILURE(test.Ring(true));
       test.Talk();
       test.Command("hangup");
       test.Talk();
       test.PanelShowsTheCaller();
       test.Command("replace");
     },
     kCallAnswered},
    {"UserHangsUp",
     [](CardCallListOverPhonesim& test) {
       ASSERT_NO_FATAL_FAILURE(test.Ring(true));
       test.Talk();
       test.Command("replace");
     },
     kCallAnswered},
    {"NobodyAnswers", [](CardCallListOverPhonesim& test) { ASSERT_NO_FATAL_FAILURE(test.Ring(false)); }, kCallMissed},
    {"CallerGivesUpWhileItRings",
     [](CardCallListOverPhonesim& test) {
       ASSERT_NO_FATAL_FAILURE(test.Ring(false));
       test.Command("hangup");
     },
     kCallMissed},
    {"DialledFarEndHangsUpFirst",
     [](CardCallListOverPhonesim& test) {
       ASSERT_NO_FATAL_FAILURE(test.Dial());
       test.Talk();
       test.Command("hangup");
       test.Talk();
       test.PanelShowsTheCaller();
       test.Command("replace");
     },
     kCallDialed},
    {"DialledUserHangsUp",
     [](CardCallListOverPhonesim& test) {
       ASSERT_NO_FATAL_FAILURE(test.Dial());
       test.Talk();
       test.Command("replace");
     },
     kCallDialed},
    {"TheCallerIsGivenTheBusyAnswer",
     [](CardCallListOverPhonesim& test) {
       // VIP mode: a caller who is no VIP is answered busy.
       GetFuncCfg().WriteString(kSectionFunctions, L"EnableVipFakeBusy", L"1");
       CurrentSettings().sp_vipmode = true;
       test.ReloadParameters();
       test.Command("ring", kCardNumber);
       test.LookAtTheCards();
       // The PC takes the line to answer busy, the handset untouched.
       ASSERT_TRUE(test.Steps([] {
         std::string state;
         Phonesim({"state"}, &state);
         return state.find("call: connected") != std::string::npos &&
                state.find("handset: on hook") != std::string::npos;
       })) << "no busy answer";
     },
     kCallMissed},
    {"ThePcTakesAMessage",
     [](CardCallListOverPhonesim& test) {
       CurrentSettings().sp_usememo = true;
       CurrentSettings().sp_memoringcount = 2;
       test.ReloadParameters();
       ASSERT_NO_FATAL_FAILURE(test.LeaveAMessage());
     },
     kCallMissed},
};

INSTANTIATE_TEST_SUITE_P(Endings, CardCallListOverPhonesim, ::testing::ValuesIn(kCallEndings),
                         [](const ::testing::TestParamInfo<CallEnding>& info) { return std::string(info.param.name); });

}  // namespace
