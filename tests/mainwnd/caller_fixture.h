#pragma once
// A number service of its own for the caller displays' places: nation "0086", area "010", tables
// with the United Kingdom and Shanghai, and a number-location library that knows Beijing's
// number 01062345678 and the mobile 13712345678. The program's service is built once per
// process from whatever folder the first test gave, so the places are not read from it.
#include <fstream>
#include <memory>

#include "mainwnd/rules/phone_status.h"
#include "support/test_support.h"
#include "tests/media/number_fakes.h"

namespace lindro::test {

class CallerPlaces {
 public:
  CallerPlaces() {
    std::ofstream(folder_ / "nations.map") << "44=United Kingdom\n1=USA/Canada\n";
    std::ofstream(folder_ / "areas.map") << "[86]\n21=Shanghai\n";
    settings_.localCode = "010";
    locator_.answers = {{"01062345678", L"Beijing"}, {"13712345678", L"China Mobile"}};
    service_ = MakeNumberService(settings_, &locator_, folder_ / "nations.map", folder_ / "areas.map");
    PhoneStatusImpl::SetNumberService(service_.get());
  }
  ~CallerPlaces() { PhoneStatusImpl::SetNumberService(nullptr); }
  CallerPlaces(const CallerPlaces&) = delete;
  CallerPlaces& operator=(const CallerPlaces&) = delete;

 private:
  TempDir folder_;
  FakeNumberSettings settings_;
  FakeAreaLocator locator_;
  std::unique_ptr<CPhoneNumberAX> service_;
};

}  // namespace lindro::test
