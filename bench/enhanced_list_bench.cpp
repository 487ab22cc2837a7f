// The enhanced report list with 100,000 rows: filling it through the list-control calls, and
// scrolling through it with every visible row painted from the skin.
//
//   cmake -S . -B build -G Ninja -DLINDRO_BUILD_BENCH=ON && cmake --build build --target enhanced_list_bench
//   build/bench/enhanced_list_bench
#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ui/enhanced_list.h"

namespace {

constexpr int kRows = 100000;

void FillList(CEnhancedListCtrl& list, int rows, bool redrawOff = true) {
  if (redrawOff) list.SetRedraw(false);
  list.SetItemCount(rows);
  for (int i = 0; i < rows; ++i) {
    list.InsertItem(i, L"Caller " + std::to_wstring(i), i % 3);
    list.SetItemText(i, 1, L"0755-" + std::to_wstring(80000000 + i));
    list.SetItemText(i, 2, L"2026-12-14 12:00");
    list.SetItemData(i, static_cast<ListItemData>(i));
  }
  list.SetRedraw(true);
}

std::unique_ptr<CEnhancedListCtrl> MakeList() {
  auto list = std::make_unique<CEnhancedListCtrl>(L"calllog");
  list->InsertColumn(0, L"FullName/Phone", listview::LVCFMT_LEFT, 200);
  list->InsertColumn(1, L"Phone", listview::LVCFMT_LEFT, 150);
  list->InsertColumn(2, L"Date/Time", listview::LVCFMT_LEFT, 150);
  list->SetRowHeight(21);
  list->resize(520, 480);
  list->show();
  return list;
}

void BM_Fill100kRows(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CEnhancedListCtrl> list = MakeList();
    FillList(*list, kRows);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(list->GetItemCount());
  }
}
BENCHMARK(BM_Fill100kRows)->Unit(benchmark::kMillisecond);

// The same with the list repainting as it goes (no SetRedraw(false) around the fill).
void BM_FillVisible100kRows(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CEnhancedListCtrl> list = MakeList();
    FillList(*list, kRows, false);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(list->GetItemCount());
  }
}
BENCHMARK(BM_FillVisible100kRows)->Unit(benchmark::kMillisecond);

// Rows with their first text only: the cost of the rows themselves.
void BM_InsertOnly100kRows(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<CEnhancedListCtrl> list = MakeList();
    list->SetRedraw(false);
    for (int i = 0; i < kRows; ++i) list->InsertItem(i, L"Caller");
    list->SetRedraw(true);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(list->GetItemCount());
  }
}
BENCHMARK(BM_InsertOnly100kRows)->Unit(benchmark::kMillisecond);

// One page down and a full repaint of the visible rows, per iteration.
void BM_ScrollAndPaint100kRows(benchmark::State& state) {
  std::unique_ptr<CEnhancedListCtrl> list = MakeList();
  FillList(*list, kRows);
  list->SetExtendedStyle(list->GetExtendedStyle() | listview::LVS_EX_CHECKBOXES);
  QCoreApplication::processEvents();
  QScrollBar* bar = list->verticalScrollBar();
  for (auto _ : state) {
    int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    list->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollAndPaint100kRows)->Unit(benchmark::kMicrosecond);

// Selecting every row and counting the selection.
void BM_SelectAll100kRows(benchmark::State& state) {
  std::unique_ptr<CEnhancedListCtrl> list = MakeList();
  FillList(*list, kRows);
  for (auto _ : state) {
    list->SelectAll();
    benchmark::DoNotOptimize(list->GetSelectedCount());
    list->DeselectAll();
  }
}
BENCHMARK(BM_SelectAll100kRows)->Unit(benchmark::kMillisecond);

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
