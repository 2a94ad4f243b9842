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

verification::VerificationRecord FullRun() {
  verification::VerificationRecord r;
  r.zero_stage_chosen = r.time_stage_chosen = true;
  r.device_read = true;
  r.device = MeterMemory::FromRaw(
      {0x87, 0,    0,    0x03, 0xE8, 0x00, 0xBC, 0x61, 0x4E, 24, 3, 15, kLinkCheckValue,
       0,    0x40, 0xE2, 0x01, 0x00, 0xD2, 0x04, 0x00, 10});
  r.link = Verdict::Passed;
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
  for (double s = 0; s <= 371; s += 0.5) {
    if (s == 10 || s == 371) ++counter;
    r.time.frames.push_back({counter, 36000 + s});
  }
  r.time.counter_changes = 2;
  r.time.elapsed = 361;
  r.time.error_percent = verification::TimeErrorPercent(361);
  r.time.evaluated = true;
  r.time.verdict = Verdict::Passed;
  return r;
}

records::ProtocolData Data() {
  records::ProtocolData d;
  d.record_id = 1;
  d.started = {1714978800000, 10800};
  d.ended = records::WallTime{1714979605000, 10800};
  d.organisation = "ООО «Метрологическая лаборатория»";
  d.verifier = "Иванова Мария Петровна";
  d.owner = "АО «Водоканал»";
  d.kind = records::ProtocolKind::Primary;
  d.methodology = "МП 208-001-2024";
  d.means = {"Часы ПК"};
  d.temperature_c = 21.5;
  d.pressure_kpa = 99.8;
  d.humidity_percent = 45;
  d.program_version = "bench";
  return d;
}

double SecondsToWrite(const verification::VerificationRecord& record,
                      const records::ProtocolData& data, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  if (!records::WriteProtocolPdf(record, data, path)) std::fprintf(stderr, "not written\n");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProtocolWithCharts(benchmark::State& state) {
  const verification::VerificationRecord record = FullRun();
  const records::ProtocolData data = Data();
  test::TempFolder folder;
  static double first = -1;
  if (first < 0) first = SecondsToWrite(record, data, folder.File("protocol.pdf"));
  double seconds = 0;
  for (auto _ : state) seconds += SecondsToWrite(record, data, folder.File("protocol.pdf"));
  state.counters["figure:protocol_pdf_seconds"] = seconds / static_cast<double>(state.iterations());
  state.counters["figure:protocol_pdf_first_seconds"] = first;
}
BENCHMARK(ProtocolWithCharts)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// FigureMain's main() with a QGuiApplication around it: the protocol's fonts need one.
int main(int argc, char** argv) {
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
