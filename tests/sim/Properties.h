// SPDX-License-Identifier: GPL-3.0-or-later
// The properties every run of a scenario must keep, checked on what the run left (SimRun.h):
//   data      never a pass or "пригоден" without the stage's full data on the wire and in the
//             record (121 zero-time frames; two changes of the counter), and no correction or
//             pulse weight reported written that the meter does not hold
//   agree     the transcript's result line, the record, the protocol's conclusion and the
//             registry upload say the same
//   release   every meter opened is released on every way out: its trace ends with the line
//             lowered and the port closed, and the meter sleeps
//   records   every run started has exactly one record (none when its loss was reported), the
//             spool is empty once written, the chain verifies
//   wire      a meter with no fault goes on the wire exactly, to the microsecond, as its run
//             alone does (no other meter, no records)
//   liveness  every run ends within its stage limit (and the time to cancel); the runtime saw no
//             thread run while its clock waited (else the process has ended with the report)
// Pure functions; any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/Scenario.h"
#include "sim/SimRun.h"

namespace sim {

struct Violation {
  std::string property;  // "data", "agree", ...
  std::string text;      // one line: the port and what was found
};

// `alone(i)` runs meter i of the scenario alone (Alone(), without records) and gives its outcome;
// called only for healthy meters.
std::vector<Violation> CheckProperties(const Scenario& scenario, const Outcome& outcome,
                                       const std::function<Outcome(std::size_t)>& alone);

// The wire trace up to the end of the run: its lines up to and with the first "close".
std::string RunPart(const std::string& trace);

}  // namespace sim
