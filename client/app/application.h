#pragma once
// The application object: the start-up of the program, its single instance, its switches, the
// modal run of the main dialog and the final save of the data.
//
// The program has no loop of its own: main() runs the program's initialisers, then
// CLindroApp::InitInstance, which runs the main dialog modally and, when it returns, saves every
// modified data section. What the start-up needs of the user interface (the main dialog, the
// accelerators, the start-up questions) comes in through ApplicationServices, so that the
// sequence itself is free of any toolkit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/paths.h"
#include "platform/paths/data_folder.h"
#include "platform/runtime/named_lock.h"

class IMainDialog;
class IStartupPrompt;

// The hand-over of a second start: this command, as a 32-bit little-endian integer, to the
// running instance's local command listener, which brings its window to the front.
inline constexpr int32_t kHandOverCommand = 1234;
// How long "/delay" waits.
inline constexpr std::chrono::milliseconds kDelaySwitchWait{15000};

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The switches, for each argument after the program name in order: "/hidesplash" (without regard
// to case, over the whole argument) sets hideSplash; otherwise "/delay" (the same way) waits
// kDelaySwitchWait before the next argument is looked at, again for each "/delay". Other
// arguments are ignored.
void ApplyCommandLineSwitches(const std::vector<std::string>& arguments, bool& hideSplash, const Sleeper& wait);

// The data folder must be the user's alone before anything in it is read or written: the folder
// and every folder in it the user's own and writable by nobody else, no link in it that another
// user owns, no file in it that others can reach and write, and no folder above it through which
// others could put another folder in its place (platform/paths/data_folder.h). Otherwise the
// folder, what is wrong and the commands that mend it are said on standard error and in a box
// (through the prompt, when given), and the result is false: the program must not start.
// When the folder is the user's alone, the temporary files that writers ended by a kill left in it
// are removed, and the temporary files of saves go to interruptedSaves (when given), for the start
// to remove once it holds the single-instance lock.
bool CheckDataFolder(IStartupPrompt* prompt, std::vector<std::filesystem::path>* interruptedSaves = nullptr);
// The box's text (translated, or as the English ids for the log) and caption.
std::wstring DataFolderRefusedText(const std::filesystem::path& folder,
                                   const std::vector<platform::paths::UnsafeEntry>& unsafe, bool translated = true);
std::wstring DataFolderRefusedCaption();

struct ApplicationServices {
  // Makes the main dialog; its constructor makes it MainDialogInstance.
  std::function<std::unique_ptr<IMainDialog>()> createMainDialog;
  // Installs the accelerators for the whole application. Empty: none.
  std::function<void()> installAccelerators;
  // Waits for "/delay". Empty: the real wait, which ends early when the program is told to
  // terminate.
  Sleeper wait;
  // Asks about the report of a crash. Null: a report waits for the next start.
  IStartupPrompt* prompt = nullptr;
  // Sends one local datagram. Empty: SendLocalDatagram.
  std::function<void(const void* bytes, std::size_t length, uint16_t port)> sendLocalDatagram;
  // What saves ended by a kill left (CheckDataFolder found them): removed once this process holds
  // the single-instance lock, when no save of another instance can be writing them.
  std::vector<std::filesystem::path> interruptedSaves;
};

class CLindroApp {
 public:
  CLindroApp() = default;
  CLindroApp(const CLindroApp&) = delete;
  CLindroApp& operator=(const CLindroApp&) = delete;

  // Set by "/hidesplash": the main window then keeps its splash hidden.
  bool HideSplash = false;
  // The function-configuration file chosen at start-up.
  PathBuffer FuncCfgPath;

  // The start-up, in this order: the program folder, the language, the function-configuration
  // file, the program folder as the working directory, the single instance (a second start hands
  // over to the running one and ends; the first removes the saves' temporary files that a kill
  // left), the report of an earlier crash, the accelerators, the
  // switches, the main dialog run modally, then every modified data section saved and
  // DataStore::AppSaved emitted. Data that could not be saved at the end is said on standard
  // error and, unless the program was told to terminate, asked about (the user may free space and
  // try again); the exit code is then kExitDataNotSaved. Always false: the program ends when it
  // returns.
  bool InitInstance(const std::vector<std::string>& arguments, const ApplicationServices& services);

  // Saves every modified data section, then emits DataStore::AppSaved. The store's result.
  bool SaveAllModified();

  // The user's session is about to end: every modified data section is saved now. The session
  // may still be cancelled, so nothing is shut down. Always true (the session may go on).
  bool OnQueryEndSession();

  // The program was told to terminate: saves every modified data section and asks the main
  // dialog to end (when it runs; before it runs, InitInstance does not start it).
  void OnTerminationRequest();

  // The display went away under the running program, and the window system's library ends the
  // process once this returns: ends it here as a termination request would, without the event
  // loop. Saves every modified data section (the settings with them, once the main dialog has
  // loaded them), has the main dialog stop its threads, drivers and services, saves again what
  // that changed (a call in progress ended), and returns the exit code
  // (kExitDataNotSaved when data could not be saved). `saved` is told the code of the first save
  // at once, for whoever must end the process should the rest not return. A process without the
  // single-instance lock holds no data of its own: it saves nothing and answers 1.
  int EndWithoutEventLoop(const std::function<void(int code)>& saved = {});

  // Whether OnTerminationRequest came: the program ends without asking anything.
  bool TerminationRequested() const { return terminationRequested_; }

  // 0; 1 when the program could not start (its single-instance lock could not be made) or its main
  // window failed; kExitDataNotSaved when data could not be saved at the end.
  int ExitCode() const { return exitCode_; }
  static constexpr int kExitDataNotSaved = 2;
  // Whether this process holds the single-instance lock (from the check until the end).
  bool HoldsInstanceLock() const { return instanceLock_.has_value(); }

 private:
  // The save at the end; false when some data could not be saved.
  bool FinalSave(IStartupPrompt* prompt);

  std::optional<platform::runtime::NamedLock> instanceLock_;
  int exitCode_ = 0;
  bool terminationRequested_ = false;
};

// The program's application object.
CLindroApp& GetLindroApp();
