#include "mainwnd/startup_services.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QString>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <systemd/sd-daemon.h>

#include "app/application.h"
#include "app/termination.h"

namespace {

QString ToQString(const std::wstring& text) { return QString::fromStdWString(text); }

int RunBox(const std::wstring& text, const std::wstring& caption, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton) {
  QMessageBox box(QMessageBox::NoIcon, ToQString(caption), ToQString(text), buttons);
  box.setDefaultButton(defaultButton);
  return box.exec();
}

}  // namespace

bool MessageBoxPrompt::AskYesNo(const std::wstring& text, const std::wstring& caption) {
  return RunBox(text, caption, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void MessageBoxPrompt::Tell(const std::wstring& text, const std::wstring& caption) {
  RunBox(text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

SessionEndWatcher::SessionEndWatcher(CLindroApp& app) : app_(app) {
#ifndef QT_NO_SESSIONMANAGER
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { app_.OnQueryEndSession(); });
#endif
  if (termination::ReadFd() >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(termination::ReadFd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
      termination::Drain();
      app_.OnTerminationRequest();
    });
  }
}

SessionEndWatcher::~SessionEndWatcher() = default;

void NotifyProgramReady() { sd_notify(0, "READY=1"); }
