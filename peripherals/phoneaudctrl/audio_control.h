#pragma once
// The audio-control library's core: the 22 entry points over the sound layer of the process.
// Linked into the shared library (which exports the entry points by their C names) or straight
// into a test, where its streams run on the test's loop and clock.
#include <filesystem>
#include <string>

#include "PhoneAudCtrl.h"

namespace phoneaudctrl {

// The address of an entry point of the core by its C name, or null.
void* FindEntryPoint(const char* name);

// Where "PhoneAudCtrl.ini" is looked for: the folder of the file holding the core (the library,
// or the test program). A test may move it.
std::filesystem::path ConfigFolder();
void SetConfigFolder(const std::filesystem::path& folder);

inline constexpr char kConfigFileName[] = "PhoneAudCtrl.ini";

// The card a device name given to PhoneSetDeviceProp matches: its ALSA name, id or long name holds
// the name, without regard to case.
bool CardNameMatches(const std::string& deviceName, const std::string& id, const std::string& name,
                     const std::string& longName);

// Wide text (UTF-32) as UTF-8; characters that are not Unicode scalar values become U+FFFD.
std::string ToUtf8(const wchar_t* text);

}  // namespace phoneaudctrl
