#include "ui/browser.h"

#include <algorithm>
#include <atomic>

#include "app/text.h"

namespace {
std::atomic<IPageDialer*> g_dialer{nullptr};
}  // namespace

void SetPageDialer(IPageDialer* dialer) { g_dialer = dialer; }
IPageDialer* PageDialer() { return g_dialer; }

bool PhoneDialNumber(const std::wstring& url, std::string& number) {
  const std::wstring prefix = CBrowser::kDialPrefix;
  if (url.compare(0, prefix.size(), prefix) != 0) return false;
  std::wstring digits = url.substr(prefix.size());
  digits.erase(std::remove(digits.begin(), digits.end(), L'/'), digits.end());
  number = UpperAnsiCopy(digits);
  return true;
}

bool CBrowser::OnBeforeNavigate2(const QString& url) {
  std::string number;
  if (!PhoneDialNumber(url.toStdWString(), number)) return false;
  // The main dialog tells the user itself when it cannot dial now.
  if (IPageDialer* dialer = PageDialer()) dialer->DialNumber(number, 0);
  return true;
}
