/*
 * Derives a key's dial character from its code and tells whether the key dials; SetCode sets both
 * fields together, so they stay in step.
 */
#include "logic/driver/event.h"

#include "app/phone_text.h"

namespace Logic::Phone::Driver {

void DeviceKey::SetCode(int32_t code) {
  code_ = code;
  // Code 1 gives '0' and code 10 gives '9'.
  if (code >= 1 && code <= 10)
    character_ = static_cast<char>('0' + code - 1);
  else if (code == 11)
    character_ = '*';
  else if (code == 12)
    character_ = '#';
  else if (code == 13 || code == 14 || code == 37)
    character_ = 'P';
  else if (code == 15)
    character_ = 'R';
  else if (code >= 33 && code <= 36)
    character_ = 'A';
  else
    character_ = 0;
}

bool DeviceKey::IsDialKey() const { return character_ != 0 && IsDialableChar(character_, true); }

}  // namespace Logic::Phone::Driver
