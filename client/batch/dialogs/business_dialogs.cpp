/*
 * Builds and runs the two editor forms, moving their data between plain fields and Qt controls. In
 * both, the constructor creates the controls, OnInitDialog loads them, UpdateData copies in one
 * direction or the other, and OnOK reads the controls back, checks them and closes only if nothing
 * is refused. The service editor exchanges its texts through public members, while the reminder
 * editor puts form_ between the controls and the caller's record. Combo selections travel as list
 * indexes, so the lists have to be filled before a form is loaded.
 */
#include "batch/dialogs/business_dialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cwchar>

#include "app/language.h"
#include "app/message_box.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/translated_text.h"

namespace {

QLabel* AddLabel(QWidget* parent, TextId id, int x, int y, int width) {
  auto* label = new QLabel(Text(id), parent);
  label->setGeometry(x, y, width, 22);
  return label;
}

SkinnedButton* AddButton(SkinnedDialog* dialog, int id, TextId text, int x, int y) {
  auto* button = new SkinnedButton(L"button", Text(text), dialog);
  SetControlId(button, id);
  button->setGeometry(x, y, 88, 25);
  return button;
}

SkinnedComboBox* AddCombo(QWidget* parent, int id, int x, int y, int width) {
  auto* combo = new SkinnedComboBox(parent);
  SetControlId(combo, id);
  combo->setGeometry(x, y, width, 22);
  return combo;
}

// Replaces the whole list, which also drops the selection, so callers pick an index afterwards. An
// entry's index is its value minus from: day 15 in a list from 1 has index 14, hour 15 in a list
// from 0 has index 15. The buffer holds seven characters and the terminator, ample for the
// two-digit numbers used here.
void FillNumbers(SkinnedComboBox* combo, int from, int to, const wchar_t* format) {
  combo->clear();
  for (int i = from; i <= to; ++i) {
    wchar_t text[8];
    std::swprintf(text, std::size(text), format, i);
    combo->addItem(QString::fromWCharArray(text));
  }
}

// Mask bit (Sunday first) to control id.
constexpr int kWeekdayIds[7] = {CWarningDlg::kSunday,    CWarningDlg::kMonday,   CWarningDlg::kTuesday,
                                CWarningDlg::kWednesday, CWarningDlg::kThursday, CWarningDlg::kFriday,
                                CWarningDlg::kSaturday};
// Same order as kWeekdayIds, because the constructor reads both arrays with one bit number.
constexpr TextId kWeekdayNames[7] = {MessageId("Sun"), MessageId("Mon"), MessageId("Tue"), MessageId("Wed"),
                                     MessageId("Thu"), MessageId("Fri"), MessageId("Sat")};
// The position is the value of form_.period: 0 for one time up to 4 for yearly. Reordering this
// array or kPeriodNames changes what a stored period means.
constexpr int kPeriodIds[5] = {CWarningDlg::kOnce, CWarningDlg::kDaily, CWarningDlg::kWeekly, CWarningDlg::kMonthly,
                               CWarningDlg::kYearly};
constexpr TextId kPeriodNames[5] = {MessageId("One time"), MessageId("Daily"), MessageId("Weekly"),
                                    MessageId("Monthly"), MessageId("Yearly")};

}  // namespace

// ---- the service number ----

CServerTelEditDlg::CServerTelEditDlg() : SkinnedDialog(kTemplateId, nullptr) {
  SetTitle(Translate("Service Number"));
  resize(360, 230);
  AddLabel(this, MessageId("Name"), 12, 12, 96);
  name_ = new QLineEdit(this);
  SetControlId(name_, kName);
  name_->setGeometry(112, 12, 236, 22);
  // Qt applies this limit to setText as well as to typing, so a longer loaded name is cut too.
  name_->setMaxLength(31);
  AddLabel(this, MessageId("Phone Number"), 12, 42, 96);
  number_ = new QLineEdit(this);
  SetControlId(number_, kNumber);
  number_->setGeometry(112, 42, 236, 22);
  number_->setMaxLength(23);
  AddLabel(this, MessageId("Remarks"), 12, 72, 96);
  remark_ = new QPlainTextEdit(this);
  SetControlId(remark_, kRemark);
  remark_->setGeometry(112, 72, 236, 100);
  // The signal also fires when code sets the text, so a loaded remark is cut as well. Cutting 300
  // characters to 256 calls this handler again from within setPlainText; the second pass finds 256
  // and stops.
  connect(remark_, &QPlainTextEdit::textChanged, this, [this] {
    // At most 256 characters, as the box allowed.
    const QString text = remark_->toPlainText();
    if (text.size() > 256) remark_->setPlainText(text.left(256));
  });
  auto* ok = AddButton(this, kOk, MessageId("OK"), 164, 190);
  auto* cancel = AddButton(this, kCancel, MessageId("Cancel"), 260, 190);
  ok->setDefault(true);
  connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
}

CServerTelEditDlg::~CServerTelEditDlg() = default;

void CServerTelEditDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  // Taken before the controls are loaded, while the members still hold exactly what the caller
  // supplied; OnOK compares against these copies.
  shown_ = {name, number, remark};
  UpdateData(false);
}

// With save true the controls are copied into the public members, with false the members into the
// controls.
void CServerTelEditDlg::UpdateData(bool save) {
  if (save) {
    name = name_->text().toStdWString();
    number = number_->text().toStdWString();
    remark = remark_->toPlainText().toStdWString();
  } else {
    name_->setText(QString::fromStdWString(name));
    number_->setText(QString::fromStdWString(number));
    remark_->setPlainText(QString::fromStdWString(remark));
  }
}

// The members are overwritten before any check, so after a refused OK followed by Cancel they hold
// the typed texts, not the caller's. Only a run that ended with OK gives values to use.
void CServerTelEditDlg::OnOK() {
  UpdateData(true);
  if (name.empty() || number.empty()) {
    ShowMessageBox(static_cast<QWidget*>(this), Translate("FullName and Phone Number is required"), Translate("Error"),
                   msgbox::kOk | msgbox::kIconError);
    return;
  }
  // An empty refusal means the text is accepted. Each text is judged together with the one first
  // shown, and the array order decides which problem is reported first.
  const std::pair<QWidget*, std::wstring> checks[] = {{name_, EditedAnsiTextRefusal(name, shown_[0])},
                                                      {number_, EditedAnsiTextRefusal(number, shown_[1])},
                                                      {remark_, EditedAnsiTextRefusal(remark, shown_[2])}};
  for (const auto& [edit, refusal] : checks) {
    if (refusal.empty()) continue;
    ShowMessageBox(static_cast<QWidget*>(this), refusal, Translate("Error"), msgbox::kOk | msgbox::kIconError);
    edit->setFocus();
    // One message per attempt: the dialog stays open with the focus in the refused field.
    return;
  }
  done(msgbox::kIdOk);
}

// ---- the reminder ----

CWarningDlg::CWarningDlg(CalendarInfo& record, ToneChooser chooseTone, QDate today)
    : SkinnedDialog(kTemplateId, nullptr), record_(record), chooseTone_(std::move(chooseTone)), today_(today) {
  // The combos stay empty until OnInitDialog fills them, and the record is only held by reference
  // here.
  SetTitle(Translate("Schedule Reminder"));
  resize(480, 420);
  AddLabel(this, MessageId("Title"), 12, 12, 70);
  title_ = new QLineEdit(this);
  SetControlId(title_, kTitle);
  title_->setGeometry(86, 12, 382, 22);
  title_->setMaxLength(31);
  AddLabel(this, MessageId("Content"), 12, 42, 70);
  content_ = new QPlainTextEdit(this);
  SetControlId(content_, kContent);
  content_->setGeometry(86, 42, 382, 70);

  AddLabel(this, MessageId("Time"), 12, 122, 70);
  hour_ = AddCombo(this, kHour, 86, 122, 56);
  auto* colon = new QLabel(QStringLiteral(":"), this);
  colon->setGeometry(146, 122, 8, 22);
  minute_ = AddCombo(this, kMinute, 156, 122, 56);
  AddLabel(this, MessageId("Date"), 226, 122, 50);
  date_ = new QDateEdit(this);
  SetControlId(date_, kDate);
  date_->setGeometry(280, 122, 188, 22);
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));

  // The periods, each with its own choices beside it.
  for (int i = 0; i < 5; ++i) {
    // The buttons share the dialog as parent, so Qt makes them mutually exclusive without a button
    // group.
    periods_[i] = new QRadioButton(Text(kPeriodNames[i]), this);
    SetControlId(periods_[i], kPeriodIds[i]);
    // Rows fall at y 156, 186, 216, 246 and 276; the weekday boxes and the monthly and yearly
    // combos below use the last three.
    periods_[i]->setGeometry(12, 156 + i * 30, 96, 22);
  }
  for (int bit = 0; bit < 7; ++bit) {
    // Monday first on screen, Sunday last.
    const int place = (bit + 6) % 7;
    weekdays_[bit] = new QCheckBox(Text(kWeekdayNames[bit]), this);
    SetControlId(weekdays_[bit], kWeekdayIds[bit]);
    // Bit 0, Sunday, gets place 6 and x 424; bit 1, Monday, gets place 0 and x 112.
    weekdays_[bit]->setGeometry(112 + place * 52, 216, 50, 22);
  }
  AddLabel(this, MessageId("Day"), 112, 246, 40);
  monthlyDay_ = AddCombo(this, kMonthlyDay, 156, 246, 56);
  AddLabel(this, MessageId("Month"), 112, 276, 40);
  yearlyMonth_ = AddCombo(this, kYearlyMonth, 156, 276, 56);
  AddLabel(this, MessageId("Day"), 226, 276, 40);
  yearlyDay_ = AddCombo(this, kYearlyDay, 270, 276, 56);

  AddLabel(this, MessageId("Reminder tone"), 12, 312, 90);
  tone_ = new QLineEdit(this);
  SetControlId(tone_, kTone);
  tone_->setGeometry(106, 312, 326, 22);
  tone_->setMaxLength(254);
  auto* more = new SkinnedButton(L"More", QString(), this);
  SetControlId(more, kMore);
  more->setGeometry(438, 312, 30, 22);
  playTone_ = new QCheckBox(Text("Play the tone"), this);
  SetControlId(playTone_, kPlayTone);
  playTone_->setGeometry(12, 342, 160, 22);
  deleteAfter_ = new QCheckBox(Text("Delete after reminding"), this);
  SetControlId(deleteAfter_, kDeleteAfter);
  deleteAfter_->setGeometry(220, 342, 248, 22);

  auto* ok = AddButton(this, kOk, MessageId("OK"), 284, 378);
  auto* cancel = AddButton(this, kCancel, MessageId("Cancel"), 380, 378);
  ok->setDefault(true);
  connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(more, &QAbstractButton::clicked, this, [this] { OnChooseTone(); });
  connect(yearlyMonth_, &QComboBox::currentIndexChanged, this, [this](int) { RefillYearlyDays(); });
}

CWarningDlg::~CWarningDlg() = default;

void CWarningDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  // All lists come before UpdateData(false), since an index cannot be selected in an empty combo.
  // Adding the first month already triggers RefillYearlyDays through the constructor's connection.
  FillNumbers(monthlyDay_, 1, 31, L"%02d");
  FillNumbers(yearlyDay_, 1, 31, L"%02d");
  FillNumbers(yearlyMonth_, 1, 12, L"%02d");
  FillNumbers(hour_, 0, 23, L"%02d");
  FillNumbers(minute_, 0, 59, L"%02d");
  // A default QDate is invalid and selects the local date.
  const QDate today = today_.isValid() ? today_ : QDate::currentDate();
  form_ = ReminderFormOf(record_, today.year(), today.month(), today.day());
  UpdateData(false);
  if (SkinnedButton* more = findChild<SkinnedButton*>(QString::number(kMore))) more->SetSkinKey(L"More");
  RefillYearlyDays();
}

void CWarningDlg::UpdateData(bool save) {
  if (save) {
    form_.title = title_->text().toStdWString();
    form_.content = content_->toPlainText().toStdWString();
    form_.tone = tone_->text().toStdWString();
    const QDate date = date_->date();
    form_.year = date.year();
    form_.month = date.month();
    form_.day = date.day();
    form_.hour = hour_->currentIndex();
    form_.minute = minute_->currentIndex();
    // These three are zero-based indexes, unlike form_.month and form_.day: the 15th is stored as
    // 14 and January as 0.
    form_.monthlyDay = monthlyDay_->currentIndex();
    form_.yearlyMonth = yearlyMonth_->currentIndex();
    form_.yearlyDay = yearlyDay_->currentIndex();
    // Stays -1 when no period is checked.
    form_.period = -1;
    for (int i = 0; i < 5 && form_.period < 0; ++i)
      if (periods_[i]->isChecked()) form_.period = i;
    // Rebuilt from zero so that cleared boxes drop out. Monday and Friday set bits 1 and 5, giving
    // 34.
    form_.weekdays = 0;
    for (int bit = 0; bit < 7; ++bit)
      if (weekdays_[bit]->isChecked()) form_.weekdays = static_cast<uint8_t>(form_.weekdays | (1u << bit));
    form_.playTone = playTone_->isChecked();
    form_.deleteAfter = deleteAfter_->isChecked();
    return;
  }
  title_->setText(QString::fromStdWString(form_.title));
  content_->setPlainText(QString::fromStdWString(form_.content));
  tone_->setText(QString::fromStdWString(form_.tone));
  // Set before the yearly day list is refilled, because the refill reads the year from this
  // control.
  date_->setDate(QDate(form_.year, form_.month, form_.day));
  hour_->setCurrentIndex(form_.hour);
  minute_->setCurrentIndex(form_.minute);
  monthlyDay_->setCurrentIndex(form_.monthlyDay);
  {
    // The day first, on a full list; the refill then keeps it or takes the month's last day.
    const QSignalBlocker quiet(yearlyMonth_);
    yearlyMonth_->setCurrentIndex(form_.yearlyMonth);
  }
  // A reload may find the list shortened for a month such as February. Qt selects nothing for an
  // index past the end, so index 30 needs all 31 entries.
  if (yearlyDay_->count() < 31) FillNumbers(yearlyDay_, 1, 31, L"%d");
  yearlyDay_->setCurrentIndex(form_.yearlyDay);
  RefillYearlyDays();
  // Qt ignores unchecking the checked button of an exclusive set; checking the new one is what
  // clears it.
  for (int i = 0; i < 5; ++i) periods_[i]->setChecked(form_.period == i);
  for (int bit = 0; bit < 7; ++bit) weekdays_[bit]->setChecked((form_.weekdays >> bit) & 1);
  playTone_->setChecked(form_.playTone);
  deleteAfter_->setChecked(form_.deleteAfter);
}

void CWarningDlg::RefillYearlyDays() {
  // The old selection is read before FillNumbers discards it. With the 31st selected, index 30, a
  // change to April leaves 30 entries and index 29.
  const auto [days, selected] =
      YearlyDayList(date_->date().year(), yearlyMonth_->currentIndex(), yearlyDay_->currentIndex());
  FillNumbers(yearlyDay_, 1, days, L"%d");
  yearlyDay_->setCurrentIndex(selected);
}

void CWarningDlg::OnOK() {
  UpdateData(true);
  // The form is applied to a copy, so a refusal leaves the caller's record as it was.
  CalendarInfo edited = record_;
  ReminderRefusal refusal;
  if (!ApplyReminderForm(form_, edited, &refusal)) {
    ShowMessageBox(static_cast<QWidget*>(this), refusal.message, Translate("Error"), msgbox::kOk | msgbox::kIconError);
    QWidget* const fields[] = {title_, content_, tone_};
    // The refusal's field number indexes this array, so it must be 0 for the title, 1 for the
    // content or 2 for the tone.
    fields[refusal.field]->setFocus();
    return;
  }
  record_ = edited;
  done(msgbox::kIdOk);
}

void CWarningDlg::OnChooseTone() {
  // Saves everything typed so far, because UpdateData(false) below rewrites every control from
  // form_, not just the tone.
  UpdateData(true);
  if (!chooseTone_) return;
  // Tests whether a choice was made, not whether the name has text: an empty chosen name still
  // replaces the tone, while no choice leaves the controls alone.
  if (std::optional<std::wstring> chosen = chooseTone_(this)) {
    form_.tone = *chosen;
    UpdateData(false);
  }
}
