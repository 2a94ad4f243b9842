// SPDX-License-Identifier: GPL-3.0-or-later
// A scenario of the seeded simulation: everything one run of the program meets, drawn from one
// seed. The meters (one, or a bench of up to eight) with profiles drawn from the meter's fault
// space and lines unplugged at drawn moments; the technician's actions (the stage choice, the
// range option, "Отмена", "Коррекция" with a re-measurement, "Запись" with a drawn weight, closing
// the program); the local clock at the start (also just before midnight); and the faults of the
// records' database. The same seed always draws the same scenario. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/MeterProfile.h"
#include "platform/rt/Runtime.h"
#include "shell/options/CommandLine.h"

namespace sim {

struct MeterPlan {
  int port = 1;      // COM number
  std::string kind;  // what was drawn, in a few words ("zero error outside the limits")
  meter::MeterProfile profile;
  // The line is unplugged at this virtual instant after the start, and plugged back at the next.
  std::optional<rt::Micros> unplug_at, plug_at;
  // Nothing the meter does depends on timing faults: its run must go on the wire exactly as the
  // same meter's run alone does.
  bool Healthy() const;
};

// What the records' database does to its writes: a window of write transactions (counted from 1
// in the order they take the database's write lock) meets the fault.
struct DatabaseFault {
  enum class Kind { None, Locked, Full, Away };
  Kind kind = Kind::None;
  int from = 0;   // the first write attempt that meets it
  int count = 0;  // how many; 0: every one from `from` on, until the run's records are finished
};
const char* DatabaseFaultName(DatabaseFault::Kind kind);

// A press of the technician's beyond what the options ask for, given only while the port's run
// is under way: a second "Поверка" (the session must drop it), a second or early "Отмена", an
// early "Коррекция".
struct Press {
  enum class Button { Verify, Cancel, Correction };
  rt::Micros at = 0;
  Button button = Button::Verify;
  int port = 1;
};
const char* ButtonName(Press::Button button);

struct Scenario {
  std::uint64_t seed = 0;
  bool classic = true;  // the window's headless run (one meter on COM1), else the headless bench
  std::vector<MeterPlan> meters;
  // The technician's choices: --stages, the range option, --cancel-after, --write-correction,
  // --recheck, --write-pulse-weight, --stage-limit, --clock-start, as the command line gives them.
  Options options;
  std::vector<Press> presses;
  std::optional<rt::Micros> close_at;  // the program is told to close (a signal) at this instant
  DatabaseFault database;

  // Several lines saying what was drawn.
  std::string Text() const;
};

Scenario DrawScenario(std::uint64_t seed);

// The options of a run alone of meter `index` of `scenario`, with no database fault and no other
// meter: the run its healthy meters are compared with.
Scenario Alone(const Scenario& scenario, std::size_t index);

}  // namespace sim
