#include "app/language.h"
#include "app/phone_text.h"
#include "app/save_failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using lindro::test::DistDir;
using lindro::test::RunProcess;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// A program folder with the given resource bundles, an optional "langid" file and the catalogs
// of the build.
class ProgramFolder {
 public:
  explicit ProgramFolder(std::initializer_list<int> bundles, std::optional<std::string> langid = std::nullopt) {
    for (int id : bundles) fs::create_directories(dir_ / ("res-" + std::to_string(id)));
    if (langid) WriteFileBytes(dir_ / "langid", *langid);
    fs::create_directory_symlink(DistDir() / "mo", dir_ / "mo");
  }
  const fs::path& path() const { return dir_.path(); }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

std::string Iconv(const std::string& utf8, const std::string& to) {
  std::string out;
  EXPECT_EQ(RunProcess({"iconv", "-f", "UTF-8", "-t", to}, &out, utf8), 0);
  return out;
}

}  // namespace

TEST(LanguageId, FromLocaleNames) {
  struct Case {
    const char* name;
    uint16_t id;
  } cases[] = {
      {"zh_CN.UTF-8", 2052}, {"zh_TW.Big5", 1028}, {"zh_HK.UTF-8", 3076}, {"zh_SG", 4100},
      {"zh", 2052},          {"en_US.UTF-8", 1033}, {"en_GB", 2057},      {"en", 1033},
      {"de_DE@euro", 1031},  {"fr_FR.UTF-8", 1036}, {"ja_JP.eucJP", 1041}, {"C", 1033},
      {"C.UTF-8", 1033},     {"POSIX", 1033},      {"", 1033},           {"xx_YY", 1033},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIdFromLocaleName(c.name), c.id) << c.name;
}

TEST(LanguageId, SystemDefaultFollowsThePosixOrderOfVariables) {
  ScopedEnv all("LC_ALL", "zh_TW.UTF-8"), messages("LC_MESSAGES", "de_DE.UTF-8"), lang("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(SystemDefaultLanguageId(), 1028);
  {
    ScopedEnv emptyAll("LC_ALL", "");
    EXPECT_EQ(SystemDefaultLanguageId(), 1031);
    ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(SystemDefaultLanguageId(), 1036);
    ScopedEnv noLang("LANG", std::nullopt);
    EXPECT_EQ(SystemDefaultLanguageId(), 1033);
  }
}

TEST(LanguageId, ReadFromTheLangidFile) {
  struct Case {
    std::optional<std::string> content;
    uint16_t id;
  } cases[] = {
      {"1028", 1028}, {" \t\r\n2052\r\n", 2052}, {"+9", 9},        {"1028 2052", 1028}, {"1031abc", 1031},
      {"abc", 7},     {"", 7},                   {"-1028", 7},     {"65535", 65535},    {"65536", 7},
      {"99999999999999999999", 7},               {std::nullopt, 7},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.content) WriteFileBytes(dir / "langid", *c.content);
    EXPECT_EQ(ReadLanguageId(dir.path(), 7), c.id) << c.content.value_or("(no file)");
  }
}

TEST(LanguageManager, ChoosesTheBundleWithTheFallbackOrder) {
  struct Case {
    std::initializer_list<int> bundles;
    std::optional<std::string> langid;
    uint16_t system;
    uint16_t expectedId;
    const char* catalog;
  } cases[] = {
      {{1028, 2052, 9}, "1028", 1033, 1028, "zh_TW"},
      {{2052}, "3076", 1033, 2052, "zh_CN"},          // Hong Kong: neither 3076 nor 4, so the preferred 2052
      {{4, 2052}, "4100", 1033, 4, "zh_CN"},          // Singapore: the neutral Chinese bundle
      {{9, 2052}, "1031", 1033, 9, "en_US"},          // German: the neutral English bundle
      {{1033, 2052}, "1031", 1033, 2052, "zh_CN"},    // no English bundle for German: the last resort 2052
      {{1033, 9}, "2057", 1033, 9, "en_US"},          // British English: neutral before the preferred US form
      {{1033, 2052}, "2057", 1033, 1033, "en_US"},    // British English: the preferred US form
      {{1028, 2052, 9}, "not a number", 1028, 1028, "zh_TW"},
      {{1028, 2052, 9}, std::nullopt, 2052, 2052, "zh_CN"},
      {{}, "1033", 1033, 0, "zh_CN"},                 // nothing loads: ids stay 0
  };
  for (const auto& c : cases) {
    ProgramFolder folder(c.bundles, c.langid);
    LanguageManager manager(folder.path(), c.system);
    SCOPED_TRACE(c.langid.value_or("(no langid)"));
    EXPECT_EQ(manager.LanguageId(), c.expectedId);
    EXPECT_EQ(manager.PrimaryLanguage(), c.expectedId & 1023);
    EXPECT_EQ(manager.SubLanguage(), c.expectedId >> 10);
    EXPECT_EQ(manager.CatalogLanguage(), c.catalog);
    if (c.expectedId)
      EXPECT_EQ(manager.ResourceFolder(), folder / ("res-" + std::to_string(c.expectedId)));
    else
      EXPECT_TRUE(manager.ResourceFolder().empty());
  }
}

TEST(LanguageManager, SetsTheAnsiCodePageOfTheLanguage) {
  for (auto [id, page] : {std::pair{1028, 950u}, {2052, 936u}, {9, 1252u}}) {
    ProgramFolder folder({id}, std::to_string(id));
    LanguageManager manager(folder.path(), 1033);
    EXPECT_EQ(cp::AnsiCodePage(), page) << id;
  }
}

TEST(Translate, UsesTheBuiltCatalogsInEachLanguage) {
  // The user's own settings must not decide the catalog, and no Chinese locale is installed here.
  ScopedEnv language("LANGUAGE", "fr:de"), all("LC_ALL", std::nullopt), lang("LANG", "C");
  struct Case {
    int id;
    const wchar_t* exit;
    const wchar_t* passwordError;
    const wchar_t* weekly;
    const wchar_t* blacklisted;
  } cases[] = {
      {2052, L"退出", L"密码错误", L"每周", L"黑名单"},
      {1028, L"結束", L"密碼錯誤", L"每週", L"黑名單"},
      {9, L"Exit", L"Password error", L"Weekly", L"Blacklisted"},
      {2052, L"退出", L"密码错误", L"每周", L"黑名单"},  // back again: nothing cached from the language before
  };
  for (const auto& c : cases) {
    ProgramFolder folder({c.id}, std::to_string(c.id));
    LanguageManager manager(folder.path(), 1033);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Translate("Exit"), c.exit);
    EXPECT_EQ(Translate(std::string("Password error")), c.passwordError);
    EXPECT_EQ(Translate("Weekly"), c.weekly);
    EXPECT_EQ(Translate("No such message in any catalog"), L"No such message in any catalog");
    EXPECT_EQ(Translate(""), L"");
    EXPECT_EQ(Translate(TextId()), L"");
    EXPECT_EQ(GetCardTypeName(0), c.blacklisted);
    EXPECT_EQ(GetCardTypeName(3), L"");
  }
}

// One English id for two things: the entry with a context names the other thing, and a context the
// catalog lacks gives the English id, not the translation of the entry without a context.
TEST(Translate, AContextTellsTwoUsesOfAnIdApart) {
  ScopedEnv language("LANGUAGE", "fr:de"), all("LC_ALL", std::nullopt), lang("LANG", "C");
  struct Case {
    int id;
    const wchar_t* outsideLinePrefix;
    const wchar_t* ipPrefix;
    const wchar_t* personName;
    const wchar_t* categoryName;
  } cases[] = {
      {2052, L"外线：", L"IP 前缀：", L"姓名：", L"名称："},
      {1028, L"外線：", L"IP 前置碼：", L"姓名：", L"名稱："},
      {9, L"Prefix:", L"Prefix:", L"Name:", L"Name:"},
  };
  for (const auto& c : cases) {
    ProgramFolder folder({c.id}, std::to_string(c.id));
    LanguageManager manager(folder.path(), 1033);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Translate("Prefix:"), c.outsideLinePrefix);
    EXPECT_EQ(Translate(MessageIdInContext("IP dialling", "Prefix:")), c.ipPrefix);
    EXPECT_EQ(Translate("Name:"), c.personName);
    EXPECT_EQ(Translate(MessageIdInContext("category", "Name:")), c.categoryName);
    EXPECT_EQ(Translate(MessageIdInContext("No such context", "Prefix:")), L"Prefix:");
    EXPECT_EQ(Translate(MessageIdInContext("category", "")), L"");
  }
  EXPECT_FALSE(MessageIdInContext("category", "Name:") == MessageId("Name:"));
  EXPECT_TRUE(MessageIdInContext("category", "Name:") == MessageIdInContext("category", "Name:"));
}

// A text for an ANSI field is refused only when the interface language's code page cannot hold
// it, and the refusal names the language whose code page would, in the interface language.
TEST(Translate, AnsiFieldRefusalNamesTheLanguageThatHoldsTheText) {
  ScopedEnv language("LANGUAGE", "fr:de"), all("LC_ALL", std::nullopt), lang("LANG", "C");
  struct Case {
    int id;
    const wchar_t* text;
    const wchar_t* refusalStart;  // empty: taken
    const wchar_t* names;         // what the refusal names
  } cases[] = {
      {9, L"Zoë's memo", L"", L""},
      {9, L"王五的留言", L"This text holds characters", L"Simplified Chinese, or set AnsiCodePage=936"},
      {2052, L"王五的留言", L"", L""},
      {2052, L"Straße", L"此文本含有", L"英文界面运行程序，或在 FuncCfg.ini 的 [ExtParam] 中设置 AnsiCodePage=1252"},
      {1028, L"王五的留言", L"", L""},
      {1028, L"张三", L"此文字含有", L"簡體中文介面執行程式，或在 FuncCfg.ini 的 [ExtParam] 中設定 AnsiCodePage=936"},
      {2052, L"smile \U0001F600", L"此文本含有本程序所有代码页", L"936、950 和 1252"},
  };
  for (const auto& c : cases) {
    ProgramFolder folder({c.id}, std::to_string(c.id));
    LanguageManager manager(folder.path(), 1033);
    SCOPED_TRACE(c.id);
    const std::wstring refusal = AnsiFieldRefusal(c.text);
    EXPECT_EQ(refusal.rfind(c.refusalStart, 0), 0u) << cp::ToNarrow(refusal, cp::kUtf8);
    EXPECT_EQ(refusal.empty(), *c.refusalStart == L'\0');
    EXPECT_NE(refusal.find(c.names), std::wstring::npos) << cp::ToNarrow(refusal, cp::kUtf8);
  }
}

TEST(Translate, FormatPlaceholdersSurviveTranslation) {
  ProgramFolder folder({1028}, "1028");
  LanguageManager manager(folder.path(), 1033);
  EXPECT_EQ(Translate("%1% Startup"), L"%1% 啟動");
  EXPECT_EQ(Translate("Failed to save dump file to '%s' (error %d)"), L"無法將診斷檔案儲存至「%s」（錯誤 %d）");
}

// The notice of data that could not be saved names the data as the user knows it, in the
// interface's language; a name it does not know stays as it is. The last one, at the end, also
// names the data folder.
TEST(Translate, TheNoticeOfUnsavedDataNamesTheDataInEachLanguage) {
  ScopedEnv language("LANGUAGE", "fr:de"), all("LC_ALL", std::nullopt), lang("LANG", "C");
  const std::vector<std::wstring> names = {L"CallRegister", L"ShortMsg", L"SerTel", L"Elsewhere"};
  // A folder with a placeholder's look in its name keeps it.
  const std::wstring dataFolder = L"/home/\u674e\u96f7/.local/share/Corvel %1%";
  struct Case {
    int id;
    const wchar_t* running;
    const wchar_t* caption;
    const wchar_t* atExit;
  } cases[] = {
      {2052,
       L"无法保存：\n  通话记录\n  短信\n  服务号码\n  "
       L"Elsewhere\n磁盘可能已满或为只读。程序会保留这些数据，并在下次保存时重试。",
       L"数据未保存",
       L"无法保存：\n  程序设置\n磁盘可能已满或为只读。请释放一些磁盘空间或让数据文件夹可写：\n"
       L"  /home/\u674e\u96f7/.local/share/Corvel %1%\n然后选择“是”重试。如果选择“否”，这些更改将会丢失。"},
      {1028,
       L"無法儲存：\n  通話記錄\n  簡訊\n  服務號碼\n  "
       L"Elsewhere\n磁碟可能已滿或為唯讀。程式會保留這些資料，並在下次儲存時重試。",
       L"資料未儲存",
       L"無法儲存：\n  程式設定\n磁碟可能已滿或為唯讀。請釋放一些磁碟空間或讓資料夾可寫入：\n"
       L"  /home/\u674e\u96f7/.local/share/Corvel %1%\n然後選擇「是」重試。如果選擇「否」，這些變更將會遺失。"},
      {9,
       L"Could not save:\n  Call log\n  SMS messages\n  Service Numbers\n  Elsewhere\nThe disk may be full or "
       L"read-only. The program keeps these data and tries again at the next save.",
       L"Data not saved",
       L"Could not save:\n  Program settings\nThe disk may be full or read-only. Free some space on it or make the "
       L"data folder writable:\n  /home/\u674e\u96f7/.local/share/Corvel %1%\nThen choose Yes to try again. If you "
       L"choose No, these changes are lost."},
  };
  for (const Case& c : cases) {
    ProgramFolder folder({c.id}, std::to_string(c.id));
    LanguageManager manager(folder.path(), 1033);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SaveFailedText(names), c.running);
    EXPECT_EQ(SaveFailedCaption(), c.caption);
    EXPECT_EQ(SaveFailedAtExitText({L"Settings"}, dataFolder), c.atExit);
  }
}

// The last notice, at the end of the program, names both causes as the notice while it runs does:
// a full disk and a read-only folder.
TEST(Translate, TheLastNoticeOfUnsavedDataNamesAFullAndAReadOnlyDisk) {
  ScopedEnv language("LANGUAGE", "fr:de"), all("LC_ALL", std::nullopt), lang("LANG", "C");
  const struct {
    int id;
    const wchar_t* full;
    const wchar_t* readOnly;
  } cases[] = {{2052, L"\u6ee1", L"\u53ea\u8bfb"}, {1028, L"\u6eff", L"\u552f\u8b80"}, {9, L"full", L"read-only"}};
  for (const auto& c : cases) {
    ProgramFolder folder({c.id}, std::to_string(c.id));
    LanguageManager manager(folder.path(), 1033);
    SCOPED_TRACE(c.id);
    for (const std::wstring& text : {SaveFailedText({L"Settings"}), SaveFailedAtExitText({L"Settings"}, L"/data")}) {
      EXPECT_NE(text.find(c.full), std::wstring::npos) << cp::ToNarrow(text, cp::kUtf8);
      EXPECT_NE(text.find(c.readOnly), std::wstring::npos) << cp::ToNarrow(text, cp::kUtf8);
    }
  }
}

TEST(Translate, EveryCatalogHoldsTheSameMessages) {
  auto ids = [](const std::string& language) {
    std::string text;
    EXPECT_EQ(RunProcess({"msgunfmt", (DistDir() / "mo" / language / "LC_MESSAGES" / "Corvel.mo").string()}, &text), 0);
    std::set<std::string> result;
    std::istringstream in(text);
    std::string context;  // an entry's msgctxt line goes with its msgid
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("msgctxt ", 0) == 0) context = line + " ";
      if (line.rfind("msgid ", 0) == 0) result.insert(std::exchange(context, {}) + line);
    }
    return result;
  };
  auto simplified = ids("zh_CN");
  EXPECT_GT(simplified.size(), 50u);
  EXPECT_EQ(ids("zh_TW"), simplified);
  EXPECT_EQ(ids("en_US"), simplified);
}

TEST(LanguageManager, NumbersStayClassicUnderTheUsersLocale) {
  // Builds a German locale into a private folder, so that the test means something on a machine
  // that has none installed.
  TempDir locales;
  std::string ignored;
  if (RunProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()}, &ignored) != 0)
    GTEST_SKIP() << "localedef cannot build de_DE here";
  ScopedEnv locpath("LOCPATH", locales.path().string()), all("LC_ALL", std::nullopt),
      messages("LC_MESSAGES", std::nullopt), lang("LANG", "de_DE.UTF-8");
  char buffer[32];
  ASSERT_TRUE(std::setlocale(LC_ALL, ""));
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  ASSERT_STREQ(buffer, "1,5") << "the German locale is not in effect";

  ProgramFolder folder({2052}, "2052");
  LanguageManager manager(folder.path());
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1.5");
  std::ostringstream stream;
  stream << 1234567.5 << ' ' << 1234567;
  EXPECT_EQ(stream.str(), "1.23457e+06 1234567");
  EXPECT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), "de_DE.UTF-8");
  EXPECT_EQ(Translate("Exit"), L"退出");
}

TEST(LocalizedFiles, FindPrefersTheFileOfTheLanguage) {
  ProgramFolder folder({1028}, "1028");
  LanguageManager manager(folder.path(), 1033);
  auto found = [&](const std::wstring& name, const std::wstring& extension) {
    return fs::path(manager.FindLocalizedFile(name, extension).Native());
  };
  EXPECT_EQ(found(L"FuncCfg", L"ini"), folder / "FuncCfg.ini");  // neither exists
  WriteFileBytes(folder / "FuncCfg.ini", "");
  EXPECT_EQ(found(L"FuncCfg", L"ini"), folder / "FuncCfg.ini");
  WriteFileBytes(folder / "FuncCfg-2052.ini", "");
  EXPECT_EQ(found(L"FuncCfg", L"ini"), folder / "FuncCfg.ini");
  WriteFileBytes(folder / "FuncCfg-1028.ini", "");
  EXPECT_EQ(found(L"FuncCfg", L"ini"), folder / "FuncCfg-1028.ini");
  WriteFileBytes(folder / "說明-1028.txt", "");
  EXPECT_EQ(found(L"說明", L"txt"), folder / "說明-1028.txt");
  EXPECT_TRUE(manager.FindLocalizedFile(std::wstring(300, L'x'), L"txt").IsEmpty());  // does not fit
}

TEST(LocalizedFiles, ReadDecodesByLanguageAndMakesLineEndsLf) {
  const std::string lines = "\r\n\xE7\xAC\xAC 2 \r\xE7\xAC\xAC 3\n";  // "\r\n第 2 \r第 3\n"
  const std::wstring expectedTail = L"\n第 2 \n第 3\n";
  {
    ProgramFolder folder({1028}, "1028");
    LanguageManager manager(folder.path(), 1033);
    WriteFileBytes(folder / "Readme-1028.txt", Iconv("電話號碼" + lines, "BIG5"));
    WriteFileBytes(folder / "Readme.txt", "plain");
    EXPECT_EQ(manager.ReadLocalizedTextFile(L"Readme", L"txt"), L"電話號碼" + expectedTail);
  }
  {
    ProgramFolder folder({2052}, "2052");
    LanguageManager manager(folder.path(), 1033);
    WriteFileBytes(folder / "Readme.txt", Iconv("电话号码" + lines, "GBK"));
    EXPECT_EQ(manager.ReadLocalizedTextFile(L"Readme", L"txt"), L"电话号码" + expectedTail);
    EXPECT_EQ(manager.ReadLocalizedTextFile(L"Missing", L"txt"), L"");
  }
  {
    ProgramFolder folder({9}, "1031");
    LanguageManager manager(folder.path(), 1033);
    WriteFileBytes(folder / "Readme.txt", "caf\xE9\r\n");  // Windows-1252, the English ANSI code page
    EXPECT_EQ(manager.ReadLocalizedTextFile(L"Readme", L"txt"), L"café\n");
  }
}

// A shipped text file without a byte-order mark is read in the ANSI code page of whoever runs the
// program, so one that holds more than ASCII carries the UTF-8 mark. Only the files of a language's
// own folder (named by its id) are in that language's code page, which is the ANSI one when used.
TEST(ShippedData, IniFilesBeyondAsciiCarryTheUtf8Mark) {
  const fs::path data = lindro::test::SourceDir() / "data";
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".ini") continue;
    const std::string parent = entry.path().parent_path().filename().string();
    if (!parent.empty() && parent.find_first_not_of("0123456789") == std::string::npos) continue;
    const std::string bytes = lindro::test::ReadFileBytes(entry.path());
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_TRUE(ascii || bytes.rfind("\xEF\xBB\xBF", 0) == 0) << entry.path();
    ++checked;
  }
  EXPECT_GT(checked, 3);
  // The bundles name their language whatever the ANSI code page is.
  for (unsigned page : {cp::kWestern, cp::kGbk, cp::kBig5}) {
    const unsigned old = cp::AnsiCodePage();
    cp::SetAnsiCodePage(page);
    EXPECT_EQ(platform::ini::ReadString(data / "res-2052" / "bundle.ini", L"Bundle", L"Name"), L"简体中文") << page;
    EXPECT_EQ(platform::ini::ReadString(data / "res-1028" / "bundle.ini", L"Bundle", L"Name"), L"繁體中文") << page;
    cp::SetAnsiCodePage(old);
  }
}

// The About page's text in each Chinese language: in that language's code page, as iconv decodes
// it, and laid out like the English text (its paragraphs and list items).
TEST(ShippedData, TheReadmeOfEachChineseLanguageIsInItsCodePage) {
  struct Case {
    int id;
    const char* page;
    const wchar_t* heading;
  } cases[] = {{2052, "GBK", L"Corvel - 电话适配器客户端\n"}, {1028, "BIG5", L"Corvel - 電話轉接器用戶端\n"}};
  auto count = [](const std::string& text, const std::string& lineStart) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      n += lineStart.empty() ? line.empty() : line.rfind(lineStart, 0) == 0;
    return n;
  };
  const std::string english = lindro::test::ReadFileBytes(DistDir() / "Readme.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = "Readme-" + std::to_string(c.id) + ".txt";
    const std::string bytes = lindro::test::ReadFileBytes(DistDir() / name);
    std::string utf8;
    ASSERT_EQ(RunProcess({"iconv", "-f", c.page, "-t", "UTF-8"}, &utf8, bytes), 0);
    EXPECT_EQ(Iconv(utf8, c.page), bytes);
    EXPECT_EQ(count(utf8, "- "), count(english, "- "));
    EXPECT_EQ(count(utf8, ""), count(english, ""));

    ProgramFolder folder({c.id}, std::to_string(c.id));
    fs::copy_file(DistDir() / name, folder / name);
    fs::copy_file(DistDir() / "Readme.txt", folder / "Readme.txt");
    LanguageManager manager(folder.path(), 1033);
    const std::wstring shown = manager.ReadLocalizedTextFile(L"Readme", L"txt");
    EXPECT_EQ(shown, cp::ToWide(utf8, cp::kUtf8));
    EXPECT_EQ(shown.rfind(c.heading, 0), 0u);
  }
}

TEST(Catalogs, ShipWithTheBundlesInTheProgramFolder) {
  for (const char* language : {"zh_CN", "zh_TW", "en_US"})
    EXPECT_TRUE(fs::is_regular_file(DistDir() / "mo" / language / "LC_MESSAGES" / "Corvel.mo")) << language;
  for (const char* bundle : {"res-2052", "res-1028", "res-9"})
    EXPECT_TRUE(fs::is_directory(DistDir() / bundle)) << bundle;
}
