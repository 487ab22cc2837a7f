#pragma once
// Secrets kept in data files (passwords and the like) are never stored in the clear. A stored
// secret is the marker followed by the base64 text of nonce, cipher text and tag of AES-256-GCM
// under a random key of the user's own, kept in a key file of mode 0600 in the data folder. The
// name of the setting is bound into the tag, so a stored value cannot be moved to another setting.
//
// A stored value that cannot be decrypted (key file lost, damaged or replaced, text changed) reads
// as empty. A stored value without the marker was written by an older version in plain text and
// reads as it is.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

inline constexpr wchar_t kProtectedValueMarker[] = L"{aes256gcm}";
inline constexpr char kProtectionKeyFileName[] = "SecretKey.bin";
inline constexpr std::size_t kProtectionKeyBytes = 32;

class ValueProtector {
 public:
  explicit ValueProtector(std::filesystem::path keyFile);

  // The stored form of a value; empty for an empty value. The first protection makes the key file
  // (and a key file that cannot be used is replaced: what it protected is unreadable anyway).
  // nullopt when no key can be had or made: the value must then not be stored at all.
  std::optional<std::wstring> Protect(const std::wstring& plain, std::string_view context) const;
  // The plain value of a stored form (see above). Never makes a key file.
  std::wstring Unprotect(const std::wstring& stored, std::string_view context) const;

  const std::filesystem::path& KeyFile() const { return keyFile_; }

 private:
  std::filesystem::path keyFile_;
};

// Whether a stored value is in the protected form (begins with the marker).
bool IsProtectedForm(const std::wstring& stored);

// The key file of the current user: kProtectionKeyFileName in the data folder.
std::filesystem::path ProtectionKeyPath();
// ValueProtector(ProtectionKeyPath()).Protect / Unprotect.
std::optional<std::wstring> ProtectValue(const std::wstring& plain, std::string_view context);
std::wstring UnprotectValue(const std::wstring& stored, std::string_view context);
