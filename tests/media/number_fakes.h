#pragma once
// Settings, library and service factory for tests of the number service.
#include <boost/signals2/signal.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/number_part.h"
#include "media/area_location_library.h"
#include "media/number_settings.h"
#include "media/phone_number.h"

namespace lindro::test {

// A dial queue as (kind, text) pairs, for comparing with a table.
using Parts = std::vector<std::pair<int, std::string>>;

inline Parts PartsOf(const NumberPartQueue& queue) {
  Parts parts;
  for (const auto& part : queue.parts()) parts.emplace_back(part.kind(), part.text());
  return parts;
}

// Settings as plain fields; Changed() tells the service as the settings dialog would.
struct FakeNumberSettings final : NumberSettings {
  uint32_t insideLength = 4;
  std::string localCode;
  std::string nationCode = "0086";
  std::string virtualNumber;
  bool outsideLineDial = false;
  std::string outsideLinePrefix = "9";
  bool ipDial = false;
  std::string ipDialCode;
  boost::signals2::signal<void()> changed;

  uint32_t InsidePhoneLength() const override { return insideLength; }
  std::string LocalCode() const override { return localCode; }
  std::string NationCode() const override { return nationCode; }
  std::string VirtualNumber() const override { return virtualNumber; }
  bool OutsideLineDial() const override { return outsideLineDial; }
  std::string OutsideLinePrefix() const override { return outsideLinePrefix; }
  bool IpDial() const override { return ipDial; }
  std::string IpDialCode() const override { return ipDialCode; }
  boost::signals2::connection ConnectChanged(std::function<void()> slot) override { return changed.connect(slot); }
};

// Remembers what it was asked; answers from a table.
struct FakeAreaLocator final : AreaLocator {
  std::map<std::string, std::wstring> answers;
  std::vector<std::string> asked;
  std::wstring dataPath;

  bool SetDataPath(const std::wstring& path) override {
    dataPath = path;
    return true;
  }
  std::wstring QueryArea(const std::string& number) override {
    asked.push_back(number);
    auto hit = answers.find(number);
    return hit == answers.end() ? std::wstring() : hit->second;
  }
};

}  // namespace lindro::test

// The number service is the program's one object; tests build private ones.
class PhoneNumberAXTestAccess {
 public:
  static std::unique_ptr<CPhoneNumberAX> Create(PhoneNumberEnvironment environment) {
    return std::unique_ptr<CPhoneNumberAX>(new CPhoneNumberAX(std::move(environment)));
  }
};

namespace lindro::test {

// A service over the given table files (missing files give empty tables) and a fake library.
inline std::unique_ptr<CPhoneNumberAX> MakeNumberService(FakeNumberSettings& settings, FakeAreaLocator* locator,
                                                         const std::filesystem::path& nationFile = {},
                                                         const std::filesystem::path& areaFile = {}) {
  PhoneNumberEnvironment environment;
  environment.settings = &settings;
  environment.nationTableFile = nationFile;
  environment.areaTableFile = areaFile;
  environment.areaDataFile = L"/program/data/AreaLocation.dat";
  if (locator) environment.areaLocator = [locator]() -> AreaLocator& { return *locator; };
  return PhoneNumberAXTestAccess::Create(std::move(environment));
}

}  // namespace lindro::test
