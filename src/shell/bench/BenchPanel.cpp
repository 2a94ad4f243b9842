// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/bench/BenchPanel.h"

#include <cmath>
#include <cstdio>

#include "platform/rt/Runtime.h"
#include "records/model/Conclusion.h"
#include "resources/BenchTexts.h"
#include "resources/Texts.h"

using verification::Phase;
using verification::SessionButton;
using verification::Stage;
using verification::Verdict;

namespace {

// Stands between one verification session and whoever shows it. Commands such as Verify() and
// Cancel() pass a check of closing_ on their way to the host; the host answers through the display
// methods and StateChanged(), which store what is to be shown. Emit() then sends the listener a
// line about it and Changed() tells it to look at the panel again, both after the new value is
// stored. A lost device arrives separately, through LinkLost(), and is kept in lost_ and
// lost_in_run_, which bear on Passed() and ConclusionText().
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

// "... text .." gives "text"; dots inside the text stay, and a line of only dots and spaces gives
// an empty string.
std::string BenchPanel::WithoutLeaders(const std::string& line) {
  std::size_t start = 0, end = line.size();
  while (start < end && (line[start] == '.' || line[start] == ' ')) ++start;
  while (end > start && (line[end - 1] == '.' || line[end - 1] == ' ')) --end;
  return line.substr(start, end - start);
}

BenchPanel::BenchPanel(BenchPanelListener* listener, std::string session_name)
    : listener_(listener), label_(texts::kLabelNoData) {
  host_ = std::make_unique<verification::SessionHost>(
      static_cast<verification::SessionDisplay&>(*this), std::move(session_name));
  host_->OnStateChanged = [this] { StateChanged(); };
  host_->SetStageChoice(true, true, true);
}

BenchPanel::~BenchPanel() {
  // The host refers to this panel and calls back into it, so it ends before the members those
  // calls use are destroyed.
  host_.reset();
}

bool BenchPanel::SetPort(std::string name, int number) {
  if (!host_->RunIdle() || closing_) return false;
  port_name_ = std::move(name);
  port_number_ = number;
  host_->SetPortNumber(number);
  Changed();
  return true;
}

void BenchPanel::SetStageChoice(bool zero, bool time, bool extended) {
  host_->SetStageChoice(zero, time, extended);
}

bool BenchPanel::Verify() {
  if (!HasPort() || closing_ || !ButtonEnabled(SessionButton::Verify)) return false;
  if (!host_->Verify()) return false;
  // Cleared only when a run has started: a refused press keeps the loss noted before.
  lost_ = lost_in_run_ = false;
  return true;
}

void BenchPanel::Cancel() {
  if (closing_) return;
  // Noted once a run, so that repeated presses bring one Changed() from here; the host is still
  // told each time.
  if (RunUnderWay() && !cancel_taken_) {
    cancel_taken_ = true;
    Changed();
  }
  host_->Cancel();
}

void BenchPanel::Recheck() {
  if (!closing_) host_->Recheck();
}

bool BenchPanel::RecheckOffered() const {
  const auto& last = host_->LastRecord();
  // Needs a last record with a written correction and no zero_after yet, and a host with nothing
  // under way.
  return !closing_ && last && last->zero.correction_written && !last->zero_after &&
         !RunUnderWay() && host_->RunIdle() && host_->SessionIdle();
}

void BenchPanel::WriteCorrection() {
  if (!closing_) host_->WriteCorrection();
}

void BenchPanel::WritePulseWeight(int index) {
  if (!closing_) host_->WritePulseWeight(index);
}

void BenchPanel::Close() {
  if (closing_) return;
  // Set before the host is told, so that whatever it reports meanwhile already finds the buttons
  // off.
  closing_ = true;
  host_->Close();
  Changed();
}

bool BenchPanel::RunUnderWay() const {
  // The writing phases are not a run: a loss during a write sets lost_ but not lost_in_run_.
  const Phase phase = CurrentPhase();
  return phase == Phase::LinkCheck || phase == Phase::ZeroStage || phase == Phase::TimeStage;
}

// A stage or a write under way ends at once on its own with its own line ("связь с прибором
// потеряна", or that the write was not made): the panel only notes the loss. The run start has
// no such line (its link check just finds no meter), so there the panel adds it.
void BenchPanel::LinkLost() {
  // Ahead of the early return, so that the run is marked even if a loss was noted before.
  if (RunUnderWay()) lost_in_run_ = true;
  if (lost_) return;
  lost_ = true;
  if (CurrentPhase() == Phase::LinkCheck) AddLog(texts::Leader() + texts::kLinkLost);
  Changed();
}

Verdict BenchPanel::ShownVerdict(Stage stage) const {
  return verdicts_[static_cast<int>(stage)];
}

bool BenchPanel::ButtonEnabled(SessionButton button) const {
  return buttons_[static_cast<int>(button)] && !closing_;
}

std::optional<double> BenchPanel::SecondsLeft() const {
  const verification::PhaseReport& phase = host_->Phase();
  if (phase.phase == Phase::Idle) return std::nullopt;
  // Left() counts in microseconds: 1500000 gives 1.5.
  return static_cast<double>(phase.Left(rt::Now())) / 1e6;
}

std::string BenchPanel::TimeLeftText() const {
  std::optional<double> left = SecondsLeft();
  if (!left) return "";
  // Rounded up, so that 0 shows only when no time is left: 61.2 s becomes 62, shown as 1 and 02.
  const long seconds = std::lround(std::ceil(*left));
  char text[64];
  std::snprintf(text, sizeof text, "%ld%s%02ld%s", seconds / 60, bench_texts::kMinutes,
                seconds % 60, bench_texts::kSeconds);
  return bench_texts::kTimeLeft + std::string(text);
}

bool BenchPanel::Passed() const {
  const auto& record = host_->LastRecord();
  // A loss noted after a passed run, as during a later write, withdraws the pass until the next
  // Verify() starts.
  return record && record->Passed() && !lost_;
}

void BenchPanel::NoteRunMeans(std::vector<records::MeansEntry> means, records::Stamp started) {
  run_means_ = std::move(means);
  run_started_ = started;
}

std::string BenchPanel::ConclusionText() const {
  const auto& last = host_->LastRecord();
  if (!last || RunUnderWay()) return "";
  // Put together only to ask FindingOf(); lost_in_run_ makes it an interrupted run, whatever the
  // result says.
  records::Record record;
  record.state = lost_in_run_ ? records::State::Interrupted : records::State::Completed;
  record.result = *last;
  record.started = run_started_;
  record.lab.means_entries = run_means_;
  return bench_texts::kConclusion +
         std::string(records::FitnessText(records::FindingOf(record).fitness));
}

void BenchPanel::Emit(const std::string& kind, const std::string& text) {
  if (listener_ != nullptr) listener_->PanelLine(*this, kind, text);
}

void BenchPanel::Changed() {
  if (listener_ != nullptr) listener_->PanelChanged(*this);
}

void BenchPanel::AddLog(const std::string& line) {
  log_.push_back(line);
  operation_ = WithoutLeaders(line);
  Emit("log", line);
}

// The meter's number comes with its data, as a value; a failed link check takes it away again.
// Its record, which comes before the session goes idle, says why the link was absent.
void BenchPanel::StateChanged() {
  const auto& meter = host_->Meter();
  // Only while the link verdict is open: StageVerdict() clears the number on a failure, and the
  // next state change must not bring it back.
  if (serial_.empty() && meter && CurrentPhase() == Phase::LinkCheck &&
      ShownVerdict(Stage::Link) == Verdict::NotRun)
    serial_ = SerialNumberText(*meter);
  if (CurrentPhase() == Phase::Idle) {
    cancel_taken_ = false;
    const auto& record = host_->LastRecord();
    // Without a record the flag stays set, and the reason is written at a later idle state.
    if (fault_pending_ && record) {
      fault_pending_ = false;
      // A noted loss suppresses this line: in the link check LinkLost() has already written its
      // own.
      if (!lost_ && record->link_fault != verification::LinkFault::None)
        AddLog(texts::Leader() + verification::LinkFaultText(record->link_fault));
    }
  }
  Changed();
}

// --- What the session paints -------------------------------------------------------------------

void BenchPanel::LogCleared() {
  log_.clear();
  Changed();
}

void BenchPanel::LogLine(const std::string& line, bool) {
  AddLog(line);
  Changed();
}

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
}

void BenchPanel::PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                              bool) {
  pulse_items_ = items;
  // -1 stands for no selection: five items with none chosen are reported as "5 -1".
  pulse_selected_ = selected.value_or(-1);
  ++pulse_generation_;
  Emit("pulses", std::to_string(items.size()) + " " + std::to_string(pulse_selected_));
  Changed();
}

void BenchPanel::Status(const std::string& text, bool) {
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
  if (stage == Stage::Link && verdict == Verdict::Failed) {
    serial_.clear();
    fault_pending_ = true;
  }
  Emit("verdict",
       std::string(verification::StageName(stage)) + " " + verification::VerdictName(verdict));
  Changed();
}

void BenchPanel::ButtonEnabled(SessionButton button, bool enabled) {
  // Keeps what the session says, closing or not; the const overload masks it with closing_.
  bool& shown = buttons_[static_cast<int>(button)];
  if (enabled == shown) return;
  shown = enabled;
  Emit("enabled", std::string(ButtonName(button)) + (enabled ? " 1" : " 0"));
  Changed();
}

void BenchPanel::Beep() {
  Emit("beep", "");
}
