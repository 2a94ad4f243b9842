// SPDX-License-Identifier: GPL-3.0-or-later
// Runs seeds of the simulation and checks every run's properties.
//
// RunSeeds: seeds from..from+count-1 on `jobs` worker processes (every core by default), each
// forked from this one before anything else starts, so that every worker has the process-wide
// things a run uses (the window's form, the serial backend, the working directory, the settings'
// folder) to itself, and runs its seeds one after another in-process. A violation, and a run that
// ended its worker or hung, is printed with the seed and the one-line command that replays it.
// Returns the number of seeds that failed. Main thread; call before any thread or Qt object
// exists.
//
// ReplaySeed: one seed in this process: prints the scenario, with `transcript` the run's
// transcript and with `trace` each port's wire trace (the same bytes on every replay), and the
// violations. Returns their number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

struct RunnerOptions {
  std::uint64_t from = 1;
  std::uint64_t count = 1;
  int jobs = 0;  // 0: every core
  bool transcript = false, trace = false;
  std::string program = "zrpov-sim";  // as the replay command names it
  int hang_seconds = 60;              // wall time after which a seed's run counts as hung
  bool stop_at_first = false;         // end the workers once a seed has violated a property
  bool threads = false;               // virtual time on OS threads rather than fibers
};

int RunSeeds(const RunnerOptions& options, int& argc, char** argv, std::FILE* out);
int ReplaySeed(std::uint64_t seed, const RunnerOptions& options, int& argc, char** argv,
               std::FILE* out);

// The properties' violations of one seed, in this process (PrepareProcess done): "PROPERTY: text"
// lines.
// `summary` (may be null) gets a line per port: its result line, its records and their
// conclusions, and what the records' notices said.
std::vector<std::string> CheckSeed(std::uint64_t seed, const std::string& folder,
                                   std::string* transcript = nullptr, std::string* traces = nullptr,
                                   std::string* summary = nullptr);

}  // namespace sim
