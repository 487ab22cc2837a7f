#include "contacts/card_info.h"

#include "app/language.h"
#include "app/phone_text.h"
#include "app/text.h"
#include "media/phone_number.h"

namespace {

struct FieldRow {
  std::wstring_view key;
  CardFieldKind kind;
  int icon;
};

constexpr std::array<FieldRow, kCardFieldCount> kFields = {{
    {L"c_name", kFieldKindName, 0},
    {L"c_mobile1", kFieldKindNumber, 24},
    {L"c_mobile2", kFieldKindNumber, 24},
    {L"c_officephone1", kFieldKindNumber, 26},
    {L"c_officephone2", kFieldKindNumber, 26},
    {L"c_internalphone", kFieldKindNumber, 27},
    {L"c_faxphone", kFieldKindNumber, 28},
    {L"c_homephone", kFieldKindNumber, 29},
    {L"c_msn", kFieldKindMessenger, 30},
    {L"c_qq", kFieldKindMessenger, 31},
    {L"c_skype", kFieldKindMessenger, 32},
    {L"c_email", kFieldKindEmail, 33},
    {L"c_homepage", kFieldKindWebPage, 42},
    {L"c_company", kFieldKindOther, 0},
    {L"c_companyposition", kFieldKindOther, 0},
    {L"c_companyaddress", kFieldKindAddress, 0},
    {L"c_companypostcode", kFieldKindAddress, 0},
    {L"c_homeaddress", kFieldKindAddress, 29},
    {L"c_homepostcode", kFieldKindAddress, 0},
    {L"c_memo", kFieldKindOther, 0},
}};

constexpr CardFieldNameTable kEnglishNames = {
    L"Name",         L"Mobile1",        L"Mobile2",         L"Office1",      L"Office2",  L"Ext.",
    L"Fax",          L"Home",           L"Msn",             L"Qq",           L"Skype",    L"Email",
    L"Homepage",     L"Company name",   L"Dept. position",  L"Company address", L"Post code",
    L"Home address", L"Post code",      L"Remark",          L"####qvorgclassid####",
};

constexpr CardFieldNameTable kChineseLongNames = {
    L"姓名",     L"移动电话1", L"移动电话2", L"办公电话1", L"办公电话2", L"分机号码", L"传真",
    L"家庭电话", L"MSN",       L"QQ",        L"Skype",     L"电子邮件",  L"主页",     L"单位名称",
    L"部门职务", L"单位地址",  L"单位邮编",  L"家庭地址",  L"家庭邮编",  L"备注信息", L"####QVORGCLASSID####",
};

constexpr CardFieldNameTable kChineseShortNames = {
    L"姓名", L"移动1", L"移动2", L"办公1", L"办公2",    L"分机",     L"传真",
    L"家庭", L"MSN",   L"QQ",    L"Skype", L"邮件",     L"主页",     L"单位",
    L"职务", L"地址",  L"邮编",  L"家庭地址", L"家庭邮编", L"备注", L"####QVORGCLASSID####",
};

constexpr CardFieldNameTable kOutlookNames = {
    L"中文称谓", L"移动电话",     L"主要电话", L"商务电话",        L"商务电话 2",         L"无绳电话",
    L"商务传真", L"家庭电话",     L"MSN",      L"QQ",              L"Skype",              L"电子邮件地址",
    L"网页",     L"单位名称",     L"部门职务", L"商务地址 街道",   L"商务地址 邮政编码",  L"家庭地址",
    L"家庭邮编", L"备注信息",     L"类别",
};

constexpr CardFieldNameTable kAddressBookNames = {
    L"姓名",   L"移动电话",     L"移动电话", L"业务电话",     L"业务电话",             L"分机号码",
    L"业务传真", L"住宅电话",   L"MSN",      L"QQ",           L"Skype",                L"电子邮件地址",
    L"业务网页", L"公司",       L"职务",     L"公司所在街道", L"公司所在地的邮政编码", L"住宅所在街道",
    L"住宅所在地的邮政编码",    L"附注",     L"类别",
};

bool IsChineseLanguage(uint16_t languageId) {
  return languageId == kLanguageChineseSimplified || languageId == kLanguageChineseTraditional;
}

std::string Comparable(const CPhoneNumberAX& numbers, const std::string& number) {
  return numbers.NormalizeNumberEx(number, 0, true);
}

}  // namespace

const std::map<int32_t, std::wstring>& GetCardTypeNames() {
  static const std::map<int32_t, std::wstring> names = {
      {kCardBlacklisted, L"blacklisted"}, {kCardNormal, L"normal"}, {kCardVip, L"vip"}};
  return names;
}

const std::map<std::wstring, int32_t>& GetCardTypeValues() {
  static const std::map<std::wstring, int32_t> values = [] {
    std::map<std::wstring, int32_t> reverse;
    for (const auto& [value, name] : GetCardTypeNames()) reverse.emplace(name, value);
    return reverse;
  }();
  return values;
}

CardFieldKind GetCardFieldKind(int index) {
  if (index < 0 || index >= kCardFieldCount) return kFieldKindOther;
  return kFields[static_cast<std::size_t>(index)].kind;
}

const std::array<int, 21>& GetCardFieldIcons() {
  static const std::array<int, 21> icons = [] {
    std::array<int, 21> table{};
    for (std::size_t i = 0; i < kFields.size(); ++i) table[i] = kFields[i].icon;
    table[20] = 0;
    return table;
  }();
  return icons;
}

std::wstring_view GetCardFieldKey(int index) {
  if (index < 0 || index >= kCardFieldCount) return {};
  return kFields[static_cast<std::size_t>(index)].key;
}

const CardFieldNameTable* GetCardFieldNames(int kind, uint16_t languageId) {
  switch (kind) {
    case 0: return IsChineseLanguage(languageId) ? &kChineseLongNames : &kEnglishNames;
    case 1: return IsChineseLanguage(languageId) ? &kChineseShortNames : &kEnglishNames;
    case 2: case 3: return &kEnglishNames;
    case 4: case 6: return &kChineseLongNames;
    case 5: case 7: return &kChineseShortNames;
    case 8: return &kOutlookNames;
    case 9: return &kAddressBookNames;
    default: return nullptr;
  }
}

const CardFieldNameTable* GetCardFieldNames(int kind) {
  // Only the two language-dependent kinds need the language manager.
  if (kind != 0 && kind != 1) return GetCardFieldNames(kind, 0);
  return GetCardFieldNames(kind, GetLanguageManager().LanguageId());
}

std::wstring GetCardFieldName(int index) {
  if (index < 0 || index > 20) return std::wstring();
  return std::wstring((*GetCardFieldNames(0))[static_cast<std::size_t>(index)]);
}

// ---- CardInfo ----

std::wstring CardInfo::GetField(int index) const {
  if (index == kFieldName) return name;
  if (IsNumberField(index)) return AnsiToWide(Number(index));
  if (index > kLastNumberField && index < kCardFieldCount) return Text(index);
  return std::wstring();
}

void CardInfo::SetField(int index, const std::wstring& text) {
  if (index == kFieldName)
    name = text;
  else if (IsNumberField(index))
    AssignUpperAnsi(numbers[static_cast<std::size_t>(index - kFirstNumberField)], text);
  else if (index > kLastNumberField && index < kCardFieldCount)
    texts[static_cast<std::size_t>(index - kFieldMsn)] = text;
}

void CardInfo::SetField(int index, const std::string& text) {
  // A number is already ANSI: upper-cased as it stands, so that no byte is lost to a round trip.
  if (IsNumberField(index))
    numbers[static_cast<std::size_t>(index - kFirstNumberField)] = UpperAnsiCopyOfAnsi(text);
  else
    SetField(index, AnsiToWide(text));
}

CardField CardInfo::FindField(const std::wstring& text, const CPhoneNumberAX& service) const {
  const std::string wanted = Comparable(service, UpperAnsiCopy(text));
  for (int i = kFirstNumberField; i <= kLastNumberField; ++i)
    if (Comparable(service, Number(i)) == wanted) return static_cast<CardField>(i);
  if (name == text) return static_cast<CardField>(kFieldName);
  for (int i = kFieldMsn; i < kCardFieldCount; ++i)
    if (Text(i) == text) return static_cast<CardField>(i);
  return kNoCardField;
}

CardField CardInfo::FindField(const std::wstring& text) const { return FindField(text, GetPhoneNumberAX()); }

CardField CardInfo::FindField(const std::string& text) const { return FindField(AnsiToWide(text)); }

void CardInfo::FromOldRecord(const OldCardRecord& record) {
  // Reading never writes into the record's fields.
  auto& r = const_cast<OldCardRecord&>(record);
  classId = record.classId;
  cardId = record.cardId;
  flags = static_cast<uint8_t>(record.flags & 0x0F);
  removed = (record.flags >> 4) != 0;
  trash = record.trash != 0;
  cardType = static_cast<CardType>(record.cardType);
  smsRecvIndex = record.smsRecvIndex;
  ExchangeFixedTextW(name, r.name, sizeof r.name, 1);
  char* numberFields[kNumberFieldCount] = {r.mobile1, r.mobile2, r.office1, r.office2, r.extension, r.fax, r.home};
  const std::size_t numberWidths[kNumberFieldCount] = {sizeof r.mobile1, sizeof r.mobile2, sizeof r.office1,
                                                       sizeof r.office2, sizeof r.extension, sizeof r.fax,
                                                       sizeof r.home};
  for (std::size_t i = 0; i < numbers.size(); ++i) ExchangeFixedTextA(numbers[i], numberFields[i], numberWidths[i], 1);
  struct TextField {
    int index;
    char* field;
    std::size_t width;
  };
  const TextField textFields[] = {
      {kFieldMsn, r.msn, sizeof r.msn},
      {kFieldQq, r.qq, sizeof r.qq},
      {kFieldSkype, r.skype, sizeof r.skype},
      {kFieldEmail, r.email, sizeof r.email},
      {kFieldHomepage, r.homepage, sizeof r.homepage},
      {kFieldCompany, r.company, sizeof r.company},
      {kFieldPosition, r.position, sizeof r.position},
      {kFieldCompanyAddress, r.companyAddress, sizeof r.companyAddress},
      {kFieldCompanyPostcode, r.companyPostcode, sizeof r.companyPostcode},
      {kFieldHomeAddress, r.homeAddress, sizeof r.homeAddress},
      {kFieldHomePostcode, r.homePostcode, sizeof r.homePostcode},
      {kFieldMemo, r.memo, sizeof r.memo},
  };
  for (const TextField& t : textFields)
    ExchangeFixedTextW(texts[static_cast<std::size_t>(t.index - kFieldMsn)], t.field, t.width, 1);
}

// ---- building cards ----

void SetCardFieldFromText(CardInfo& card, int index, const std::wstring& text, const CPhoneNumberAX& service) {
  if (index < 0 || index >= kCardFieldCount || text.empty()) return;
  if (!IsNumberField(index)) {
    card.SetField(index, text);
    return;
  }
  std::wstring stored;
  service.CanonicalizeNumber(text.c_str(), stored);
  if (!stored.empty()) card.SetField(index, WStringToMultiByte(stored, CP_ANSI));
}

void SetCardFieldFromText(CardInfo& card, int index, const std::wstring& text) {
  SetCardFieldFromText(card, index, text, GetPhoneNumberAX());
}

void FillCardFromRow(CardInfo& card, const std::array<int, kCardFieldCount>& columnOf,
                     const std::vector<std::wstring>& headers, const std::vector<std::wstring>& row,
                     bool appendUnmapped, const CPhoneNumberAX& service) {
  std::wstring extra;
  if (appendUnmapped) {
    for (std::size_t i = 0; i < headers.size() && i < row.size(); ++i) {
      if (row[i].empty()) continue;
      bool mapped = false;
      for (int column : columnOf) mapped = mapped || (column >= 0 && static_cast<std::size_t>(column) == i);
      if (!mapped) extra += L"\n" + headers[i] + L": " + row[i];
    }
  }
  for (int f = 0; f < kCardFieldCount; ++f) {
    const int c = columnOf[static_cast<std::size_t>(f)];
    const bool hasColumn = c >= 0 && static_cast<std::size_t>(c) < row.size();
    const bool memoExtra = f == kFieldMemo && appendUnmapped;
    if (!hasColumn && !memoExtra) continue;
    std::wstring value = hasColumn ? row[static_cast<std::size_t>(c)] : std::wstring();
    if (memoExtra) value += extra;
    SetCardFieldFromText(card, f, value, service);
  }
}

void FillCardFromRow(CardInfo& card, const std::array<int, kCardFieldCount>& columnOf,
                     const std::vector<std::wstring>& headers, const std::vector<std::wstring>& row,
                     bool appendUnmapped) {
  FillCardFromRow(card, columnOf, headers, row, appendUnmapped, GetPhoneNumberAX());
}

std::unique_ptr<CardInfo> CreateCardForNumber(const std::wstring& number, const CPhoneNumberAX& service) {
  auto card = std::make_unique<CardInfo>();
  card->cardType = kCardNormal;
  if (number.empty()) return card;
  const std::string narrow = WStringToMultiByte(number, CP_ANSI);
  std::string q = service.NormalizeNumber(narrow);
  const std::string nation = service.Settings().NationCode();
  if (q.size() > service.Settings().InsidePhoneLength() && !nation.empty() && q.size() >= nation.size() &&
      UpperAnsiCopyOfAnsi(q.substr(0, nation.size())) == UpperAnsiCopyOfAnsi(nation))
    q.erase(0, nation.size());
  const PhoneNumberInfo info(service, narrow, 0);
  if (info.kind == PhoneNumberKind::Mobile) {
    card->SetField(kFieldMobile1, q);
    card->smsRecvIndex = 0;
  } else {
    card->SetField(kFieldOffice1, q);
    card->smsRecvIndex = 2;
  }
  return card;
}

std::unique_ptr<CardInfo> CreateCardForNumber(const std::wstring& number) {
  return CreateCardForNumber(number, GetPhoneNumberAX());
}
