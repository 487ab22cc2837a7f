/*
 * Keeps a frameless picture window on screen while the start-up steps run, without an event loop
 * of its own. Run sizes and places the window, calls the steps synchronously and hides it again;
 * the steps report back through SetStep, which moves the bar and repaints at once. Presses of
 * Return, Enter, Escape and Space are swallowed on the dialog and on the bar.
 */
#include "mainwnd/splash_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "ui/skin_manager.h"
#include "ui/skinned_dialog.h"
#include "ui/text_progress.h"

namespace {

bool IsSwallowedKey(const QEvent* event) {
  // The cast below is valid only after this test: these three event types arrive as QKeyEvent.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
      event->type() != QEvent::ShortcutOverride)
    return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
}

constexpr int kDefaultWidth = 400;
constexpr int kDefaultHeight = 300;
constexpr int kProgressHeight = 18;
constexpr int kBottomGap = 18;

}  // namespace

SplashDlg::SplashDlg(std::function<void(IStartupSplash&)> runSteps, bool hidden, QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), runSteps_(std::move(runSteps)), hidden_(hidden) {
  setObjectName(QString::number(kTemplateId));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  progress_ = new CTextProgressCtrl(this);
  SetControlId(progress_, kProgressId);
  progress_->installEventFilter(this);
}

// The bar is a child widget, deleted by the base class after this body, so the pointer is still
// valid here.
SplashDlg::~SplashDlg() { GetSkinManager().UnregisterFontWindow(progress_); }

int SplashDlg::Run() {
  GetSkinManager().RegisterFontWindow(progress_, SkinManager::kDefaultGuiFont, 9);
  // A hidden splash is never painted: its picture is not loaded, nor kept in the skin's cache.
  const QPixmap flash = hidden_ ? QPixmap() : GetSkinManager().GetBitmap(L"InitFlash");
  const QSize size = flash.isNull() ? QSize(kDefaultWidth, kDefaultHeight) : flash.size();
  setFixedSize(size);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  const int width = size.width() * 2 / 3;
  // Without a picture the window is 400 by 300: the bar is 266 wide, starts at x 67 and y 264.
  progress_->setGeometry((size.width() - width) / 2, size.height() - kBottomGap - kProgressHeight, width,
                         kProgressHeight);
  progress_->SetShowPercent(false);
  if (!hidden_) show();
  if (runSteps_) runSteps_(*this);
  hide();
  setResult(QDialog::Accepted);
  return QDialog::Accepted;
}

void SplashDlg::SetStep(int step, const std::wstring& text) {
  progress_->SetRange(0, kStartupStepCount);
  // Steps count from 0, so step 0 already shows 1 and the last one fills the bar.
  progress_->SetPos(step + 1);
  progress_->setWindowTitle(QString::fromStdWString(text));
  // A queued update could wait until the steps return to an event loop; repaint draws before the
  // step goes on.
  if (isVisible()) repaint();
}

void SplashDlg::paintEvent(QPaintEvent*) {
  const QPixmap flash = GetSkinManager().GetBitmap(L"InitFlash");
  if (flash.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(QPoint(0, 0), flash, QRect(0, 0, width(), height()));
}

void SplashDlg::keyPressEvent(QKeyEvent* event) {
  if (IsSwallowedKey(event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool SplashDlg::eventFilter(QObject* watched, QEvent* event) {
  if (IsSwallowedKey(event)) return true;
  return QDialog::eventFilter(watched, event);
}
