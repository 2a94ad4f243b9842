// SPDX-License-Identifier: GPL-3.0-or-later
// The headless bench: the meters on several ports verified at once, each by a session of its
// own, with no window. Every visible change of a panel becomes a transcript line that carries
// its port,
//   [SSSS.SSS] PORT KIND: TEXT
// (KIND as BenchPanelListener names them), and each port ends with one line
//   PORT result: link=R zero=R time=R[ lost| cancelled]
// The run presses "Поверка" on every port at once, waits until every run has ended (pressing
// "Отмена" at --cancel-after, and for a run still going at the stage limit), performs the
// requested writes on every port, releases every meter, and prints the result lines in the
// order the ports were named. Main thread only; the runtime and the serial backend are set up.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shell/options/CommandLine.h"

class Bench;
class LossWatch;

struct BenchPort {
  std::string name;  // as the transcript shows it: "COM2", or the device path given
  int number = 0;    // as the serial backend opens it
};

// Returns the exit status: 0 when every meter passed (no verdict failed, no run cancelled, no
// meter lost), else 1; after `interrupt` (a signal number set from the loop's thread) 128 + it.
// `watch` (may be null) is the backend in front of the ports: a meter whose device goes away is
// marked lost. When a line could not be written to `out`, `on_write_error` (may be null) hears
// of the first failure's errno at once (EPIPE: the reader has gone), the result lines also go to
// standard error after a line that says so, and the status is kExitWriteFailed unless a signal
// came. `on_bench` (may be null) is given the bench before its panels are added (to keep their
// records); the bench is gone when this returns.
int RunBenchHeadless(const std::vector<BenchPort>& ports, const Options& options, LossWatch* watch,
                     std::FILE* out, const int& interrupt,
                     const std::function<void(int error)>& on_write_error = nullptr,
                     const std::function<void(Bench&)>& on_bench = nullptr);
