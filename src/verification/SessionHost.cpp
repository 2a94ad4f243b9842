// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/SessionHost.h"

#include <algorithm>

#include "platform/rt/MessageQueue.h"
#include "platform/rt/Runtime.h"

namespace verification {

// Stands between a view's thread and the session's thread. Commands are noted in `pending_` and
// passed down; reports come back through the main message queue, update the values kept here and
// then fire the hooks. Since both directions touch these values on the host's thread alone, they
// need no lock.
SessionHost::SessionHost(SessionDisplay& display, std::string session_name) {
  // Weak, so that queued closures do not keep the flag alive; the destructor's reset then makes
  // them do nothing.
  std::weak_ptr<bool> alive = alive_;
  rt::MessageQueue* queue = &rt::Current().Main();
  queued_ = QueuedEvents(
      display, static_cast<SessionState&>(*this), [alive, queue](std::function<void()> fn) {
        // Posting happens on the session's thread, but the check inside runs on the host's thread,
        // so the host cannot be destroyed between the check and the call.
        queue->Post(rt::MessageQueue::Kind::Message, [alive, fn = std::move(fn)] {
          if (!alive.expired()) fn();
        });
      });
  // Made last, because the session holds a reference to `*queued_` and starts its thread at once.
  session_ = std::make_unique<MeterSession>(*queued_, std::move(session_name));
}

// The session goes first (it may still be finishing a command); its reports then still queued
// find the host gone.
SessionHost::~SessionHost() {
  session_.reset();
  alive_.reset();
}

void SessionHost::Count(Command command) {
  pending_.push_back(command);
}

bool SessionHost::WriteUnderWay() const {
  // Searches the whole queue, since a write may wait behind other commands: with {Other, Write} it
  // is already true.
  return std::find(pending_.begin(), pending_.end(), Command::Write) != pending_.end();
}

void SessionHost::SetPortNumber(std::int32_t port) {
  Count();
  session_->SetPortNumber(port);
}
bool SessionHost::Verify() {
  if (WriteUnderWay()) return false;
  // Asked before counting, so a refused press leaves nothing pending, and after the write check,
  // so nobody is asked about a press that would be dropped anyway.
  if (OnVerifyQuery && !OnVerifyQuery()) return false;
  Count();
  session_->Verify();
  return true;
}
void SessionHost::Cancel() {
  Count();
  session_->Cancel();
}
void SessionHost::WriteCorrection() {
  if (WriteUnderWay()) return;
  Count(Command::Write);
  session_->WriteCorrection();
}
void SessionHost::WritePulseWeight(int index) {
  if (WriteUnderWay()) return;
  Count(Command::Write);
  session_->WritePulseWeight(index);
}
void SessionHost::Recheck() {
  Count();
  session_->Recheck();
}
void SessionHost::Close() {
  Count();
  session_->Close();
}
void SessionHost::SetStageChoice(bool zero, bool time, bool extended) {
  // Not counted: the session takes this directly, not as a queued command, and an entry without an
  // acknowledgement would upset the pairing in `pending_`.
  session_->SetStageChoice(zero, time, extended);
}
void SessionHost::NoteStageLimit() {
  session_->NoteStageLimit();
}

void SessionHost::StateChanged() {
  if (OnStateChanged) OnStateChanged();
}

void SessionHost::PhaseChanged(const PhaseReport& phase) {
  phase_ = phase;
  StateChanged();
}

void SessionHost::MeterRead(const MeterMemory& memory) {
  meter_ = memory;
  StateChanged();
}

void SessionHost::RunIdle(bool idle) {
  run_idle_ = idle;
  StateChanged();
}

void SessionHost::RunStarted(const VerificationRecord& record) {
  latest_run_ = record;
  // Drops the previous run's data, so Meter() stays empty until this run's readout arrives.
  meter_.reset();
  StateChanged();
  if (OnRunStarted) OnRunStarted(record);
}

void SessionHost::RunProgress(const VerificationRecord& record) {
  latest_run_ = record;
  if (OnRunProgress) OnRunProgress(record);
}

void SessionHost::RecordChanged(const VerificationRecord& record) {
  record_ = record;
  latest_run_ = record;
  StateChanged();
  if (OnRecordChanged) OnRecordChanged(record);
}

void SessionHost::CommandDone() {
  // Acknowledgements come in command order, so the front entry is the one done: from {Other,
  // Write} the first removes Other and the write still blocks new presses; the second lifts that.
  if (!pending_.empty()) pending_.pop_front();
  StateChanged();
}

void SessionHost::Released() {
  released_ = true;
  StateChanged();
  if (OnReleased) OnReleased();
}

}  // namespace verification
