#pragma once
// The category dialogs over private category and card stores and the default skin of the built
// program folder, with a scripted message box, a device of capabilities the test sets (the
// program's device link) and a recording sound chooser.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "contacts/card_class_fixture.h"
#include "contacts/dialogs/card_class_edit_dlg.h"
#include "contacts/dialogs/card_class_sel_dlg.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "logic/driver/device_link.h"
#include "logic/driver/device_registry.h"
#include "logic/harness/fake_device.h"
#include "mainwnd/lindro_dlg.h"
#include "ui/default_skin_fixture.h"

namespace lindro::test {

struct ClassDialogBoxes : IMessageBoxPresenter {
  std::vector<std::wstring> texts;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    texts.push_back(text);
    return msgbox::kIdOk;
  }
};

// The device registry of the program and of the main window: one device.
class OneDeviceRegistry : public Logic::Phone::Driver::IDeviceRegistry {
 public:
  explicit OneDeviceRegistry(Logic::Phone::Driver::IDevice& device) : device_(device) {}
  Logic::DeviceEventConnection ConnectDeviceEvent(EventSlot) override { return {}; }
  Logic::Phone::Driver::IDevice& GetCurrentDevice() override { return device_; }
  bool PostDeviceEvent(const Logic::Phone::Driver::Event&) override { return false; }
  Logic::DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()>) override { return {}; }
  void RescanDevices() override {}
  void RemoveAllDevices() override {}

 private:
  Logic::Phone::Driver::IDevice& device_;
};

// Private category and card stores over the default skin, a scripted message box, a device link
// of a device whose capabilities the test sets, and a recording sound chooser.
class CardClassDialogTest : public CardClassStoreTest {
 protected:
  void SetUp() override {
    CardClassStoreTest::SetUp();
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    SetMessageBoxPresenter(boxes);
    Logic::InstallProgramDeviceLink(&link);
    CCardClassEditDlg::SetSoundChooser([this](int mode, int, QWidget*) -> std::optional<std::wstring> {
      modes.push_back(mode);
      return chosenSound;
    });
    classes->BuildDefaultTree();  // Cards 0 with Colleague 5, Friend 6, Family 7, Business 8
    Append(1030, kClassFriend, L"Golf");
    Append(1031, 1030, L"Juniors");
    Append(1032, kClassFriend, L"Chess", true);
    tones = ToneImages();
  }
  void TearDown() override {
    CCardClassEditDlg::SetSoundChooser(nullptr);
    Logic::InstallProgramDeviceLink(nullptr);
    SetMessageBoxPresenter(nullptr);
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
    CardClassStoreTest::TearDown();
  }

  static std::vector<QPixmap> ToneImages() {
    return CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20);
  }

  std::unique_ptr<CCardClassEditDlg> OpenEditor(bool edit, int32_t id, int32_t parent, std::function<bool()> smsOn = {},
                                                QTreeWidgetItem* callerItem = nullptr) {
    CCardClassEditDlg::Services services;
    services.classes = classes.get();
    services.defaultToneName = [](int category) { return L"default-" + std::to_wstring(category) + L".wav"; };
    services.smsModuleOn = smsOn ? smsOn : [] { return true; };
    services.mainWindow = main;
    auto dialog = std::make_unique<CCardClassEditDlg>(nullptr, services);
    dialog->Model().editMode = edit;
    dialog->Model().classId = id;
    dialog->Model().parentId = parent;
    dialog->SetCallerTreeItem(callerItem);
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  template <typename T = QWidget>
  static T* Control(QWidget* dialog, int id) {
    return dialog->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
  }
  // Answers the next category picker with the class id given, or with Cancel for nothing.
  static void AnswerPicker(std::optional<int32_t> id) {
    QTimer::singleShot(0, [id] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* picker = dynamic_cast<CCardClassSelDlg*>(widget); picker && picker->isVisible()) {
          if (!id) {
            picker->reject();
            return;
          }
          picker->Tree()->setCurrentItem(picker->Tree()->FindClassItem(*id));
          picker->accept();
          return;
        }
    });
  }

  ScopedEnv appDir{"LINDRO_APP_DIR", DistDir().string()};
  std::shared_ptr<ClassDialogBoxes> boxes = std::make_shared<ClassDialogBoxes>();
  Logic::Testing::CallTrace trace;
  Logic::Testing::FakeDevice device{trace};
  OneDeviceRegistry link{device};
  std::vector<int> modes;
  std::optional<std::wstring> chosenSound = L"tune.mp3";
  std::vector<QPixmap> tones;
  CLindroDlg* main = nullptr;
};

}  // namespace lindro::test
