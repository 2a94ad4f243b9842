// SPDX-License-Identifier: GPL-3.0-or-later
// The run the signal tests interrupt: zrpov --headless --simulate in real time, in the test's
// scratch folder (a test::ScratchDir, which keeps its records and settings there too), its
// transcript in out.txt (or on a pipe the test holds), its errors in err.txt and its trace in
// wire.txt.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Child.h"
#include "support/ScratchDir.h"
#include "system/RecordLines.h"

namespace signal_test {

using Clock = std::chrono::steady_clock;

// Starts the run in the current directory. With `out_to_pipe` its standard output is a pipe that
// nobody reads until the test closes it (Child::CloseOut).
inline test::Child StartRun(bool out_to_pipe = false) {
  return test::Child({ZRPOV_BINARY, "--headless", "--simulate", "--trace=wire.txt"},
                     {.out_file = out_to_pipe ? "" : "out.txt", .err_file = "err.txt"});
}

// A file of the run, as it stands.
inline std::string Read(const char* name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Trace() {
  return Read("wire.txt");
}

// Polls the trace (or the transcript) until it holds `text`; false after `limit`.
inline bool AwaitTrace(const std::string& text, std::chrono::seconds limit,
                       const char* file = "wire.txt") {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (Read(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The texts of the trace's last `n` lines, without their times.
inline std::vector<std::string> LastTexts(const std::string& trace, std::size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(11));
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

}  // namespace signal_test
