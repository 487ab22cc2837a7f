#pragma once
// The Network module's view: one page of the vendor's service in an embedded browser. The browser
// is made when the page is shown and, unless the installation says otherwise, thrown away when
// it is hidden, so that no web content runs in the background.
#include <functional>
#include <string>

#include "ui/skinned_dialog.h"

class CBrowser;

class CNetWorkWebSerDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3069;
  static constexpr int kBrowserId = 32788;

  // The texts the address is made of; empty members take the program's.
  struct Sources {
    // "?zonecode=" and the area code the server account was set up with.
    std::function<std::wstring()> zoneQuery;
    // [Version] "Version" of "Version.ini".
    std::function<std::wstring()> version;
  };

  explicit CNetWorkWebSerDlg(Sources sources = {}, QWidget* parent = nullptr);
  ~CNetWorkWebSerDlg() override;

  // Null while the page is hidden (and before its first showing) unless the browser is kept.
  CBrowser* browser() const { return browser_; }
  std::wstring Address() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Navigate();

  Sources sources_;
  CBrowser* browser_ = nullptr;  // a child of the page
};

// "?zonecode=" with the settings' area code as it was at the first call of the run.
std::wstring ProgramZoneQuery();
// [Version] "Version" of the per-user "Version.ini" when there is one, else of the program folder's.
std::wstring ProgramVersionText();
