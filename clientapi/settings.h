#pragma once
// The library's settings and folders: the server address and port from the host's
// function-configuration file, the folders its files live in, and the small ini helpers that the
// commands and web jobs write their files with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace netmoor {

inline constexpr uint16_t kDefaultServerPort = 2345;
inline constexpr std::size_t kServerAddressBytes = 63;

struct ServerSettings {
  std::string address;  // ANSI bytes, at most 63
  uint16_t port = kDefaultServerPort;
};

// ServerIPAddress and ServerPort of [Functions]. A port that is missing, empty, 0 or not a port
// number at all gives 2345.
ServerSettings ReadServerSettings(const std::filesystem::path& configuration);

// AnsiCodePage of [ExtParam]: the legacy code page the host's narrow texts use when it is set
// there (936, 950, 1252 or 65001); 0 when it is not set or not one of those.
unsigned ReadAnsiCodePage(const std::filesystem::path& configuration);

struct Folders {
  // Where the files live that the program's first platform kept beside the executable and wrote
  // at run time ("smgpc.ini", "Version.ini", "msglist.dat" ...): the per-user data folder.
  std::filesystem::path program;
  // The executable's folder, read-only: defaults shipped with the program ("Version.ini").
  std::filesystem::path installed;
  // The per-user folder of the log.
  std::filesystem::path user;
  // A private per-user folder for temporary files; empty when none could be had.
  std::filesystem::path temp;
};

// The folders by the program's own rules (the same library finds them for the program).
Folders FindFolders();
std::filesystem::path LogFile(const Folders& folders);

// Private-profile reads and writes. A text read is at most 259 characters, as through the
// 260-character buffer the peers' files were sized for; numbers are written unsigned decimal.
std::wstring ReadIniText(std::wstring_view section, std::wstring_view key, const std::filesystem::path& file);
bool WriteIniText(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                  const std::filesystem::path& file);
bool WriteIniNumber(std::wstring_view section, std::wstring_view key, uint32_t value,
                    const std::filesystem::path& file);

// "Version.ini", section [Version]. The per-user copy holds what the update jobs write; the copy
// shipped in the program folder supplies what the per-user one lacks, and always the installed
// Version, which only an installation changes.
class VersionFile {
 public:
  static constexpr std::size_t kMaxChars = 519;
  explicit VersionFile(const Folders& folders);
  std::wstring value(std::wstring_view key) const;
  bool setValue(std::wstring_view key, std::wstring_view text) const;
  const std::filesystem::path& path() const { return user_; }

 private:
  std::filesystem::path user_;
  std::filesystem::path shipped_;
};

}  // namespace netmoor
