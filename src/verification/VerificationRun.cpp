// SPDX-License-Identifier: GPL-3.0-or-later
// The verification run: "Поверка" (link check, device data, the first stage), "Отмена", the
// timer's dispatch with the cancel path, and the data events handed to the running stage.
#include "platform/rt/Runtime.h"
#include "resources/Texts.h"
#include "verification/MeterSession.h"

namespace verification {

bool MeterSession::RunIdle() const {
  return !FRunStarting && !(Timer1->Enabled() && Timer1->Interval() > 0);
}

// "Поверка" stays disabled while a run is in progress, so a second run never overlaps a stage
// that is still streaming; "Отмена" ends a run at any time. "Запись" is disabled from the run's
// start to its end: its wake-up and release would reopen the port under a stage and stop the
// meter's stream.
void MeterSession::Button1Click() {
  if (!RunIdle() || !ButtonEnabled(SessionButton::Verify)) return;
  FRunStarting = true;
  run_in_progress_ = true;
  stage_limit_.store(false);
  record_ = VerificationRecord{};
  record_.port = PortNumber;
  record_.started_at = rt::Now();
  record_.started_clock = rt::LocalTime();
  events_.RunStarted(record_);
  EnterPhase(Phase::LinkCheck);
  SetButton(SessionButton::Verify, false);
  SetButton(SessionButton::Write, false);
  CancelRequested = false;
  SetVerdict(Stage::Link, Verdict::NotRun);
  SetVerdict(Stage::Zero, Verdict::NotRun);
  SetVerdict(Stage::Time, Verdict::NotRun);
  FCorrectionNeeded = false;
  FCorrectionDeferred = false;
  SetButton(SessionButton::Correction, false);
  events_.CorrectionLabel(texts::kLabelNoData);
  events_.LogCleared();
  events_.DeviceDataCleared();
  LogOperation(texts::kStepLinkCheck);

  OpenLinkShowingStatus(false);  // not repainted: the status shows once the run start is over
  bool read = false;
  ReadoutFault fault = ReadoutFault::kNone;
  int answered = 0;
  if (CommPort1->Open()) {
    fault = ReadDeviceRecord();
    answered = link_->AnsweredReads();
    // Values from a readout whose answers did not all come whole are not the meter's: neither
    // shown nor kept.
    if (fault == ReadoutFault::kNone) ShowDeviceRecord();
    read = true;
  }
  CloseLinkShowingStatus(false);
  events_.ProgressPosition(0);
  FRunStarting = false;
  record_.device_read = read && fault == ReadoutFault::kNone;
  record_.readout_fault = fault;
  if (record_.device_read) record_.device = memory_;

  // A read that got no answer gives 0, never the link-check value; nor does a readout that
  // failed count, whatever its values.
  if (record_.device_read && memory_.DeviceRecord.LinkCheckByte == kLinkCheckValue) {
    LogOperation(texts::Leader() + texts::kLinkEstablished);
    record_.zero_stage_chosen = zero_checked_.load();
    record_.time_stage_chosen = time_checked_.load();
    // A run that ends here offers "Запись" at once; else at the end of its last stage.
    if (!record_.zero_stage_chosen && !record_.time_stage_chosen)
      SetButton(SessionButton::Write, true);
    SetVerdict(Stage::Link, Verdict::Passed);
    if (record_.zero_stage_chosen)
      StartZeroTimeStage();
    else if (record_.time_stage_chosen)
      StartTimeStage();
  } else {
    const char* verdict = fault == ReadoutFault::kNoAnswer  ? texts::kAnswerMissing
                          : fault == ReadoutFault::kGarbled ? texts::kAnswerGarbled
                                                            : texts::kLinkAbsent;
    LogOperation(texts::Leader() + verdict);
    record_.link_fault = !read           ? LinkFault::PortNotOpened
                         : answered == 0 ? LinkFault::NoAnswer
                                         : LinkFault::WrongAnswer;
    SetButton(SessionButton::Write, false);
    events_.PulseWeights({texts::kNoPulseWeight}, std::nullopt, false);
    SetVerdict(Stage::Link, Verdict::Failed);
  }
  if (RunIdle()) RunEnded();
}

void MeterSession::RunEnded() {
  SetButton(SessionButton::Verify, true);
  if (record_.link == Verdict::Passed) SetButton(SessionButton::Write, true);
  if (FCorrectionDeferred) {
    FCorrectionDeferred = false;
    SetButton(SessionButton::Correction, true);
  }
}

void MeterSession::Button2Click() {
  CancelRequested = true;
}

void MeterSession::Timer1Timer() {
  if (CancelRequested) {
    Timer1->SetEnabled(false);
    FZeroStageActive = false;
    FTimeStageActive = false;
    link_->CloseLink(PortNumber, memory_.ReleaseValue());
    CancelRequested = false;
    // A cancelled re-measurement leaves the run as it ended; only the run itself is cancelled.
    if (rechecking_) {
      recheck_cancelled_ = true;
      stage_limit_.store(false);
    } else {
      record_.cancelled = true;
      record_.stage_limit = stage_limit_.exchange(false);
    }
    events_.ProgressPosition(0);
    events_.LogLine(texts::kCancelled, false);  // appended only: the selection stays
    SetStatus(texts::kStatusCancelled);
  } else {
    if (FZeroStageActive) ZeroTimeTick();
    if (FTimeStageActive && !FTimeStageDone && CommPort1->DeviceLost())
      FailTimeStage(texts::kLinkLost);
    if (FTimeStageActive && FTimeStageDone) FinishTimeStage();
  }
  // Every stage ends on a tick.
  if (RunIdle()) RunEnded();
}

void MeterSession::CommPort1DataReceived(std::uint32_t) {
  if (closed_) return;
  if (FZeroStageActive && FCapturing && CommPort1->InBuffUsed() >= 7) ReadZeroTimeFrame();
  if (FTimeStageActive && !FTimeStageDone && CommPort1->InBuffUsed() >= 3) ReadTimeFrame();
}

}  // namespace verification
