#pragma once
// The settings dialog over a settings record of its own, with the default skin, for the tests of
// the dialog and of its pages.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>

#include "app/language.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/settings/system_setting_dlg.h"
#include "mainwnd/settings_sandbox.h"
#include "ui/default_skin_fixture.h"

namespace lindro::test {

template <typename T = QWidget>
T* Control(const QWidget* parent, int id) {
  return parent->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

class SettingsDialogTest : public DefaultSkinWidgetTest {
 protected:
  SettingsDialogTest() { lindro::test::QtApp(); }
  void SetUp() override {
    DefaultSkinWidgetTest::SetUp();
    // Localized files are looked up in the program folder of now.
    ResetLanguageManager();
    sandbox_ = std::make_unique<SettingsSandbox>();
    CurrentSettings().sp_ationcode = "0044";
  }
  void TearDown() override {
    sandbox_.reset();
    ResetLanguageManager();
    DefaultSkinWidgetTest::TearDown();
  }

  SettingsDialogContext Context() {
    SettingsDialogContext context;
    context.deviceCapability = [this] {
      Logic::Phone::Driver::DeviceCapability capability;
      capability = deviceCapability;
      capability.hasHandset = handset;
      return capability;
    };
    return context;
  }
  // The dialog shown at a page, every page initialised.
  std::unique_ptr<CSystemSettingDlg> Open(int page, SettingsDialogContext context) {
    auto dialog = std::make_unique<CSystemSettingDlg>(page, context, nullptr);
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  std::unique_ptr<CSystemSettingDlg> Open(int page) { return Open(page, Context()); }
  // Settings of the data folder's own function-configuration file.
  void WriteFuncCfg(const std::string& text) {
    std::filesystem::create_directories(sandbox_->folders.data());
    std::ofstream(sandbox_->folders.data() / "FuncCfg.ini") << text;
    ResetFuncCfg();
  }
  SettingsRecord& Record() { return CurrentSettings(); }

  std::unique_ptr<SettingsSandbox> sandbox_;
  bool handset = false;
  Logic::Phone::Driver::DeviceCapability deviceCapability;
};

// One control of a page with the value it is given and the setting that shows it.
struct Row {
  int id;
  QString value;  // a check box: "1" or "0"
  std::function<QString(const SettingsRecord&)> setting;
};

inline QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
inline QString Narrow(const std::string& text) { return QString::fromStdString(text); }

inline QString ControlValue(const QWidget* page, int id) {
  QWidget* control = Control(page, id);
  if (auto* check = dynamic_cast<QCheckBox*>(control)) return Flag(check->isChecked());
  if (auto* edit = dynamic_cast<QLineEdit*>(control)) return edit->text();
  if (auto* combo = dynamic_cast<QComboBox*>(control)) return combo->currentText();
  ADD_FAILURE() << "no control " << id;
  return {};
}

inline void SetControlValue(QWidget* page, int id, const QString& value) {
  QWidget* control = Control(page, id);
  if (auto* check = dynamic_cast<QCheckBox*>(control))
    check->setChecked(value == "1");
  else if (auto* edit = dynamic_cast<QLineEdit*>(control))
    edit->setText(value);
  else if (auto* combo = dynamic_cast<QComboBox*>(control))
    combo->setEditText(value);
  else
    ADD_FAILURE() << "no control " << id;
}

}  // namespace lindro::test
