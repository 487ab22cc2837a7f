#pragma once
// What the program's features may ask of the main window. The main window implements it; a
// module view gets it when it is made, other dialogs reach the running window through
// MainWindowPort(). Nothing here names the window's own classes, so the features stand below it.
#include <QPixmap>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/main_dialog_face.h"
#include "shell/mini_player_face.h"

class IModuleFrameHost;
class QWidget;
namespace Logic::Phone::Driver {
class IDeviceRegistry;
}

// The main window's device-list change, posted to every registered dialog as Qt event
// QEvent::User + this.
inline constexpr int kDeviceListChangedEvent = 0x2420;

// Module-switch requests that wait until nothing holds them up.
inline constexpr int kSwitchToCards = 100;
inline constexpr int kSwitchToSms = 101;
inline constexpr int kSwitchToSettings = 102;

// A batch-dial run as the play end reaches it: its state, and the result for its current target.
class IBatchDialPlayEnd {
 public:
  virtual int32_t RunState() const = 0;
  virtual void ConfirmDialResult(int32_t result) = 0;

 protected:
  ~IBatchDialPlayEnd() = default;
};

class IMainWindowPort {
 public:
  // The window, as the parent of a feature's dialogs.
  virtual QWidget* Window() = 0;
  // A dialog that runs over the window is shown, hidden and closed with it while registered.
  virtual void RegisterDialog(QWidget* window) = 0;
  virtual void UnregisterDialog(QWidget* window) = 0;

  // Modules.
  virtual void ShowModule(int index) = 0;
  // The first enabled module, then the dial bar takes the focus.
  virtual void ShowHomeModule() = 0;
  virtual void OpenSettingsDialog(int page) = 0;
  // The settings at a page, from the window's own loop (WM_OPEN_SETTINGS posted to it).
  virtual void PostOpenSettings(int page) = 0;
  // Asks for a switch (kSwitchTo...) that runs once nothing holds it up.
  virtual void RequestModuleSwitch(int code) = 0;
  // Takes a pending switch of that code back: the card the cards module is to select (0: none),
  // or nothing when no such switch waits.
  virtual std::optional<int32_t> TakeModuleSwitch(int code) = 0;
  // A view's frame host: its side panels and switching; owned by the view.
  virtual std::unique_ptr<IModuleFrameHost> MakeModuleFrameHost() = 0;

  // What the window holds: the module switches, the two shared image lists (20 x 20 and 15 x 16
  // icons, cut from the skin at start-up) and the drivers.
  virtual bool smsModuleOn() const = 0;
  virtual bool SmsStoreOn() const = 0;
  virtual const std::vector<QPixmap>& sharedImages() const = 0;
  virtual const std::vector<QPixmap>& sharedImages2() const = 0;
  virtual Logic::Phone::Driver::IDeviceRegistry& deviceRegistry() const = 0;

  // Calls and the line. The dial operations answer false when refused: nothing is dialled.
  virtual bool EnsureCanDial() = 0;
  virtual bool EnsurePhoneIdle() = 0;
  // A non-zero tag is the id of the card the number was chosen from.
  virtual bool DialNumber(const std::string& number, int32_t tag) = 0;
  // A number from a list: the dial bar shows it first.
  virtual bool DialListNumber(const std::string& number, int32_t tag) = 0;
  virtual bool DialExtensionNumber(const std::string& number) = 0;
  virtual bool IsPhoneBusy() = 0;
  // The program's own hook flash is on its way (a dial on a line in use): the line it lets go of
  // comes back.
  virtual bool IsFlashing() = 0;
  // The adapter's speaker holds the line, alone or beside the handset.
  virtual bool SpeakerHoldsLine() = 0;
  // How many dials DialNumber has accepted so far (one that waits for the line counts when it is
  // accepted): a dial accepted after another's has the line.
  virtual uint32_t AcceptedDials() = 0;
  // The PC's dial is given up: a number still waiting for the program's own flash to end is not
  // dialled after it.
  virtual void GiveUpFlashDial() = 0;
  // The adapter lets go of the line as the call button would: a handset beside the speaker keeps
  // holding it, and the phone logic knows the line is the handset's alone.
  virtual void HangUpLine() = 0;
  // A dial accepted waits for the line to be free before it goes out.
  virtual bool DialWaitsForLine() = 0;
  // A dial accepted on the line in use waits for the dialler behind the flash that ends the call
  // on the line first.
  virtual bool DialWaitsBehindFlash() = 0;
  virtual bool PlayFileIntoLine(const std::wstring& path) = 0;
  virtual bool PostWantPlayStart() = 0;
  virtual bool PostWantPlayStop() = 0;
  virtual bool PostWantRecordingStart() = 0;
  virtual bool PostWantRecordingStop() = 0;
  virtual bool StopFeatureSound(int32_t kind) = 0;
  virtual void ReloadPhoneLogicParameters() = 0;
  // The batch-dial run while it runs (null when none), for the play end.
  virtual void SetBatchDialRun(IBatchDialPlayEnd* run) = 0;
  // The batch-dial task list (the dial bar's button), when the program has one; whether the
  // dial bar has that button.
  virtual void OpenBatchDialTasks() = 0;
  virtual bool BatchDialAvailable() const = 0;
  // Handset and line arbitration for a taker: the current statuses first, then the connection
  // at the end of the window's signal. The taker keeps it as a scoped connection.
  virtual boost::signals2::connection ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot) = 0;

  // Sounds and the player: a feature sound file chosen by the user (nothing on Cancel), and the
  // small player of a view (style 0 full, 1 compact) as a modeless child of parent.
  virtual std::optional<std::wstring> ChooseFeatureSound(int featureKind, int previewVolume, QWidget* owner) = 0;
  virtual std::unique_ptr<IMiniPlayerFace> MakeMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                          PlayerNoticeHandler notices) = 0;

  // SMS and the server.
  virtual std::vector<std::wstring> SmsSignatures() const = 0;
  // The signature manager over the window running modally; true when it ended with OK.
  virtual bool ShowSmsSignManager() = 0;
  virtual void ShowLoginDialog() = 0;
  // The SMS view's folder, when the view exists.
  virtual void RefreshSmsFolder(int folder) = 0;
  // The web-service page's address with the user's zone and the program's version.
  virtual std::wstring ServiceWebAddress() const = 0;

 protected:
  ~IMainWindowPort() = default;
};

// The running main window, or null.
IMainWindowPort* MainWindowPort();
// The window sets itself while it exists.
void SetMainWindowPort(IMainWindowPort* port);
