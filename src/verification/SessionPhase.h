// SPDX-License-Identifier: GPL-3.0-or-later
// What a meter session is doing, as a value: the phase of its run or write, when it began, and
// how long it and what follows it take on a healthy meter. Views estimate the time left from it
// and drivers decide what to press; nobody needs to read the operations list for that. Plain
// data; any thread.
#pragma once

#include <cstdint>

#include "platform/rt/Runtime.h"

namespace verification {

enum class Phase : std::uint8_t {
  Idle,                // no run, no write
  LinkCheck,           // "Поверка": wake-up, the 22 reads, the release
  ZeroStage,           // the zero-time stage, from its launch to its release
  TimeStage,           // the time-measurement stage, from its launch to its release
  WritingCorrection,   // "Коррекция"
  WritingPulseWeight,  // "Запись"
};
// "idle", "link-check", "zero-stage", "time-stage", "writing-correction", "writing-pulse-weight".
const char* PhaseName(Phase phase);

// How long a phase takes on a meter that answers: the link's fixed pauses, the zero-time stage's
// 121 ticks, the nominal 360 s between two counter changes with the wait for the first one. 0
// for Idle.
rt::Micros NominalLength(Phase phase);

struct PhaseReport {
  Phase phase = Phase::Idle;
  rt::Micros since = 0;      // runtime clock when the phase began
  rt::Micros nominal = 0;    // NominalLength(phase)
  rt::Micros following = 0;  // the nominal length of the stages chosen to follow it in this run

  // Nominal time until the run or write ends, at runtime instant `now`; never below 0.
  rt::Micros Left(rt::Micros now) const;
  bool operator==(const PhaseReport&) const = default;
};

}  // namespace verification
