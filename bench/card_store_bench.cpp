// The card store: number lookups among 100,000 cards and loading 10,000 cards from a
// version-210 file, through the program's number service with the program folder's tables.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target card_store_bench
//   build/bench/card_store_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/settings.h"
#include "app/signals.h"
#include "contacts/card_manager.h"
#include "media/phone_number.h"

namespace {

constexpr size_t kLookupCards = 100000;
constexpr size_t kLoadCards = 10000;
constexpr size_t kProbes = 10000;

std::mt19937& Random() {
  static std::mt19937 random(11);
  return random;
}

std::string Digits(int count) {
  std::string text(1, static_cast<char>('2' + Random()() % 8));
  while (static_cast<int>(text.size()) < count) text.push_back(static_cast<char>('0' + Random()() % 10));
  return text;
}

// Mobile numbers, fixed lines of every area and a few foreign numbers, as users store them.
std::string StoredNumber() {
  static const std::vector<uint32_t> areas = [] {
    std::vector<uint32_t> list;
    for (const auto& [area, place] : GetPhoneNumberAX().Areas().at(86)) list.push_back(area);
    return list;
  }();
  switch (Random()() % 10) {
    case 0: case 1: case 2: case 3: case 4:
      return std::to_string(130 + Random()() % 70) + Digits(8);
    case 5: case 6: case 7: case 8:
      return "0" + std::to_string(areas[Random()() % areas.size()]) + Digits(8);
    default:
      return "0012125" + Digits(6);
  }
}

std::wstring ChineseName() {
  static const wchar_t family[] = L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
  static const wchar_t given[] = L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂";
  std::wstring name(1, family[Random()() % (sizeof family / sizeof family[0] - 1)]);
  for (int i = 0, n = 1 + static_cast<int>(Random()() % 2); i < n; ++i)
    name.push_back(given[Random()() % (sizeof given / sizeof given[0] - 1)]);
  return name;
}

// Fills the program's store with cards of one to three numbers; returns every stored number.
std::vector<std::string> FillStore(size_t count, bool typical) {
  CardManager& store = GetCardManager();
  DataStoreRequest drop;
  drop.operation = OpDrop;
  store.OnDataRequest(drop);
  std::vector<std::string> stored;
  for (size_t i = 0; i < count; ++i) {
    auto card = std::make_unique<CardInfo>();
    card->name = ChineseName();
    card->cardType = kCardNormal;
    const int numbers = 1 + static_cast<int>(Random()() % 3);
    static const int fields[] = {kFieldMobile1, kFieldOffice1, kFieldHome};
    for (int n = 0; n < numbers; ++n) {
      std::string number = StoredNumber();
      card->SetField(fields[n], number);
      stored.push_back(number);
    }
    if (typical) {
      card->SetField(kFieldCompany, std::wstring(L"北京某某科技有限公司"));
      card->SetField(kFieldEmail, std::wstring(L"user") + std::to_wstring(i) + L"@example.com");
      card->SetField(kFieldMemo, std::wstring(L"客户，每周联系一次"));
    }
    store.AddCard(std::move(card));
  }
  return stored;
}

// Hits as stored, hits with a pause or extension behind them, and numbers nobody has.
std::vector<std::string> Probes(const std::vector<std::string>& stored) {
  std::vector<std::string> probes;
  for (size_t i = 0; i < kProbes; ++i) {
    const std::string& hit = stored[Random()() % stored.size()];
    switch (i % 5) {
      case 0: case 1: probes.push_back(hit); break;
      case 2: probes.push_back(hit + "P" + Digits(3)); break;
      case 3: probes.push_back(hit + "#" + Digits(2) + "P1"); break;
      default: probes.push_back(StoredNumber()); break;
    }
  }
  return probes;
}

struct LookupFixture {
  std::vector<std::string> probes;
  std::vector<std::string> comparable;
  LookupFixture() {
    probes = Probes(FillStore(kLookupCards, false));
    for (const std::string& probe : probes) comparable.push_back(GetPhoneNumberAX().NormalizeNumberEx(probe, 0, true));
  }
};

const LookupFixture& Lookups() {
  static const LookupFixture fixture;
  return fixture;
}

void BM_IndexProbe(benchmark::State& state) {
  const LookupFixture& fixture = Lookups();
  const CardManager& store = GetCardManager();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& key : fixture.comparable) found += store.FindByComparable(key) != nullptr;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixture.comparable.size()));
  state.counters["us_per_lookup"] = benchmark::Counter(static_cast<double>(state.iterations() * fixture.comparable.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_IndexProbe)->Unit(benchmark::kMillisecond);

void BM_FindByNumber(benchmark::State& state) {
  const LookupFixture& fixture = Lookups();
  const CardManager& store = GetCardManager();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& number : fixture.probes) found += store.FindByNumber(number) != nullptr;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixture.probes.size()));
  state.counters["us_per_lookup"] = benchmark::Counter(static_cast<double>(state.iterations() * fixture.probes.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                       benchmark::Counter::kIs1000);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindByNumber)->Unit(benchmark::kMillisecond);

// Drop, load and index 10,000 typical cards from a version-210 file.
void BM_Load210(benchmark::State& state) {
  FillStore(kLoadCards, true);
  CardManager& store = GetCardManager();
  const std::filesystem::path file = std::filesystem::path(DataDirectory().Native()) / "CardsInfoU-bench.DAT";
  DataStoreRequest request;
  request.version = 210;
  request.codePage = 65001;
  request.path.AssignString(file.wstring());
  request.operation = OpSave;
  if (!store.OnDataRequest(request)) {
    state.SkipWithError("the card file could not be written");
    return;
  }
  for (auto _ : state) {
    request.operation = OpDrop;
    store.OnDataRequest(request);
    request.operation = OpLoad;
    store.OnDataRequest(request);
  }
  state.counters["cards"] = static_cast<double>(store.Cards().size());
  state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
}
BENCHMARK(BM_Load210)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The program folder of the build, and a private data folder: the settings keep their defaults,
  // with the area code of Beijing. The card section is not registered, so nothing is saved.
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
