/*
 * Reads the library's settings from ini files, finds its folders and gives other code the helpers
 * for reading and writing ini values. Numbers from the configuration are checked against what is
 * allowed before they are used, and fall back to a default or to 0. VersionFile puts two copies of
 * one file behind a single lookup and writes only to the per-user copy.
 */
#include "clientapi/settings.h"

#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "platform/paths/paths.h"
#include "platform/runtime/runtime_dir.h"

namespace netmoor {
namespace cp = platform::codepage;
namespace ini = platform::ini;

namespace {

constexpr std::wstring_view kFunctions = L"Functions";
constexpr std::wstring_view kVersion = L"Version";
constexpr std::size_t kIniTextChars = 259;

std::wstring Cut(std::wstring text, std::size_t chars) {
  if (text.size() > chars) text.resize(chars);
  return text;
}

}  // namespace

ServerSettings ReadServerSettings(const std::filesystem::path& configuration) {
  ServerSettings settings;
  settings.address = cp::ToNarrow(ReadIniText(kFunctions, L"ServerIPAddress", configuration), cp::kAnsi);
  // Cut after the conversion because the limit is in bytes, and one wide character can become
  // several.
  if (settings.address.size() > kServerAddressBytes) settings.address.resize(kServerAddressBytes);
  int32_t port = ini::ParseInt(ReadIniText(kFunctions, L"ServerPort", configuration));
  // The range is tested on the 32-bit value before it is narrowed. 70000 would otherwise become
  // port 4464 instead of the default.
  settings.port = port > 0 && port <= 0xFFFF ? static_cast<uint16_t>(port) : kDefaultServerPort;
  return settings;
}

unsigned ReadAnsiCodePage(const std::filesystem::path& configuration) {
  // An unlisted page such as 932 gives 0, which Runtime::configure takes as nothing to set.
  int32_t page = ini::ParseInt(ReadIniText(L"ExtParam", L"AnsiCodePage", configuration));
  switch (page) {
    case cp::kGbk:
    case cp::kBig5:
    case cp::kWestern:
    case cp::kUtf8:
      return static_cast<unsigned>(page);
    default:
      return 0;
  }
}

Folders FindFolders() {
  Folders folders;
  folders.program = platform::paths::DataDirectory();
  folders.installed = platform::paths::AppDirectory();
  // The log's folder is the same as the data folder.
  folders.user = folders.program;
  try {
    folders.temp = platform::runtime::TempDirectory();
  } catch (const std::exception&) {
    // No private folder (another user's runtime folder, a full disk): no temporary files then.
  }
  return folders;
}

std::filesystem::path LogFile(const Folders& folders) { return folders.user / "socket.log"; }

std::wstring ReadIniText(std::wstring_view section, std::wstring_view key, const std::filesystem::path& file) {
  return Cut(ini::ReadString(file, section, key), kIniTextChars);
}

bool WriteIniText(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                  const std::filesystem::path& file) {
  return ini::WriteString(file, section, key, value);
}

bool WriteIniNumber(std::wstring_view section, std::wstring_view key, uint32_t value,
                    const std::filesystem::path& file) {
  // The value stays unsigned: 0xFFFFFFFF is written as 4294967295, not -1.
  return ini::WriteString(file, section, key, std::to_wstring(value));
}

VersionFile::VersionFile(const Folders& folders)
    : user_(folders.program / "Version.ini"), shipped_(folders.installed / "Version.ini") {}

// For a key in both copies the per-user one wins, except Version, in any letter case, where the
// shipped one does. A key found in neither gives an empty text.
std::wstring VersionFile::value(std::wstring_view key) const {
  std::optional<std::wstring> found;
  // The installed version is the installation's, not a per-user copy's.
  if (cp::UpperWide(key) == L"VERSION") found = ini::ReadValue(shipped_, kVersion, key);
  if (!found) found = ini::ReadValue(user_, kVersion, key);
  if (!found) found = ini::ReadValue(shipped_, kVersion, key);
  return Cut(found.value_or(std::wstring()), kMaxChars);
}

bool VersionFile::setValue(std::wstring_view key, std::wstring_view text) const {
  // Setting Version here does not change what value() returns while the shipped copy has one.
  return ini::WriteString(user_, kVersion, key, text);
}

}  // namespace netmoor
