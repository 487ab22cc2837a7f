#pragma once
// The main dialog: a frameless window that starts hidden, runs the start-up steps under the
// splash, and holds the home panel, the title-bar and module buttons, the dial bar and the system
// menu. Its message window dispatches the timers and private messages by id; the decisions it
// makes live in main_dialog_rules.h.
#include <QDateTime>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_dialog.h"
#include "app/password_gates.h"
#include "logic/driver/device_link.h"
#include "mainwnd/feature_sounds.h"
#include "mainwnd/local_command_listener.h"
#include "mainwnd/logic_observer.h"
#include "mainwnd/rules/main_dialog_rules.h"
#include "mainwnd/rules/main_dialog_timers.h"
#include "mainwnd/rules/window_behaviour.h"
#include "shell/main_dialog_face.h"
#include "shell/main_message_window.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"

class CLabel;
class QEventLoop;
class QMenu;
class SkinnedButton;
class SkinnedEdit;
class CLindroDlgImpl;
class IPlayer;
class LindroCenter;
class RingToneLibrary;
struct RecordingEvents;
class DialBarControls;
class CLindroDlgFace;
class IncomingCallDlg;
class CardInfo;
struct CalendarInfo;
class PhoneNumberCapturePicker;
class ScreenCaptureLink;
namespace platform::textcapture {
class ITextCapture;
}
class CLindroDlgNetwork;
class RecipientNamePass;
class NetworkEventController;
class ISettingsAccountFace;

namespace Logic::Phone::Driver {
class IDeviceRegistry;
}
namespace platform::idle {
class IIdleSource;
}
class IdleLock;

// Timer ids of the main dialog's message window.
inline constexpr uintptr_t kTimerClock = 1;
inline constexpr uintptr_t kTimerPostStart = 2;
// An open adapter that does not become active holds the ready mark no longer than this.
inline constexpr uintptr_t kTimerReadyForCalls = 14;
inline constexpr uint32_t kReadyForCallsWaitMs = 15000;
inline constexpr uintptr_t kTimerShutdown = 21;
// After an SMS arrival's tone and inbox refresh, those of the messages that follow wait for it: at
// most one such round a second, so that a flood of messages keeps the window answering.
inline constexpr uintptr_t kTimerSmsRound = 6;
inline constexpr uint32_t kSmsRoundMs = 1000;

// Private messages the main dialog answers itself.
inline constexpr platform::msgwin::MessageId kOpenSettingsMessage = 0xC00;  // first: the page
inline constexpr platform::msgwin::MessageId kPlayerNotifyMessage = 0x2405;

// Command ids the main dialog handles itself.
inline constexpr int32_t kCommandMinimize = 1, kCommandCancel = 2, kCommandHide = 1026;

// Control ids of the main window.
namespace mainid {
inline constexpr int kDateLabel = 1317, kTimeLabel = 1361, kLoginLabel = 1318, kConnectionLabel = 1352,
                     kDeviceLabel = 1355, kNewSmsLabel = 1332, kStatusLabel = 1346, kLogo = 1330, kAdvert = 1319,
                     kModuleFrame = 1360, kDialBar = 1235;
}

class CLindroDlg;
class ITrayIcon;
namespace platform::textcapture {
class ITextCapture;
}

// What the start-up steps reach beyond the window; empty members are skipped.
struct MainDialogServices {
  // The features' views and dialogs (main() fills it with the program's).
  WindowRegistry windows;
  // The window's own parts that tests replace; empty: the program's.
  // The tray icon (the desktop's tray when empty).
  std::function<std::unique_ptr<ITrayIcon>(CLindroDlg& dialog)> trayIcon;
  // How the system and tray menus pop up (tests see the menu without blocking); empty: exec.
  std::function<void(QMenu& menu, QPoint globalPos)> menuPopup;
  // The screen text capture; empty: the Qt one.
  std::function<std::unique_ptr<platform::textcapture::ITextCapture>()> textCapture;
  // How the account dialog runs, and its result; empty: modally.
  std::function<int(QDialog& dialog)> accountDialog;
  // Runs a due reminder's box modally on the record; empty: CBusiNotifyDlg.
  std::function<void(const CalendarInfo&)> reminderBox;
  // The card dialog the caller's card opens in (timer 20); empty: the card is not shown.
  CallerCardOpener::Runner callerCard;
  LindroLogicObserver::LogicFactory logicFactory;
  // The data step's stores: cards, call log, recordings.
  std::function<void()> loadData;
  // The audio centre's notification window.
  std::function<void(platform::msgwin::WindowId)> setAudioNotifyWindow;
  // Local time for the date and time labels.
  std::function<QDateTime()> clock;
  // The local command listener (off in tests that run several dialogs).
  bool listenForLocalCommands = true;
  // The splash is not shown ("/hidesplash").
  bool hideSplash = false;
  // After the start-up steps.
  std::function<void()> programReady;
  // Once calls are taken (tells the service manager the program is up): the device is active, or
  // no adapter is open, or an open one did not become active within kReadyForCallsWaitMs.
  std::function<void()> readyForCalls;
  // Whether an adapter's driver is open, whose device may become active.
  std::function<bool()> adapterOpen;
  // The audio centre and the ring tones of the feature sounds; without them nothing sounds.
  std::function<LindroCenter*()> audioCenter;
  std::function<const RingToneLibrary*()> ringTones;
  // A page of the program folder in the user's language (FindLocalizedFile); without it the home
  // panel's advert view stays blank.
  std::function<PathBuffer(const std::wstring& name, const std::wstring& extension)> findLocalizedFile;
  // The recordings' events the unheard-memo lamp follows; null: the program's.
  RecordingEvents* recordingEvents = nullptr;
  // The phone-logic observer's call record keeper and the audio centre's device operations.
  CallRecordKeeperFactory callRecordKeeper;
  std::function<void()> createAudioDevices;
  std::function<void()> applyDeviceVolumes;
  std::function<void(bool musicMode)> selectDefaultDevices;
  // The recordings folder's free space of the disk warning; null: QueryFreeDiskSpace's.
  std::function<FreeDiskSpace()> freeDiskSpace;
  // The clock of the status texts' call and recording times (the system clock when null); the
  // keeper's clock.
  const Logic::IClock* callClock = nullptr;
  // The idle time of the idle timers; null: the session's (MakeSessionIdleSource).
  std::function<std::unique_ptr<platform::idle::IIdleSource>()> idleSource;
};

class CLindroDlg final : public QDialog, public IMainDialog, public IPasswordGatesHost, public IMainWindowPort {
 public:
  static constexpr int kTemplateId = 102;

  CLindroDlg(MainDialogServices services, Logic::Phone::Driver::IDeviceRegistry& registry);
  ~CLindroDlg() override;

  // IMainDialog
  int DoModal() override;
  void OnCommand(int32_t commandId) override;
  void OnEndSession(bool ending) override;
  void EndWithoutEventLoop() override;
  // IPasswordGatesHost
  std::wstring MainWindowTitle() const override;
  bool PasswordExitEnabled() const override;
  bool ConfirmExit(const std::wstring& reason) override;

  // What the window was given; tests change it after the window was made.
  MainDialogServices& services() { return services_; }

  // IMainWindowPort beyond the functions below that it shares (main_window_port.cpp).
  QWidget* Window() override { return this; }
  void RequestModuleSwitch(int code) override;
  std::optional<int32_t> TakeModuleSwitch(int code) override;
  std::unique_ptr<IModuleFrameHost> MakeModuleFrameHost() override;
  bool SmsStoreOn() const override { return switches_.smsStore; }
  bool EnsureCanDial() override;
  bool EnsurePhoneIdle() override;
  bool DialListNumber(const std::string& number, int32_t tag) override;
  bool DialExtensionNumber(const std::string& number) override;
  bool PostWantPlayStart() override;
  bool PostWantPlayStop() override;
  void ReloadPhoneLogicParameters() override;
  void SetBatchDialRun(IBatchDialPlayEnd* run) override;
  void OpenBatchDialTasks() override;
  bool BatchDialAvailable() const override;
  void PostOpenSettings(int page) override;
  boost::signals2::connection ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot) override;
  std::optional<std::wstring> ChooseFeatureSound(int featureKind, int previewVolume, QWidget* owner) override;
  std::unique_ptr<IMiniPlayerFace> MakeMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                  PlayerNoticeHandler notices) override;
  std::vector<std::wstring> SmsSignatures() const override { return smsSignatures_; }
  std::wstring ServiceWebAddress() const override;

  // Dialog initialisation: title, splash with the five steps, then the post-start timer.
  void OnInitDialog();
  // Shows or hides; a show before the start-up password check has passed hides.
  void ShowMainWindow(bool show, bool activate = true);
  void BringToFront();
  void RaiseWithoutActivating();
  void OpenSettingsDialog(int page) override;
  void ShowModule(int index) override;
  // The first enabled module, then the dial bar takes the focus.
  void ShowHomeModule() override;
  QWidget* EnsureModuleView(int index);
  void RegisterDialog(QWidget* window) override;
  void UnregisterDialog(QWidget* window) override;
  void CheckModuleMenuItem(int index);
  void FocusDialBar();
  void UpdateDateTimeLabels();
  void UpdateTitle();
  void SetSpeakerIndicator(bool on);
  void SetTooltip(int controlId, const std::wstring& text);
  void ShowHomePanel(bool show);
  // The home panel's logo, hidden when the panel showed during a call, shows again while Home is
  // shown.
  void ShowHomeLogo();
  // Recomputes the status texts and gives them to the status label and the caller displays.
  void UpdateStatusTexts();
  // Data protection: the button's command (1018), the button following the flag, and the idle
  // timers, return-to-home and lock (armed by the services step).
  void OnToggleDataProtection();
  void OnDataProtectionChanged();
  void StartIdleTimers();
  // Null before the services step.
  IdleLock* idleLock() const;
  // While the settings dialog runs.
  bool settingsDialogOpen() const { return settingsDialogOpen_ > 0; }
  // The account dialog (the user's profile) runs.
  bool accountDialogOpen() const;

  // Feature sounds, sound files into the line or the handset, and the audio centre's play end.
  // Without an audio centre nothing sounds and every answer is 0 or false.
  int32_t PlayFeatureSound(int32_t kind);
  bool StopFeatureSound(int32_t kind) override;
  PathBuffer GetFeatureSoundFile(int32_t kind) const;
  bool PlayFileIntoLine(const std::wstring& path) override;
  bool PlayFileToHandset(const std::wstring& path);
  void OnPlayEnd(IPlayer& player);
  FeatureSounds* featureSounds() const;
  // The device's unheard-memo lamp, then the status texts.
  void OnRecordingChanged();
  bool SendUnheardMemoSwitch();
  // The controls that depend on the device, and the phone-logic parameters.
  void UpdateDeviceControls();

  MainMessageWindow& messages();
  // The phone-logic observer and the dialog's face to it; null before the user-interface step,
  // and when the phone logic could not start.
  LindroLogicObserver* logicObserver() const;
  CLindroDlgFace& face() const;
  // Handset and line arbitration: every taker is called; the first non-zero answer wins.
  using SelfUsingStatus = ::SelfUsingStatus;
  SelfUsingStatusSignal OnSelfUsingStatus;
  // The incoming-call popup once the user-interface step built it, else null.
  IncomingCallDlg* incomingCallPopup() const;
  // A meeting call that the meeting button dialled runs; cleared when the line is idle again.
  bool meetingActive() const { return meetingActive_; }
  void SetMeetingActive(bool active) { meetingActive_ = active; }
  int currentModule() const { return currentModule_; }
  // The SMS module's switch: the fifth character of "ModuleButtons" is "1".
  bool smsModuleOn() const override;
  const FeatureSwitches& switches() const { return switches_; }
  // The drivers the window was given (the settings pages ask for the current device).
  Logic::Phone::Driver::IDeviceRegistry& deviceRegistry() const override { return registry_; }
  const std::vector<MenuItem>& systemMenu() const { return menu_; }
  const std::vector<std::wstring>& smsSignatures() const { return smsSignatures_; }
  const std::vector<QWidget*>& registeredDialogs() const;
  // The two shared image lists (20 x 20 and 15 x 16 icons), cut from the skin at start-up.
  const std::vector<QPixmap>& sharedImages() const override;
  const std::vector<QPixmap>& sharedImages2() const override;
  bool startupRan() const { return startupRan_; }
  QWidget* control(int id) const;
  SkinnedButton* moduleButton(int index) const;

  // Call controls and dialing (call_controls_dlg.cpp).
  // Dials a narrow number; a non-zero tag is the id of the card it was chosen from. False when
  // refused: nothing is dialled.
  bool DialNumber(const std::string& number, int32_t tag) override;
  void Redial();
  // The dial bar's character set, change notice and focus rules; then its row of buttons.
  void AttachDialBar(SkinnedEdit& bar);
  void LayoutDialBar();
  void OnMainCallButton();
  void OnRecordButton();
  void OnDialBarChange();
  bool IsPhoneBusy() override;
  bool IsFlashing() override;
  bool SpeakerHoldsLine() override;
  uint32_t AcceptedDials() override;
  void GiveUpFlashDial() override;
  void HangUpLine() override;
  bool DialWaitsForLine() override;
  bool DialWaitsBehindFlash() override;
  bool IsLineIdle();
  bool PostWantRecordingStart() override;
  bool PostWantRecordingStop() override;
  DialBarControls& dialBarControls();

  // Module views and switching.
  // The module buttons' and menu items' commands (module index 0-7): Home lays the dial bar out
  // again, Sms takes the new-SMS notice.
  void OnModuleButton(int module);
  void OnModuleHome();
  void OnModuleSms();
  // The SMS view's inbox (when the view exists), then the SMS module.
  void ShowSmsInbox();
  // A module view's side panels: its caller panel, logo and status label, its four navigation
  // buttons and its content area (ModuleDlgBase's frame layout calls this).
  void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* statusLabel,
                            const std::array<SkinnedButton*, 4>& buttons, QWidget* content);
  // The call history on its missed calls, when there are unseen ones.
  void ShowMissedCalls();
  // Ctrl+F: the cards module with its search field focused.
  void FindCard();
  // Arms the module-switch timer while a switch is pending; the timer's tick.
  void ArmModuleSwitch();
  void OnModuleSwitchTimer();
  // The active window is the main dialog, with its module views inside it.
  bool IsModuleWindowActive() const;
  // A request to switch modules once nothing holds it up (codes 100 cards, 101 SMS, 102
  // settings); the card is the one the cards module is to select.
  struct ModuleSwitchRequest {
    bool pending = false;
    int code = 0;
  };
  const ModuleSwitchRequest& moduleSwitch() const { return moduleSwitch_; }
  CardInfo& pendingCard() const { return *pendingCard_; }
  // SMS that came since the SMS module was last opened.
  int newSmsCount() const { return newSmsCount_; }
  void SetNewSmsCount(int count) { newSmsCount_ = count; }

  // Window behaviour: always on top, anti-disturb, music mode, the settings change.
  void SetAlwaysOnTop(bool on);
  // Flips sp_alwaysontop, tells the settings' listeners and marks the settings modified.
  void ToggleAlwaysOnTopSetting();
  void OnToggleAntiDisturb();
  void OnToggleMusicMode();
  bool antiDisturb() const;
  void OnSettingsChanged();
  // The system menu's commands (31000-32000), the menu button's popup and help (F1).
  void OnMenuCommand(int32_t id);
  void OnMenuButton();
  void OnHelpInfo();
  // The tray icon: added at start-up, removed at the end; the tray's clicks.
  void AddTrayIcon();
  void RemoveTrayIcon();
  void OnTrayClick(ITrayIcon::Click click);
  // Where there is no tray, hiding minimises.
  bool TrayAvailable() const;
  // The system clock was set (the clock watch tells it).
  void OnTimeChange();
  // The skin submenu and the tray menu are filled from the system menu; its actions run
  // OnMenuCommand.
  void FillSystemMenu(QMenu& menu);

  // SMS signatures (the manager runs in lindro_dlg_port.cpp).
  // Runs the signature manager over the list, over the window running modally (else this one);
  // OK replaces the list. True when it ended with OK.
  bool ShowSmsSignManager() override;
  void SetSmsSignatures(std::vector<std::wstring> signatures) { smsSignatures_ = std::move(signatures); }

  // The business assistant (lindro_dlg_business.cpp): the box of a due reminder (0x601, its copy
  // owned here), and the reminder thread, started by the user-interface step when the service
  // switch is on and stopped at shutdown. Until the assistant registers, no thread runs.
  void OnReminderDue(std::unique_ptr<MessagePayload> payload);
  void StartReminderThread();
  void StopReminderThread();

  // Showing and activation: the dialogs that follow the window, the dial bar's focus, the icon.
  // A dialog that is shown and hidden with the main window while it is open (the settings, account
  // and login dialogs); it is forgotten when destroyed. Its modal loop, if any, goes on meanwhile.
  void AttachOpenDialog(QWidget* dialog);
  void DetachOpenDialog(QWidget* dialog);
  // The window was shown or hidden by the program (not restored or minimised by the desktop).
  void OnShowWindow(bool show);
  void OnActivate(bool active);
  // The program's icon from the skin ("MainIcon", magenta left out); null when the skin has none.
  static QIcon ProgramIcon();

 private:
  void PopupMenu(QMenu& menu, QPoint globalPos) const;
  std::vector<QPointer<QWidget>> openDialogs_;

 public:
  // Screen number capture (lindro_dlg_capture.cpp): the switch after start-up, every settings
  // change and at shutdown; the capture switch's button (3004); the capture's two notices; a
  // capture at a screen point (false when refused). The capture is the Qt one unless the services
  // give one (tests: a fake).
  void SetScreenCapture(bool on);
  void OnToggleScreenCapture();
  void OnTextCaptured();
  void OnHotKey(int id);
  void CaptureAtCursor();
  bool CaptureAtPoint(QPoint point);
  bool screenCaptureOn() const;
  // The picker open now, else null.
  PhoneNumberCapturePicker* capturePicker() const;
  struct ScreenCaptureLinkDeleter {
    void operator()(ScreenCaptureLink* link) const;
  };

  // Network, server-message and update events; the SMS, account and remote-request glue
  // (lindro_dlg_network.cpp).
  void OnNetEvent(uintptr_t code, intptr_t value);
  void OnNetProgress(uintptr_t code, intptr_t value);
  void UpdateLoginLabel(bool notLoggedIn);
  // False at once while a login dialog is open; else whether it ended with OK.
  bool ShowLoginDialog(bool automatic);
  // The login dialog asked for by the user.
  void ShowLoginDialog() override;
  void SilentRelogin();
  void OnReconnectServer();
  uint32_t ReconnectInterval() const;
  void OnSmsSignOut();
  // The sender's card id, 0 for none. The notice counts the store's unread messages.
  void OnIncomingSms(uint32_t cardId);
  void OnDismissSmsNotice();
  // The SMS view's folder, when the view exists.
  void RefreshSmsFolder(int folder) override;
  int OnScheduledSmsStatus(int flag, const wchar_t* text);
  // 0 after the dialog, or the login result when not logged in.
  int ShowAccountDialog(QWidget* owner);
  static bool EnsureNetworkManager();
  void OnRemoteRequest(int kind, const std::wstring& text);
  // Null before the window's message handlers were installed.
  NetworkEventController* networkEvents() const;
  ISettingsAccountFace* settingsAccountFace() const;

 private:
  friend class CLindroDlgNetwork;
  void InstallNetworkHandlers();
  // Once the labels exist.
  void InstallNetworkLabelClicks();
  void RemoveNetworkHandlers();
  void LoadSmsStore();
  // The arrival's tone and the inbox refresh, then the round's timer.
  void RunSmsRound(uint32_t cardId);
  // The notice with the store's count of unread messages (empty for none).
  void ShowSmsNotice(size_t unread);
  // Once the labels exist: the Inbox's unread messages kept from the last run, unless the SMS
  // module is the one shown.
  void ShowStartupSmsNotice();
  void StartNetworkServices();
  void AfterSettingsDialogForNetwork();
  void StopNetworkServices();
  struct NetworkDeleter {
    void operator()(CLindroDlgNetwork* network) const;
  };
  std::unique_ptr<CLindroDlgNetwork, NetworkDeleter> network_;
  // The start's recipient-name pass over the SMS bodies while it runs.
  struct RecipientNamesDeleter {
    void operator()(RecipientNamePass* pass) const;
  };
  std::unique_ptr<RecipientNamePass, RecipientNamesDeleter> recipientNames_;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Neither Enter nor Escape ends the dialog: Enter minimises, Escape does nothing.
  void reject() override {}
  void accept() override { OnCommand(kCommandMinimize); }
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 public:
  // Ends the modal loop with the result; the window hides.
  void done(int result) override;

 private:
  friend class CLindroDlgImpl;
  friend class CLindroDlgFace;
  friend class ScreenCaptureLink;
  int CaptionBandHeight() const;
  QRect MenuArea() const;
  void RunPostStartChecks();
  // The ready mark, once: calls are taken (see MainDialogServices::readyForCalls).
  void TellReadyForCalls();
  void Shutdown();
  // The shutdown sequence's stops: the threads, screen capture, the network services and the phone
  // logic (a call in progress ended first). Once.
  void StopForEnd();
  void ShowSystemMenu(QPoint globalPos);

  MainDialogServices services_;
  bool meetingActive_ = false;
  ModuleSwitchRequest moduleSwitch_;
  int newSmsCount_ = 0;
  std::unique_ptr<ScreenCaptureLink, ScreenCaptureLinkDeleter> screenCapture_;
  Logic::Phone::Driver::IDeviceRegistry& registry_;
  std::vector<std::wstring> smsSignatures_;
  int64_t startTime_ = 0;
  int currentModule_ = 0;
  FeatureSwitches switches_;
  std::wstring moduleButtons_;
  std::array<CLabel*, 9> labels_{};
  QWidget* moduleFrame_ = nullptr;
  std::wstring dialText_;
  std::vector<MenuItem> menu_;
  bool startupRan_ = false;
  bool readyForCallsTold_ = false;
  int settingsDialogOpen_ = 0;
  bool shuttingDown_ = false;
  bool shutdownRan_ = false;
  int shutdownWaits_ = 0;
  // One incoming-SMS box at a time.
  bool incomingSmsBoxShowing_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
  QEventLoop* modalLoop_ = nullptr;
  // The thread's loop level inside DoModal's own loop (0 outside it): a deeper one is a box's.
  int mainLoopLevel_ = 0;
  std::unique_ptr<CardInfo> pendingCard_;
  std::unique_ptr<CLindroDlgImpl> impl_;
  // Call controls and dialing.
  friend class DialBarControls;
  std::unique_ptr<DialBarControls> dialBarControls_;
};

// The running main dialog, or null.
CLindroDlg* MainDialog();

// The program starts and stops the SMS store, the gateway and the server account with the
// window; without this (tests) they are left alone.
void InstallNetworkServices(WindowRegistry& windows);

// Handset and line arbitration for a taker: the current statuses first, then the connection at
// the end of the main dialog's signal (empty without a main dialog and its observer). The taker
// keeps it as a scoped connection.
boost::signals2::connection ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot);
void AnnounceSelfUsingStatusTo(const SelfUsingStatusSlot& slot);
