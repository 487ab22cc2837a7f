#include "batch/dialogs/batch_dial_program.h"

#include <filesystem>

#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "batch/dialogs/batch_dial_manager_dlg.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/view_card_info_dlg.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/lindro_dlg.h"
#include "media/lindro_center.h"
#include "media/recording_manager.h"
#include "sms/dialogs/sms_sel_number_group_dlg.h"
#include "sms/program_contacts.h"

namespace {

class ProgramWindow : public IBatchDialMainWindow {
 public:
  bool DialNumber(const std::string& number, int32_t cardId) override {
    CLindroDlg* dialog = MainDialog();
    return dialog && dialog->DialNumber(number, cardId);
  }
  void ReloadPhoneLogicParameters() override {
    CLindroDlg* dialog = MainDialog();
    if (LindroLogicObserver* observer = dialog ? dialog->logicObserver() : nullptr)
      observer->ReloadPhoneLogicParameters();
  }
  bool PlayFileIntoLine(const std::wstring& path) override {
    CLindroDlg* dialog = MainDialog();
    return dialog && dialog->PlayFileIntoLine(path);
  }
  void PostWantPlayStart() override { ::PostWantPlayStart(); }
  void PostWantPlayStop() override { ::PostWantPlayStop(); }
  bool CheckModuleAccess(PromptParent parent, int32_t operation) override {
    return ::CheckModuleAccess(parent, operation, L"");
  }
};

class ProgramDevice : public IBatchDialDevice {
 public:
  Logic::DeviceEventConnection ConnectEvents(EventSlot slot) override {
    return Registry().ConnectDeviceEvent(std::move(slot));
  }
  void HangUp() override { Registry().GetCurrentDevice().HangUp(); }

 private:
  static Logic::IDeviceLink& Registry() {
    if (CLindroDlg* dialog = MainDialog()) return dialog->deviceRegistry();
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
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
  }
  int PlayFile(bool onDevice, const std::wstring& path) override { return GetLindroCenter().PlayFile(onDevice, path); }
  void StopPlaying() override { GetLindroCenter().StopPlaying(); }
  unsigned long CurrentPlayer() override { return GetLindroCenter().GetPlayerId(); }
  int SoundLengthSeconds(const std::wstring& path) override { return GetLindroCenter().GetSoundLength(path, 1000); }
};

// The contacts' category picker as the number picker runs it.
class ProgramCategoryPicker final : public ICardClassPicker {
 public:
  explicit ProgramCategoryPicker(std::unique_ptr<ICardCategoryDialog> dialog) : dialog_(std::move(dialog)) {}
  QWidget* Window() override { return dialog_->Window(); }
  bool Run() override { return dialog_->Run(); }
  int32_t ChosenClass() const override { return dialog_->ChosenClass(); }

 private:
  std::unique_ptr<ICardCategoryDialog> dialog_;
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

std::optional<std::vector<GenSelTelInfo>> PickProgramNumberRecords(QWidget* parent) {
  static const ProgramPickerCards cards;
  const SettingsRecord& settings = CurrentSettings();
  CardClassPickerFactory pickCategory = [](QWidget* owner, int32_t current) -> std::unique_ptr<ICardClassPicker> {
    auto dialog = MakeCardCategoryDialogs(nullptr)(owner, CardCategoryDialogKind::kPick, current, 0);
    return dialog ? std::make_unique<ProgramCategoryPicker>(std::move(dialog)) : nullptr;
  };
  CSmsSelNumberGroupDlg picker(parent, cards, GetProgramCardDirectory(), settings.sp_insidephlen, settings.sp_localcode,
                               std::move(pickCategory));
  auto* owner = dynamic_cast<SkinnedDialog*>(parent);
  if (owner) owner->SetModalChild(&picker);
  const int result = picker.exec();
  if (owner) owner->SetModalChild(nullptr);
  if (result != QDialog::Accepted) return std::nullopt;
  return picker.Chosen();
}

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

void InstallBatchDialDialogs() {
  BatchDialManager::SetRunDialog([](BatchDialTaskInfo& task, void* parent) {
    return RunBatchDialDialog(task, static_cast<QWidget*>(parent), nullptr);
  });
  CLindroDlg::SetBatchDialManagerRunner([] {
    BatchDialManagerDlg list(BatchDialManager::Instance(),
                             [](BatchDialTaskInfo& task, QWidget* parent, SkinnedDialog& owner) {
                               return RunBatchDialDialog(task, parent, &owner);
                             });
    list.DoModal();
  });
}
