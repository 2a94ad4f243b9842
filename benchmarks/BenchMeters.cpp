// SPDX-License-Identifier: GPL-3.0-or-later
// The bench's figures:
//   bench8_wall_seconds  wall time of eight full verifications at once (link check, zero-time
//                        stage, time stage, closing) of healthy simulated meters, virtual time
//                        (on fibers; bench8_wall_seconds_threads the same on OS threads)
//   bench4_cpu_percent   the program's CPU, in percent of one core, while four meters stream
//                        their zero-time frames for 60 s: zrpov --headless --ports on four
//                        zrpov-meter processes, each behind its own pty, in real time (about
//                        85 s in all)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/FigureMain.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "shell/app/Simulation.h"
#include "shell/headless/BenchHeadless.h"
#include "support/Child.h"
#include "support/ScratchDir.h"

namespace {

void EightAtOnce(benchmark::State& state, rt::SimRuntime::Handover handover, const char* figure) {
  test::ScratchDir scratch;
  std::FILE* sink = std::fopen("/dev/null", "w");
  double wall = 0;
  int runs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      rt::SimRuntime::Options runtime_options;
      runtime_options.handover = handover;
      rt::SimRuntime runtime(runtime_options);
      serial::SimBackend backend;
      std::string error;
      AttachSimulatedMeters(backend, "", error);
      serial::SetBackend(&backend);
      std::vector<BenchPort> ports;
      for (int n = 1; n <= 8; ++n) ports.push_back({"COM" + std::to_string(n), n});
      Options options;
      options.headless = options.simulate = options.fast = true;
      const int no_signal = 0;
      if (RunBenchHeadless(ports, options, nullptr, sink, no_signal) != 0)
        state.SkipWithError("a meter did not pass");
      serial::SetBackend(nullptr);
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  std::fclose(sink);
  state.counters[figure] = wall / runs;
}
BENCHMARK_CAPTURE(EightAtOnce, Fibers, rt::SimRuntime::Handover::Fibers,
                  "figure:bench8_wall_seconds")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(EightAtOnce, Threads, rt::SimRuntime::Handover::Threads,
                  "figure:bench8_wall_seconds_threads")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void FourStreamingCpu(benchmark::State& state) {
  test::ScratchDir scratch;
  for (auto _ : state) {
    std::vector<std::unique_ptr<test::Child>> meters;
    std::string ports;
    for (int i = 0; i < 4; ++i) {
      meters.push_back(
          std::make_unique<test::Child>(std::vector<std::string>{ZRPOV_METER_PROGRAM, "--pty"}));
      const std::string path = meters.back()->FirstLine();
      if (path.empty()) return state.SkipWithError("zrpov-meter gave no pty");
      ports += (ports.empty() ? "" : ",") + path;
    }
    const std::string last = ports.substr(ports.rfind(',') + 1);
    test::Child zrpov({ZRPOV_PROGRAM, "--headless", "--stages=zero", "--ports=" + ports});
    // Every meter streams once the last one's stage has counted its first tick; 60 ticks on.
    auto at = [&](int tick) {
      const std::string wanted = last + " progress: " + std::to_string(tick) + "/120";
      return zrpov.WaitForLine(
          [&](const std::string& l) { return l.find(wanted) != std::string::npos; },
          std::chrono::seconds(90));
    };
    if (!at(1)) return state.SkipWithError("the stage did not start");
    const double cpu_start = zrpov.CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!at(61)) return state.SkipWithError("the stage stopped");
    const double cpu = zrpov.CpuSeconds() - cpu_start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["figure:bench4_cpu_percent"] = 100 * cpu / wall;
    zrpov.Stop(SIGTERM, std::chrono::seconds(30));
  }
}
BENCHMARK(FourStreamingCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

ZRPOV_BENCH_MAIN()
