#include "sms/user_info_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "app/datetime.h"
#include "app/language.h"
#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

const std::vector<UserInfoModel::TextField>& UserInfoModel::TextFields() {
  static const std::vector<TextField> fields = {
      {1269, 72, 20},  {1265, 241, 30}, {1273, 129, 12}, {1268, 141, 50}, {1274, 191, 50}, {1267, 271, 18},
      {1275, 289, 18}, {1264, 427, 40}, {1266, 524, 200}, {1262, 467, 50}, {1272, 517, 7}};
  return fields;
}

const std::vector<UserInfoModel::TextField>& UserInfoModel::ComboFields() {
  static const std::vector<TextField> fields = {{1163, 307, 40}, {1167, 347, 40}, {1157, 387, 40}, {1164, 109, 20}};
  return fields;
}

const std::vector<std::wstring>& UserInfoModel::Countries() {
  static const std::vector<std::wstring> list = {L"中华人民共和国", L"Other"};
  return list;
}

const std::vector<std::wstring>& UserInfoModel::Provinces() {
  static const std::vector<std::wstring> list = {
      L"北京", L"天津", L"上海", L"重庆", L"河北", L"山西", L"内蒙古", L"辽宁", L"吉林", L"黑龙江", L"江苏", L"浙江",
      L"安徽", L"福建", L"江西", L"山东", L"河南", L"湖北", L"湖南", L"广东", L"广西", L"海南", L"四川", L"贵州",
      L"云南", L"西藏", L"陕西", L"甘肃", L"青海", L"宁夏", L"新疆", L"台湾", L"香港", L"澳门"};
  return list;
}

const std::vector<std::wstring>& UserInfoModel::Occupations() {
  static const std::vector<std::wstring> list = {
      L"服务业",    L"计算机/互联网", L"通信/电子", L"金融/保险", L"教育/培训", L"政府/公共事业", L"医疗/卫生",
      L"房地产/建筑", L"贸易/零售",   L"媒体/广告", L"交通/物流", L"农业",      L"学生",          L"自由职业",
      L"制造业"};
  return list;
}

std::vector<std::wstring> UserInfoModel::Genders() { return {Translate("Male"), Translate("Female"), Translate("N/A")}; }

int UserInfoModel::DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

namespace {

std::wstring FieldText(const UserInfoRecord& record, size_t offset, size_t width) {
  const char* field = reinterpret_cast<const char*>(&record) + offset;
  return cp::ToWide(std::string_view(field, strnlen(field, width)), cp::AnsiCodePage());
}

void PutField(UserInfoRecord& record, size_t offset, size_t width, const std::wstring& text) {
  const unsigned page = cp::AnsiCodePage();
  const std::string bytes = cp::ToNarrow(text, page);
  const size_t kept = cp::WholeCharPrefix(bytes, width - 1, page);
  char* field = reinterpret_cast<char*>(&record) + offset;
  std::memset(field, 0, width);
  std::memcpy(field, bytes.data(), kept);
}

int Number(const std::wstring& digits) {
  int value = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return -1;
    value = value * 10 + (c - L'0');
  }
  return digits.empty() ? -1 : value;
}

}  // namespace

void UserInfoModel::Load(const UserInfoRecord* record, const std::wstring& account) {
  texts.clear();
  texts[kAccountId] = account;
  for (const auto& f : TextFields()) texts[f.controlId] = record ? FieldText(*record, f.offset, f.width) : L"";
  for (const auto& f : ComboFields()) texts[f.controlId] = record ? FieldText(*record, f.offset, f.width) : L"";
  year_ = kNewProfileYear, month_ = 1, day_ = 1;
  gender = 0;
  if (record) {
    gender = record->gender;
    // "1980-02-29": the dashes out, the rest trimmed; year, month and day by place.
    std::wstring birthday = FieldText(*record, offsetof(UserInfoRecord, birthday), sizeof record->birthday);
    std::erase(birthday, L'-');
    while (!birthday.empty() && std::iswspace(static_cast<wint_t>(birthday.back()))) birthday.pop_back();
    while (!birthday.empty() && std::iswspace(static_cast<wint_t>(birthday.front()))) birthday.erase(0, 1);
    if (birthday.size() >= 8) {
      const int year = Number(birthday.substr(0, 4));
      const int month = Number(birthday.substr(4, 2));
      const int day = Number(birthday.substr(birthday.size() - 2));
      if (year >= kFirstYear && year <= kLastYear) year_ = year;
      if (month >= 1 && month <= 12) month_ = month;
      if (day >= 1) day_ = std::min(day, DaysInMonth(year_, month_));
    }
  }
  // A new profile, all fields empty, starts with the third occupation.
  if (std::all_of(texts.begin(), texts.end(), [](const auto& t) { return t.first == kAccountId || t.second.empty(); }))
    texts[1164] = Occupations()[2];
  loaded_ = true;
}

void UserInfoModel::SetYear(int year) {
  year_ = std::clamp(year, static_cast<int>(kFirstYear), static_cast<int>(kLastYear));
  day_ = std::min(day_, DaysInMonth(year_, month_));
}

void UserInfoModel::SetMonth(int month) {
  month_ = std::clamp(month, 1, 12);
  day_ = std::min(day_, DaysInMonth(year_, month_));
}

void UserInfoModel::SetDay(int day) { day_ = std::clamp(day, 1, DaysInMonth(year_, month_)); }

void UserInfoModel::SaveToRecord(UserInfoRecord& record) const {
  if (!loaded_) return;
  for (const auto& f : TextFields()) PutField(record, f.offset, f.width, texts.at(f.controlId));
  for (const auto& f : ComboFields()) PutField(record, f.offset, f.width, texts.at(f.controlId));
  record.gender = static_cast<uint8_t>(gender);
  char birthday[sizeof record.birthday] = {};
  std::snprintf(birthday, sizeof birthday, "%d-%02d-%02d", year_, month_, day_);
  std::memcpy(record.birthday, birthday, sizeof birthday);
}

void UserInfoModel::SetChangePassword(bool on) {
  changePassword_ = on;
  UpdateLabels();
}

void UserInfoModel::SetPasswordText(int controlId, const std::wstring& text) {
  passwords_[controlId] = text.substr(0, kPasswordChars);
  UpdateLabels();
}

void UserInfoModel::UpdateLabels() {
  labels[kOldLabelId].clear();
  if (!changePassword_) {
    labels[kLengthLabelId].clear();
    labels[kMismatchLabelId].clear();
    return;
  }
  const std::wstring& fresh = passwords_[kNewPasswordId];
  labels[kLengthLabelId] = fresh.size() < kMinPasswordChars ? Translate("Requires at least 6 chars") : L"";
  labels[kMismatchLabelId] = fresh != passwords_[kConfirmPasswordId] ? Translate("Password mismatch") : L"";
}

std::wstring UserInfoModel::Refusal() const {
  if (!changePassword_) return {};
  if (passwords_.at(kOldPasswordId) != expectedPassword_) return Translate("Old password error");
  const std::wstring& fresh = passwords_.at(kNewPasswordId);
  if (fresh.size() < kMinPasswordChars) return Translate("Requires at least 6 chars");
  if (fresh != passwords_.at(kConfirmPasswordId)) return Translate("Password mismatch");
  return {};
}
