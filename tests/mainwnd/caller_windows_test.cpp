// The caller panel and the incoming-call popup as windows: where the popup appears, how long it
// stays (its timers on a manual loop), the colours of the category line, the buttons' dialogs,
// and pictures of both for people to look at (build/screenshots).
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "contacts/card_info.h"
#include "mainwnd/caller_fixture.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "platform/msgwin/manual_loop.h"
#include "support/child_process.h"
#include "tests/media/call_log_fixture.h"
#include "ui/default_skin_fixture.h"
#include "ui/skin/skin_node.h"
#include "ui/skinned_button.h"

namespace {

using platform::msgwin::Millis;

// Pixels of the category colours (text is smoothed: the cores of the strokes carry the colour).
int CountColour(const QImage& image, bool green) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int main = green ? c.green() : c.red();
      const int other1 = green ? c.red() : c.green();
      if (main > 200 && other1 < 60 && c.blue() < 60) ++count;
    }
  return count;
}

class CallerWindowsTest : public lindro::test::CallLogTest {
 protected:
  CallerWindowsTest() : app_("LINDRO_APP_DIR", lindro::test::DistDir().string()) {
    lindro::test::QtApp();
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    PhoneStatusImpl::SetCallerDialogs({});
    PhoneStatusImpl::SetCardModuleSwitchGate(nullptr);
  }
  ~CallerWindowsTest() override {
    popup_.reset();
    PhoneStatusImpl::SetCallerDialogs({});
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
  }

  IncomingCallDlg& Popup() {
    if (!popup_) {
      IncomingCallDlg::Environment environment;
      environment.deviceHasHandset = [this] { return handset; };
      environment.cursorInside = [this] { return cursorInside; };
      environment.showOnCallIn = [this] { return showOnCallIn; };
      environment.startupCheckPassed = [this] { return startupPassed; };
      popup_ = std::make_unique<IncomingCallDlg>(loop, environment);
      popup_->Create();
    }
    return *popup_;
  }

  CardInfo* LiLei(CardType type) {
    CardInfo* li = AddCard(L"Li Lei", L"", {{kFieldOffice1, "01062345678"}});
    li->cardType = type;
    return li;
  }

  // A caller panel filling the shown host, as a module view holds it.
  static CShowPhoneStatusDlg* ShownPanel(QWidget& host) {
    host.resize(CShowPhoneStatusDlg::kWidth, CShowPhoneStatusDlg::kHeight);
    auto* panel = new CShowPhoneStatusDlg;
    panel->Create(&host);
    panel->setGeometry(0, 0, CShowPhoneStatusDlg::kWidth, CShowPhoneStatusDlg::kHeight);
    host.show();
    return panel;
  }

  // What the observer gives a display for a ringing call (kind 2: the number is known).
  static void Ring(ICallerDisplay& display, CallRegister* entry, const CardInfo* card, const std::string& number) {
    display.SetCallRegister(entry);
    display.SetCard(card);
    display.SetCallState(3, 2, number);
  }
  static void HangUp(ICallerDisplay& display) {
    display.SetCallRegister(nullptr);
    display.SetCard(nullptr);
    display.SetCallState(1, 0, "");
  }

  lindro::test::ScopedEnv app_;
  lindro::test::CallerPlaces places_;
  platform::msgwin::ManualLoop loop;
  bool handset = true;
  bool cursorInside = false;
  bool showOnCallIn = true;
  bool startupPassed = true;
  std::unique_ptr<IncomingCallDlg> popup_;
};

TEST_F(CallerWindowsTest, ThePopupAppearsAtTheBottomRightOnlyWhenAllowed) {
  CallRegister* entry = Add(L"01062345678", kCallMissed);
  IncomingCallDlg& popup = Popup();
  EXPECT_EQ(popup.objectName(), "103");
  EXPECT_TRUE(popup.windowFlags() & Qt::Tool);
  EXPECT_TRUE(popup.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_FALSE(popup.isVisible());

  // Kind 1 on a device with a handset: the number is not yet known, nothing shows.
  popup.SetCallRegister(entry);
  popup.SetCallState(1, "");
  EXPECT_FALSE(popup.isVisible());
  popup.SetCallState(2, "01062345678");
  ASSERT_TRUE(popup.isVisible());
  const QRect work = popup.screen()->availableGeometry();
  EXPECT_EQ(popup.frameGeometry().bottomRight(), work.bottomRight());
  EXPECT_EQ(popup.lines()[0], L"Incoming call...");

  // Without a handset kind 1 already shows; not while the start-up password is missing, nor with
  // the setting off (the lines are built all the same).
  struct Case {
    bool handset, passed, setting, shows;
  };
  for (const Case& c :
       {Case{false, true, true, true}, Case{false, false, true, false}, Case{false, true, false, false}}) {
    popup_.reset();
    handset = c.handset;
    startupPassed = c.passed;
    showOnCallIn = c.setting;
    Popup().SetCallRegister(entry);
    Popup().SetCallState(1, "01062345678");
    EXPECT_EQ(Popup().isVisible(), c.shows) << c.handset << c.passed << c.setting;
    EXPECT_EQ(Popup().lines().size(), 3u);
  }
}

TEST_F(CallerWindowsTest, AfterHangUpThePopupStaysHalfASecondLongerWhileTheMouseRestsOnIt) {
  CallRegister* entry = Add(L"01062345678", kCallMissed);
  IncomingCallDlg& popup = Popup();
  Ring(popup, entry, nullptr, "01062345678");
  ASSERT_TRUE(popup.isVisible());
  HangUp(popup);
  loop.Advance(Millis(499));
  EXPECT_TRUE(popup.isVisible());
  EXPECT_EQ(popup.shownCallRegister(), entry);  // the caller is kept
  loop.Advance(Millis(1));
  EXPECT_FALSE(popup.isVisible());

  // The next call; the mouse comes to rest on the popup after the hang-up.
  Ring(popup, entry, nullptr, "01062345678");
  ASSERT_TRUE(popup.isVisible());
  HangUp(popup);
  loop.Advance(Millis(200));
  cursorInside = true;
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 40), popup.mapToGlobal(QPointF(20, 40)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&popup, &move);
  EXPECT_TRUE(popup.mouseInside());
  loop.Advance(Millis(5000));
  EXPECT_TRUE(popup.isVisible());
  // Leaving: noticed at the next 100 ms poll, then the 500 ms start again.
  cursorInside = false;
  loop.Advance(Millis(100));
  EXPECT_FALSE(popup.mouseInside());
  loop.Advance(Millis(499));
  EXPECT_TRUE(popup.isVisible());
  loop.Advance(Millis(1));
  EXPECT_FALSE(popup.isVisible());
}

TEST_F(CallerWindowsTest, EnterAndEscapeHideThePopupAndADialogFromItKeepsItUp) {
  CardInfo* li = LiLei(kCardVip);
  CallRegister* entry = Add(L"01062345678", kCallMissed);
  bool upMeanwhile = false;
  CallerDialogs dialogs;
  dialogs.duvozNote = [&](QWidget* parent, CardInfo* card, CallRegister* shown, const std::string& number) {
    EXPECT_EQ(parent, popup_.get());
    EXPECT_EQ(card, li);
    EXPECT_EQ(shown, entry);
    EXPECT_EQ(number, "01062345678");
    HangUp(*popup_);
    loop.Advance(Millis(2000));
    upMeanwhile = popup_->isVisible() && popup_->dialogOpen();
  };
  PhoneStatusImpl::SetCallerDialogs(dialogs);
  IncomingCallDlg& popup = Popup();

  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    Ring(popup, entry, li, "01062345678");
    ASSERT_TRUE(popup.isVisible());
    QTest::keyClick(&popup, key);
    EXPECT_FALSE(popup.isVisible()) << key;
    HangUp(popup);
  }

  Ring(popup, entry, li, "01062345678");
  ASSERT_TRUE(popup.duvozNoteButton()->isEnabled());
  EXPECT_FALSE(popup.viewCardButton()->isEnabled());  // no card dialog registered
  popup.duvozNoteButton()->click();
  EXPECT_TRUE(upMeanwhile);
  EXPECT_FALSE(popup.dialogOpen());
  // Back from the dialog: the call has ended, so the 500 ms run.
  loop.Advance(Millis(500));
  EXPECT_FALSE(popup.isVisible());
}

struct CategoryCase {
  const char* name;
  CardType type;
  bool unknown;
  int greens;  // -1: none, 1: some
  int reds;
};

TEST_F(CallerWindowsTest, TheCategoryLineIsGreenForVipRedForTheBlackListAndAbsentOtherwise) {
  const std::vector<CategoryCase> cases = {
      {"vip", kCardVip, false, 1, -1},
      {"blacklisted", kCardBlacklisted, false, -1, 1},
      {"normal", kCardNormal, false, -1, -1},
      {"unknown", kCardNormal, true, -1, -1},
  };
  CardInfo* li = LiLei(kCardVip);
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    li->cardType = c.type;
    const std::string number = c.unknown ? "13712345678" : "01062345678";
    CallRegister* entry = Add(std::wstring(number.begin(), number.end()), kCallMissed);
    const CardInfo* card = c.unknown ? nullptr : li;

    popup_.reset();
    IncomingCallDlg& popup = Popup();
    Ring(popup, entry, card, number);
    ASSERT_TRUE(popup.isVisible());
    const QImage popupImage = popup.grab().toImage();
    EXPECT_EQ(CountColour(popupImage, true) > 0, c.greens > 0);
    EXPECT_EQ(CountColour(popupImage, false) > 0, c.reds > 0);

    QWidget host;
    CShowPhoneStatusDlg* panel = ShownPanel(host);
    Ring(*panel, entry, card, number);
    EXPECT_EQ(panel->objectName(), "122");
    EXPECT_EQ(panel->lines()[0], L"Incoming call...");
    const QImage panelImage = panel->grab().toImage();
    EXPECT_EQ(CountColour(panelImage, true) > 0, c.greens > 0);
    EXPECT_EQ(CountColour(panelImage, false) > 0, c.reds > 0);

    // The end-to-end test writes incoming-call-popup.png; the ringing VIP panel is caller-panel.png.
    const std::string suffix = std::string("-") + c.name;
    EXPECT_TRUE(SaveScreenshot(popup, "incoming-call-popup" + suffix + ".png"));
    EXPECT_TRUE(SaveScreenshot(*panel, "caller-panel" + (c.type == kCardVip && !c.unknown ? "" : suffix) + ".png"));
  }
}

TEST_F(CallerWindowsTest, TheButtonsSitFifteenPixelsAboveTheBottomAroundTheCentre) {
  QWidget host;
  auto* panel = new CShowPhoneStatusDlg;
  panel->Create(&host);
  panel->setGeometry(0, 0, 151, 116);
  const QRect view = panel->viewCardButton()->geometry();
  const QRect note = panel->duvozNoteButton()->geometry();
  EXPECT_EQ(view.bottom() + 1, 116 - 15);
  EXPECT_EQ(note.bottom() + 1, 116 - 15);
  EXPECT_EQ(view.right() + 1, 151 / 2 - 5);
  EXPECT_EQ(note.left(), 151 / 2 + 5);
  EXPECT_EQ(ControlId(panel->viewCardButton()), 1073);
  EXPECT_EQ(ControlId(panel->duvozNoteButton()), 3003);
  EXPECT_EQ(panel->viewCardButton()->SkinKey(), L"ViewCard");
  EXPECT_EQ(panel->duvozNoteButton()->SkinKey(), L"DuvozNote");

  IncomingCallDlg& popup = Popup();
  const QRect popupView = popup.viewCardButton()->geometry();
  EXPECT_EQ(popupView.bottom() + 1, popup.height() - 15);
  EXPECT_LE(popup.TextArea().bottom(), popupView.top());
}

// fontconfig keeps the language of its first use for the whole process: a test program started
// under a Chinese locale (or whose first test set one) would measure the layout above, and every
// later one, with a Chinese face's taller units.
TEST(CallerWindowsFonts, TheLayoutHoldsInATestProgramStartedUnderAChineseLocale) {
  lindro::test::TempDir folder;
  const std::filesystem::path output = folder / "output";
  lindro::test::ChildProcess child(
      {std::filesystem::read_symlink("/proc/self/exe").string(),
       "--gtest_filter=CallerWindowsTest.TheButtonsSitFifteenPixelsAboveTheBottomAroundTheCentre"},
      {"LC_ALL=zh_CN.UTF-8", "LANG=zh_CN.UTF-8"}, lindro::test::ErrorOutput::kShared, output);
  const std::optional<int> status = child.Wait(lindro::test::kEventDeadline);
  ASSERT_TRUE(status.has_value());
  const std::string text = lindro::test::ReadFileBytes(output);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
}

// Both windows' buttons say what they do, greyed or not: the card button views the caller's card,
// or offers a new one for a number without a card; the notes button opens the call's notes.
TEST_F(CallerWindowsTest, TheButtonsTooltipsSayWhatTheyDoAsTheCardShownAsks) {
  CardInfo* li = LiLei(kCardNormal);
  CallRegister* known = Add(L"01062345678", kCallMissed);
  CallRegister* stranger = Add(L"13712345678", kCallMissed);
  QWidget host;
  CShowPhoneStatusDlg* panel = ShownPanel(host);
  IncomingCallDlg& popup = Popup();
  const auto tips = [](SkinnedButton* card, SkinnedButton* notes) {
    return std::make_pair(card->toolTip().toStdString(), notes->toolTip().toStdString());
  };
  using Tips = std::pair<std::string, std::string>;
  // Before any call.
  EXPECT_EQ(tips(panel->viewCardButton(), panel->duvozNoteButton()), Tips("New Card", "Call Notes"));
  EXPECT_EQ(tips(popup.viewCardButton(), popup.duvozNoteButton()), Tips("New Card", "Call Notes"));
  for (ICallerDisplay* display : {static_cast<ICallerDisplay*>(panel), static_cast<ICallerDisplay*>(&popup)}) {
    Ring(*display, known, li, "01062345678");
    HangUp(*display);
  }
  EXPECT_EQ(tips(panel->viewCardButton(), panel->duvozNoteButton()), Tips("View Card", "Call Notes"));
  EXPECT_EQ(tips(popup.viewCardButton(), popup.duvozNoteButton()), Tips("View Card", "Call Notes"));
  popup.SetCallState(0, "");
  Ring(popup, stranger, nullptr, "13712345678");
  Ring(*panel, stranger, nullptr, "13712345678");
  EXPECT_FALSE(panel->duvozNoteButton()->isEnabled());
  EXPECT_EQ(tips(panel->viewCardButton(), panel->duvozNoteButton()), Tips("New Card", "Call Notes"));
  EXPECT_EQ(tips(popup.viewCardButton(), popup.duvozNoteButton()), Tips("New Card", "Call Notes"));
}

TEST_F(CallerWindowsTest, ThePanelStripsTheVirtualPrefixOfIncomingAndTheDialPrefixesOfOtherNumbers) {
  QWidget host;
  auto* panel = new CShowPhoneStatusDlg;
  panel->Create(&host);
  panel->SetCallState(3, 2, "888813912345678");
  EXPECT_EQ(panel->number(), "13912345678");
  panel->SetCallState(2, 0, "91795113912345678");
  EXPECT_EQ(panel->number(), "13912345678");
  EXPECT_EQ(panel->lines()[0], L"Dialing...");
  // The popup strips only the virtual-number prefix.
  Popup().SetCallState(2, "888813912345678");
  EXPECT_EQ(Popup().number(), "13912345678");
  Popup().SetCallState(2, "91795113912345678");
  EXPECT_EQ(Popup().number(), "91795113912345678");
}

TEST_F(CallerWindowsTest, ALongNameIsCutWithTheWholeLinesInTheTooltipAndTheProgramsLinesStayWholeAboveTheButtons) {
  CardInfo* card =
      AddCard(L"Maximilian Alexander Featherstonehaugh-Worthington", L"", {{kFieldOffice1, "01062345678"}});
  card->cardType = kCardVip;
  CallRegister* entry = Add(L"01062345678", kCallAnswered);
  QWidget host;
  CShowPhoneStatusDlg* panel = ShownPanel(host);
  // Talking and recording, then ringing with the category.
  for (bool ringing : {false, true}) {
    SCOPED_TRACE(ringing ? "ringing" : "talking and recording");
    panel->SetCard(card);
    panel->SetCallRegister(entry);
    panel->SetCallState(ringing ? 3 : 4, ringing ? 2 : 0, "01062345678");
    panel->SetStatusTexts(ringing ? L"" : L"Talking [10:00:00]", ringing ? L"" : L"Recording [10:00:00]");
    const std::vector<PaintedText> texts = panel->PaintedTexts();
    ASSERT_EQ(texts.size(), 4u);
    const int buttonsTop = panel->viewCardButton()->y();
    bool nameCut = false;
    for (const PaintedText& text : texts) {
      EXPECT_LE(text.box.bottom(), buttonsTop - 1) << text.text.toStdString();
      EXPECT_TRUE(panel->rect().contains(text.box)) << text.text.toStdString();
      if (text.outsideData && text.shown != text.text) {
        nameCut = true;
        EXPECT_TRUE(panel->toolTip().contains(text.text)) << text.text.toStdString();
      }
      if (!text.outsideData) {
        EXPECT_EQ(text.shown, text.text);
      }
    }
    EXPECT_TRUE(nameCut);
  }
}

}  // namespace
