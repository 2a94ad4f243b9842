// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/bench/Bench.h"

#include <string>

#include "platform/rt/MessageQueue.h"
#include "shell/bench/LossWatch.h"

// Keeps the panels in two lists: panels_ holds those on the bench, going_ those taken off whose
// sessions still have work to finish. A removed panel moves from one to the other, and each change
// it reports afterwards posts a LetGo(), which destroys it once it is idle. Changes of panels on
// the bench go straight to the listener. Posted calls hold a weak pointer to alive_, so that they
// do nothing once their owner has dropped it. LossReports brings lost devices to LinkLost() the
// same way.
BenchPanel* Bench::AddPanel() {
  if (static_cast<int>(panels_.size()) >= kMaxPanels) return nullptr;
  // Panels still going count for the name but not for the limit: with two on the bench and one
  // going, the new one is "bench session 4".
  auto panel = std::make_unique<BenchPanel>(
      static_cast<BenchPanelListener*>(this),
      "bench session " + std::to_string(panels_.size() + going_.size() + 1));
  panel->SetStageChoice(zero_, time_, extended_);
  panels_.push_back(std::move(panel));
  if (OnPanelAdded) OnPanelAdded(*panels_.back());
  return panels_.back().get();
}

Bench::~Bench() {
  RemoveAllPanels();
}

// At the end nothing is left to wait for: the sessions' destructors finish what they carry out.
void Bench::RemoveAllPanels() {
  while (!going_.empty()) {
    if (OnPanelRemoving) OnPanelRemoving(*going_.back());
    going_.pop_back();
  }
  while (!panels_.empty()) {
    if (OnPanelRemoving) OnPanelRemoving(*panels_.back());
    panels_.pop_back();
  }
  // A LetGo() still in the queue finds the pointer expired and does nothing.
  alive_.reset();
}

bool Bench::RemoveLastPanel() {
  if (panels_.empty()) return false;
  const BenchPanel& last = *panels_.back();
  if (last.RunUnderWay() || !last.RunIdle()) return false;
  going_.push_back(std::move(panels_.back()));
  panels_.pop_back();
  // Lets an already idle panel go at once; with no further change to report, it could otherwise
  // stay in going_.
  LetGo();
  return true;
}

void Bench::LetGo() {
  for (auto it = going_.begin(); it != going_.end();) {
    BenchPanel& panel = **it;
    if (!panel.SessionIdle() || panel.CurrentPhase() != verification::Phase::Idle) {
      ++it;
      continue;
    }
    if (OnPanelRemoving) OnPanelRemoving(panel);
    it = going_.erase(it);
  }
}

void Bench::PanelLine(BenchPanel& panel, const std::string& kind, const std::string& text) {
  if (listener_ != nullptr) listener_->PanelLine(panel, kind, text);
}

// A panel taken off is let go from the main loop, not from inside its own report.
void Bench::PanelChanged(BenchPanel& panel) {
  for (const auto& going : going_) {
    if (going.get() != &panel) continue;
    std::weak_ptr<bool> alive = alive_;
    rt::Current().Main().Post(rt::MessageQueue::Kind::Message, [this, alive] {
      if (!alive.expired()) LetGo();
    });
    // The listener is not told: to it the panel has already left the bench.
    return;
  }
  if (listener_ != nullptr) listener_->PanelChanged(panel);
}

void Bench::SetStageChoice(bool zero, bool time, bool extended) {
  zero_ = zero;
  time_ = time;
  extended_ = extended;
  for (auto& panel : panels_) panel->SetStageChoice(zero, time, extended);
}

int Bench::VerifyAll() {
  int started = 0;
  // Counted up even when no panel starts, so that each call has its own number.
  verify_all_call_ = ++verify_all_calls_;
  for (auto& panel : panels_) started += panel->Verify() ? 1 : 0;
  verify_all_call_ = 0;
  return started;
}

// Only a panel that is using its port now (a run, or a write under way) had its device there:
// an idle panel may name a port that another window is using.
void Bench::LinkLost(int number) {
  for (auto& panel : panels_)
    if (panel->PortNumber() == number &&
        (panel->CurrentPhase() != verification::Phase::Idle || !panel->SessionIdle()))
      panel->LinkLost();
}

void Bench::CloseAll() {
  for (auto& panel : panels_) panel->Close();
}

bool Bench::AllRunsIdle() const {
  for (const auto& panel : panels_)
    if (!panel->RunIdle() || panel->RunUnderWay()) return false;
  return true;
}

bool Bench::AllSessionsIdle() const {
  for (const auto& panel : panels_)
    if (!panel->SessionIdle()) return false;
  return true;
}

bool Bench::AnyWriteUnderWay() const {
  for (const auto& panel : panels_) {
    const verification::Phase phase = panel->CurrentPhase();
    if (panel->Host().WriteUnderWay() || phase == verification::Phase::WritingCorrection ||
        phase == verification::Phase::WritingPulseWeight)
      return true;
  }
  return false;
}

bool Bench::AllReleased() const {
  for (const auto& panel : panels_)
    if (!panel->IsReleased()) return false;
  return true;
}

bool Bench::AllPassed() const {
  // Panels without a port are passed over, so a bench with no ports at all gives true.
  for (const auto& panel : panels_)
    if (panel->HasPort() && !panel->Passed()) return false;
  return true;
}

LossReports::LossReports(Bench& bench, LossWatch* watch) : watch_(watch) {
  if (watch_ == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  // Fetched here, on the main thread, because the callback may run on another.
  rt::MessageQueue* queue = &rt::Current().Main();
  watch_->SetOnLost([alive, queue, &bench](int number) {
    queue->Post(rt::MessageQueue::Kind::Message, [alive, &bench, number] {
      if (!alive.expired()) bench.LinkLost(number);
    });
  });
}

LossReports::~LossReports() {
  // The callback goes first, then the token: reports already posted find it expired and do not
  // touch the bench.
  if (watch_ != nullptr) watch_->SetOnLost(nullptr);
  alive_.reset();
}
