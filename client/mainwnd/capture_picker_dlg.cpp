/*
 * Shows the captured numbers as a column of clickable labels in a frameless window and leaves the
 * decisions to rules_ and cp::RunCommand. CreateModeless builds the labels and fixes the size, so
 * it has to run before ShowBeside places the window. Mouse moves and timer expiries go to rules_,
 * and the timer and closing requests come back through the IPickerTimers overrides. A clicked
 * label or a chosen menu item goes through OnCommand and ends in the functions of services_. The
 * timer, command and menu paths check closing_, since the object outlives Close until its deferred
 * deletion.
 */
#include "mainwnd/capture_picker_dlg.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "app/funccfg.h"
#include "app/text.h"
#include "shell/module_dlg_base.h"
#include "ui/dialog_layout.h"
#include "ui/label.h"

namespace cp = capturepicker;

namespace {

// A COLORREF holds red in the lowest byte and blue in the third, the reverse of the usual RGB hex
// order: red 255, green 128, blue 0 gives 0x000080FF.
COLORREF ToColorRef(const QColor& colour) {
  return static_cast<COLORREF>(colour.red()) | (static_cast<COLORREF>(colour.green()) << 8) |
         (static_cast<COLORREF>(colour.blue()) << 16);
}

constexpr int kLabelPoints = 14;

}  // namespace

PhoneNumberCapturePicker::PhoneNumberCapturePicker(std::vector<std::string> numbers, CapturePickerServices services)
    : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint),
      numbers_(std::move(numbers)),
      services_(std::move(services)) {
  setObjectName(QString::number(cp::kTemplateId));
  // The desktop names it by the program's title.
  setWindowTitle(QString::fromStdWString(GetFuncCfg().WinMainTitle()));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
}

PhoneNumberCapturePicker::~PhoneNumberCapturePicker() {
  // After Close this is the second OnDestroy call, so the rules have to accept being told twice.
  rules_.OnDestroy();
  // The timers are children of the window and are deleted by the base class after rules_ and
  // timers_ are gone; stopped here, they cannot fire in between.
  for (auto& [id, timer] : timers_) timer->stop();
}

void PhoneNumberCapturePicker::CreateModeless() {
  const QPalette tips = QToolTip::palette();
  QPalette own = palette();
  own.setColor(QPalette::Window, tips.color(QPalette::ToolTipBase));
  setPalette(own);
  setAutoFillBackground(true);

  int width = 0;
  // Index i ties a number to its label, its control id and its menu, so labels_ has to keep the
  // order of numbers_.
  for (size_t i = 0; i < numbers_.size(); ++i) {
    auto* label = new NotifyingLabel(this);
    SetControlId(label, cp::LabelId(i));
    label->SetText(AnsiToWide(numbers_[i]));
    label->SetTextColor(ToColorRef(tips.color(QPalette::ToolTipText)));
    label->SetBkColor(ToColorRef(tips.color(QPalette::ToolTipBase)));
    label->SetHoverColors(ToColorRef(tips.color(QPalette::HighlightedText)),
                          ToColorRef(tips.color(QPalette::Highlight)));
    label->SetFontSize(kLabelPoints, 0);
    label->SetFontUnderline(false);
    // Numbers of different lengths read best from one edge.
    label->SetLeftAlign(true);
    label->SetLinkCursor(true);
    label->setMouseTracking(true);
    // The pointer's moves over a label go to the label and not to the window; the filter lets
    // rules_ hear of them too.
    label->installEventFilter(this);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    label->onClick = [this, i] { OnCommand(cp::LabelId(i)); };
    connect(label, &QWidget::customContextMenuRequested, this,
            [this, i, label](const QPoint& at) { ShowMenuAt(i, label->mapToGlobal(at)); });
    // The widest label sets the width of them all, which is why they are placed in a second pass.
    width = std::max(width, label->GetTextExtent().width());
    labels_.push_back(label);
  }
  // There is a gap above, between and below the labels: two labels of height h end with y at 2h
  // plus three spacings, which is the window's height.
  int y = cp::kSpacing;
  for (NotifyingLabel* label : labels_) {
    const int height = label->GetTextExtent().height();
    label->setGeometry(cp::kSpacing, y, width, height);
    label->show();
    y += height + cp::kSpacing;
  }
  setFixedSize(width + 2 * cp::kSpacing, y);
  rules_.OnCreate();
}

// The point is grown into a square centred on it, and the window is placed beside that square. The
// window is raised but never activated, so the focus stays where it was.
void PhoneNumberCapturePicker::ShowBeside(QPoint point) {
  const int half = kCaptureAnchorSize / 2;
  PlacePopupBesideRect(QRect(point.x() - half, point.y() - half, kCaptureAnchorSize, kCaptureAnchorSize), this);
  show();
  raise();
}

void PhoneNumberCapturePicker::OnCommand(int id) {
  if (closing_) return;
  cp::RunCommand(id, numbers_, *this);
}

void PhoneNumberCapturePicker::OnTimer(uintptr_t id) {
  if (closing_) return;
  const QPoint cursor = services_.cursor ? services_.cursor() : QCursor::pos();
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  // The rectangle is in screen coordinates like the cursor, and its right and bottom lie one past
  // the last pixel: a window at x 100 that is 200 wide ends at 300.
  const LayoutRect client{origin.x(), origin.y(), origin.x() + width(), origin.y() + height()};
  rules_.OnTimer(id, LayoutPoint{cursor.x(), cursor.y()}, client);
}

bool PhoneNumberCapturePicker::timerActive(uintptr_t id) const {
  const auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}

// The index is not checked here; ShowMenuAt does that, and any other caller must pass one below
// numbers_.size().
void PhoneNumberCapturePicker::FillMenu(QMenu& menu, size_t index) {
  // Both states are asked anew for every menu, and a service that is not set counts as no.
  const bool canDial = services_.canDial && services_.canDial();
  const bool lineFree = services_.lineFree && services_.lineFree();
  for (const cp::MenuItem& item : cp::NumberMenu(index, numbers_[index], canDial, lineFree)) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdWString(item.text));
    action->setEnabled(item.enabled);
    // The command id travels in the action's data; ShowMenuAt reads it back and hands it to
    // OnCommand.
    action->setData(item.id);
    if (item.isDefault) menu.setDefaultAction(action);
  }
}

void PhoneNumberCapturePicker::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // A hairline keeps the pale window apart from whatever lies under it; the labels stay clear of it.
  QPainter painter(this);
  painter.setPen(QToolTip::palette().color(QPalette::ToolTipText));
  // With a one pixel pen drawRect reaches one pixel beyond the given width and height, so an
  // unshrunk rectangle would lose its right and bottom lines outside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PhoneNumberCapturePicker::mouseMoveEvent(QMouseEvent* event) {
  rules_.OnMouseMove();
  QDialog::mouseMoveEvent(event);
}

bool PhoneNumberCapturePicker::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) rules_.OnMouseMove();
  return QDialog::eventFilter(watched, event);
}

void PhoneNumberCapturePicker::ArmTimer(uintptr_t id, uint32_t milliseconds) {
  // A reference into the map: the first use of an id creates a null slot that is filled below, and
  // later calls find the same timer. Starting a running timer begins its wait again.
  QTimer*& timer = timers_[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  // The cursor is followed all the time; the close timer goes off once.
  timer->setSingleShot(id == cp::kTimerClose);
  timer->start(static_cast<int>(milliseconds));
}

void PhoneNumberCapturePicker::KillTimer(uintptr_t id) {
  // The timer is only stopped and stays in the map for the next ArmTimer.
  if (const auto found = timers_.find(id); found != timers_.end()) found->second->stop();
}

void PhoneNumberCapturePicker::Close() {
  if (closing_) return;
  // Set before anything else, so that a call back into the picker from OnDestroy, hide or closed
  // finds it closing and does not run this a second time.
  closing_ = true;
  rules_.OnDestroy();
  hide();
  if (closed) closed();
  // Close can be reached from a timer's handler or from inside rules_, so the deletion waits until
  // those calls have returned.
  deleteLater();
}

void PhoneNumberCapturePicker::ShowMenuBelowLabel(size_t index) {
  if (index >= labels_.size()) return;
  QWidget* label = labels_[index];
  ShowMenuAt(index, label->mapToGlobal(QPoint(0, label->height())));
}

void PhoneNumberCapturePicker::ShowMenuAt(size_t index, QPoint global) {
  if (closing_ || index >= numbers_.size()) return;
  QMenu menu(this);
  FillMenu(menu, index);
  // exec runs an event loop of its own in which the timers still fire, so the rules have to know
  // of the menu before it opens.
  rules_.BeforeMenu();
  QAction* chosen = menu.exec(global);
  if (closing_) return;
  rules_.AfterMenu();
  if (chosen) OnCommand(chosen->data().toInt());
}

bool PhoneNumberCapturePicker::DialNumber(const std::string& number) {
  return services_.dial && services_.dial(number);
}
bool PhoneNumberCapturePicker::PreDialNumber(const std::string& number) {
  return services_.preDial && services_.preDial(number);
}
void PhoneNumberCapturePicker::CopyNumber(const std::string& number) {
  if (services_.copy) services_.copy(number);
}
void PhoneNumberCapturePicker::OpenCard(const std::string& number) {
  if (services_.openCard) services_.openCard(number);
}
