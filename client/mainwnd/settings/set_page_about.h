#pragma once
// The "About" page: the read-me text in the language of the interface, the help and the download
// page.
#include <QTimer>

#include <string>

#include "mainwnd/settings/set_page.h"

class QPlainTextEdit;
class SkinnedButton;

class CSetPageAboutPage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3082;
  static constexpr int kReadme = 1236, kHelp = 3012, kDownload = 3003;
  static constexpr int kDownloadTimer = 4104;
  static constexpr int kDownloadDelayMs = 300;

  CSetPageAboutPage();

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;

  void OnHelp();
  // A click (re)starts the download timer; the page opens when it fires.
  void OnDownload();
  void OnTimer(int id);
  bool DownloadPending() const { return downloadTimer_.isActive(); }
  const std::wstring& ReadmeText() const { return readme_; }

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowScrollBarAsNeeded();

  std::wstring readme_;
  QPlainTextEdit* text_;
  SkinnedButton* help_;
  SkinnedButton* download_;
  QTimer downloadTimer_;
};
