// The module view frame and the call-history view as widgets, offscreen over the default skin:
// the frame's arithmetic, the commands it routes, the view's controls and a picture of it with a
// page of entries.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "mainwnd/call_history_services.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "mainwnd/qt_app.h"
#include "shell/module_dlg_base.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/mainwnd/fake_module_host.h"
#include "tests/mainwnd/module_view_fixture.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"

namespace lindro::test {
namespace {

TEST(ClampOrWrapTest, ClampsOrWrapsAtBothEnds) {
  struct Case {
    int value, low, high;
    bool wrap;
    int result;
  };
  // A value past one end lands on the opposite end when wrapping and on the nearest end when
  // clamping: 10 in 0..9 gives 0 or 9. A value on a bound, such as 0 or 9, stays as it is. In the
  // inverted range 8..3, 7 is both above high and below low; taken as above high, it wraps to 8 or
  // clamps to 3. The value 2 is only below low, so it wraps to 3.
  const Case cases[] = {{-1, 0, 9, true, 9},  {10, 0, 9, true, 0},   {10, 0, 9, false, 9}, {-1, 0, 9, false, 0},
                        {5, 0, 9, true, 5},   {5, 0, 9, false, 5},   {0, 0, 9, true, 0},   {9, 0, 9, true, 9},
                        // low above high: the test against high decides first.
                        {7, 8, 3, true, 8},   {7, 8, 3, false, 3},   {2, 8, 3, true, 3}};
  for (const Case& c : cases) {
    // ClampOrWrap changes its argument as well as returning the result, so it gets a copy, and
    // both outcomes are checked.
    int value = c.value;
    EXPECT_EQ(ClampOrWrap(value, c.low, c.high, c.wrap), c.result) << c.value << " in " << c.low << ".." << c.high;
    EXPECT_EQ(value, c.result);
  }
}

TEST(ModuleFrameTest, ListPageButtonsAndCaptionSitBetweenTreeAndPane) {
  // The tree ends at x = 3 + 128 = 131 and the pane starts at 592. A gap of 4 on each side puts
  // the list at 135 with width 592 - 4 - 135 = 453. The list ends at y = 42 + 440 = 482, so the
  // page bar starts at 486. The next button ends at 584, 4 short of the list's right edge, and the
  // caption fills the room from 135 up to the previous button at 440.
  const FrameRects rects = ComputeFrameRects(QRect(3, 54, 128, 459), QRect(592, 43, 195, 355));
  EXPECT_EQ(rects.list, QRect(135, 42, 453, 440));
  EXPECT_EQ(rects.previous, QRect(440, 486, 70, 24));
  EXPECT_EQ(rects.next, QRect(514, 486, 70, 24));
  EXPECT_EQ(rects.caption, QRect(135, 486, 305, 24));
}

// The main window's side for the call-history view (module slot 1) with the fake services.
class FakeHost : public FakeListHost<ICallHistoryHost>, public FakeCallHistoryServices {
 public:
  FakeHost() : FakeListHost<ICallHistoryHost>(1) {}

  // ICallHistoryServices, answered by the fake's fields.
  bool IsPhoneBusy() override { return FakeCallHistoryServices::IsPhoneBusy(); }
  // The qualified name ends the forwarding here and in the overrides around it: an unqualified
  // call would find this same override and recurse without end.
  void ShowHomeModule() override { FakeCallHistoryServices::ShowHomeModule(); }
  bool DialListNumber(const std::string& number, int32_t tag) override {
    return FakeCallHistoryServices::DialListNumber(number, tag);
  }
  void TellNotDialled() override { FakeCallHistoryServices::TellNotDialled(); }
  bool EnsurePhoneIdle() override { return FakeCallHistoryServices::EnsurePhoneIdle(); }
  void StopPlayback() override { FakeCallHistoryServices::StopPlayback(); }
  bool CanLinkCards() const override { return FakeCallHistoryServices::CanLinkCards(); }
  CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) override {
    return FakeCallHistoryServices::OpenCardForCallRecord(parent, record);
  }
  void SetModalDialogRunning(bool running) override { FakeCallHistoryServices::SetModalDialogRunning(running); }
};

class CallHistoryViewTest : public ModuleViewFixture<CallHistoryTest, CallRegisterManagerDlg, FakeHost> {
 protected:
  // The tests add their entries to the manager before calling this, so the view finds them when it
  // opens. The fixture's dlg_ owns the view, so the reference must not be used after dlg_.reset().
  CallRegisterManagerDlg& OpenView() { return OpenViewOver(*manager_, events_, recordings_.get()); }
};

TEST_F(CallHistoryViewTest, TheFrameHandsItsPiecesOverAndRoutesItsCommands) {
  CallRegisterManagerDlg& view = OpenView();
  EXPECT_EQ(view.objectName(), QStringLiteral("115"));
  EXPECT_EQ(host_.registered, 1);
  EXPECT_EQ(host_.content, view.tree());
  ASSERT_NE(host_.logo, nullptr);
  EXPECT_EQ(ControlId(host_.logo), 0xFFFF);
  EXPECT_EQ(ControlId(host_.missed), 1346);
  EXPECT_EQ(host_.missed->parentWidget(), host_.logo);
  EXPECT_EQ(host_.missed->backgroundMode(), CLabel::kParentBackground);
  const std::array<std::wstring, 4> keys{L"MainCards", L"MainPhoneRec", L"MainVoiceRec", L"MainOptions"};
  // The buttons are clicked in the order of their keys, which fixes the order of the first four
  // commands expected below.
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(host_.buttons[i], nullptr);
    EXPECT_EQ(host_.buttons[i]->SkinKey(), keys[i]);
    host_.buttons[i]->click();
  }
  // 1346 is the id of the missed label checked above; passing it straight to OnCommand gives the
  // fifth command, "missed".
  view.OnCommand(1346);
  EXPECT_EQ(host_.commands, (std::vector<std::string>{"module 1", "module 2", "module 3", "settings 0", "missed"}));

  // The list and the page bar between the tree (right edge 131) and the search bar (592).
  EXPECT_EQ(view.tree()->geometry(), QRect(3, 54, 128, 459));
  EXPECT_EQ(view.searchBar()->geometry(), QRect(592, 43, 195, 355));
  EXPECT_EQ(view.list()->geometry(), QRect(135, 42, 453, 440));
  EXPECT_EQ(view.pageCaption()->geometry(), QRect(135, 486, 305, 24));
  // The page buttons are looked up by object name, which is the control id in decimal.
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("1053"))->geometry(), QRect(440, 486, 70, 24));
  EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("1049"))->geometry(), QRect(514, 486, 70, 24));
  EXPECT_EQ(view.list()->RowHeight(), 21);
  EXPECT_EQ(view.list()->GetHeaderCtrl()->height(), 20);
  // The old widths at least, wider where a title needs it; the name column takes the rest.
  const int minimum[] = {30, 28, 0, 106, 45};
  // The minimum array needs an entry for every column, as the loop indexes it by column. The four
  // fixed minimums add up to 209 of the list's 453 pixels, leaving at most 244 for the name
  // column. Titles may widen the others by up to 94 before the name column falls below the 150
  // checked below.
  int total = 0;
  const QFontMetrics metrics(view.list()->GetHeaderCtrl()->font());
  for (int c = 0; c < view.list()->GetColumnCount(); ++c) {
    const int width = view.list()->GetColumnWidth(c);
    total += width;
    EXPECT_GE(width, minimum[c]) << c;
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdWString(view.list()->GetColumnHeading(c))), width) << c;
  }
  EXPECT_EQ(total, 453);
  EXPECT_GE(view.list()->GetColumnWidth(2), 150);
  EXPECT_EQ(view.list()->GetColumnHeading(1), L"Memo");
  ASSERT_EQ(view.tree()->topLevelItemCount(), 4);
  EXPECT_EQ(view.tree()->topLevelItem(3)->text(0), QStringLiteral("Statistics"));
  EXPECT_EQ(view.OnSharedMessage(0, 0), 0);

  // The frame's pieces go with the view.
  ASSERT_NE(host_.panel, nullptr);
  EXPECT_EQ(host_.registeredPanel, host_.panel.data());
  // A QPointer turns null when its object is destroyed, so the label's end can be checked without
  // touching freed memory.
  QPointer<CLabel> logo(host_.logo);
  dlg_.reset();
  EXPECT_TRUE(host_.panel.isNull());
  EXPECT_TRUE(logo.isNull());
}

TEST_F(CallHistoryViewTest, TheTreeSwitchesCategoriesAndTheSearchBarSearches) {
  // Within the search bar's default period, which ends today (the fixture's clock).
  for (CallRegister* call : Calls(3, kCallMissed)) call->time = DateTimeInfo{2024, 1, 3, 10, 0, 0, 4};
  // Two answered calls against three missed ones: the row count alone tells which category the
  // list shows.
  for (CallRegister* call : Calls(2, kCallAnswered, 6660)) call->time = DateTimeInfo{2024, 1, 3, 10, 0, 0, 4};
  CallRegisterManagerDlg& view = OpenView();
  Settle();
  EXPECT_EQ(view.list()->GetItemCount(), 3);
  view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
  Settle();
  EXPECT_EQ(view.list()->GetItemCount(), 2);
  EXPECT_EQ(view.list()->GetColumnHeading(1), L"Record");
  EXPECT_EQ(view.searchBar()->GetKeyword(), L"6661") << "the selected number becomes the keyword";
  view.searchBar()->SetKeyword(L"100");
  view.presenter().OnSearchBarRequest(0);
  Settle();
  // The search itself moves the tree from the answered calls to Statistics, so the three rows are
  // its results and not the category's two.
  EXPECT_EQ(view.tree()->currentItem(), view.tree()->topLevelItem(3));
  EXPECT_EQ(view.list()->GetItemCount(), 3);
  EXPECT_EQ(view.pageCaption()->text(), L"3 items, page 1/1");
}

// A page of 45 entries on Missed with three unseen, a search typed in: a picture for people to
// look at, and no skin piece missing.
TEST_F(CallHistoryViewTest, PictureOfAPageOfEntries) {
  host_.place = true;
  CardInfo* li = AddCard(L"Li Lei", L"Lindro Ltd", {{kFieldMobile1, "13912345678"}});
  (void)li;
  std::vector<CallRegister*> calls = Calls(44, kCallMissed);
  for (size_t i = 0; i < calls.size(); ++i) {
    // With 44 calls the hours run from 8 to 17 and the minutes from 0 to 43, so every time is
    // valid.
    calls[i]->time.hour = static_cast<uint8_t>(8 + i % 10);
    calls[i]->time.minute = static_cast<uint8_t>(i);
    calls[i]->duration = static_cast<uint16_t>(i * 7);
  }
  // This number is on Li Lei's card, so row 0 shows the name with the number in brackets.
  CallRegister* known = Add(L"13912345678", kCallMissed);
  known->duration = 95;
  // Rows run back from the entry added last: the known caller is row 0 and calls[43] row 1, so the
  // recording's "Y" is expected in row 2.
  WithRecording(calls[42]);
  CallRegisterManager::UnseenMissedCount = 3;
  // The real player, which never records here.
  host_.playerRecordings = recordings_.get();
  // The player's sources must be set before OpenView, because the player already exists when that
  // returns.
  host_.playerEvents = &recordingEvents_;
  CallRegisterManagerDlg& view = OpenView();
  ASSERT_NE(view.player(), nullptr);
  EXPECT_EQ(view.player()->Widget()->geometry(), QRect(592, 400, 195, 114));
  EXPECT_EQ(host_.playerAllowsRecording, std::vector<bool>{false});
  Settle();
  view.list()->SelectItem(1, true);
  Settle();
  // Selecting a row can fill in the keyword, so the typed text goes in after Settle. No search is
  // requested, and the list keeps its page.
  view.searchBar()->SetKeyword(L"1391");
  QApplication::processEvents();
  EXPECT_EQ(view.list()->GetItemCount(), 20);
  // Three unseen calls make rows 0 to 2 bold; the checks take both sides of that boundary.
  EXPECT_TRUE(view.list()->IsItemBold(2));
  EXPECT_FALSE(view.list()->IsItemBold(3));
  EXPECT_EQ(view.list()->GetItemImage(0), 6);
  EXPECT_EQ(view.list()->GetItemText(0, 2), L"Li Lei(13912345678)");
  EXPECT_EQ(view.list()->GetItemText(2, 1), L"Y");
  // At 20 rows a page, 45 entries fill pages of 20, 20 and 5.
  EXPECT_EQ(view.pageCaption()->text(), L"45 items, page 1/3");
  EXPECT_TRUE(SaveScreenshot(view, "call-history.png"));
  // Comparing with an empty vector, not just testing for emptiness, makes a failure print the
  // names.
  EXPECT_EQ(fallbacks_.fallbacks, std::vector<std::wstring>{});
}

}  // namespace
}  // namespace lindro::test
