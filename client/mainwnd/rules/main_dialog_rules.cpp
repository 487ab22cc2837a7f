/*
 * Holds the main window's decisions as plain functions that return data or call a host interface.
 * The module-button string, one character per module, feeds the switches, the button places and
 * the system menu, all through IsModuleOn. Start-up runs the splash steps and then the checks,
 * where a failed password ends everything after it. The settings loop and the exit question tell
 * their caller by a bool whether to go on, and the host does the actual work in each case.
 */
#include "mainwnd/rules/main_dialog_rules.h"

#include <cstdio>

#include "app/funccfg.h"
#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "ui/layout/list_pager.h"

FeatureSwitches ReadFeatureSwitches(const FuncCfgFile& cfg) {
  FeatureSwitches switches;
  switches.textCapture = cfg.EnableTextCapture();
  switches.vipFakeBusy = cfg.EnableVipFakeBusy();
  // Has no flag of its own: it is on when the fifth module button (index 4) is.
  switches.smsStore = IsModuleOn(ReadModuleButtons(cfg), 4);
  switches.encrypt = cfg.EnableEncrypt();
  switches.service = cfg.EnableService();
  switches.autoBackup = cfg.EnableAutoBackup();
  switches.passwordExit = cfg.EnablePasswordExit();
  return switches;
}

// Position 0 is valid even for an empty string, so substr does not throw; a shorter setting stays
// short and its absent modules count as off.
std::wstring ReadModuleButtons(const FuncCfgFile& cfg) { return cfg.ModuleButtons().substr(0, kModuleCount); }

bool IsModuleOn(const std::wstring& buttons, int index) {
  // The range tests come before the subscript, so a negative index or a short string gives false
  // instead of reading outside it.
  return index >= 0 && index < kModuleCount && static_cast<size_t>(index) < buttons.size() && buttons[index] == L'1';
}

int FirstEnabledModule(const std::wstring& buttons) {
  for (int i = 0; i < kModuleCount; ++i)
    if (IsModuleOn(buttons, i)) return i;
  // The same answer as for Home being on, so a caller cannot tell from it that no module is on.
  return 0;
}

std::vector<ModuleButtonPlace> PlaceModuleButtons(const std::wstring& buttons) {
  constexpr int kY = 544, kWidth = 90, kHeight = 54, kLastX = 702;
  std::vector<ModuleButtonPlace> places;
  if (IsModuleOn(buttons, 0)) places.push_back({0, 6, kY, kWidth, kHeight, true});
  std::vector<int> others;
  for (int i = 1; i < kModuleCount; ++i)
    if (IsModuleOn(buttons, i)) others.push_back(i);
  const int n = static_cast<int>(others.size());
  const int step = n < 5 ? 105 : 90;
  // Starts far enough left for the last button to land on 702. Four others: 702 - 3 * 105 = 387,
  // then 492, 597 and 702. Seven others: 702 - 6 * 90 = 162, clear of button 0, which ends at 96;
  // a step of 105 would start them at 72 and overlap it.
  int x = kLastX - (n - 1) * step;
  for (int module : others) {
    places.push_back({module, x, kY, kWidth, kHeight, true});
    x += step;
  }
  return places;
}

namespace {

MenuItem Item(int32_t id, const std::wstring& text) {
  MenuItem item;
  item.id = id;
  item.text = text;
  return item;
}

MenuItem Separator() {
  MenuItem item;
  item.separator = true;
  return item;
}

// The tenth entry gets Alt+0.
std::wstring AltSuffix(int k) { return L"\tAlt+" + std::to_wstring(k % 10); }

}  // namespace

std::vector<MenuItem> BuildSystemMenu(const SystemMenuInputs& in) {
  static constexpr TextId kModuleNames[] = {
      MessageId("Ho&me"), MessageId("Card &Book"), MessageId("Call His&tory"), MessageId("&Recording"),
      MessageId("S&ms"),  MessageId("Ser&vice"),   MessageId("Net&work")};
  std::vector<MenuItem> menu;
  // Counts the entries shown, not the module indexes, so shortcuts have no gaps. With only modules
  // 0 and 2 on they get Alt+1 and Alt+2, and the settings Alt+3, while the ids still follow the
  // module index.
  int k = 0;
  // Stops before module 7, the settings, which has its own entry further down whatever its switch
  // says.
  for (int j = 0; j < 7; ++j) {
    if (!IsModuleOn(in.moduleButtons, j)) continue;
    ++k;
    std::wstring text = Translate(kModuleNames[j]);
    if (k <= 10) text += AltSuffix(k);
    MenuItem item = Item(kMenuModuleFirst + j, text);
    // Without a viewAvailable callback nothing is greyed.
    item.grayed = in.viewAvailable && !in.viewAvailable(j);
    menu.push_back(item);
  }
  MenuItem skins = Item(0, Translate("S&kin"));
  for (size_t i = 0; i < in.skinTitles.size(); ++i) {
    MenuItem skin = Item(kMenuSkinFirst + static_cast<int32_t>(i), in.skinTitles[i]);
    // Compared as int, so a currentSkin of -1 matches no position and leaves every skin unchecked.
    skin.checked = static_cast<int>(i) == in.currentSkin;
    skins.submenu.push_back(skin);
  }
  menu.push_back(skins);
  menu.push_back(Item(kMenuFind, Translate("&Find\tCtrl+F")));
  menu.push_back(Item(kMenuDialBar, Translate("&Dial Bar\tAlt+D")));
  menu.push_back(Separator());
  // The settings take the number after the last module shown.
  ++k;
  std::wstring settings = Translate("&Settings ...");
  if (k <= 10) settings += AltSuffix(k);
  MenuItem settingsItem = Item(kMenuSettings, settings);
  settingsItem.grayed = in.viewAvailable && !in.viewAvailable(kModuleSettings);
  menu.push_back(settingsItem);
  if (in.helpFileExists) menu.push_back(Item(kMenuHelp, Translate("&Help\tF1")));
  menu.push_back(Item(kMenuAbout, Translate("&About ...")));
  menu.push_back(Separator());
  MenuItem close = Item(kMenuClose, Translate("&Close\tAlt+F4"));
  close.isDefault = true;
  menu.push_back(close);
  return menu;
}

void CheckModuleMenuItem(std::vector<MenuItem>& menu, int index) {
  for (MenuItem& item : menu) {
    // Clearing the whole module range keeps at most one module checked. An index of 7 gives 31007,
    // an id BuildSystemMenu does not use, so all modules end up unchecked. Submenus are not
    // visited.
    if (item.id >= kMenuModuleFirst && item.id <= kMenuModuleFirst + 6) item.checked = false;
    if (item.id == kMenuModuleFirst + index) item.checked = true;
  }
}

const MenuItem* FindMenuItem(const std::vector<MenuItem>& menu, int32_t id) {
  for (const MenuItem& item : menu) {
    // Id 0 never matches, since separators and the skin popup share it. The pointer goes into the
    // given menu and is valid only while that menu is unchanged.
    if (!item.separator && item.id == id && id != 0) return &item;
    if (const MenuItem* inner = FindMenuItem(item.submenu, id)) return inner;
  }
  return nullptr;
}

std::wstring StartupStepText(int step) {
  static constexpr TextId kTexts[kStartupStepCount] = {
      MessageId("Loading Config ..."), MessageId("Loading Data ..."), MessageId("Initializing User Interface ..."),
      MessageId("Initializing Hardware Driver ..."), MessageId("Starting Services ...")};
  return step >= 0 && step < kStartupStepCount ? Translate(kTexts[step]) : std::wstring();
}

void RunStartupSteps(IStartupSplash& splash, const StartupSteps& steps) {
  for (int i = 0; i < kStartupStepCount; ++i) {
    // Set before the step runs, so the splash names the work in progress while a long step holds
    // it up.
    splash.SetStep(i, StartupStepText(i));
    // Calling an empty std::function throws, so a step without one shows its text and is passed
    // over.
    if (steps[i]) steps[i]();
  }
}

void RunPostStartChecks(IPostStartHost& host, const FeatureSwitches& switches) {
  // The backup needs both the user's setting and the installation's switch. It and the update
  // question come before the password check, so they happen even if the password is then refused.
  if (host.AutoBackupSetting() && switches.autoBackup) host.AutoBackup();
  if (host.UpdateFlag() == 1 &&
      host.AskUpdate(Translate("A new version has been found, update now?"), Translate("Update notification")))
    host.OfferUpdate();
  // A refused password ends the checks here: no window, no notices, and the damaged files are not
  // taken from the host.
  if (!host.StartupPasswordCheck()) return;
  // Starting hidden skips only the window; the notices below still come.
  if (!host.HideOnStart()) host.ShowMainWindow();
  // Once, for every data file the start-up met damaged (the log has them too).
  const std::vector<platform::paths::DamagedFile> damaged = host.TakeDamagedFiles();
  if (!damaged.empty()) host.ShowNotice(DamagedFilesNotice(damaged), Translate("Damaged data files"));
  if (!host.ValidateNationArea().empty()) {
    host.ShowNotice(Translate("Make sure the following settings is set up correctly in order to function properly:\n"
                              "1. International Number (required)\n2. Area Number (required for China)\n"
                              "3. Internal line outside number and internal extension number length"),
                    Translate("Notice"));
    // After the notice, so the user has read what to correct when the settings open.
    host.ShowModule(kModuleSettings);
  }
}

std::wstring DamagedFileReadText(const platform::paths::DamagedFileRead& read) {
  const std::string& data = read.data;
  // Tested before the count, because settings are described without one.
  if (data == "Settings")
    return Translate("The settings that could be read were loaded; the others have their default values.");
  // A negative count means the number of records is not known, so no figure is given.
  if (read.records < 0) return Translate("What could be read of it was loaded.");
  // Not negative after the test above, so the cast keeps the value; it selects the singular or
  // plural text.
  const auto n = static_cast<unsigned long>(read.records);
  std::wstring text;
  if (data == "CallRegister") {
    text = n == 0 ? Translate("None of its calls could be read.")
                  : TranslatePlural("%d call was read.", "%d calls were read.", n);
  } else if (data == "Recording") {
    text = n == 0 ? Translate("None of its recordings could be read.")
                  : TranslatePlural("%d recording was read.", "%d recordings were read.", n);
  } else if (data == "CardsInfo") {
    text = n == 0 ? Translate("None of its cards could be read.")
                  : TranslatePlural("%d card was read.", "%d cards were read.", n);
  } else if (data == "CardClass") {
    text = n == 0 ? Translate("None of its card categories could be read.")
                  : TranslatePlural("%d card category was read.", "%d card categories were read.", n);
  } else if (data == "BatchDialTask") {
    text = n == 0 ? Translate("None of its batch-dial tasks could be read.")
                  : TranslatePlural("%d batch-dial task was read.", "%d batch-dial tasks were read.", n);
  } else if (data == "ShortMsg") {
    text = n == 0 ? Translate("None of its messages could be read.")
                  : TranslatePlural("%d message was read.", "%d messages were read.", n);
  } else if (data == "SerTel") {
    text = n == 0 ? Translate("None of its service numbers could be read.")
                  : TranslatePlural("%d service number was read.", "%d service numbers were read.", n);
  } else if (data == "Cals") {
    text = n == 0 ? Translate("None of its reminders could be read.")
                  : TranslatePlural("%d reminder was read.", "%d reminders were read.", n);
  } else if (data == "BatchDials") {
    text = n == 0 ? Translate("None of its number groups could be read.")
                  : TranslatePlural("%d number group was read.", "%d number groups were read.", n);
  } else if (data == "ImportedMusic") {
    text = n == 0 ? Translate("None of its imported sounds could be read.")
                  : TranslatePlural("%d imported sound was read.", "%d imported sounds were read.", n);
  } else {
    return Translate("What could be read of it was loaded.");
  }
  // Puts the count into the chosen text: 3 records of "CallRegister" read "3 calls were read." in
  // English.
  return FillFormat(text, {read.records});
}

std::wstring DamagedFilesNotice(const std::vector<platform::paths::DamagedFile>& files) {
  std::wstring text = Translate(
      "These data files were damaged. What could be read of each was loaded, and its original is kept unchanged "
      "under a second name beside it (not a copy: it takes no room of its own):");
  for (const platform::paths::DamagedFile& file : files) {
    // Said as it stands: a file whose first save came already has its original under that name.
    const std::wstring kept = file.kept
                                  ? Translate("Its original was kept unchanged as:")
                                  : Translate("Before the file is first written again, its original will be kept as:");
    // Each file makes a block of its own after a blank line: its path, what was read, the sentence
    // about the original, and the second name behind an arrow.
    text += L"\n\n" + platform::codepage::WidePath(file.file) + L"\n" + DamagedFileReadText(file.read) + L"\n" + kept +
            L"\n\u2192 " + platform::codepage::WidePath(file.copy);
  }
  return text;
}

bool RunSettingsDialogLoop(ISettingsDialogHost& host, int page) {
  // Taken before the first round, so the comparison at the end covers changes made over several
  // rounds.
  const std::string area = host.AreaCode();
  const std::string nation = host.NationCode();
  bool ok = false;
  for (;;) {
    ok = host.RunSettingsDialog(page);
    const std::wstring errors = host.ValidateNationArea();
    // The settings are checked after Cancel too, so invalid ones cannot be left by cancelling: the
    // user either corrects them or leaves the program.
    if (errors.empty()) break;
    // Declining to leave opens the dialog again at the same page. Agreeing returns false at once,
    // without the steps after the loop, AfterSettingsDialog among them.
    if (host.ConfirmExit(
            Translate("The following setting(s) error must be corrected before the program can function properly:\n") +
            errors))
      return false;
  }
  if (ok) {
    host.MarkSettingsModified();
    host.SyncDeviceClock();
    // The index is rebuilt only if one of the two codes really changed.
    if (host.AreaCode() != area || host.NationCode() != nation) host.RebuildCardIndex();
  }
  host.AfterSettingsDialog();
  return true;
}

std::wstring ExitQuestion(const std::wstring& reason) {
  std::wstring text = reason;
  if (!text.empty()) text += L"\n";
  return text + Translate("Are you sure to exit?");
}

bool ConfirmExit(IExitHost& host, const std::wstring& reason) {
  if (host.ExitProtected()) {
    // The password takes the place of the question, so the reason is not shown on a protected
    // exit.
    if (!host.CheckExitPassword()) return false;
  } else if (!host.AskOkCancel(ExitQuestion(reason), Translate("Exit"))) {
    return false;
  }
  // Reached only after consent, so a result of true means the shutdown is armed.
  host.ArmShutdown();
  return true;
}

std::wstring MainWindowTitle(const std::wstring& programTitle, const std::wstring& modelName) {
  if (modelName.empty()) return programTitle;
  return programTitle + L"(" + modelName + L")";
}

std::wstring DateLabelText(int year, int month, int day, int weekday) {
  static constexpr TextId kDays[] = {MessageId("Sunday"),    MessageId("Monday"),   MessageId("Tuesday"),
                                     MessageId("Wednesday"), MessageId("Thursday"), MessageId("Friday"),
                                     MessageId("Saturday")};
  // A weekday outside 0 to 6 gives an empty name instead of reading past the table.
  const std::wstring dayName = weekday >= 0 && weekday < 7 ? Translate(kDays[weekday]) : std::wstring();
  // Month and day are not padded: with the untranslated format, 5 March 2024 gives "2024-3-5" and
  // the weekday on the next line.
  return FillFormat(Translate("%d-%d-%d\n%s"), {year, month, day}, {dayName});
}

std::wstring TimeLabelText(int hour, int minute, int second) {
  wchar_t buffer[16];
  // A time of day such as "23:59:59" takes 8 characters and the terminator, well within the 16.
  std::swprintf(buffer, 16, L"%02d:%02d:%02d", hour, minute, second);
  return buffer;
}
