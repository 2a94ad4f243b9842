// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov-sim: the seeded simulation of the program's runs.
//   zrpov-sim --seeds=N [--from=S] [--jobs=J] [--first]
//                        seeds S..S+N-1 (S: 1) on J workers (every core); --first stops at the
//                        first seed that violates a property
//   zrpov-sim --seed=S [--transcript] [--trace] one seed, in this process, with what it did
// Exit status 0 when no seed violated a property, 1 when one did, 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/Runner.h"

namespace {

bool Number(const char* arg, const char* name, std::uint64_t& value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  char* end = nullptr;
  value = std::strtoull(arg + n, &end, 10);
  return end != arg + n && *end == '\0';
}

int Usage() {
  std::fputs(
      "usage: zrpov-sim --seeds=N [--from=S] [--jobs=J] [--first]\n"
      "       zrpov-sim --seed=S [--transcript] [--trace]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sim::RunnerOptions options;
  options.program = argv[0];
  std::uint64_t seeds = 0, seed = 0, jobs = 0;
  bool one = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (Number(a, "--seeds=", seeds) || Number(a, "--from=", options.from) ||
        Number(a, "--jobs=", jobs))
      continue;
    if (Number(a, "--seed=", seed)) {
      one = true;
    } else if (std::strcmp(a, "--transcript") == 0) {
      options.transcript = true;
    } else if (std::strcmp(a, "--trace") == 0) {
      options.trace = true;
    } else if (std::strcmp(a, "--first") == 0) {
      options.stop_at_first = true;
    } else {
      return Usage();
    }
  }
  options.jobs = static_cast<int>(jobs);
  static int qt_argc = 1;  // Qt keeps a reference to it until the process ends
  if (one) return sim::ReplaySeed(seed, options, qt_argc, argv, stdout) == 0 ? 0 : 1;
  if (seeds == 0) return Usage();
  options.count = seeds;
  return sim::RunSeeds(options, qt_argc, argv, stdout) == 0 ? 0 : 1;
}
