/*
 * Runs the main window from start to end. DoModal keeps the window hidden and enters a loop of its
 * own; OnInitDialog runs five start-up steps behind the splash, and the post-start timer then
 * makes the checks that decide whether the window appears. CLindroDlgImpl holds the shared state:
 * buttons, module views, the phone-logic observer and the message window whose timers drive most
 * later work. Buttons, keys and menus go through OnCommand, OnMenuCommand and OnModuleButton to
 * ShowModule. Shutdown closes nested dialogs, waits for their loops, stops the services in a fixed
 * order and leaves the loop through done.
 */
#include "mainwnd/lindro_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>

#include "app/application.h"
#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/help.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/signals.h"
#include "batch/reminder_due.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/call_controls_dlg.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/dde_server.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/lindro_dlg_face.h"
#include "mainwnd/module_switching.h"
#include "mainwnd/qt_tray_icon.h"
#include "mainwnd/rules/idle_lock.h"
#include "mainwnd/rules/screen_capture.h"
#include "mainwnd/session_idle.h"
#include "mainwnd/splash_dlg.h"
#include "mainwnd/startup_services.h"
#include "mainwnd/status_texts.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/lindro_center.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_folder_notice.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "platform/autostart/autostart.h"
#include "platform/clockwatch/clockwatch.h"
#include "platform/codepage/codepage.h"
#include "platform/idle/idle.h"
#include "platform/ini/ini.h"
#include "platform/localsock/localsock.h"
#include "platform/paths/damaged_files.h"
#include "shell/main_dialog_face.h"
#include "shell/module_dlg_base.h"
#include "ui/browser.h"
#include "ui/dialog_layout.h"
#include "ui/help_window.h"
#include "ui/html_ctrl.h"
#include "ui/label.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"
#include "ui/skinned_edit.h"

namespace mw = platform::msgwin;

namespace {

// A data file was found damaged after the start (posted from any thread); beside the main dialog's
// other private messages (kOpenSettingsMessage).
constexpr mw::MessageId kDamagedFilesMessage = 0xC01;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Side of the title-bar icon in pixels. With 8 pixels of margin it also sets where the title text
// starts and how wide MenuArea is, 16 + 8 = 24, so painting and mouse handling change together.
constexpr int kSmallIcon = 16;
// The status lines' text, also while hovered and blinking: dark blue on the skin's light card.
constexpr COLORREF kStatusText = 0x9C4933;

// Set in the constructor once impl_ exists and cleared in the destructor after impl_ has gone.
// MainDialog() can therefore return null, or a dialog that is being destroyed, for which
// logicObserver() still answers null.
CLindroDlg* g_mainDialog = nullptr;
// The advert view inside the advert frame.
constexpr int kAdvertViewId = 2056;
// Must equal the id of entry 8 in kMainButtons, because ShowHomePanel finds the button by this
// number through control().
constexpr int kAntiDisturbButton = 1045;

// The main buttons in their order: control id, skin key, tooltip.
struct MainButtonSpec {
  int id;
  const wchar_t* skinKey;
  // Holds the untranslated text; InitUserInterface translates it when the button is set up. An
  // empty one leaves the button without a tooltip at that point.
  TextId tooltip;
};
// The position counts as much as the contents. The first kModuleCount entries are the modules in
// module order, and the rest are addressed by plain index: 8 anti-disturb, 11 to 13 indicators, 14
// minimise, 15 hide, 16 screen capture, 17 data protection, 18 always on top, 19 menu. Moving an
// entry means changing each mainButtons_ index that names it.
constexpr MainButtonSpec kMainButtons[20] = {
    {1031, L"MainFristPage", {}},
    {1016, L"MainCards", {}},
    {1052, L"MainPhoneRec", {}},
    {1116, L"MainVoiceRec", {}},
    {1098, L"MainMessage", {}},
    {1010, L"MainService", {}},
    {1039, L"MainNetwork", {}},
    {1111, L"MainOptions", {}},
    {1045, L"Nobother", MessageId("Enable anti-disturb")},
    {1022, L"", {}},
    {1063, L"", {}},
    {1056, L"Flag.Gray", {}},
    {1117, L"Flag.Gray", {}},
    {1110, L"Flag.SpkGray", {}},
    {1, L"Minimize", MessageId("Minimize")},
    {1026, L"Exit", MessageId("Hide")},
    {3004, L"Flag.Gray", MessageId("Disable get number from screen")},
    {1018, L"Flag.Locking", MessageId("Enable data encrypt")},
    {1004, L"Flag.Gray", MessageId("Always on top")},
    {1417, L"SystemMenu", MessageId("Menu")},
};

// Title-bar buttons: id, x, offset from the caption's middle, width, height.
struct TitleButtonPlace {
  // The y position is half the caption band plus dy. The band is 23 pixels high, so its middle is
  // 11; a dy of -10 puts a 20-pixel button at y = 1, which leaves it inside the band.
  int id, x, dy, width, height;
};
// Each id here must also stand in kMainButtons: the placing loop uses the result of control()
// without a null test. The loop shows each of these buttons, so the ones meant to stay out of
// sight are hidden again after it.
constexpr TitleButtonPlace kTitleButtons[] = {
    {1026, 771, -10, 21, 20}, {1, 748, -10, 21, 20},   {1417, 725, -10, 21, 20}, {1018, 695, -8, 15, 16},
    {1056, 677, -6, 7, 13},   {1110, 642, -6, 24, 13}, {3004, 630, -6, 7, 13},   {1004, 618, -6, 7, 13},
    {1117, 33, -6, 7, 13},
};

// A label's place and font, as the home panel and status line have them.
struct LabelSpec {
  // Zero points means that the label keeps its font and does not get the status colours either, as
  // for the logo and the advert frame.
  int id, x, y, width, height, points;
};
// The order is also the stacking order, since a Qt child made later lies above its earlier
// siblings. The connection and device labels share one rectangle, and the device label, made
// second, lies on top; hence its transparency to the mouse and in its background further down.
constexpr LabelSpec kLabels[9] = {
    // Two lines of the date fit the label's 52 pixels only at a 20-pixel font (15 points).
    {mainid::kDateLabel, 408, 260, 378, 52, 15},    {mainid::kTimeLabel, 408, 317, 378, 35, 30},
    {mainid::kLoginLabel, 522, 370, 155, 25, 14},   {mainid::kConnectionLabel, 453, 395, 337, 25, 14},
    {mainid::kDeviceLabel, 453, 395, 337, 25, 14},  {mainid::kNewSmsLabel, 453, 420, 337, 25, 14},
    {mainid::kStatusLabel, 453, 445, 337, 25, 14},  {mainid::kLogo, 408, 40, 378, 200, 0},
    {mainid::kAdvert, 14, 34, 386, 446, 0},
};

// Modal dialogs, message boxes, menus and a drag open over the main dialog: each runs a loop of its
// own, and they are ended before it ends.
void CloseNestedDialogs(QWidget* mainDialog) {
  // Works on the list Qt returns, taken before the first dialog closes. Only visible modal dialogs
  // are ended, and with Rejected, so whoever waits on one sees a cancel and not a confirmation.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog != mainDialog && dialog->isVisible() && dialog->isModal()) dialog->done(QDialog::Rejected);
  }
  // Closing one popup makes the one beneath it active, so nested menus go one by one. The limit of
  // 16 keeps the loop from running forever if a popup refuses to close.
  for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
  QDrag::cancel();
}

// How often the shutdown waits for the loops of the closed dialogs to return (every 10 ms, 3 s in
// all) before it goes on inside one of them all the same.
constexpr int kShutdownWaits = 300;

}  // namespace

static_assert(kTimerShutdown == kShutdownTimer, "the local stop command arms the shutdown timer");
static_assert(kTimerSaveFailed != kInjectedEventTimer, "the save-failure notice has a timer of its own");

CLindroDlg* MainDialog() { return g_mainDialog; }

// The slot is not remembered. Without a dialog or an observer the caller gets an empty connection,
// on which disconnecting does nothing, and has to connect again once the phone logic runs.
boost::signals2::connection ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot) {
  CLindroDlg* dialog = MainDialog();
  LindroLogicObserver* observer = dialog ? dialog->logicObserver() : nullptr;
  return observer ? observer->ConnectSelfUsingStatus(slot) : boost::signals2::connection();
}

// Brings a single slot up to date through the observer; without an observer the slot is not called
// at all.
void AnnounceSelfUsingStatusTo(const SelfUsingStatusSlot& slot) {
  CLindroDlg* dialog = MainDialog();
  if (LindroLogicObserver* observer = dialog ? dialog->logicObserver() : nullptr)
    observer->AnnounceSelfUsingStatus(slot);
}

// The implementation's members, destroyed in the order the dialog's destructor gives.
class CLindroDlgImpl final : public IDdeServerHost, public IPageDialer, public IIdleLockHost {
 public:
  // Needs a message loop on the current thread, because the result of Current() is dereferenced at
  // once, and an owner whose registry_ is already set, because the body connects to it.
  explicit CLindroDlgImpl(CLindroDlg& owner) : owner_(owner), messages_(*mw::MessageLoop::Current()) {
    // Numbers of "phone-dial://" links on the program's web pages.
    SetPageDialer(this);
    deviceChanged_ = owner.registry_.ConnectCurrentDeviceChanged([this] { OnDeviceListChangedSlot(); });
    // The dialog owns the edit as its Qt parent. It is made this early because ShowHomePanel and
    // the layout use it without a null test.
    dialBar_ = new SkinnedEdit(L"", &owner);
    face_ = std::make_unique<CLindroDlgFace>(owner);
    // Other programs: commands and phone events over DDE, uploaded call records from the hub.
    dde_ = std::make_unique<DdeServer>(*this);
    phoneEvents_ =
        GetPhoneEventSignal().connect([this](const std::wstring& name, const std::vector<std::wstring>& arguments) {
          // The device went active: calls are taken from now on.
          if (name == L"onUsbConnected" && owner_.startupRan_) owner_.TellReadyForCalls();
          dde_->OnPhoneEvent(name, arguments);
        });
    // The result of HandleDriverEvent goes back to the registry through this slot, so the slot has
    // to keep returning it.
    driverEvents_ = owner.registry_.ConnectDeviceEvent([this](const Logic::Phone::Driver::Event& event) { return OnDriverEvent(event); });
  }
  ~CLindroDlgImpl() {
    Shutdown();
    deviceChanged_.Disconnect();
  }

  // Runs its body once, guarded by alive_. The services stop before the buttons are deleted, so
  // that no command from outside arrives while they go. Deleting a child takes it off the dialog's
  // list, so Qt does not delete it a second time, and the null left behind is what the tests on
  // mainButtons_ look for.
  void Shutdown() {
    if (!alive_) return;
    alive_ = false;
    StopServices();
    for (SkinnedButton*& button : mainButtons_) {
      delete button;
      button = nullptr;
    }
  }

  // The services other programs and the local commands reach the program through.
  void StopServices() {
    // Reached from Shutdown and also from EndWithoutEventLoop, so each step has to bear being
    // repeated. The page dialer is cleared only if it is still this object; one that another owner
    // has installed since stays.
    if (PageDialer() == this) SetPageDialer(nullptr);
    listener_.reset();
    driverEvents_.Disconnect();
    phoneEvents_.disconnect();
    dde_->Stop();
  }

  // A timer that fires with no observer left is killed here, otherwise it would go on ticking for
  // nobody.
  void OnObserverTimer(uintptr_t id) {
    if (observer_)
      observer_->OnTimer(id);
    else
      messages_.KillTimer(id);
  }

  bool OnDriverEvent(const Logic::Phone::Driver::Event& event) {
    DriverEventTargets targets;
    targets.notify = [this](const std::wstring& name, const std::vector<std::wstring>& arguments) {
      dde_->NotifySubscribers(name, arguments);
    };
    targets.callLog = &GetCallRegisterManager();
    targets.callLogEvents = &GetCallRegisterEvents();
    targets.refreshStatusTexts = [this] { face_->RefreshStatusTexts(); };
    return HandleDriverEvent(event, targets);
  }

  // IIdleLockHost
  void ArmTimer(uintptr_t id, uint32_t milliseconds) override { messages_.ArmTimer(id, milliseconds); }
  void KillTimer(uintptr_t id) override { messages_.KillTimer(id); }
  // No account dialog is opened by the main window yet.
  bool SettingsOrAccountDialogOpen() override { return owner_.settingsDialogOpen() || owner_.accountDialogOpen(); }
  // Home means the first enabled module here, as in ShowHomeModule, and not kModuleHome: with the
  // home module switched off it is the next one that is on.
  bool HomeShownAndVisible() override {
    return owner_.currentModule_ == FirstEnabledModule(owner_.moduleButtons_) && owner_.isVisible() &&
           !owner_.isMinimized();
  }
  // The window is raised without being activated, so a return to the home module after idle time
  // does not take the keyboard from another program.
  void ShowHomeAndRaise() override {
    owner_.ShowHomeModule();
    owner_.FocusDialBar();
    owner_.RaiseWithoutActivating();
  }

  // IDdeServerHost
  Logic::IPhoneLogic* PhoneLogic() override { return observer_ ? &observer_->logic() : nullptr; }
  void DialNumber(const std::string& number) override { owner_.DialNumber(number, 0); }
  // IPageDialer
  bool DialNumber(const std::string& number, uint32_t flag) override {
    return owner_.DialNumber(number, static_cast<int32_t>(flag));
  }
  // True only while the main dialog itself is the active window. A dialog open over it makes this
  // false, and so does another program in front, when Qt reports no active window.
  bool IsModuleWindowActive() const {
    const QWidget* active = QApplication::activeWindow();
    return active && active == &owner_;
  }

  void OnDeviceListChangedSlot() {
    // The machines read the new device's capabilities from here on.
    if (observer_) observer_->ReloadPhoneLogicParameters();
    owner_.UpdateTitle();
    owner_.update();
    // Posted and not sent, so each window handles the change from the event loop after this slot
    // has returned. Qt deletes a posted event after delivery, which is why each window needs a new
    // one.
    for (QWidget* window : registeredDialogs_)
      if (window) QCoreApplication::postEvent(window, new QEvent(static_cast<QEvent::Type>(QEvent::User + 0x2420)));
  }

  // Members are destroyed in reverse order of declaration, and the order here counts on it: the
  // feature sounds go before the observer, the observer before the face, and the face before the
  // incoming-call popup it shows. Check what a member uses before moving it.
  CLindroDlg& owner_;
  // True until Shutdown has begun. After that UpdateTitle no longer asks the registry for a device
  // and OnSettingsChanged does nothing.
  bool alive_ = true;
  // Plain pointers without ownership: a window has to call UnregisterDialog before it is
  // destroyed, or the next device change posts to a dead window.
  std::vector<QWidget*> registeredDialogs_;
  Logic::DeviceEventConnection deviceChanged_;
  // Indexed like kMainButtons. The entries are null until InitUserInterface has run and again
  // after Shutdown, so code that can run outside that span tests them first.
  std::array<SkinnedButton*, 20> mainButtons_{};
  // Indexed by module number. An entry stays null until EnsureModuleView has made its view; the
  // home entry is the main dialog itself.
  std::array<QWidget*, kModuleCount> moduleViews_{};
  // The module whose view is being made (its frame registers its panels meanwhile), else -1.
  int makingModule_ = -1;
  // The side panels of the cards, call-history and recordings views.
  std::array<QPointer<QWidget>, IMainDialogFace::kCallerPanelSlots> callerPanels_;
  // Guarded pointers, because the view owns these labels and panels: when it is destroyed they
  // turn null and the callback given to the face skips them.
  std::array<QPointer<CLabel>, IMainDialogFace::kCallerPanelSlots> logos_;
  std::array<QPointer<CLabel>, IMainDialogFace::kCallerPanelSlots> statusLabels_;
  SkinnedEdit* dialBar_ = nullptr;
  // The incoming-call popup: built and created by the user-interface step, shown and hidden for
  // calls, never re-created; it outlives the face and the observer that reach it.
  std::unique_ptr<IncomingCallDlg> incomingCall_;
  std::unique_ptr<CLindroDlgFace> face_;
  // Null until the phone logic is started, when no logic factory was given, when starting it
  // threw, and from StopForEnd on. Code that reaches the phone logic has to cope with null.
  std::unique_ptr<LindroLogicObserver> observer_;
  // The status texts (their timer, call-log changes) and the recording-error timer's notice.
  std::unique_ptr<StatusTextPresenter> statusTexts_;
  RecordingErrorNotice recordingError_{[](int code) { ShowRecordingError(code); }};
  // The disk-space warning and the caller's card, each on its timer.
  std::unique_ptr<DiskSpaceWarning> diskWarning_;
  // Data that could not be saved (the save-failure timer).
  std::unique_ptr<SaveFailureNotice> saveFailures_;
  boost::signals2::scoped_connection saveFailed_;
  // Recordings that went elsewhere than the folder chosen (the recordings-folder timer).
  std::unique_ptr<RecordingFolderNotice> recordingFolder_;
  boost::signals2::scoped_connection passedOver_;
  CallerCardOpener callerCard_;
  std::wstring title_;
  std::map<int, std::wstring> tooltips_;
  std::vector<QPixmap> sharedImageList_;
  std::vector<QPixmap> sharedImageList2_;
  MainMessageWindow messages_;
  std::unique_ptr<mw::MessageWindow> commands_;
  std::unique_ptr<DdeServer> dde_;
  boost::signals2::scoped_connection phoneEvents_;
  Logic::DeviceEventConnection driverEvents_;
  std::unique_ptr<LocalCommandListener> listener_;
  // Data protection: the idle source and timers, and the button following the flag.
  std::unique_ptr<platform::idle::IIdleSource> idleSource_;
  std::unique_ptr<IdleLock> idleLock_;
  boost::signals2::scoped_connection dataProtectionChanged_;

  // Feature sounds and the home panel.
  void MakeFeatureSounds();
  // This and the next few methods give a neutral answer while there is no observer: no card, no
  // call, an inactive device, sound 0. The callbacks of the feature sounds and
  // UpdateDeviceControls can so call them at any stage.
  const CardInfo* CallerCard() const { return observer_ ? observer_->CallerCard() : nullptr; }
  bool IncomingCall() const { return observer_ && observer_->IncomingKind() != 0; }
  bool IncomingHandling() const { return observer_ && observer_->IncomingHandling(); }
  bool DeviceActive() const { return observer_ && observer_->DeviceActive(); }
  int32_t ObserverFeatureSound() const { return observer_ ? observer_->FeatureSound() : 0; }
  void StopObserverSound() {
    if (observer_) observer_->PlayFeatureSound(0);
  }
  LindroCenter* center_ = nullptr;
  std::unique_ptr<FeatureSounds> featureSounds_;
  // The batch-dial run while it runs, for the play end.
  IBatchDialPlayEnd* batchDialRun_ = nullptr;
  // Serves only as a sign of life. The destructor resets it, after which the weak pointer inside
  // the play-end handler no longer locks, so a player that ends late does not reach a dead dialog.
  std::shared_ptr<CLindroDlg*> playEndTarget_;
  CHtmlCtrl* advert_ = nullptr;
  boost::signals2::scoped_connection recordingChanged_;
  // Window behaviour: the settings' listener, anti-disturb, the tray icon.
  boost::signals2::scoped_connection settingsChanged_;
  // Kept for the running program only: it starts off, and OnToggleAntiDisturb does not write it to
  // the settings.
  bool antiDisturb_ = false;
  // The icon and the host come first because tray_ is built on both; declared after them, it is
  // destroyed before them.
  std::unique_ptr<ITrayIcon> trayIcon_;
  std::unique_ptr<ITrayHost> trayHost_;
  std::unique_ptr<MainTray> tray_;
  // Owns the descriptor that clockNotifier_ watches, so it is declared first and outlives the
  // notifier.
  std::unique_ptr<platform::clockwatch::ClockWatch> clockWatch_;
  std::unique_ptr<QSocketNotifier> clockNotifier_;

  // A click on the status label while no call is timed shows the missed calls.
  void OnStatusLabelClick() {
    const ICallRecordKeeper* keeper = observer_ ? observer_->keeper() : nullptr;
    // No keeper means no timed call either, so the click is let through; ShowMissedCalls then does
    // nothing if no missed call is unseen.
    if (!keeper || keeper->CallStartMs() == 0) owner_.ShowMissedCalls();
  }

  void InitConfiguration();
  void InitData();
  void InitUserInterface();
  void InitDriver();
  void StartServices();
  void StartLocalCommands();
};

// Only wires things up: timers, messages and listeners get their handlers here, while the labels
// and buttons are made later by InitUserInterface. A handler may thus run before the controls
// exist, or after parts have gone, and has to test what it uses. services_ and registry_ are set
// first because the implementation's constructor reads the owner.
CLindroDlg::CLindroDlg(MainDialogServices services, Logic::Phone::Driver::IDeviceRegistry& registry)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint), services_(std::move(services)), registry_(registry) {
  setObjectName(QString::number(kTemplateId));
  setModal(false);
  setAttribute(Qt::WA_DontShowOnScreen, false);
  // Its menus and popups open where the window manager showed it.
  KeepWindowPositionsKnown();
  pendingCard_ = std::make_unique<CardInfo>();
  impl_ = std::make_unique<CLindroDlgImpl>(*this);
  dialText_.clear();
  g_mainDialog = this;
  SetMainWindowPort(this);
  SetMainDialogInstance(this);
  SetPasswordGatesHost(this);
  // Registering only ties a handler to an id. Nothing fires until some later code arms the timer
  // under the same id.
  impl_->messages_.RegisterTimer(kTimerClock, [this] { UpdateDateTimeLabels(); });
  impl_->messages_.RegisterTimer(kTimerPostStart, [this] { RunPostStartChecks(); });
  impl_->messages_.RegisterTimer(kTimerReadyForCalls, [this] { TellReadyForCalls(); });
  impl_->messages_.RegisterTimer(kTimerShutdown, [this] { Shutdown(); });
  impl_->messages_.RegisterTimer(kTimerModuleSwitch, [this] { OnModuleSwitchTimer(); });
  // The phone-logic observer's timers: the handset prompts, the recording switch, the periodic
  // save and the logic's own.
  for (uintptr_t id = facetimer::kHandsetSelfRecording; id <= facetimer::kSaveData; ++id)
    impl_->messages_.RegisterTimer(id, [this, id] { impl_->OnObserverTimer(id); });
  // The end is exclusive here, while the loop above includes its last id. The id is captured by
  // value, so each handler passes on its own timer and not the loop's final value.
  for (uintptr_t id = facetimer::kFirstLogicTimer; id < facetimer::kFirstLogicTimer + facetimer::kLogicTimerCount; ++id)
    impl_->messages_.RegisterTimer(id, [this, id] { impl_->OnObserverTimer(id); });
  // The status texts and the recording error.
  impl_->messages_.RegisterTimer(facetimer::kStatusTexts, [this] { UpdateStatusTexts(); });
  impl_->messages_.RegisterTimer(facetimer::kRecordingError, [this] {
    impl_->recordingError_.OnTimer(*impl_->face_, impl_->observer_ ? impl_->observer_->RecordError() : 0);
  });
  impl_->messages_.RegisterTimer(kTimerIdleReturn, [this] {
    if (impl_->idleLock_ && !shuttingDown_) impl_->idleLock_->OnReturnTimer();
  });
  impl_->messages_.RegisterTimer(kTimerIdleLock, [this] {
    if (impl_->idleLock_) impl_->idleLock_->OnLockTimer();
  });
  impl_->messages_.RegisterTimer(kTimerDiskSpace, [this] {
    if (!shuttingDown_) impl_->diskWarning_->OnTimer();
  });
  impl_->messages_.RegisterTimer(facetimer::kPendingDial, [this] {
    if (CallControls* controls = GetCallControls(); controls && !shuttingDown_) controls->OnPendingDialTimer();
  });
  // The timer is killed before the card is opened, so it cannot fire again while the opening is
  // still under way.
  impl_->messages_.RegisterTimer(facetimer::kShowCallerCard, [this] {
    impl_->messages_.KillTimer(facetimer::kShowCallerCard);
    if (!shuttingDown_) impl_->callerCard_.OnTimer(impl_->CallerCard(), services_.callerCard);
  });
  // The page number may be negative: -1 asks for the about page. Going through the signed
  // pointer-sized type brings such a value back intact from the unsigned message parameter.
  impl_->messages_.RegisterMessage(kOpenSettingsMessage, [this](mw::WParam page, std::unique_ptr<MessagePayload>) {
    OpenSettingsDialog(static_cast<int>(static_cast<intptr_t>(page)));
  });
  // Taken and dropped on purpose: the end of playing reaches the dialog through the handler
  // MakeFeatureSounds gives to the audio centre.
  impl_->messages_.RegisterMessage(kPlayerNotifyMessage, [](mw::WParam, std::unique_ptr<MessagePayload>) {});
  // Damage found after the start (a store read when its window first opens) gets the start's box.
  impl_->messages_.RegisterMessage(kDamagedFilesMessage, [this](mw::WParam, std::unique_ptr<MessagePayload>) {
    if (shuttingDown_) return;
    const std::vector<platform::paths::DamagedFile> damaged = platform::paths::TakeDamagedFileNotices();
    if (!damaged.empty())
      ShowMessageBox(static_cast<QWidget*>(this), DamagedFilesNotice(damaged), Translate("Damaged data files"),
                     msgbox::kOk | msgbox::kIconInformation);
  });
  impl_->messages_.RegisterMessage(
      kReminderDueMessage, [this](mw::WParam, std::unique_ptr<MessagePayload> due) { OnReminderDue(std::move(due)); });
  // The capture tool's highlight notice needs no answer.
  if (const mw::MessageId highlight = mw::RegisterMessage("TEXTCAPTURE_GETWORD_HIGHLIGHT_OK_MSG"))
    impl_->messages_.RegisterMessage(highlight, [](mw::WParam, std::unique_ptr<MessagePayload>) {});
  DiskSpaceWarning::Services disk;
  disk.query = services_.freeDiskSpace ? services_.freeDiskSpace : [] { return QueryFreeDiskSpace(L""); };
  // Read at each check and not once, so a changed threshold counts from the next check on.
  disk.thresholdMb = [] { return CurrentSettings().sp_dwwarndisk; };
  disk.show = [this](const std::wstring& text, const std::wstring& caption) {
    ShowMessageBox(static_cast<QWidget*>(this), text, caption, msgbox::kOk | msgbox::kIconExclamation);
  };
  impl_->diskWarning_ = std::make_unique<DiskSpaceWarning>(std::move(disk));
  impl_->saveFailures_ =
      std::make_unique<SaveFailureNotice>([this](const std::wstring& text, const std::wstring& caption) {
        ShowMessageBox(static_cast<QWidget*>(this), text, caption, msgbox::kOk | msgbox::kIconExclamation);
      });
  // A failed save only notes the name and arms a 1 ms timer. The box therefore opens from the
  // message loop and not in the middle of the save that reported the failure.
  impl_->saveFailed_ = DataStore::Instance().SaveFailed.connect([this](const std::wstring& name) {
    impl_->saveFailures_->Add(name);
    impl_->messages_.ArmTimer(kTimerSaveFailed, 1, false, true);
  });
  impl_->messages_.RegisterTimer(kTimerSaveFailed, [this] {
    // At the end the application says what is still unsaved.
    if (shuttingDown_ || GetLindroApp().TerminationRequested()) return;
    // Names that came while a box was open follow it.
    if (impl_->saveFailures_->OnTimer()) impl_->messages_.ArmTimer(kTimerSaveFailed, 500, false, true);
  });
  impl_->recordingFolder_ =
      std::make_unique<RecordingFolderNotice>([this](const std::wstring& chosen, const std::wstring& used) {
        // If the buffer does not take the chosen path, a default check result goes into the
        // notice, so no folder other than the chosen one is examined.
        PathBuffer folder;
        const platform::paths::PrivateFolderCheck check = folder.AssignString(chosen)
                                                              ? platform::paths::CheckPrivateFolder(folder.Native())
                                                              : platform::paths::PrivateFolderCheck{};
        ShowMessageBox(static_cast<QWidget*>(this), RecordingPassedOverNotice(chosen, used, check),
                       RecordingFolderCaption(), msgbox::kOk | msgbox::kIconExclamation);
      });
  RecordingEvents& recordings = services_.recordingEvents ? *services_.recordingEvents : GetRecordingEvents();
  impl_->passedOver_ = recordings.PassedOver.connect([this](const std::wstring& chosen, const std::wstring& used) {
    if (impl_->recordingFolder_->Add(chosen, used)) impl_->messages_.ArmTimer(kTimerRecordingFolder, 1, false, true);
  });
  impl_->messages_.RegisterTimer(kTimerRecordingFolder, [this] {
    if (shuttingDown_ || GetLindroApp().TerminationRequested()) return;
    // Not over a call, ringing or under way, nor while a recording runs.
    const LindroLogicObserver* observer = logicObserver();
    const bool busy = (observer && (observer->GetCallRegister() || observer->GetCallRecording() ||
                                    observer->IncomingKind() != Logic::IPhoneLogicObserver::IncomingIdle ||
                                    observer->LineState() > Logic::IPhoneLogicObserver::LineIdle)) ||
                      (impl_->center_ && impl_->center_->IsRecording());
    // A true result asks for another try, for instance because a call or a recording held the
    // notice back, and the timer is armed again. A false result ends the series until the
    // PassedOver handler arms it anew.
    if (impl_->recordingFolder_->OnTimer(busy))
      impl_->messages_.ArmTimer(kTimerRecordingFolder, kRecordingFolderRetryMs, false, true);
  });
  InstallNetworkHandlers();
  // The dialog joins its own list, so the device-change event that OnDeviceListChangedSlot posts
  // to the registered windows goes to it as well.
  RegisterDialog(this);
}

// The idle source and the lock are made once and kept; a repeated call only starts the timers
// again with the configured waits. The lock gets a plain pointer to the source, which is declared
// earlier and so outlives it.
void CLindroDlg::StartIdleTimers() {
  if (!impl_->idleSource_) impl_->idleSource_ = services_.idleSource ? services_.idleSource() : MakeSessionIdleSource();
  if (!impl_->idleLock_) impl_->idleLock_ = std::make_unique<IdleLock>(*impl_, impl_->idleSource_.get());
  impl_->idleLock_->StartIdleTimers(GetFuncCfg().RetToMainFreeWait(), GetFuncCfg().EncryptWaitMinutes());
}

IdleLock* CLindroDlg::idleLock() const { return impl_ ? impl_->idleLock_.get() : nullptr; }

void CLindroDlg::OnToggleDataProtection() { ToggleDataProtection(static_cast<QWidget*>(this)); }

// Runs on the changed signal and once directly from InitUserInterface, which gives the button its
// first look. Without the button, before the controls exist or after Shutdown, there is nothing to
// update.
void CLindroDlg::OnDataProtectionChanged() {
  SkinnedButton* button = impl_->mainButtons_[17];
  if (!button) return;
  const DataProtectionButtonLook look = DataProtectionLook(GetDataProtectionFlag());
  SetTooltip(kCommandDataProtection, Translate(look.tooltip));
  button->SetSkinKey(look.skinKey);
  button->update();
}

void CLindroDlg::UpdateStatusTexts() {
  if (impl_ && impl_->statusTexts_) impl_->statusTexts_->UpdateStatusTexts();
}

// The order matters. The damage listener goes first, as it can be called from any thread. The
// phone logic ends while the face it reports to still exists, and the signals are cut before the
// buttons and views they touch. The global pointers are cleared last, and the main window port
// only if it is still this dialog.
CLindroDlg::~CLindroDlg() {
  platform::paths::SetDamagedFileListener({});
  screenCapture_.reset();
  // The observer first: it ends the phone logic.
  impl_->observer_.reset();
  RemoveNetworkHandlers();
  impl_->recordingChanged_.disconnect();
  impl_->dataProtectionChanged_.disconnect();
  impl_->settingsChanged_.disconnect();
  RemoveTrayIcon();
  impl_->playEndTarget_.reset();
  if (impl_->center_) impl_->center_->SetPlayEndHandler({});
  UnregisterDialog(this);
  GetSkinManager().UnregisterWindow(this);
  impl_->Shutdown();
  impl_->sharedImageList_.clear();
  impl_->sharedImageList2_.clear();
  // Comes after impl_->Shutdown(), which has cut the driver events. The device-changed connection
  // is still open here, so that slot may yet run; it then finds alive_ false and no observer.
  registry_.RemoveAllDevices();
  impl_.reset();
  SetPasswordGatesHost(nullptr);
  SetMainDialogInstance(nullptr);
  if (g_mainDialog == this) g_mainDialog = nullptr;
  if (MainWindowPort() == this) SetMainWindowPort(nullptr);
}

MainMessageWindow& CLindroDlg::messages() { return impl_->messages_; }
LindroLogicObserver* CLindroDlg::logicObserver() const { return impl_ ? impl_->observer_.get() : nullptr; }
CLindroDlgFace& CLindroDlg::face() const { return *impl_->face_; }
IncomingCallDlg* CLindroDlg::incomingCallPopup() const { return impl_->incomingCall_.get(); }
const std::vector<QWidget*>& CLindroDlg::registeredDialogs() const { return impl_->registeredDialogs_; }
const std::vector<QPixmap>& CLindroDlg::sharedImages() const { return impl_->sharedImageList_; }
const std::vector<QPixmap>& CLindroDlg::sharedImages2() const { return impl_->sharedImageList2_; }

int CLindroDlg::DoModal() {
  // The window stays hidden until something shows it: no exec(), which would show it.
  QEventLoop loop;
  modalLoop_ = &loop;
  // The level that exec() below will have. Called with no loop running, loopLevel() is 0 and this
  // becomes 1; a message box opened later runs at 2, which is how Shutdown sees that it is inside
  // a nested loop.
  mainLoopLevel_ = QThread::currentThread()->loopLevel() + 1;
  // Queued so that the start-up runs inside the loop: by then done() has a running loop to leave,
  // which it would not have before exec().
  QTimer::singleShot(0, this, [this] { OnInitDialog(); });
  const int result = loop.exec();
  modalLoop_ = nullptr;
  mainLoopLevel_ = 0;
  return result;
}

// Stands in for QDialog::done without calling it, so finished, accepted and rejected are not
// emitted. The result becomes the return value of DoModal; outside DoModal there is no loop to
// leave and the window is only hidden.
void CLindroDlg::done(int result) {
  setResult(result);
  hide();
  if (modalLoop_) modalLoop_->exit(result);
}

// The steps build on each other. The configuration gives the module buttons and switches that the
// user interface lays out, the user interface makes the observer that has to exist before the
// driver step looks for devices, and the services that let other programs in come last.
void CLindroDlg::OnInitDialog() {
  if (shuttingDown_) return;
  UpdateTitle();
  // Commands may come before the phone logic exists.
  impl_->dde_->Start();
  SplashDlg splash(
      [this](IStartupSplash& s) {
        RunStartupSteps(s, {[this] { impl_->InitConfiguration(); }, [this] { impl_->InitData(); },
                            [this] { impl_->InitUserInterface(); }, [this] { impl_->InitDriver(); },
                            [this] { impl_->StartServices(); }});
      },
      services_.hideSplash);
  // When the splash does not end in Accepted, the program is still reported ready, but the disk
  // check and the post-start checks are left out, and with them the showing of the window.
  const bool ok = splash.Run() == QDialog::Accepted;
  // From here on an onUsbConnected event may report the program ready for calls; before this point
  // the phone-event handler holds that back.
  startupRan_ = true;
  if (services_.programReady) services_.programReady();
  // The ready mark waits until calls are taken: a device that attached during the start
  // synchronises first, and takes no call meanwhile.
  if (!ok || impl_->DeviceActive() || !services_.adapterOpen || !services_.adapterOpen())
    TellReadyForCalls();
  else
    impl_->messages_.ArmTimer(kTimerReadyForCalls, kReadyForCallsWaitMs, false, true);
  // The first disk check is made directly; the periodic timer armed in InitUserInterface makes the
  // later ones.
  if (ok && !shuttingDown_) impl_->diskWarning_->OnTimer();
  // shuttingDown_ is tested again because the disk warning may have shown a box, and a shutdown
  // can arrive while that box runs its loop.
  if (ok && !shuttingDown_) impl_->messages_.ArmTimer(kTimerPostStart, 1, false, true);
}

// Called from the start, from the waiting timer and when a device goes active, whichever comes
// first. The flag makes sure the service is told once only, and the timer is killed so that it
// does not fire after an earlier caller.
void CLindroDlg::TellReadyForCalls() {
  impl_->messages_.KillTimer(kTimerReadyForCalls);
  if (readyForCallsTold_) return;
  readyForCallsTold_ = true;
  if (services_.readyForCalls) services_.readyForCalls();
}

// Old files are migrated before the settings and the feature configuration are read, so that the
// reads come after the move. The bare CurrentSettings() call is made for its effect, its result is
// not used.
void CLindroDlgImpl::InitConfiguration() {
  DataStore::Instance().MigrateOldFiles();
  CurrentSettings();
  owner_.moduleButtons_ = ReadModuleButtons(GetFuncCfg());
  owner_.switches_ = ReadFeatureSwitches(GetFuncCfg());
  owner_.startTime_ = static_cast<int64_t>(std::time(nullptr));
}

void CLindroDlgImpl::InitData() {
  owner_.smsSignatures_ = GetFuncCfg().SmsSignatures();
  if (owner_.services_.loadData) owner_.services_.loadData();
  owner_.LoadSmsStore();
}

// Builds the controls in an order that later lines depend on: the buttons before the title bar
// looks them up by id, the module frame before the caption height is taken from it, and the status
// presenter and feature sounds before the observer that makes use of them.
void CLindroDlgImpl::InitUserInterface() {
  CLindroDlg& dlg = owner_;
  GetSkinManager().RegisterWindow(&dlg);
  dlg.setFixedSize(kWidth, kHeight);
  dlg.setWindowIcon(CLindroDlg::ProgramIcon());
  // The available area leaves out panels and docks. On a free 1920 by 1080 screen the centres are
  // (959, 539) and (399, 299), so the window goes to (560, 240).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    dlg.move(screen->availableGeometry().center() - dlg.rect().center());
  incomingCall_ = std::make_unique<IncomingCallDlg>(*mw::MessageLoop::Current());
  sharedImageList_ = CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20);
  sharedImageList2_ = CutImageList(GetSkinManager().GetBitmap(L"ShareImageList2.bmp"), 15, 16);
  dlg.StartReminderThread();

  // System menu.
  SystemMenuInputs menu;
  menu.moduleButtons = dlg.moduleButtons_;
  const std::vector<SkinNode> skins = SkinManager::ListSkins();
  for (size_t i = 0; i < skins.size(); ++i) {
    menu.skinTitles.push_back(skins[i].GetDisplayTitle());
    if (skins[i].GetName() == GetSkinManager().GetCurrentSkin().GetName()) menu.currentSkin = static_cast<int>(i);
  }
  menu.helpFileExists = !GetHelpFilePath().empty();
  // An entry counts as available only if something stands behind it: home always, the settings
  // when a dialog is provided, other modules when a maker is registered. The module buttons are
  // enabled by the same rule below, and the two have to agree.
  menu.viewAvailable = [this](int module) {
    const WindowRegistry& windows = owner_.services_.windows;
    if (module == kModuleHome) return true;
    if (module == kModuleSettings) return static_cast<bool>(windows.settingsDialog);
    return windows.moduleViews.count(module) > 0;
  };
  dlg.menu_ = BuildSystemMenu(menu);

  // The mask gives the window the skin's outline. A skin that defines no such region leaves it a
  // plain rectangle.
  if (std::optional<QRegion> region = GetSkinManager().CreateRegion(L"main", dlg.rect())) dlg.setMask(*region);

  // Labels and frames.
  for (size_t i = 0; i < std::size(kLabels); ++i) {
    const LabelSpec& spec = kLabels[i];
    CLabel* label = nullptr;
    // Only the status label has to answer clicks with a callback of its own here, so it alone gets
    // the notifying type.
    if (spec.id == mainid::kStatusLabel) {
      auto* status = new NotifyingLabel(&dlg);
      status->onClick = [this] { OnStatusLabelClick(); };
      label = status;
    } else {
      label = new CLabel(&dlg);
    }
    SetControlId(label, spec.id);
    label->setGeometry(spec.x, spec.y, spec.width, spec.height);
    label->SetBackgroundMode(2);
    // The size is in points at 96 dots per inch: 15 points make 15 * 96 / 72 = 20 pixels.
    if (spec.points > 0) label->SetFontSize(spec.points, 96);
    // The hover and blink colours equal the normal text colour, so the text stays readable on the
    // light card in either state. The date and time labels keep the colours they come with.
    if (spec.id != mainid::kDateLabel && spec.id != mainid::kTimeLabel && spec.points > 0) {
      label->SetTextColor(kStatusText);
      label->SetHoverColors(kStatusText, CLabel::kDefaultBackground);
      label->SetBlinkColors(kStatusText, 0);
    }
    dlg.labels_[i] = label;
  }
  dlg.InstallNetworkLabelClicks();
  // The device label shares its place with the connection label, whose reconnect link answers
  // clicks: they pass through it.
  dlg.control(mainid::kDeviceLabel)->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Nor does it cover the connection label's text while it has none of its own.
  static_cast<CLabel*>(dlg.control(mainid::kDeviceLabel))->SetBackgroundMode(CLabel::kTransparent);
  static_cast<CLabel*>(dlg.control(mainid::kLogo))->SetBackgroundSkin(L"logo", QPoint(0, 0));
  if (std::optional<QRegion> ad = GetSkinManager().CreateRegion(L"ad", QRect(0, 0, 386, 446)))
    dlg.control(mainid::kAdvert)->setMask(*ad);
  dlg.moduleFrame_ = new QWidget(&dlg);
  SetControlId(dlg.moduleFrame_, mainid::kModuleFrame);
  // This rectangle does double duty: its top edge, 23, is what CaptionBandHeight returns, and its
  // whole geometry is given to each module view. It lies beneath the other controls and lets the
  // mouse through, so it does not swallow clicks.
  dlg.moduleFrame_->setGeometry(5, 23, 790, 516);
  dlg.moduleFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
  dlg.moduleFrame_->lower();
  // The home view is the dialog itself. ShowModule and EnsureModuleView compare with this so that
  // switching modules never hides the main window.
  moduleViews_[kModuleHome] = &dlg;

  // Main buttons.
  for (size_t i = 0; i < mainButtons_.size(); ++i) {
    // Made hidden: a button appears only when a layout step below places and shows it.
    auto* button = new SkinnedButton(kMainButtons[i].skinKey, &dlg);
    SetControlId(button, kMainButtons[i].id);
    button->hide();
    mainButtons_[i] = button;
  }
  // Indicators and not commands: they are disabled so that they take no clicks.
  mainButtons_[11]->setEnabled(false);
  mainButtons_[12]->setEnabled(false);
  for (int i = 0; i < kModuleCount; ++i)
    QObject::connect(mainButtons_[i], &QPushButton::clicked, &dlg, [this, i] { owner_.OnModuleButton(i); });
  QObject::connect(mainButtons_[14], &QPushButton::clicked, &dlg, [this] { owner_.OnCommand(kCommandMinimize); });
  QObject::connect(mainButtons_[15], &QPushButton::clicked, &dlg, [this] { owner_.OnCommand(kCommandHide); });
  QObject::connect(mainButtons_[17], &QPushButton::clicked, &dlg, [this] { owner_.OnToggleDataProtection(); });
  QObject::connect(mainButtons_[19], &QPushButton::clicked, &dlg, [this] { owner_.OnMenuButton(); });
  QObject::connect(mainButtons_[18], &QPushButton::clicked, &dlg, [this] { owner_.OnCommand(kCommandAlwaysOnTop); });
  QObject::connect(mainButtons_[13], &QPushButton::clicked, &dlg, [this] { owner_.OnCommand(kCommandMusicMode); });
  QObject::connect(mainButtons_[8], &QPushButton::clicked, &dlg, [this] { owner_.OnCommand(kCommandAntiDisturb); });
  QObject::connect(mainButtons_[16], &QPushButton::clicked, &dlg, [this] { owner_.OnCommand(kCommandScreenCapture); });

  // Dial bar; its place and buttons come with the dial-bar layout.
  SetControlId(dialBar_, mainid::kDialBar);
  dialBar_->SetSkinKey(L"edit.dialNumber");
  dialBar_->setToolTip(QString::fromStdWString(Translate("You can enter 0-9/*/#/P in the dial bar")));
  dlg.AttachDialBar(*dialBar_);
  dlg.LayoutDialBar();

  // Title-bar buttons around the caption's middle.
  const int middle = dlg.CaptionBandHeight() / 2;
  for (const TitleButtonPlace& place : kTitleButtons) {
    QWidget* button = dlg.control(place.id);
    button->setGeometry(place.x, middle + place.dy, place.width, place.height);
    button->show();
  }
  for (size_t i = 0; i < mainButtons_.size(); ++i)
    if (!kMainButtons[i].tooltip.empty()) dlg.SetTooltip(kMainButtons[i].id, Translate(kMainButtons[i].tooltip));
  dlg.SetSpeakerIndicator(false);
  dlg.SetTooltip(kCommandAntiDisturb, AntiDisturbTooltip(false));
  dlg.SetAlwaysOnTop(CurrentSettings().sp_alwaysontop);
  settingsChanged_ = SettingsChangedSignal().connect([this] { owner_.OnSettingsChanged(); });
  dlg.SetScreenCapture(true);
  // The title-bar loop above has shown these two along with the others, so they have to be hidden
  // after it and not before.
  mainButtons_[16]->hide();
  mainButtons_[18]->hide();
  // The spare indicator has no role and would cover the title's second letter.
  mainButtons_[12]->hide();
  mainButtons_[8]->setGeometry(600, 30, 0, 0);  // placed by the status panel

  // Module buttons.
  for (const ModuleButtonPlace& place : PlaceModuleButtons(dlg.moduleButtons_)) {
    SkinnedButton* button = mainButtons_[place.module];
    button->setGeometry(place.x, place.y, place.width, place.height);
    button->setVisible(place.shown);
    const bool available =
        place.module == kModuleHome ||
        (place.module == kModuleSettings ? static_cast<bool>(owner_.services_.windows.settingsDialog)
                                         : owner_.services_.windows.moduleViews.count(place.module) > 0);
    button->setEnabled(available);
  }
  // The same state ShowModule gives the current module's button: pressed, and disabled so that it
  // cannot be chosen again.
  mainButtons_[kModuleHome]->SetCheck(1);
  mainButtons_[kModuleHome]->setEnabled(false);
  incomingCall_->Create();
  face_->SetCallerPopup(incomingCall_.get());

  // The clock, the status line, the focus and the menu.
  messages_.ArmTimer(kTimerClock, 500, true);
  // Its first check runs once the start-up steps are over: a box must not hold them up.
  messages_.ArmTimer(kTimerDiskSpace, kDiskSpacePeriodMs);
  static_cast<CLabel*>(dlg.control(mainid::kStatusLabel))->SetText(L"");
  {
    // Static because the presenter is given a reference to the clock and goes on living after this
    // function has returned.
    static const Logic::SystemClock systemClock;
    const Logic::IClock& clock = dlg.services_.callClock ? *dlg.services_.callClock : systemClock;
    // The keeper is fetched through a function at each use, because the observer that supplies it
    // is made only further down and goes away earlier at shutdown.
    statusTexts_ = std::make_unique<StatusTextPresenter>(
        *face_, static_cast<CLabel*>(dlg.control(mainid::kStatusLabel)), clock,
        [this]() -> const ICallRecordKeeper* { return observer_ ? observer_->keeper() : nullptr; },
        GetCallRegisterEvents());
    // An empty string stands for no number waiting to be dialled, which is also the answer while
    // there are no call controls.
    statusTexts_->SetWaitingDialSource([]() -> std::string {
      const CallControls* controls = GetCallControls();
      return controls ? controls->PendingDialNumber() : std::string();
    });
  }
  dlg.FocusDialBar();
  dlg.CheckModuleMenuItem(kModuleHome);

  // The feature sounds, before the observer asks for any.
  MakeFeatureSounds();

  // The phone logic, with this window as its observer.
  try {
    // Without a factory the program runs on with no observer. An exception from the constructor or
    // from Start() ends in the same state, because the handler resets the observer. The device is
    // asked for at each use, so the logic follows a change of the current device.
    if (dlg.services_.logicFactory) {
      observer_ = std::make_unique<LindroLogicObserver>(
          *face_, dlg.services_.logicFactory, dlg.services_.callRecordKeeper,
          [this]() -> Logic::Phone::Driver::IDevice& { return owner_.registry_.GetCurrentDevice(); });
      observer_->logic().Start();
    }
  } catch (const std::exception& e) {
    observer_.reset();
    std::fprintf(stderr, "Corvel: the phone logic cannot start: %s\n", e.what());
  }
  dlg.ShowHomePanel(FirstEnabledModule(dlg.moduleButtons_) == kModuleHome);
  dlg.ShowStartupSmsNotice();
  dlg.UpdateDeviceControls();
  RecordingEvents& recordingEvents = dlg.services_.recordingEvents ? *dlg.services_.recordingEvents : GetRecordingEvents();
  recordingChanged_ = recordingEvents.Changed.connect([this](const Recording*) { owner_.OnRecordingChanged(); });
  // The signal reports only changes, so the first state is set by one direct call; the data
  // protection button below is treated the same way.
  owner_.OnRecordingChanged();
  dataProtectionChanged_ = DataProtectionChangedSignal().connect([this] { owner_.OnDataProtectionChanged(); });
  owner_.OnDataProtectionChanged();

  // The row again: the module buttons were placed since, and the observer draws its buttons.
  dlg.LayoutDialBar();

  dlg.dialText_.clear();
  dialBar_->setText(QString());
  dlg.FocusDialBar();
}

void CLindroDlgImpl::InitDriver() {
  if (owner_.services_.setAudioNotifyWindow) owner_.services_.setAudioNotifyWindow(messages_.id());
  try {
    // Runs after the observer exists, so that what a found device reports has a receiver. If there
    // is no adapter driver the rescan throws, and the start goes on without a device.
    owner_.registry_.RescanDevices();
  } catch (const std::logic_error& e) {
    std::fprintf(stderr, "Corvel: no adapter driver: %s\n", e.what());
  }
  owner_.UpdateTitle();
  owner_.AddTrayIcon();
  clockWatch_ = std::make_unique<platform::clockwatch::ClockWatch>([this] { owner_.OnTimeChange(); });
  // A negative descriptor means that clock changes cannot be watched; no notifier is made then and
  // OnTimeChange is not called from here. Otherwise a readable descriptor leads through OnReadable
  // to OnTimeChange.
  if (clockWatch_ && clockWatch_->fd() >= 0) {
    clockNotifier_ = std::make_unique<QSocketNotifier>(clockWatch_->fd(), QSocketNotifier::Read);
    QObject::connect(clockNotifier_.get(), &QSocketNotifier::activated, &owner_,
                     [this] { clockWatch_->OnReadable(); });
  }
}

void CLindroDlgImpl::StartServices() {
  // Data protection is switched on at each start. By now the user-interface step has connected the
  // changed signal, so the button can follow the flag.
  SetDataProtectionFlag(true);
  owner_.StartIdleTimers();
  if (owner_.services_.listenForLocalCommands) StartLocalCommands();
  owner_.StartNetworkServices();
}

// The targets hold plain pointers to this object, so the listener has to stop before the object
// goes; StopForEnd and StopServices both see to that.
void CLindroDlgImpl::StartLocalCommands() {
  LocalCommandListener::Targets targets;
  targets.bringToFront = [this] { owner_.BringToFront(); };
  targets.postDeviceEvent = [this](const Logic::Phone::Driver::Event& event) { owner_.registry_.PostDeviceEvent(event); };
  listener_ = std::make_unique<LocalCommandListener>(messages_, std::move(targets));
  listener_->Start();
}

// Searches direct children only, so a control inside a module view that happens to carry the same
// number is not found. Returns null if no child has the id.
QWidget* CLindroDlg::control(int id) const {
  for (QWidget* child : findChildren<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly)) return child;
  return nullptr;
}

SkinnedButton* CLindroDlg::moduleButton(int index) const {
  return index >= 0 && index < kModuleCount ? impl_->mainButtons_[index] : nullptr;
}

int CLindroDlg::CaptionBandHeight() const { return moduleFrame_ ? moduleFrame_->y() : 23; }

void CLindroDlg::RunPostStartChecks() {
  // A shutdown that came first: no question may open over a dialog that is ending.
  if (shuttingDown_) return;
  // The order and the conditions of the checks lie in the free function of the same name; this
  // class only supplies answers and actions. The other local Host classes below follow the same
  // pattern, and the leading :: is needed wherever a member hides the free function.
  class Host : public IPostStartHost {
   public:
    explicit Host(CLindroDlg& dlg) : dlg_(dlg) {}
    bool AutoBackupSetting() override { return CurrentSettings().sp_autodatabackup; }
    void AutoBackup() override { DataStore::Instance().AutoBackup(); }
    int32_t UpdateFlag() override {
      return platform::ini::ReadInt(DataDirectory().JoinString(L"Version.ini").Native(), L"Version", L"UpdateFlag", 0);
    }
    bool AskUpdate(const std::wstring& text, const std::wstring& caption) override {
      return ShowMessageBox(static_cast<QWidget*>(&dlg_), text, caption, msgbox::kOkCancel | msgbox::kIconExclamation) ==
             msgbox::kIdOk;
    }
    // Never runs a program: the handler tells the user where the downloaded package lies.
    void OfferUpdate() override {
      if (dlg_.services_.windows.updateOffer) dlg_.services_.windows.updateOffer();
    }
    bool StartupPasswordCheck() override { return ::StartupPasswordCheck(); }
    // True means that the window is not to be shown now. Where there is no tray the window is
    // minimised first, and the answer is still true.
    bool HideOnStart() override {
      if (!CurrentSettings().sp_hideonstart) return false;
      // Without a tray the window starts minimised, so that the user can reach it.
      if (!dlg_.TrayAvailable()) dlg_.showMinimized();
      return true;
    }
    void ShowMainWindow() override { dlg_.ShowMainWindow(true); }
    std::wstring ValidateNationArea() override { return CurrentSettings().ValidateNationArea(); }
    void ShowNotice(const std::wstring& text, const std::wstring& caption) override {
      ShowMessageBox(static_cast<QWidget*>(&dlg_), text, caption, msgbox::kOk | msgbox::kIconInformation);
    }
    void ShowModule(int module) override { dlg_.ShowModule(module); }
    std::vector<platform::paths::DamagedFile> TakeDamagedFiles() override {
      return platform::paths::TakeDamagedFileNotices();
    }

   private:
    CLindroDlg& dlg_;
  } host(*this);
  // What is found damaged from now on is told when it is found; the checks tell what was before.
  const mw::WindowId window = impl_->messages_.id();
  // The listener may be called from any thread, so it captures only the window id and posts a
  // message; the box then opens on the dialog's own thread.
  platform::paths::SetDamagedFileListener([window] { MainMessageWindow::PostTo(window, kDamagedFilesMessage, 0); });
  ::RunPostStartChecks(host, switches_);
}

// Each showing goes through the password test: before the check has passed, a request to show
// hides the window instead. Callers may therefore still find it hidden afterwards and have to ask
// isVisible().
void CLindroDlg::ShowMainWindow(bool show, bool activate) {
  if (!show || !StartupCheckPassed()) {
    hide();
    return;
  }
  // The attribute holds for this one showing and is cleared again below, otherwise a later
  // ordinary show would not activate the window either.
  setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  if (isMinimized()) showNormal();
  else QDialog::show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// Spontaneous events come from the window system, such as a restore after minimising. OnShowWindow
// runs only for a showing by the program, just as event() reports only the program's own hiding.
void CLindroDlg::showEvent(QShowEvent* event) {
  if (StartupCheckPassed()) QDialog::showEvent(event);
  if (!event->spontaneous()) OnShowWindow(true);
}

void CLindroDlg::RaiseWithoutActivating() {
  ShowMainWindow(true, false);
  // A window kept on top already lies above the others, so it is raised only without that setting.
  if (!CurrentSettings().sp_alwaysontop) raise();
}

void CLindroDlg::BringToFront() {
  if (shuttingDown_) return;
  RaiseWithoutActivating();
  // The window may still be hidden if the start-up password has not been passed; a hidden window
  // is not activated.
  if (isVisible()) activateWindow();
}

// A true result means that the program is on its way out, false that it stays. The shutdown itself
// has not run when this returns; it follows from the timer.
bool CLindroDlg::ConfirmExit(const std::wstring& reason) {
  class Host : public IExitHost {
   public:
    explicit Host(CLindroDlg& dlg) : dlg_(dlg) {}
    bool ExitProtected() override { return IsModuleProtected(kOperationExit); }
    bool CheckExitPassword() override { return CheckModuleAccess(&dlg_, kOperationExit, Translate("Exit")); }
    bool AskOkCancel(const std::wstring& text, const std::wstring& caption) override {
      // The box runs a loop of its own in which the dialog may be destroyed. The guarded pointer
      // is then null and the answer counts as a no, so the caller does not go on to arm the
      // shutdown.
      QPointer<CLindroDlg> self(&dlg_);
      const int answer = ShowMessageBox(static_cast<QWidget*>(&dlg_), text, caption,
                                        msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2);
      return answer == msgbox::kIdOk && self;
    }
    // Armed and not called directly, because the caller may still stand inside a box, a menu or
    // the settings dialog. The timer lets that code return first.
    void ArmShutdown() override { dlg_.messages().ArmTimer(kTimerShutdown, 1, false, true); }

   private:
    CLindroDlg& dlg_;
  } host(*this);
  // Already on the way out: nothing to ask, and whoever asks must not hold the program up.
  if (shuttingDown_) return true;
  return ::ConfirmExit(host, reason);
}

std::wstring CLindroDlg::MainWindowTitle() const { return GetFuncCfg().WinMainTitle(); }
bool CLindroDlg::PasswordExitEnabled() const { return switches_.passwordExit; }

// Module 4 is the SMS module.
bool CLindroDlg::smsModuleOn() const { return IsModuleOn(moduleButtons_, 4); }

void CLindroDlg::OpenSettingsDialog(int page) {
  // On the way out no dialog may open: nothing would close it (the post-start notice that a
  // shutdown closed asks for the settings next).
  if (!services_.windows.settingsDialog || shuttingDown_) return;
  class Host : public ISettingsDialogHost {
   public:
    explicit Host(CLindroDlg& dlg) : dlg_(dlg) {}
    std::string AreaCode() override { return CurrentSettings().sp_localcode; }
    std::string NationCode() override { return CurrentSettings().sp_ationcode; }
    bool RunSettingsDialog(int page) override { return dlg_.services_.windows.settingsDialog(page); }
    std::wstring ValidateNationArea() override { return CurrentSettings().ValidateNationArea(); }
    bool ConfirmExit(const std::wstring& reason) override { return dlg_.ConfirmExit(reason); }
    void MarkSettingsModified() override { ::MarkSettingsModified(); }
    void SyncDeviceClock() override { dlg_.registry_.GetCurrentDevice().SyncClock(); }
    void RebuildCardIndex() override { GetCardManager().RebuildIndex(); }
    void AfterSettingsDialog() override { dlg_.AfterSettingsDialogForNetwork(); }

   private:
    CLindroDlg& dlg_;
  } host(*this);
  // The idle return waits while the dialog is open.
  ++settingsDialogOpen_;
  // Returns only when the settings dialog has closed for good. settingsDialogOpen_ is a count and
  // not a flag, so that a nested call ending does not clear it for the outer one.
  RunSettingsDialogLoop(host, page);
  --settingsDialogOpen_;
}

// Leaves the current module unchanged if the index is out of range, the module is off, already
// current or without a view, and for the settings, which open as a dialog. It reports none of
// this, so callers that need the switch compare currentModule_ afterwards, as ShowMissedCalls and
// FindCard do.
void CLindroDlg::ShowModule(int index) {
  if (index < 0 || index >= kModuleCount || !IsModuleOn(moduleButtons_, index) || index == currentModule_) return;
  if (index == kModuleSettings) {
    OpenSettingsDialog(0);
    return;
  }
  // A module without a view stays where it is: nothing stands in for a view not built.
  QWidget* view = EnsureModuleView(index);
  if (!view) return;
  // A dialog running over a module view closes for the switch (the composer keeps its texts).
  if (services_.windows.closeForModuleSwitch) services_.windows.closeForModuleSwitch();
  const int old = currentModule_;
  if (old == kModuleHome) ShowHomePanel(false);
  // The new view is shown before the old one is hidden further down, so there is no moment with
  // neither on screen.
  if (view != this) view->show();
  if (SkinnedButton* button = impl_->mainButtons_[static_cast<size_t>(old)]) {
    button->setEnabled(true);
    button->SetCheck(0);
  }
  currentModule_ = index;
  if (SkinnedButton* button = impl_->mainButtons_[static_cast<size_t>(index)]) {
    button->SetCheck(1);
    button->setEnabled(false);
  }
  CheckModuleMenuItem(index);
  QWidget* oldView = impl_->moduleViews_[static_cast<size_t>(old)];
  // The home view is the window itself and must not be hidden; leaving home only hides its panel,
  // which was done above.
  if (oldView && oldView != this) oldView->hide();
  if (index == kModuleHome) ShowHomePanel(true);
}

// Goes to the first enabled module, which is the home module only while that one is switched on.
void CLindroDlg::ShowHomeModule() {
  ShowModule(FirstEnabledModule(moduleButtons_));
  FocusDialBar();
}

// Makes a view at its first use and keeps it from then on. If the maker returns null the entry
// stays null, so the next call tries again.
QWidget* CLindroDlg::EnsureModuleView(int index) {
  if (index < 0 || index >= kModuleCount) return nullptr;
  if (index == kModuleHome) return this;
  if (!impl_->moduleViews_[index]) {
    auto maker = services_.windows.moduleViews.find(index);
    if (maker == services_.windows.moduleViews.end() || !maker->second) return nullptr;
    // A view may register its panels while it is being made, before moduleViews_ knows it. This
    // number lets RegisterModulePanels tell which module is calling in the meantime.
    impl_->makingModule_ = index;
    QWidget* view = maker->second(*this, moduleFrame_);
    impl_->makingModule_ = -1;
    if (view && moduleFrame_) view->setGeometry(moduleFrame_->geometry());
    impl_->moduleViews_[index] = view;
  }
  return impl_->moduleViews_[index];
}

// The common entry for buttons, keys and menus. Home and SMS have work to do beyond the switch,
// the dial-bar layout and the unread-message notice, so calling ShowModule directly would miss it.
void CLindroDlg::OnModuleButton(int module) {
  if (module == kModuleHome)
    OnModuleHome();
  else if (module == 4)
    OnModuleSms();
  else
    ShowModule(module);
}

void CLindroDlg::OnModuleHome() {
  ShowModule(kModuleHome);
  LayoutDialBar();
}

// With unread messages it also ends their notice: the sound stops, the label is emptied and the
// count returns to zero before the inbox opens. This happens even if the SMS module was already
// the current one and ShowModule did nothing.
void CLindroDlg::OnModuleSms() {
  ShowModule(4);
  if (newSmsCount_ == 0) return;
  StopFeatureSound(5);
  if (impl_->center_) impl_->center_->StopPlaying();
  if (auto* label = static_cast<CLabel*>(control(mainid::kNewSmsLabel))) label->SetText(L"");
  newSmsCount_ = 0;
  ShowSmsInbox();
}

void CLindroDlg::ShowSmsInbox() {
  if (QWidget* view = impl_->moduleViews_[4]; view && services_.windows.selectSmsInbox)
    services_.windows.selectSmsInbox(view);
  ShowModule(4);
}

void CLindroDlg::RefreshSmsFolder(int folder) {
  if (QWidget* view = impl_->moduleViews_[4]; view && services_.windows.refreshSmsFolder)
    services_.windows.refreshSmsFolder(view, folder);
}

void CLindroDlg::RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* statusLabel,
                                      const std::array<SkinnedButton*, 4>& buttons, QWidget* content) {
  // During the making of a view the number comes from makingModule_; later calls find it by
  // searching the views, starting at 1 because entry 0 is not a module view with panels. A module
  // without a panel slot is ignored.
  int module = impl_->makingModule_;
  for (int i = 1; module < 0 && i < kModuleCount; ++i)
    if (impl_->moduleViews_[static_cast<size_t>(i)] == view) module = i;
  const int slot = ModulePanelSlot(module);
  if (slot < 0) return;
  const size_t k = static_cast<size_t>(slot);
  Logic::IPhoneLogic* logic = impl_->PhoneLogic();
  // Decides between the caller panel and the logo, of which one is shown at a time: the panel
  // while a call comes in or the line is in use, the logo otherwise. The callback given to the
  // face below keeps the two opposite.
  const bool busy = impl_->IncomingHandling() || (logic && logic->IsSelfLineUsing());
  const ModulePanelPlaces places = PlaceModulePanels(slot, busy);
  if (buttons[k]) {
    buttons[k]->setEnabled(false);
    buttons[k]->SetCheck(1);
  }
  impl_->logos_[k] = logo;
  if (logo) {
    logo->setGeometry(places.logo);
    logo->SetBackgroundSkin(L"logo.bmp", QPoint(0, 0));
    logo->setVisible(!places.callerPanelShown);
  }
  impl_->statusLabels_[k] = statusLabel;
  if (statusLabel) {
    statusLabel->setGeometry(places.statusLabel);
    statusLabel->SetLeftAlign(true);
    statusLabel->show();
  }
  impl_->callerPanels_[k] = callerPanel;
  if (callerPanel) {
    callerPanel->setGeometry(places.callerPanel);
    callerPanel->setVisible(places.callerPanelShown);
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (!buttons[i]) continue;
    buttons[i]->setGeometry(places.buttons[i]);
    // The others switch to a module that can be shown, or open the settings.
    if (i == k) continue;
    // Buttons 0 to 2 stand for modules 1 to 3, so button 1 leads to module 2; button 3 opens the
    // settings. The view's own button was already pressed and disabled above.
    const int target = i == 3 ? kModuleSettings : static_cast<int>(i) + 1;
    const bool available = target == kModuleSettings ? static_cast<bool>(services_.windows.settingsDialog)
                                                     : IsModuleOn(moduleButtons_, target) &&
                                                           (impl_->moduleViews_[static_cast<size_t>(target)] ||
                                                            services_.windows.moduleViews.count(target) > 0);
    buttons[i]->setEnabled(available);
  }
  if (content) content->setGeometry(places.content);
  // A panel that does not implement ICallerDisplay gives null here, and the face then gets only
  // the show-and-hide callback for the slot.
  impl_->face_->SetCallerPanel(slot, dynamic_cast<ICallerDisplay*>(callerPanel), [this, k](bool shown) {
    if (QWidget* panel = impl_->callerPanels_[k]) panel->setVisible(shown);
    if (CLabel* image = impl_->logos_[k]) image->setVisible(!shown);
  });
  if (impl_->statusTexts_) impl_->statusTexts_->SetSlotLabel(slot, statusLabel);
  UpdateStatusTexts();
  // Brings the newly registered panel up to date, as it may have been made in the middle of a
  // call.
  if (impl_->observer_) impl_->observer_->UpdateCallerPanels();
}

void CLindroDlg::ShowMissedCalls() {
  if (CallRegisterManager::UnseenMissedCount == 0) return;
  ShowModule(2);
  // With the call history off (or not made) there is no view to select in.
  if (currentModule_ != 2) return;
  if (auto* view = dynamic_cast<CallRegisterManagerDlg*>(impl_->moduleViews_[2])) view->SelectCategory(0);
}

void CLindroDlg::FindCard() {
  ShowModule(1);
  if (currentModule_ != 1) return;
  if (QWidget* view = impl_->moduleViews_[1]; view && services_.windows.focusCardSearch)
    services_.windows.focusCardSearch(view);
}

// The timer repeats until a step kills it, because the switch may have to wait for open card views
// to close.
void CLindroDlg::ArmModuleSwitch() {
  if (moduleSwitch_.pending) impl_->messages_.ArmTimer(kTimerModuleSwitch, kModuleSwitchPeriodMs);
}

void CLindroDlg::OnModuleSwitchTimer() {
  const int openCardViews = services_.windows.openCardViews ? services_.windows.openCardViews() : 0;
  // Shows the module and, when it is the current one now, shows its view again so that it takes
  // the request.
  auto showAgain = [this](int module) {
    if (currentModule_ != module) return;
    if (QWidget* view = impl_->moduleViews_[static_cast<size_t>(module)]) {
      view->hide();
      view->show();
    }
  };
  // Each step that ends the waiting kills the timer before it acts. Showing a module or opening
  // the settings can take long or run a loop of its own, in which a live timer would start the
  // switch again.
  switch (NextModuleSwitchStep(moduleSwitch_.pending, moduleSwitch_.code, openCardViews)) {
    case ModuleSwitchStep::kKeepWaiting:
      return;
    case ModuleSwitchStep::kKillTimer:
      impl_->messages_.KillTimer(kTimerModuleSwitch);
      return;
    case ModuleSwitchStep::kShowCards:
      impl_->messages_.KillTimer(kTimerModuleSwitch);
      ShowModule(1);
      showAgain(1);
      return;
    case ModuleSwitchStep::kShowSms:
      impl_->messages_.KillTimer(kTimerModuleSwitch);
      OnModuleSms();
      showAgain(4);
      return;
    case ModuleSwitchStep::kOpenSettings:
      impl_->messages_.KillTimer(kTimerModuleSwitch);
      ShowModule(kModuleSettings);
      return;
  }
}

bool CLindroDlg::IsModuleWindowActive() const { return impl_->IsModuleWindowActive(); }

// A window that is already listed is not added twice, so it gets one event for each change however
// often it registers.
void CLindroDlg::RegisterDialog(QWidget* window) {
  auto& list = impl_->registeredDialogs_;
  if (std::find(list.begin(), list.end(), window) == list.end()) list.push_back(window);
}

void CLindroDlg::UnregisterDialog(QWidget* window) {
  auto& list = impl_->registeredDialogs_;
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

void CLindroDlg::CheckModuleMenuItem(int index) { ::CheckModuleMenuItem(menu_, index); }

// Takes the focus only when the window is already the active one, so it may be called freely
// without pulling the keyboard from another window. The cursor goes behind the last character,
// with nothing selected.
void CLindroDlg::FocusDialBar() {
  SkinnedEdit* bar = impl_->dialBar_;
  if (!bar || !bar->isVisible() || !isActiveWindow() || bar->hasFocus()) return;
  activateWindow();
  bar->setFocus();
  bar->end(false);
}

void CLindroDlg::UpdateDateTimeLabels() {
  // The date and the time come from a single reading, so the two labels cannot disagree around
  // midnight.
  const QDateTime now = services_.clock ? services_.clock() : QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  // Qt counts Monday as 1 and Sunday as 7; the remainder by 7 turns Sunday into 0 and leaves the
  // other days as they are.
  if (auto* label = static_cast<CLabel*>(control(mainid::kDateLabel)))
    label->SetText(DateLabelText(date.year(), date.month(), date.day(), date.dayOfWeek() % 7));
  if (auto* label = static_cast<CLabel*>(control(mainid::kTimeLabel)))
    label->SetText(TimeLabelText(time.hour(), time.minute(), time.second()));
}

void CLindroDlg::UpdateTitle() {
  std::wstring model;
  // The model stays empty once Shutdown has run, because the registry gives up its devices after
  // that and must not be asked for the current one.
  if (impl_ && impl_->alive_) model = registry_.GetCurrentDevice().GetModelName();
  impl_->title_ = ::MainWindowTitle(GetFuncCfg().WinMainTitle(), model);
  setWindowTitle(QString::fromStdWString(impl_->title_));
  // The window has no system frame and paints its title itself, so a new title needs a repaint.
  update();
}

void CLindroDlg::SetSpeakerIndicator(bool on) {
  const FlagLook look = SpeakerLook(on);
  SetTooltip(kCommandMusicMode, look.tooltip);
  if (SkinnedButton* button = impl_->mainButtons_[13]) {
    button->SetSkinKey(look.image);
    button->update();
  }
}

// The full text is kept even if no control has this id; the control itself shows at most 80
// characters. A text of 100 loses its last 20 on screen, a shorter one is shown whole.
void CLindroDlg::SetTooltip(int controlId, const std::wstring& text) {
  impl_->tooltips_[controlId] = text;
  if (QWidget* target = control(controlId)) target->setToolTip(QString::fromStdWString(text.substr(0, 80)));
}

void CLindroDlg::ShowHomePanel(bool show) {
  QWidget* frame = control(mainid::kAdvert);
  // The advert view is made the first time the panel is shown and reused afterwards. If the panel
  // is never shown, no page is loaded.
  if (show && frame && !impl_->advert_) {
    auto* view = new CHtmlCtrl(frame);
    SetControlId(view, kAdvertViewId);
    view->setFrameShape(QFrame::NoFrame);
    view->setGeometry(frame->rect());
    view->show();
    if (services_.findLocalizedFile) view->Navigate(services_.findLocalizedFile(L"Ad_main", L"html").ToWString());
    impl_->advert_ = view;
  }
  for (int id : {mainid::kAdvert, mainid::kStatusLabel, mainid::kDateLabel, mainid::kTimeLabel, mainid::kNewSmsLabel,
                 mainid::kDeviceLabel})
    if (QWidget* widget = control(id)) widget->setVisible(show);
  if (QWidget* login = control(mainid::kLoginLabel)) login->setVisible(show && switches_.smsStore);
  Logic::IPhoneLogic* logic = impl_->PhoneLogic();
  const bool busy = impl_->IncomingHandling() || (logic && logic->IsSelfLineUsing());
  // The logo stays away while a call comes in or the line is in use, even with the panel shown;
  // ShowHomeLogo can bring it back later.
  if (QWidget* logo = control(mainid::kLogo)) logo->setVisible(show && !busy);

  // The dial-bar row stays whatever the panel does.
  const SettingsRecord& settings = CurrentSettings();
  for (const auto& [id, shown] : std::initializer_list<std::pair<int, bool>>{
           {kAntiDisturbButton, true},
           {facectl::kCallButton, true},
           {facectl::kRecordButton, dialBarControls().recordButtonShown()},
           {facectl::kMeetingButton, true},
           {facectl::kRedialButton, true},
           {facectl::kBatchDialButton, settings.sp_showbatchdial},
           {facectl::kInternalDialButton, settings.sp_showinternaldial}})
    if (QWidget* button = control(id)) button->setVisible(shown);
  impl_->dialBar_->show();
  FocusDialBar();
}

// Asks whether the advert was hidden explicitly and not whether it is visible: with the whole
// window in the tray nothing is visible, yet the logo must be set right for the next showing.
void CLindroDlg::ShowHomeLogo() {
  if (currentModule_ != kModuleHome) return;
  // The panel itself hidden (the window shows another module) keeps its logo hidden too.
  if (QWidget* advert = control(mainid::kAdvert); advert && advert->isHidden()) return;
  if (QWidget* logo = control(mainid::kLogo)) logo->show();
}

// The feature sounds exist only if both an audio centre and ring tones were provided. Without them
// this and the following methods do nothing and return 0, false or an empty path.
int32_t CLindroDlg::PlayFeatureSound(int32_t kind) {
  return impl_->featureSounds_ ? impl_->featureSounds_->PlayFeatureSound(kind) : 0;
}

bool CLindroDlg::StopFeatureSound(int32_t kind) {
  return impl_->featureSounds_ && impl_->featureSounds_->StopFeatureSound(kind);
}

PathBuffer CLindroDlg::GetFeatureSoundFile(int32_t kind) const {
  return impl_->featureSounds_ ? impl_->featureSounds_->GetFeatureSoundFile(kind) : PathBuffer();
}

bool CLindroDlg::PlayFileIntoLine(const std::wstring& path) {
  return impl_->featureSounds_ && impl_->featureSounds_->PlayFileIntoLine(path);
}

bool CLindroDlg::PlayFileToHandset(const std::wstring& path) {
  return impl_->featureSounds_ && impl_->featureSounds_->PlayFileToHandset(path);
}

void CLindroDlg::OnPlayEnd(IPlayer& player) {
  if (impl_->featureSounds_) impl_->featureSounds_->OnPlayEnd(LindroCenter::PlayerIdOf(&player));
}

FeatureSounds* CLindroDlg::featureSounds() const { return impl_->featureSounds_.get(); }

void CLindroDlg::SetBatchDialRun(IBatchDialPlayEnd* run) { impl_->batchDialRun_ = run; }

// Passes the number of unheard memos on to the device. False without phone logic;
// OnRecordingChanged sends the number again at the next change.
bool CLindroDlg::SendUnheardMemoSwitch() {
  Logic::IPhoneLogic* logic = impl_->PhoneLogic();
  return logic && logic->SetDeviceSwitches(UnheardMemoSwitch(RecordingManager::UnheardMemoCount));
}

void CLindroDlg::OnRecordingChanged() {
  SendUnheardMemoSwitch();
  UpdateStatusTexts();
}

void CLindroDlg::UpdateDeviceControls() {
  // The device is asked for its capability only while it is active; the speaker button stays
  // hidden otherwise.
  if (SkinnedButton* speaker = impl_->mainButtons_[13])
    speaker->setVisible(impl_->DeviceActive() && registry_.GetCurrentDevice().GetCapability().hasSelfPlayback);
  if (SkinnedButton* capture = impl_->mainButtons_[16]) capture->hide();
  LayoutDialBar();
  if (impl_->observer_) impl_->observer_->ReloadPhoneLogicParameters();
}

bool CLindroDlg::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)) {
    UpdateDeviceControls();
    return true;
  }
  // The base class handles the event first, so the window's state is settled when the program's
  // own hook runs. A hide that comes from the window system, as on minimising, does not count as
  // hidden by the program.
  if (event->type() == QEvent::WindowActivate || (event->type() == QEvent::Hide && !event->spontaneous())) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Hide) OnShowWindow(false);
    else OnActivate(true);
    return handled;
  }
  return QDialog::event(event);
}

// Returns with nothing made if the audio centre or the ring tones are missing, and center_ then
// stays null too, which the code that uses either tests for.
void CLindroDlgImpl::MakeFeatureSounds() {
  const MainDialogServices& services = owner_.services_;
  LindroCenter* center = services.audioCenter ? services.audioCenter() : nullptr;
  const RingToneLibrary* tones = services.ringTones ? services.ringTones() : nullptr;
  if (!center || !tones) return;
  FeatureSoundServices sounds;
  // This and the next callback look up the phone logic at each call, because the observer does not
  // exist yet when they are set and is gone before the sounds at the end.
  sounds.setDeviceSwitches = [this](const Logic::Phone::Driver::DeviceSwitches& switches) {
    Logic::IPhoneLogic* logic = PhoneLogic();
    return logic && logic->SetDeviceSwitches(switches);
  };
  sounds.postCommand = [this](const PhoneLogicCommand& command) {
    Logic::IPhoneLogic* logic = PhoneLogic();
    return logic && logic->PostCommand(command);
  };
  sounds.callerCard = [this] { return CallerCard(); };
  sounds.incomingCall = [this] { return IncomingCall(); };
  sounds.selfPlayback = [this] { return owner_.registry_.GetCurrentDevice().GetCapability().hasSelfPlayback; };
  sounds.classSounds = [](const CardInfo* card, std::wstring& ring, std::wstring& leaveWord, std::wstring& sms) {
    if (card) GetCardClassManager().GetClassSounds(card, ring, leaveWord, sms);
  };
  sounds.observerFeatureSound = [this] { return ObserverFeatureSound(); };
  sounds.stopObserverSound = [this] { StopObserverSound(); };
  sounds.batchDial = [this] { return batchDialRun_; };
  featureSounds_ = std::make_unique<FeatureSounds>(*center, *tones, std::move(sounds));
  center_ = center;
  // Players keep the handler they were given: one that ends after the dialog finds it gone.
  playEndTarget_ = std::make_shared<CLindroDlg*>(&owner_);
  center->SetPlayEndHandler([target = std::weak_ptr<CLindroDlg*>(playEndTarget_)](IPlayer& player) {
    if (std::shared_ptr<CLindroDlg*> dialog = target.lock()) (*dialog)->OnPlayEnd(player);
  });
}

void CLindroDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (std::optional<QBrush> brush = GetSkinManager().GetBrush(L"MainWinBk")) painter.fillRect(rect(), *brush);
  else painter.fillRect(rect(), palette().window());
  const int band = CaptionBandHeight();
  QFont font = this->font();
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  // With the 23-pixel band the top is 11 - 8 = 3, which centres the 16-pixel icon. The title
  // begins at x = 24, just where MenuArea ends.
  windowIcon().paint(&painter, QRect(4, band / 2 - kSmallIcon / 2, kSmallIcon, kSmallIcon));
  painter.setPen(QColor(50, 52, 255));
  painter.drawText(QRect(kSmallIcon + 8, 0, width() - kSmallIcon - 8, band), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   windowTitle());
}

// The close is always refused here. The window goes only through ConfirmExit, whose timer runs
// Shutdown, and that ends in done(); accepting the event would hide the window with the program
// still running.
void CLindroDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!shuttingDown_) ConfirmExit(L"");
}

// The caption band: the window icon's place is the menu area, the rest the caption area.
QRect CLindroDlg::MenuArea() const { return QRect(0, 0, kSmallIcon + 8, CaptionBandHeight()); }

void CLindroDlg::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton && pos.y() < CaptionBandHeight()) {
    event->accept();
    if (MenuArea().contains(pos)) {
      // QRect::bottom() is the last row inside the area, 22 for the 23-pixel band, so one more
      // puts the menu just below it.
      ShowSystemMenu(mapToGlobal(QPoint(MenuArea().left(), MenuArea().bottom() + 1)));
      return;
    }
    // The window system moves the window where it can (Wayland); elsewhere we follow the mouse.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // Keeps the distance from the window's corner to the pointer. With the window at (100, 50) and
    // a press at (300, 60) it is (200, 10); a pointer moved to (310, 80) then puts the window at
    // (110, 70).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return;
  }
  QDialog::mousePressEvent(event);
}

void CLindroDlg::mouseMoveEvent(QMouseEvent* event) {
  // The button state is tested as well as the flag, so a release that never arrived here does not
  // leave the window stuck to the pointer.
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
    return;
  }
  QDialog::mouseMoveEvent(event);
}

void CLindroDlg::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  if (event->button() == Qt::RightButton && event->position().y() < CaptionBandHeight()) {
    event->accept();
    ShowSystemMenu(event->globalPosition().toPoint());
    return;
  }
  QDialog::mouseReleaseEvent(event);
}

// The window has a fixed size: a double click on the caption does nothing.
void CLindroDlg::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// Builds the menu anew from menu_ each time, so ticks and greyed entries are those of the moment.
// It lives on the stack and must not be used after this returns.
void CLindroDlg::ShowSystemMenu(QPoint globalPos) {
  QMenu menu(this);
  FillSystemMenu(menu);
  PopupMenu(menu, globalPos);
}

void CLindroDlg::FillSystemMenu(QMenu& menu) {
  // A std::function because the filling calls itself for submenus, which a plain lambda cannot do
  // by its own name. It is captured by reference and used only within this method.
  std::function<void(QMenu&, const std::vector<MenuItem>&)> fill = [&](QMenu& target, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
      if (item.separator) {
        target.addSeparator();
      } else if (!item.submenu.empty() || item.id == 0) {
        QMenu* sub = target.addMenu(QString::fromStdWString(item.text));
        fill(*sub, item.submenu);
      } else {
        QAction* action = target.addAction(QString::fromStdWString(item.text));
        // Only ticked entries are made checkable, so the tick merely shows a state. A click does
        // not have to set it back, as the next menu is filled from menu_ again.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(!item.grayed);
        if (item.isDefault) target.setDefaultAction(action);
        // Copied so that the action does not depend on the item, which belongs to menu_ and may
        // change while the menu is open.
        const int32_t id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
      }
    }
  };
  fill(menu, menu_);
}

// Gathers the commands of keys, buttons and menus. Module keys, find and dial bar count only while
// the main window is active, the others from anywhere. An id that no branch covers is ignored.
void CLindroDlg::OnCommand(int32_t commandId) {
  if (commandId >= kCommandFirstModule && commandId <= kCommandTenthModule) {
    // Keys typed into another window (a dialog over this one, another program) are not ours.
    if (!IsModuleWindowActive()) return;
    // Counts enabled modules only. With modules 0, 2 and 3 on, the second module key gives index 1
    // and so module 2; a key beyond the last enabled module gives a negative number and does
    // nothing.
    const int module = NthEnabledModule(moduleButtons_, commandId - kCommandFirstModule);
    if (module < 0) return;
    BringToFront();
    // The module's own command, as its button and the menus run it: the SMS module takes the
    // unread-message notice with it.
    OnModuleButton(module);
  } else if (commandId == kCommandFind) {
    if (!IsModuleWindowActive()) return;
    BringToFront();
    FindCard();
  } else if (commandId == kCommandDialBar) {
    if (!IsModuleWindowActive()) return;
    BringToFront();
    ShowHomeModule();
    FocusDialBar();
  } else if (commandId == dialbar::kBatchDialButton) {
    // The batch-dial task list, modal.
    dialBarControls().RunBatchDialManager();
  } else if (commandId == kCommandMinimize) {
    showMinimized();
  } else if (commandId == kCommandHide) {
    // Without a tray nothing would bring a hidden window back.
    if (HideKindFor(TrayAvailable()) == HideKind::kMinimise) showMinimized();
    else ShowMainWindow(false);
  } else if (commandId == kCommandDataProtection) {
    OnToggleDataProtection();
  } else if (commandId == kCommandAlwaysOnTop) {
    ToggleAlwaysOnTopSetting();
  } else if (commandId == kCommandAntiDisturb) {
    OnToggleAntiDisturb();
  } else if (commandId == kCommandMusicMode) {
    OnToggleMusicMode();
  } else if (commandId == kCommandMenuButton) {
    OnMenuButton();
  } else if (commandId == kCommandScreenCapture) {
    OnToggleScreenCapture();
  } else if (commandId >= kMenuCommandFirst && commandId <= kMenuCommandLast) {
    OnMenuCommand(commandId);
  }
}

void CLindroDlg::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter carries the keypad modifier, which is masked out so that it works like the
  // main one. Any other modifier leaves the key to the base class.
  if (event->modifiers() & ~Qt::KeypadModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnCommand(kCommandMinimize);
      event->accept();
      return;
    // Taken here so that QDialog does not see it: the base class would reject the dialog, and
    // done() would then leave the main loop and end the program.
    case Qt::Key_Escape:
      OnCommand(kCommandCancel);
      event->accept();
      return;
    case Qt::Key_F1:
      OnHelpInfo();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CLindroDlg::OnEndSession(bool ending) {
  // No question: the session is ending. The timer also runs under an open box or dialog.
  if (ending) impl_->messages_.ArmTimer(kTimerShutdown, 1, false, true);
}

// May run several times from its timer. With a box open the loop level is 2 against a main level
// of 1: the box is closed, the timer armed for 10 ms, and the next run finds level 1 and goes on.
// Each round closes again whatever opened in between. Once StopForEnd has run, further calls
// return at once.
void CLindroDlg::Shutdown() {
  if (shutdownRan_) return;
  if (!shuttingDown_) {
    shuttingDown_ = true;
    impl_->messages_.KillTimer(kTimerPostStart);
    impl_->messages_.KillTimer(kTimerDiskSpace);
    impl_->messages_.KillTimer(kTimerIdleReturn);
    impl_->messages_.KillTimer(kTimerIdleLock);
  }
  // Open dialogs and boxes end unapplied; whoever waited on them sees the shutdown and stops.
  CloseNestedDialogs(this);
  // The rest runs once their loops have returned, as it runs from the timer outside the handler
  // that asked for it: inside a box's loop it would wait for threads that wait for the handler
  // that opened the box (a server message's box holds the server client's receiving thread).
  if (QThread::currentThread()->loopLevel() > mainLoopLevel_ && shutdownWaits_ < kShutdownWaits) {
    ++shutdownWaits_;
    impl_->messages_.ArmTimer(kTimerShutdown, 10, false, true);
    return;
  }
  impl_->messages_.KillTimer(kTimerShutdown);
  StopForEnd();
  RemoveTrayIcon();
  done(QDialog::Accepted);
}

// The part of the ending that needs no event loop, shared by Shutdown and EndWithoutEventLoop and
// run once. It sets shuttingDown_ itself because the second caller does not come through Shutdown.
// Whatever can still bring in work stops first; the call in progress and the observer come last.
void CLindroDlg::StopForEnd() {
  if (shutdownRan_) return;
  shuttingDown_ = true;
  shutdownRan_ = true;
  // From here on this thread waits for other threads to end: none of them may wait for it.
  if (mw::MessageLoop* loop = mw::MessageLoop::Current()) loop->RefuseSends();
  // The settings are always written at the end.
  MarkSettingsModified();
  // The listener's thread is joined before anything it posts to goes away.
  if (impl_->listener_) impl_->listener_->Stop();
  impl_->listener_.reset();
  StopReminderThread();
  SetScreenCapture(false);
  StopNetworkServices();
  // A call in progress ends first, so that its entry gets its duration and its recording is
  // finished and kept.
  if (impl_->observer_) impl_->observer_->EndCallForShutdown();
  impl_->observer_.reset();
}

void CLindroDlg::EndWithoutEventLoop() {
  // Nested dialogs and boxes are not closed: their loops can never return. The tray icon and the
  // windows stay; the display they were on is gone.
  StopForEnd();
  // What the destruction would do beyond the windows: DDE stopped, the drivers closed.
  impl_->StopServices();
  // After StopServices, so that driver events caused by closing the devices no longer reach the
  // DDE server.
  registry_.RemoveAllDevices();
}

// Window behaviour, the system menu's commands and the tray icon.

void CLindroDlg::SetAlwaysOnTop(bool on) {
  // Qt reports no failure here: the window system either keeps it on top or not.
  if (on != windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* window = windowHandle()) {
      // Told to the window as it stands: setWindowFlags would hide it and show it again, which
      // moves, activates and (while it is being shown) re-enters the show handling.
      overrideWindowFlags(flags);
      window->setFlags(flags);
    } else {
      setWindowFlags(flags);
    }
  }
  const FlagLook look = AlwaysOnTopLook(on);
  SetTooltip(kCommandAlwaysOnTop, look.tooltip);
  if (SkinnedButton* button = impl_->mainButtons_[18]) {
    button->SetSkinKey(look.image);
    button->update();
  }
}

// Only changes the setting and announces it. The window follows through OnSettingsChanged, the
// same path as a change made in the settings dialog.
void CLindroDlg::ToggleAlwaysOnTopSetting() {
  CurrentSettings().sp_alwaysontop = !CurrentSettings().sp_alwaysontop;
  SettingsChangedSignal()();
  MarkSettingsModified();
}

void CLindroDlg::OnToggleAntiDisturb() {
  impl_->antiDisturb_ = !impl_->antiDisturb_;
  const bool on = impl_->antiDisturb_;
  SetTooltip(kCommandAntiDisturb, AntiDisturbTooltip(on));
  if (SkinnedButton* button = impl_->mainButtons_[8]) button->SetCheck(on ? 1 : 0);
  // The ring or tone sounding on the sound card starts again under the new rule.
  if (impl_->featureSounds_) impl_->featureSounds_->SetAntiDisturb(on);
}

bool CLindroDlg::antiDisturb() const { return impl_->antiDisturb_; }

// Only asks the phone logic for the switch; the button's look is not touched here but by
// SetSpeakerIndicator. Without phone logic the click has no effect.
void CLindroDlg::OnToggleMusicMode() {
  if (Logic::IPhoneLogic* logic = impl_->PhoneLogic())
    logic->PostCommand({CommandToggleMusicMode, 0});
}

// The signal does not say which setting changed, so the current values are handed over together
// with the steps and RunSettingsChanged applies them.
void CLindroDlg::OnSettingsChanged() {
  if (!impl_->alive_ || shuttingDown_) return;
  const SettingsRecord& settings = CurrentSettings();
  SettingsChangedSteps steps;
  // Nothing is shown when the entry cannot be written.
  steps.setAutorun = [](bool on) {
    platform::autostart::SetAutorun(on, platform::codepage::ToNarrow(GetFuncCfg().WinMainTitle(), platform::codepage::kUtf8));
  };
  steps.setScreenCapture = [this](bool on) { SetScreenCapture(on); };
  steps.setAlwaysOnTop = [this](bool on) { SetAlwaysOnTop(on); };
  steps.setDataProtection = [](bool on) { SetDataProtectionFlag(on); };
  steps.layoutDialBar = [this] { LayoutDialBar(); };
  steps.reloadPhoneLogic = [this] {
    if (impl_->observer_) impl_->observer_->ReloadPhoneLogicParameters();
  };
  steps.checkSkin = [this](const std::wstring& name) {
    const std::vector<SkinNode> skins = SkinManager::ListSkins();
    // Stays -1 if no listed skin has the name. Skins are matched by name because the list is read
    // anew and positions may have shifted.
    int index = -1;
    for (size_t i = 0; i < skins.size(); ++i)
      if (skins[i].GetName() == name) index = static_cast<int>(i);
    CheckSkinMenuItem(menu_, index);
  };
  RunSettingsChanged(steps, {settings.sp_autorun, settings.sp_alwaysontop, settings.sp_skinname});
}

void CLindroDlg::OnMenuCommand(int32_t id) {
  class Host : public IMenuCommandHost {
   public:
    explicit Host(CLindroDlg& dlg) : dlg_(dlg) {}
    void BringToFront() override { dlg_.BringToFront(); }
    // Goes through OnModuleButton and not the dialog's ShowModule, so a module chosen in the menu
    // gets the same extra work as one chosen by its button.
    void ShowModule(int module) override { dlg_.OnModuleButton(module); }
    int SkinCount() override { return static_cast<int>(SkinManager::ListSkins().size()); }
    void SelectSkin(int index) override {
      const std::vector<SkinNode> skins = SkinManager::ListSkins();
      // The list is read again at the click, so a skin removed while the menu was open may leave
      // the index past the end; the choice is then dropped.
      if (index < 0 || static_cast<size_t>(index) >= skins.size()) return;
      CurrentSettings().sp_skinname = skins[static_cast<size_t>(index)].GetName();
      SettingsChangedSignal()();
      ::MarkSettingsModified();
    }
    void ConfirmExit() override { dlg_.ConfirmExit(L""); }
    void FindCard() override { dlg_.FindCard(); }
    void ShowHomeModule() override { dlg_.ShowHomeModule(); }
    void FocusDialBar() override { dlg_.FocusDialBar(); }
    void OpenSettings() override { dlg_.OnModuleButton(kModuleSettings); }
    void ShowHelp() override { dlg_.OnHelpInfo(); }
    void OpenAboutPage() override { dlg_.OpenSettingsDialog(-1); }

   private:
    CLindroDlg& dlg_;
  } host(*this);
  RouteMenuCommand(host, id);
}

void CLindroDlg::OnMenuButton() {
  SkinnedButton* button = impl_->mainButtons_[19];
  if (!button) return;
  CheckModuleMenuItem(currentModule_);
  QMenu menu(this);
  FillSystemMenu(menu);
  // Every item the menu holds may be chosen from here, but those that have nothing behind them.
  const QPoint corner = button->mapToGlobal(QPoint(button->width(), button->height()));
  // Lines up the menu's right edge with the button's. The button ends at 725 + 21 = 746 in the
  // window, so a menu 200 pixels wide starts at 546 and opens leftwards.
  PopupMenu(menu, QPoint(corner.x() - menu.sizeHint().width(), corner.y()));
}

void CLindroDlg::OnHelpInfo() { ::ShowHelpTopic(std::wstring()); }

// False until AddTrayIcon has run and whenever the desktop offers no tray. The hide command and
// the hidden start then minimise the window so that it stays within reach.
bool CLindroDlg::TrayAvailable() const { return impl_->trayIcon_ && impl_->trayIcon_->Available(); }

void CLindroDlg::AddTrayIcon() {
  class Host : public ITrayHost {
   public:
    explicit Host(CLindroDlg& dlg) : dlg_(dlg) {}
    bool WindowVisible() override { return dlg_.isVisible() && !dlg_.isMinimized(); }
    void HideWindow() override { dlg_.ShowMainWindow(false); }
    void RaiseWithoutActivating() override { dlg_.RaiseWithoutActivating(); }
    bool PhoneBusy() override { return dlg_.IsPhoneBusy(); }
    bool UnseenMissedCalls() override { return CallRegisterManager::UnseenMissedCount > 0; }
    void ShowHomeModule() override { dlg_.ShowHomeModule(); }
    void ArmTimer(uintptr_t id, uint32_t milliseconds) override {
      dlg_.messages().ArmTimer(id, milliseconds, false, true);
    }
    void ShowTrayMenu() override { dlg_.ShowSystemMenu(QCursor::pos()); }

   private:
    CLindroDlg& dlg_;
  };
  // The icon, its host and the menu timer are made on the first call only; a later call just adds
  // the existing icon again. A service that returns no icon leaves the program without a tray, and
  // the next call tries again.
  if (!impl_->trayIcon_) {
    if (services_.trayIcon) {
      impl_->trayIcon_ = services_.trayIcon(*this);
    } else {
      // Takes the first icon that is not null: the window's, then the application's, then the
      // skin's logo.
      QIcon icon = windowIcon();
      if (icon.isNull()) icon = QApplication::windowIcon();
      if (icon.isNull()) icon = QIcon(GetSkinManager().GetBitmap(L"logo"));
      // The menu is filled through this callback, after the tick has been set to the current
      // module, so it does not show the state from when the icon was made.
      impl_->trayIcon_ = std::make_unique<QtTrayIcon>(icon, [this](QMenu& menu) {
        CheckModuleMenuItem(currentModule_);
        FillSystemMenu(menu);
      });
    }
    if (!impl_->trayIcon_) return;
    impl_->trayHost_ = std::make_unique<Host>(*this);
    impl_->tray_ = std::make_unique<MainTray>(*impl_->trayIcon_, *impl_->trayHost_);
    // Killed before the menu opens, because an open menu runs a loop in which the timer could fire
    // again and open a second one.
    impl_->messages_.RegisterTimer(kTimerTrayMenu, [this] {
      impl_->messages_.KillTimer(kTimerTrayMenu);
      if (impl_->tray_) impl_->tray_->OnMenuTimer();
    });
  }
  impl_->tray_->Add(windowTitle().toStdWString());
}

// Takes the icon away but keeps the objects. Both Shutdown and the destructor call it, so Remove
// has to bear a second call.
void CLindroDlg::RemoveTrayIcon() {
  if (impl_->tray_) impl_->tray_->Remove();
}

void CLindroDlg::OnTrayClick(ITrayIcon::Click click) {
  if (impl_->tray_) impl_->tray_->OnClick(click);
}

// Ignored on the way out, when the device and the views are about to go. The two window services
// are handed on as they are and may be empty; switches_.service goes along for RunTimeChange to
// decide by.
void CLindroDlg::OnTimeChange() {
  if (shuttingDown_) return;
  TimeChangeSteps steps;
  steps.syncDeviceClock = [this] { registry_.GetCurrentDevice().SyncClock(); };
  steps.resetReminders = services_.windows.resetReminders;
  steps.clearAdvertStamps = services_.windows.clearAdvertStamps;
  RunTimeChange(steps, switches_.service);
}
