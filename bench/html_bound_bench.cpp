// Showing a hostile page from outside in the HTML control (bench/hostile_pages.h): bounded as a
// remote page is, set into the control's document and laid out and painted. The figure is the
// slowest page; its goal is what a user waits for a page to appear, 250 ms. Each page's own time
// is a counter of the row.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target html_bound_bench
//   build/bench/html_bound_bench
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/hostile_pages.h"
#include "ui/html_bound.h"
#include "ui/html_ctrl.h"

namespace {

void BM_SlowestHostilePage(benchmark::State& state) {
  const std::vector<lindro::bench::HostilePage> pages = lindro::bench::HostilePages();
  CHtmlCtrl control;
  control.resize(500, 400);
  control.show();
  QCoreApplication::processEvents();
  std::vector<double> seconds(pages.size());
  for (auto _ : state) {
    double slowest = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      const QString page = QString::fromUtf8(pages[i].page);
      if (pages[i].plainText)
        control.setPlainText(BoundPlainText(page));
      else
        control.setHtml(BoundHtml(page).html);
      benchmark::DoNotOptimize(control.document()->documentLayout()->documentSize());
      control.viewport()->repaint();
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      seconds[i] += took;
      slowest = std::max(slowest, took);
      control.clear();
    }
    state.SetIterationTime(slowest);
  }
  for (size_t i = 0; i < pages.size(); ++i)
    state.counters[std::string(pages[i].file) + "_ms"] =
        benchmark::Counter(seconds[i] * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SlowestHostilePage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
