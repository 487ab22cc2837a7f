/*
 * Splits a URL into protocol, host, port and path, and converts query strings to and from key and
 * value pairs. UrlParams keeps the pairs in order of arrival, duplicates included. Parsing splits
 * the text first and decodes each piece afterwards, while str() encodes first and then joins, so
 * separators inside a key or value survive the round trip.
 */
#include "http/url.h"

#include <algorithm>
#include <cstdio>

#include "duvoz/strings.h"

namespace http {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void UrlParams::add(const std::string& key, const std::string& value) { pairs_.emplace_back(key, value); }

// The first of several equal keys wins. A missing key gives an empty string just as an empty value
// does; hasKey() tells them apart.
std::string UrlParams::operator[](const std::string& key) const {
  for (const auto& pair : pairs_)
    if (pair.first == key) return pair.second;
  return std::string();
}

bool UrlParams::hasKey(const std::string& key) const {
  for (const auto& pair : pairs_)
    if (pair.first == key) return true;
  return false;
}

std::string UrlParams::str() const {
  std::string text;
  for (const auto& pair : pairs_) {
    if (!text.empty()) text += '&';
    text += encode(pair.first);
    text += '=';
    text += encode(pair.second);
  }
  return text;
}

bool UrlParams::needEncode(unsigned char byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return false;
  switch (byte) {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '_':
    case '.':
      return false;
    default:
      return true;
  }
}

std::string UrlParams::encode(const std::string& text) {
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // Without the cast a byte from 0x80 up could turn negative and print as more than two digits;
    // 0xE9 has to become "%e9".
    const auto byte = static_cast<unsigned char>(c);
    if (!needEncode(byte)) {
      encoded += c;
      continue;
    }
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02x", byte);
    encoded += escape;
  }
  return encoded;
}

// Lenient towards broken escapes: "%41" gives "A" (4 * 16 + 1 = 65), a "%" at the very end stays,
// and "%4" gives the byte 4. "+" becomes a space, which is why encode() escapes a real plus.
std::string UrlParams::decode(const std::string& text) {
  std::string decoded;
  decoded.reserve(text.size());
  const std::size_t length = text.size();
  std::size_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '+') {
      decoded += ' ';
      ++i;
    } else if (c != '%') {
      decoded += c;
      ++i;
    } else if (i + 1 == length) {
      decoded += '%';
      ++i;
    } else {
      const int high = HexDigit(text[i + 1]);
      if (high < 0) {
        // Neither the "%" nor the byte after it survive.
        i += 2;
        continue;
      }
      int value = high;
      if (i + 2 < length) {
        const int low = HexDigit(text[i + 2]);
        if (low >= 0) value = high * 16 + low;
      }
      decoded += static_cast<char>(value);
      // Three bytes on, whether or not the third was a digit.
      i = std::min(i + 3, length);
    }
  }
  return decoded;
}

// "a=1&b" gives a with "1" and b with an empty value. Only the first "=" separates, so "a=b=c" has
// the value "b=c".
UrlParams UrlParams::parseString(const std::string& text) {
  UrlParams params;
  std::vector<std::string> pieces;
  duvoz::tokenize(pieces, text, ";&");
  for (const std::string& piece : pieces) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string::npos)
      params.add(decode(piece), std::string());
    else
      params.add(decode(piece.substr(0, equals)), decode(piece.substr(equals + 1)));
  }
  return params;
}

Url::Url(const std::string& text) : port_(80) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string::npos) {
    path_ = text;
    return;
  }
  protocol_ = text.substr(0, scheme);
  // Sets the default before the host is examined, so that an explicit port can replace it.
  if (duvoz::strtolower(protocol_) == "https") port_ = 443;
  const std::string rest = text.substr(scheme + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    host_ = rest;
    path_.assign(1, '/');
  } else {
    host_.assign(rest, 0, slash);
    path_.assign(rest, slash, std::string::npos);
  }
  const std::size_t colon = host_.find(':');
  if (colon != std::string::npos) {
    // Decimal digits; none, or more than a port can be, leave the port as it was.
    const std::string digits = host_.substr(colon + 1);
    long value = 0;
    std::size_t used = 0;
    // The bound on value ends the loop at the first digit that takes it past an int, so a long run
    // of digits can't go on growing it.
    while (used < digits.size() && digits[used] >= '0' && digits[used] <= '9' && value <= 0x7FFFFFFF) {
      value = value * 10 + (digits[used] - '0');
      ++used;
    }
    if (used > 0 && value <= 0x7FFFFFFF) port_ = static_cast<int>(value);
    host_.resize(colon);
  }
}

// Parses afresh on each call, from after the first "?" to the end of the path.
UrlParams Url::getParameters() const {
  const std::size_t question = path_.find('?');
  return question == std::string::npos ? UrlParams() : UrlParams::parseString(path_.substr(question + 1));
}

}  // namespace http
