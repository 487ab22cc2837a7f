#include "media/phone_number.h"

#include <algorithm>
#include <optional>

#include "app/number_part.h"
#include "app/phone_text.h"
#include "app/text.h"
#include "media/area_location_library.h"
#include "platform/codepage/codepage.h"

namespace {

using Logic::Phone::NumberPart;

// The nation code of China as the program writes it; its digits are the same bytes in every ANSI
// code page, so no conversion is needed to compare.
bool IsChinaNation(const std::string& nationCode) { return nationCode == "0086"; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  return true;
}

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The first c that is a character of its own, not the second byte of a double-byte character
// of the ANSI code page.
size_t FindChar(const std::string& text, char c) {
  const bool ascii = IsAscii(text);
  for (size_t at = text.find(c); at != std::string::npos; at = text.find(c, at + 1))
    if (ascii || platform::codepage::WholeCharPrefix(text, at, platform::codepage::kAnsi) == at) return at;
  return std::string::npos;
}

std::string Upper(const std::string& text) {
  if (IsAscii(text)) {
    std::string out = text;
    for (char& c : out) c = AsciiUpper(c);
    return out;
  }
  return UpperAnsiCopyOfAnsi(text);
}

// Every "+" becomes the international prefix "00".
void ExpandPlus(std::string& text) {
  for (size_t at = text.find('+'); at != std::string::npos; at = text.find('+', at + 2)) text.replace(at, 1, "00");
}

// Blanks, "-", ".", and parentheses removed: the separators people write numbers with.
std::string RemoveSeparators(const std::string& number) {
  std::string out;
  out.reserve(number.size());
  for (char c : number) {
    switch (c) {
      case ' ': case '\t': case '-': case '.': case '(': case ')': break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The whole text as an unsigned decimal number.
template <typename Text>
std::optional<uint32_t> ReadDecimal(const Text& text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (auto c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// A key or section name of a location file: its leading zeros do not count.
std::optional<uint32_t> ReadTableNumber(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L'0');
  if (first == std::wstring::npos) return std::nullopt;
  return ReadDecimal(std::wstring_view(text).substr(first));
}

// The digits of a code setting, without the leading characters it may be written with.
std::string CodeDigits(const std::string& setting, const char* leading) {
  const size_t first = setting.find_first_not_of(leading);
  return first == std::string::npos ? std::string() : setting.substr(first);
}

}  // namespace

std::string TrimLeadingPauses(const std::string& number) {
  const size_t first = number.find_first_not_of("pP");
  return first == std::string::npos ? std::string() : number.substr(first);
}

std::wstring StripNonDialChars(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'/' || c == L'\\' || c == L'\r' || c == L'\n') break;
    if (IsDialableCharW(c) || (c == L'+' && out.empty())) out.push_back(c);
  }
  return out;
}

// ---- PhoneNumberInfo ----

PhoneNumberInfo::PhoneNumberInfo(const std::string& number, int32_t tag)
    : PhoneNumberInfo(GetPhoneNumberAX(), number, tag) {}

PhoneNumberInfo::PhoneNumberInfo(const CPhoneNumberAX& service, const std::string& number, int32_t tagValue)
    : PhoneNumberInfo(CodesTag{}, service, *service.CurrentCodes(), number, tagValue) {}

PhoneNumberInfo::PhoneNumberInfo(CodesTag, const CPhoneNumberAX& service, const LocalNumberCodes& codes,
                                 const std::string& number, int32_t tagValue)
    : givenNumber(number), tag(tagValue), service_(&service) {
  std::string w = Upper(number);
  if (!w.empty() && w[0] == 'F') {
    flash = true;
    w.erase(0, 1);
  }
  if (size_t r = FindChar(w, 'R'); r != std::string::npos) {
    extensionPart = w.substr(r + 1);
    w.erase(r);
  }
  if (size_t p = FindChar(w, 'P'); p != std::string::npos) {
    pausePart = w.substr(p);
    w.erase(p);
  }
  if (!w.empty() && w[0] == '*') {
    starPrefix = "*";
    w.erase(0, 1);
  }
  if (w.size() <= service.Settings().InsidePhoneLength()) {
    kind = PhoneNumberKind::Internal;
    localPart = w;
    return;
  }
  ExpandPlus(w);
  nationPart = Upper(service.LookupNationWith(codes, w).prefix);
  w.erase(0, nationPart.size());
  // Parsing needs only the prefix: the library is not asked.
  areaPart = Upper(service.LookupAreaWith(codes, nationPart, w, false).prefix);
  if (!areaPart.empty()) {
    w.erase(0, areaPart.size());
    kind = PhoneNumberKind::AreaCoded;
  } else {
    kind = PhoneNumberKind::Unresolved;
    const std::string& nation = nationPart.empty() ? codes.nation : nationPart;
    if (IsChinaNation(nation)) {
      if (w.size() == 12 && w.compare(0, 2, "01") == 0) {
        kind = PhoneNumberKind::Mobile;
        mobileTrunkZero = true;
        w.erase(0, 1);
      } else if (w.size() == 11 && w[0] == '1') {
        kind = PhoneNumberKind::Mobile;
      }
    }
  }
  localPart = w;
}

bool PhoneNumberInfo::IsLocalCall() const {
  if (kind == PhoneNumberKind::Internal) return true;
  // Against the codes as the service normalised them: a setting written "10" or "86" is the
  // same area or nation as "010" or "0086".
  if (!nationPart.empty() && nationPart != service_->GetLocalNationCode()) return false;
  if (!areaPart.empty() && areaPart != service_->GetLocalAreaCode()) return false;
  if (kind == PhoneNumberKind::Mobile) return !mobileTrunkZero;
  return localPart.empty() || localPart[0] != '0';
}

void PhoneNumberInfo::GetDialParts(NumberPartQueue& queue) const {
  const NumberSettings& settings = service_->Settings();
  if (tag != 0) queue.set_tag(tag);
  if (flash) queue.PushBack(NumberPart(NumberPart::Flash, std::string()));
  if (!starPrefix.empty()) queue.PushBack(NumberPart(NumberPart::Digits, "*"));
  if (kind != PhoneNumberKind::Internal && settings.OutsideLineDial()) {
    const std::string prefix = settings.OutsideLinePrefix();
    if (!prefix.empty()) queue.PushBack(NumberPart(NumberPart::OutsideLine, prefix));
  }
  bool ipDialled = false;
  if (settings.IpDial()) {
    const std::string code = settings.IpDialCode();
    if (!code.empty() && !IsLocalCall()) {
      queue.PushBack(NumberPart(NumberPart::IpDial, code));
      ipDialled = true;
    }
  }
  const std::string ownNation = service_->GetLocalNationCode();
  const bool foreign = !nationPart.empty() && nationPart != ownNation;
  if (foreign) queue.PushBack(NumberPart(NumberPart::NationPart, nationPart));
  // The own area code may be left out only on a call within the own nation over the plain line:
  // behind the IP-dial prefix the number is dialled in full, and after another nation's code the
  // same digits are that nation's. Leaving them out there would reach a wrong number.
  if (!areaPart.empty() && (areaPart != service_->GetLocalAreaCode() || foreign || ipDialled))
    queue.PushBack(NumberPart(NumberPart::AreaPart, areaPart));
  if (kind == PhoneNumberKind::Mobile && mobileTrunkZero) queue.PushBack(NumberPart(NumberPart::Digits, "0"));
  if (!localPart.empty()) queue.PushBack(NumberPart(NumberPart::Digits, localPart));
  if (!pausePart.empty()) queue.PushBack(NumberPart(NumberPart::FurtherPart, pausePart));
  if (!extensionPart.empty()) queue.PushBack(NumberPart(NumberPart::TransferPart, extensionPart));
}

NumberPartQueue PhoneNumberInfo::DialParts(const PhoneNumberInfo& number) {
  NumberPartQueue queue;
  number.GetDialParts(queue);
  return queue;
}

NumberLocation PhoneNumberInfo::GetLocation() const { return service_->GetLocation(*this); }

// ---- CPhoneNumberAX ----

int CPhoneNumberAX::NationNumberReader::OnKeyValue(const std::wstring& key, const std::wstring& value) {
  if (auto number = ReadTableNumber(key)) table_.emplace(*number, value);
  return 0;
}

int CPhoneNumberAX::AreaNumberReader::OnKeyValue(const std::wstring& key, const std::wstring& value) {
  if (section_.empty()) return 0;  // before the first section
  if (auto number = ReadTableNumber(key)) pending_.emplace(*number, value);
  return 0;
}

int CPhoneNumberAX::AreaNumberReader::OnSectionEnd() {
  // A section that names no nation number is skipped; a nation heading a second section gets
  // that section's table.
  if (auto nation = ReadTableNumber(section_)) tables_[*nation] = std::move(pending_);
  pending_.clear();
  return 0;
}

CPhoneNumberAX::CPhoneNumberAX(PhoneNumberEnvironment environment)
    : settings_(environment.settings),
      codes_(std::make_shared<const Codes>()),
      areaDataFile_(std::move(environment.areaDataFile)),
      areaLocatorFactory_(std::move(environment.areaLocator)) {
  settingsConnection_ = settings_->ConnectChanged([this] { ReloadCodes(); });
  NationNumberReader(nationTable_).ParseFile(environment.nationTableFile);
  AreaNumberReader(areaTables_).ParseFile(environment.areaTableFile);
  characterMap_[L'('] = L' ';
  characterMap_[L')'] = L' ';
  ReloadCodes();
}

CPhoneNumberAX::~CPhoneNumberAX() {
  // First of all: no settings change may reach a service that is being taken apart.
  settingsConnection_.disconnect();
}

void CPhoneNumberAX::ReloadCodes() {
  // "010", "10" and "0010" are one area; "0086", "86" and "+86" one nation. A setting without
  // digits after those characters gives no code at all.
  auto codes = std::make_shared<Codes>();
  const std::string area = CodeDigits(settings_->LocalCode(), "0");
  if (!area.empty()) codes->area = Upper("0" + area);
  const std::string nation = CodeDigits(settings_->NationCode(), "0+");
  if (!nation.empty()) codes->nation = Upper("00" + nation);
  std::lock_guard<std::mutex> lock(codesMutex_);
  codes_ = std::move(codes);
}

std::shared_ptr<const CPhoneNumberAX::Codes> CPhoneNumberAX::CurrentCodes() const {
  std::lock_guard<std::mutex> lock(codesMutex_);
  return codes_;
}

std::string CPhoneNumberAX::GetLocalNationCode() const { return CurrentCodes()->nation; }
std::string CPhoneNumberAX::GetLocalAreaCode() const { return CurrentCodes()->area; }

std::string CPhoneNumberAX::NormalizeNumberEx(const std::string& number, int32_t tag, bool dropMobileTrunkZero) const {
  const std::string cleaned = RemoveSeparators(number);
  std::string r = Upper(cleaned);
  if (r.size() <= settings_->InsidePhoneLength()) return cleaned;
  const auto codes = CurrentCodes();
  ExpandPlus(r);
  if (!codes->nation.empty() && StartsWithNoCase(r, codes->nation)) {
    r.erase(0, codes->nation.size());
    // After the country code a number of the user's nation is written without its trunk "0":
    // put it back, so that "+86 10 ..." compares equal to "010 ...". Mobile numbers have none.
    if (!r.empty() && r[0] != '0' && KindWith(*codes, r, tag) != PhoneNumberKind::Mobile) r.insert(0, "0");
  }
  if (!codes->area.empty() && StartsWithNoCase(r, codes->area)) r.erase(0, codes->area.size());
  if (KindWith(*codes, r, tag) == PhoneNumberKind::Mobile) {
    if (dropMobileTrunkZero && !r.empty() && r[0] == '0') r.erase(0, 1);
    return codes->nation + r;
  }
  if (!r.empty() && r[0] != '0') r = codes->area + r;
  if (r.size() >= 2 && r.compare(0, 2, "00") != 0) r = codes->nation + r;
  return r;
}

PhoneNumberKind CPhoneNumberAX::KindWith(const Codes& codes, const std::string& number, int32_t tag) const {
  return PhoneNumberInfo(PhoneNumberInfo::CodesTag{}, *this, codes, number, tag).kind;
}

std::string CPhoneNumberAX::NormalizeNumber(const std::string& number, int32_t tag) const {
  return NormalizeNumberEx(number, tag, false);
}

std::string CPhoneNumberAX::StripVirtualNumberPrefix(const std::string& number) const {
  const std::string prefix = settings_->VirtualNumber();
  if (!prefix.empty() && StartsWithNoCase(number, prefix)) return number.substr(prefix.size());
  return number;
}

std::string CPhoneNumberAX::StripDialPrefixes(const std::string& number) const {
  std::string q = TrimLeadingPauses(number);
  if (q.size() <= settings_->InsidePhoneLength()) return q;
  if (settings_->OutsideLineDial()) {
    const std::string prefix = settings_->OutsideLinePrefix();
    if (!prefix.empty() && StartsWithNoCase(q, prefix)) q = TrimLeadingPauses(q.substr(prefix.size()));
  }
  if (settings_->IpDial()) {
    const std::string code = settings_->IpDialCode();
    if (!code.empty() && StartsWithNoCase(q, code)) q = TrimLeadingPauses(q.substr(code.size()));
  }
  return q;
}

void CPhoneNumberAX::CanonicalizeNumber(const wchar_t* text, std::wstring& result) const {
  if (!text) return;
  std::wstring r = StripNonDialChars(text);
  if (r.empty()) {
    result = r;
    return;
  }
  if (r[0] == L'+') r.replace(0, 1, L"00");
  const std::wstring nation = AnsiToWide(GetLocalNationCode());
  if (r[0] != L'0' && !nation.empty()) {
    r = platform::codepage::UpperWide(r);
    const std::wstring digits = nation.substr(2);
    const size_t headLength = std::min(r.find(L'P'), r.size());
    if (!digits.empty() && r.compare(0, digits.size(), digits) == 0 && headLength > 8) r.insert(0, L"00");
  }
  if (!nation.empty() && r.compare(0, nation.size(), nation) == 0) {
    std::wstring rest = r.substr(nation.size());
    if (!rest.empty() && rest[0] == L'0') rest.erase(0, 1);
    r = nation + rest;
  }
  result = r;
}

std::string CPhoneNumberAX::FindNationPrefix(const std::string& number) const {
  return Upper(LookupNationWith(*CurrentCodes(), number).prefix);
}

std::string CPhoneNumberAX::FindAreaPrefix(const std::string& nation, const std::string& rest) const {
  // Parsing needs only the prefix: the library is not asked.
  return Upper(LookupAreaWith(*CurrentCodes(), nation, rest, false).prefix);
}

PrefixMatch CPhoneNumberAX::LookupNation(const std::string& number) const {
  return LookupNationWith(*CurrentCodes(), number);
}

PrefixMatch CPhoneNumberAX::LookupArea(const std::string& nation, const std::string& rest) const {
  return LookupAreaWith(*CurrentCodes(), nation, rest, true);
}

PrefixMatch CPhoneNumberAX::LookupNationWith(const Codes& codes, const std::string& number) const {
  if (!codes.nation.empty() && StartsWithNoCase(number, codes.nation)) return {codes.nation, {}};
  if (number.size() >= 2 && number.compare(0, 2, "00") == 0) {
    // The shortest country code wins; at most 9 digits, and never beyond the number's end.
    const size_t longest = std::min<size_t>(9, number.size() - 2);
    for (size_t i = 1; i <= longest; ++i) {
      const std::string digits = number.substr(2, i);
      auto value = ReadDecimal(digits);
      if (!value) continue;
      if (auto hit = nationTable_.find(*value); hit != nationTable_.end()) return {"00" + digits, hit->second};
    }
  }
  return {};
}

PrefixMatch CPhoneNumberAX::LookupAreaWith(const Codes& codes, const std::string& nation, const std::string& rest,
                                           bool askLibrary) const {
  const uint32_t nationNumber = ReadDecimal(nation.empty() ? codes.nation : nation).value_or(0);
  PrefixMatch match;
  // The own area code is an area only of the own nation.
  const bool ownNation = nation.empty() || nation == codes.nation;
  if (ownNation && !codes.area.empty() && StartsWithNoCase(rest, codes.area)) {
    match.prefix = codes.area;
  } else if (!rest.empty() && rest[0] == '0' && rest.compare(0, 2, "00") != 0) {
    if (auto table = areaTables_.find(nationNumber); table != areaTables_.end()) {
      // The shortest area code wins; at most 6 digits after the trunk "0".
      const size_t longest = std::min<size_t>(6, rest.size() - 1);
      for (size_t i = 1; i <= longest; ++i) {
        const std::string digits = rest.substr(1, i);
        auto value = ReadDecimal(digits);
        if (!value) continue;
        if (auto hit = table->second.find(*value); hit != table->second.end()) {
          match.prefix = "0" + digits;
          // Only a lookup that asks the library wants the place.
          if (askLibrary) match.location = hit->second;
          break;
        }
      }
    }
  }
  if (nationNumber == 86 && askLibrary) {
    if (AreaLocator* locator = Locator()) {
      std::string asked = rest;
      if (match.prefix.empty() && rest.size() == 12 && rest[0] == '0') asked = rest.substr(1);
      locator->SetDataPath(areaDataFile_);
      std::wstring answer = locator->QueryArea(asked);
      if (!answer.empty()) match.location = std::move(answer);
    }
  }
  return match;
}

AreaLocator* CPhoneNumberAX::Locator() const {
  std::call_once(locatorOnce_, [this] {
    if (areaLocatorFactory_) locator_ = &areaLocatorFactory_();
  });
  return locator_;
}

NumberLocation CPhoneNumberAX::GetLocation(const PhoneNumberInfo& info) const {
  const auto codes = CurrentCodes();
  const std::string nation = info.nationPart.empty() ? codes->nation : info.nationPart;
  NumberLocation location;
  location.nationPlace = LookupNationWith(*codes, nation).location;
  location.areaPlace = LookupAreaWith(*codes, nation, info.areaPart + info.localPart, true).location;
  return location;
}
