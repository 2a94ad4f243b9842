// SPDX-License-Identifier: GPL-3.0-or-later
// The zero-time stage: the meter streams 7-byte frames; 121 ticks of one second sum their
// differences; the mean, less the correction the meter already applies, is the error in ns
// (tolerance ±1 ns); the proposed correction is written with "Коррекция".
#include "platform/format/FloatToStr.h"
#include "platform/rt/Runtime.h"
#include "resources/Texts.h"
#include "verification/MeterSession.h"
#include "verification/StageMath.h"

namespace verification {

void MeterSession::StartZeroTimeStage() {
  FZeroStageActive = true;
  FTimeStageActive = false;
  EnterPhase(Phase::ZeroStage);
  LogOperation(texts::kStepZeroStage);
  events_.ProgressMax(120);
  OpenLinkShowingStatus();
  if (!CommPort1->Open()) {
    // The meter answered the link check a moment ago: its port is gone or taken.
    FinishZeroTimeStage(texts::kPortNotOpen);
    return;
  }
  ZeroCorrection = link_->ReadSetting(settings::kZeroCorrection).value;
  record_.zero.correction_read = static_cast<std::uint8_t>(ZeroCorrection);
  link_->StartStream(kModeZeroTimeStream);
  FZeroSum = 0;
  FZeroFrames = 0;
  Timer1->SetEnabled(true);
  Timer1->SetInterval(1000);
  SetStatus("");
  FZeroTick = 1;
  rt::Sleep(500);
  CommPort1->FlushInBuffer();
  FCapturing = true;
  FSumStarted = false;
}

void MeterSession::ReadZeroTimeFrame() {
  CommPort1->GetBlock(reinterpret_cast<char*>(FRxBuffer), 7);
  const std::int32_t d = ZeroFrameDifference(FRxBuffer);
  FZeroSum = FSumStarted ? AddWrapping(FZeroSum, d) : d;
  FSumStarted = true;
  ++FZeroFrames;
  record_.zero.differences.push_back(d);
  record_.zero.sum = FZeroSum;
  rt::Sleep(400);
  CommPort1->FlushInBuffer();
}

void MeterSession::ZeroTimeTick() {
  events_.ProgressPosition(FZeroTick);
  record_.zero.ticks = FZeroTick;
  if (CommPort1->DeviceLost())
    FinishZeroTimeStage(texts::kLinkLost);
  else if (FZeroTick > 120)
    FinishZeroTimeStage();
  ++FZeroTick;
}

// A stage that failed (`failure`), or took fewer frames than its ticks, has no result: it fails
// and proposes nothing.
void MeterSession::FinishZeroTimeStage(const char* failure) {
  Timer1->SetInterval(0);
  events_.ProgressPosition(0);
  const bool extended = extended_checked_.load();
  const bool time_stage_follows = !rechecking_ && time_checked_.load();
  record_.zero.extended_range = extended;
  if (!rechecking_) record_.time_stage_chosen = time_stage_follows;

  if (failure != nullptr || FZeroFrames < kZeroStageTicks) {
    if (failure != nullptr) {
      LogOperation(texts::Leader() + failure);
    } else if (FZeroFrames == 0) {
      LogOperation(texts::Leader() + texts::kNoFrames);
    } else {
      // A meter that stopped streaming: the mean of what came is no measurement.
      record_.zero.error_ns = PartialZeroTimeError(FZeroSum, FZeroFrames, ZeroCorrection, extended);
      LogOperation(texts::Leader() + texts::kFramesMissing + std::to_string(FZeroFrames) +
                   texts::kOf + std::to_string(kZeroStageTicks));
      LogOperation(texts::Leader() + texts::kPartialMean +
                   format::FloatToStrF(record_.zero.error_ns, format::ffFixed, 4, 2) +
                   texts::kNanoseconds + texts::kForInformation);
    }
    SetVerdict(Stage::Zero, Verdict::Failed);
    FCorrectionNeeded = false;
    SetButton(SessionButton::Correction, false);
    events_.CorrectionLabel(texts::kLabelNoData);
    SetStatus("");
  } else {
    const ZeroTimeEvaluation e = EvaluateZeroTime(FZeroSum, ZeroCorrection, extended);
    record_.zero.evaluated = true;
    record_.zero.error_ns = e.error_ns;
    record_.zero.proposed_value = e.proposed;
    record_.zero.correction_possible = e.correction_possible;
    record_.zero.correction_proposed = e.proposed_code;
    LogOperation(texts::Leader() + texts::kErrorIs +
                 format::FloatToStrF(e.error_ns, format::ffFixed, 4, 2) + texts::kNanoseconds);
    bool possible_now = false;
    if (e.acceptable) {
      LogOperation(texts::Leader() + texts::kErrorAcceptable);
      SetVerdict(Stage::Zero, Verdict::Passed);
      FCorrectionNeeded = false;
      possible_now = true;
      events_.CorrectionLabel(texts::kLabelNotNeeded);
    } else {
      LogOperation(texts::Leader() + texts::kErrorExceeds);
      SetVerdict(Stage::Zero, Verdict::Failed);
      FCorrectionNeeded = true;
      events_.CorrectionLabel(texts::kLabelNeeded);
    }
    if (!e.correction_possible) {
      events_.Beep();
      SetStatus(texts::kStatusImpossible);
      events_.CorrectionLabel(texts::kLabelImpossible);
      FCorrectionNeeded = false;
      possible_now = false;
      SetButton(SessionButton::Correction, false);
    } else {
      SetStatus("");
    }
    ZeroCorrection = e.proposed_code;
    // "Коррекция" waits for the end of the run when the time stage follows: writing it would
    // release the meter and stop the time stream.
    if (possible_now) {
      if (time_stage_follows)
        FCorrectionDeferred = true;
      else
        SetButton(SessionButton::Correction, true);
    }
  }
  FZeroStageActive = false;
  FCapturing = false;
  CloseLinkShowingStatus();
  // A needed correction is offered when the time stage has ended normally (FinishTimeStage); a
  // cancel leaves "Коррекция" as it is.
  if (time_stage_follows) {
    StartTimeStage();
  } else if (FCorrectionNeeded) {
    SetButton(SessionButton::Correction, true);
  }
}

void MeterSession::Button3Click() {
  if (!ButtonEnabled(SessionButton::Correction)) return;
  ButtonStates after = HoldButtons();
  const WriteOutcome outcome =
      WriteToMeter(settings::kZeroCorrection, static_cast<int>(ZeroCorrection & 0xFF));
  // Nothing (or not all) went out: "Коррекция" stays available for another try.
  if (outcome == WriteOutcome::Written)
    after[static_cast<std::size_t>(SessionButton::Correction)] = false;
  RestoreButtons(after);
  if (outcome != WriteOutcome::Written) {
    LogOperation(outcome == WriteOutcome::LinkLost ? texts::kCorrectionLinkLost
                                                   : texts::kCorrectionNotWritten);
    return;
  }
  LogOperation(texts::kCorrectionWritten);
  events_.CorrectionLabel(texts::kLabelDone);
  record_.zero.correction_written = true;
  // The byte the meter already held adjusts nothing: the stage's verdict stays.
  if (!record_.zero.CorrectionUnchanged()) SetVerdict(Stage::Zero, Verdict::Corrected);
  if (!run_in_progress_) events_.RecordChanged(record_);
}

void MeterSession::RecheckZeroTime() {
  if (closed_ || !RunIdle() || rechecking_ || !record_.zero.correction_written) return;
  rechecking_ = true;
  recheck_cancelled_ = false;
  zero_before_ = record_.zero;
  record_.zero = ZeroTimeResult{};
  CancelRequested = false;
  SetButton(SessionButton::Verify, false);
  SetButton(SessionButton::Correction, false);
  events_.StageVerdict(Stage::Zero, Verdict::NotRun);
  // A port that does not open ends the stage at once; the command's AfterHandler then finishes
  // the re-measurement.
  StartZeroTimeStage();
}

// The re-measurement's result goes beside the run's own; the zero-time box shows it. A second
// correction is not offered: the record holds one adjustment and its check.
void MeterSession::FinishRecheck() {
  rechecking_ = false;
  const ZeroTimeResult after = record_.zero;
  record_.zero = zero_before_;
  if (!recheck_cancelled_) record_.zero_after = after;
  events_.StageVerdict(Stage::Zero, recheck_cancelled_ ? record_.zero.verdict : after.verdict);
  FCorrectionDeferred = false;
  SetButton(SessionButton::Correction, false);
  SetButton(SessionButton::Verify, true);
  events_.RecordChanged(record_);
}

}  // namespace verification
