// The main of every test program. Each test program gets private per-user folders of its own, so
// that nothing a test leaves behind (a file a process-wide object writes later, say) can reach the
// user's real data; tests that need folders of their own still set them with IsolatedFolders.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"

extern char** environ;

// The program's language manager, in test programs that hold one: it sets the catalog language
// when it is made, so each test makes its own (as when it runs alone) instead of finding the one
// an earlier test made after the environment went back.
void ResetLanguageManager() __attribute__((weak));

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

void DefaultTo(const char* name, const std::string& value) {
  if (!std::getenv(name)) setenv(name, value.c_str(), 1);
}

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string pair = *entry;
    const auto equals = pair.find('=');
    if (equals != std::string::npos) variables[pair.substr(0, equals)] = pair.substr(equals + 1);
  }
  return variables;
}

// The process's own settings that code under test changes (the language set-up changes all of
// them) go back after each test, so that the tests of one program pass in any order.
class ProcessSettingsReset : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    if (ResetLanguageManager) ResetLanguageManager();
    environment_ = Environment();
    cppLocale_ = std::locale();
    const char* c = std::setlocale(LC_ALL, nullptr);
    cLocale_ = c ? c : "C";
    ansiCodePage_ = platform::codepage::AnsiCodePage();
  }

  void OnTestEnd(const testing::TestInfo&) override {
    for (const auto& [name, value] : Environment())
      if (!environment_.count(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
    std::locale::global(cppLocale_);
    std::setlocale(LC_ALL, cLocale_.c_str());
    platform::codepage::SetAnsiCodePage(ansiCodePage_);
    // Files a test reported damaged lie in its own folders, which are gone.
    platform::paths::ForgetDamagedFiles();
  }

 private:
  std::map<std::string, std::string> environment_;
  std::locale cppLocale_;
  std::string cLocale_;
  unsigned ansiCodePage_ = 0;
};

// fontconfig reads the language it chooses faces for from the environment once, at its first use,
// and keeps it for the process: a test that drew text under LC_ALL=zh_CN first (or a program
// started under a Chinese locale) gave every later test Chinese faces for "Sans Serif", and with
// them other metrics and layouts. It cannot be reset, so it is settled before any test: English,
// whatever the environment; the programs the tests start still get the environment's own. A test
// that wants a language's faces names the language in its pattern, as the windows check does.
void SettleFontLanguage() {
  const char* given = std::getenv("FC_LANG");
  const std::optional<std::string> saved = given ? std::optional<std::string>(given) : std::nullopt;
  setenv("FC_LANG", "en", 1);
  FcStrSetDestroy(FcGetDefaultLangs());
  if (saved)
    setenv("FC_LANG", saved->c_str(), 1);
  else
    unsetenv("FC_LANG");
}

}  // namespace

int main(int argc, char** argv) {
  // The folders the tests make stand in for a user's own data folder, which the program refuses
  // when others may write it: under a group-sharing umask (002) they would be 0775. The program
  // makes its own folders private whatever the umask.
  ::umask(022);
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/lindro-tests-XXXXXX";
  if (mkdtemp(pattern.data())) {
    g_root = pattern;
    // Registered before any process-wide object exists, so it runs after their destructors.
    std::atexit(RemoveRoot);
    DefaultTo("LINDRO_DATA_DIR", g_root + "/data");
    DefaultTo("LINDRO_RUNTIME_DIR", g_root + "/runtime");
    DefaultTo("LINDRO_DOCUMENTS_DIR", g_root + "/documents");
    DefaultTo("XDG_CONFIG_HOME", g_root + "/config");
  }
  // Widgets are drawn offscreen, also when a test program is run directly from a desktop or a
  // bare console; the programs the tests start inherit it.
  DefaultTo("QT_QPA_PLATFORM", "offscreen");
  SettleFontLanguage();
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ProcessSettingsReset);
  return RUN_ALL_TESTS();
}
