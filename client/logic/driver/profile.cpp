/*
 * Hands each read to the program's ini reader; an empty path returns 0 or an empty text before the
 * reader is called.
 */
#include "logic/driver/profile.h"

#include "platform/ini/ini.h"

namespace Logic::Phone::Driver {

int32_t ProfileValue::ReadInt() const {
  if (file_.empty()) return 0;
  return platform::ini::ReadInt(file_, section_, key_, 0);
}

std::wstring ProfileValue::ReadString() const {
  if (file_.empty()) return {};
  return platform::ini::ReadString(file_, section_, key_);
}

}  // namespace Logic::Phone::Driver
