/*
 * Shows a read-only text loaded from a localized file, with a button for the help and one that
 * opens the download address after a short delay. The text is kept in readme_ with CR LF line ends
 * and in the control with LF; UpdateData converts in both directions. OnInitDialog loads it. The
 * download button merely starts a timer, whose expiry does the opening.
 */
#include "mainwnd/settings/set_page_about.h"

#include <QPlainTextEdit>

#include "app/common_helpers.h"
#include "app/funccfg.h"
#include "app/help.h"
#include "app/language.h"
#include "ui/help_window.h"
#include "ui/skinned_button.h"
#include "ui/translated_text.h"

CSetPageAboutPage::CSetPageAboutPage() : CSetPage(kTemplateId) {
  resize(470, 360);
  text_ = new QPlainTextEdit(this);
  SetControlId(text_, kReadme);
  text_->setReadOnly(true);
  text_->setGeometry(6, 4, 458, 312);
  help_ = new SkinnedButton(L"button", Text("Help"), this);
  SetControlId(help_, kHelp);
  help_->setGeometry(234, 326, 110, 25);
  download_ = new SkinnedButton(L"button", Text("Download page"), this);
  SetControlId(download_, kDownload);
  download_->setGeometry(354, 326, 110, 25);
  downloadTimer_.setInterval(kDownloadDelayMs);
  connect(help_, &QAbstractButton::clicked, this, [this] { OnHelp(); });
  connect(download_, &QAbstractButton::clicked, this, [this] { OnDownload(); });
  connect(&downloadTimer_, &QTimer::timeout, this, [this] { OnTimer(kDownloadTimer); });
}

void CSetPageAboutPage::OnInitDialog() {
  CSetPage::OnInitDialog();
  // The skinned frame decides a text's scroll bar by a line height smaller than the skin font's;
  // a read-me that overflows must still scroll, so the bar shows whenever the text needs it.
  connect(text_, &QPlainTextEdit::textChanged, this, [this] { ShowScrollBarAsNeeded(); });
  readme_ = ReadLocalizedTextFile(L"Readme", L"txt");
  ToCrLf(readme_);
  // The textChanged connection is in place by now, so filling the control also sets the scroll bar
  // policy.
  UpdateData(false);
  help_->setVisible(!GetHelpFilePath().empty());
}

void CSetPageAboutPage::ShowScrollBarAsNeeded() { text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); }

void CSetPageAboutPage::showEvent(QShowEvent* event) {
  CSetPage::showEvent(event);
  ShowScrollBarAsNeeded();
}

bool CSetPageAboutPage::Load() {
  UpdateData(false);
  return true;
}

bool CSetPageAboutPage::Apply() {
  UpdateData(true);
  return true;
}

void CSetPageAboutPage::UpdateData(bool save) {
  if (save) {
    std::wstring shown = text_->toPlainText().toStdWString();
    ToCrLf(shown);
    readme_ = shown;
  } else {
    text_->setPlainText(QString::fromStdWString(CopyToLf(readme_)));
  }
}

void CSetPageAboutPage::OnHelp() { ShowHelpTopic(std::wstring()); }

void CSetPageAboutPage::OnDownload() { downloadTimer_.start(); }

// The timer repeats by default, so it is stopped before the page opens. Clicks at 0 and 200 ms
// open it once, at about 500 ms, because the second click restarts the 300 ms.
void CSetPageAboutPage::OnTimer(int id) {
  if (id != kDownloadTimer || !downloadTimer_.isActive()) return;
  downloadTimer_.stop();
  OpenWithShell(GetFuncCfg().DownloadUrl());
}
