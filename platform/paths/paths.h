#pragma once
// The folders of the program, found by one rule for the program itself and for every library that
// needs them (the server client and the SMS gateway find the data folder the same way).
//
//   AppDirectory        the folder of the executable (read-only at run time)
//   AppDataDirectory    $XDG_DATA_HOME, default ~/.local/share
//   DataDirectory       AppDataDirectory/Corvel, the per-user data folder
//   DocumentsDirectory  the XDG documents folder
//
// LINDRO_APP_DIR, LINDRO_DATA_DIR and LINDRO_DOCUMENTS_DIR redirect the program, data and
// documents folders (tests run in temporary folders). The variables are looked at on every call;
// the folders found without them are computed once and cached.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::paths {

inline constexpr const char* kProductFolderName = "Corvel";
// The folder of DataDirectory that downloaded update packages go to.
inline constexpr const char* kUpdateFolderName = "update";

std::filesystem::path AppDirectory();
// Created (0700) when missing.
std::filesystem::path AppDataDirectory();
// Not created here: the data-file store creates it (0700, as every folder the program makes in it).
std::filesystem::path DataDirectory();
// Created when missing.
std::filesystem::path DocumentsDirectory();
// The same folder, not created.
std::filesystem::path FindDocumentsDirectory();

// The rules themselves, over a given environment, so that they can be checked without touching
// the process's own. A lookup gives the value of a variable, or nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup ProcessEnvironment();
// $HOME, else the password database's home of the current user, else "/".
std::filesystem::path HomeFrom(const EnvLookup& env);
// $XDG_DATA_HOME when it is an absolute path, else HOME/.local/share.
std::filesystem::path DataHomeFrom(const EnvLookup& env);
// $XDG_CACHE_HOME when it is an absolute path, else HOME/.cache.
std::filesystem::path CacheHomeFrom(const EnvLookup& env);
// $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// HOME/.config), else HOME/Documents.
std::filesystem::path DocumentsFrom(const EnvLookup& env);

}  // namespace platform::paths
