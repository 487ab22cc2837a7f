#include "mainwnd/module_switching.h"

#include <cstdio>

#include "mainwnd/rules/main_dialog_rules.h"
#include "platform/codepage/codepage.h"

int NthEnabledModule(const std::wstring& moduleButtons, int n) {
  if (n < 0) return -1;
  for (int module = 0; module < kModuleCount; ++module)
    if (IsModuleOn(moduleButtons, module) && n-- == 0) return module;
  return -1;
}

int ModulePanelSlot(int module) { return module >= 1 && module <= 3 ? module - 1 : -1; }

ModulePanelPlaces PlaceModulePanels(int slot, bool busy) {
  constexpr int kX = 2, kWidth = 151, kButtonHeight = 27, kStep = 28, kTop = 42, kBottomButton = 370;
  ModulePanelPlaces places;
  places.logo = QRect(kX, 398, kWidth, 116);
  places.callerPanel = places.logo;
  places.callerPanelShown = busy;
  places.statusLabel = QRect(8, places.logo.height() - 30, places.logo.width() - 8, 30);
  for (int i = 0; i <= slot && i < 4; ++i)
    places.buttons[static_cast<size_t>(i)] = QRect(kX, kTop + kStep * i, kWidth, kButtonHeight);
  for (int i = 3; i > slot; --i)
    places.buttons[static_cast<size_t>(i)] = QRect(kX, kBottomButton - kStep * (3 - i), kWidth, kButtonHeight);
  const int top = kTop + kStep * slot + kButtonHeight + 13;
  const int bottom = slot >= 3 ? 397 : places.buttons[static_cast<size_t>(slot + 1)].y() - 2;
  places.content = QRect(3, top, 149, bottom - top);
  return places;
}

ModuleSwitchStep NextModuleSwitchStep(bool pending, int code, int openCardViews) {
  if (!pending) return code == 0 ? ModuleSwitchStep::kKillTimer : ModuleSwitchStep::kKeepWaiting;
  switch (code) {
    case kSwitchToCards:
      return openCardViews > 0 ? ModuleSwitchStep::kKeepWaiting : ModuleSwitchStep::kShowCards;
    case kSwitchToSms:
      return ModuleSwitchStep::kShowSms;
    case kSwitchToSettings:
      return ModuleSwitchStep::kOpenSettings;
    default:
      return ModuleSwitchStep::kKeepWaiting;
  }
}

namespace {

// Everything but the unreserved characters of an address goes as %XX of its UTF-8 bytes.
std::wstring PercentEncoded(const std::wstring& text) {
  const std::string bytes = platform::codepage::ToNarrow(text, platform::codepage::kUtf8);
  std::wstring out;
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<wchar_t>(c);
    } else {
      wchar_t hex[4];
      std::swprintf(hex, 4, L"%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::wstring WebServiceAddress(const std::wstring& link, const std::wstring& zoneQuery, const std::wstring& version) {
  std::wstring address = link.empty() ? L"about:blank" : link;
  address += zoneQuery;
  // The value is read into a buffer of 2048 characters.
  const std::wstring value = version.substr(0, 2047);
  const size_t blank = value.find(L' ');
  if (blank != std::wstring::npos) address += L"&series=" + PercentEncoded(value.substr(0, blank));
  return address;
}
