// SPDX-License-Identifier: GPL-3.0-or-later
// The main() of every benchmark binary: runs the benchmarks, then prints each counter whose name
// starts with "figure:" as a line `figure <name> <value>` (benchmarks/run gathers these lines
// last).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {

class FigureReporter : public benchmark::ConsoleReporter {
 public:
  // Without colour: the console reporter ends each table with a colour reset, which would land
  // at the start of the first figure line and hide it from `grep '^figure '`.
  FigureReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      for (const auto& [name, counter] : run.counters)
        if (name.rfind("figure:", 0) == 0) figures_[name.substr(7)] = counter.value;
  }
  void PrintFigures() const {
    for (const auto& [name, value] : figures_) std::printf("figure %s %.3f\n", name.c_str(), value);
  }

 private:
  std::map<std::string, double> figures_;
};

}  // namespace bench

#define ZRPOV_BENCH_MAIN()                        \
  int main(int argc, char** argv) {               \
    benchmark::Initialize(&argc, argv);           \
    bench::FigureReporter reporter;               \
    benchmark::RunSpecifiedBenchmarks(&reporter); \
    benchmark::Shutdown();                        \
    reporter.PrintFigures();                      \
    return 0;                                     \
  }
