#pragma once
// The base of the system settings dialog's pages: a skinned page that Load fills from the live
// settings record and Apply writes back into it. Enter inside a page closes nothing; Escape goes
// to the dialog.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "logic/driver/device.h"
#include "mainwnd/rules/main_dialog_rules.h"
#include "mainwnd/rules/set_page_rules.h"
#include "shell/main_dialog_face.h"
#include "ui/skinned_dialog.h"

class QToolButton;
class IMainWindowPort;
class LindroCenter;
class RingToneLibrary;

// The page that shows the server account's state; the main window tells it of a login change.
class ISettingsAccountPage {
 public:
  // The two account buttons from the account's state.
  virtual void UpdateAccountButtons() = 0;

 protected:
  ~ISettingsAccountPage() = default;
};

// What the "Telecom Service" page needs of the main window's server account.
class ISettingsAccountFace {
 public:
  virtual ~ISettingsAccountFace() = default;
  virtual bool IsConnected() = 0;
  // Logged in (a login result of 0).
  virtual bool IsLoggedIn() = 0;
  virtual bool HoldsUserInformation() = 0;
  // The login dialog for a manual login; whether it ended with OK.
  virtual bool ShowManualLogin() = 0;
  // Log in again silently after a reconnect.
  virtual void SetSilentRelogin() = 0;
  virtual void ShowAccountProfile(QWidget* owner) = 0;
  virtual bool IsLineIdle() = 0;
  // The page the main window keeps current while it is open; null when it goes.
  virtual void SetAccountPage(ISettingsAccountPage* page) = 0;
};

// What the pages learn of the running program when the dialog makes them.
struct SettingsDialogContext {
  FeatureSwitches switches;
  // The capability record of the current device; none: a device without capabilities.
  std::function<Logic::Phone::Driver::DeviceCapability()> deviceCapability;
  // Pages that follow device changes register with the window here; may be null. The window is
  // the port itself (its Window() is the port's object).
  IMainWindowPort* mainWindow = nullptr;
  // Opens the music chooser of a feature kind (previewing at volumePercent) over owner: the chosen
  // sound, nothing on Cancel. Null: no chooser; the pages' "More" buttons then do nothing.
  std::function<std::optional<std::wstring>(int kind, int volumePercent, QWidget* owner)> chooseSound;
  // The server account for the "Telecom Service" page; null: no connection (its buttons stay
  // disabled).
  ISettingsAccountFace* account = nullptr;
  // The "Voice and Rings" page's ring preview: the phone logic's play requests, the handset
  // arbitration and the audio centre; empty or null: no preview.
  std::function<bool()> wantPlayStart;
  std::function<void()> wantPlayStop;
  std::function<boost::signals2::connection(const SelfUsingStatusSlot&)> connectStatus;
  LindroCenter* audioCenter = nullptr;
  // Where sound names become files; null: the program's ring tones.
  RingToneLibrary* ringTones = nullptr;
  // The data-access password for a protected operation (true: granted); empty: always granted.
  std::function<bool(int operation, QWidget* parent)> checkAccess;
  // Whether the phone is in use now (backup and restore wait for it); null: never.
  std::function<bool()> phoneBusy;
  // The change-password dialog (title, stored password, owner): the new password, nothing on
  // Cancel. Null: CGenPWModifyDlg.
  std::function<std::optional<std::wstring>(const std::wstring& title, const std::wstring& stored, QWidget* owner)>
      changePassword;
  // The data-access points' list over the bytes; true on OK. Null: CDataProtectSettingDlg.
  std::function<bool(uint8_t* flags, bool passwordExit, QWidget* owner)> editAccessPoints;
};

class CSetPage : public SkinnedDialog, public ISettingsPage {
 public:
  explicit CSetPage(int templateId);
  ~CSetPage() override;

  // The dialog whose rules hold the record while it is open; null outside a dialog.
  void AttachController(SettingsDialogController* controller) { controller_ = controller; }
  // For what a page writes into the record at once (not waiting for OK): through the dialog, so
  // that a Cancel after a Reset keeps it; without a dialog into the live record alone.
  void WriteSettingsNow(const std::function<void(SettingsRecord&)>& change);

  void accept() override {}

 protected:
  void OnInitDialog() override;
  // Enter inside a page closes nothing.
  void keyPressEvent(QKeyEvent* event) override;

  // The exchange of a control's text into a member, as the class library did it: false, with the
  // library's message and the focus on the control, when the text is no unsigned 32-bit number
  // or is longer than maxChars.
  bool ExchangeNumber(QWidget* control, const QString& text, uint32_t& value);
  bool ExchangeText(QWidget* control, const QString& text, int maxChars, std::wstring& value);

  // Puts a control of the page at its place, with its control id (-1: none).
  template <typename Control>
  static Control* Place(Control* control, int id, int x, int y, int width, int height = 20) {
    if (id >= 0) SetControlId(control, id);
    control->setGeometry(x, y, width, height);
    return control;
  }

  // Registers the page with the main window (null: none), which then tells it of device changes;
  // the page is taken out again when it goes.
  void RegisterWithMainWindow(IMainWindowPort* window);

 private:
  SettingsDialogController* controller_ = nullptr;
  QPointer<QWidget> registeredWith_;
};

// The up-down control beside a number edit: the up arrow reports a delta of -1, the down arrow +1.
class UpDownControl : public QWidget {
 public:
  UpDownControl(QWidget* parent, std::function<void(int)> onDelta);
  QToolButton* up() const { return up_; }
  QToolButton* down() const { return down_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};
