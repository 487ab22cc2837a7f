/*
 * Holds the main window's decisions on button looks, settings changes, menu commands, the tray
 * icon and clock changes, and leaves the acting to hosts and step callbacks. Menu ids are sorted
 * by range in RouteMenuCommand, and tray clicks enter through the callback that MainTray sets on
 * its icon. A right click takes two stages: OnClick arms a timer, and OnMenuTimer later opens the
 * menu.
 */
#include "mainwnd/rules/window_behaviour.h"

#include "app/language.h"

// The tooltip names what the next click will do, while the flag shows the present state.
FlagLook AlwaysOnTopLook(bool on) {
  return {on ? Translate("Disable always on top") : Translate("Enable always on top"),
          on ? L"Flag.Green" : L"Flag.Gray"};
}

std::wstring AntiDisturbTooltip(bool on) {
  return on ? Translate("Close the anti-disturb function") : Translate("Enable the anti-disturb function");
}

FlagLook SpeakerLook(bool on) {
  std::wstring text = Translate("Phone speak status: [%1%]");
  const std::wstring state = on ? Translate("Enabled") : Translate("Muted");
  // A translation without the placeholder is used unchanged; the 3 is the length of %1%.
  if (const size_t at = text.find(L"%1%"); at != std::wstring::npos) text.replace(at, 3, state);
  return {text, on ? L"Flag.SpkGreen" : L"Flag.SpkGray"};
}

// Steps left empty are skipped, so a caller can supply just those it has. Screen capture and data
// protection are passed true rather than a field of values.
void RunSettingsChanged(const SettingsChangedSteps& steps, const SettingsChangedValues& values) {
  if (steps.setAutorun) steps.setAutorun(values.autorun);
  if (steps.setScreenCapture) steps.setScreenCapture(true);
  if (steps.setAlwaysOnTop) steps.setAlwaysOnTop(values.alwaysOnTop);
  if (steps.setDataProtection) steps.setDataProtection(true);
  if (steps.layoutDialBar) steps.layoutDialBar();
  if (steps.reloadPhoneLogic) steps.reloadPhoneLogic();
  if (steps.checkSkin) steps.checkSkin(values.skinName);
}

// An index of -1 matches no skin item and so clears every mark in the skin range, submenus
// included.
void CheckSkinMenuItem(std::vector<MenuItem>& menu, int index) {
  for (MenuItem& item : menu) {
    if (!item.submenu.empty()) CheckSkinMenuItem(item.submenu, index);
    if (item.id >= kMenuSkinFirst && item.id < kMenuClose) item.checked = item.id - kMenuSkinFirst == index;
  }
}

void RouteMenuCommand(IMenuCommandHost& host, int32_t id) {
  if (id < kMenuCommandFirst || id > kMenuCommandLast) return;
  // Seven consecutive ids, handed on as modules 0 to 6.
  if (id >= kMenuModuleFirst && id <= kMenuModuleFirst + 6) {
    host.BringToFront();
    host.ShowModule(id - kMenuModuleFirst);
    return;
  }
  switch (id) {
    case kMenuClose:
      host.ConfirmExit();
      return;
    case kMenuFind:
      host.BringToFront();
      host.FindCard();
      return;
    case kMenuDialBar:
      host.BringToFront();
      host.ShowHomeModule();
      host.FocusDialBar();
      return;
    case kMenuSettings:
      host.OpenSettings();
      return;
    case kMenuHelp:
      host.ShowHelp();
      return;
    case kMenuAbout:
      host.OpenAboutPage();
      return;
    default:
      break;
  }
  if (id < kMenuSkinFirst) return;
  // Skin ids run on past the fixed items; only a skin that exists counts.
  const int index = id - kMenuSkinFirst;
  // The fixed commands have returned by now, so what remains is a possible skin id. With 3 skins,
  // index 2 is selected and index 3 does nothing.
  if (index >= host.SkinCount()) return;
  host.BringToFront();
  host.SelectSkin(index);
}

MainTray::MainTray(ITrayIcon& icon, ITrayHost& host) : icon_(icon), host_(host) {
  // The callback holds this, so it is valid only while this object lives.
  icon_.clicked = [this](ITrayIcon::Click click) { OnClick(click); };
}

std::wstring MainTray::Tip(const std::wstring& text) { return text.substr(0, kTrayTipMax); }

void MainTray::Add(const std::wstring& windowText) {
  icon_.Add(L"");
  icon_.Modify(Tip(windowText));
  added_ = true;
}

// The flag makes a repeated Remove, or one without an Add, do nothing.
void MainTray::Remove() {
  if (!added_) return;
  icon_.Remove();
  added_ = false;
}

// Any click other than a right one toggles the window. When it comes back during a call or with
// unseen missed calls, the home module is shown as well.
void MainTray::OnClick(ITrayIcon::Click click) {
  if (click == ITrayIcon::Click::kRight) {
    host_.ArmTimer(kTimerTrayMenu, kTrayMenuDelayMs);
    return;
  }
  if (host_.WindowVisible()) {
    host_.HideWindow();
    return;
  }
  host_.RaiseWithoutActivating();
  if (host_.PhoneBusy() || host_.UnseenMissedCalls()) host_.ShowHomeModule();
}

void MainTray::OnMenuTimer() { host_.ShowTrayMenu(); }

// Just the reminders depend on serviceOn; the other two steps run whenever they are supplied.
void RunTimeChange(const TimeChangeSteps& steps, bool serviceOn) {
  if (steps.syncDeviceClock) steps.syncDeviceClock();
  if (serviceOn && steps.resetReminders) steps.resetReminders();
  if (steps.clearAdvertStamps) steps.clearAdvertStamps();
}
