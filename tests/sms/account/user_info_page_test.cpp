// The user information page offscreen: the birthday and its day rule, a new profile, OK without
// a change writing back the bytes of a record made by tests/netmoor/record_reference.py, the cut
// of GBK texts and the password change.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <cstring>

#include "app/message_box.h"
#include "netmoor/reference.h"
#include "sms/account/user_info_page.h"
#include "sms/sms_test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/label.h"

namespace {

class RecordingBoxes : public IMessageBoxPresenter {
 public:
  std::vector<std::wstring> texts;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    texts.push_back(text);
    return msgbox::kIdOk;
  }
};

class UserInfoPageTest : public DefaultSkinWidgetTest {
 protected:
  void SetUp() override {
    DefaultSkinWidgetTest::SetUp();
    SetMessageBoxPresenter(boxes);
  }
  void TearDown() override {
    SetMessageBoxPresenter(nullptr);
    DefaultSkinWidgetTest::TearDown();
  }
  // A profile from the reference script; texts in wire order as hex.
  static UserInfoRecord Reference(const std::vector<std::string>& texts, int gender) {
    std::string json = R"([{"kind": "user_info", "client": 77, "gender": )" + std::to_string(gender) + R"(, "texts": [)";
    for (size_t i = 0; i < texts.size(); ++i) json += (i ? ",\"" : "\"") + texts[i] + "\"";
    const auto lines = netmoor_test::RunReference("record_reference.py", json + "]}]");
    UserInfoRecord record{};
    EXPECT_EQ(lines.size(), 1u);
    if (lines.size() != 1) return record;
    const auto bytes = netmoor_test::FromHex(lines[0][1]);
    EXPECT_EQ(bytes.size(), sizeof record);
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
  }
  static std::string Hex(const std::string& text) { return netmoor_test::Hex(text); }
  template <class T>
  static T* Find(QWidget& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
  }

  std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
};

TEST_F(UserInfoPageTest, OkWithoutChangeWritesTheSameBytes) {
  sms_test::ScopedAnsiCodePage gbk(936);
  // name, birthday, occupation, phone, e-mail, home page, nickname, mobile, fax, country,
  // province, city, company, address, postcode, about
  const UserInfoRecord reference =
      Reference({"d5c5c8fd", Hex("1980-02-29"), "cda8d0c52fb5e7d7d3", Hex("02112345678"), Hex("a@b.example"),
                 Hex("http://b.example"), Hex("zs"), Hex("13800138000"), Hex("-"), "d6d0bbaac8cbc3f1b9b2bacdb9fa",
                 "b1b1bea9", "c9cfbaa3c6d6b6ab", Hex("Corvel"), Hex("Road 1"), Hex("100000"),
                 Hex(std::string(199, 'a'))},
                1);
  UserInfoRecord record = reference;
  CUserInfoPageBase page(nullptr, L"10001", L"pw");
  page.SetRecord(&record);
  page.show();
  EXPECT_EQ(Find<QLineEdit>(page, 1269)->text(), QString::fromStdWString(L"张三"));
  EXPECT_EQ(Find<QComboBox>(page, 1167)->currentText(), QString::fromStdWString(L"北京"));
  EXPECT_EQ(Find<QLineEdit>(page, UserInfoModel::kAccountId)->text(), "10001");
  EXPECT_EQ(Find<QComboBox>(page, UserInfoModel::kYearId)->currentText(), "1980");
  EXPECT_EQ(Find<QComboBox>(page, UserInfoModel::kMonthId)->currentText(), "2");
  EXPECT_EQ(Find<QComboBox>(page, UserInfoModel::kDayId)->currentText(), "29");
  EXPECT_EQ(Find<QComboBox>(page, UserInfoModel::kGenderId)->currentIndex(), 1);
  Find<SkinnedButton>(page, msgbox::kIdOk)->click();
  EXPECT_EQ(page.result(), msgbox::kIdOk);
  page.SaveToRecord();
  EXPECT_EQ(netmoor_test::Hex(&record, sizeof record), netmoor_test::Hex(&reference, sizeof reference));
}

TEST_F(UserInfoPageTest, BirthdayDaysFollowYearAndMonth) {
  UserInfoRecord record{};
  std::strcpy(record.birthday, "1980-02-29");
  CUserInfoPageBase page(nullptr, L"10001", L"");
  page.SetRecord(&record);
  page.show();
  auto* year = Find<QComboBox>(page, UserInfoModel::kYearId);
  auto* day = Find<QComboBox>(page, UserInfoModel::kDayId);
  ASSERT_EQ(day->count(), 29);
  year->setCurrentText("1981");
  EXPECT_EQ(day->count(), 28);
  EXPECT_EQ(day->currentText(), "28");
  Find<QComboBox>(page, UserInfoModel::kMonthId)->setCurrentIndex(2);
  EXPECT_EQ(day->count(), 31);
  EXPECT_EQ(day->currentText(), "28");
  page.SaveToRecord();
  EXPECT_STREQ(record.birthday, "1981-03-28");
  EXPECT_TRUE(SaveScreenshot(page, "user_info_page.png"));
  EXPECT_TRUE(observer_.fallbacks.empty());
}

TEST_F(UserInfoPageTest, NewProfileAndItsLists) {
  UserInfoModel model;
  model.Load(nullptr, L"1");
  EXPECT_EQ(model.Year(), 1977);
  EXPECT_EQ(model.texts[1164], UserInfoModel::Occupations()[2]);
  EXPECT_EQ(UserInfoModel::Provinces().size(), 34u);
  EXPECT_EQ(UserInfoModel::Provinces()[0], L"北京");
  EXPECT_EQ(UserInfoModel::Occupations().size(), 15u);
  CUserInfoPageBase page(nullptr, L"10001", L"");
  UserInfoRecord record{};
  page.SetRecord(&record);
  page.show();
  EXPECT_EQ(Find<QComboBox>(page, UserInfoModel::kYearId)->count(), 120);
  EXPECT_EQ(Find<QComboBox>(page, UserInfoModel::kYearId)->currentText(), "1977");
  EXPECT_EQ(Find<QComboBox>(page, 1164)->currentText(), QString::fromStdWString(UserInfoModel::Occupations()[2]));
}

TEST_F(UserInfoPageTest, GbkTextAtTheFieldsWidthIsCutWhole) {
  sms_test::ScopedAnsiCodePage gbk(936);
  UserInfoModel model;
  UserInfoRecord record{};
  std::memset(&record, 'x', sizeof record);
  model.Load(nullptr, L"1");
  model.texts[1273] = L"中文中文中文";  // 12 bytes for a 12-byte field
  model.texts[1272] = L"123456789";    // 7-byte field
  model.SaveToRecord(record);
  EXPECT_EQ(std::string(record.text2, sizeof record.text2), std::string("\xd6\xd0\xce\xc4\xd6\xd0\xce\xc4\xd6\xd0\0\0", 12));
  EXPECT_EQ(std::string(record.text10, sizeof record.text10), std::string("123456\0", 7));
}

TEST_F(UserInfoPageTest, PasswordChangeIsCheckedBeforeOk) {
  UserInfoRecord record{};
  CUserInfoPageBase page(nullptr, L"10001", L"stored");
  page.SetRecord(&record);
  page.show();
  auto* oldEdit = Find<QLineEdit>(page, UserInfoModel::kOldPasswordId);
  // The stored password is expected, never shown.
  EXPECT_TRUE(oldEdit->text().isEmpty());
  EXPECT_FALSE(oldEdit->isEnabled());
  Find<QCheckBox>(page, UserInfoModel::kChangePasswordId)->click();
  ASSERT_TRUE(oldEdit->isEnabled());
  auto label = [&](int id) { return Find<CLabel>(page, id)->text(); };
  Find<QLineEdit>(page, UserInfoModel::kNewPasswordId)->setText("abc");
  EXPECT_EQ(label(UserInfoModel::kLengthLabelId), L"Requires at least 6 chars");
  EXPECT_EQ(label(UserInfoModel::kMismatchLabelId), L"Password mismatch");

  struct Step {
    const char* old;
    const char* fresh;
    const char* confirm;
    const wchar_t* refusal;
  };
  for (const Step& s : {Step{"stored", "abc", "abc", L"Requires at least 6 chars"},
                        Step{"stored", "abcdef", "abcdeg", L"Password mismatch"},
                        Step{"wrong", "abcdef", "abcdef", L"Old password error"}}) {
    oldEdit->setText(s.old);
    Find<QLineEdit>(page, UserInfoModel::kNewPasswordId)->setText(s.fresh);
    Find<QLineEdit>(page, UserInfoModel::kConfirmPasswordId)->setText(s.confirm);
    boxes->texts.clear();
    Find<SkinnedButton>(page, msgbox::kIdOk)->click();
    EXPECT_EQ(boxes->texts, std::vector<std::wstring>{s.refusal}) << s.old << " " << s.fresh;
    EXPECT_TRUE(page.isVisible());
  }
  oldEdit->setText("stored");
  Find<QLineEdit>(page, UserInfoModel::kConfirmPasswordId)->setText("abcdef");
  EXPECT_EQ(label(UserInfoModel::kLengthLabelId), L"");
  EXPECT_EQ(label(UserInfoModel::kMismatchLabelId), L"");
  Find<SkinnedButton>(page, msgbox::kIdOk)->click();
  EXPECT_EQ(page.result(), msgbox::kIdOk);
  EXPECT_EQ(page.Model().OldPassword(), L"stored");
  EXPECT_EQ(page.Model().NewPassword(), L"abcdef");
  // Turning the change off clears the labels.
  Find<QCheckBox>(page, UserInfoModel::kChangePasswordId)->click();
  EXPECT_EQ(label(UserInfoModel::kLengthLabelId), L"");
  EXPECT_TRUE(page.Model().NewPassword().empty());
}

}  // namespace
