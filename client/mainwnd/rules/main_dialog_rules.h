#pragma once
// The main dialog's decisions without its window: the installation's switches, the module
// buttons and their places, the system menu, the start-up steps under the splash, the checks
// after start-up, the settings dialog's validate-or-exit loop and the exit question. The dialog
// supplies the hosts; the tests supply recording ones.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths/damaged_files.h"

class FuncCfgFile;

inline constexpr int kModuleCount = 8;
inline constexpr int kModuleHome = 0;
inline constexpr int kModuleSettings = 7;

// The seven flags read at start-up.
struct FeatureSwitches {
  bool textCapture = true;
  bool vipFakeBusy = false;
  bool smsStore = true;
  bool encrypt = false;
  bool service = true;
  bool autoBackup = true;
  bool passwordExit = false;
};
FeatureSwitches ReadFeatureSwitches(const FuncCfgFile& cfg);

// [Functions] "ModuleButtons", cut to its first 8 characters.
std::wstring ReadModuleButtons(const FuncCfgFile& cfg);
// Character `index` is '1'; a position past the end never counts.
bool IsModuleOn(const std::wstring& buttons, int index);
// The first module that is on, 0 when none is.
int FirstEnabledModule(const std::wstring& buttons);

// Where a module button sits on the main window.
struct ModuleButtonPlace {
  int module = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool shown = false;
};
// Button 0 at (6, 544) shown when Home is on; the other enabled modules from the right, step 105
// for fewer than five of them, else 90, the last at x = 702. Modules that are off are left out.
std::vector<ModuleButtonPlace> PlaceModuleButtons(const std::wstring& buttons);

// The system menu as data; the dialog turns it into a QMenu.
inline constexpr int32_t kMenuModuleFirst = 31000;  // + module index (0-6)
inline constexpr int32_t kMenuSkinFirst = 31020;    // + skin position
inline constexpr int32_t kMenuClose = 31100;
inline constexpr int32_t kMenuFind = 31101;
inline constexpr int32_t kMenuDialBar = 31102;
inline constexpr int32_t kMenuSettings = 31103;
inline constexpr int32_t kMenuHelp = 31104;
inline constexpr int32_t kMenuAbout = 31105;

struct MenuItem {
  int32_t id = 0;  // 0 for a separator and the skin popup
  std::wstring text;
  bool separator = false;
  bool checked = false;
  bool grayed = false;
  bool isDefault = false;
  std::vector<MenuItem> submenu;
};

struct SystemMenuInputs {
  std::wstring moduleButtons;
  // Display titles of the installed skins in order, and the position of the current one (-1: none).
  std::vector<std::wstring> skinTitles;
  int currentSkin = -1;
  bool helpFileExists = false;
  // Whether the module's view can be shown now; a module without one is greyed.
  std::function<bool(int)> viewAvailable;
};
std::vector<MenuItem> BuildSystemMenu(const SystemMenuInputs& in);
// Unchecks the module items 31000-31006 and checks 31000 + index.
void CheckModuleMenuItem(std::vector<MenuItem>& menu, int index);
const MenuItem* FindMenuItem(const std::vector<MenuItem>& menu, int32_t id);

// The splash as the step runner sees it.
class IStartupSplash {
 public:
  virtual ~IStartupSplash() = default;
  // Before step `step` (0-4): its text, the position step + 1 of 5, redrawn at once.
  virtual void SetStep(int step, const std::wstring& text) = 0;
};
inline constexpr int kStartupStepCount = 5;
using StartupSteps = std::array<std::function<void()>, kStartupStepCount>;
// The translated text of each step, then the step, one after the other.
void RunStartupSteps(IStartupSplash& splash, const StartupSteps& steps);
std::wstring StartupStepText(int step);

// What the checks after start-up need of the program.
class IPostStartHost {
 public:
  virtual ~IPostStartHost() = default;
  virtual bool AutoBackupSetting() = 0;  // sp_autodatabackup
  virtual void AutoBackup() = 0;
  virtual int32_t UpdateFlag() = 0;      // [Version] "UpdateFlag" of the per-user Version.ini
  // Asks "update now?"; true on OK.
  virtual bool AskUpdate(const std::wstring& text, const std::wstring& caption) = 0;
  // Offers the downloaded package; never starts a program.
  virtual void OfferUpdate() = 0;
  virtual bool StartupPasswordCheck() = 0;
  virtual bool HideOnStart() = 0;        // sp_hideonstart
  virtual void ShowMainWindow() = 0;
  virtual std::wstring ValidateNationArea() = 0;
  virtual void ShowNotice(const std::wstring& text, const std::wstring& caption) = 0;
  virtual void ShowModule(int module) = 0;
  // The data files that read with damage and were not told yet (each is handed out once).
  virtual std::vector<platform::paths::DamagedFile> TakeDamagedFiles() = 0;
};
void RunPostStartChecks(IPostStartHost& host, const FeatureSwitches& switches);
// What was read of a damaged file, said by the data it holds: "N calls were read".
std::wstring DamagedFileReadText(const platform::paths::DamagedFileRead& read);
// The one notice of the damaged data files: each file, what was read of it and the second name
// that keeps (or will keep) its original.
std::wstring DamagedFilesNotice(const std::vector<platform::paths::DamagedFile>& files);

// What the settings dialog's loop needs.
class ISettingsDialogHost {
 public:
  virtual ~ISettingsDialogHost() = default;
  virtual std::string AreaCode() = 0;    // sp_localcode
  virtual std::string NationCode() = 0;  // sp_ationcode
  // Runs the settings dialog at the page; true when it ended with OK.
  virtual bool RunSettingsDialog(int page) = 0;
  virtual std::wstring ValidateNationArea() = 0;
  // True when the user confirmed leaving the program.
  virtual bool ConfirmExit(const std::wstring& reason) = 0;
  virtual void MarkSettingsModified() = 0;
  virtual void SyncDeviceClock() = 0;
  virtual void RebuildCardIndex() = 0;
  // Clears the account page, the network manager's second window, takes the account dialogs back.
  virtual void AfterSettingsDialog() = 0;
};
// False when the user chose to leave the program.
bool RunSettingsDialogLoop(ISettingsDialogHost& host, int page);

// What the exit question needs.
class IExitHost {
 public:
  virtual ~IExitHost() = default;
  virtual bool ExitProtected() = 0;
  // The exit password under the caption "Exit"; true when given.
  virtual bool CheckExitPassword() = 0;
  // OK/Cancel, warning icon, Cancel the default; true on OK.
  virtual bool AskOkCancel(const std::wstring& text, const std::wstring& caption) = 0;
  // Arms the shutdown timer, which shuts the program down.
  virtual void ArmShutdown() = 0;
};
// The reason, a line break when there is one, and "Are you sure to exit?".
std::wstring ExitQuestion(const std::wstring& reason);
bool ConfirmExit(IExitHost& host, const std::wstring& reason);

// The main window's title: the program's title, followed by "(" + model + ")" when the device has a
// model name.
std::wstring MainWindowTitle(const std::wstring& programTitle, const std::wstring& modelName);

// The date label ("%d-%d-%d\n%s" translated, year, month 1-12, day, translated weekday 0 Sunday)
// and the time label ("%02d:%02d:%02d").
std::wstring DateLabelText(int year, int month, int day, int weekday);
std::wstring TimeLabelText(int hour, int minute, int second);
