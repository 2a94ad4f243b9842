// SPDX-License-Identifier: GPL-3.0-or-later
// The wall time of a complete headless verification (link check, zero-time stage, time stage,
// closing) of the default simulated meter in virtual time: full_run_wall_seconds with the
// simulated runtime's fibers, full_run_wall_seconds_threads with its OS threads, side by side.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "benchmarks/FigureMain.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/Application.h"
#include "shell/app/Simulation.h"
#include "shell/headless/Headless.h"

namespace {

void FullRun(benchmark::State& state, rt::SimRuntime::Handover handover, const char* figure) {
  double wall = 0;
  int runs = 0;
  std::FILE* sink = std::fopen("/dev/null", "w");
  // The window keeps its port choice ("COMData") in the working directory: use a scratch one.
  std::string dir = (std::filesystem::temp_directory_path() / "zrpov-bench-XXXXXX").string();
  ::mkdtemp(dir.data());
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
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
      ui::TranscriptFrontEnd front_end(
          sink, {{"ListBox1", "log"}, {"ListBox2", "data"}, {"ListBox3", "pulses"}});
      ui::TApplication application;
      application.SetFrontEnd(&front_end);
      application.CreateForm(Form1);
      Options options;
      options.headless = options.simulate = options.fast = true;
      const int no_signal = 0;
      int status = RunHeadless(*Form1, front_end, options, no_signal);
      if (status != 0) state.SkipWithError("the run did not pass");
      serial::SetBackend(nullptr);
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  }
  std::fclose(sink);
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  state.counters[figure] = wall / runs;
}
BENCHMARK_CAPTURE(FullRun, Fibers, rt::SimRuntime::Handover::Fibers, "figure:full_run_wall_seconds")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(FullRun, Threads, rt::SimRuntime::Handover::Threads,
                  "figure:full_run_wall_seconds_threads")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

ZRPOV_BENCH_MAIN()
