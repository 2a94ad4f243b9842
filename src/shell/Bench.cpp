// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Bench.h"

#include <string>

#include "platform/rt/MessageQueue.h"
#include "shell/LossWatch.h"

// Keeps a list of panels, each with its own session, and passes commands and questions on to them.
// Panels come and go at the end of the list, and the callbacks see a panel while it is still
// there: after it is added and before it is destroyed. The stage choice is kept here so that later
// panels get it too. LossReports brings the number of a lost device to the main queue, and from
// there to Bench::LinkLost.
BenchPanel* Bench::AddPanel() {
  if (static_cast<int>(panels_.size()) >= kMaxPanels) return nullptr;
  auto panel = std::make_unique<BenchPanel>(listener_,
                                            "bench session " + std::to_string(panels_.size() + 1));
  panel->SetStageChoice(zero_, time_, extended_);
  panels_.push_back(std::move(panel));
  if (OnPanelAdded) OnPanelAdded(*panels_.back());
  return panels_.back().get();
}

Bench::~Bench() {
  RemoveAllPanels();
}

void Bench::RemoveAllPanels() {
  while (!panels_.empty()) {
    if (OnPanelRemoving) OnPanelRemoving(*panels_.back());
    panels_.pop_back();
  }
}

bool Bench::RemoveLastPanel() {
  if (panels_.empty()) return false;
  const BenchPanel& last = *panels_.back();
  // Both are asked because the phase follows the log lines while the idle flag is reported
  // separately, so either may lag behind the other.
  if (last.CurrentPhase() != BenchPanel::Phase::Idle || !last.RunIdle()) return false;
  if (OnPanelRemoving) OnPanelRemoving(*panels_.back());
  panels_.pop_back();
  return true;
}

void Bench::SetStageChoice(bool zero, bool time, bool extended) {
  zero_ = zero;
  time_ = time;
  extended_ = extended;
  for (auto& panel : panels_) panel->SetStageChoice(zero, time, extended);
}

// A panel without a port, or with its verify button disabled, declines and is not counted.
int Bench::VerifyAll() {
  int started = 0;
  for (auto& panel : panels_) started += panel->Verify() ? 1 : 0;
  return started;
}

// Only a panel that is using its port now (a run, or a write under way) had its device there:
// an idle panel may name a port that another window is using.
void Bench::LinkLost(int number) {
  for (auto& panel : panels_)
    if (panel->PortNumber() == number &&
        (panel->CurrentPhase() != BenchPanel::Phase::Idle || !panel->SessionIdle()))
      panel->LinkLost();
}

void Bench::CloseAll() {
  for (auto& panel : panels_) panel->Close();
}

bool Bench::AllRunsIdle() const {
  for (const auto& panel : panels_)
    if (!panel->RunIdle() || panel->CurrentPhase() != BenchPanel::Phase::Idle) return false;
  return true;
}

bool Bench::AllSessionsIdle() const {
  for (const auto& panel : panels_)
    if (!panel->SessionIdle()) return false;
  return true;
}

bool Bench::AllReleased() const {
  for (const auto& panel : panels_)
    if (!panel->IsReleased()) return false;
  return true;
}

// Panels without a port are passed over, so a bench where no panel has one answers true.
bool Bench::AllPassed() const {
  for (const auto& panel : panels_)
    if (panel->HasPort() && !panel->Passed()) return false;
  return true;
}

LossReports::LossReports(Bench& bench, LossWatch* watch) : watch_(watch) {
  if (watch_ == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  rt::MessageQueue* queue = &rt::Current().Main();
  // The handler only posts, and `alive` is looked at when the message runs. One still queued after
  // this object is gone therefore does nothing and does not touch `bench`.
  watch_->SetOnLost([alive, queue, &bench](int number) {
    queue->Post(rt::MessageQueue::Kind::Message, [alive, &bench, number] {
      if (!alive.expired()) bench.LinkLost(number);
    });
  });
}

LossReports::~LossReports() {
  // Detached first, so that no new report is posted; then the reports already queued expire.
  if (watch_ != nullptr) watch_->SetOnLost(nullptr);
  alive_.reset();
}
