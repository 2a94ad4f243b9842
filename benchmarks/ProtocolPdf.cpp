// SPDX-License-Identifier: GPL-3.0-or-later
// The time to write one verification protocol with its charts to a file: a full run's record
// (121 zero-time frames with noise, a time stage of about 740 counter frames), PDF/A-1b, in
// seconds. The first protocol of a process also loads the fonts; it is measured on its own.
#include "records/documents/ProtocolPdf.h"

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <random>

#include "benchmarks/FigureMain.h"
#include "platform/format/FormatSettings.h"
#include "tests/support/TempFolder.h"
#include "verification/StageMath.h"

namespace {

using verification::Verdict;

// Builds the record in memory with no meter or runtime. The zero-time verdict is computed from the
// generated differences, while the time stage's results are written by hand and must stay
// consistent with the frames pushed below.
verification::VerificationRecord FullRun() {
  verification::VerificationRecord r;
  r.zero_stage_chosen = r.time_stage_chosen = true;
  r.device_read = true;
  r.device = MeterMemory::FromRaw(
      {0x87, 0,    0,    0x03, 0xE8, 0x00, 0xBC, 0x61, 0x4E, 24, 3, 15, kLinkCheckValue,
       0,    0x40, 0xE2, 0x01, 0x00, 0xD2, 0x04, 0x00, 10});
  r.link = Verdict::Passed;
  // The fixed seed gives each run of the program the same differences, so timings compare like
  // with like. Each difference is 1 plus a draw from -4 to 5, so it lies between -3 and 6.
  std::mt19937 noise(7);
  std::uniform_int_distribution<int> spread(-4, 5);
  for (int i = 0; i < verification::kZeroStageTicks; ++i) {
    r.zero.differences.push_back(1 + spread(noise));
    r.zero.sum = verification::AddWrapping(r.zero.sum, r.zero.differences.back());
  }
  const auto e = verification::EvaluateZeroTime(r.zero.sum, 0, true);
  r.zero.evaluated = true;
  r.zero.error_ns = e.error_ns;
  r.zero.verdict = e.acceptable ? Verdict::Passed : Verdict::Failed;
  std::uint32_t counter = 500;
  // Steps of 0.5 are exact in binary, so the equality tests below do hit 10 and 371. The loop
  // pushes 743 frames: the counter reads 500 at first, 501 from s = 10 and 502 in the last frame.
  for (double s = 0; s <= 371; s += 0.5) {
    if (s == 10 || s == 371) ++counter;
    r.time.frames.push_back({counter, 36000 + s});
  }
  r.time.counter_changes = 2;
  // The time between the two counter changes, 371 - 10 = 361 seconds. Moving either change means
  // updating this value and the argument of TimeErrorPercent.
  r.time.elapsed = 361;
  r.time.error_percent = verification::TimeErrorPercent(361);
  r.time.evaluated = true;
  r.time.verdict = Verdict::Passed;
  return r;
}

records::Record Stored(const verification::VerificationRecord& result) {
  records::Record r;
  r.id = 1;
  r.state = records::State::Completed;
  r.started = {1714978800000, 10800};
  // Ends 805,000 ms after the start, that is 13 min 25 s, at the same offset of 10800 s (three
  // hours).
  r.ended = records::Stamp{1714979605000, 10800};
  r.lab.organisation = "ООО «Метрологическая лаборатория»";
  r.lab.verifier = "Иванова Мария Петровна";
  r.lab.owner = "АО «Водоканал»";
  r.lab.kind = records::VerificationKind::Primary;
  r.lab.methodology = "МП 208-001-2024";
  r.lab.means = {"Часы ПК"};
  r.lab.conditions = {21.5, 99.8, 45};
  r.place.program_version = "bench";
  r.result = result;
  return r;
}

// The record is built by the caller, so the clock covers the write alone.
double SecondsToWrite(const records::Record& record, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  if (!records::WriteProtocolPdf(record, path)) std::fprintf(stderr, "not written\n");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProtocolWithCharts(benchmark::State& state) {
  const records::Record record = Stored(FullRun());
  test::TempFolder folder;
  // Static, so the value survives if the benchmark function is called again in the same process,
  // for example with repetitions: only the first call can see the one-off loading cost. No elapsed
  // time is negative, so -1 marks "not measured yet".
  static double first = -1;
  if (first < 0) first = SecondsToWrite(record, folder.File("protocol.pdf"));
  double seconds = 0;
  for (auto _ : state) seconds += SecondsToWrite(record, folder.File("protocol.pdf"));
  state.counters["figure:protocol_pdf_seconds"] = seconds / static_cast<double>(state.iterations());
  state.counters["figure:protocol_pdf_first_seconds"] = first;
}
BENCHMARK(ProtocolWithCharts)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// FigureMain's main() with a QGuiApplication around it: the protocol's fonts need one.
int main(int argc, char** argv) {
  // Must precede the QGuiApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  format::SetFormatSettings(format::RussianSettings());
  benchmark::Initialize(&argc, argv);
  bench::FigureReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintFigures();
  return 0;
}
