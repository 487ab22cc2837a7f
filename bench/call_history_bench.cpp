// The call-history view over a call log of 100,000 entries, offscreen: selecting a category and
// refreshing after a model signal each query the log and build one page of the list. Both are
// expected within 20 ms.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target call_history_bench
//   build/bench/call_history_bench
#include <QApplication>
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "app/data_store.h"
#include "app/settings.h"
#include "app/signals.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/records/call_register_manager.h"
#include "platform/codepage/codepage.h"
#include "ui/enhanced_list.h"

namespace {

constexpr uint32_t kEntries = 100000;

// No caller panel, no player; the commands go nowhere.
class BenchHost final : public ICallHistoryHost {
 public:
  // The null panel, player and images suffice here: the benchmarks only select categories and
  // refresh the list.
  QWidget* CreateCallerPanel(QWidget*) override { return nullptr; }
  void RegisterModulePanels(QWidget*, QWidget*, CLabel*, CLabel*, const std::array<SkinnedButton*, 4>&,
                            QWidget*) override {}
  void ShowModule(int) override {}
  void OpenSettingsDialog(int) override {}
  void ShowMissedCalls() override {}
  // Together with EnsurePhoneIdle below, the phone reads as idle at all times.
  bool IsPhoneBusy() override { return false; }
  void ShowHomeModule() override {}
  bool DialListNumber(const std::string&, int32_t) override { return false; }
  bool EnsurePhoneIdle() override { return true; }
  void StopPlayback() override {}
  bool CanLinkCards() const override { return false; }
  CardInfo* OpenCardForCallRecord(PromptParent, CallRegister&) override { return nullptr; }
  void SetModalDialogRunning(bool) override {}
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget*, bool, int, PlayerNoticeHandler) override {
    return nullptr;
  }
  const QList<QPixmap>* SharedImages() override { return nullptr; }
};

// A call-log file of kEntries entries of the three types, numbers in stored form.
void WriteLog(const std::filesystem::path& file) {
  // A fixed seed, with plain remainders instead of library distributions, gives the same log on
  // each run, so timings can be compared.
  std::mt19937 random(7);
  CallLogFileHeader header;
  // The count must equal the number of entries written below. Ids run from 1 to 100,000, so the
  // next free one is 100,001.
  header.count = kEntries;
  header.nextId = kEntries + 1;
  std::ofstream out(file, std::ios::binary);
  // Header and entries go out as raw memory, back to back, so the file follows the struct layout
  // of this build.
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  for (uint32_t i = 0; i < kEntries; ++i) {
    CallRegister entry;
    entry.id = i + 1;
    entry.type = static_cast<uint8_t>(random() % 3);
    entry.time.year = static_cast<uint16_t>(2020 + random() % 7);
    entry.time.month = static_cast<uint8_t>(1 + random() % 12);
    // Days stop at 28, so the date is valid in each month, February included.
    entry.time.day = static_cast<uint8_t>(1 + random() % 28);
    entry.duration = static_cast<uint16_t>(random() % 600);
    // Always eleven digits, 13000000000 to 13999999998; the sum needs more than 32 bits, hence
    // ULL.
    entry.StoreNumber(std::to_string(13000000000ULL + random() % 999999999));
    out.write(reinterpret_cast<const char*>(&entry), sizeof entry);
  }
}

// Member order matters: log is built from events and store, and dialog, declared last, is
// destroyed before the host, log and events it was given.
struct View {
  explicit View(const std::filesystem::path& file) {
    PathBuffer path;
    path.AssignString(platform::codepage::WidePath(file));
    log.ReadFile(path);
    dialog = std::make_unique<CallRegisterManagerDlg>(host, log, events, nullptr);
    dialog->CreateModeless(nullptr);
    // Handles the events left by the window's creation here, outside the timed loop.
    QCoreApplication::processEvents();
  }
  CallRegisterEvents events;
  DataStore store;
  CallRegisterManager log{events, store};
  BenchHost host;
  std::unique_ptr<CallRegisterManagerDlg> dialog;
};

// Set in main before the benchmarks run; each View reads its log from here.
std::filesystem::path g_logFile;

void BM_SelectCategory(benchmark::State& state) {
  View view(g_logFile);
  int category = 0;
  for (auto _ : state) {
    // Goes 1, 2, 0, 1 and so on, so no two iterations in a row select the same category.
    category = (category + 1) % 3;
    view.dialog->SelectCategory(category);
    // Inside the timed loop, so work the selection posts to the event queue is counted too.
    QCoreApplication::processEvents();
  }
  // Types are drawn evenly from three, so a category has some 33,000 entries and its page is full
  // at 20 rows.
  if (view.dialog->list()->GetItemCount() != 20) state.SkipWithError("no page was built");
  state.counters["shown"] = static_cast<double>(view.dialog->presenter().shownRecords().size());
}
BENCHMARK(BM_SelectCategory)->Unit(benchmark::kMillisecond);

// A model signal arms the refresh timer; its expiry queries the log and builds the page.
void BM_RefreshOnSignal(benchmark::State& state) {
  View view(g_logFile);
  for (auto _ : state) {
    view.events.Changed(nullptr);
    // Calling the expiry directly keeps the timer's delay out of the measurement.
    view.dialog->presenter().OnTimer(CallHistoryPresenter::kTimerRefresh);
    QCoreApplication::processEvents();
  }
  if (view.dialog->list()->GetItemCount() != 20) state.SkipWithError("no page was built");
}
BENCHMARK(BM_RefreshOnSignal)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, which picks the platform plugin; a value already
  // set in the environment wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("LINDRO_APP_DIR")) setenv("LINDRO_APP_DIR", LINDRO_DIST_DIR_DEFAULT, 1);
  // A writable array, because mkdtemp replaces the X's in place.
  char folder[] = "/tmp/lindro-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  // Set without asking, unlike the two above, so that an inherited data folder is not used.
  setenv("LINDRO_DATA_DIR", folder, 1);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  QApplication app(argc, argv);
  g_logFile = std::filesystem::path(folder) / "CallRegister-v150.dat";
  WriteLog(g_logFile);

  // Takes the benchmark flags out of argv; whatever remains is reported as unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
