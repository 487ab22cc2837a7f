#pragma once
// The reminder box (template 3065): a due reminder's title and content, with its time after the
// caption. It has no commands of its own: its button and the caption's close end it.
#include <string>

#include "batch/business_records.h"
#include "ui/skinned_dialog.h"

class QLabel;
class QPlainTextEdit;

class CBusiNotifyDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3065;
  static constexpr int kTitle = 3040, kContent = 3041, kOk = 1;

  CBusiNotifyDlg();
  ~CBusiNotifyDlg() override;

  // Stored by the caller before the dialog is shown; must outlive it.
  const CalendarInfo* record = nullptr;

  // The template's caption followed by "[hh:mm]", once initialised.
  std::wstring Caption() const { return caption_; }
  QLabel* TitleLabel() const { return title_; }
  QPlainTextEdit* ContentBox() const { return content_; }

 protected:
  void OnInitDialog() override;

 private:
  std::wstring caption_;
  QLabel* title_ = nullptr;
  QPlainTextEdit* content_ = nullptr;
};
