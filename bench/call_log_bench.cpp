// The call log with 100,000 entries: reading its file (every number brought into the comparable
// form again, as at every start), and keyword searches over it, with 2,000 cards of which the
// entries' callers are one in ten. The main window must be ready in 0.5 s with such a log, and a
// search must feel immediate: both are expected within 100 ms.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target call_log_bench
//   build/bench/call_log_bench
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "contacts/card_info.h"
#include "contacts/card_manager.h"
#include "media/phone_number.h"
#include "media/records/call_register_manager.h"
#include "platform/codepage/codepage.h"

namespace {

constexpr size_t kEntries = 100000;
constexpr size_t kCards = 2000;

std::filesystem::path g_logFile;

// Callers as the program meets them: fixed lines of Beijing and other areas, mobile numbers,
// other countries, internal numbers and calls without a number.
std::string CallerNumber(std::mt19937& random) {
  auto digits = [&](int count) {
    std::string text(1, static_cast<char>('2' + random() % 8));
    while (static_cast<int>(text.size()) < count) text.push_back(static_cast<char>('0' + random() % 10));
    return text;
  };
  switch (random() % 10) {
    case 0: case 1: case 2: return digits(8);
    case 3: return "0" + std::to_string(20 + random() % 80) + digits(8);
    case 4: case 5: case 6: case 7: return std::to_string(130 + random() % 70) + digits(8);
    case 8: return "001212" + digits(7);
    default: return random() % 2 ? std::to_string(800 + random() % 100) : std::string();
  }
}

const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const char* kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};

// The cards, and a call-log file whose entries (numbers in stored form) name them one in ten.
void MakeData() {
  std::mt19937 random(11);
  CardManager& cards = GetCardManager();
  std::vector<std::pair<std::string, int32_t>> callers;
  for (size_t i = 0; i < kCards; ++i) {
    auto card = std::make_unique<CardInfo>();
    std::string name = std::string(kSurnames[random() % 10]) + kGivenNames[random() % 12];
    card->name = ConvertToWide(name, CP_UTF8_PAGE);
    card->SetField(kFieldCompany, std::wstring(L"Trading Company ") + std::to_wstring(i % 97));
    std::string number = std::to_string(130 + random() % 70) + std::to_string(10000000 + random() % 89999999);
    card->SetField(kFieldMobile1, number);
    CardInfo* added = card.get();
    cards.AddCard(std::move(card));
    callers.emplace_back(number, static_cast<int32_t>(added->cardId));
  }

  const CPhoneNumberAX& numbers = GetPhoneNumberAX();
  CallLogFileHeader header;
  header.count = kEntries;
  header.nextId = kEntries + 1;
  std::ofstream out(g_logFile, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  for (size_t i = 0; i < kEntries; ++i) {
    CallRegister entry;
    entry.id = static_cast<uint32_t>(i + 1);
    entry.type = static_cast<uint8_t>(random() % 3);
    entry.time.year = static_cast<uint16_t>(2020 + random() % 7);
    entry.time.month = static_cast<uint8_t>(1 + random() % 12);
    entry.time.day = static_cast<uint8_t>(1 + random() % 28);
    entry.duration = static_cast<uint16_t>(random() % 600);
    if (random() % 10 == 0) {
      const auto& [number, cardId] = callers[random() % callers.size()];
      entry.StoreNumber(numbers.NormalizeNumber(number));
      entry.cardId = cardId;
    } else {
      entry.StoreNumber(numbers.NormalizeNumber(CallerNumber(random)));
    }
    out.write(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
}

void BM_ReadCallLog(benchmark::State& state) {
  CallRegisterEvents events;
  DataStore store;
  CallRegisterManager log(events, store);
  DataStoreRequest drop;
  drop.operation = OpDrop;
  PathBuffer path;
  path.AssignString(platform::codepage::WidePath(g_logFile));
  for (auto _ : state) {
    state.PauseTiming();
    log.OnStoreRequest(drop);
    state.ResumeTiming();
    log.ReadFile(path);
  }
  if (log.Entries().size() != kEntries) state.SkipWithError("the log did not load whole");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kEntries));
}
BENCHMARK(BM_ReadCallLog)->Unit(benchmark::kMillisecond);

// Searches of the call-history view: every field and type, any date.
void BM_Search(benchmark::State& state, CallRegisterSearchField field, std::wstring keyword) {
  CallRegisterEvents events;
  DataStore store;
  CallRegisterManager log(events, store);
  PathBuffer path;
  path.AssignString(platform::codepage::WidePath(g_logFile));
  log.ReadFile(path);
  size_t found = 0;
  for (auto _ : state) found = log.SearchRecords(-1, 0, 0, field, keyword).size();
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kEntries));
}
BENCHMARK_CAPTURE(BM_Search, all_digits, kSearchAll, L"1391")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, all_initials, kSearchAll, L"zw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, all_name, kSearchAll, L"王伟")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, phone, kSearchPhone, L"8601")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Search, company, kSearchCompany, L"company 5")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The program folder of the build and a private data folder; the area code of Beijing.
  if (!std::getenv("LINDRO_APP_DIR")) setenv("LINDRO_APP_DIR", LINDRO_DIST_DIR_DEFAULT, 1);
  char folder[] = "/tmp/lindro-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("LINDRO_DATA_DIR", folder, 1);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  CurrentSettings().sp_localcode = "010";
  SettingsChangedSignal()();
  g_logFile = std::filesystem::path(folder) / "CallRegister-v150.dat";
  MakeData();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
