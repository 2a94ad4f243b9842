// SPDX-License-Identifier: GPL-3.0-or-later
// Runs another program to its end, as a Child: its exit status and everything it wrote.
#pragma once

#include <string>
#include <vector>

#include "support/Child.h"

namespace test {

struct ProgramOutcome {
  bool started = false;    // false: the program could not be run at all (not found, say)
  int status = -1;         // its exit status; -1 when it did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // it was still running at the time limit, and was killed
  std::string out;         // what it wrote to standard output, unless options sent that elsewhere
  std::string err;
};

// Runs `argv` as Child does with `options`, and blocks until it has ended, or until `limit`
// (then it is killed).
inline ProgramOutcome RunProgram(const std::vector<std::string>& argv,
                                 const ChildOptions& options = {},
                                 Child::Limit limit = Child::kNoLimit) {
  Child child(argv, options);
  ProgramOutcome o;
  o.started = child.Started();
  o.status = child.Wait(limit);
  o.signal = child.EndSignal();
  o.timed_out = child.TimedOut();
  o.out = child.Out();
  o.err = child.Err();
  return o;
}

}  // namespace test
