#pragma once
// The business assistant's two editors: a service number (template 124) and a calendar reminder
// (template 126). Both run modally without a parent; the rules are the model's.
#include <QDate>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "batch/business_assistant_model.h"
#include "ui/skinned_dialog.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class SkinnedComboBox;

class CServerTelEditDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 124;
  static constexpr int kName = 1224, kNumber = 1260, kRemark = 1244, kOk = 1, kCancel = 2;

  CServerTelEditDlg();
  ~CServerTelEditDlg() override;

  // Filled by the caller before the dialog runs, read after OK.
  std::wstring name, number, remark;

  void UpdateData(bool save) override;
  // OK: both the name and the number are needed.
  void OnOK();

 protected:
  void OnInitDialog() override;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* number_ = nullptr;
  QPlainTextEdit* remark_ = nullptr;
  // The texts the dialog was given: left as they are, they keep their bytes in the record.
  std::array<std::wstring, 3> shown_;
};

class CWarningDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 126;
  enum ControlId {
    kTitle = 3049,
    kContent = 3042,
    kTone = 3043,
    kDate = 1173,
    kHour = 3031,
    kMinute = 3033,
    kMonthlyDay = 3032,
    kYearlyMonth = 3038,
    kYearlyDay = 3037,
    kOnce = 3054,
    kDaily = 3055,
    kWeekly = 3056,
    kMonthly = 3057,
    kYearly = 3058,
    kMonday = 3017,
    kTuesday = 3018,
    kWednesday = 3019,
    kThursday = 3020,
    kFriday = 3021,
    kSaturday = 3022,
    kSunday = 3023,
    kPlayTone = 3024,
    kDeleteAfter = 3025,
    kMore = 1086,
    kOk = 1,
    kCancel = 2,
  };
  // The tone chooser (mode 2) run as this dialog's modal child; the chosen name, none on Cancel.
  using ToneChooser = std::function<std::optional<std::wstring>(QWidget* owner)>;

  // The record must outlive the dialog; it changes only at OK. today: the date picker's date for
  // a record without a year (empty: today's local date).
  explicit CWarningDlg(CalendarInfo& record, ToneChooser chooseTone = {}, QDate today = {});
  ~CWarningDlg() override;

  void UpdateData(bool save) override;
  void OnOK();
  void OnChooseTone();
  // The yearly day list for the picker's year and the chosen month.
  void RefillYearlyDays();

  const ReminderForm& form() const { return form_; }

 protected:
  void OnInitDialog() override;

 private:
  CalendarInfo& record_;
  ToneChooser chooseTone_;
  QDate today_;
  ReminderForm form_;
  QLineEdit* title_ = nullptr;
  QPlainTextEdit* content_ = nullptr;
  QLineEdit* tone_ = nullptr;
  QDateEdit* date_ = nullptr;
  SkinnedComboBox* hour_ = nullptr;
  SkinnedComboBox* minute_ = nullptr;
  SkinnedComboBox* monthlyDay_ = nullptr;
  SkinnedComboBox* yearlyMonth_ = nullptr;
  SkinnedComboBox* yearlyDay_ = nullptr;
  QRadioButton* periods_[5] = {};
  QCheckBox* weekdays_[7] = {};  // by mask bit: Sunday first
  QCheckBox* playTone_ = nullptr;
  QCheckBox* deleteAfter_ = nullptr;
};
