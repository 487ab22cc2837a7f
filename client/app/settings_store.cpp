// The settings record as the process-wide section "Settings" of the data-file store.
#include <atomic>
#include <mutex>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/settings.h"
#include "app/signals.h"

namespace {

// The store may outlive the record at exit (when something else created it first); a request
// that comes after the record is gone is refused instead of touching it.
std::atomic<bool> g_recordAlive{false};

struct RecordHolder {
  RecordHolder() { g_recordAlive = true; }
  ~RecordHolder() { g_recordAlive = false; }
  SettingsRecord record;
};

class SettingsBackupFolder : public IBackupFolderSetting {
 public:
  std::wstring BackupFolder() const override {
    return g_recordAlive ? CurrentSettings().sp_databackuppath : std::wstring();
  }
};

}  // namespace

SettingsRecord& RawSettings() {
  static RecordHolder holder;
  return holder.record;
}

namespace {
std::atomic<bool> g_settingsReady{false};
// Recursive: a listener of the first load that asks for the settings gets the record as it is.
std::recursive_mutex g_settingsLoadMutex;
bool g_settingsLoading = false;
}  // namespace

SettingsRecord& CurrentSettings() {
  if (g_settingsReady.load(std::memory_order_acquire)) return RawSettings();
  std::lock_guard lock(g_settingsLoadMutex);
  if (!g_settingsReady.load(std::memory_order_relaxed) && !g_settingsLoading) {
    g_settingsLoading = true;
    SettingsChangedSignal();
    RawSettings();
    // Loaded once: a migration of older settings at start-up has loaded them already.
    if (!DataStore::Instance().IsLoaded(kSettingsSectionName)) LoadSettings();
    g_settingsReady.store(true, std::memory_order_release);
    g_settingsLoading = false;
  }
  return RawSettings();
}

void ResetSettings() {
  std::lock_guard lock(g_settingsLoadMutex);
  RawSettings() = SettingsRecord();
  // The store forgets the load too, so that the next CurrentSettings reads the file again.
  DataStore::Instance().Unload(kSettingsSectionName);
  g_settingsReady.store(false, std::memory_order_release);
}

bool SettingsRecord::OnStoreRequest(DataStoreRequest& request) {
  if (!g_recordAlive) return false;
  SettingsRecord& record = RawSettings();
  const bool result = record.ServeStoreRequest(request.operation, request.version, request.codePage,
                                               std::filesystem::path(request.path.Native()), request.baseName,
                                               &request.damaged, request.output);
  // Passwords read in the clear are written protected at the next save, changed or not.
  if (result && request.operation == OpLoad && record.HasUnprotectedSecrets()) MarkSettingsModified();
  return result;
}

void RegisterSettingsSection() {
  // The store migrates older files as it is made: they are in the ANSI code page of the language.
  SettleAnsiCodePage();
  // Built before the store, so that they are destroyed after it: the store saves at its end.
  static SettingsBackupFolder backupFolder;
  SettingsChangedSignal();
  RawSettings();
  DataStore& store = DataStore::Instance();
  store.SetBackupFolderSetting(&backupFolder);
  store.RegisterSection(kSettingsSectionName, kSettingsSectionVersion, &SettingsRecord::OnStoreRequest, false,
                        kMaxSettingsFileBytes);
}

namespace {
void ForwardRemovedSound(const std::wstring& name) { CurrentSettings().OnSoundFileRemoved(name); }
}  // namespace

void ConnectSettingsToSoundFileRemoved() { SoundFileRemovedSignal().connect(&ForwardRemovedSound); }

bool LoadSettings() { return DataStore::Instance().Load(kSettingsSectionName); }

void MarkSettingsModified() { DataStore::Instance().MarkModified(kSettingsSectionName); }

void UnloadSettings() { DataStore::Instance().Unload(kSettingsSectionName); }

bool SettingsRecord::RestoreDefaults() {
  DataStore::Instance().MarkLoaded(kSettingsSectionName);
  ResetToDefaults();
  MarkSettingsModified();
  SettingsChangedSignal()();
  return true;
}

void SettingsRecord::OnSoundFileRemoved(const std::wstring& fileName) {
  if (ReplaceRemovedSound(fileName, DefaultToneName)) MarkSettingsModified();
}
