// The main of every test program. Each test program gets private per-user folders of its own, so
// that nothing a test leaves behind (a process-wide store saving at exit, say) can reach the
// user's real data; tests that need folders of their own still set them with IsolatedFolders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

void DefaultTo(const char* name, const std::string& value) {
  if (!std::getenv(name)) setenv(name, value.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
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
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
