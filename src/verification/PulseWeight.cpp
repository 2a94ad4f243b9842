// "Запись": writes the selected output pulse weight (line 1..100 of the pulse list) into the
// meter.
#include "resources/Texts.h"
#include "verification/MeterSession.h"

namespace verification {

void MeterSession::Button4Click(int index) {
  if (!ButtonEnabled(SessionButton::Write) || index < 1 || index > 100) return;
  events_.ProgressMax(120);
  OpenLinkShowingStatus();
  const bool open = CommPort1->Open();
  events_.ProgressPosition(60);
  link_->WriteSetting(settings::kPulseWeightIndex, index);
  const bool lost = CommPort1->DeviceLost();
  events_.ProgressPosition(120);
  CloseLinkShowingStatus();
  events_.ProgressPosition(0);
  if (!open || lost) {
    LogOperation(open ? texts::kPulseWeightLinkLost : texts::kPulseWeightNotWritten);
  } else {
    record_.pulse_weight_written = index;
    if (!run_in_progress_) events_.RecordChanged(record_);  // else the run's end reports it
  }
}

}  // namespace verification
