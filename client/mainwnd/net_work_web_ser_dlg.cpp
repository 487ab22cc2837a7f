#include "mainwnd/net_work_web_ser_dlg.h"

#include <QPainter>

#include <filesystem>
#include <system_error>

#include "app/funccfg.h"
#include "app/paths.h"
#include "app/settings.h"
#include "mainwnd/module_switching.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "ui/browser.h"

namespace cp = platform::codepage;

std::wstring ProgramZoneQuery() {
  // The server account keeps the code it was made with; a later change of the setting shows on
  // the next run.
  static const std::wstring query = L"?zonecode=" + cp::ToWide(CurrentSettings().sp_localcode, cp::AnsiCodePage());
  return query;
}

std::wstring ProgramVersionText() {
  std::error_code ec;
  std::filesystem::path file = DataDirectory().JoinString(L"Version.ini").Native();
  if (!std::filesystem::is_regular_file(file, ec)) file = AppDirectory().JoinString(L"Version.ini").Native();
  return platform::ini::ReadString(file, L"Version", L"Version");
}

CNetWorkWebSerDlg::CNetWorkWebSerDlg(Sources sources, QWidget* parent)
    : SkinnedDialog(kTemplateId, parent), sources_(std::move(sources)) {
  SetChildPage();
  if (!sources_.zoneQuery) sources_.zoneQuery = &ProgramZoneQuery;
  if (!sources_.version) sources_.version = &ProgramVersionText;
}

CNetWorkWebSerDlg::~CNetWorkWebSerDlg() = default;

std::wstring CNetWorkWebSerDlg::Address() const {
  return WebServiceAddress(GetFuncCfg().NetWorkLink(), sources_.zoneQuery(), sources_.version());
}

void CNetWorkWebSerDlg::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  Navigate();
}

void CNetWorkWebSerDlg::hideEvent(QHideEvent* event) {
  SkinnedDialog::hideEvent(event);
  if (!browser_ || !GetFuncCfg().DelIEWhenLostFocus()) return;
  browser_->Navigate(L"about:blank");
  delete browser_;
  browser_ = nullptr;
}

void CNetWorkWebSerDlg::Navigate() {
  const QRect place = rect();
  if (!browser_) {
    browser_ = new CBrowser(this);
    SetControlId(browser_, kBrowserId);
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->show();
  }
  browser_->Navigate(Address());
  browser_->setGeometry(place);
}

void CNetWorkWebSerDlg::resizeEvent(QResizeEvent* event) {
  SkinnedDialog::resizeEvent(event);
  if (browser_) browser_->setGeometry(rect());
}

void CNetWorkWebSerDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(110, 154, 218));
}
