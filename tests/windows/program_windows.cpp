#include "windows/program_windows.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QToolTip>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "batch/batch_dial_manager.h"
#include "batch/business_manager.h"
#include "batch/dialogs/batch_dial_program.h"
#include "batch/dialogs/business_assistant_dlg.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/internal_dial.h"
#include "mainwnd/duvoz_note_dlg.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/module_views.h"
#include "mainwnd/program_windows.h"
#include "mainwnd/recording_export_dlg.h"
#include "mainwnd/rules/storage_backup.h"
#include "mainwnd/settings/system_setting_dlg.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/qt_loop.h"
#include "platform/textcapture/text_capture.h"
#include "sms/dialogs/sms_composer_program.h"
#include "sms/sms_manager.h"
#include "support/test_support.h"
#include "ui/common_dialogs.h"
#include "ui/gen_msg_box.h"
#include "ui/skin/skin_node.h"
#include "ui/skin_manager.h"
#include "ui/toolkit_translations.h"

namespace lindro::test {

const WindowLanguage kWindowLanguages[3] = {
    {"en", "en_US.UTF-8", "en", kLanguageEnglishUs},
    {"zh_CN", "zh_CN.UTF-8", "zh-cn", kLanguageChineseSimplified},
    {"zh_TW", "zh_TW.UTF-8", "zh-tw", kLanguageChineseTraditional},
};

namespace {

namespace cp = platform::codepage;

// The desktop's font in the user's language, as the toolkit takes it: its "Sans Serif" at 9 points,
// which fontconfig answers by the language (a Chinese desktop gets a Chinese face).
QFont DesktopFont(const char* fontconfigLanguage) {
  QString family = QStringLiteral("Sans Serif");
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(fontconfigLanguage));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
      family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  QFont font(family);
  font.setPointSize(9);
  return font;
}

// An adapter that can do everything, with a model name: every control the program has for one is
// on.
class CapableDevice : public Logic::Phone::Driver::Dummy {
 public:
  CapableDevice() {
    modelName_ = L"PhoneSim 100";
    Logic::Phone::Driver::DeviceCapability& c = capability_;
    c.hasSelfCapture = c.hasSelfCaptureSwitch = c.hasSelfPlayback = c.hasSelfPlaybackSwitch = true;
    c.hasHandFreeSelfCapture = c.hasLineCapture = c.hasLineCaptureSwitch = c.hasLinePlayback = true;
    c.hasLinePlaybackSwitch = c.hasIdleCapture = c.hasIdleCaptureSwitch = c.hasHandset = true;
    c.hasAudioCapture = c.hasAudioPlayback = c.hasHandFreeToPc = true;
  }
};

class CapableRegistry : public FakeRegistry {
 public:
  Logic::Phone::Driver::IDevice& GetCurrentDevice() override { return capable; }
  CapableDevice capable;
};

// A capture that reads a text with two numbers.
class WindowTextCapture : public platform::textcapture::ITextCapture {
 public:
  bool Create() override { return true; }
  bool Created() const override { return true; }
  void StartCapture() override {}
  void StopCapture() override {}
  bool EnableMouseCapture(bool) override { return true; }
  bool EnableHotKey(bool, uint32_t, uint32_t) override { return true; }
  bool GetWordAtPoint(int, int, std::wstring& text, int32_t& position, bool& cut) override {
    cut = false;
    text = L"Call 010-62345678 or 13912345678 after ten.";
    position = 5;
    return true;
  }
  bool FreeText(std::wstring& text) override {
    text.clear();
    return true;
  }
  bool ResetOption(bool) override { return true; }
  bool OverOwnWindows() override { return false; }
};

// The cards a user has after a while: long numbers and a Chinese name.
struct SampleCard {
  const wchar_t* name;
  int32_t classId;
  const char* office;
  const char* mobile;
  const wchar_t* company;
  const wchar_t* duty;
};
const SampleCard kSampleCards[] = {
    {L"Wang Fang", kClassColleague, "01062345678", "13912345678", L"Northwind Trading", L"Sales Manager"},
    {L"\u5f20\u4f1f", kClassFriend, "075583456789", "13800138000", L"\u5317\u4eac\u79d1\u6280\u6709\u9650\u516c\u53f8",
     L"\u603b\u7ecf\u7406"},
};
constexpr const wchar_t* kSampleSmsTexts[] = {
    L"Meeting moved to Thursday 15:00, room 4. Please bring the quarterly figures.",
    L"\u660e\u5929\u4e0a\u5348\u5341\u70b9\u89c1\u3002",
    L"Happy new year!",
    L"Draft: the figures are attached.",
};
constexpr const wchar_t* kSampleTaskName = L"\u5ba2\u6237\u56de\u8bbf Customer follow-up";

// The records a user has after a while: cards with long numbers and a Chinese name, calls with and
// without recordings, messages in every folder, a reminder and a batch-dial task.
void AddSampleRecords() {
  CardManager& cards = GetCardManager();
  GetCardClassManager();
  for (const SampleCard& sample : kSampleCards) {
    auto card = std::make_unique<CardInfo>();
    card->cardType = kCardNormal;
    card->classId = sample.classId;
    card->name = sample.name;
    card->SetField(kFieldOffice1, std::string(sample.office));
    card->SetField(kFieldMobile1, std::string(sample.mobile));
    card->SetField(kFieldOffice2, std::string("01062345679"));
    card->SetField(kFieldHome, std::string("01087654321"));
    card->SetField(kFieldFax, std::string("01062345680"));
    card->SetField(kFieldExtension, std::string("8021"));
    card->SetField(kFieldEmail, std::wstring(L"wang.fang@northwind.example.com"));
    card->SetField(kFieldCompany, std::wstring(sample.company));
    card->SetField(kFieldPosition, std::wstring(sample.duty));
    cards.AddCard(std::move(card));
  }
  cards.MarkModified();

  CallRegisterManager& log = GetCallRegisterManager();
  RecordingManager& recordings = GetRecordingManager();
  const struct {
    const wchar_t* number;
    CallRegisterType type;
    bool recorded;
  } calls[] = {{L"13912345678", kCallAnswered, true},
               {L"075583456789", kCallMissed, false},
               {L"01062345678", kCallDialed, true},
               {L"4008123123", kCallMissed, false}};
  for (const auto& call : calls) {
    CallRegister* entry = log.AddRecord(call.number, call.type);
    entry->duration = 754;
    if (call.recorded) {
      Recording* recording = recordings.AddRecording(kRecordingCall);
      recording->duration = 754;
      log.LinkRecording(entry, recording);
    }
  }
  Recording* memo = recordings.AddRecording(kRecordingMemo);
  memo->duration = 35;
  log.MarkModified();
  recordings.MarkModified();

  SmsManager& sms = GetSmsManager();
  if (!sms.IsLoaded()) sms.Load();
  sms.AddOrUpdate(3, L"13912345678", L"", kSampleSmsTexts[0], nullptr, "20261215093000");
  sms.AddOrUpdate(3, L"13800138000", L"", kSampleSmsTexts[1], nullptr, "20261214181500");
  sms.AddOrUpdate(0, L"", L"Wang Fang(13912345678);\u5f20\u4f1f(13800138000);", kSampleSmsTexts[2], nullptr,
                  "20261231235900");
  sms.AddOrUpdate(1, L"", L"13912345678;", kSampleSmsTexts[3], nullptr, "20261216100000");
  sms.Save();

  // The assistant's files are read as the manager is made; a fresh installation has the built-in
  // service numbers.
  BusinessManager& business = GetBusinessManager();
  // The reminders' clock stands at a minute no sample reminder is due (a Tuesday noon), so that no
  // reminder opens over the windows looked at, whatever the hour the tests run.
  business.SetClock([] {
    std::tm noon{};
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    return std::mktime(&noon);
  });
  auto reminder = std::make_shared<CalendarInfo>();
  *reminder = CalendarInfo{};
  reminder->period = CalendarInfo::kWeekly;
  reminder->weekdays = 0b0001010;
  reminder->year = 2026;
  reminder->month = 12;
  reminder->day = 15;
  reminder->hour = 9;
  reminder->minute = 30;
  std::snprintf(reminder->title, sizeof reminder->title, "%s", "Weekly sales meeting");
  std::snprintf(reminder->content, sizeof reminder->content, "%s", "Bring the figures of the week");
  business.AddCalendar(reminder);
  business.SaveAll();

  BatchDialTaskInfo task(kSampleTaskName, L"");
  task.AddTarget(BatchDialTargetInfo(0, L"Wang Fang", "13912345678"));
  task.AddTarget(BatchDialTargetInfo(0, L"\u5f20\u4f1f", "075583456789"));
  task.t_position = -1;
  BatchDialManager::Instance().AddTask(task);
  BatchDialManager::Instance().MarkModified();
}

// What a fresh data folder holds of the program's own, made in the session's language as the
// stores make it when their files are missing: the default categories and the built-in service
// numbers, each written to its file and read back from it.
void FreshBuiltInData() {
  DataStore& store = DataStore::Instance();
  GetCardClassManager().BuildDefaultTree();
  store.SaveAllModified();
  store.Load(kCardClassSectionName);
  BusinessManager& business = GetBusinessManager();
  const std::filesystem::path numbers = business.FilePath(BusinessManager::kServiceNumbers);
  business.RemoveAll(BusinessManager::kServiceNumbers);
  std::filesystem::remove(numbers);
  business.LoadFile(BusinessManager::kServiceNumbers);
  business.SaveFile(BusinessManager::kServiceNumbers);
  business.RemoveAll(BusinessManager::kServiceNumbers);
  business.LoadFile(BusinessManager::kServiceNumbers);
}

}  // namespace

std::vector<QString> SampleUserTexts() {
  std::vector<QString> texts;
  for (const SampleCard& card : kSampleCards)
    for (const wchar_t* text : {card.name, card.company, card.duty}) texts.push_back(QString::fromWCharArray(text));
  for (const wchar_t* text : kSampleSmsTexts) texts.push_back(QString::fromWCharArray(text));
  texts.push_back(QString::fromWCharArray(kSampleTaskName));
  // The names of the sound files the program ships are file names, stored in the settings as
  // they are: the choosers show them in every language.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(DistDir() / "SysdefMusic", error))
    texts.push_back(QString::fromStdString(entry.path().filename().string()));
  return texts;
}

void InstallProgramOnce(MainDialogServices& services) {
  // The program folder's data, as LindroU finds it beside itself (each test's environment is
  // restored after it).
  setenv("LINDRO_APP_DIR", DistDir().string().c_str(), 1);
  static std::once_flag once;
  std::call_once(once, [] {
    QtApp();
    SettleAnsiCodePage();
    DataProtectionChangedSignal();
    RegisterSettingsSection();
    RegisterCardsInfoSection();
    RegisterCardClassSection();
    RegisterBatchDialTaskSection();
    CallRegisterManager::RegisterSection();
    RecordingManager::RegisterSection();
    InstallBackupFileChecks(DataStore::Instance());
    ConnectSettingsToSoundFileRemoved();
    RingToneLibrary::RegisterDataFiles();
    RegisterCardClassMusicCleanup();
    SetDefaultTonePathSource(
        [](int category) { return GetRingToneLibrary().GetDefaultTonePath(category).ToWString(); });
    // Every feature on, so that every window and page the program has can be shown.
    GetFuncCfg().WriteString(kSectionFunctions, L"EnableVipFakeBusy", L"1");
    GetFuncCfg().WriteString(kSectionFunctions, L"EnableEncrypt", L"1");
    GetFuncCfg().WriteString(kSectionFunctions, L"EnablePasswordExit", L"1");
    // Written as a user of the English desktop writes them (the Chinese texts in UTF-8 with the
    // mark), so that the sessions of every language, in any order, read them alike.
    const unsigned codePage = cp::AnsiCodePage();
    cp::SetAnsiCodePage(1252);
    AddSampleRecords();
    cp::SetAnsiCodePage(codePage);
  });
  // As the program starts, each run: its font, then its entries.
  SetProgramFont();
  InstallProgramWindows(services);
}

// Hands each window of the program that shows to the next expectation, from the event loop.
class ProgramSession::Catcher : public QObject {
 public:
  explicit Catcher(ProgramSession& session) : session_(session) { qApp->installEventFilter(this); }
  ~Catcher() override { qApp->removeEventFilter(this); }

  struct Expectation {
    std::function<void(QWidget&)> handle;
    std::shared_ptr<bool> done;
  };
  std::deque<Expectation> expected;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || window == &session_.main()) return false;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::ToolTip || type == Qt::Popup || type == Qt::Desktop) return false;
    if (handled_.count(window)) return false;
    handled_.insert(window);
    // A later window may be made where this one was.
    connect(window, &QObject::destroyed, this, [this, window] { handled_.erase(window); });
    QPointer<QWidget> shown(window);
    if (expected.empty()) {
      session_.unexpected_.push_back(DescribeWidget(window));
      QTimer::singleShot(0, this, [shown] {
        if (shown) Dismiss(*shown);
      });
      return false;
    }
    Expectation expectation = std::move(expected.front());
    expected.pop_front();
    QTimer::singleShot(0, this, [shown, expectation] {
      if (shown) {
        Settle();
        expectation.handle(*shown);
      }
      if (shown && shown->isVisible()) Dismiss(*shown);
      *expectation.done = true;
    });
    return false;
  }

 private:
  ProgramSession& session_;
  std::set<QWidget*> handled_;
};

ProgramSession::ProgramSession(const WindowLanguage& language) : language_(language) {
  QtApp();
  // The desktop's own font, in the user's language; the program then chooses its own.
  desktopFont_ = QApplication::font();
  QApplication::setFont(DesktopFont(language.fontconfig));
  MainDialogServices services;
  InstallProgramOnce(services);
  // The user's language, as the program chooses it at its start.
  setenv("LC_ALL", language.locale, 1);
  setenv("LANG", language.locale, 1);
  ResetLanguageManager();
  // As the program starts: the toolkit's own texts in the language too.
  InstallToolkitTranslations(GetLanguageManager().CatalogLanguage());
  FreshBuiltInData();
  languageRules_.script = language.id == kLanguageChineseTraditional ? TextScript::kTraditional
                          : language.id == kLanguageEnglishUs        ? TextScript::kNoCjk
                                                                     : TextScript::kAny;
  languageRules_.userTexts = SampleUserTexts();
  SetSkinLanguageId(std::nullopt);
  GetSkinManager().Reset();
  ResetFuncCfg();
  // Every session starts from the settings the first one found, whatever a window of an earlier
  // session changed.
  static const SettingsRecord initial = CurrentSettings();
  SettingsRecord& settings = CurrentSettings();
  settings = initial;
  settings.sp_ationcode = "0086";
  settings.sp_localcode = "010";

  services.logicFactory = [](Logic::IPhoneLogicObserver& observer) -> std::unique_ptr<Logic::IPhoneLogic> {
    return std::make_unique<FakePhoneLogic>(observer);
  };
  services.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7)); };
  services.listenForLocalCommands = false;
  services.hideSplash = true;
  services.freeDiskSpace = [] { return FreeDiskSpace{L"/", INT32_MAX}; };
  services.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
    return FindLocalizedFile(name, extension);
  };
  services.ringTones = [] { return &GetRingToneLibrary(); };
  static CapableRegistry registry;
  loop_ = std::make_unique<platform::msgwin::QtLoop>();
  // The screen's text comes from a capture that reads a sentence with numbers.
  services.textCapture = [] { return std::make_unique<WindowTextCapture>(); };
  main_ = std::make_unique<CLindroDlg>(std::move(services), registry);
  catcher_ = std::make_unique<Catcher>(*this);
  main_->OnInitDialog();
  StartupPasswordCheck();
  main_->show();
  main_->activateWindow();
  (void)QTest::qWaitForWindowActive(main_.get(), kEventDeadlineMs);
  Settle();
}

ProgramSession::~ProgramSession() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != main_.get() && window->isVisible()) Dismiss(*window);
  Settle();
  // The program's own end: the server client and the stores are let go as at a session's end.
  main_->OnEndSession(true);
  QElapsedTimer waited;
  waited.start();
  while (main_->isVisible() && waited.elapsed() < kEventDeadlineMs) Settle();
  catcher_.reset();
  main_.reset();
  loop_.reset();
  QApplication::setFont(desktopFont_);
  CurrentSettings().sp_ationcode.clear();
  SetSkinLanguageId(std::nullopt);
  GetSkinManager().Reset();
  RemoveToolkitTranslations();
  ResetLanguageManager();
  ResetFuncCfg();
}

void ProgramSession::Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

void ProgramSession::Dismiss(QWidget& window) {
  if (auto* dialog = qobject_cast<QDialog*>(&window))
    dialog->reject();
  else
    window.close();
}

void ProgramSession::Look(QWidget& window, const std::string& name, const WindowRules& rules) {
  Settle();
  ++looks_;
  for (std::string& problem : CheckWindow(window, rules)) problems_.push_back(name + ": " + problem);
  for (std::string& problem : CheckOwnedWindows(main_.get(), rules)) problems_.push_back(name + ": " + problem);
  for (std::string& problem : CheckLanguage(window, languageRules_)) problems_.push_back(name + ": " + problem);
  std::filesystem::path folder = DistDir().parent_path() / "screenshots" / "windows";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / (name + "-" + language_.name + ".png")).string();
  if (!window.grab().save(QString::fromStdString(file), "PNG")) problems_.push_back(name + ": no picture " + file);
}

void ProgramSession::LookAtToolTip(QWidget& window, QWidget& control, const std::string& name) {
  Settle();
  ++looks_;
  const QString tip = control.toolTip();
  if (tip.isEmpty()) {
    problems_.push_back(name + ": " + DescribeWidget(&control) + " has no tooltip");
    return;
  }
  // Hovered: the tooltip stands beside the pointer over the control's middle.
  const QPoint hover = control.mapToGlobal(control.rect().center());
  QToolTip::showText(hover, tip, &control);
  Settle();
  QWidget* shown = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowType() == Qt::ToolTip && top->isVisible()) shown = top;
  if (!shown || !QToolTip::isVisible() || QToolTip::text() != tip) {
    problems_.push_back(name + ": the tooltip of " + DescribeWidget(&control) + " did not show");
    QToolTip::hideText();
    return;
  }
  // Its words are the control's, which the look at the window judges with the window's texts.
  for (std::string& problem : CheckLanguage(window, languageRules_)) problems_.push_back(name + ": " + problem);
  if (QFontMetrics(shown->font()).horizontalAdvance(tip) > shown->width())
    problems_.push_back(name + ": the tooltip \"" + tip.toStdString() + "\" is cut");
  // The window's picture with the tooltip drawn where it stands over it.
  QPixmap picture = window.grab();
  {
    QPainter painter(&picture);
    painter.drawPixmap(shown->pos() - window.mapToGlobal(QPoint(0, 0)), shown->grab());
  }
  QToolTip::hideText();
  Settle();
  std::filesystem::path folder = DistDir().parent_path() / "screenshots" / "windows";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / (name + "-" + language_.name + ".png")).string();
  if (!picture.save(QString::fromStdString(file), "PNG")) problems_.push_back(name + ": no picture " + file);
}

void ProgramSession::Expect(std::function<void(QWidget&)> handle) {
  auto done = std::make_shared<bool>(false);
  catcher_->expected.push_back({std::move(handle), done});
  awaited_.push_back(done);
}

bool ProgramSession::Run(const std::function<void()>& trigger) {
  // What this run waits for: the expectations made for it (handlers may run other runs inside).
  std::vector<std::shared_ptr<bool>> awaited = std::move(awaited_);
  awaited_.clear();
  const auto met = [&awaited] {
    for (const auto& done : awaited)
      if (!*done) return false;
    return true;
  };
  trigger();
  QElapsedTimer waited;
  waited.start();
  while (!met() && waited.elapsed() < kEventDeadlineMs) Settle();
  if (!met()) {
    // What never showed is not waited for again.
    for (auto it = catcher_->expected.begin(); it != catcher_->expected.end();)
      it = std::find(awaited.begin(), awaited.end(), it->done) != awaited.end() ? catcher_->expected.erase(it) : it + 1;
    return false;
  }
  Settle();
  return true;
}

bool ProgramSession::OpenAndLook(const std::function<void()>& trigger, const std::string& name,
                                 const WindowRules& rules) {
  Expect([this, name, rules](QWidget& window) { Look(window, name, rules); });
  return Run(trigger);
}

}  // namespace lindro::test
