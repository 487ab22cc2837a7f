// The exports. This file is built twice: with LINDRO_API_WIDE for LindroAPIU (wide text), without
// for LindroAPI (8-bit text in the caller's locale charset). Both hand the program the same card.
#include "api/lindro_api.h"

#include <string>

#include "api/dial_file.h"
#include "api/session.h"

using lindro::api::ProcessSession;

namespace {

#if defined(LINDRO_API_WIDE)
std::wstring ToWide(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }
#else
std::wstring ToWide(const char* text) { return text ? lindro::api::FromCallerLocale(text) : std::wstring(); }
#endif

// Nothing may unwind into a caller written in C.
template <typename F>
int Guarded(F&& body) {
  try {
    return body();
  } catch (...) {
    return LINDRO_FAILED;
  }
}

}  // namespace

extern "C" {

LINDRO_API_EXPORT int lindroStartup(void) {
  return Guarded([] { return ProcessSession().Startup(); });
}

LINDRO_API_EXPORT int lindroDial(const LindroChar* name, const LindroChar* number) {
  return Guarded([&] {
    return ProcessSession().Dial(lindro::api::CardText(ToWide(name)), lindro::api::NumberText(ToWide(number)));
  });
}

LINDRO_API_EXPORT int lindroHookOff(void) {
  return Guarded([] { return ProcessSession().HookOff(); });
}

LINDRO_API_EXPORT int lindroHangUp(void) {
  return Guarded([] { return ProcessSession().HangUp(); });
}

LINDRO_API_EXPORT int lindroAddObserver(LindroObserver observer) {
  return Guarded([&] { return ProcessSession().AddObserver(observer); });
}

LINDRO_API_EXPORT int lindroRemoveObserver(LindroObserver observer) {
  return Guarded([&] { return ProcessSession().RemoveObserver(observer); });
}

}  // extern "C"
