#pragma once
// The tray icon on the desktop's tray (StatusNotifier where the desktop offers it, else the X11
// tray). Where there is no tray nothing is shown and nothing fails.
#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>

#include "mainwnd/rules/window_behaviour.h"

class QMenu;
class QSystemTrayIcon;

class QtTrayIcon final : public ITrayIcon {
 public:
  // The menu a tray that shows menus itself offers on the icon (rebuilt before it shows).
  QtTrayIcon(QIcon icon, std::function<void(QMenu&)> fillMenu);
  ~QtTrayIcon() override;

  bool Available() const override;
  void Add(const std::wstring& tip) override;
  void Modify(const std::wstring& tip) override;
  void Remove() override;

 private:
  QIcon icon_;
  std::function<void(QMenu&)> fillMenu_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};
