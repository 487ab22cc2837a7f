#include "platform/codepage/codepage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <dlfcn.h>
#include <iconv.h>
#include <locale.h>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The setting itself. A program of ours exports it (see CMakeLists.txt); a library of ours that
// links its own copy of this layer and is loaded into that program uses the program's, so both
// convert with the code page the program settled.
extern "C" {
__attribute__((visibility("default"))) std::atomic<unsigned> lindro_ansi_code_page{platform::codepage::kWestern};
}

namespace platform::codepage {
namespace {

struct Setting {
  std::atomic<unsigned>* value;
  bool program;  // the program's, not this copy's own
};

const Setting& TheSetting() {
  static const Setting setting = [] {
    auto* found = static_cast<std::atomic<unsigned>*>(dlsym(RTLD_DEFAULT, "lindro_ansi_code_page"));
    if (!found || found == &lindro_ansi_code_page) return Setting{&lindro_ansi_code_page, false};
    return Setting{found, true};
  }();
  return setting;
}

std::atomic<unsigned>& AnsiSetting() { return *TheSetting().value; }

const char* IconvName(unsigned codePage) {
  if (codePage == kAnsi) codePage = AnsiSetting().load();
  switch (codePage) {
    case kGbk: return "CP936";
    case kBig5: return "CP950";
    case kUtf16Le: return "UTF-16LE";
    case kWestern: return "CP1252";
    case kUtf8: return "UTF-8";
    default: return nullptr;
  }
}

unsigned Resolve(unsigned codePage) { return codePage == kAnsi ? AnsiSetting().load() : codePage; }

const iconv_t kBad = reinterpret_cast<iconv_t>(-1);

// iconv descriptors are costly to open. Idle ones wait in one pool for all threads and are reset
// before every use. Not a cache per thread: a thread_local object with a destructor would keep a
// library that links this layer (the server-client library, say) loaded until the thread ends.
using ConverterKey = std::pair<std::string, std::string>;

// Set once the pool is destroyed (at exit or when the library is unloaded): later conversions
// open and close descriptors of their own.
std::atomic<bool> g_poolGone{false};

struct ConverterPool {
  std::mutex mutex;
  std::map<ConverterKey, std::vector<iconv_t>> idle;
  ~ConverterPool() {
    g_poolGone = true;
    for (auto& [key, descriptors] : idle)
      for (iconv_t cd : descriptors) iconv_close(cd);
  }
};

ConverterPool& Pool() {
  static ConverterPool pool;
  return pool;
}

// A descriptor for one conversion, back in the pool when the conversion is done.
class Converter {
 public:
  Converter(const char* from, const char* to) : key_(from, to) {
    if (!g_poolGone) {
      ConverterPool& pool = Pool();
      std::lock_guard lock(pool.mutex);
      auto it = pool.idle.find(key_);
      if (it != pool.idle.end() && !it->second.empty()) {
        cd_ = it->second.back();
        it->second.pop_back();
      }
    }
    if (cd_ == kBad)
      cd_ = iconv_open(to, from);
    else
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
  ~Converter() {
    if (cd_ == kBad) return;
    if (!g_poolGone) {
      ConverterPool& pool = Pool();
      std::lock_guard lock(pool.mutex);
      pool.idle[key_].push_back(cd_);
      return;
    }
    iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t get() const { return cd_; }

 private:
  ConverterKey key_;
  iconv_t cd_ = kBad;
};

// Runs one whole conversion. onInvalid is called with the output so far when the input at
// `in` cannot be converted; it returns how many input bytes to skip.
template <typename OnInvalid>
bool Run(iconv_t cd, const char* in, size_t inLeft, std::string& out, OnInvalid onInvalid) {
  out.clear();
  std::vector<char> buffer(inLeft * 4 + 64);
  char* inPtr = const_cast<char*>(in);
  while (true) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, inLeft ? &inPtr : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) {
        // Flush any shift state.
        outPtr = buffer.data();
        outLeft = buffer.size();
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        return true;
      }
      continue;
    }
    if (errno == E2BIG) {
      if (buffer.size() - outLeft == 0) buffer.resize(buffer.size() * 2);
      continue;
    }
    if (errno == EILSEQ || errno == EINVAL) {
      size_t skip = onInvalid(out, inLeft);
      if (skip > inLeft) skip = inLeft;
      inPtr += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (inLeft == 0) return true;
      continue;
    }
    return false;
  }
}

void AppendWide(std::string& out, wchar_t c) {
  out.append(reinterpret_cast<const char*>(&c), sizeof(c));
}

std::wstring BytesToWide(const std::string& bytes) {
  std::wstring result(bytes.size() / sizeof(wchar_t), L'\0');
  if (!result.empty()) std::memcpy(result.data(), bytes.data(), result.size() * sizeof(wchar_t));
  return result;
}

// Converts exactly, without replacement; nullopt when any part does not convert.
std::optional<std::string> Strict(const char* from, const char* to, const char* in, size_t len) {
  Converter converter(from, to);
  iconv_t cd = converter.get();
  if (cd == kBad) return std::nullopt;
  std::string out;
  bool clean = true;
  bool ok = Run(cd, in, len, out, [&](std::string&, size_t left) {
    clean = false;
    return left;
  });
  if (!ok || !clean) return std::nullopt;
  return out;
}

locale_t UnicodeLocale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsDoubleByte(unsigned cp) { return cp == kGbk || cp == kBig5; }

// Length of the character whose first byte is b in code page cp, as that byte announces it.
size_t AnnouncedLength(unsigned char b, unsigned cp) {
  if (b < 0x80) return 1;
  if (IsDoubleByte(cp)) return (b >= 0x81 && b <= 0xFE) ? 2 : 1;
  if (cp == kUtf8) return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return 1;
}

// Length of the character that starts at text[i] in code page cp; a first byte whose character
// the text does not hold whole stands alone.
size_t CharLength(std::string_view text, size_t i, unsigned cp) {
  const size_t n = AnnouncedLength(static_cast<unsigned char>(text[i]), cp);
  return n <= text.size() - i ? n : 1;
}

// The length of the well-formed UTF-8 sequence at text[i] (no overlong forms, surrogates or
// values past U+10FFFF); 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return 1;
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;   // no overlong form
    if (b == 0xED) high = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - i < n) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// A byte of a file name that is no part of a UTF-8 character stands for itself as one of the
// low surrogates U+DC80..U+DCFF, which no UTF-8 text holds, so that the name comes back unchanged.
constexpr uint32_t kEscapeBase = 0xDC00;
constexpr uint32_t kEscapeFirst = 0xDC80;
constexpr uint32_t kEscapeLast = 0xDCFF;

}  // namespace

unsigned AnsiCodePage() { return AnsiSetting().load(); }

bool UsesProgramAnsiCodePage() { return TheSetting().program; }

void SetAnsiCodePage(unsigned codePage) {
  if (codePage != kAnsi && IconvName(codePage) != nullptr) AnsiSetting().store(codePage);
}

unsigned AnsiCodePageForLanguage(int languageId) {
  if (languageId == 2052) return kGbk;
  if (languageId == 1028) return kBig5;
  return kWestern;
}

bool IsSupported(unsigned codePage) { return IconvName(codePage) != nullptr; }

std::wstring ToWide(std::string_view text, unsigned codePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const char* name = IconvName(codePage);
  std::optional<Converter> converter;
  if (name) converter.emplace(name, "WCHAR_T");
  iconv_t cd = converter ? converter->get() : kBad;
  if (cd == kBad) {
    if (ok) *ok = false;
    return {};
  }
  const unsigned cp = Resolve(codePage);
  std::string out;
  bool done = Run(cd, text.data(), text.size(), out, [&](std::string& o, size_t left) -> size_t {
    AppendWide(o, L'\uFFFD');
    if (cp == kUtf16Le) return left >= 2 ? 2 : left;
    size_t at = text.size() - left;
    // One replacement per malformed character: skip the lead byte and the continuation bytes.
    if (cp == kUtf8) {
      size_t n = 1;
      while (n < left && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80 && n < 4) ++n;
      return n;
    }
    return 1;
  });
  if (!done) {
    if (ok) *ok = false;
    return {};
  }
  return BytesToWide(out);
}

std::string ToNarrow(std::wstring_view text, unsigned codePage, bool* ok) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const char* name = IconvName(codePage);
  std::optional<Converter> converter;
  if (name) converter.emplace("WCHAR_T", name);
  iconv_t cd = converter ? converter->get() : kBad;
  if (cd == kBad) {
    if (ok) *ok = false;
    return {};
  }
  const unsigned cp = Resolve(codePage);
  std::string out;
  bool done = Run(cd, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), out,
                  [&](std::string& o, size_t) -> size_t {
                    if (cp == kUtf8)
                      o.append("\xEF\xBF\xBD");
                    else if (cp == kUtf16Le)
                      o.append("\xFD\xFF", 2);
                    else
                      o.push_back('?');
                    return sizeof(wchar_t);
                  });
  if (!done) {
    if (ok) *ok = false;
    return {};
  }
  return out;
}

bool Holds(std::wstring_view text, unsigned codePage) {
  if (text.empty()) return true;
  const char* name = IconvName(codePage);
  if (!name) return false;
  const std::optional<std::string> narrow =
      Strict("WCHAR_T", name, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  // Some characters convert one way only (a best fit); they are not held either.
  return narrow && ToWide(*narrow, codePage) == text;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::filesystem::path NativePath(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    const auto u = static_cast<uint32_t>(c);
    if (u >= kEscapeFirst && u <= kEscapeLast) {
      bytes.push_back(static_cast<char>(u - kEscapeBase));
    } else if (u < 0x80) {
      bytes.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (u >> 6)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000 && (u < 0xD800 || u > 0xDFFF)) {
      bytes.push_back(static_cast<char>(0xE0 | (u >> 12)));
      bytes.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u >= 0x10000 && u <= 0x10FFFF) {
      bytes.push_back(static_cast<char>(0xF0 | (u >> 18)));
      bytes.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      bytes.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      bytes.append("\xEF\xBF\xBD");  // a lone surrogate or no character at all, as ToNarrow has it
    }
  }
  return std::filesystem::path(std::move(bytes));
}

std::wstring WidePath(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::wstring text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t n = Utf8SequenceLength(bytes, i);
    if (n == 0) {
      text.push_back(static_cast<wchar_t>(kEscapeBase + b));
      ++i;
      continue;
    }
    uint32_t u = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    text.push_back(static_cast<wchar_t>(u));
    i += n;
  }
  return text;
}

size_t WholeCharPrefix(std::string_view text, size_t maxBytes, unsigned codePage) {
  if (text.size() <= maxBytes) return text.size();
  const unsigned cp = Resolve(codePage);
  size_t end = 0;
  while (end < text.size()) {
    size_t n = cp == kUtf16Le ? 2 : CharLength(text, end, cp);
    if (end + n > maxBytes) break;
    end += n;
  }
  return end;
}

size_t WholeCharsBeforeCut(std::string_view text, unsigned codePage) {
  const unsigned cp = Resolve(codePage);
  if (cp == kUtf16Le) {
    size_t end = text.size() & ~size_t{1};
    // A high surrogate waits for the low one the cut took.
    if (end >= 2) {
      const unsigned unit = static_cast<unsigned char>(text[end - 2]) | static_cast<unsigned char>(text[end - 1]) << 8;
      if (unit >= 0xD800 && unit <= 0xDBFF) end -= 2;
    }
    return end;
  }
  size_t end = 0;
  while (end < text.size()) {
    const size_t n = AnnouncedLength(static_cast<unsigned char>(text[end]), cp);
    if (n > text.size() - end) break;
    end += n;
  }
  return end;
}

bool HoldsControlCharacter(std::wstring_view text) { return std::any_of(text.begin(), text.end(), IsControlCharacter); }

wchar_t UpperChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  locale_t loc = UnicodeLocale();
  return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc))
             : static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

std::wstring UpperWide(std::wstring_view text) {
  std::wstring out(text);
  for (auto& c : out) c = UpperChar(c);
  return out;
}

std::string UpperNarrow(std::string_view text, unsigned codePage) {
  const char* name = IconvName(codePage);
  const unsigned cp = Resolve(codePage);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = CharLength(text, i, cp);
    auto b = static_cast<unsigned char>(text[i]);
    if (n == 1 && b < 0x80) {
      out.push_back((b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b));
      i += 1;
      continue;
    }
    std::string_view ch = text.substr(i, n);
    std::optional<std::string> upper;
    if (name) {
      if (auto wide = Strict(name, "WCHAR_T", ch.data(), ch.size()); wide && wide->size() == sizeof(wchar_t)) {
        wchar_t w;
        std::memcpy(&w, wide->data(), sizeof(w));
        wchar_t u = UpperChar(w);
        if (u != w) upper = Strict("WCHAR_T", name, reinterpret_cast<const char*>(&u), sizeof(u));
      }
    }
    if (upper)
      out += *upper;
    else
      out.append(ch);
    i += n;
  }
  return out;
}

}  // namespace platform::codepage
