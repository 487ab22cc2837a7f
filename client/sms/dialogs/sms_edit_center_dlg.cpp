/*
 * Shows the composer model in a modal window and feeds the user's edits back to it. A control's
 * signal calls a model setter, and the Show methods then redraw whatever the model made of it, so
 * the model's fields and not the controls hold the valid state. The flag showing_ is set while the
 * text boxes are rewritten, so that their change signals are not taken for typing. The boxes use
 * single line feeds and the model uses CR LF, so texts and caret positions are converted on each
 * crossing. The constructor builds the controls, but they show the model's data only after
 * OnInitDialog has opened the model.
 */
#include "sms/dialogs/sms_edit_center_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBlock>
#include <QTimeEdit>

#include "app/language.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

namespace {

// The edits hold "\n"; the model holds the Part's CR LF.
std::wstring FromEdit(const QPlainTextEdit* edit) {
  std::wstring text = edit->toPlainText().toStdWString();
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    // Each line feed gains a CR: "a\nb" with 3 characters becomes "a\r\nb" with 4, which is why
    // positions need converting too.
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

QString ToEdit(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before a line feed is dropped; a lone CR is copied.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    out += text[i];
  }
  return QString::fromStdWString(out);
}

// The caret of a model position (CR LF counted as two) in the edit's text.
int EditPosition(const std::wstring& text, size_t position) {
  int out = 0;
  // Counts every character but the CR of a pair. In "a\r\nb", model position 3 (before b) gives 2,
  // and position 2, between CR and LF, gives 1, the end of the first line. A position past the end
  // stops at the text's length.
  for (size_t i = 0; i < position && i < text.size(); ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) ++out;
  return out;
}

size_t ModelPosition(const std::wstring& text, int position) {
  size_t i = 0;
  // The inverse of EditPosition: in "a\r\nb", edit position 2 gives 3 and position 1 gives 1. The
  // loop stops as soon as enough characters are seen, so the result falls before a CR LF pair or
  // after it, not inside.
  for (int seen = 0; i < text.size() && seen < position; ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) ++seen;
  return i;
}

}  // namespace

CSmsEditCenterDlg::CSmsEditCenterDlg(int mode, SmsInfo* message, SmsComposerServices services, QWidget* parent,
                                     std::wstring receivers)
    : SkinnedDialog(kTemplateId, parent),
      model_(services.environment, mode, message, std::move(receivers)),
      services_(std::move(services)) {
  model_.SetPromptParent(static_cast<QWidget*>(this));
  setWindowTitle(Text("SMS"));
  SetTitle(Translate("SMS"));
  Build();
}

CSmsEditCenterDlg::~CSmsEditCenterDlg() = default;

void CSmsEditCenterDlg::Build() {
  resize(560, 420);
  auto place = [](QWidget* control, int id, int x, int y, int w, int h) {
    // An id of 0 marks a control that gets no control id, such as the plain labels.
    if (id) SetControlId(control, id);
    control->setGeometry(x, y, w, h);
  };
  auto label = [&](TextId text, int x, int y, int w) {
    auto* l = new QLabel(Text(text), this);
    place(l, 0, x, y, w, 20);
    return l;
  };
  auto check = [&](int id, TextId text, int x, int y, int w) {
    auto* c = new QCheckBox(Text(text), this);
    place(c, id, x, y, w, 20);
    return c;
  };
  auto button = [&](int id, TextId text, int x, int y, int w, int h = 25, const wchar_t* key = L"button") {
    auto* b = new SkinnedButton(key, Text(text), this);
    place(b, id, x, y, w, h);
    return b;
  };

  label(MessageId("Receivers:"), 12, 12, 80);
  receivers_ = new QPlainTextEdit(this);
  place(receivers_, kReceivers, 96, 10, 414, 46);
  receivers_->setTabChangesFocus(true);
  add_ = button(kAddContacts, TextId(), 518, 12, 24, 22, L"Add");
  add_->setToolTip(Text("Add from contacts"));
  removeDuplicates_ = check(kRemoveDuplicates, MessageId("Remove duplicates"), 96, 60, 180);
  formatTyping_ = check(kFormatTyping, MessageId("Format while typing"), 290, 60, 220);

  label(MessageId("Content:"), 12, 90, 80);
  text_ = new QPlainTextEdit(this);
  place(text_, kText, 96, 88, 446, 128);
  text_->setTabChangesFocus(true);
  information_ = new QLabel(this);
  place(information_, kInformation, 96, 220, 446, 50);
  information_->setWordWrap(true);
  information_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A QLabel has no clicked signal, so presses on the information line are caught in eventFilter.
  information_->installEventFilter(this);

  signatureOn_ = check(kSignatureOn, MessageId("Signature"), 12, 280, 84);
  signatures_ = new SkinnedComboBox(this);
  place(signatures_, kSignatureCombo, 100, 278, 170, 24);
  signatureLine_ = check(kSignatureLine, MessageId("On its own line"), 280, 280, 150);
  manager_ = button(kSignatureManager, MessageId("Signatures..."), 442, 278, 100);

  scheduled_ = check(kScheduled, MessageId("Scheduled"), 12, 316, 96);
  sendTimeLabel_ = new QLabel(Text("Send at:"), this);
  place(sendTimeLabel_, kSendTimeLabel, 112, 318, 64, 20);
  date_ = new QDateEdit(this);
  place(date_, kSendDate, 178, 314, 110, 24);
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  time_ = new QTimeEdit(this);
  place(time_, kSendTime, 294, 314, 70, 24);
  time_->setDisplayFormat(QStringLiteral("HH:mm"));
  countLabel_ = label(MessageId("Times:"), 378, 318, 52);
  count_ = new CLimitedEdit(this);
  place(count_, kScheduleCount, 432, 314, 50, 24);
  count_->SetNumberRange(1, 500);

  usage_ = button(kUsageNotice, TextId(), 12, 360, 78, 32, L"ToolBar.HelpSMS");
  usage_->setToolTip(Text("SMS Usage Notice"));
  send_ = button(kSend, MessageId("&Send"), 226, 366, 100);
  draft_ = button(kSaveDraft, MessageId("Save to draft"), 334, 366, 100);
  cancel_ = button(kCancel, MessageId("Cancel"), 442, 366, 100);
  send_->setDefault(true);

  connect(send_, &QAbstractButton::clicked, this, [this] { OnSend(); });
  connect(draft_, &QAbstractButton::clicked, this, [this] { OnSaveDraft(); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { done(SmsComposerModel::kCancelled); });
  connect(add_, &QAbstractButton::clicked, this, [this] { OnAddFromContacts(); });
  connect(usage_, &QAbstractButton::clicked, this, [this] { model_.ShowUsageNotice(); });
  connect(manager_, &QAbstractButton::clicked, this, [this] {
    // The manager may have changed the list as well as the chosen signature, so both the combo and
    // the text are redrawn.
    model_.RunSignatureManager();
    ShowSignatures();
    ShowText(true);
  });
  connect(receivers_, &QPlainTextEdit::textChanged, this, [this] { OnReceiversChanged(); });
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });
  receivers_->installEventFilter(this);
  // The check boxes use clicked, which setChecked does not emit, so ShowStates can set them
  // without calling the model again.
  connect(removeDuplicates_, &QAbstractButton::clicked, this, [this](bool on) {
    model_.SetRemoveDuplicates(on);
    ShowModel();
  });
  connect(formatTyping_, &QAbstractButton::clicked, this, [this](bool on) { model_.SetFormatWhileTyping(on); });
  connect(scheduled_, &QAbstractButton::clicked, this, [this](bool on) {
    model_.SetScheduled(on);
    ShowModel();
  });
  connect(signatureOn_, &QAbstractButton::clicked, this, [this](bool on) {
    model_.SetSignatureOn(on);
    ShowText(true);
    ShowStates();
  });
  connect(signatureLine_, &QAbstractButton::clicked, this, [this](bool on) {
    model_.SetSignatureOwnLine(on);
    ShowText(true);
  });
  // The activated signal comes only from a user's choice, so refilling the combo in ShowSignatures
  // does not choose a signature.
  connect(signatures_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    model_.ChooseSignature(index);
    ShowText(true);
  });
  connect(count_, &QLineEdit::editingFinished, this, [this] {
    // toInt gives 0 for an empty box. The box is then set to the count the model holds, which may
    // differ from what was typed.
    model_.SetScheduleCount(count_->text().toInt());
    count_->setText(QString::number(model_.scheduleCount()));
  });

  // The keys act only while the button they stand for is enabled.
  AddShortcut(QKeySequence(Qt::Key_F5), this, kSend);
  AddShortcut(QKeySequence(Qt::Key_F6), this, kSend);
  // Bound to the text box, so Ctrl+Enter sends only while that box has the focus; the function
  // keys work anywhere in the window. Return is the main key and Enter the one on the keypad.
  AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), text_, kSend);
  AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), text_, kSend);
  AddShortcut(QKeySequence(Qt::Key_F2), this, kSaveDraft);
  AddShortcut(QKeySequence(Qt::Key_F3), this, kSaveDraft);
}

void CSmsEditCenterDlg::AddShortcut(const QKeySequence& keys, QWidget* context, int id) {
  auto* shortcut = new QShortcut(keys, context);
  shortcut->setContext(context == this ? Qt::WindowShortcut : Qt::WidgetShortcut);
  connect(shortcut, &QShortcut::activated, this, [this, id] {
    SkinnedButton* target = button(id);
    if (target && target->isEnabled()) target->click();
  });
}

// Maps a control id to its push button. Ids of other controls, such as the check boxes, give null,
// which callers have to test.
SkinnedButton* CSmsEditCenterDlg::button(int id) const {
  switch (id) {
    case kSend:
      return send_;
    case kSaveDraft:
      return draft_;
    case kCancel:
      return cancel_;
    case kAddContacts:
      return add_;
    case kUsageNotice:
      return usage_;
    case kSignatureManager:
      return manager_;
    default:
      return nullptr;
  }
}

void CSmsEditCenterDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  // Opening the model is done once per dialog; a repeated initialization would otherwise open it
  // again over the user's edits.
  if (opened_) return;
  opened_ = true;
  // Open comes before the first display, since all that follows reads the model's fields.
  model_.Open();
  formatTyping_->setChecked(model_.formatWhileTyping());
  if (model_.editingScheduled()) send_->setText(Text("&Edit"));
  ShowSignatures();
  ShowModel();
  // The first box still empty takes the focus.
  if (receivers_->toPlainText().isEmpty())
    receivers_->setFocus();
  else if (text_->toPlainText().isEmpty())
    text_->setFocus();
}

int CSmsEditCenterDlg::DoModal() {
  // Registration spans exactly the modal loop, so the owner can reach the dialog only while it
  // runs.
  if (services_.registerDialog) services_.registerDialog(this, true);
  const int result = exec();
  if (services_.registerDialog) services_.registerDialog(this, false);
  return result;
}

void CSmsEditCenterDlg::ShowModel() {
  ShowReceivers();
  ShowText();
  ShowStates();
}

void CSmsEditCenterDlg::ShowReceivers(std::optional<size_t> caret) {
  // setPlainText emits textChanged at once; without the flag, OnReceiversChanged would pass the
  // model's own text back as an edit.
  showing_ = true;
  const std::wstring& text = model_.receiversText();
  // An unchanged box is left alone, because setPlainText also throws away its undo history and
  // moves the caret.
  if (FromEdit(receivers_) != text) receivers_->setPlainText(ToEdit(text));
  QTextCursor cursor = receivers_->textCursor();
  // The caret is given in model positions; without one it goes to the end of the text.
  cursor.setPosition(EditPosition(text, caret.value_or(text.size())));
  receivers_->setTextCursor(cursor);
  showing_ = false;
}

void CSmsEditCenterDlg::ShowText(bool caretToEnd) {
  showing_ = true;
  const std::wstring& text = model_.text();
  if (FromEdit(text_) != text) {
    text_->setPlainText(ToEdit(text));
    // Replacing the text puts the caret at the start, so it is moved to the end even when the
    // caller did not ask for it.
    caretToEnd = true;
  }
  if (caretToEnd) text_->moveCursor(QTextCursor::End);
  information_->setText(QString::fromStdWString(model_.information()));
  showing_ = false;
}

void CSmsEditCenterDlg::ShowStates() {
  removeDuplicates_->setChecked(model_.removeDuplicates());
  scheduled_->setChecked(model_.scheduled());
  signatureOn_->setChecked(model_.signatureOn());
  signatureLine_->setChecked(model_.signatureOwnLine());
  const SmsSendTime& when = model_.sendTime();
  // The model's time overwrites what the controls show, so a date or time just entered survives
  // only if ReadSendTime stored it first.
  date_->setDate(QDate(when.year, when.month, when.day));
  time_->setTime(QTime(when.hour, when.minute));
  count_->setText(QString::number(model_.scheduleCount()));
  for (QWidget* control : std::initializer_list<QWidget*>{date_, time_, count_, sendTimeLabel_, countLabel_})
    control->setEnabled(model_.sendTimeEnabled());
  send_->setEnabled(model_.sendEnabled());
  draft_->setEnabled(model_.draftEnabled());
}

void CSmsEditCenterDlg::ShowSignatures() {
  // The combo's row numbers are the model's signature indexes, so the list is refilled in the
  // model's order before the index is set.
  signatures_->clear();
  for (const std::wstring& signature : model_.signatureList()) signatures_->addItem(QString::fromStdWString(signature));
  signatures_->setCurrentIndex(model_.signatureIndex());
}

void CSmsEditCenterDlg::ReadSendTime() {
  const QDate day = date_->date();
  const QTime at = time_->time();
  model_.SetSendTime({day.year(), day.month(), day.day(), at.hour(), at.minute()});
  model_.SetScheduleCount(count_->text().toInt());
}

void CSmsEditCenterDlg::OnReceiversChanged() {
  if (showing_) return;
  const std::wstring text = FromEdit(receivers_);
  // The caret is converted against the CR LF text just read, the same text the model gets. No
  // result means the box can stay as typed; a result is the caret's place in the model's text,
  // which is then shown.
  const auto caret = model_.EditReceivers(text, ModelPosition(text, receivers_->textCursor().position()));
  if (!caret) return;
  ShowReceivers(caret);
  ShowText();
}

void CSmsEditCenterDlg::OnTextChanged() {
  if (showing_) return;
  model_.EditText(FromEdit(text_));
  // Only the information line is refreshed; the box already holds what was typed, and its caret
  // stays put.
  information_->setText(QString::fromStdWString(model_.information()));
}

bool CSmsEditCenterDlg::eventFilter(QObject* watched, QEvent* event) {
  // Receivers are settled when their box loses the focus or the information line is pressed, but
  // only if they have changed. The event goes on to the base class either way, so normal focus
  // handling still happens.
  const bool leaving = watched == receivers_ && event->type() == QEvent::FocusOut;
  const bool lineClicked = watched == information_ && event->type() == QEvent::MouseButtonPress;
  if ((leaving || lineClicked) && model_.receiversChanged()) {
    model_.ReceiversLeft();
    ShowReceivers();
    ShowText();
  }
  return SkinnedDialog::eventFilter(watched, event);
}

void CSmsEditCenterDlg::OnSend() {
  // Send works on the model's fields, so date, time and count are read first. This also keeps them
  // when ShowModel redraws the controls below.
  ReadSendTime();
  const int result = model_.Send();
  // Zero keeps the window open, and the redraw shows what the attempt changed in the model. Other
  // results close it and become DoModal's return value.
  if (result != 0) {
    done(result);
    return;
  }
  ShowModel();
}

void CSmsEditCenterDlg::OnSaveDraft() {
  const int result = model_.SaveDraft();
  // As with sending, zero leaves the window open; here nothing is redrawn.
  if (result != 0) done(result);
}

void CSmsEditCenterDlg::OnAddFromContacts() {
  if (!services_.pickNumbers) return;
  // A cancelled picker leaves the receivers untouched.
  if (auto chosen = services_.pickNumbers(*this)) {
    model_.AddPicked(*chosen);
    ShowReceivers();
    ShowText();
  }
}

void CSmsEditCenterDlg::closeEvent(QCloseEvent* event) {
  // Texts are handed over only when a module switch closes the window; an ordinary close skips
  // this. It happens before the base class handles the close, while the dialog is still running.
  if (services_.moduleSwitching && services_.moduleSwitching() && services_.handOver) {
    const auto [receivers, text] = model_.HandOver();
    services_.handOver(receivers, text);
  }
  SkinnedDialog::closeEvent(event);
}
