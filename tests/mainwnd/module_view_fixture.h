#pragma once
// A record view (Dlg) as widgets over the program folder's default skin, inside a module frame of
// the main window's size, with its host; Base is the fixture of its model.
#include <QApplication>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

#include "mainwnd/qt_app.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/skin_manager.h"

namespace lindro::test {

template <typename Base, typename Dlg, typename Host>
class ModuleViewFixture : public Base {
 protected:
  ModuleViewFixture() {
    QtApp();
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    GetSkinManager().SetLookupObserver(&fallbacks_);
  }
  ~ModuleViewFixture() override {
    dlg_.reset();
    frame_.reset();
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
  }
  // The view over the host and the model arguments, shown in the frame.
  template <typename... Model>
  Dlg& OpenViewOver(Model&&... model) {
    frame_ = std::make_unique<QWidget>();
    frame_->resize(Dlg::kWidth, Dlg::kHeight);
    dlg_ = std::make_unique<Dlg>(host_, std::forward<Model>(model)...);
    dlg_->CreateModeless(frame_.get());
    dlg_->setGeometry(0, 0, Dlg::kWidth, Dlg::kHeight);
    frame_->show();
    QApplication::processEvents();
    return *dlg_;
  }
  // Runs the view's timers of 1 ms as the event loop does.
  void Settle() {
    for (int i = 0; i < 50 && (dlg_->TimerActive(1) || dlg_->TimerActive(2)); ++i) {
      if (dlg_->TimerActive(1)) dlg_->presenter().OnTimer(1);
      if (dlg_->TimerActive(2)) dlg_->presenter().OnTimer(2);
    }
  }

  ScopedEnv shipped_{"LINDRO_APP_DIR", DistDir().string()};
  FallbackRecorder fallbacks_;
  Host host_;
  std::unique_ptr<QWidget> frame_;
  std::unique_ptr<Dlg> dlg_;
};

}  // namespace lindro::test
