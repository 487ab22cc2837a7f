/*
 * Shows a schedule reminder: the constructor lays out empty controls at fixed positions, and
 * OnInitDialog fills them and the caption from record, so record has to be set before then;
 * without it only the plain caption appears.
 */
#include "mainwnd/busi_notify_dlg.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <cwchar>

#include "app/language.h"
#include "ui/plain_text.h"
#include "ui/skinned_button.h"

CBusiNotifyDlg::CBusiNotifyDlg() : SkinnedDialog(kTemplateId, nullptr) {
  resize(320, 210);
  title_ = new PlainLabel(this);
  SetControlId(title_, kTitle);
  title_->setGeometry(12, 10, 296, 22);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  content_ = new QPlainTextEdit(this);
  SetControlId(content_, kContent);
  content_->setGeometry(12, 38, 296, 120);
  content_->setReadOnly(true);
  auto* ok = new SkinnedButton(L"button", QString::fromStdWString(Translate("OK")), this);
  SetControlId(ok, kOk);
  ok->setGeometry(116, 170, 88, 25);
  ok->setDefault(true);
  connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
}

CBusiNotifyDlg::~CBusiNotifyDlg() = default;

void CBusiNotifyDlg::OnInitDialog() {
  caption_ = Translate("Schedule Reminder");
  if (record) {
    // The language decides the blank before the time.
    wchar_t time[32];
    // A translated format that does not fit the 32 wide characters makes swprintf return a
    // negative value, and the caption then goes without a time. With the untranslated format, hour
    // 9 and minute 5 append [09:05].
    if (std::swprintf(time, std::size(time), Translate("[%02d:%02d]").c_str(), record->hour, record->minute) > 0)
      caption_ += time;
    title_->setText(QString::fromStdWString(AnsiFieldText(record->title)));
    content_->setPlainText(QString::fromStdWString(AnsiFieldText(record->content)));
  }
  SetTitle(caption_);
  setWindowTitle(QString::fromStdWString(caption_));
  SkinnedDialog::OnInitDialog();
}
