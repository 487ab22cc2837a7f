#pragma once
// The SMS-gateway library's entry points, bound by name from the library file at run time.
#include <filesystem>
#include <optional>

struct GatewayEntryPoints {
  int (*open)(const char* configPath) = nullptr;
  int (*submit)(int fixed1, int fixed2, const char* serviceCode, int format, const char* empty1, const char* empty2,
                const char* empty3, const char* empty4, const char* empty5, const char* fixedNumber1,
                const char* receiver, int textLength, const char* text, char* resultText, int* status, int fixed16,
                const char* fixedNumber2) = nullptr;
  int (*receive)(int timeoutMs, void* record) = nullptr;
  int (*close)() = nullptr;
};

// The library's file in the program folder: "libSmgpDll.so".
std::filesystem::path GatewayLibraryPath();
// Loads the library and binds its four entry points; nullopt when the file or an entry point is
// missing. A loaded library stays loaded for the rest of the process (its threads may still run).
std::optional<GatewayEntryPoints> LoadGatewayLibrary(const std::filesystem::path& file);
