#pragma once
// What the contacts tests share: the ANSI code page pinned to 936, character classes of C.UTF-8,
// and a number service of their own (nation 0086, area 010, extensions up to 4 digits).
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "app/language.h"
#include "media/number_fakes.h"
#include "platform/codepage/codepage.h"

namespace lindro::test {

class ContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built once, before anything is pinned: building it sets the process up for its language.
    GetLanguageManager();
    savedCodePage_ = platform::codepage::AnsiCodePage();
    platform::codepage::SetAnsiCodePage(platform::codepage::kGbk);
    if (const char* locale = std::setlocale(LC_CTYPE, nullptr)) savedLocale_ = locale;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    settings.localCode = "010";
    settings.nationCode = "0086";
    numbers = MakeNumberService(settings, nullptr);
  }
  void TearDown() override {
    numbers.reset();
    std::setlocale(LC_CTYPE, savedLocale_.c_str());
    platform::codepage::SetAnsiCodePage(savedCodePage_);
  }

  FakeNumberSettings settings;
  std::unique_ptr<CPhoneNumberAX> numbers;

 private:
  unsigned savedCodePage_ = 0;
  std::string savedLocale_ = "C";
};

}  // namespace lindro::test
