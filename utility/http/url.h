#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "duvoz/export.h"

namespace http {

// Name-value pairs in the order they were added (names may repeat), with the form encoding of
// query strings and request bodies: A-Z, a-z, 0-9 and ! ' ( ) * - _ . stay, every other byte
// becomes "%" and two lower-case hexadecimal digits (a space is %20, never +).
class QUICK_API UrlParams {
 public:
  UrlParams() = default;

  void add(const std::string& key, const std::string& value);
  // The value of the first pair with this key, or the empty text.
  std::string operator[](const std::string& key) const;
  bool hasKey(const std::string& key) const;
  std::size_t size() const { return pairs_.size(); }
  std::size_t count() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

  // key=value pairs, encoded, joined by "&".
  std::string str() const;

  static std::string encode(const std::string& text);
  // "+" is a space, "%" with one or two hexadecimal digits a byte.
  static std::string decode(const std::string& text);
  // Pairs from a query or form text split at ";" and "&".
  static UrlParams parseString(const std::string& text);

 private:
  static bool needEncode(unsigned char byte);

  std::vector<std::pair<std::string, std::string>> pairs_;
};

// protocol://host:port/path split into its parts. The port is 80, or 443 for https, unless the
// address names one; the path runs from the first "/" after the host, query included. A text
// without "://" is all path.
class QUICK_API Url {
 public:
  Url(const std::string& text);

  const std::string& protocol() const { return protocol_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  const std::string& path() const { return path_; }

  // The pairs of the query, after the first "?" of the path.
  UrlParams getParameters() const;

 private:
  std::string protocol_;
  std::string host_;
  int port_;
  std::string path_;
};

}  // namespace http
