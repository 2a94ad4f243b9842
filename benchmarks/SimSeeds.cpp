// SPDX-License-Identifier: GPL-3.0-or-later
// The seeded simulation's soak: seeds of drawn scenarios run and their properties checked, on
// worker processes on every core (tests/sim):
//   sim_seeds_per_second          2,000 seeds from 1,000,001, virtual time on fibers
//   sim_seeds_per_second_threads  200 of them with the runtime's OS threads, side by side
// A seed that violates a property fails the benchmark; the seeds are far from those of the CI
// step, so that the soak looks where CI does not.
#include <chrono>
#include <cstdio>

#include "benchmarks/FigureMain.h"
#include "sim/Runner.h"

namespace {

void Seeds(benchmark::State& state, bool threads, int count, const char* figure) {
  static char name[] = "bench_sim_seeds";
  static char* argv[] = {name, nullptr};
  int argc = 1;
  for (auto _ : state) {
    sim::RunnerOptions options;
    options.from = 1000001;
    options.count = static_cast<std::uint64_t>(count);
    options.threads = threads;
    std::FILE* report = std::fopen("/dev/null", "w");
    const auto start = std::chrono::steady_clock::now();
    const int failed = sim::RunSeeds(options, argc, argv, report);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(report);
    if (failed != 0) state.SkipWithError("a seed violated a property: run zrpov-sim on them");
    state.counters[figure] = count / wall;
  }
}
BENCHMARK_CAPTURE(Seeds, Fibers, false, 2000, "figure:sim_seeds_per_second")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Seeds, Threads, true, 200, "figure:sim_seeds_per_second_threads")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

ZRPOV_BENCH_MAIN()
