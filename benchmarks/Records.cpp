// SPDX-License-Identifier: GPL-3.0-or-later
// The records on SQLite, in a temporary folder:
//   record_write_ms        completing the record of a whole run (the run's end: 121 zero-time
//                          differences, 370 counter frames), median of 200 runs
//   journal_open_seconds   the journal window (offscreen) from its creation to its first page
//                          painted, with 100,000 records in the database, median of 5 openings
#include <stdlib.h>

#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "benchmarks/FigureMain.h"
#include "records/store/Process.h"
#include "records/store/Store.h"
#include "shell/journal/JournalWindow.h"
#include "tests/support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes a copy, so the caller's order is kept. The list must not be empty. With an even count it
// returns the upper of the two middle values: for 200 values, index 100 of the sorted list.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A run of `serial` started at `utc_ms`; `whole` gives it both stages' observations.
records::Record Run(int i, std::int64_t utc_ms, bool whole) {
  records::Record r;
  // The uid depends on i alone, so two calls with the same i describe the same run; RecordWrite
  // relies on this for its start and end records.
  r.uid = "bench-" + std::to_string(i);
  r.state = records::State::Completed;
  r.started = {utc_ms, 3 * 3600};
  // 540,000 ms, so each run lasts nine minutes.
  r.ended = records::Stamp{utc_ms + 540000, 3 * 3600};
  r.place = {"/dev/ttyUSB0", "0.1.0", records::ThisHost(), records::ThisProcess(), {}};
  r.lab.organisation = "ООО «Метрология»";
  r.lab.verifier = "Иванов И. И.";
  r.lab.means = {records::kPcClock};
  verification::VerificationRecord& v = r.result;
  std::array<std::uint8_t, kDeviceRecordReads> raw = {0x87, 0, 1, 0x86, 0xA0};
  // Keeps only the low byte of i, so the value repeats every 256 runs: i = 300 gives 44.
  raw[8] = static_cast<std::uint8_t>(i);
  raw[13] = 12;
  v.device = MeterMemory::FromRaw(raw);
  v.device_read = true;
  v.link = verification::Verdict::Passed;
  if (whole) {
    v.zero_stage_chosen = v.time_stage_chosen = true;
    v.zero.verdict = v.time.verdict = verification::Verdict::Passed;
    // Cycles through -2, -1, 0, 1, 2 without random numbers, so every whole run carries the same
    // differences.
    for (int k = 0; k < 121; ++k) v.zero.differences.push_back(k % 5 - 2);
    v.zero.ticks = 121;
    // One frame per second, with the counter rising every 180 frames: 12345 for k = 0 to 179,
    // 12346 up to 359, then 12347 for the last ten.
    for (int k = 0; k < 370; ++k)
      v.time.frames.push_back({12345u + static_cast<std::uint32_t>(k / 180), 36000.0 + k});
  }
  return r;
}

// Each run is stored twice, as in real use: first as a bare record in progress, untimed, then
// completed with its observations. Only the second Put is timed, and the database keeps growing
// through the 200 runs.
void RecordWrite(benchmark::State& state) {
  test::TempFolder folder;
  records::Location where;
  where.path = folder.File("records.sqlite");
  std::string error;
  auto store = records::Store::Open(where, error);
  if (store == nullptr) return state.SkipWithError(error.c_str());
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      records::Record start = Run(i, 1714978800000 + i * 600000LL, false);
      // Run builds a completed record, so the state, the end stamp and the results are taken back
      // to what a run has at its start.
      start.state = records::State::InProgress;
      start.ended.reset();
      start.result = verification::VerificationRecord{};
      records::Record end = Run(i, 1714978800000 + i * 600000LL, true);
      if (!store->Put(start, error)) return state.SkipWithError(error.c_str());
      const auto t0 = Clock::now();
      if (!store->Put(end, error)) return state.SkipWithError(error.c_str());
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  }
  state.counters["figure:record_write_ms"] = Median(ms);
}
BENCHMARK(RecordWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

void JournalOpen(benchmark::State& state) {
  test::TempFolder folder;
  records::Location where;
  where.path = folder.File("records.sqlite");
  std::string error;
  {
    // This store lives only in this block, so the handle used for filling is gone before the first
    // window is timed.
    auto store = records::Store::Open(where, error);
    if (store == nullptr) return state.SkipWithError(error.c_str());
    // A laboratory's years: a run every five minutes, link checks and whole runs in turn.
    for (int base = 0; base < 100000; base += 10000) {
      // Ten batches of 10,000 keep no more than one batch of records in memory here, and the
      // filling stays outside the measured time.
      std::vector<records::Record> batch;
      // Every fourth run is whole, 25,000 in total. The LL suffix matters: 99,999 * 300,000 is
      // about 30 billion, beyond a 32-bit int.
      for (int i = base; i < base + 10000; ++i)
        batch.push_back(Run(i, 1600000000000 + i * 300000LL, i % 4 == 0));
      if (!store->PutAll(batch, error)) return state.SkipWithError(error.c_str());
    }
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    for (int k = 0; k < 5; ++k) {
      // The clock starts before the constructor, and a new window is made for each opening, so no
      // opening reuses an earlier window's model.
      const auto t0 = Clock::now();
      JournalWindow window([&where](records::Location& l, std::string&) {
        l = where;
        return true;
      });
      window.Refresh();
      window.show();
      // grab() renders the widget before it returns, so the painting falls inside the measured
      // time without running an event loop.
      const QPixmap painted = window.grab();  // the first page, painted
      seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
      // Checked after the clock is read, so it adds nothing to the figure; a journal that opened
      // quickly but with the wrong record count fails the benchmark.
      if (window.Model().Total() != 100000 || painted.isNull())
        return state.SkipWithError("the journal did not show the records");
    }
  }
  state.counters["figure:journal_open_seconds"] = Median(seconds);
}
// One iteration is enough because the function repeats the opening itself and needs the separate
// times for the median.
BENCHMARK(JournalOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The window without a screen.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Created after the platform variable is set, since it is read here. The zero passed to setenv
  // keeps a platform already chosen in the environment. The journal is made of widgets, which need
  // a QApplication.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintFigures();
  return 0;
}
