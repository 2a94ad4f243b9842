// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/SessionEvents.h"

namespace verification {
namespace {

// Turns the session's direct calls into closures handed to `post_`, so the session's thread does
// no painting or state keeping itself. Painting calls end at the display and state calls at the
// state object, yet both go through the one `post_`, which keeps a status line and a phase change
// in the order the session made them. Arguments travel as copies, while the two targets travel as
// bare pointers, so whoever supplies `post` must see that no closure runs after its target is
// gone.
class Queued final : public SessionEvents {
 public:
  Queued(SessionDisplay& display, SessionState& state,
         std::function<void(std::function<void()>)> post)
      : display_(display), state_(state), post_(std::move(post)) {}

  // What to paint: copied into the posted call, applied on the targets' thread.
  void LogCleared() override {
    // Captures the display's own address, not `this`, so a call already posted does not depend on
    // this forwarder still existing.
    post_([d = &display_] { d->LogCleared(); });
  }
  void LogLine(const std::string& line, bool step) override {
    // Capturing `line` by name copies the string, although the parameter is a reference; the
    // caller's text may be gone when the closure runs.
    post_([d = &display_, line, step] { d->LogLine(line, step); });
  }
  void LogResult(const std::string& first, const std::string& second) override {
    post_([d = &display_, first, second] { d->LogResult(first, second); });
  }
  void DeviceDataCleared() override {
    post_([d = &display_] { d->DeviceDataCleared(); });
  }
  void DeviceDataLine(const std::string& line) override {
    post_([d = &display_, line] { d->DeviceDataLine(line); });
  }
  void DeviceDataShown() override {
    post_([d = &display_] { d->DeviceDataShown(); });
  }
  void PulseWeights(const std::vector<std::string>& items, std::optional<int> selected,
                    bool repaint) override {
    // The whole list is copied; `selected` stays an optional, so "no selection" remains distinct
    // from index 0.
    post_([d = &display_, items, selected, repaint] { d->PulseWeights(items, selected, repaint); });
  }
  void Status(const std::string& text, bool repaint) override {
    post_([d = &display_, text, repaint] { d->Status(text, repaint); });
  }
  void CorrectionLabel(const std::string& caption) override {
    post_([d = &display_, caption] { d->CorrectionLabel(caption); });
  }
  void ProgressMax(int max) override {
    post_([d = &display_, max] { d->ProgressMax(max); });
  }
  void ProgressPosition(int position) override {
    post_([d = &display_, position] { d->ProgressPosition(position); });
  }
  void StageVerdict(Stage stage, Verdict verdict) override {
    post_([d = &display_, stage, verdict] { d->StageVerdict(stage, verdict); });
  }
  void ButtonEnabled(SessionButton button, bool enabled) override {
    post_([d = &display_, button, enabled] { d->ButtonEnabled(button, enabled); });
  }
  void Beep() override {
    post_([d = &display_] { d->Beep(); });
  }

  // The state.
  void PhaseChanged(const PhaseReport& phase) override {
    post_([s = &state_, phase] { s->PhaseChanged(phase); });
  }
  void MeterRead(const MeterMemory& memory) override {
    // A snapshot of the meter's data: the session may read the next run into its own memory while
    // the view still works with this copy.
    post_([s = &state_, memory] { s->MeterRead(memory); });
  }
  void RunIdle(bool idle) override {
    post_([s = &state_, idle] { s->RunIdle(idle); });
  }
  void RunStarted(const VerificationRecord& record) override {
    post_([s = &state_, record] { s->RunStarted(record); });
  }
  void LinkEstablished(const VerificationRecord& record) override {
    post_([s = &state_, record] { s->LinkEstablished(record); });
  }
  void RecordChanged(const VerificationRecord& record) override {
    // Holds the record as it stood at this call; a later write that changes the session's record
    // does not alter a report still queued.
    post_([s = &state_, record] { s->RecordChanged(record); });
  }
  void CommandDone() override {
    // Takes the same path as the reports, so those a command posted earlier are delivered before
    // its acknowledgement.
    post_([s = &state_] { s->CommandDone(); });
  }
  void Released() override {
    post_([s = &state_] { s->Released(); });
  }

 private:
  SessionDisplay& display_;
  SessionState& state_;
  std::function<void(std::function<void()>)> post_;
};

}  // namespace

// The result keeps references to both targets, and destroying it does not withdraw calls already
// posted.
std::unique_ptr<SessionEvents> QueuedEvents(SessionDisplay& display, SessionState& state,
                                            std::function<void(std::function<void()>)> post) {
  return std::make_unique<Queued>(display, state, std::move(post));
}

}  // namespace verification
