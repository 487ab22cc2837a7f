/*
 * Puts one icon on the desktop's tray and passes its clicks on. Whether tray_ is set is the whole
 * state: a second Add does nothing, and neither does Modify or Remove while no icon is up.
 */
#include "mainwnd/qt_tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

QtTrayIcon::QtTrayIcon(QIcon icon, std::function<void(QMenu&)> fillMenu)
    : icon_(std::move(icon)), fillMenu_(std::move(fillMenu)) {}

QtTrayIcon::~QtTrayIcon() { Remove(); }

bool QtTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::Add(const std::wstring& tip) {
  if (tray_ || !Available()) return;
  tray_ = std::make_unique<QSystemTrayIcon>(icon_);
  menu_ = std::make_unique<QMenu>();
  QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] {
    menu_->clear();
    if (fillMenu_) fillMenu_(*menu_);
  });
  // Hosts that draw the menu themselves take it from here; the X11 tray reports the click.
  tray_->setContextMenu(menu_.get());
  QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // The handler is looked up at click time, so it may be set after Add.
                     if (!clicked) return;
                     if (reason == QSystemTrayIcon::Trigger) clicked(Click::kLeft);
                     else if (reason == QSystemTrayIcon::Context) clicked(Click::kRight);
                   });
  tray_->setToolTip(QString::fromStdWString(tip));
  tray_->show();
}

void QtTrayIcon::Modify(const std::wstring& tip) {
  if (tray_) tray_->setToolTip(QString::fromStdWString(tip));
}

void QtTrayIcon::Remove() {
  if (!tray_) return;
  tray_->hide();
  // The tray icon goes before the menu, because it still points to it as its context menu.
  tray_.reset();
  menu_.reset();
}
