/*
 * Joins the Qt-free call controls to the main dialog: it builds and places the button row, feeds
 * widget events in, and answers the controls' questions about line, device, call log and settings.
 * Clicks and text changes reach CallControls directly or by way of the dialog, and CallControls
 * comes back through the host methods here. Apply makes the widgets match a layout worked out
 * elsewhere. The CLindroDlg methods at the end mostly forward to a DialBarControls made on first
 * use, or to the phone logic, and keep the dial text that the next change is compared with.
 */
#include "mainwnd/call_controls_dlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/lindro_dlg_face.h"
#include "mainwnd/logic_observer.h"
#include "media/records/call_register_manager.h"
#include "ui/layout/edit_rules.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"
#include "ui/skinned_edit.h"

namespace {

// The buttons of the row that the dialog keeps, and those the layout makes.
constexpr int kRowButtons[] = {dialbar::kAntiDisturbButton, dialbar::kCallButton, dialbar::kRecordButton};
// These may be deleted by one layout and made again by a later one, so look them up by id each
// time and do not keep pointers to them.
constexpr int kMadeButtons[] = {dialbar::kMeetingButton, dialbar::kBatchDialButton, dialbar::kInternalDialButton,
                                dialbar::kRedialButton};
// The module buttons the row takes the place of; module 6's keeps its state unless it would cover
// the row.
constexpr int kRowModules[] = {0, 1, 2, 3, 4, 5, 7};
constexpr int kKeptModule = 6;

QRect ToQRect(const dialbar::Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// Ids without a keep flag answer true, so a button the layout does not manage is not deleted.
bool Keeps(const dialbar::Layout& layout, int id) {
  switch (id) {
    case dialbar::kMeetingButton:
      return layout.keepMeeting;
    case dialbar::kBatchDialButton:
      return layout.keepBatchDial;
    case dialbar::kInternalDialButton:
      return layout.keepInternalDial;
    case dialbar::kRedialButton:
      return layout.keepRedial;
    default:
      return true;
  }
}

// A character a key gives, as the dial bar would take it: printable, without Ctrl, Alt or Meta.
bool TypesCharacter(const QKeyEvent& key) {
  // Shortcuts such as Ctrl+C must not be taken for typing. Shift is let through, as it is needed
  // for characters such as * and # on many keyboards.
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = key.text();
  // Arrow and function keys give no text, and Backspace or Enter give control characters, so none
  // of them moves the focus to the bar.
  return !text.isEmpty() && text.front().isPrint();
}

}  // namespace

// Hands itself to controls_ as the host while still being built; that is fine because the
// CallControls constructor only stores the reference.
DialBarControls::DialBarControls(CLindroDlg& dialog) : dialog_(dialog), controls_(*this) {
  SetCallControls(&controls_);
}

DialBarControls::~DialBarControls() {
  // Clears the registration only if it is still this object's, so that controls registered later
  // stay in place.
  if (GetCallControls() == &controls_) SetCallControls(nullptr);
}

// Null when the control is missing or is of another type, so callers test the result.
SkinnedEdit* DialBarControls::Bar() const { return dynamic_cast<SkinnedEdit*>(dialog_.control(dialbar::kDialBar)); }

void DialBarControls::Attach(SkinnedEdit& bar) {
  bar.SetCharSet(edit_rules::kCharSetDial, true);
  // The dialog is the context object, so Qt drops the connection when the dialog is destroyed. The
  // change goes through the dialog because it holds the previous text.
  QObject::connect(&bar, &QLineEdit::textChanged, &dialog_, [this] { dialog_.OnDialBarChange(); });
  // Without tracking, Qt reports mouse moves only while a button is held, and eventFilter could
  // not focus the bar on hovering. The dialog needs it as well for the space beside the bar.
  bar.setMouseTracking(true);
  bar.installEventFilter(this);
  dialog_.setMouseTracking(true);
  dialog_.installEventFilter(this);
  if (auto* call = qobject_cast<QPushButton*>(dialog_.control(dialbar::kCallButton)))
    QObject::connect(call, &QPushButton::clicked, &dialog_, [this] { dialog_.OnMainCallButton(); });
  if (auto* record = qobject_cast<QPushButton*>(dialog_.control(dialbar::kRecordButton)))
    QObject::connect(record, &QPushButton::clicked, &dialog_, [this] { dialog_.OnRecordButton(); });
}

// Can run again whenever the layout changes: it hides the whole row, deletes what may not stay,
// then shows what the layout places. A button that still exists is only moved, and a missing one
// is made.
void DialBarControls::Apply(const dialbar::Layout& layout) {
  for (int module : kRowModules)
    if (QWidget* button = dialog_.moduleButton(module)) button->hide();
  recordButton_ = layout.recordButton;
  // Deleting comes before placing, so that the lookup below finds only buttons that stay. A button
  // that was never made gives null, which delete ignores.
  for (int id : kMadeButtons)
    if (!Keeps(layout, id)) delete dialog_.control(id);
  // What the layout does not place is not shown.
  for (int id : kRowButtons)
    if (QWidget* button = dialog_.control(id)) button->hide();
  for (int id : kMadeButtons)
    if (QWidget* button = dialog_.control(id)) button->hide();

  for (const dialbar::PlacedButton& placed : layout.buttons) {
    QWidget* button = dialog_.control(placed.id);
    if (!button) {
      const dialbar::CreatedButton* made = dialbar::FindCreatedButton(placed.id);
      // Not a button this code can make, and the dialog has none with that id, so it is left out
      // of the row.
      if (!made) continue;
      auto* created = new SkinnedButton(made->skinKey, QString::fromWCharArray(made->caption), &dialog_);
      // The id is what lets the next Apply find this button instead of making a second one.
      SetControlId(created, made->id);
      created->setEnabled(made->enabled);
      const int id = made->id;
      QObject::connect(created, &QPushButton::clicked, &dialog_, [this, id] { controls_.OnRowCommand(id); });
      dialog_.SetTooltip(made->id, Translate(made->tooltip));
      button = created;
    }
    button->setGeometry(ToQRect(placed.rect));
    button->show();
  }
  if (SkinnedEdit* bar = Bar()) {
    bar->setGeometry(ToQRect(layout.dialBar));
    bar->show();
  }
  // Checked only now that the row has its final places. isHidden tells whether the button itself
  // was hidden, so the test also works while the dialog is not yet on screen.
  if (QWidget* kept = dialog_.moduleButton(kKeptModule); kept && !kept->isHidden()) {
    bool covers = kept->geometry().intersects(ToQRect(layout.dialBar));
    for (const dialbar::PlacedButton& placed : layout.buttons)
      covers = covers || kept->geometry().intersects(ToQRect(placed.rect));
    if (covers) kept->hide();
  }
  // Comes last because a button just made has only its default state; the observer then sets
  // redial, call and record to suit the line.
  if (LindroLogicObserver* observer = Observer()) {
    observer->UpdateRedialButton();
    observer->UpdateCallButton();
    observer->UpdateRecordButton();
  }
}

LindroLogicObserver* DialBarControls::Observer() { return dialog_.logicObserver(); }
IMainDialogFace& DialBarControls::Face() { return dialog_.face(); }

Logic::Phone::Driver::DeviceCapability DialBarControls::Capability() {
  return dialog_.registry_.GetCurrentDevice().GetCapability();
}

void DialBarControls::ShowHomeModule() { dialog_.ShowHomeModule(); }

void DialBarControls::FocusDialBar() {
  if (SkinnedEdit* bar = Bar(); bar && bar->isVisible()) bar->setFocus();
}

std::wstring DialBarControls::LastDialedNumber() {
  std::wstring number;
  GetCallRegisterManager().GetLastDialedNumber(number);
  return number;
}

std::wstring DialBarControls::MeetingNumber() { return GetFuncCfg().AirMeetingNumber(); }
bool& DialBarControls::MeetingActive() { return dialog_.meetingActive_; }

bool DialBarControls::RunBatchDialManager() {
  // Calling an empty std::function would throw, so a missing window is reported as false instead.
  const std::function<void()>& tasks = dialog_.services_.windows.batchDialTasks;
  if (!tasks) return false;
  tasks();
  return true;
}

bool DialBarControls::RunInternalDial() {
  const std::function<void()>& internalDial = dialog_.services_.windows.internalDial;
  if (!internalDial) return false;
  internalDial();
  return true;
}

// Gives the dial bar the focus when the user points at its band, clicks or types elsewhere in the
// window. It stands aside while the bar is hidden, disabled or already focused. Returning false
// lets the event go on to its receiver; only a key passed to the bar is swallowed.
bool DialBarControls::eventFilter(QObject* watched, QEvent* event) {
  SkinnedEdit* bar = Bar();
  if (!bar || !bar->isVisible() || !bar->isEnabled() || bar->hasFocus()) return false;
  if (watched != &dialog_ && watched != bar) return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      // Anywhere across the window within the bar's band.
      const QPoint at =
          static_cast<QWidget*>(watched)->mapTo(&dialog_, static_cast<QMouseEvent*>(event)->position().toPoint());
      // Only the height has to match, across the full width of the window: a bar at y 548 and 46
      // high takes moves from y 548 to 593.
      if (at.y() >= bar->y() && at.y() < bar->y() + bar->height() && at.x() >= 0 && at.x() < dialog_.width())
        bar->setFocus();
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) bar->setFocus();
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Keys sent to the bar itself are left alone, which also keeps the copy sent below from
      // being passed on again.
      if (watched != &dialog_ || !TypesCharacter(*key)) return false;
      bar->setFocus();
      // The bar gets its own copy, so the character that moved the focus is also typed. Returning
      // true then keeps the dialog from handling the same key.
      QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                     static_cast<ushort>(key->count()));
      QCoreApplication::sendEvent(bar, &copy);
      return true;
    }
    default:
      return false;
  }
}

// ---- the main dialog's call controls ----

DialBarControls& CLindroDlg::dialBarControls() {
  // Made on first use, whichever method comes first. Its constructor also registers the process's
  // call controls, so the free dialing functions work from then on.
  if (!dialBarControls_) dialBarControls_ = std::make_unique<DialBarControls>(*this);
  return *dialBarControls_;
}

void CLindroDlg::AttachDialBar(SkinnedEdit& bar) { dialBarControls().Attach(bar); }

// The batch and internal dial buttons need both the user's setting and a window to open, so a
// setting alone does not bring up a button that does nothing.
void CLindroDlg::LayoutDialBar() {
  const SettingsRecord& settings = CurrentSettings();
  dialBarControls().Apply(dialbar::LayoutDialBar(GetFuncCfg().MainButtons(),
                                                 settings.sp_showbatchdial && services_.windows.batchDialTasks,
                                                 settings.sp_showinternaldial && services_.windows.internalDial,
                                                 registry_.GetCurrentDevice().GetCapability().hasLineCapture));
}

bool CLindroDlg::DialNumber(const std::string& number, int32_t tag) {
  return dialBarControls().controls().DialNumber(number, tag);
}
void CLindroDlg::Redial() { dialBarControls().controls().Redial(); }
void CLindroDlg::OnMainCallButton() { dialBarControls().controls().OnMainCallButton(); }
void CLindroDlg::OnRecordButton() { dialBarControls().controls().OnRecordButton(); }

void CLindroDlg::OnDialBarChange() {
  auto* bar = dynamic_cast<SkinnedEdit*>(control(dialbar::kDialBar));
  if (!bar) return;
  const std::wstring previous = dialText_;
  // Stored before the call because writing the old text back can raise this handler again. That
  // inner run then compares "123" with "12", sees the text shrink and sends no digit.
  dialText_ = bar->text().toStdWString();
  dialText_ = dialBarControls().controls().OnDialBarChange(previous, dialText_);
}

bool CLindroDlg::IsPhoneBusy() { return dialBarControls().controls().IsPhoneBusy(); }

bool CLindroDlg::IsFlashing() {
  LindroLogicObserver* observer = logicObserver();
  return observer && observer->Flashing();
}
bool CLindroDlg::SpeakerHoldsLine() {
  LindroLogicObserver* observer = logicObserver();
  // Without an observer the line counts as hung up, so the answer is false. HookBoth counts too,
  // since the speaker is then in use beside the handset.
  const int32_t hook = observer ? observer->HookState() : Logic::IPhoneLogicObserver::HookHungUp;
  return hook == Logic::IPhoneLogicObserver::HookHandsFree || hook == Logic::IPhoneLogicObserver::HookBoth;
}
uint32_t CLindroDlg::AcceptedDials() { return dialBarControls().controls().AcceptedDials(); }
bool CLindroDlg::DialWaitsForLine() { return dialBarControls().controls().DialWaitsForLine(); }
bool CLindroDlg::DialWaitsBehindFlash() {
  LindroLogicObserver* observer = logicObserver();
  return observer && observer->logic().IsFlashDialWaiting();
}
void CLindroDlg::GiveUpFlashDial() {
  if (LindroLogicObserver* observer = logicObserver()) observer->logic().GiveUpFlashDial();
}
// Goes through the phone logic when there is one, so that it carries out the hang-up itself;
// without it the device is told directly.
void CLindroDlg::HangUpLine() {
  if (LindroLogicObserver* observer = logicObserver())
    observer->logic().HangUp();
  else
    deviceRegistry().GetCurrentDevice().HangUp();
}
bool CLindroDlg::IsLineIdle() { return dialBarControls().controls().IsLineIdle(); }
bool CLindroDlg::PostWantRecordingStart() {
  return dialBarControls().controls().PostCommand(CommandWantRecordingStart);
}
bool CLindroDlg::PostWantRecordingStop() { return dialBarControls().controls().PostCommand(CommandWantRecordingStop); }
