/*
 * Reads a driver description file into the values a driver works with: protocol flags,
 * capabilities, volume numbers, model name and library path. Each reader opens the section or
 * value it needs from the path it is given, so the calls share no state and may come in any order.
 * The capability and volume readers build their section names from a model name, the kind of text
 * ReadModelName returns for a hardware type. Key code pairs and the library path are worked out
 * from text alone, without opening a file.
 */
#include "logic/driver/driver_description.h"

#include <filesystem>

#include "logic/driver/profile.h"
#include "platform/codepage/codepage.h"

namespace Logic::Phone::Driver {

namespace {

bool IsSeparator(wchar_t c) { return c == L',' || c == L';' || c == L' ' || c == L'\t'; }

// A decimal integer with an optional sign at the start of the text; wraps at 32 bits as the
// profile reader does. False when no digit follows.
bool ReadDecimal(std::wstring_view text, size_t& pos, int32_t& value) {
  // Works on a copy, so pos and value change only when a number was really read.
  size_t i = pos;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  const size_t digits = i;
  // Unsigned, so that overflow wraps instead of being undefined: 4294967297 gives 1. For "-1", 0u
  // - 1 is 4294967295, which converts to -1.
  uint32_t magnitude = 0;
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') magnitude = magnitude * 10u + static_cast<uint32_t>(text[i++] - L'0');
  // A sign on its own ends up here as well.
  if (i == digits) return false;
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  pos = i;
  return true;
}

}  // namespace

// For "1:2, 3:4x;1:9 5 :6" the result is 1 to 2 and 3 to 4: the "x" is ignored, "1:9" comes too
// late for 1, and "5" and ":6" are skipped because the blank splits them into two pieces.
std::map<int32_t, int32_t> ParseKeyCodeMap(std::wstring_view text) {
  std::map<int32_t, int32_t> map;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsSeparator(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::wstring_view piece = text.substr(pos, end - pos);
    // Moved on before the piece is checked, so that every continue below still makes progress.
    pos = end;
    // Separators at the end of the text leave an empty last piece.
    if (piece.empty()) continue;
    size_t i = 0;
    int32_t from = 0;
    int32_t to = 0;
    if (!ReadDecimal(piece, i, from) || i >= piece.size() || piece[i] != L':') continue;
    ++i;
    if (!ReadDecimal(piece, i, to)) continue;
    map.emplace(from, to);
  }
  return map;
}

DeviceProtocolProperty ReadProtocolProperty(const std::string& descriptionPath) {
  const ProfileSection section(descriptionPath, L"ProtocolProperty");
  DeviceProtocolProperty property;
  property.hasHardwareType = section.Value(L"hasHardwareType").ReadBool();
  property.hasPhoneKeyDialEvent = section.Value(L"hasPhoneKeyDialEvent").ReadBool();
  property.clockSyncYear = section.Value(L"clockSyncYear").ReadBool();
  return property;
}

DeviceCapability ReadCapability(const std::string& descriptionPath, const std::wstring& model) {
  const ProfileSection section(descriptionPath, model + L".Capability");
  DeviceCapability c;
  // Ties a key to the field it fills. A new flag needs a row in the table below, or its field
  // keeps its default.
  struct Flag {
    const wchar_t* key;
    bool DeviceCapability::*field;
  };
  static constexpr Flag kFlags[] = {
      {L"hasSelfCapture", &DeviceCapability::hasSelfCapture},
      {L"hasSelfCaptureSwitch", &DeviceCapability::hasSelfCaptureSwitch},
      {L"hasSelfPlayback", &DeviceCapability::hasSelfPlayback},
      {L"hasSelfPlaybackSwitch", &DeviceCapability::hasSelfPlaybackSwitch},
      {L"hasHandFreeSelfCapture", &DeviceCapability::hasHandFreeSelfCapture},
      {L"hasLineCapture", &DeviceCapability::hasLineCapture},
      {L"hasLineCaptureSwitch", &DeviceCapability::hasLineCaptureSwitch},
      {L"hasLinePlayback", &DeviceCapability::hasLinePlayback},
      {L"hasLinePlaybackSwitch", &DeviceCapability::hasLinePlaybackSwitch},
      {L"hasIdleCapture", &DeviceCapability::hasIdleCapture},
      {L"hasIdleCaptureSwitch", &DeviceCapability::hasIdleCaptureSwitch},
      {L"hasHandset", &DeviceCapability::hasHandset},
      {L"hasAudioCapture", &DeviceCapability::hasAudioCapture},
      {L"hasAudioPlayback", &DeviceCapability::hasAudioPlayback},
      {L"hasHandFreeToPc", &DeviceCapability::hasHandFreeToPc},
      {L"autoDialPresetOnLineUse", &DeviceCapability::autoDialPresetOnLineUse},
  };
  for (const Flag& flag : kFlags) c.*flag.field = section.Value(flag.key).ReadBool();
  c.keyCodeMap = ParseKeyCodeMap(section.Value(L"keyCodeMap").ReadString());
  return c;
}

// The numbers are passed on as read, neither clamped nor put in order.
DeviceVolumeRange ReadVolumeRange(const std::string& descriptionPath, const std::wstring& model) {
  const ProfileSection section(descriptionPath, model + L".Volume");
  DeviceVolumeRange v;
  v.captureMin = section.Value(L"captureMin").ReadInt();
  v.captureRecommended = section.Value(L"captureRecommended").ReadInt();
  v.captureMax = section.Value(L"captureMax").ReadInt();
  v.playbackMin = section.Value(L"playbackMin").ReadInt();
  v.playbackRecommended = section.Value(L"playbackRecommended").ReadInt();
  v.playbackMax = section.Value(L"playbackMax").ReadInt();
  v.memoLinePlayback = section.Value(L"memoLinePlayback").ReadInt();
  return v;
}

std::wstring ReadModelName(const std::string& descriptionPath, int32_t hardwareType) {
  return ProfileValue(descriptionPath, L"DeviceNames", std::to_wstring(hardwareType)).ReadString();
}

// For "/app/Driver/a.ini" and "..\lib\x.dll" the result is "/app/lib/x.dll". An absolute driver
// value replaces the folder altogether.
std::string ResolveLibraryPath(const std::string& descriptionPath, const std::wstring& driverValue) {
  if (driverValue.empty()) return {};
  std::string relative = platform::codepage::ToNarrow(driverValue, platform::codepage::kUtf8);
  for (char& c : relative)
    if (c == '\\') c = '/';
  const std::filesystem::path folder = std::filesystem::path(descriptionPath).parent_path();
  // Normalizing makes "x.dll" and "./x.dll" the same text, which matters because the registry
  // tells libraries apart by their path strings. It is purely textual: the file need not exist and
  // symbolic links are not followed.
  return (folder / relative).lexically_normal().string();
}

}  // namespace Logic::Phone::Driver
