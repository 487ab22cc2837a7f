#pragma once
// The page of the web-service views: an HTML control whose "phone-dial://" links call the number
// that follows through the main window instead of being followed. "app:" links are not special
// here; they open outside like any other link.
#include <cstdint>
#include <string>

#include "ui/html_ctrl.h"

// Where numbers dialled from a page go: the main dialog registers itself while it exists.
class IPageDialer {
 public:
  virtual ~IPageDialer() = default;
  // number: upper-cased ANSI text; flag: 0 from a page. The result says whether dialling started.
  virtual bool DialNumber(const std::string& number, uint32_t flag) = 0;
};
// The process's dialer, null while there is no main dialog (links are then only swallowed).
void SetPageDialer(IPageDialer* dialer);
IPageDialer* PageDialer();

// For an address that begins with "phone-dial://": true, and the number is the rest after the
// prefix with every "/" removed, upper-cased in the ANSI code page. False for any other address.
bool PhoneDialNumber(const std::wstring& url, std::string& number);

// No Q_OBJECT: the control keeps the class name of its base.
class CBrowser : public CHtmlCtrl {
 public:
  static constexpr const wchar_t* kDialPrefix = L"phone-dial://";

  explicit CBrowser(QWidget* parent = nullptr) : CHtmlCtrl(parent) {}

  // Cancels "phone-dial://" addresses (the prefix at the very start, as written) and dials their
  // number; lets every other address through.
  bool OnBeforeNavigate2(const QString& url) override;
};
