// The main dialog's showing and activation: the open dialogs that follow the window, the dial
// bar's focus, the menus' popup and the program's icon.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "app/password_gates.h"
#include "app/settings.h"
#include "mainwnd/lindro_dlg.h"
#include "ui/skin_manager.h"

namespace {

// A field the user types into; the dial bar is not counted by the caller.
bool IsEditableField(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

// Shown or hidden through its window, so that a dialog in its own modal loop is not ended (a
// hidden QDialog leaves exec() as rejected).
void FollowWindow(QWidget& dialog, bool show) {
  if (QWindow* window = dialog.windowHandle()) window->setVisible(show);
  else dialog.setVisible(show);
}

}  // namespace

void CLindroDlg::AttachOpenDialog(QWidget* dialog) {
  if (!dialog) return;
  for (const QPointer<QWidget>& open : openDialogs_)
    if (open == dialog) return;
  openDialogs_.emplace_back(dialog);
}

void CLindroDlg::DetachOpenDialog(QWidget* dialog) {
  std::erase_if(openDialogs_, [dialog](const QPointer<QWidget>& open) { return !open || open == dialog; });
}

void CLindroDlg::OnShowWindow(bool show) {
  if (!StartupCheckPassed()) {
    // Whatever showed it, the window stays hidden until the start-up password was given.
    if (show) QTimer::singleShot(0, this, [this] { hide(); });
    return;
  }
  if (shuttingDown_) return;
  if (show) ShowHomeModule();
  DetachOpenDialog(nullptr);
  for (const QPointer<QWidget>& dialog : openDialogs_) FollowWindow(*dialog, show);
  if (show) SetAlwaysOnTop(CurrentSettings().sp_alwaysontop);
}

void CLindroDlg::OnActivate(bool active) {
  if (!active || shuttingDown_) return;
  // Typing goes to the dial bar on activation, except where the user was typing into a field of
  // a module view (the cards' search field): that field gets its focus back.
  const QWidget* focus = focusWidget();
  if (focus && focus != control(mainid::kDialBar) && focus->isVisible() && IsEditableField(focus)) return;
  FocusDialBar();
}

void CLindroDlg::PopupMenu(QMenu& menu, QPoint globalPos) const {
  if (services_.menuPopup)
    services_.menuPopup(menu, globalPos);
  else menu.exec(globalPos);
}

QIcon CLindroDlg::ProgramIcon() {
  QPixmap pixmap = GetSkinManager().GetBitmap(L"MainIcon");
  if (pixmap.isNull()) return {};
  pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
  return QIcon(pixmap);
}
