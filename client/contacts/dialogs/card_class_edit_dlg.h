#pragma once
// The category editor (template 111): a new category or an existing one, its name, its parent
// and its three sounds, each with a use-default switch. The rules are the model's; the dialog
// moves its controls into the model and back. It registers with the main window, whose notice
// of a changed device list re-applies the controls that depend on the device.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "contacts/card_class_edit_model.h"
#include "ui/skinned_dialog.h"

class CLimitedEdit;
class IMainWindowPort;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

// What the editor reaches beyond its window; tests give their own.
struct CardClassEditServices {
  CardClassManager* classes = nullptr;                   // null: the program's store
  CardClassEditModel::DefaultToneNames defaultToneName;  // empty: the ring-tone library's
  std::function<bool()> smsModuleOn;                     // empty: the main window's switch
  IMainWindowPort* mainWindow = nullptr;                 // null: the running main window
};

class CCardClassEditDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 111;
  enum ControlId {
    kChooseParent = 1005,
    kChooseLeaveWord = 1062,
    kChooseRing = 1086,
    kChooseSms = 1102,
    kUseDefaultLeaveWord = 1147,
    kUseDefaultRing = 1148,
    kUseDefaultSms = 1149,
    kParentPath = 1187,
    kName = 1226,
    kLeaveWordFile = 1239,
    kSmsFile = 1250,
    kRingFile = 1257,
    kLeaveWordLabel = 1402,
    kSmsLabel = 1403,
    kRingLabel = 1404,
  };

  // Runs the music chooser of a mode (0 ring, 1 greeting, 3 SMS tone; previews at the volume
  // percent, 0 or less: unchanged) as the owner's modal child (SkinnedDialog::SetModalChild);
  // the chosen file name, nothing on Cancel.
  using SoundChooser = std::function<std::optional<std::wstring>(int mode, int volumePercent, QWidget* owner)>;

  using Services = CardClassEditServices;

  explicit CCardClassEditDlg(QWidget* parent, Services services = Services());
  ~CCardClassEditDlg() override;

  // The caller sets the parent, the mode, the category and the id out here before the run.
  CardClassEditModel& Model() { return model_; }
  // The edited category's item in the caller's tree, opened when the dialog starts.
  void SetCallerTreeItem(QTreeWidgetItem* item) { callerItem_ = item; }
  int32_t ClassId() const { return model_.classId; }

  // Replaces the program's music chooser (ChooseFeatureSound); an empty function restores it.
  static void SetSoundChooser(SoundChooser chooser);

  void UpdateData(bool save) override;
  void OnChooseParent();
  void OnChooseSound(int sound);
  // The controls that depend on the device, the switches and the SMS module.
  void ApplyControlStates();

 protected:
  void OnInitDialog() override;
  bool event(QEvent* event) override;

 public:
  // OK: the checks and the store, or a message and the dialog stays.
  void accept() override;

 private:
  QCheckBox* Switch(int sound) const;
  QLineEdit* FileName(int sound) const;

  CardClassEditModel model_;
  Services services_;
  // The main window it registered with, while that window exists.
  QPointer<QWidget> registeredWith_;
  IMainWindowPort* mainWindow_ = nullptr;
  QTreeWidgetItem* callerItem_ = nullptr;
  CLimitedEdit* name_;
  QLabel* parentPath_;
};
