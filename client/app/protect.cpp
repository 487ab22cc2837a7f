/*
 * Turns secret settings into the text stored in data files and back. Protect reads the key file,
 * or makes one, encrypts the UTF-8 form of the value with AES-256-GCM and puts the base64 of the
 * result behind the marker; Unprotect undoes these steps in reverse. The key is read from disk on
 * each call and not kept, so a replaced key file takes effect at the next call. Only the table of
 * libcrypto functions is shared, loaded once for the process. Any failing step ends the call with
 * nullopt from Protect and an empty string from Unprotect.
 */
#include "app/protect.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "app/text.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "platform/paths/safe_write.h"
#include "platform/runtime/system_library.h"

namespace fs = std::filesystem;

namespace {

// Both sizes are part of the stored layout, so changing either makes the values stored so far
// unreadable.
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

using Key = std::array<unsigned char, kProtectionKeyBytes>;

// libcrypto, opened when the first value is protected or read back: most runs never touch a
// secret, and the library is among the largest the program would otherwise load at start.
struct Crypto {
  decltype(&RAND_bytes) randomBytes = nullptr;
  decltype(&EVP_aes_256_gcm) aes256Gcm = nullptr;
  decltype(&EVP_CIPHER_CTX_new) newContext = nullptr;
  decltype(&EVP_CIPHER_CTX_free) freeContext = nullptr;
  decltype(&EVP_CIPHER_CTX_ctrl) control = nullptr;
  decltype(&EVP_EncryptInit_ex) encryptInit = nullptr;
  decltype(&EVP_EncryptUpdate) encryptUpdate = nullptr;
  decltype(&EVP_EncryptFinal_ex) encryptFinal = nullptr;
  decltype(&EVP_DecryptInit_ex) decryptInit = nullptr;
  decltype(&EVP_DecryptUpdate) decryptUpdate = nullptr;
  decltype(&EVP_DecryptFinal_ex) decryptFinal = nullptr;
};

// Null when libcrypto or one of its entry points is missing: nothing can then be protected or read.
const Crypto* LoadCrypto() {
  // The static is initialised once, also when several threads arrive together. A failed load is
  // remembered too, so it is not tried again until the program restarts.
  static const std::optional<Crypto> crypto = []() -> std::optional<Crypto> {
    platform::runtime::SystemLibrary library(LINDRO_CRYPTO_LIBRARY);
    Crypto c;
    const bool bound =
        library.Bind("RAND_bytes", c.randomBytes) && library.Bind("EVP_aes_256_gcm", c.aes256Gcm) &&
        library.Bind("EVP_CIPHER_CTX_new", c.newContext) && library.Bind("EVP_CIPHER_CTX_free", c.freeContext) &&
        library.Bind("EVP_CIPHER_CTX_ctrl", c.control) && library.Bind("EVP_EncryptInit_ex", c.encryptInit) &&
        library.Bind("EVP_EncryptUpdate", c.encryptUpdate) && library.Bind("EVP_EncryptFinal_ex", c.encryptFinal) &&
        library.Bind("EVP_DecryptInit_ex", c.decryptInit) && library.Bind("EVP_DecryptUpdate", c.decryptUpdate) &&
        library.Bind("EVP_DecryptFinal_ex", c.decryptFinal);
    // A table with some pointers still null never leaves here, so callers test only the returned
    // pointer and not each function.
    if (!bound) return std::nullopt;
    return c;
  }();
  return crypto ? &*crypto : nullptr;
}

// Missing and Unusable are kept apart because Protect lets MakeKey overwrite a file only in the
// second case.
enum class KeyState { Ready, Missing, Unusable };

KeyState ReadKey(const fs::path& path, Key& key) {
  // A longer file is as damaged as a shorter one.
  std::string bytes;
  // errno has to be read straight after the failed call, before anything else can change it.
  if (!platform::paths::ReadRegularFile(path, kProtectionKeyBytes, bytes, {.noFollow = true}))
    return errno == ENOENT ? KeyState::Missing : KeyState::Unusable;
  // A shorter file is read without error, so the size is checked here; this also keeps the copy
  // below within `bytes`.
  if (bytes.size() != kProtectionKeyBytes) return KeyState::Unusable;
  std::memcpy(key.data(), bytes.data(), kProtectionKeyBytes);
  return KeyState::Ready;
}

// Writes a new random key into a private file: next to a missing key file it never replaces a key
// another process made meanwhile (that one is used), over an unusable one it replaces it.
bool MakeKey(const fs::path& path, bool replace, Key& key) {
  // A bare file name has an empty parent path, and then there is no folder to make.
  const fs::path folder = path.parent_path();
  if (!folder.empty()) platform::paths::MakePrivateFolders(folder);
  const Crypto* crypto = LoadCrypto();
  if (!crypto || crypto->randomBytes(key.data(), static_cast<int>(key.size())) != 1) return false;
  std::error_code error;
  const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  // The key is on disk before the caller encrypts anything with it; otherwise a failed write would
  // leave values that no later run could read.
  if (platform::paths::WriteFileAtomically(path, bytes, &error, {.newFileMode = 0600, .replace = replace}))
    return true;
  // Losing the race to another process overwrites the random bytes in `key` with that process's
  // key. After a false return `key` may hold bytes that were never stored and must not be used.
  return !replace && error == std::errc::file_exists && ReadKey(path, key) == KeyState::Ready;
}

// The free function is known only at run time, so the deleter carries the table. unique_ptr does
// not call it for a null context.
struct CipherContextFree {
  const Crypto* crypto;
  void operator()(EVP_CIPHER_CTX* context) const { crypto->freeContext(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// nonce, cipher text, tag
std::optional<std::string> Encrypt(const Key& key, const std::string& plain, std::string_view context) {
  const Crypto* crypto = LoadCrypto();
  unsigned char nonce[kNonceBytes];
  // GCM must not use a nonce twice under one key, so each call draws a new one. The same plain
  // text therefore gives a different stored text every time.
  if (!crypto || crypto->randomBytes(nonce, sizeof nonce) != 1) return std::nullopt;
  CipherContext ctx(crypto->newContext(), CipherContextFree{crypto});
  if (!ctx) return std::nullopt;
  // GCM cipher text is as long as the plain text: 5 bytes of plain text make 12 + 5 + 16 = 33
  // bytes.
  std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(bytes, nonce, kNonceBytes);
  int length = 0;
  int finalLength = 0;
  const Crypto& c = *crypto;
  // The nonce length is set before key and nonce are given. The update with a null output feeds in
  // `context`, which is covered by the tag but not stored, and the tag exists only after the final
  // call.
  if (c.encryptInit(ctx.get(), c.aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
      c.control(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      c.encryptInit(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      c.encryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(context.data()),
                      static_cast<int>(context.size())) != 1 ||
      c.encryptUpdate(ctx.get(), bytes + kNonceBytes, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size())) != 1 ||
      c.encryptFinal(ctx.get(), bytes + kNonceBytes + length, &finalLength) != 1 ||
      static_cast<std::size_t>(length + finalLength) != plain.size() ||
      c.control(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + plain.size()) != 1)
    return std::nullopt;
  return out;
}

std::optional<std::string> Decrypt(const Key& key, const std::string& sealed, std::string_view context) {
  const Crypto* crypto = LoadCrypto();
  // Refusing fewer than 28 bytes also keeps the subtraction for `cipherSize` from wrapping round.
  // Exactly 28 bytes mean an empty plain text.
  if (!crypto || sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t cipherSize = sealed.size() - kNonceBytes - kTagBytes;
  unsigned char tag[kTagBytes];
  // The tag is copied out because the control call takes a pointer to non-const data.
  std::memcpy(tag, bytes + kNonceBytes + cipherSize, kTagBytes);
  CipherContext ctx(crypto->newContext(), CipherContextFree{crypto});
  if (!ctx) return std::nullopt;
  std::string plain(cipherSize, '\0');
  int length = 0;
  int finalLength = 0;
  const Crypto& c = *crypto;
  // The steps mirror Encrypt, but the tag is set before the final call, which compares it. A
  // different key, context or changed byte fails there, and the text already written to `plain` is
  // dropped.
  if (c.decryptInit(ctx.get(), c.aes256Gcm(), nullptr, nullptr, nullptr) != 1 ||
      c.control(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      c.decryptInit(ctx.get(), nullptr, nullptr, key.data(), bytes) != 1 ||
      c.decryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(context.data()),
                      static_cast<int>(context.size())) != 1 ||
      c.decryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, bytes + kNonceBytes,
                      static_cast<int>(cipherSize)) != 1 ||
      c.control(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) != 1 ||
      c.decryptFinal(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &finalLength) != 1)
    return std::nullopt;
  plain.resize(static_cast<std::size_t>(length + finalLength));
  return plain;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters, and a short last group is filled with '='. The single byte
// 0x41 gives chunk 0x410000, whose upper two groups of six bits are both 16, so the result is
// "QQ==".
std::wstring Base64(const std::string& data) {
  std::wstring out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // rest of the chunk.
    uint32_t chunk = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) chunk |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) chunk |= static_cast<unsigned char>(data[i + 2]);
    out += static_cast<wchar_t>(kBase64[(chunk >> 18) & 63]);
    out += static_cast<wchar_t>(kBase64[(chunk >> 12) & 63]);
    out += i + 1 < data.size() ? static_cast<wchar_t>(kBase64[(chunk >> 6) & 63]) : L'=';
    out += i + 2 < data.size() ? static_cast<wchar_t>(kBase64[chunk & 63]) : L'=';
  }
  return out;
}

// Strict reverse of Base64: white space, a length that is not a multiple of four and misplaced
// padding all give nullopt. Empty text gives an empty string, which Decrypt then refuses as too
// short.
std::optional<std::string> FromBase64(std::wstring_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    uint32_t chunk = 0;
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      wchar_t c = text[i + j];
      int value;
      // Padding counts only in the last two places of the last group. "QQ==" gives the values 16,
      // 16, 0, 0, and two paddings leave one byte, 0x41.
      if (c == L'=' && i + 4 == text.size() && j >= 2) {
        value = 0;
        ++padding;
      } else if (padding || c <= 0 || c >= 128 || !std::strchr(kBase64, static_cast<char>(c))) {
        // Zero is refused before strchr sees it, since strchr would find the terminating NUL and
        // yield 64. The bound of 128 keeps a wide character from being narrowed into a valid one.
        return std::nullopt;
      } else {
        value = static_cast<int>(std::strchr(kBase64, static_cast<char>(c)) - kBase64);
      }
      chunk = (chunk << 6) | static_cast<uint32_t>(value);
    }
    out += static_cast<char>(chunk >> 16);
    if (padding < 2) out += static_cast<char>((chunk >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(chunk & 0xFF);
  }
  return out;
}

// The sizeof counts the terminating zero, hence the minus one: 12 - 1 = 11 characters.
constexpr std::size_t kMarkerLength = sizeof(kProtectedValueMarker) / sizeof(wchar_t) - 1;

}  // namespace

ValueProtector::ValueProtector(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

std::optional<std::wstring> ValueProtector::Protect(const std::wstring& plain, std::string_view context) const {
  // An empty value needs no key and gets no marker; Unprotect hands it back unchanged as text
  // without a marker.
  if (plain.empty()) return std::wstring();
  Key key{};
  KeyState state = ReadKey(keyFile_, key);
  if (state != KeyState::Ready && !MakeKey(keyFile_, state == KeyState::Unusable, key)) return std::nullopt;
  auto sealed = Encrypt(key, WStringToMultiByte(plain, CP_UTF8_PAGE), context);
  if (!sealed) return std::nullopt;
  return kProtectedValueMarker + Base64(*sealed);
}

std::wstring ValueProtector::Unprotect(const std::wstring& stored, std::string_view context) const {
  if (!IsProtectedForm(stored)) return stored;
  auto sealed = FromBase64(std::wstring_view(stored).substr(kMarkerLength));
  Key key{};
  if (!sealed || ReadKey(keyFile_, key) != KeyState::Ready) return {};
  auto plain = Decrypt(key, *sealed, context);
  if (!plain) return {};
  return StringToWString(*plain, CP_UTF8_PAGE);
}

bool IsProtectedForm(const std::wstring& stored) { return stored.starts_with(kProtectedValueMarker); }

fs::path ProtectionKeyPath() { return platform::paths::DataDirectory() / kProtectionKeyFileName; }

std::optional<std::wstring> ProtectValue(const std::wstring& plain, std::string_view context) {
  return ValueProtector(ProtectionKeyPath()).Protect(plain, context);
}

std::wstring UnprotectValue(const std::wstring& stored, std::string_view context) {
  return ValueProtector(ProtectionKeyPath()).Unprotect(stored, context);
}
