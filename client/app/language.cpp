#include "app/language.h"

#include <clocale>
#include <cstdlib>
#include <libintl.h>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/common_helpers.h"
#include "app/message_catalog.h"
#include "app/text.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

struct PrimaryName {
  const char* code;
  uint16_t primary;
};

// ISO 639 codes and the primary language numbers the program's language ids use.
constexpr PrimaryName kPrimaries[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},
    {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23},
    {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27}, {"fa", 0x29}, {"vi", 0x2A},
    {"hy", 0x2B}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36}, {"ka", 0x37}, {"hi", 0x39},
    {"ms", 0x3E}, {"kk", 0x3F},
};

struct SubName {
  uint16_t primary;
  const char* country;
  uint16_t sub;
};

// Countries whose sub-language is not the language's default form (1).
constexpr SubName kSubs[] = {
    {0x04, "TW", 1}, {0x04, "CN", 2}, {0x04, "HK", 3}, {0x04, "SG", 4}, {0x04, "MO", 5},
    {0x09, "US", 1}, {0x09, "GB", 2}, {0x09, "AU", 3}, {0x09, "CA", 4}, {0x09, "NZ", 5},
    {0x09, "IE", 6}, {0x09, "ZA", 7}, {0x07, "CH", 2}, {0x07, "AT", 3}, {0x07, "LU", 4},
    {0x07, "LI", 5}, {0x0C, "BE", 2}, {0x0C, "CA", 3}, {0x0C, "CH", 4}, {0x0C, "LU", 5},
    {0x0A, "MX", 2}, {0x0A, "ES", 3}, {0x16, "BR", 1}, {0x16, "PT", 2}, {0x10, "CH", 2},
    {0x13, "BE", 2}, {0x1D, "FI", 2},
};

// The forms a language falls back to when neither it nor its neutral form has a bundle.
constexpr struct {
  uint16_t primary;
  uint16_t sub;
} kPreferredForms[] = {{kPrimaryChinese, 2}, {kPrimaryEnglish, 1}};

// Sets the C and C++ locales to the user's, except that numbers keep the classic "C" form (files
// never follow the user's locale) and messages use C.UTF-8, under which the LANGUAGE variable
// chooses the catalog whatever locales the machine has.
void SetUpLocales() {
  if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_CTYPE, "C.UTF-8");
  try {
    std::locale user("");
    std::locale::global(std::locale(user, std::locale::classic(), std::locale::numeric));
  } catch (const std::runtime_error&) {
    std::locale::global(std::locale::classic());
  }
  // The global C++ locale may have set the C locales by name; settle the two categories last.
  std::setlocale(LC_NUMERIC, "C");
  if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "C.utf8");
}

}  // namespace

uint16_t LanguageIdFromLocaleName(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  size_t end = name.find_first_of(".@");
  std::string_view base = name.substr(0, end);
  size_t underscore = base.find('_');
  std::string_view language = base.substr(0, underscore);
  std::string_view country = underscore == std::string_view::npos ? std::string_view() : base.substr(underscore + 1);

  uint16_t primary = 0;
  for (const auto& p : kPrimaries)
    if (language == p.code) primary = p.primary;
  if (primary == 0) return kLanguageEnglishUs;

  uint16_t sub = primary == kPrimaryChinese ? 2 : 1;
  for (const auto& s : kSubs)
    if (s.primary == primary && country == s.country) sub = s.sub;
  return MakeLanguageId(primary, sub);
}

uint16_t SystemDefaultLanguageId() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return LanguageIdFromLocaleName(value);
  }
  return kLanguageEnglishUs;
}

uint16_t ReadLanguageId(const fs::path& programFolder, uint16_t systemDefault) {
  platform::paths::InputFile in(programFolder / "langid");
  if (!in) return systemDefault;
  std::string text(256, '\0');  // a number and some white space; the rest is never looked at
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  uint32_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    if (value > 0xFFFF) return systemDefault;
  }
  return digits ? static_cast<uint16_t>(value) : systemDefault;
}

std::string CatalogLanguageFor(uint16_t languageId) {
  if (languageId == kLanguageChineseTraditional) return "zh_TW";
  if (languageId == kLanguageChineseSimplified || (languageId & 1023) == kPrimaryChinese) return "zh_CN";
  return "en_US";
}

void SetCatalogLanguage(const std::string& language) {
  setenv("LANGUAGE", language.c_str(), 1);
  // Binding the domain again makes gettext forget the translations it looked up before.
  textdomain(kTextDomain);
}

LanguageManager::LanguageManager(fs::path programFolder)
    : LanguageManager(std::move(programFolder), SystemDefaultLanguageId()) {}

LanguageManager::LanguageManager(fs::path programFolder, uint16_t systemLanguageId)
    : programFolder_(std::move(programFolder)) {
  catalogLanguage_ = "zh_CN";
  SetCatalogLanguage(catalogLanguage_);
  SelectLanguage(ReadLanguageId(programFolder_, systemLanguageId));
  SetUpProcess();
}

bool LanguageManager::LoadResourceBundle(uint16_t primary, uint16_t sub) {
  uint16_t id = MakeLanguageId(primary, sub);
  fs::path folder = programFolder_ / ("res-" + std::to_string(id));
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  primary_ = primary;
  sub_ = sub;
  resourceFolder_ = folder;
  catalogLanguage_ = CatalogLanguageFor(id);
  SetCatalogLanguage(catalogLanguage_);
  return true;
}

void LanguageManager::SelectLanguage(uint16_t requested) {
  uint16_t primary = requested & 1023;
  uint16_t sub = requested >> 10;
  if (LoadResourceBundle(primary, sub) || LoadResourceBundle(primary, 0)) return;
  for (const auto& form : kPreferredForms)
    if (form.primary == primary && LoadResourceBundle(form.primary, form.sub)) return;
  if (LoadResourceBundle(kPrimaryEnglish, 0)) return;
  LoadResourceBundle(kPrimaryChinese, 2);
}

void LanguageManager::SetUpProcess() {
  SetUpLocales();
  bindtextdomain(kTextDomain, (programFolder_ / kCatalogFolder).c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  textdomain(kTextDomain);
  cp::SetAnsiCodePage(cp::AnsiCodePageForLanguage(LanguageId()));
}

PathBuffer LanguageManager::FindLocalizedFile(const std::wstring& name, const std::wstring& extension) const {
  PathBuffer folder;
  folder.AssignString(cp::WidePath(programFolder_));
  PathBuffer localized = folder.JoinString(name + L"-" + UShortToWString(LanguageId()) + L"." + extension);
  if (localized.Exists()) return localized;
  return folder.JoinString(name + L"." + extension);
}

std::wstring LanguageManager::ReadLocalizedTextFile(const std::wstring& name, const std::wstring& extension) const {
  PathBuffer path = FindLocalizedFile(name, extension);
  if (path.IsEmpty()) return {};
  std::string bytes;
  if (!platform::paths::ReadRegularFile(path.Native(), SIZE_MAX, bytes)) return {};
  unsigned codePage = cp::kAnsi;
  if (LanguageId() == kLanguageChineseTraditional)
    codePage = cp::kBig5;
  else if (LanguageId() == kLanguageChineseSimplified)
    codePage = cp::kGbk;
  return CopyWStringToLf(StringToWString(bytes, codePage));
}

namespace {
std::mutex g_programManagerMutex;
std::unique_ptr<LanguageManager>& ProgramManager() {
  static std::unique_ptr<LanguageManager> manager;
  return manager;
}

// The catalogs of the program folder that TranslateIn read, by language; null for one that is
// missing or damaged.
std::mutex g_catalogsMutex;
std::map<std::string, std::shared_ptr<const MessageCatalog>> g_catalogs;

std::shared_ptr<const MessageCatalog> CatalogOf(const std::string& language) {
  std::lock_guard lock(g_catalogsMutex);
  auto found = g_catalogs.find(language);
  if (found == g_catalogs.end()) {
    std::shared_ptr<const MessageCatalog> catalog;
    // Only the program's own languages: the name becomes part of a path.
    for (const char* known : kCatalogLanguages)
      if (language == known)
        if (auto read = MessageCatalog::Read(platform::paths::AppDirectory() / kCatalogFolder / language /
                                             "LC_MESSAGES" / (std::string(kTextDomain) + ".mo")))
          catalog = std::make_shared<const MessageCatalog>(std::move(*read));
    found = g_catalogs.emplace(language, std::move(catalog)).first;
  }
  return found->second;
}
}  // namespace

LanguageManager& GetLanguageManager() {
  std::lock_guard lock(g_programManagerMutex);
  std::unique_ptr<LanguageManager>& manager = ProgramManager();
  if (!manager) manager = std::make_unique<LanguageManager>(platform::paths::AppDirectory());
  return *manager;
}

void ResetLanguageManager() {
  {
    std::lock_guard lock(g_programManagerMutex);
    ProgramManager().reset();
  }
  std::lock_guard lock(g_catalogsMutex);
  g_catalogs.clear();
}

namespace {
std::wstring TranslateText(const char* messageId) {
  // gettext answers the empty id with the catalog's header, which is no text to show.
  if (!messageId || !*messageId) return {};
  return StringToWString(dgettext(kTextDomain, messageId), CP_UTF8_PAGE);
}

// The key a catalog keeps an entry under: "context EOT id" for an id with a context.
std::string CatalogKey(TextId messageId) {
  if (!*messageId.context()) return messageId.c_str();
  return std::string(messageId.context()) + '\004' + messageId.c_str();
}
}  // namespace

std::wstring Translate(TextId messageId) {
  if (messageId.empty() || !*messageId.context()) return TranslateText(messageId.c_str());
  // gettext answers a key it lacks with the key itself.
  const std::string key = CatalogKey(messageId);
  const char* found = dgettext(kTextDomain, key.c_str());
  return StringToWString(found == key.c_str() ? messageId.c_str() : found, CP_UTF8_PAGE);
}

std::wstring Translate(const std::string& messageId) { return TranslateText(messageId.c_str()); }

std::wstring TranslateIn(const std::string& catalogLanguage, TextId messageId) {
  if (messageId.empty()) return {};
  const std::shared_ptr<const MessageCatalog> catalog = CatalogOf(catalogLanguage);
  const std::string* found = catalog ? catalog->Find(CatalogKey(messageId)) : nullptr;
  return StringToWString(found && !found->empty() ? *found : std::string(messageId.c_str()), CP_UTF8_PAGE);
}

std::wstring TranslatePlural(TextId singular, TextId plural, unsigned long count) {
  if (singular.empty()) return {};
  return StringToWString(dngettext(kTextDomain, singular.c_str(), plural.c_str(), count), CP_UTF8_PAGE);
}

std::wstring AnsiFieldRefusal(const std::wstring& text) {
  if (cp::Holds(text, cp::kAnsi)) return {};
  // The pages a language of the program brings, most users' first.
  if (cp::Holds(text, cp::kGbk))
    return Translate(
        "This text holds characters that the code page of the interface language cannot store. To store them, run "
        "the program in Simplified Chinese, or set AnsiCodePage=936 in [ExtParam] of FuncCfg.ini.");
  if (cp::Holds(text, cp::kBig5))
    return Translate(
        "This text holds characters that the code page of the interface language cannot store. To store them, run "
        "the program in Traditional Chinese, or set AnsiCodePage=950 in [ExtParam] of FuncCfg.ini.");
  if (cp::Holds(text, cp::kWestern))
    return Translate(
        "This text holds characters that the code page of the interface language cannot store. To store them, run "
        "the program in English, or set AnsiCodePage=1252 in [ExtParam] of FuncCfg.ini.");
  return Translate("This text holds characters that none of the program's code pages (936, 950 and 1252) can store.");
}

PathBuffer FindLocalizedFile(const std::wstring& name, const std::wstring& extension) {
  return GetLanguageManager().FindLocalizedFile(name, extension);
}

std::wstring ReadLocalizedTextFile(const std::wstring& name, const std::wstring& extension) {
  return GetLanguageManager().ReadLocalizedTextFile(name, extension);
}
