#include "ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

bool QtClipboard::SetText(const std::wstring& text, PromptParent) {
  // Without the application there is no clipboard to take the text.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  const QString value = QString::fromStdWString(text);
  clipboard->setText(value, QClipboard::Clipboard);
  // The platform may refuse the data without saying so; what it holds now tells.
  return clipboard->text(QClipboard::Clipboard) == value;
}

void InstallQtClipboard() { SetClipboard(std::make_shared<QtClipboard>()); }
