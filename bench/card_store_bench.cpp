// The card store: number lookups among 100,000 cards and loading 10,000 cards from a
// version-210 file, through the program's number service with the program folder's tables; and
// the cards of a generated data folder, their load and the heap they hold.
//
// Goals (bench/report.sh): a raw index lookup (IndexProbe) and a caller-ID lookup (FindByNumber)
// each at most 2 us, a load of 10,000 cards at most 30 ms, and at most 300 bytes of heap per card
// of the generated folder.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target card_store_bench
//   build/bench/card_store_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_store.h"
#include "app/settings.h"
#include "app/signals.h"
#include "contacts/card_manager.h"
#include "media/phone_number.h"
#include "platform/codepage/codepage.h"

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

// Microseconds of real time per item, for so many items an iteration.
benchmark::Counter MicrosecondsPer(const benchmark::State& state, size_t items) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(items) / 1e6,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
  state.counters["us_per_lookup"] = MicrosecondsPer(state, fixture.comparable.size());
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_IndexProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindByNumber(benchmark::State& state) {
  const LookupFixture& fixture = Lookups();
  const CardManager& store = GetCardManager();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& number : fixture.probes) found += store.FindByNumber(number) != nullptr;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixture.probes.size()));
  state.counters["us_per_lookup"] = MicrosecondsPer(state, fixture.probes.size());
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindByNumber)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drop, load and index 10,000 typical cards from a version-210 file.
void BM_Load210(benchmark::State& state) {
  FillStore(kLoadCards, true);
  CardManager& store = GetCardManager();
  const std::filesystem::path file = std::filesystem::path(DataDirectory().Native()) / "CardsInfoU-bench.DAT";
  DataStoreRequest request;
  request.version = 210;
  request.codePage = 65001;
  request.path.AssignString(platform::codepage::WidePath(file));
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

// Bytes the heap holds for the program: in use by small allocations and mapped for large ones.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The card file of a generated data folder (bench/data_folder.cpp: 10,000 cards with one to four
// numbers, half with a company, a third with an e-mail address): the one in CARDS_DATA when it
// names a generated folder, else one generated here once.
std::filesystem::path GeneratedCardFile() {
  static const std::filesystem::path file = []() -> std::filesystem::path {
    if (const char* given = std::getenv("CARDS_DATA"); given && *given)
      return std::filesystem::path(given) / "CardsInfoU.DAT";
    const std::filesystem::path folder = std::filesystem::path(DataDirectory().Native()) / "generated";
    const std::string setting = "LINDRO_DATA_DIR=" + folder.string();
    std::vector<std::string> environment{setting};
    for (char** variable = environ; *variable; ++variable)
      if (std::string_view(*variable).substr(0, 16) != "LINDRO_DATA_DIR=") environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = MAKE_DATA_FOLDER, entries = "--entries", none = "0";
    char* argv[] = {program.data(), entries.data(), none.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = -1;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data()) == 0) waitpid(child, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return {};
    return folder / "CardsInfoU.DAT";
  }();
  return file;
}

// Drop, load and index the 10,000 cards of a generated folder. bytes_per_card: what the loaded
// store holds on the heap (cards, their texts, the list and the number index), per card.
void BM_LoadGeneratedCards(benchmark::State& state) {
  const std::filesystem::path file = GeneratedCardFile();
  if (file.empty() || !std::filesystem::exists(file)) {
    state.SkipWithError("no generated card file");
    return;
  }
  CardManager& store = GetCardManager();
  DataStoreRequest request;
  request.version = 210;
  request.codePage = 65001;
  request.path.AssignString(platform::codepage::WidePath(file));
  request.operation = OpDrop;
  store.OnDataRequest(request);
  const std::size_t before = HeapInUse();
  request.operation = OpLoad;
  store.OnDataRequest(request);
  const std::size_t after = HeapInUse();
  const std::size_t cards = store.Cards().size();
  for (auto _ : state) {
    request.operation = OpDrop;
    store.OnDataRequest(request);
    request.operation = OpLoad;
    store.OnDataRequest(request);
  }
  state.counters["cards"] = static_cast<double>(cards);
  state.counters["bytes_per_card"] = cards ? static_cast<double>(after - before) / static_cast<double>(cards) : 0.0;
}
BENCHMARK(BM_LoadGeneratedCards)->Unit(benchmark::kMillisecond);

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
