#pragma once
// Starting the program with the user's desktop session: the file "lindro.desktop" in the
// autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
#include <filesystem>
#include <string>

namespace platform::autostart {

inline constexpr const char* kEntryFileName = "lindro.desktop";

// The user's autostart folder; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::filesystem::path AutostartFolder();

// One argument of an Exec line: quoted, with the characters the quoting reserves escaped, then
// escaped as a string value, and "%" doubled.
std::string QuoteExecArgument(const std::string& argument);

// The entry's bytes: an application named so, running the program with the argument.
std::string DesktopEntry(const std::string& name, const std::string& program, const std::string& argument);

// On: the entry is written (replacing the old one whole); off: it is removed. False when the
// folder or the file cannot be written or removed.
bool SetAutorun(bool on, const std::string& name, const std::string& program, const std::filesystem::path& folder);
// The same for the running program in the user's folder, started with "/hidesplash".
bool SetAutorun(bool on, const std::string& name);

}  // namespace platform::autostart
