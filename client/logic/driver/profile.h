#pragma once
// Values of a driver description file, read one at a time the way the program's ini files are read:
// integers with default 0, texts whole with an empty default. There is no system-wide default
// profile here: a value of an empty file path reads as missing.
#include <cstdint>
#include <string>
#include <utility>

namespace Logic::Phone::Driver {

class ProfileValue {
 public:
  ProfileValue(std::string file, std::wstring section, std::wstring key)
      : file_(std::move(file)), section_(std::move(section)), key_(std::move(key)) {}

  // 0 when missing or empty; otherwise the leading sign and digits.
  int32_t ReadInt() const;
  // True when the integer is not 0.
  bool ReadBool() const { return ReadInt() != 0; }
  // The whole value, however long; empty when missing.
  std::wstring ReadString() const;

 private:
  std::string file_;
  std::wstring section_;
  std::wstring key_;
};

class ProfileSection {
 public:
  ProfileSection(std::string file, std::wstring section) : file_(std::move(file)), section_(std::move(section)) {}

  ProfileValue Value(std::wstring key) const { return ProfileValue(file_, section_, std::move(key)); }

 private:
  std::string file_;
  std::wstring section_;
};

}  // namespace Logic::Phone::Driver
