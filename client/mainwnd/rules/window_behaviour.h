#pragma once
// The main window's behaviour outside calls, without its window: the flag buttons' looks, the
// steps after a settings change, the system menu's commands and the tray icon's clicks. The
// dialog supplies the hosts; the tests supply recording ones.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mainwnd/rules/main_dialog_rules.h"

inline constexpr int32_t kCommandAlwaysOnTop = 1004;
inline constexpr int32_t kCommandAntiDisturb = 1045;
inline constexpr int32_t kCommandMusicMode = 1110;
inline constexpr int32_t kCommandMenuButton = 1417;
inline constexpr int32_t kCommandOpenSettings = 1111;
inline constexpr int32_t kMenuCommandFirst = 31000;
inline constexpr int32_t kMenuCommandLast = 32000;
// The tray-menu timer shows the menu shortly after the right click.
inline constexpr uintptr_t kTimerTrayMenu = 7;
inline constexpr uint32_t kTrayMenuDelayMs = 100;
// The longest tray tip, in characters.
inline constexpr size_t kTrayTipMax = 127;

// A flag button's tooltip (translated) and skin image.
struct FlagLook {
  std::wstring tooltip;
  std::wstring image;
};
FlagLook AlwaysOnTopLook(bool on);
// Anti-disturb's tooltip once the flag is as given.
std::wstring AntiDisturbTooltip(bool on);
// "Phone speak status: [%1%]" with "Enabled" or "Muted", and the speaker's image.
FlagLook SpeakerLook(bool on);

// The steps after a settings change, in this order; empty ones are skipped.
struct SettingsChangedSteps {
  std::function<void(bool)> setAutorun;
  std::function<void(bool)> setScreenCapture;
  std::function<void(bool)> setAlwaysOnTop;
  std::function<void(bool)> setDataProtection;
  std::function<void()> layoutDialBar;
  std::function<void()> reloadPhoneLogic;
  std::function<void(const std::wstring& skinName)> checkSkin;
};
struct SettingsChangedValues {
  bool autorun = false;
  bool alwaysOnTop = false;
  std::wstring skinName;
};
// Every change switches data protection on and re-applies screen capture.
void RunSettingsChanged(const SettingsChangedSteps& steps, const SettingsChangedValues& values);

// The skin items of the system menu's submenu: the one at `index` checked, the others not.
void CheckSkinMenuItem(std::vector<MenuItem>& menu, int index);

// What the system menu's commands reach.
class IMenuCommandHost {
 public:
  virtual ~IMenuCommandHost() = default;
  virtual void BringToFront() = 0;
  virtual void ShowModule(int module) = 0;
  virtual int SkinCount() = 0;
  // sp_skinname = the skin at the position, settings changed and marked modified.
  virtual void SelectSkin(int index) = 0;
  virtual void ConfirmExit() = 0;
  // The cards module with its search field focused.
  virtual void FindCard() = 0;
  virtual void ShowHomeModule() = 0;
  virtual void FocusDialBar() = 0;
  virtual void OpenSettings() = 0;
  virtual void ShowHelp() = 0;
  virtual void OpenAboutPage() = 0;
};
// Ids 31000-32000; others do nothing.
void RouteMenuCommand(IMenuCommandHost& host, int32_t id);

// The tray icon as the main window uses it; the program's lives on the desktop's tray.
class ITrayIcon {
 public:
  enum class Click { kLeft, kRight };
  virtual ~ITrayIcon() = default;
  // False where the desktop has no tray.
  virtual bool Available() const = 0;
  virtual void Add(const std::wstring& tip) = 0;
  virtual void Modify(const std::wstring& tip) = 0;
  virtual void Remove() = 0;
  // Told of each click; set by the owner.
  std::function<void(Click)> clicked;
};

// What the tray's clicks reach of the window.
class ITrayHost {
 public:
  virtual ~ITrayHost() = default;
  virtual bool WindowVisible() = 0;
  virtual void HideWindow() = 0;
  virtual void RaiseWithoutActivating() = 0;
  virtual bool PhoneBusy() = 0;
  virtual bool UnseenMissedCalls() = 0;
  virtual void ShowHomeModule() = 0;
  virtual void ArmTimer(uintptr_t id, uint32_t milliseconds) = 0;
  virtual void ShowTrayMenu() = 0;
};

// The tray icon of the main window: added at start-up and again when the tray comes back,
// removed with the window.
class MainTray {
 public:
  MainTray(ITrayIcon& icon, ITrayHost& host);
  // The tip cut to the tray's limit.
  static std::wstring Tip(const std::wstring& text);
  // Added with an empty tip, then given the window's text.
  void Add(const std::wstring& windowText);
  void Remove();
  bool added() const { return added_; }
  void OnClick(ITrayIcon::Click click);
  // The tray-menu timer's expiry.
  void OnMenuTimer();

 private:
  ITrayIcon& icon_;
  ITrayHost& host_;
  bool added_ = false;
};

// Hiding the window where no tray brings it back minimises it instead.
enum class HideKind { kHide, kMinimise };
inline HideKind HideKindFor(bool trayAvailable) { return trayAvailable ? HideKind::kHide : HideKind::kMinimise; }

// After the system clock was set: the adapter's clock, then (with the service module on) the
// reminders made due again, then the adverts' first stamp cleared. Empty steps are skipped.
struct TimeChangeSteps {
  std::function<void()> syncDeviceClock;
  std::function<void()> resetReminders;
  std::function<void()> clearAdvertStamps;
};
void RunTimeChange(const TimeChangeSteps& steps, bool serviceOn);
