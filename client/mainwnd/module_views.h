#pragma once
// The module views the program has in the window registry: the call history (module 2), the
// recordings (module 3), the SMS centre (module 4) and the web-service page (module 6). The other
// modules' views put their makers in the registry where they are built; until then their buttons
// stay disabled.
#include <QObject>

#include "shell/module_dlg_base.h"
#include "shell/window_registry.h"

class CLindroDlg;

// The main dialog's side of a module view's frame: its side panels and the switching. Made for
// one view and owned by it.
class MainModuleFrameHost final : public QObject, public IModuleFrameHost {
 public:
  explicit MainModuleFrameHost(CLindroDlg& dialog);

  QWidget* CreateCallerPanel(QWidget* view) override;
  void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                            const std::array<SkinnedButton*, 4>& buttons, QWidget* content) override;
  void ShowModule(int index) override;
  void OpenSettingsDialog(int page) override;
  void ShowMissedCalls() override;

 private:
  CLindroDlg& dialog_;
};

// Puts the makers of the views above in the window registry.
void RegisterProgramModuleViews(WindowRegistry& windows);
