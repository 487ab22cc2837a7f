/*
 * Writes or removes the entry that makes the desktop session start the program. The two-argument
 * SetAutorun finds the running program and the user's folder and hands them to the four-argument
 * one, which removes the file or writes the text DesktopEntry puts together.
 */
#include "platform/autostart/autostart.h"

#include <cstdlib>
#include <system_error>

#include "platform/paths/safe_write.h"

namespace platform::autostart {
namespace {

// A string value of a desktop entry: backslash and the control characters escaped.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::filesystem::path AutostartFolder() {
  // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::filesystem::path(config) / "autostart";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config" / "autostart";
  return {};
}

// Two layers, since a reader of the entry undoes the string value first and the quoting second:
// a$b becomes "a\$b" by the quoting and "a\\$b" in the file.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : EscapeValue(quoted)) {
    out += c;
    // A single % would start a field code in an Exec line.
    if (c == '%') out += '%';
  }
  return out;
}

std::string DesktopEntry(const std::string& name, const std::string& program, const std::string& argument) {
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) + "\nExec=" +
                      QuoteExecArgument(program);
  if (!argument.empty()) entry += " " + QuoteExecArgument(argument);
  entry += "\nTerminal=false\n";
  return entry;
}

bool SetAutorun(bool on, const std::string& name, const std::string& program, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const std::filesystem::path file = folder / kEntryFileName;
  std::error_code error;
  if (!on) {
    // A file that is not there is no error, so switching off twice succeeds.
    std::filesystem::remove(file, error);
    return !error;
  }
  // Checked after the removal, so that switching off works even when the program's path is
  // unknown.
  if (program.empty()) return false;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  return paths::WriteFileAtomically(file, DesktopEntry(name, program, "/hidesplash"), &error, {0644, true});
}

bool SetAutorun(bool on, const std::string& name) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return SetAutorun(on, name, error ? std::string() : program.string(), AutostartFolder());
}

}  // namespace platform::autostart
