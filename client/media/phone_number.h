#pragma once
// Phone numbers as the program understands them: taken apart into their parts, put into the form
// in which numbers are compared and stored, stripped of dial prefixes, and located.
//
// Numbers are narrow text in the ANSI code page, upper case. International numbers are written
// with "00" and the country digits, area codes with their trunk "0"; for the nation "0086" a
// mobile number has 11 digits beginning with "1". Numbers not longer than the internal-number
// length of the settings are extensions: they never get or lose a prefix.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/simple_ini_parser.h"
#include "media/number_settings.h"

class AreaLocator;
class CPhoneNumberAX;
class NumberPartQueue;

enum class PhoneNumberKind : int32_t {
  Internal = 0,    // not longer than the internal-number length
  Unresolved = 1,  // longer, and no area prefix recognised
  Mobile = 2,      // a mobile number of the nation "0086"
  AreaCoded = 3,   // an area prefix was recognised
};

// The user's own nation and area codes as the number service compares them ("0086", "010").
struct LocalNumberCodes {
  std::string nation;
  std::string area;
};

// A prefix recognised at the front of a number, as written there (upper case), and its place.
struct PrefixMatch {
  std::string prefix;
  std::wstring location;
};

// Where a number belongs. Shown as the three texts joined.
struct NumberLocation {
  std::wstring nationPlace;
  std::wstring areaPlace;
  std::wstring extraText;

  std::wstring DisplayText() const { return nationPlace + areaPlace + extraText; }
};

// One number taken apart. Every text is narrow and upper case, except givenNumber.
class PhoneNumberInfo {
 public:
  // Parsed by the program's number service.
  PhoneNumberInfo(const std::string& number, int32_t tag);
  PhoneNumberInfo(const CPhoneNumberAX& service, const std::string& number, int32_t tag);

  // The parts to dial for the number, in a new queue (tag 0 unless the number has one).
  static NumberPartQueue DialParts(const PhoneNumberInfo& number);
  // Appends the parts to dial at the end of the queue, without merging them, and gives the queue
  // the tag when it is not 0.
  void GetDialParts(NumberPartQueue& queue) const;
  // The number needs no IP-dial prefix.
  bool IsLocalCall() const;
  NumberLocation GetLocation() const;

  PhoneNumberKind kind = PhoneNumberKind::Internal;
  std::string starPrefix;     // "*" when the number began with a star
  std::string nationPart;     // "00" and the country digits, or empty
  std::string areaPart;       // "0" and the area digits, or empty
  std::string givenNumber;    // as given
  std::string localPart;      // what remains; a mobile number without its leading "0"
  std::string pausePart;      // from the first "P" on, "P" included
  std::string extensionPart;  // after the first "R"
  bool mobileTrunkZero = false;  // the mobile number was given with a leading "0"
  bool flash = false;            // the number began with "F"
  int32_t tag = 0;               // the caller's value, handed on to the dial queue

 private:
  friend class CPhoneNumberAX;
  // Parsed against the codes given, which the service read once for a whole normalisation.
  struct CodesTag {};
  PhoneNumberInfo(CodesTag, const CPhoneNumberAX& service, const LocalNumberCodes& codes, const std::string& number,
                  int32_t tag);

  const CPhoneNumberAX* service_;
};

// What the number service is built from.
struct PhoneNumberEnvironment {
  NumberSettings* settings = nullptr;
  // The location tables; a file that cannot be read leaves its table empty.
  std::filesystem::path nationTableFile;
  std::filesystem::path areaTableFile;
  // The data file handed to the number-location library.
  std::wstring areaDataFile;
  // The number-location library, asked for on the first lookup that needs it.
  std::function<AreaLocator&()> areaLocator;
};

// The number service: one process-wide object, reached through GetPhoneNumberAX.
class CPhoneNumberAX {
 public:
  // Nation number (country digits) -> place.
  using NationTable = std::map<uint32_t, std::wstring>;
  // Nation number -> area number (area digits without the trunk "0") -> place.
  using AreaTables = std::map<uint32_t, std::map<uint32_t, std::wstring>>;

  // Reads "NationNumberToLocation": every key=value line is an entry, sections carry no meaning.
  class NationNumberReader : public SimpleIniParser {
   public:
    explicit NationNumberReader(NationTable& table) : table_(table) {}

   protected:
    int OnKeyValue(const std::wstring& key, const std::wstring& value) override;

   private:
    NationTable& table_;
  };

  // Reads "AreaNumberToLocation": one section per nation number, its lines the areas.
  class AreaNumberReader : public SimpleIniParser {
   public:
    explicit AreaNumberReader(AreaTables& tables) : tables_(tables) {}

   protected:
    int OnKeyValue(const std::wstring& key, const std::wstring& value) override;
    int OnSectionEnd() override;

   private:
    AreaTables& tables_;
    std::map<uint32_t, std::wstring> pending_;
  };

  CPhoneNumberAX(const CPhoneNumberAX&) = delete;
  CPhoneNumberAX& operator=(const CPhoneNumberAX&) = delete;
  ~CPhoneNumberAX();

  // Takes the user's nation and area codes from the settings again; runs on every settings change.
  void ReloadCodes();

  // The form in which numbers are compared: the full international form ("008601012345678").
  // Every spelling of one number gives the same form. The tag has no effect on the result.
  std::string NormalizeNumberEx(const std::string& number, int32_t tag, bool dropMobileTrunkZero) const;
  std::string NormalizeNumber(const std::string& number, int32_t tag = 0) const;
  // Without the line's virtual-number prefix.
  std::string StripVirtualNumberPrefix(const std::string& number) const;
  // Without leading pauses, the outside-line prefix and the IP-dial prefix.
  std::string StripDialPrefixes(const std::string& number) const;
  // The stored form of an entered number; a null text leaves the result as it was.
  void CanonicalizeNumber(const wchar_t* text, std::wstring& result) const;

  // "00" and the country digits of the user's nation; "0" and the user's area digits.
  std::string GetLocalNationCode() const;
  std::string GetLocalAreaCode() const;

  std::string FindNationPrefix(const std::string& number) const;
  // An empty nation stands for the user's own.
  std::string FindAreaPrefix(const std::string& nation, const std::string& rest) const;
  PrefixMatch LookupNation(const std::string& number) const;
  PrefixMatch LookupArea(const std::string& nation, const std::string& rest) const;
  NumberLocation GetLocation(const PhoneNumberInfo& info) const;

  // "(" and ")" to blank: for finding numbers in free text.
  const std::map<wchar_t, wchar_t>& CharacterMap() const { return characterMap_; }

  // The numbers written around a position of free text (an index into the text once every "+"
  // is written "00"; clamped into it): the word at the position, then that word joined with up
  // to three following words, each in dialable form, in the order they were accepted. cutAtEnd:
  // the text is the start of a longer one, so a word that reaches its end may go on past it; no
  // number with such a word is offered.
  std::vector<std::string> FindNumbersInText(const std::wstring& text, int64_t position, bool cutAtEnd = false) const;
  // Shapes one candidate (blanks and "-" dropped, or pauses once the number is long enough) and
  // offers it to the list.
  void AddCandidateNumber(const std::wstring& candidate, std::vector<std::string>& list, size_t limit) const;
  const NumberSettings& Settings() const { return *settings_; }
  const NationTable& Nations() const { return nationTable_; }
  const AreaTables& Areas() const { return areaTables_; }

 private:
  using Codes = LocalNumberCodes;

  explicit CPhoneNumberAX(PhoneNumberEnvironment environment);
  friend CPhoneNumberAX& GetPhoneNumberAX();
  friend class PhoneNumberAXTestAccess;
  friend class PhoneNumberInfo;

  std::shared_ptr<const Codes> CurrentCodes() const;
  // The kind of the number parsed against these codes.
  PhoneNumberKind KindWith(const Codes& codes, const std::string& number, int32_t tag) const;
  PrefixMatch LookupNationWith(const Codes& codes, const std::string& number) const;
  PrefixMatch LookupAreaWith(const Codes& codes, const std::string& nation, const std::string& rest,
                             bool askLibrary) const;
  AreaLocator* Locator() const;

  boost::signals2::scoped_connection settingsConnection_;
  NumberSettings* settings_;
  mutable std::mutex codesMutex_;
  std::shared_ptr<const Codes> codes_;
  NationTable nationTable_;
  AreaTables areaTables_;
  std::map<wchar_t, wchar_t> characterMap_;

  std::wstring areaDataFile_;
  std::function<AreaLocator&()> areaLocatorFactory_;
  mutable std::once_flag locatorOnce_;
  mutable AreaLocator* locator_ = nullptr;
};

// The program's number service, built on first use.
CPhoneNumberAX& GetPhoneNumberAX();

// Appends the number unless the list already holds `limit` numbers (0: no limit) or the number,
// or its digits without leading "0"s and pauses are fewer than 3 or more than 19.
bool AddFoundNumber(std::vector<std::string>& list, const std::string& number, size_t limit);

// Every leading "p" and "P" removed.
std::string TrimLeadingPauses(const std::string& number);
// The dialable characters of an entered number: digits, "*", "#", "p", "P", and a "+" before them
// all. Blanks, "-", ".", parentheses and anything else are dropped; the text ends at "/", "\" or a
// line break, which separate two numbers written in one field.
std::wstring StripNonDialChars(const std::wstring& text);
