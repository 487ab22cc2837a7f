#pragma once
// Reading the records of a driver description file (see Base in device.h for its layout).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "logic/driver/device.h"

namespace Logic::Phone::Driver {

// "from:to" pairs separated by commas, semicolons or blanks (runs count as one). Each number is
// decimal with an optional sign; the colon must follow the first number at once; whatever follows
// the second number is ignored. Pieces that do not read so are skipped; the first pair of a
// number wins.
std::map<int32_t, int32_t> ParseKeyCodeMap(std::wstring_view text);

DeviceProtocolProperty ReadProtocolProperty(const std::string& descriptionPath);
// [<model>.Capability] and [<model>.Volume]; the empty model's sections for a detached device.
DeviceCapability ReadCapability(const std::string& descriptionPath, const std::wstring& model);
DeviceVolumeRange ReadVolumeRange(const std::string& descriptionPath, const std::wstring& model);
// The [DeviceNames] entry of a hardware type, written in decimal; empty when there is none.
std::wstring ReadModelName(const std::string& descriptionPath, int32_t hardwareType);

// The library named by [Device] Driver, taken relative to the description file's folder
// (backslashes of files written on Windows count as separators); empty when none is named.
std::string ResolveLibraryPath(const std::string& descriptionPath, const std::wstring& driverValue);

}  // namespace Logic::Phone::Driver
