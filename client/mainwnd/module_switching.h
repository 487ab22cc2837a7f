#pragma once
// The module switching's decisions without windows: which module an Alt+n key means, where a
// module view's side panels go, what the pending module-switch request does on its timer, and the
// web-service page's address.
#include <QRect>

#include <array>
#include <string>

#include "shell/main_window_port.h"

// The main dialog's module-switch timer: the pending module-switch request, every 10 ms while
// armed.
inline constexpr uintptr_t kTimerModuleSwitch = 10;
inline constexpr int kModuleSwitchPeriodMs = 10;

// The module the n-th (from 0) enabled module is, counting the '1' characters of ModuleButtons,
// Settings included; -1 when fewer modules are enabled.
int NthEnabledModule(const std::wstring& moduleButtons, int n);

// The slot of a module view's side panels: 0 cards, 1 call history, 2 recordings; -1 for the
// other modules.
int ModulePanelSlot(int module);

// Where the main window puts a view's side panels, in the view's client coordinates (the status
// label's in the logo's).
struct ModulePanelPlaces {
  QRect logo;
  QRect statusLabel;
  QRect callerPanel;
  bool callerPanelShown = false;  // the logo is shown otherwise
  std::array<QRect, 4> buttons;
  QRect content;
};
ModulePanelPlaces PlaceModulePanels(int slot, bool busy);

// What the module-switch timer does with the request.
enum class ModuleSwitchStep { kKillTimer, kKeepWaiting, kShowCards, kShowSms, kOpenSettings };
ModuleSwitchStep NextModuleSwitchStep(bool pending, int code, int openCardViews);

// The web-service page's address: the link ("about:blank" when empty), the zone query, and when
// the version text holds a blank "&series=" with the text before the first blank, percent-encoded.
std::wstring WebServiceAddress(const std::wstring& link, const std::wstring& zoneQuery, const std::wstring& version);
