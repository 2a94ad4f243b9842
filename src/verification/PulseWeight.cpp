// SPDX-License-Identifier: GPL-3.0-or-later
// "Запись": writes the selected output pulse weight (line 1..100 of the pulse list) into the
// meter.
#include "resources/Texts.h"
#include "verification/MeterSession.h"

namespace verification {

void MeterSession::Button4Click(int index) {
  if (!ButtonEnabled(SessionButton::Write) || index < 1 || index > 100) return;
  const ButtonStates after = HoldButtons();
  const WriteOutcome outcome = WriteToMeter(settings::kPulseWeightIndex, index);
  RestoreButtons(after);
  if (outcome != WriteOutcome::Written) {
    LogOperation(outcome == WriteOutcome::LinkLost ? texts::kPulseWeightLinkLost
                                                   : texts::kPulseWeightNotWritten);
  } else {
    record_.pulse_weight_written = index;
    if (!run_in_progress_) events_.RecordChanged(record_);  // else the run's end reports it
  }
}

}  // namespace verification
