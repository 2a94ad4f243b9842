// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/SessionPhase.h"

#include <algorithm>

#include "link/MeterMemory.h"
#include "link/ServiceLink.h"
#include "verification/StageMath.h"

namespace verification {
namespace {

// The zero-time stage ends on its 121st one-second tick.
constexpr rt::Micros kZeroTicks = rt::Ms(1000) * kZeroStageTicks;
// The time stage waits for the counter's first change (a healthy meter steps it about 2.5 s after
// the end byte), times the nominal interval to the second change, and ends on the next 500 ms
// tick.
constexpr rt::Micros kFirstCounterChange = rt::Ms(2500);
constexpr rt::Micros kInterval = rt::Sec(static_cast<std::int64_t>(kNominalInterval));
constexpr rt::Micros kClosingTick = rt::Ms(500);

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::Idle:
      return "idle";
    case Phase::LinkCheck:
      return "link-check";
    case Phase::ZeroStage:
      return "zero-stage";
    case Phase::TimeStage:
      return "time-stage";
    case Phase::WritingCorrection:
      return "writing-correction";
    case Phase::WritingPulseWeight:
      return "writing-pulse-weight";
  }
  return "";
}

rt::Micros NominalLength(Phase phase) {
  using L = ServiceLink;
  switch (phase) {
    case Phase::Idle:
      return 0;
    case Phase::LinkCheck:
      return L::kOpenLinkTime + kDeviceRecordReads * L::kReadTime + L::kCloseLinkTime;
    case Phase::ZeroStage:
      return L::kOpenLinkTime + L::kReadTime + L::kWriteTime + kZeroTicks + L::kCloseLinkTime;
    case Phase::TimeStage:
      return L::kOpenLinkTime + L::kWriteTime + kFirstCounterChange + kInterval + kClosingTick +
             L::kCloseLinkTime;
    case Phase::WritingCorrection:
    case Phase::WritingPulseWeight:
      return L::kOpenLinkTime + L::kWriteTime + L::kCloseLinkTime;
  }
  return 0;
}

rt::Micros PhaseReport::Left(rt::Micros now) const {
  if (phase == Phase::Idle) return 0;
  return std::max<rt::Micros>(0, since + nominal + following - now);
}

}  // namespace verification
