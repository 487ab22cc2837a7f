// The program's number service: the user's settings record, its change signal, the program
// folder's tables and the number-location library.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/signals.h"
#include "media/phone_number.h"
#include "support/test_support.h"

using lindro::test::DistDir;
using lindro::test::IsolatedFolders;
using lindro::test::ScopedEnv;

namespace {

TEST(ProgramNumberService, FollowsTheSettingsAndLocatesWithTheLibrary) {
  IsolatedFolders folders;
  ScopedEnv app("LINDRO_APP_DIR", DistDir().string());
  ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", "en_US.UTF-8");

  CPhoneNumberAX& service = GetPhoneNumberAX();
  EXPECT_EQ(&service, &GetPhoneNumberAX());
  EXPECT_EQ(service.GetLocalNationCode(), "0086");  // the default setting
  EXPECT_EQ(service.GetLocalAreaCode(), "");

  CurrentSettings().sp_localcode = "10";
  CurrentSettings().sp_ationcode = "86";
  SettingsChangedSignal()();
  EXPECT_EQ(service.GetLocalAreaCode(), "010");
  EXPECT_EQ(service.GetLocalNationCode(), "0086");
  EXPECT_EQ(service.NormalizeNumber("+86 10 1234 5678"), "008601012345678");

  // English tables; the library names places of China in Chinese, the own area included.
  EXPECT_EQ(PhoneNumberInfo("0012125551234", 0).GetLocation().DisplayText(), L"USA/Canada");
  EXPECT_EQ(PhoneNumberInfo("075512345678", 0).GetLocation().DisplayText(), L"广东 深圳");
  EXPECT_EQ(PhoneNumberInfo("01012345678", 0).GetLocation().DisplayText(), L"北京");
  EXPECT_EQ(PhoneNumberInfo("13912345678", 0).GetLocation().DisplayText(), L"中国移动");

  CurrentSettings().sp_insidephlen = 6;
  EXPECT_EQ(PhoneNumberInfo("123456", 0).kind, PhoneNumberKind::Internal);
  CurrentSettings().sp_otdirectdial = true;
  CurrentSettings().sp_outdialfristnum = "0";
  EXPECT_EQ(service.StripDialPrefixes("002112345678"), "02112345678");
}

}  // namespace
