#include "batch/dialogs/batch_dial_program.h"

#include <filesystem>

#include "app/feature_links.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "batch/dialogs/batch_dial_manager_dlg.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/view_card_info_dlg.h"
#include "logic/driver/device_registry.h"
#include "media/lindro_center.h"
#include "media/records/recording_manager.h"
#include "platform/codepage/codepage.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"
#include "sms/dialogs/number_picker_program.h"

namespace {

class ProgramWindow : public IBatchDialMainWindow {
 public:
  bool DialNumber(const std::string& number, int32_t cardId) override {
    IMainWindowPort* window = MainWindowPort();
    return window && window->DialNumber(number, cardId);
  }
  void ReloadPhoneLogicParameters() override {
    if (IMainWindowPort* window = MainWindowPort()) window->ReloadPhoneLogicParameters();
  }
  bool PlayFileIntoLine(const std::wstring& path) override {
    IMainWindowPort* window = MainWindowPort();
    return window && window->PlayFileIntoLine(path);
  }
  void PostWantPlayStart() override {
    if (IMainWindowPort* window = MainWindowPort()) window->PostWantPlayStart();
  }
  void PostWantPlayStop() override {
    if (IMainWindowPort* window = MainWindowPort()) window->PostWantPlayStop();
  }
  bool IsFlashing() override {
    IMainWindowPort* window = MainWindowPort();
    return window && window->IsFlashing();
  }
  bool SpeakerHoldsLine() override {
    IMainWindowPort* window = MainWindowPort();
    return window && window->SpeakerHoldsLine();
  }
  uint32_t AcceptedDials() override {
    IMainWindowPort* window = MainWindowPort();
    return window ? window->AcceptedDials() : 0;
  }
  bool DialWaitsForLine() override {
    IMainWindowPort* window = MainWindowPort();
    return window && window->DialWaitsForLine();
  }
  bool DialWaitsBehindFlash() override {
    IMainWindowPort* window = MainWindowPort();
    return window && window->DialWaitsBehindFlash();
  }
  void GiveUpFlashDial() override {
    if (IMainWindowPort* window = MainWindowPort()) window->GiveUpFlashDial();
  }
  bool CheckModuleAccess(PromptParent parent, int32_t operation) override {
    return ::CheckModuleAccess(parent, operation, L"");
  }
};

class ProgramDevice : public IBatchDialDevice {
 public:
  Logic::DeviceEventConnection ConnectEvents(EventSlot slot) override {
    return Registry().ConnectDeviceEvent(std::move(slot));
  }
  // Through the window's phone logic, which then knows a handset beside the speaker holds the line
  // alone.
  void HangUp() override {
    if (IMainWindowPort* window = MainWindowPort())
      window->HangUpLine();
    else
      Registry().GetCurrentDevice().HangUp();
  }

 private:
  static Logic::IDeviceLink& Registry() {
    if (IMainWindowPort* window = MainWindowPort()) return window->deviceRegistry();
    return Logic::Phone::Driver::GetDeviceRegistry();
  }
};

class ProgramRecordings : public IBatchDialRecordings {
 public:
  bool Knows(int32_t id) override { return GetRecordingManager().FindRecording(id) != nullptr; }
  std::wstring FilePath(int32_t id) override {
    RecordingManager& recordings = GetRecordingManager();
    const Recording* recording = recordings.FindRecording(id);
    return recording ? recordings.GetRecordingFilePath(*recording).ToWString() : std::wstring();
  }
  bool FileExists(const std::wstring& path) override {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::codepage::NativePath(path), error);
  }
  int PlayFile(bool onDevice, const std::wstring& path) override { return GetLindroCenter().PlayFile(onDevice, path); }
  void StopPlaying() override { GetLindroCenter().StopPlaying(); }
  unsigned long CurrentPlayer() override { return GetLindroCenter().GetPlayerId(); }
  int SoundLengthSeconds(const std::wstring& path) override { return GetLindroCenter().GetSoundLength(path, 1000); }
};

std::optional<std::vector<BatchDialPickedNumber>> PickProgramNumbers(QWidget* parent) {
  std::optional<std::vector<GenSelTelInfo>> chosen = PickProgramNumberRecords(parent);
  if (!chosen) return std::nullopt;
  std::vector<BatchDialPickedNumber> numbers;
  for (const GenSelTelInfo& entry : *chosen)
    numbers.push_back({static_cast<int32_t>(entry.cardId), entry.Name(), AnsiToWide(entry.Number())});
  return numbers;
}

bool RunBatchDialDialog(BatchDialTaskInfo& task, QWidget* parent, SkinnedDialog* owner) {
  BatchDialDlg dialog(&task, parent, ProgramBatchDialServices());
  if (owner) owner->SetModalChild(&dialog);
  const int result = dialog.DoModal();
  if (owner) owner->SetModalChild(nullptr);
  return result == msgbox::kIdOk;
}

}  // namespace

IBatchDialMainWindow& ProgramBatchDialWindow() {
  static ProgramWindow window;
  return window;
}

IBatchDialDevice& ProgramBatchDialDevice() {
  static ProgramDevice device;
  return device;
}

BatchDialDlgServices ProgramBatchDialServices() {
  static ProgramRecordings recordings;
  BatchDialDlgServices services;
  services.window = &ProgramBatchDialWindow();
  services.device = &ProgramBatchDialDevice();
  services.recordings = &recordings;
  services.callLogEvents = &GetCallRegisterEvents();
  services.recordingEvents = &GetRecordingEvents();
  services.switches = BatchDialSwitches::FromFuncCfg();
  services.pickNumbers = &PickProgramNumbers;
  return services;
}

void InstallBatchDialDialogs(WindowRegistry& windows) {
  BatchDialManager::SetRunDialog([](BatchDialTaskInfo& task, void* parent) {
    return RunBatchDialDialog(task, static_cast<QWidget*>(parent), nullptr);
  });
  windows.batchDialTasks = [] {
    BatchDialManagerDlg list(BatchDialManager::Instance(),
                             [](BatchDialTaskInfo& task, QWidget* parent, SkinnedDialog& owner) {
                               return RunBatchDialDialog(task, parent, &owner);
                             });
    list.DoModal();
  };
  // The contacts' batch-dial command.
  SetBatchDialStarter(MakeBatchDialStarter(windows.batchDialTasks));
}
