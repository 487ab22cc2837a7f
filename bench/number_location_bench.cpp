// The comparable form and the location of 100,000 phone numbers, through the program's number
// service with the program folder's tables and the number-location library.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target number_location_bench
//   build/bench/number_location_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/signals.h"
#include "media/area_location_library.h"
#include "media/phone_number.h"

namespace {

constexpr size_t kNumbers = 100000;

// A caller list as the program meets it: fixed lines of every area, mobile numbers, numbers in
// international spelling, and numbers of other countries.
const std::vector<std::string>& Numbers() {
  static const std::vector<std::string> numbers = [] {
    const CPhoneNumberAX& service = GetPhoneNumberAX();
    std::vector<uint32_t> areas;
    for (const auto& [area, place] : service.Areas().at(86)) areas.push_back(area);
    std::mt19937 random(7);
    auto digits = [&](int count) {
      std::string text(1, static_cast<char>('2' + random() % 8));
      while (static_cast<int>(text.size()) < count) text.push_back(static_cast<char>('0' + random() % 10));
      return text;
    };
    std::vector<std::string> list;
    list.reserve(kNumbers);
    while (list.size() < kNumbers) {
      switch (random() % 10) {
        case 0: case 1: case 2: case 3:
          list.push_back("0" + std::to_string(areas[random() % areas.size()]) + digits(8));
          break;
        case 4: case 5: case 6: case 7:
          list.push_back(std::to_string(130 + random() % 70) + digits(8));
          break;
        case 8:
          list.push_back("+86 " + std::to_string(areas[random() % areas.size()]) + " " + digits(8));
          break;
        default:
          list.push_back("+1 212 " + digits(7));
          break;
      }
    }
    return list;
  }();
  return numbers;
}

void BM_ComparableForm(benchmark::State& state) {
  const CPhoneNumberAX& service = GetPhoneNumberAX();
  const auto& numbers = Numbers();
  for (auto _ : state) {
    for (const std::string& number : numbers) benchmark::DoNotOptimize(service.NormalizeNumberEx(number, 0, true));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}
BENCHMARK(BM_ComparableForm)->Unit(benchmark::kMillisecond);

void BM_Location(benchmark::State& state) {
  const auto& numbers = Numbers();
  const uint64_t callsBefore = GetAreaLocationLibrary().LibraryCalls();
  size_t located = 0;
  for (auto _ : state) {
    located = 0;
    for (const std::string& number : numbers) {
      NumberLocation location = PhoneNumberInfo(number, 0).GetLocation();
      located += !location.DisplayText().empty();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
  state.counters["located"] = static_cast<double>(located);
  state.counters["library_calls_per_pass"] =
      static_cast<double>(GetAreaLocationLibrary().LibraryCalls() - callsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Location)->Unit(benchmark::kMillisecond);

// The same numbers asked again and again: a caller list of 500 numbers, as the cache sees it.
void BM_LocationRepeated(benchmark::State& state) {
  std::vector<std::string> numbers(Numbers().begin(), Numbers().begin() + 500);
  for (auto _ : state) {
    for (size_t i = 0; i < kNumbers; ++i) benchmark::DoNotOptimize(PhoneNumberInfo(numbers[i % 500], 0).GetLocation());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNumbers));
}
BENCHMARK(BM_LocationRepeated)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The program folder of the build, and a private data folder: the settings keep their defaults,
  // with the area code of Beijing.
  if (!std::getenv("LINDRO_APP_DIR")) setenv("LINDRO_APP_DIR", LINDRO_DIST_DIR_DEFAULT, 1);
  char folder[] = "/tmp/lindro-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("LINDRO_DATA_DIR", folder, 1);
  CurrentSettings().sp_localcode = "010";
  SettingsChangedSignal()();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
