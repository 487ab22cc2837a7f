/*
 * A popup that shows the current call's lines in the corner of the screen without taking the
 * focus. SetCallState stores the call and runs Refresh, which shows the window once until the
 * number line is gone and then starts a delayed hide. That hide is held back while the mouse is
 * inside or a button's dialog is open, and the end of either runs Refresh again, which decides
 * anew. Accepting, rejecting or closing only hides the window, so it can serve the next call.
 */
#include "mainwnd/incoming_call_dlg.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/language.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "media/phone_number.h"
#include "ui/dialog_layout.h"
#include "ui/skinned_button.h"

namespace mw = platform::msgwin;

namespace {
// The template's client area and the text area in it, as if under a system caption.
constexpr int kClientWidth = 240;
constexpr int kClientHeight = 150;
// Leaves 10 pixels on both sides (10 + 220 + 10 = 240) and ends at 104, above the buttons placed
// at 150 - 30 = 120.
constexpr QRect kTextArea(10, 4, 220, 100);
}  // namespace

IncomingCallDlg::IncomingCallDlg(mw::MessageLoop& loop, Environment environment)
    : SkinnedDialog(kTemplateId, nullptr),
      PhoneStatusImpl(static_cast<IPhoneStatusOwner&>(*this)),
      environment_(std::move(environment)) {
  // A window of its own over the desktop: it shows while the main window is hidden.
  SetStandsAlone();
  // These four members get the program's own answers when left empty, so a caller can replace just
  // the ones it needs and the methods below call them without a check.
  if (!environment_.deviceHasHandset)
    environment_.deviceHasHandset = [] {
      return Logic::Phone::Driver::GetDeviceRegistry().GetCurrentDevice().GetCapability().hasHandset;
    };
  if (!environment_.cursorInside)
    environment_.cursorInside = [this] { return rect().contains(mapFromGlobal(QCursor::pos())); };
  if (!environment_.showOnCallIn) environment_.showOnCallIn = [] { return CurrentSettings().sp_showsmallwinoncallin; };
  if (!environment_.startupCheckPassed) environment_.startupCheckPassed = [] { return StartupCheckPassed(); };
  timers_ = std::make_unique<mw::MessageWindow>(loop, [this](mw::MessageId message, mw::WParam wparam, mw::LParam) {
    return message == mw::kTimerMessage ? OnTimer(wparam) : 0;
  });

  // A tool window that is shown without activation and never takes the focus.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Never active, so its tooltips (the buttons', the cut caller's line) must not wait for it to be.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  SetTitle(Translate("Incoming call"));
  resize(kClientWidth, kClientHeight);
  textArea_ = new QWidget(this);
  SetControlId(textArea_, callerid::kTextArea);
  textArea_->setGeometry(kTextArea);
  // Mouse moves over the text must reach the dialog itself, whose mouseMoveEvent notices the
  // hover.
  textArea_->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (int id : {callerid::kViewCardButton, callerid::kDuvozNoteButton}) {
    auto* placeholder = new SkinnedButton(L"button", this);
    SetControlId(placeholder, id);
    placeholder->setGeometry(0, kClientHeight - 30, 24, 22);
  }
}

IncomingCallDlg::~IncomingCallDlg() {
  // The timer window's callback holds this, so it is destroyed before the popup's members go.
  if (timers_) timers_->Destroy();
}

void IncomingCallDlg::Create() {
  EnsureInitialised();
  hide();
}

void IncomingCallDlg::OnInitDialog() {
  ScaleDialogLayout(this, kLayoutMeasureUnits);
  SkinnedDialog::OnInitDialog();
  UnskinButton(callerid::kViewCardButton);
  UnskinButton(callerid::kDuvozNoteButton);
  SubclassCallerButtons(this, *this, viewCardButton_, duvozNoteButton_);
  for (SkinnedButton* button : {viewCardButton_, duvozNoteButton_}) button->setFocusPolicy(Qt::NoFocus);
  LayoutCallerButtons(this, viewCardButton_, duvozNoteButton_);
  SetButtonStates(viewCardEnabled(), duvozNoteEnabled());
}

void IncomingCallDlg::SetCallState(int32_t incomingKind, const std::string& number) {
  incomingKind_ = incomingKind;
  SetNumber(GetPhoneNumberAX().StripVirtualNumberPrefix(number));
  Refresh();
}

void IncomingCallDlg::Refresh() {
  // A pending hide belongs to the earlier state; left running, it would close the popup during a
  // new call.
  timers_->KillTimer(kTimerHide);
  if (!ShowNumberLine()) {
    shown_ = false;
    if (!mouseInside_ && !dialogOpen_) timers_->SetTimer(kTimerHide, kHideDelayMs);
  } else if (!shown_) {
    // Set even when the setting keeps the popup hidden, so later refreshes of the same call
    // neither show it nor reopen one the user has closed.
    shown_ = true;
    if (environment_.showOnCallIn()) {
      // Initialising scales the layout, so it must come before the corner is computed from the
      // window's size.
      EnsureInitialised();
      MoveToCorner();
      if (environment_.startupCheckPassed()) show();
    }
  }
  PhoneStatusImpl::Refresh();
}

std::wstring IncomingCallDlg::GetTitle() const { return PopupTitle(incomingKind_); }

bool IncomingCallDlg::ShowNumberLine() const {
  if (incomingKind_ == 0 || shownCallRegister() == nullptr) return false;
  // The device is asked only where its answer counts.
  return PopupShowsNumberLine(incomingKind_, true, incomingKind_ == 1 && environment_.deviceHasHandset());
}

QRect IncomingCallDlg::TextArea() const { return textArea_ ? textArea_->geometry() : QRect(); }

void IncomingCallDlg::MoveToCorner() {
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect work = screen->availableGeometry();
  const QSize size = frameGeometry().size();
  // The frame's bottom right corner meets that of the work area: with a work area of 1920 x 1040
  // at 0, 0 and a frame of 240 x 150, the window moves to 1680, 890.
  move(work.left() + work.width() - size.width(), work.top() + work.height() - size.height());
}

mw::LResult IncomingCallDlg::OnTimer(std::uintptr_t timerId) {
  if (timerId == kTimerHide) {
    HideNow();
  } else if (timerId == kTimerHover) {
    if (environment_.cursorInside()) return 0;
    mouseInside_ = false;
    // mouseInside_ must be false already, or Refresh would not start the hide delay for a call
    // that has ended.
    Refresh();
    timers_->KillTimer(kTimerHover);
  }
  return 0;
}

void IncomingCallDlg::HideNow() {
  timers_->KillTimer(kTimerHide);
  hide();
}

// Runs for each enter and each move inside, but only the first starts the poll. That poll is what
// notices the mouse leaving, and it clears mouseInside_.
void IncomingCallDlg::OnMouseInside() {
  if (mouseInside_) return;
  mouseInside_ = true;
  timers_->KillTimer(kTimerHide);
  timers_->SetTimer(kTimerHover, kHoverPollMs);
}

void IncomingCallDlg::SetButtonStates(bool viewCardEnabled, bool duvozNoteEnabled) {
  SetCallerButtonStates(viewCardButton_, duvozNoteButton_, viewCardEnabled, duvozNoteEnabled, shownCard() != nullptr);
}

void IncomingCallDlg::InvalidateText() {
  setToolTip(PhoneStatusToolTip(LineBoxes()));
  update(TextArea());
}

std::vector<PhoneStatusLineBox> IncomingCallDlg::LineBoxes() const {
  const QRect area = TextArea();
  // The lines may run down to 2 pixels above the card button, for example to 118 for a button at
  // 120; while there is no button the window's height is the limit.
  return LayoutPhoneStatusLines(*this, area, viewCardButton_ ? viewCardButton_->y() - 2 : height(), area.top());
}

std::vector<PaintedText> IncomingCallDlg::PaintedTexts() const { return PaintedPhoneStatusTexts(LineBoxes()); }

void IncomingCallDlg::accept() { HideNow(); }
void IncomingCallDlg::reject() { HideNow(); }

// Must be paired with AfterButtonDialog: while dialogOpen_ is set, Refresh starts no hide delay,
// so the popup outlasts the end of the call until the dialog closes.
void IncomingCallDlg::BeforeButtonDialog() {
  timers_->KillTimer(kTimerHide);
  dialogOpen_ = true;
}

void IncomingCallDlg::AfterButtonDialog() {
  dialogOpen_ = false;
  Refresh();
}

void IncomingCallDlg::paintEvent(QPaintEvent* event) {
  SkinnedDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  DrawPhoneStatusLines(painter, LineBoxes(), *this);
}

void IncomingCallDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is OK even without a default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    event->accept();
    return;
  }
  SkinnedDialog::keyPressEvent(event);
}

void IncomingCallDlg::mouseMoveEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) OnMouseInside();
  SkinnedDialog::mouseMoveEvent(event);
}

void IncomingCallDlg::enterEvent(QEnterEvent* event) {
  OnMouseInside();
  SkinnedDialog::enterEvent(event);
}

void IncomingCallDlg::hideEvent(QHideEvent* event) {
  SkinnedDialog::hideEvent(event);
  OnShowWindow(false);
}

void IncomingCallDlg::closeEvent(QCloseEvent* event) {
  // The close button hides the popup; it is never destroyed before the main window.
  event->ignore();
  HideNow();
}
