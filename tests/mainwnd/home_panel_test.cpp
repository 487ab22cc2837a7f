// The home panel as the user reads it: every text of it keeps a contrast of at least 4.5:1 to the
// default skin's pixels behind it (also while hovered, as after a click on a link, and in the blink
// phase), in each language; the pictures show the panel in each.
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/language.h"
#include "logic/phone_logic.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/main_dialog_phonesim.h"
#include "mainwnd/network_events.h"
#include "media/records/call_register_manager.h"
#include "ui/html_ctrl.h"
#include "ui/label.h"
#include "ui/layout/list_pager.h"

namespace lindro::test {
namespace {

// WCAG 2: the relative luminance of a colour and the contrast ratio of two.
double Luminance(const QColor& colour) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FromColorRef(COLORREF colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// The lowest contrast of a colour to any pixel of a picture.
double LowestContrast(const QColor& text, const QImage& background) {
  double lowest = 21;
  for (int y = 0; y < background.height(); ++y)
    for (int x = 0; x < background.width(); ++x) lowest = std::min(lowest, Contrast(text, background.pixelColor(x, y)));
  return lowest;
}

struct Language {
  const char* catalog;
  uint16_t id;
  const char* name;
};

class HomePanel : public MainDialogFixture, public ::testing::WithParamInterface<Language> {
 protected:
  void SetUp() override {
    MainDialogFixture::SetUp();
    // The program in the language of the case, as it starts under the user's locale: its catalogs,
    // its home page and its date format (the environment is restored after each test).
    setenv("LC_ALL", (std::string(GetParam().catalog) + ".UTF-8").c_str(), 1);
    ResetLanguageManager();
    GetLanguageManager();
    SetCatalogLanguage(GetParam().catalog);
    SetSkinLanguageId(GetParam().id);
    GetSkinManager().Reset();
  }
  void TearDown() override {
    CallRegisterManager::UnseenMissedCount = 0;
    ResetLanguageManager();
    MainDialogFixture::TearDown();
  }
  std::vector<std::string> log;
};

TEST_P(HomePanel, EveryTextKeepsItsContrastToTheSkinBehindIt) {
  MainDialogServices services = Services(log);
  // The home page in the language of the case, as the program finds it.
  services.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
    return FindLocalizedFile(name, extension);
  };
  CLindroDlg dialog(std::move(services), registry);
  dialog.OnInitDialog();
  ASSERT_NE(dialog.logicObserver(), nullptr);
  // Each line as the user meets it: not signed in, the connection retried, the adapter syncing,
  // an unread SMS and missed calls.
  dialog.OnNetEvent(netevent::kLogin, 5);
  dialog.OnNetEvent(netevent::kConnection, 1);
  dialog.logicObserver()->OnDeviceStateChanged(Logic::IPhoneLogicObserver::DeviceSynchronising);
  CallRegisterManager::UnseenMissedCount = 3;
  dialog.UpdateStatusTexts();
  auto* sms = static_cast<CLabel*>(dialog.control(mainid::kNewSmsLabel));
  sms->SetText(FillFormat(TranslatePlural("%d messages unread", "%d messages unread", 1), {1}));
  dialog.ShowHomePanel(true);
  EXPECT_TRUE(SaveScreenshot(dialog, std::string("main-dialog-home-") + GetParam().name + ".png"));

  for (int id : {mainid::kDateLabel, mainid::kTimeLabel, mainid::kLoginLabel, mainid::kConnectionLabel,
                 mainid::kDeviceLabel, mainid::kNewSmsLabel, mainid::kStatusLabel}) {
    auto* label = static_cast<CLabel*>(dialog.control(id));
    ASSERT_NE(label, nullptr) << id;
    ASSERT_FALSE(label->text().empty()) << id;
    // What the label draws behind its text: the same label without it.
    const std::wstring text = label->text();
    label->SetText(L"");
    const QImage behind = label->grab().toImage();
    label->SetText(text);

    EXPECT_GE(LowestContrast(FromColorRef(label->CurrentTextColour()), behind), 4.5) << "normal " << id;
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), label->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(label, &enter);
    ASSERT_TRUE(label->isHovered());
    EXPECT_GE(LowestContrast(FromColorRef(label->CurrentTextColour()), behind), 4.5) << "hovered " << id;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    // The date and the time never blink.
    if (id == mainid::kDateLabel || id == mainid::kTimeLabel) continue;
    label->BlinkTick();
    EXPECT_GE(LowestContrast(FromColorRef(label->CurrentTextColour()), behind), 4.5) << "blinking " << id;
    label->BlinkTick();
  }
  dialog.done(QDialog::Accepted);
}

// The home page tells how to dial as the window dials: Enter minimises the window, so the page
// names the call button as its tooltip does, and speaks of no Enter key.
TEST_P(HomePanel, ThePageNamesTheCallButtonAndNoEnterKey) {
  MainDialogServices services = Services(log);
  services.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
    return FindLocalizedFile(name, extension);
  };
  CLindroDlg dialog(std::move(services), registry);
  dialog.OnInitDialog();
  dialog.ShowHomePanel(true);
  auto* page = dialog.control(mainid::kAdvert)->findChild<CHtmlCtrl*>("2056");
  ASSERT_NE(page, nullptr);
  const QString text = page->toPlainText();
  ASSERT_FALSE(text.isEmpty()) << page->ErrorText().toStdString();
  const QString button = dialog.control(1022)->toolTip();
  EXPECT_EQ(button.toStdWString(), Translate("Hook off/Dial"));
  EXPECT_TRUE(text.contains(button)) << text.toStdString();
  for (const char* enter : {"Enter", "\u56de\u8f66", "\u56de\u8eca"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(enter), Qt::CaseInsensitive)) << enter << ": " << text.toStdString();
  dialog.done(QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Languages, HomePanel,
                         ::testing::Values(Language{"en_US", 1033, "en"}, Language{"zh_CN", 2052, "zh_CN"},
                                           Language{"zh_TW", 1028, "zh_TW"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lindro::test

namespace lindro::test {
namespace {

using namespace std::chrono_literals;
using Observer = Logic::IPhoneLogicObserver;

// A ring on the home panel over the simulated adapter, with the program's call log.
class HomePanelOverPhonesim : public MainDialogOverPhonesim {
 protected:
  HomePanelOverPhonesim() {
    SettingsRecord& settings = CurrentSettings();
    settings.sp_autorecord = false;
    CallRegisterManager::UnseenMissedCount = 0;
  }
  ~HomePanelOverPhonesim() override {
    // The window goes before the language it was made in.
    dialog.reset();
    CallRegisterManager::UnseenMissedCount = 0;
    locale.reset();
    ResetLanguageManager();
  }

  void Start() { ASSERT_NO_FATAL_FAILURE(StartIn(Language{"en_US", kLanguageEnglishUs, "en"})); }
  // The program as it starts under the user's locale: the language is chosen before the window is
  // made, so its texts, its skin and its home page are all of that language.
  void StartIn(const Language& language) {
    locale.emplace("LC_ALL", std::string(language.catalog) + ".UTF-8");
    ResetLanguageManager();
    ASSERT_EQ(GetLanguageManager().CatalogLanguage(), language.catalog);
    SetSkinLanguageId(std::nullopt);
    GetSkinManager().Reset();
    ASSERT_NO_FATAL_FAILURE(MainDialogOverPhonesim::Start([](MainDialogServices& services) {
      services.callRecordKeeper = CallRecordKeeper::Factory(ProgramCallRecordServices);
      // A view for the call history's module.
      services.windows.moduleViews[2] = [](IMainWindowPort&, QWidget* frame) {
        return new QWidget(frame->parentWidget());
      };
      // The home page of the language, as the program finds it.
      services.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
        return FindLocalizedFile(name, extension);
      };
    }));
    ASSERT_EQ(dialog->currentModule(), kModuleHome);
  }
  // A call nobody answers: it rings with its number, the caller gives up, the ring time-out ends it.
  void MissedCall(const std::string& number) {
    ASSERT_EQ(Phonesim({"ring", number, "Caller", "1"}), 0);
    ASSERT_EQ(Phonesim({"advance", "2000"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingCall; }));
    ASSERT_EQ(Phonesim({"hangup"}), 0);
    loop.Advance(8000ms);
    ASSERT_TRUE(PumpUntil([&] { return observer().IncomingKind() == Observer::IncomingIdle; }));
    loop.Pump();
  }
  std::wstring StatusLabel() { return static_cast<CLabel*>(dialog->control(mainid::kStatusLabel))->text(); }
  QWidget* Logo() { return dialog->control(mainid::kLogo); }
  std::string LineState() {
    std::string state;
    EXPECT_EQ(Phonesim({"state"}, &state), 0);
    return state;
  }
  // Moves both clocks on until the simulated line's state holds the text.
  bool UntilLine(const std::string& text) {
    return StepUntil(
        [&] {
          loop.Advance(100ms);
          Phonesim({"advance", "100"});
        },
        [&] { return LineState().find(text) != std::string::npos; });
  }
  bool Idle() {
    return observer().LineState() == Observer::LineIdle && observer().IncomingKind() == Observer::IncomingIdle &&
           !observer().SelfLineUsing();
  }

  std::optional<ScopedEnv> locale;
};

// The notice follows every change of the count of missed calls nobody has looked at, from the
// first one on.
TEST_F(HomePanelOverPhonesim, TheMissedCallNoticeAppearsAtTheFirstMissedCall) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(StatusLabel(), L"");
  EXPECT_TRUE(Logo()->isVisible());
  ASSERT_NO_FATAL_FAILURE(MissedCall("13712345678"));
  EXPECT_EQ(CallRegisterManager::UnseenMissedCount, 1u);
  EXPECT_EQ(StatusLabel(), L"1 missed call");
  EXPECT_TRUE(dialog->control(mainid::kStatusLabel)->isVisible());
  ASSERT_NO_FATAL_FAILURE(MissedCall("13712345679"));
  EXPECT_EQ(StatusLabel(), L"2 missed calls");
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-missed-calls.png"));
  // Looked at: the notice goes.
  GetCallRegisterManager().MarkMissedSeen();
  EXPECT_EQ(StatusLabel(), L"");
}

// Home shown during a call hides its logo; the logo is back once the phone is idle.
TEST_F(HomePanelOverPhonesim, TheLogoShowsAgainWhenTheCallEnds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Phonesim({"far-end", "answer"}), 0);
  auto* bar = dynamic_cast<QLineEdit*>(dialog->control(dialbar::kDialBar));
  ASSERT_NE(bar, nullptr);
  bar->setText("5551234");
  Button(dialbar::kCallButton)->click();
  ASSERT_TRUE(UntilLine("dialled: 5551234\n")) << LineState();
  ASSERT_TRUE(PumpUntil([&] { return observer().SelfLineUsing(); }));
  // The user looks at the call history during the call and comes back Home.
  dialog->ShowModule(2);
  ASSERT_EQ(dialog->currentModule(), 2);
  dialog->ShowModule(kModuleHome);
  EXPECT_FALSE(Logo()->isVisible());
  Button(dialbar::kCallButton)->click();
  ASSERT_TRUE(UntilLine("call: none\n")) << LineState();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_TRUE(Logo()->isVisible()) << "after the dialled call";
  EXPECT_TRUE(SaveScreenshot(*dialog, "main-dialog-home-after-call.png"));
}

}  // namespace
}  // namespace lindro::test

namespace lindro::test {
namespace {

// A dial made just after the handset went down waits for the line to be let go and says so on the
// home panel's status label, whole and in the language of the program; then it goes.
class WaitingDialOverPhonesim : public HomePanelOverPhonesim, public ::testing::WithParamInterface<Language> {};

TEST_P(WaitingDialOverPhonesim, TheStatusLabelSaysWhatWaitsInTheProgramsLanguage) {
  ASSERT_NO_FATAL_FAILURE(StartIn(GetParam()));
  // The whole window speaks the language from its start: the texts it set as it was made and its
  // home page.
  EXPECT_EQ(dialog->control(dialbar::kCallButton)->toolTip().toStdWString(), Translate("Hook off/Dial"));
  if (GetParam().id != kLanguageEnglishUs) {
    EXPECT_NE(Translate("Hook off/Dial"), TranslateIn("en_US", MessageId("Hook off/Dial")));
  }
  auto* page = dialog->control(mainid::kAdvert)->findChild<CHtmlCtrl*>("2056");
  ASSERT_NE(page, nullptr);
  const std::string pageName = GetParam().id == kLanguageEnglishUs
                                   ? std::string("Ad_main.html")
                                   : "Ad_main-" + std::to_string(GetParam().id) + ".html";
  EXPECT_EQ(page->PageUrl().fileName().toStdString(), pageName);
  EXPECT_FALSE(page->toPlainText().isEmpty()) << page->ErrorText().toStdString();
  ASSERT_EQ(Phonesim({"lift"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return observer().SelfLineUsing(); }));
  loop.Advance(3000ms);
  ASSERT_EQ(Phonesim({"replace"}), 0);
  ASSERT_TRUE(StepUntil([&] { loop.Advance(1ms); }, [&] { return observer().OnHook(); }, 10));
  ASSERT_TRUE(observer().logic().IsLineReleasing());
  // (A long number: a mobile with the country code.)
  ASSERT_TRUE(dialog->DialNumber("008613912345678", 0));
  loop.Pump();
  auto* label = static_cast<CLabel*>(dialog->control(mainid::kStatusLabel));
  const std::wstring expected = FillFormat(Translate("Waiting to dial %s"), {}, {L"008613912345678"});
  EXPECT_NE(expected.find(L"008613912345678"), std::wstring::npos);
  EXPECT_EQ(label->text(), expected);
  EXPECT_TRUE(label->isVisible());
  // Whole: the label draws its text in its own font, cut short with an ellipsis where it is wider.
  EXPECT_LE(label->GetTextExtent().width(), label->width());
  EXPECT_TRUE(SaveScreenshot(*dialog, std::string("main-dialog-waiting-dial-") + GetParam().name + ".png"));
  // The exchange lets the line go: the dial takes the line and the label is clear again.
  ASSERT_TRUE(UntilLine("line: held by the adapter\n")) << LineState();
  loop.Pump();
  EXPECT_EQ(label->text(), L"");
}

INSTANTIATE_TEST_SUITE_P(Languages, WaitingDialOverPhonesim,
                         ::testing::Values(Language{"en_US", 1033, "en"}, Language{"zh_CN", 2052, "zh_CN"},
                                           Language{"zh_TW", 1028, "zh_TW"}),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lindro::test
