// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/SessionEvents.h"

namespace verification {

void QueuedEvents::LogCleared() {
  post_([t = &target_] { t->LogCleared(); });
}
void QueuedEvents::LogLine(const std::string& line, bool step) {
  post_([t = &target_, line, step] { t->LogLine(line, step); });
}
void QueuedEvents::LogResult(const std::string& first, const std::string& second) {
  post_([t = &target_, first, second] { t->LogResult(first, second); });
}
void QueuedEvents::DeviceDataCleared() {
  post_([t = &target_] { t->DeviceDataCleared(); });
}
void QueuedEvents::DeviceDataLine(const std::string& line) {
  post_([t = &target_, line] { t->DeviceDataLine(line); });
}
void QueuedEvents::DeviceDataShown() {
  post_([t = &target_] { t->DeviceDataShown(); });
}
void QueuedEvents::PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                                bool repaint) {
  post_([t = &target_, items, selected, repaint] { t->PulseWeights(items, selected, repaint); });
}
void QueuedEvents::Status(const std::string& text, bool repaint) {
  post_([t = &target_, text, repaint] { t->Status(text, repaint); });
}
void QueuedEvents::CorrectionLabel(const std::string& caption) {
  post_([t = &target_, caption] { t->CorrectionLabel(caption); });
}
void QueuedEvents::ProgressMax(int max) {
  post_([t = &target_, max] { t->ProgressMax(max); });
}
void QueuedEvents::ProgressPosition(int position) {
  post_([t = &target_, position] { t->ProgressPosition(position); });
}
void QueuedEvents::StageVerdict(Stage stage, Verdict verdict) {
  post_([t = &target_, stage, verdict] { t->StageVerdict(stage, verdict); });
}
void QueuedEvents::ButtonEnabled(SessionButton button, bool enabled) {
  post_([t = &target_, button, enabled] { t->ButtonEnabled(button, enabled); });
}
void QueuedEvents::Beep() {
  post_([t = &target_] { t->Beep(); });
}
void QueuedEvents::PhaseChanged(const PhaseReport& phase) {
  post_([t = &target_, phase] { t->PhaseChanged(phase); });
}
void QueuedEvents::MeterRead(const MeterMemory& memory) {
  post_([t = &target_, memory] { t->MeterRead(memory); });
}
void QueuedEvents::RunIdle(bool idle) {
  post_([t = &target_, idle] { t->RunIdle(idle); });
}
void QueuedEvents::RunStarted(const VerificationRecord& record) {
  post_([t = &target_, record] { t->RunStarted(record); });
}
void QueuedEvents::RecordChanged(const VerificationRecord& record) {
  post_([t = &target_, record] { t->RecordChanged(record); });
}
void QueuedEvents::CommandDone() {
  post_([t = &target_] { t->CommandDone(); });
}
void QueuedEvents::Released() {
  post_([t = &target_] { t->Released(); });
}

}  // namespace verification
