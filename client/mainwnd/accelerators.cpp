#include "mainwnd/accelerators.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include "app/main_dialog.h"

std::optional<int32_t> AcceleratorCommandOf(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // A digit of the number pad is the digit (users of a phone program dial on it): Alt with it
  // switches modules as with the top row, instead of typing the digit into the dial bar.
  if (modifiers & (Qt::ShiftModifier | Qt::MetaModifier)) return std::nullopt;
  const int key = event.key();
  char character;
  if (key >= Qt::Key_0 && key <= Qt::Key_9)
    character = static_cast<char>('0' + (key - Qt::Key_0));
  else if (key >= Qt::Key_A && key <= Qt::Key_Z)
    character = static_cast<char>('A' + (key - Qt::Key_A));
  else
    return std::nullopt;
  uint8_t flags = 0;
  if (modifiers & Qt::AltModifier) flags |= Accelerator::kAlt;
  if (modifiers & Qt::ControlModifier) flags |= Accelerator::kControl;
  return FindAcceleratorCommand(character, flags);
}

bool AcceleratorFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
  IMainDialog* dialog = MainDialogInstance();
  if (!dialog) return false;
  const std::optional<int32_t> command = AcceleratorCommandOf(*static_cast<QKeyEvent*>(event));
  if (!command) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claimed as a plain key press, so that no shortcut of the focused window takes it; the
    // command goes out with the key press that follows.
    event->accept();
    return true;
  }
  dialog->OnCommand(*command);
  return true;
}

void InstallAccelerators() {
  // Cleared when the application (its parent) deletes it.
  static QPointer<AcceleratorFilter> filter;
  QCoreApplication* application = QCoreApplication::instance();
  if (filter || !application) return;
  filter = new AcceleratorFilter(application);
  application->installEventFilter(filter);
}
