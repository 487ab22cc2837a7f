// A server message (code 5) from any bytes: the kept record holds its first 612 bytes after the
// record's head with the text ended inside its field, and the area code; the advert page's parts
// and the news text come from inside the record only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mainwnd/network_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ServerMessageRecord)) return 0;
  ServerMessageRecord message;
  std::memcpy(&message, data, sizeof message);
  const std::string area(reinterpret_cast<const char*>(data) + sizeof message, size - sizeof message);
  const AdShowCtrl record = AdvertRecordFor(message, area);
  const char* bytes = reinterpret_cast<const char*>(&record);
  for (size_t i = 0; i < offsetof(AdShowCtrl, id); ++i)
    if (bytes[i] != 0) std::abort();
  if (std::memcmp(bytes + offsetof(AdShowCtrl, id), &message, kAdServerBytes - 1) != 0) std::abort();
  if (record.text[sizeof record.text - 1] != 0) std::abort();
  for (size_t i = offsetof(AdShowCtrl, reserved); i < sizeof record; ++i)
    if (bytes[i] != 0) std::abort();
  const AdvertPageParts parts = AdvertPageFor(record, "about:blank");
  // The text's first eight characters are a head: the body, where the link follows the first
  // "|", starts at the ninth.
  const std::string text(record.text, strnlen(record.text, sizeof record.text));
  const std::string body = text.size() > 8 ? text.substr(8) : std::string();
  if (parts.picture.size() >= sizeof record.picturePath || parts.picture.find('\\') != std::string::npos) std::abort();
  const size_t bar = body.find('|');
  if (parts.link != (bar == std::string::npos ? std::string("about:blank") : body.substr(bar + 1))) std::abort();
  if (NewsText(record).size() > sizeof record.text) std::abort();
  return 0;
}
