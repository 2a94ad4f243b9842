// SPDX-License-Identifier: GPL-3.0-or-later
// The time-measurement stage: the meter streams its 3-byte counter; the PC clock is read at the
// first two changes of the counter, and the elapsed time is compared with the nominal 360 s
// (tolerance ±1 %).
#include "platform/format/FloatToStr.h"
#include "platform/rt/Runtime.h"
#include "resources/Texts.h"
#include "verification/MeterSession.h"
#include "verification/StageMath.h"

namespace verification {

// Drops back to 0 at midnight, which is why ReadTimeFrame() takes a monotonic reading beside it.
double ClockSeconds() {
  rt::TimeOfDay t = rt::LocalTime();
  return t.Hundredths * 0.01 + t.Sec + t.Min * 60 + t.Hour * 3600;
}

// Entered straight from the link check or after the zero-time stage; from here on frames go to
// ReadTimeFrame() and ticks wait for FTimeStageDone.
void MeterSession::StartTimeStage() {
  FTimeStageActive = true;
  FTimeStageDone = false;
  FZeroStageActive = false;
  EnterPhase(Phase::TimeStage);
  LogOperation(texts::kStepTimeStage);
  // Started before the port is opened: FailTimeStage() only marks the stage done, and it takes a
  // tick to reach FinishTimeStage() and end the run.
  Timer1->SetEnabled(true);
  Timer1->SetInterval(500);
  OpenLinkShowingStatus();
  FCounterChanges = 0;
  FReferencePending = true;
  FTimeProgress = 0;
  if (!CommPort1->Open()) {
    FailTimeStage(texts::kPortNotOpen);
    return;
  }
  link_->StartStream(kModeTimeStream);
  SetStatus(texts::kStatusWaitInterval);
  events_.ProgressMax(360);
  rt::Sleep(500);
  CommPort1->FlushInBuffer();
}

void MeterSession::ReadTimeFrame() {
  // Both clocks are read before the block and the pause below, so they time the same moment, close
  // to the frame's arrival.
  const double clock = ClockSeconds();
  const rt::Micros monotonic = rt::Now();
  CommPort1->GetBlock(reinterpret_cast<char*>(FRxBuffer), 3);
  const std::uint32_t counter = CounterFrameValue(FRxBuffer);
  record_.time.frames.push_back(CounterFrame{counter, clock});
  // The first frame only sets the reference, as the counter may have held its value for some time.
  // With counters 7, 7, 8, 8, 9 the interval runs from the first 8 to the first 9.
  if (FReferencePending) {
    FLastCounter = counter;
    FReferencePending = false;
  }
  if (counter != FLastCounter) {
    FLastCounter = counter;
    ++FCounterChanges;
    record_.time.counter_changes = FCounterChanges;
    if (FCounterChanges == 1) {
      FIntervalStart = clock;
      FIntervalStartMicros = monotonic;
      record_.time.interval_start = clock;
      events_.Status(texts::kStatusMeasuring, true);
      FTimeProgress = 0;
      events_.ProgressMax(360);
    }
    if (FCounterChanges == 2) {
      bool monotonic_used = false;
      const double elapsed = ElapsedSeconds(
          FIntervalStart, clock, static_cast<double>(monotonic - FIntervalStartMicros) / 1e6,
          &monotonic_used);
      const double x = TimeErrorPercent(elapsed);
      record_.time.interval_end = clock;
      record_.time.elapsed = elapsed;
      record_.time.monotonic_used = monotonic_used;
      record_.time.error_percent = x;
      record_.time.evaluated = true;
      const std::string result = texts::Leader() + texts::kErrorIs +
                                 format::FloatToStrF(x, format::ffFixed, 5, 3) + texts::kPercent;
      // Once for the two lines: the selection rests on the result line.
      if (TimeErrorAcceptable(x)) {
        events_.LogResult(result, texts::Leader() + texts::kErrorAcceptable);
        SetVerdict(Stage::Time, Verdict::Passed);
      } else {
        events_.LogResult(result, texts::Leader() + texts::kErrorExceeds);
        SetVerdict(Stage::Time, Verdict::Failed);
      }
      SetStatus("");
      events_.ProgressPosition(0);
      // Keeps CommPort1DataReceived() from passing on more frames; the next tick closes the link.
      FTimeStageDone = true;
      return;
    }
  }
  // Advances once per frame handled, not per second.
  events_.ProgressPosition(FTimeProgress);
  ++FTimeProgress;
  // What arrives during the pause is dropped, so the next block is built from later bytes.
  rt::Sleep(400);
  CommPort1->FlushInBuffer();
}

void MeterSession::FailTimeStage(const char* failure) {
  LogOperation(texts::Leader() + failure);
  SetVerdict(Stage::Time, Verdict::Failed);
  SetStatus("");
  events_.ProgressPosition(0);
  FTimeStageDone = true;
}

void MeterSession::FinishTimeStage() {
  // A zero interval makes RunIdle() true, so Timer1Timer() calls RunEnded() in this same tick.
  Timer1->SetInterval(0);
  CloseLinkShowingStatus();
  // Set by the zero-time stage, which does not offer the button itself when this stage follows.
  if (FCorrectionNeeded) SetButton(SessionButton::Correction, true);
}

}  // namespace verification
