/*
 * Gives the settings pages their common behaviour: font and layout set-up, registration with the
 * main window, immediate writes to the settings, and the checks that turn a control's text into a
 * member. A page calls ExchangeNumber or ExchangeText and stops when one returns false, the
 * message having been shown already. UpDownControl is a separate pair of arrow buttons that
 * reports steps through a callback and holds no number itself.
 */
#include "mainwnd/settings/set_page.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "logic/driver/device_registry.h"
#include "shell/main_window_port.h"
#include "ui/dialog_layout.h"
#include "ui/layout/list_pager.h"
#include "ui/skin_manager.h"

CSetPage::CSetPage(int templateId) : SkinnedDialog(templateId, nullptr) { SetChildPage(); }

// registeredWith_ turns null by itself if the main window is destroyed first, so the page then
// signs off from nobody.
CSetPage::~CSetPage() {
  if (registeredWith_)
    if (auto* main = dynamic_cast<IMainWindowPort*>(registeredWith_.data())) main->UnregisterDialog(this);
  GetSkinManager().RemoveFonts(this);
}

void CSetPage::RegisterWithMainWindow(IMainWindowPort* window) {
  if (!window) return;
  window->RegisterDialog(this);
  registeredWith_ = window->Window();
}

void CSetPage::WriteSettingsNow(const std::function<void(SettingsRecord&)>& change) {
  if (controller_)
    controller_->WriteNow(change);
  else
    change(CurrentSettings());
}

void CSetPage::OnInitDialog() {
  // Measured in the font the dialog draws with.
  GetSkinManager().ApplyFonts(this);
  ScaleDialogLayout(this, kLayoutMeasureUnits);
  SkinnedDialog::OnInitDialog();
}

// QDialog would press its default button on Enter, so the key is consumed before it gets there.
void CSetPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  SkinnedDialog::keyPressEvent(event);
}

namespace {

bool Refuse(QWidget* control, const std::wstring& text) {
  ShowMessageBox(nullptr, text, Translate("Notice"), msgbox::kOk | msgbox::kIconExclamation);
  if (control) {
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->selectAll();
  }
  return false;
}

}  // namespace

// Blanks around the number are dropped, so " 12 " gives 12; an empty text, "+5" and 4294967296 are
// refused, and value then keeps its old content.
bool CSetPage::ExchangeNumber(QWidget* control, const QString& text, uint32_t& value) {
  bool ok = false;
  const QString trimmed = text.trimmed();
  const qulonglong number = trimmed.toULongLong(&ok, 10);
  if (!ok || trimmed.startsWith(u'+') || number > UINT32_MAX)
    return Refuse(control, Translate("Please enter an integer."));
  value = static_cast<uint32_t>(number);
  return true;
}

bool CSetPage::ExchangeText(QWidget* control, const QString& text, int maxChars, std::wstring& value) {
  if (text.size() > maxChars)
    return Refuse(control, FillFormat(Translate("Please enter no more than %d characters."), {maxChars}));
  value = text.toStdWString();
  return true;
}

UpDownControl::UpDownControl(QWidget* parent, std::function<void(int)> onDelta) : QWidget(parent) {
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {up_, down_}) {
    button->setFocusPolicy(Qt::NoFocus);
    // Holding an arrow down repeats clicked, and with it the callback.
    button->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [onDelta] { onDelta(-1); });
  connect(down_, &QToolButton::clicked, this, [onDelta] { onDelta(1); });
}

void UpDownControl::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  // The down arrow takes the odd pixel: a height of 25 splits into 12 and 13.
  down_->setGeometry(0, half, width(), height() - half);
}
