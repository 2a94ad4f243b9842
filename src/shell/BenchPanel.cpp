// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/BenchPanel.h"

#include <cmath>
#include <cstdio>

#include "platform/rt/MessageQueue.h"
#include "resources/Texts.h"
#include "shell/BenchTexts.h"

using verification::SessionButton;
using verification::Stage;
using verification::Verdict;

namespace {

// How long each part of a healthy run takes, from its first line in the operations list to the
// next part's (the run start, the zero-time stage with its release, the time stage with its).
constexpr double kRunStartSeconds = 12.08;
constexpr double kZeroStageSeconds = 130.492;
constexpr double kTimeStageSeconds = 372.3;

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::Link:
      return "link";
    case Stage::Zero:
      return "zero";
    case Stage::Time:
      return "time";
  }
  return "";
}

const char* ButtonName(SessionButton button) {
  switch (button) {
    case SessionButton::Verify:
      return "verify";
    case SessionButton::Correction:
      return "correction";
    case SessionButton::Write:
      return "write";
  }
  return "";
}

}  // namespace

// Strips dots and spaces from both ends and leaves those inside: `... zero stage ..` gives `zero
// stage`. A line made only of them gives an empty text.
std::string BenchPanel::WithoutLeaders(const std::string& line) {
  std::size_t start = 0, end = line.size();
  while (start < end && (line[start] == '.' || line[start] == ' ')) ++start;
  while (end > start && (line[end - 1] == '.' || line[end - 1] == ' ')) --end;
  return line.substr(start, end - start);
}

// The session does not call the panel directly. Its events go to QueuedEvents, which passes them
// as functions to be posted to the main queue, where the handlers below run and change the panel's
// fields.
BenchPanel::BenchPanel(BenchPanelListener* listener, std::string session_name)
    : listener_(listener), label_(texts::kLabelNoData) {
  std::weak_ptr<bool> alive = alive_;
  rt::MessageQueue* queue = &rt::Current().Main();
  queued_ = std::make_unique<verification::QueuedEvents>(
      static_cast<verification::SessionEvents&>(*this), [alive, queue](std::function<void()> fn) {
        queue->Post(rt::MessageQueue::Kind::Message, [alive, fn = std::move(fn)] {
          // An event may still be queued when the panel is destroyed; this check keeps it from
          // reaching a dead object.
          if (!alive.expired()) fn();
        });
      });
  // The session holds a reference to `*queued_`, so that has to exist first.
  session_ = std::make_unique<verification::MeterSession>(*queued_, std::move(session_name));
  session_->SetStageChoice(true, true, true);
}

// The session goes first, while the object it reports to still exists. Then `alive_` expires, and
// events it had already posted do nothing.
BenchPanel::~BenchPanel() {
  session_.reset();
  alive_.reset();
}

// Refused during a run and after Close, so the name and number shown stay those of the port the
// run is using.
bool BenchPanel::SetPort(std::string name, int number) {
  if (!run_idle_ || closing_) return false;
  port_name_ = std::move(name);
  port_number_ = number;
  ++pending_commands_;
  session_->SetPortNumber(number);
  Changed();
  return true;
}

// The zero and time choices are kept for SecondsLeft; `extended` does not enter the estimate and
// only goes to the session.
void BenchPanel::SetStageChoice(bool zero, bool time, bool extended) {
  zero_chosen_ = zero;
  time_chosen_ = time;
  session_->SetStageChoice(zero, time, extended);
}

// The count goes up before the session hears of the command and comes down in CommandDone. SetPort
// and WritePulseWeight pass an argument, so they count for themselves.
void BenchPanel::Command(void (verification::MeterSession::*command)()) {
  ++pending_commands_;
  ((*session_).*command)();
}

bool BenchPanel::Verify() {
  if (!HasPort() || closing_ || !ButtonEnabled(SessionButton::Verify)) return false;
  // A new run forgets an earlier loss, which would otherwise keep Passed false.
  lost_ = false;
  Command(&verification::MeterSession::Verify);
  return true;
}

void BenchPanel::Cancel() {
  if (!closing_) Command(&verification::MeterSession::Cancel);
}

void BenchPanel::WriteCorrection() {
  if (!closing_) Command(&verification::MeterSession::WriteCorrection);
}

void BenchPanel::WritePulseWeight(int index) {
  if (closing_) return;
  ++pending_commands_;
  session_->WritePulseWeight(index);
}

// `closing_` is set first and is not taken back: a second Close does nothing, later commands are
// dropped and every button reads as disabled.
void BenchPanel::Close() {
  if (closing_) return;
  closing_ = true;
  Command(&verification::MeterSession::Close);
  Changed();
}

// A stage or a write under way ends at once on its own with its own line ("связь с прибором
// потеряна", or that the write was not made): the panel only notes the loss. The run start has
// no such line (its link check just finds no meter), so there the panel adds it.
void BenchPanel::LinkLost() {
  // Repeated reports of a loss are dropped until the next Verify.
  if (lost_) return;
  lost_ = true;
  if (phase_ == Phase::RunStart) AddLog(texts::Leader() + texts::kLinkLost);
  Changed();
}

Verdict BenchPanel::ShownVerdict(Stage stage) const {
  return verdicts_[static_cast<int>(stage)];
}

bool BenchPanel::ButtonEnabled(SessionButton button) const {
  return buttons_[static_cast<int>(button)] && !closing_;
}

// Estimates the rest of the run from the usual length of the present part and the chosen parts
// after it. Thirty seconds into the zero stage, with the time stage chosen, it gives 130.492 +
// 372.3 - 30 = 472.792. A run that takes longer than usual stays at 0.
std::optional<double> BenchPanel::SecondsLeft() const {
  if (phase_ == Phase::Idle) return std::nullopt;
  // Begins as minus the time already spent in this phase; the cases below add the lengths.
  double left = static_cast<double>(phase_started_ - rt::Now()) / 1e6;
  switch (phase_) {
    case Phase::RunStart:
      left += kRunStartSeconds + (zero_chosen_ ? kZeroStageSeconds : 0) +
              (time_chosen_ ? kTimeStageSeconds : 0);
      break;
    case Phase::ZeroStage:
      left += kZeroStageSeconds + (time_chosen_ ? kTimeStageSeconds : 0);
      break;
    case Phase::TimeStage:
      left += kTimeStageSeconds;
      break;
    case Phase::Idle:
      break;
  }
  return left < 0 ? 0 : left;
}

std::string BenchPanel::TimeLeftText() const {
  std::optional<double> left = SecondsLeft();
  if (!left) return "";
  // Rounded up, so 0 appears only when nothing is left: 472.792 becomes 473, shown as 7 minutes
  // and 53 seconds.
  const long seconds = std::lround(std::ceil(*left));
  char text[64];
  std::snprintf(text, sizeof text, "%ld%s%02ld%s", seconds / 60, bench_texts::kMinutes,
                seconds % 60, bench_texts::kSeconds);
  return bench_texts::kTimeLeft + std::string(text);
}

// No record counts as not passed, and a loss or a cancel outweighs good verdicts.
bool BenchPanel::Passed() const {
  return record_ && record_->Passed() && !record_->cancelled && !lost_;
}

// Before any record has come, the verdicts of a default one are shown. A loss is named in
// preference to a cancel, so at most one of the two words appears.
std::string BenchPanel::ResultText() const {
  const verification::VerificationRecord record =
      record_.value_or(verification::VerificationRecord{});
  std::string text;
  for (Stage stage : {Stage::Link, Stage::Zero, Stage::Time}) {
    Verdict verdict = stage == Stage::Link   ? record.link
                      : stage == Stage::Zero ? record.zero.verdict
                                             : record.time.verdict;
    if (!text.empty()) text += ' ';
    text += std::string(StageName(stage)) + "=" + verification::VerdictName(verdict);
  }
  if (lost_)
    text += " lost";
  else if (record.cancelled)
    text += " cancelled";
  return text;
}

// The listener may be null; the panel then keeps its state and tells nobody.
void BenchPanel::Emit(const std::string& kind, const std::string& text) {
  if (listener_ != nullptr) listener_->PanelLine(*this, kind, text);
}

// Called after the fields have their new values, since the listener gets the panel itself and may
// read them at once.
void BenchPanel::Changed() {
  if (listener_ != nullptr) listener_->PanelChanged(*this);
}

// The log keeps the line whole, while the current operation is shown without its leader dots.
void BenchPanel::AddLog(const std::string& line) {
  log_.push_back(line);
  operation_ = WithoutLeaders(line);
  Emit("log", line);
}

// --- What the session reports ------------------------------------------------------------------

void BenchPanel::LogCleared() {
  log_.clear();
  Changed();
}

// The step lines mark where the run is, for the time left.
void BenchPanel::LogLine(const std::string& line, bool) {
  // Only an exact step line moves the phase. The clock restarts only on a real change, so a
  // repeated step line does not lengthen the estimate.
  const Phase before = phase_;
  if (line == texts::kStepLinkCheck)
    phase_ = Phase::RunStart;
  else if (line == texts::kStepZeroStage)
    phase_ = Phase::ZeroStage;
  else if (line == texts::kStepTimeStage)
    phase_ = Phase::TimeStage;
  if (phase_ != before) phase_started_ = rt::Now();
  AddLog(line);
  Changed();
}

// Both lines are in the log before the listener is told, so it sees them as one change.
void BenchPanel::LogResult(const std::string& first, const std::string& second) {
  AddLog(first);
  AddLog(second);
  Changed();
}

void BenchPanel::DeviceDataCleared() {
  serial_.clear();
  Changed();
}

void BenchPanel::DeviceDataLine(const std::string& line) {
  Emit("data", line);
  const std::string prefix = texts::kDeviceNumber;
  // Takes the number from the first line that starts with the prefix; later ones are ignored until
  // `serial_` is cleared.
  if (serial_.empty() && line.rfind(prefix, 0) == 0) {
    serial_ = line.substr(prefix.size());
    Changed();
  }
}

void BenchPanel::PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                              bool) {
  pulse_items_ = items;
  // -1 stands for no selection.
  pulse_selected_ = selected.value_or(-1);
  // Goes up on every call, even for an equal list, so a reader can tell that the list was set
  // again.
  ++pulse_generation_;
  Emit("pulses", std::to_string(items.size()) + " " + std::to_string(pulse_selected_));
  Changed();
}

void BenchPanel::Status(const std::string& text, bool) {
  // An unchanged value is dropped here and in the similar handlers below, so the transcript holds
  // changes only.
  if (text == status_) return;
  status_ = text;
  Emit("status", text);
  Changed();
}

void BenchPanel::CorrectionLabel(const std::string& caption) {
  if (caption == label_) return;
  label_ = caption;
  Emit("label", caption);
  Changed();
}

void BenchPanel::ProgressMax(int max) {
  if (max == progress_max_) return;
  progress_max_ = max;
  // Each of the two progress handlers prints both values, its new one and the other as last kept:
  // position 3 with a maximum of 10 gives 3/10.
  Emit("progress", std::to_string(progress_position_) + "/" + std::to_string(max));
  Changed();
}

void BenchPanel::ProgressPosition(int position) {
  if (position == progress_position_) return;
  progress_position_ = position;
  Emit("progress", std::to_string(position) + "/" + std::to_string(progress_max_));
  Changed();
}

void BenchPanel::StageVerdict(Stage stage, Verdict verdict) {
  Verdict& shown = verdicts_[static_cast<int>(stage)];
  if (verdict == shown) return;
  shown = verdict;
  // After a failed link the number read earlier is no longer shown. Clearing it also lets
  // DeviceDataLine take the next one, as it fills only an empty field.
  if (stage == Stage::Link && verdict == Verdict::Failed) serial_.clear();
  Emit("verdict", std::string(StageName(stage)) + " " + verification::VerdictName(verdict));
  Changed();
}

// This overload stores what the session reports; the one without a flag answers questions and also
// takes closing into account.
void BenchPanel::ButtonEnabled(SessionButton button, bool enabled) {
  bool& shown = buttons_[static_cast<int>(button)];
  if (enabled == shown) return;
  shown = enabled;
  Emit("enabled", std::string(ButtonName(button)) + (enabled ? " 1" : " 0"));
  Changed();
}

void BenchPanel::Beep() {
  Emit("beep", "");
}

// Leaves the phase alone: RecordChanged is what ends it, and Bench::AllRunsIdle asks for both.
void BenchPanel::RunIdle(bool idle) {
  run_idle_ = idle;
  Changed();
}

// Every run ends with its record, which comes before the session reports itself idle; a run
// that ended at its start (no link) never reported itself busy at all.
void BenchPanel::RunStarted(const verification::VerificationRecord& record) {
  if (OnRunStarted) OnRunStarted(record);
}

// The record and the idle phase are both set before anyone is told, so the listener and
// OnRecordChanged find the run ended and its time estimate gone.
void BenchPanel::RecordChanged(const verification::VerificationRecord& record) {
  record_ = record;
  phase_ = Phase::Idle;
  Changed();
  if (OnRecordChanged) OnRecordChanged(record);
}

// Answers one command counted when it was sent; a command sent without counting would throw the
// balance off.
void BenchPanel::CommandDone() {
  --pending_commands_;
  Changed();
}

// Nothing here clears the flag again, so a released panel stays released.
void BenchPanel::Released() {
  released_ = true;
  Changed();
}
