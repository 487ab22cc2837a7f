// The SMS intake benchmark's folder generator, run as a program: its store loads through the
// program's store with the messages it was asked for, and its settings sign the account in.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/settings.h"
#include "sms/recipient_list.h"
#include "sms/sms_info.h"
#include "sms/sms_manager.h"
#include "support/test_support.h"

namespace {

TEST(MakeSmsFolder, ItsStoreLoadsThroughTheProgramsStoreAndItsAccountSignsIn) {
  lindro::test::IsolatedFolders folders;
  std::string output;
  ASSERT_EQ(lindro::test::RunProcess({MAKE_SMS_FOLDER, "--stored", "50", "--account", "10001", "secret"}, &output), 0)
      << output;
  SmsManager sms;
  ASSERT_TRUE(sms.Load());
  ASSERT_EQ(sms.Records().size(), 50u);
  EXPECT_EQ(sms.UnreadCount(), 25u);
  EXPECT_EQ(sms.NextId(), 50u);
  for (const SmsInfo* record : sms.Records()) EXPECT_EQ(record->kind, kSmsIncoming);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(sms.ReadBody(sms.Records().back(), sender, receivers, text));
  EXPECT_EQ(text, L"stored 50");
  EXPECT_EQ(receivers, L"10001;");
  // As the program stores a received message: the start's recipient-name pass has nothing to do.
  EXPECT_EQ(RewriteSmsRecipientNames(sms, nullptr, ProgramTrunkZeroDropper(), 7), 0u);

  SettingsRecord settings;
  std::ifstream in(folders.data() / "SettingsU.DAT", std::ios::binary);
  ASSERT_TRUE(settings.LoadFromArchive(in, 65001));
  EXPECT_EQ(settings.sp_lastloginuser, L"10001");
  EXPECT_EQ(settings.sp_lastpassword, L"secret");
  EXPECT_TRUE(settings.sp_userautologin);
}

}  // namespace
