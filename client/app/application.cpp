#include "app/application.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <strings.h>
#include <system_error>

#include "app/common_helpers.h"
#include "app/crash_report.h"
#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/main_dialog.h"
#include "app/paths.h"
#include "app/save_failures.h"
#include "app/settings.h"
#include "app/startup_prompt.h"
#include "app/termination.h"
#include "app/text.h"
#include "platform/codepage/codepage.h"
#include "platform/localsock/localsock.h"
#include "platform/paths/paths.h"
#include "platform/runtime/runtime_dir.h"

namespace {

bool IsSwitch(const std::string& argument, const char* name) { return strcasecmp(argument.c_str(), name) == 0; }

namespace cp = platform::codepage;
using platform::paths::UnsafeEntry;

// The entries named in the refusal; the rest are counted.
constexpr size_t kNamedEntries = 10;

std::wstring Wide(const std::string& text) { return cp::ToWide(text, cp::kUtf8); }

// For a shell: in single quotes, a quote in it written as '\''.
std::wstring Quoted(const std::wstring& text) {
  std::wstring quoted = L"'";
  for (wchar_t c : text) quoted += c == L'\'' ? std::wstring(L"'\\''") : std::wstring(1, c);
  return quoted + L"'";
}

std::wstring ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return Wide(text);
}

}  // namespace

std::wstring DataFolderRefusedCaption() { return Translate("Data folder not used"); }

std::wstring DataFolderRefusedText(const std::filesystem::path& folder, const std::vector<UnsafeEntry>& unsafe,
                                   bool translated) {
  auto text = [translated](TextId id) { return translated ? Translate(id) : Wide(id.c_str()); };
  const std::wstring folderText = Wide(folder.string());
  std::wstring result =
      ReplaceEvery(text(MessageId("Other users could change the program's data in %1%:")), L"%1%", folderText);
  // What lies above the data folder is mended there, one folder at a time, or by keeping the data
  // elsewhere.
  auto inside = [&folder](const std::filesystem::path& path) {
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
  };
  bool writableInside = false, foreign = false, above = false;
  std::vector<std::wstring> commands;
  for (size_t i = 0; i < unsafe.size(); ++i) {
    const UnsafeEntry& entry = unsafe[i];
    const bool in = inside(entry.path);
    // What a link leads to is mended there, or by keeping that file in a folder of the user's.
    above = above || (!in && entry.via.empty());
    if (entry.kind == UnsafeEntry::Kind::kWritable && in) {
      writableInside = true;
    } else if (entry.kind == UnsafeEntry::Kind::kWritable && entry.owner == ::geteuid()) {
      commands.push_back(L"chmod go-w " + Quoted(Wide(entry.path.string())));
    } else {
      foreign = true;
    }
    if (i >= kNamedEntries) continue;
    std::wstring line;
    switch (entry.kind) {
      case UnsafeEntry::Kind::kWritable:
        line = ReplaceEvery(text(MessageId("%1%: writable by other users (mode %2%)")), L"%2%", ModeText(entry.mode));
        break;
      case UnsafeEntry::Kind::kOtherOwner:
        line = ReplaceEvery(text(MessageId("%1%: owned by another user (uid %2%)")), L"%2%", std::to_wstring(entry.owner));
        break;
      case UnsafeEntry::Kind::kLink:
        line = text(MessageId("%1%: a link that another user owns or could change"));
        break;
    }
    result += L"\n  " + ReplaceEvery(line, L"%1%", Wide(entry.path.string()));
    if (!entry.via.empty())
      result += L" " + ReplaceEvery(text(MessageId("(where the link %1% leads)")), L"%1%", Wide(entry.via.string()));
  }
  if (unsafe.size() > kNamedEntries)
    result += L"\n  " + ReplaceEvery(text(MessageId("and %1% more")), L"%1%", std::to_wstring(unsafe.size() - kNamedEntries));
  result += L"\n\n" + text(MessageId("The program does not start until the folder is yours alone."));
  if (writableInside) commands.insert(commands.begin(), L"chmod -R go-w " + Quoted(folderText));
  if (!commands.empty()) {
    result += L"\n\n" + text(MessageId("To take the other users' write access away, run:"));
    for (const std::wstring& command : commands) result += L"\n  " + command;
  }
  if (foreign)
    result += L"\n\n" + text(MessageId("Move away what another user owns or could change (named above), or ask the "
                                       "administrator to."));
  if (above)
    result +=
        L"\n\n" + text(MessageId("Or keep the data elsewhere: set XDG_DATA_HOME to a folder that is yours alone."));
  return result;
}

bool CheckDataFolder(IStartupPrompt* prompt, std::vector<std::filesystem::path>* interruptedSaves) {
  const std::filesystem::path folder = platform::paths::DataDirectory();
  const platform::paths::DataFolderReport report = platform::paths::InspectDataFolder(folder);
  if (report.unsafe.empty()) {
    // What writers ended by a kill left: never read, and no process of theirs will rename it.
    platform::paths::RemoveStaleTemporaryFiles(report.staleTemporaryFiles);
    if (interruptedSaves) *interruptedSaves = report.interruptedSaves;
    return true;
  }
  std::fprintf(stderr, "Corvel: %s\n",
               cp::ToNarrow(DataFolderRefusedText(folder, report.unsafe, false), cp::kUtf8).c_str());
  if (prompt) {
    GetLanguageManager();  // the box speaks the user's language
    prompt->Tell(DataFolderRefusedText(folder, report.unsafe), DataFolderRefusedCaption());
  }
  return false;
}

void ApplyCommandLineSwitches(const std::vector<std::string>& arguments, bool& hideSplash, const Sleeper& wait) {
  for (const std::string& argument : arguments) {
    if (IsSwitch(argument, "/hidesplash"))
      hideSplash = true;
    else if (IsSwitch(argument, "/delay"))
      wait(kDelaySwitchWait);
  }
}

bool CLindroApp::InitInstance(const std::vector<std::string>& arguments, const ApplicationServices& services) {
  // The program folder.
  const PathBuffer appDirectory = AppDirectory();

  // The language: catalogs, locale and the ANSI code page.
  GetLanguageManager();

  // The function-configuration file.
  GetFuncCfg();
  FuncCfgPath = ::FuncCfgPath();

  // Relative paths of the program's files start in the program folder.
  if (!appDirectory.IsEmpty() && ::chdir(appDirectory.Native().c_str()) != 0)
    std::perror("Corvel: cannot enter the program folder");

  // One running instance per user.
  std::error_code error;
  instanceLock_ = platform::runtime::NamedLock::TryAcquire(platform::runtime::kSingleInstanceLock, error);
  if (!instanceLock_) {
    if (error) {
      // An unusable runtime folder is named as such: its mode or owner is what the user can mend.
      std::string why = "cannot take the single-instance lock: " + error.message();
      try {
        platform::runtime::RuntimeDirectory();
      } catch (const platform::runtime::FolderError& problem) {
        why = problem.what();
      }
      std::fprintf(stderr, "Corvel: %s\n", why.c_str());
      exitCode_ = 1;
      return false;
    }
    const unsigned char handOver[4] = {kHandOverCommand & 0xFF, (kHandOverCommand >> 8) & 0xFF,
                                       (kHandOverCommand >> 16) & 0xFF, (kHandOverCommand >> 24) & 0xFF};
    if (services.sendLocalDatagram)
      services.sendLocalDatagram(handOver, sizeof handOver, platform::localsock::kCommandPort);
    else
      SendLocalDatagram(handOver, sizeof handOver, platform::localsock::kCommandPort);
    return false;
  }
  // No other instance runs now: a save's temporary file is what a kill left. The next save of its
  // file would replace it too; a file that is not saved again would keep it.
  platform::paths::RemoveInterruptedSaves(services.interruptedSaves);

  // A data folder the user opened to others to read keeps its modes (they may be meant), but is
  // said once.
  if (const std::string loose = LooseDataModes(platform::paths::DataDirectory()); !loose.empty())
    std::fprintf(stderr, "Corvel: other users can reach the data folder: %s; its modes are left as they are\n",
                 loose.c_str());

  // What an earlier run left when it crashed.
  if (services.prompt) OfferCrashReport(*services.prompt);

  if (services.installAccelerators) services.installAccelerators();

  const Sleeper wait = services.wait ? services.wait : [](std::chrono::milliseconds duration) {
    termination::WaitFor(duration);
  };
  ApplyCommandLineSwitches(arguments, HideSplash, wait);

  std::unique_ptr<IMainDialog> dialog;
  if (!termination::Requested() && services.createMainDialog) {
    try {
      dialog = services.createMainDialog();
      if (dialog) dialog->DoModal();
    } catch (const std::exception& e) {
      // What the data sections hold is still saved below.
      std::fprintf(stderr, "Corvel: the main window failed: %s\n", e.what());
      exitCode_ = 1;
    }
  }

  if (!FinalSave(services.prompt) && exitCode_ == 0) exitCode_ = kExitDataNotSaved;
  dialog.reset();

  instanceLock_.reset();
  return false;
}

bool CLindroApp::SaveAllModified() {
  DataStore& store = DataStore::Instance();
  const bool saved = store.SaveAllModified();
  store.AppSaved();
  return saved;
}

bool CLindroApp::FinalSave(IStartupPrompt* prompt) {
  DataStore& store = DataStore::Instance();
  const std::wstring folder = DataDirectory().ToWString();
  // A save that failed keeps its data modified, so each try writes what is still unsaved.
  bool saved = store.SaveAllModified() && store.FailingSaves().empty();
  // The box only while the program ends on its own: at the end of the session nobody may answer.
  while (!saved && prompt && !terminationRequested_ && !termination::Requested() &&
         prompt->AskYesNoWarning(SaveFailedAtExitText(store.FailingSaves(), folder), SaveFailedCaption()))
    saved = store.SaveAllModified() && store.FailingSaves().empty();
  if (!saved) {
    std::string names;
    for (const std::wstring& name : store.FailingSaves())
      names += " " + platform::codepage::ToNarrow(name, platform::codepage::kUtf8);
    std::fprintf(stderr, "Corvel: the program ends with data it could not save in the data folder %s:%s\n",
                 platform::codepage::ToNarrow(folder, platform::codepage::kUtf8).c_str(),
                 names.empty() ? " (see above)" : names.c_str());
  }
  store.AppSaved();
  return saved;
}

bool CLindroApp::OnQueryEndSession() {
  DataStore::Instance().SaveAllModified();
  return true;
}

void CLindroApp::OnTerminationRequest() {
  terminationRequested_ = true;
  OnQueryEndSession();
  if (IMainDialog* dialog = MainDialogInstance()) dialog->OnEndSession(true);
}

int CLindroApp::EndWithoutEventLoop(const std::function<void(int code)>& saved) {
  terminationRequested_ = true;
  if (!instanceLock_) return 1;
  // As a termination request: what is held now is written before anything waits for a thread,
  // then the dialog ends, then the final save. The settings, always written at the end, go with
  // the first save here, should the rest not come back.
  DataStore& store = DataStore::Instance();
  if (MainDialogInstance() && store.IsLoaded(kSettingsSectionName)) MarkSettingsModified();
  const bool first = store.SaveAllModified() && store.FailingSaves().empty();
  if (saved) saved(first || exitCode_ != 0 ? exitCode_ : kExitDataNotSaved);
  if (IMainDialog* dialog = MainDialogInstance()) dialog->EndWithoutEventLoop();
  if (!FinalSave(nullptr) && exitCode_ == 0) exitCode_ = kExitDataNotSaved;
  instanceLock_.reset();
  return exitCode_;
}

CLindroApp& GetLindroApp() {
  static CLindroApp app;
  return app;
}
