#pragma once
// The start-up picture with a progress bar under it. Runs the main dialog's start-up steps and
// ends with OK once they are done; the user cannot close it meanwhile.
#include <QDialog>

#include <functional>

#include "mainwnd/rules/main_dialog_rules.h"

class CTextProgressCtrl;

class SplashDlg final : public QDialog, public IStartupSplash {
 public:
  static constexpr int kTemplateId = 3079;
  static constexpr int kProgressId = 1301;

  // runSteps is called with the splash once it is laid out (and shown unless hidden).
  SplashDlg(std::function<void(IStartupSplash&)> runSteps, bool hidden, QWidget* parent = nullptr);
  ~SplashDlg() override;

  // Lays out, shows (unless hidden), runs the steps and ends with OK.
  int Run();
  void SetStep(int step, const std::wstring& text) override;
  CTextProgressCtrl& progress() { return *progress_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override {}

 private:
  std::function<void(IStartupSplash&)> runSteps_;
  bool hidden_;
  CTextProgressCtrl* progress_;
};
