// The program's number service: the user's settings, the location tables of the user-interface
// language in the program folder, and the number-location library with its data file.
#include "app/language.h"
#include "app/paths.h"
#include "media/area_location_library.h"
#include "media/phone_number.h"

namespace {

std::filesystem::path LocalizedTable(const wchar_t* name) {
  return std::filesystem::path(FindLocalizedFile(name, L"map").Native());
}

PhoneNumberEnvironment ProgramEnvironment() {
  PhoneNumberEnvironment environment;
  environment.settings = &UserNumberSettings();
  environment.nationTableFile = LocalizedTable(L"NationNumberToLocation");
  environment.areaTableFile = LocalizedTable(L"AreaNumberToLocation");
  environment.areaDataFile = AppDirectory().Join(L"data").Join(L"AreaLocation.dat").ToWString();
  environment.areaLocator = []() -> AreaLocator& { return GetAreaLocationLibrary(); };
  return environment;
}

}  // namespace

CPhoneNumberAX& GetPhoneNumberAX() {
  static CPhoneNumberAX service(ProgramEnvironment());
  return service;
}
