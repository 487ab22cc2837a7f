#include "util/iconv.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <strings.h>
#include <utility>

#include "duvoz/exception.h"

namespace util {
namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
constexpr const char* kIgnore = "//IGNORE";
constexpr const char* kWide = "UCS-4LE";

iconv_t Handle(void* handle) { return static_cast<iconv_t>(handle); }

// The target as the second step opens it: without the IGNORE flag, whose skipping we do
// ourselves (the platform's flag also skips invalid input and misreports a full buffer).
std::string WithoutIgnore(const std::string& to) {
  std::size_t slashes = to.find("//");
  if (slashes == std::string::npos) return to;
  std::string kept;
  std::string flags = to.substr(slashes + 2);
  std::size_t pos = 0;
  while (pos <= flags.size()) {
    std::size_t stop = flags.find_first_of("/,", pos);
    if (stop == std::string::npos) stop = flags.size();
    std::string flag = flags.substr(pos, stop - pos);
    if (!flag.empty() && strcasecmp(flag.c_str(), "IGNORE") != 0) kept += (kept.empty() ? "" : ",") + flag;
    pos = stop + 1;
  }
  return to.substr(0, slashes) + (kept.empty() ? "" : "//" + kept);
}

std::string TargetName(const std::string& to) { return to.substr(0, to.size() - std::char_traits<char>::length(kIgnore)); }

}  // namespace

IConv::IConv(const std::string& from, const std::string& to)
    : from_(from), to_(to + kIgnore), handle_(kNone), output_(kNone) {
  open();
}

IConv::IConv(const IConv& other) : from_(other.from_), to_(other.to_), handle_(kNone), output_(kNone) { open(); }

IConv& IConv::operator=(const IConv& other) {
  if (this != &other) {
    IConv copy(other);
    std::swap(from_, copy.from_);
    std::swap(to_, copy.to_);
    std::swap(handle_, copy.handle_);
    std::swap(output_, copy.output_);
  }
  return *this;
}

IConv::~IConv() { close(); }

void IConv::open() {
  iconv_t input = iconv_open(kWide, from_.c_str());
  iconv_t output = input == kNone ? kNone : iconv_open(WithoutIgnore(TargetName(to_)).c_str(), kWide);
  if (input == kNone || output == kNone) {
    int error = errno;
    if (input != kNone) iconv_close(input);
    std::fprintf(stderr, "Error initializing iconv for %s to %s\n", from_.c_str(), TargetName(to_).c_str());
    errno = error;
    throw duvoz::NativeError("iconv", __LINE__);
  }
  handle_ = input;
  output_ = output;
}

void IConv::close() {
  if (Handle(handle_) != kNone) iconv_close(Handle(handle_));
  if (Handle(output_) != kNone) iconv_close(Handle(output_));
  handle_ = output_ = kNone;
}

std::string IConv::conv(const std::string& text) const { return conv(text.data(), text.size()); }

std::string IConv::conv(const char* bytes, std::size_t length) const {
  if (bytes == nullptr) length = 0;
  iconv_t input = Handle(handle_);
  iconv_t output = Handle(output_);
  // A failed call leaves a shift state behind; every call starts afresh.
  iconv(input, nullptr, nullptr, nullptr, nullptr);
  iconv(output, nullptr, nullptr, nullptr, nullptr);

  std::string result(length + 33, '\0');
  std::size_t written = 0;

  // Hands UCS-4 text to the target step, growing the result as needed and skipping characters
  // the target can't represent. False when the target step fails otherwise.
  // With a null text it writes the target's closing sequence.
  auto emit = [&](char* text, std::size_t size, std::size_t growth) {
    const bool flush = text == nullptr;
    while (true) {
      if (!flush && size == 0) return true;
      char* out = result.data() + written;
      std::size_t outLeft = result.size() - written;
      std::size_t r = iconv(output, flush ? nullptr : &text, flush ? nullptr : &size, &out, &outLeft);
      written = static_cast<std::size_t>(out - result.data());
      if (r != static_cast<std::size_t>(-1)) return true;
      if (errno == E2BIG) {
        result.resize(result.size() + growth);
      } else if (errno == EILSEQ && !flush && size >= 4) {
        text += 4;
        size -= 4;
      } else {
        return false;
      }
    }
  };

  std::array<char, 16384> wide;
  auto finish = [&] {
    result.resize(written);
    return std::move(result);
  };
  if (length > 0) {
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = length;
    while (true) {
      char* mid = wide.data();
      std::size_t midLeft = wide.size();
      std::size_t r = iconv(input, &in, &inLeft, &mid, &midLeft);
      int error = r == static_cast<std::size_t>(-1) ? errno : 0;
      std::size_t produced = wide.size() - midLeft;
      if (produced > 0 && !emit(wide.data(), produced, length)) return finish();
      if (error == 0) break;
      // The intermediate buffer was full: go on with the rest.
      if (error == E2BIG && produced > 0) continue;
      // Invalid or incomplete input: the result is what came before it.
      return finish();
    }
  }
  // Closing sequences of both steps, for encodings with shift states.
  char* mid = wide.data();
  std::size_t midLeft = wide.size();
  if (iconv(input, nullptr, nullptr, &mid, &midLeft) == static_cast<std::size_t>(-1)) return finish();
  std::size_t produced = wide.size() - midLeft;
  if (produced > 0 && !emit(wide.data(), produced, length ? length : 16)) return finish();
  emit(nullptr, 0, 16);
  return finish();
}

}  // namespace util
