/*
 * Loads the phone audio library, binds its entry points by name and shares one instance among
 * counted holders. Load() and Bind() both go through Resolve() and then Initialise(), so an object
 * is returned only when every name was found. GetPhoneAudModule() loads on demand and counts a
 * share, and the last Release() unloads. One mutex guards the instance, the count, the stored
 * failure and the generation that tells current shares from void ones.
 */
#include "media/phone_audio_library.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "app/message_box.h"
#include "app/paths.h"
#include "app/text.h"

namespace {

[[noreturn]] void Fail(const std::string& text) {
  ShowMessageBox(nullptr, AnsiToWide(text), L"Error", msgbox::kOk | msgbox::kIconError);
  throw PhoneAudioLoadError(text);
}

template <typename Pointer>
bool Take(const PhoneAudioLibrary::Resolver& resolver, const char* name, Pointer& pointer) {
  void* address = resolver(name);
  if (!address) return false;
  pointer = reinterpret_cast<Pointer>(address);
  return true;
}

}  // namespace

std::unique_ptr<PhoneAudioLibrary> PhoneAudioLibrary::Load(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  // RTLD_NOW makes unresolved symbols of the library fail here instead of at a later call;
  // RTLD_LOCAL keeps its symbols out of the lookups of other modules.
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) Fail("Failed to load " + name);
  std::unique_ptr<PhoneAudioLibrary> library(new PhoneAudioLibrary());
  library->module_ = module;  // closed by the destructor, also on a failed binding
  library->Resolve([module](const char* symbol) { return dlsym(module, symbol); }, name);
  library->Initialise();
  return library;
}

std::unique_ptr<PhoneAudioLibrary> PhoneAudioLibrary::Bind(const Resolver& resolver, const std::string& name) {
  std::unique_ptr<PhoneAudioLibrary> library(new PhoneAudioLibrary());
  library->Resolve(resolver, name);
  library->Initialise();
  return library;
}

void PhoneAudioLibrary::Resolve(const Resolver& resolver, const std::string&) {
  // The order of the lookups is the library's contract: the first missing name ends it.
#define LINDRO_TAKE(entry) \
  if (!Take(resolver, #entry, entry)) Fail("Failed to get symbol " #entry)
  // The member's name is also the symbol looked up, so renaming a member changes the lookup. This
  // order differs from the declaration order in the header, where SetAudMessageHandle comes
  // second; do not align the two.
  LINDRO_TAKE(InitPhoneAudModule);
  LINDRO_TAKE(UninitPhoneAudModule);
  LINDRO_TAKE(SetAudMessageHandle);
  LINDRO_TAKE(GetPhoneVolume);
  LINDRO_TAKE(SetPhoneVolume);
  LINDRO_TAKE(GetPhoneMute);
  LINDRO_TAKE(MutePhone);
  LINDRO_TAKE(GetVolumeMax);
  LINDRO_TAKE(PhoneOpenSoundFile);
  LINDRO_TAKE(PhonePlaySoundFile);
  LINDRO_TAKE(GetCurPos);
  LINDRO_TAKE(SetCurPos);
  LINDRO_TAKE(GetDuration);
  LINDRO_TAKE(PhoneRecordFile);
  LINDRO_TAKE(PhoneStopPlay);
  LINDRO_TAKE(PhoneStopRecord);
  LINDRO_TAKE(PhoneSetDeviceProp);
  LINDRO_TAKE(PhoneAudioCat);
  LINDRO_TAKE(PhoneSetCurInputDevice);
  LINDRO_TAKE(PhoneSetCurOutputDevice);
  LINDRO_TAKE(PhoneSetDefaultInputDevice);
  LINDRO_TAKE(PhoneSetDefaultOutputDevice);
#undef LINDRO_TAKE
}

void PhoneAudioLibrary::Initialise() {
  // Set before the first library call, so the destructor undoes the initialisation even if a later
  // step throws.
  loaded_ = true;
  InitPhoneAudModule(0);
  PhoneSetDeviceProp(kPhoneAudioDeviceName);
  // The current devices become the adapter (selector 0), the default ones the PC (selector 1).
  SetCurrentOutput(true);
  SetCurrentInput(true);
  SetDefaultInput(false);
  SetDefaultOutput(false);
}

PhoneAudioLibrary::~PhoneAudioLibrary() {
  // After a failed Resolve() loaded_ is still false and some pointers may be null, so the library
  // is not called, only closed. The overwrite at the end covers the memory from the first to the
  // last entry pointer; a new one must be declared between those two.
  if (loaded_) {
    loaded_ = false;
    SetAudMessageHandle(MessagePort{});
    UninitPhoneAudModule();
  }
  if (module_) dlclose(module_);
  module_ = nullptr;
  // A pointer used after the unload must fault, not run freed code.
  std::memset(static_cast<void*>(&InitPhoneAudModule), 0xFF,
              reinterpret_cast<char*>(&PhoneSetDefaultOutputDevice + 1) - reinterpret_cast<char*>(&InitPhoneAudModule));
}

int PhoneAudioLibrary::SetCurrentInput(bool flag) {
  int selector = flag ? 0 : 1;
  PhoneSetCurInputDevice(selector);
  return selector;
}

int PhoneAudioLibrary::SetCurrentOutput(bool flag) {
  int selector = flag ? 0 : 1;
  PhoneSetCurOutputDevice(selector);
  return selector;
}

int PhoneAudioLibrary::SetDefaultInput(bool flag) {
  int selector = flag ? 0 : 1;
  PhoneSetDefaultInputDevice(selector);
  return selector;
}

int PhoneAudioLibrary::SetDefaultOutput(bool flag) {
  int selector = flag ? 0 : 1;
  PhoneSetDefaultOutputDevice(selector);
  return selector;
}

// ---- the process's library ----

namespace {

struct ModuleState {
  std::mutex mutex;
  PhoneAudModuleLoader loader;
  std::unique_ptr<PhoneAudioLibrary> library;
  std::string failure;  // the text of a failed load, raised again without a message
  int shares = 0;
  std::uint64_t generation = 1;
};

// Never destroyed: shares are given back from static destructors at exit.
ModuleState& State() {
  static ModuleState* state = new ModuleState();
  return *state;
}

std::unique_ptr<PhoneAudioLibrary> LoadProgramLibrary() {
  return PhoneAudioLibrary::Load(std::filesystem::path(AppDirectory().Native()) / kPhoneAudioLibraryName);
}

}  // namespace

PhoneAudioLibrary& GetPhoneAudModule(PhoneAudModuleShare& share) {
  ModuleState& state = State();
  // Held during the whole load, so requests arriving together wait and share one library instead
  // of loading it twice.
  std::unique_lock lock(state.mutex);
  if (!state.library) {
    if (!state.failure.empty()) throw PhoneAudioLoadError(state.failure);
    try {
      state.library = state.loader ? state.loader() : LoadProgramLibrary();
    } catch (const std::exception& error) {
      state.failure = error.what();
      throw;
    }
  }
  // A holder is counted once per generation. The first request of a fresh share (0) in generation
  // 1 raises the count, and its repeats do not; after a new loader has made it generation 2, the
  // same share is counted again.
  if (share.generation_ != state.generation) {
    share.generation_ = state.generation;
    ++state.shares;
  }
  return *state.library;
}

void PhoneAudModuleShare::Release() {
  ModuleState& state = State();
  // Declared outside the locked block, so the library is unloaded after the mutex has been
  // released.
  std::unique_ptr<PhoneAudioLibrary> unloaded;
  {
    std::lock_guard lock(state.mutex);
    // Covers a share not held, since generations start at 1 and never match its 0, and one made
    // void by a new loader; neither may lower the count of the current library.
    if (generation_ != state.generation) return;
    generation_ = 0;
    if (--state.shares == 0) unloaded = std::move(state.library);
  }
}

void SetPhoneAudModuleLoader(PhoneAudModuleLoader loader) {
  ModuleState& state = State();
  // Declared before the lock and so destroyed after it: the old library is unloaded with the mutex
  // free.
  std::unique_ptr<PhoneAudioLibrary> unloaded;
  std::lock_guard lock(state.mutex);
  unloaded = std::move(state.library);
  state.loader = std::move(loader);
  state.failure.clear();
  state.shares = 0;
  ++state.generation;
}

int PhoneAudModuleShares() {
  std::lock_guard lock(State().mutex);
  return State().shares;
}

// Each of these four functions has a single share, so any number of players together counts as
// one; with players and mixers in use the count is 2.
PhoneAudModuleShare& PlayerAudModuleShare() {
  static PhoneAudModuleShare share;
  return share;
}
PhoneAudModuleShare& MixerAudModuleShare() {
  static PhoneAudModuleShare share;
  return share;
}
PhoneAudModuleShare& RecorderAudModuleShare() {
  static PhoneAudModuleShare share;
  return share;
}
PhoneAudModuleShare& JoinerAudModuleShare() {
  static PhoneAudModuleShare share;
  return share;
}
