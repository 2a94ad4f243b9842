// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/RtLoop.h"

#include <algorithm>
#include <exception>

#include "platform/rt/MessageQueue.h"
#include "platform/ui/Dialogs.h"

namespace ui {

// Runs one thread's posted messages and timers in a single loop. Each turn serves the queue first
// and fires one due timer if the queue had nothing; with neither, it sleeps until the nearest
// deadline. Timers report their changes here, and due_ keeps one deadline per active timer.
RtLoop::RtLoop() : runtime_(rt::Current()), queue_(runtime_.Main()), main_host_(true) {
  TTimer::SetHost(this);
}

RtLoop::RtLoop(rt::MessageQueue& queue)
    : runtime_(rt::Current()), queue_(queue), main_host_(false) {}

RtLoop::~RtLoop() {
  if (main_host_) TTimer::SetHost(nullptr);
}

void RtLoop::Post(std::function<void()> message) {
  queue_.Post(rt::MessageQueue::Kind::Message, std::move(message));
}

void RtLoop::Quit() {
  // The flag goes up before the kick, so a wait that wakes and tests it sees the request.
  quit_ = true;
  queue_.Kick();
}

rt::Micros* RtLoop::DeadlineOf(TTimer* timer) {
  for (auto& [t, deadline] : due_)
    if (t == timer) return &deadline;
  return nullptr;
}

void RtLoop::TimerChanged(TTimer& timer) {
  if (!timer.Active()) {
    TimerGone(timer);
    return;
  }
  // A change to an active timer restarts its whole interval from now, but an existing entry keeps
  // its place among equal deadlines.
  rt::Micros deadline = runtime_.Now() + rt::Ms(timer.Interval());
  if (rt::Micros* d = DeadlineOf(&timer))
    *d = deadline;
  else
    due_.emplace_back(&timer, deadline);
}

void RtLoop::TimerGone(TTimer& timer) {
  std::erase_if(due_, [&](const auto& entry) { return entry.first == &timer; });
}

// An exception that escapes a handler is shown, and the loop goes on.
bool RtLoop::Dispatch() {
  try {
    return DispatchOne();
  } catch (const std::exception& e) {
    MessageBox(e.what(), "zrpov", kMbOk | kMbIconError);
    return true;
  }
}

bool RtLoop::DispatchOne() {
  if (queue_.Serve(true) > 0) return true;
  rt::Micros now = runtime_.Now();
  // The earliest due timer; at equal deadlines the one that became active first.
  TTimer* due = nullptr;
  rt::Micros next = rt::kForever;
  for (auto& [timer, deadline] : due_) {
    if (deadline < next) {
      next = deadline;
      due = timer;
    }
  }
  if (due == nullptr || next > now) return false;
  rt::Micros interval = rt::Ms(due->Interval());
  // With interval 100 and deadline 1000, a tick served at 1030 is next due at 1100; served at
  // 1250, it finds 1100 past and takes 1350.
  rt::Micros following = next + interval;
  *DeadlineOf(due) = following > now ? following : now + interval;
  due->Fire();  // may stop or re-arm the timer, which replaces the deadline just set
  return true;
}

void RtLoop::Idle(rt::Micros until) {
  rt::Micros next = rt::kForever;
  for (auto& entry : due_) next = std::min(next, entry.second);
  queue_.Wait(
      true, std::min(next, until), [this] { return quit_; }, "message loop");
}

void RtLoop::Run() {
  quit_ = false;
  while (!quit_)
    if (!Dispatch()) Idle(rt::kForever);
}

void RtLoop::RunFor(rt::Micros duration) {
  RunUntil([] { return false; }, duration);
}

bool RtLoop::RunUntil(const std::function<bool()>& condition, rt::Micros limit) {
  const rt::Micros now = runtime_.Now();
  // Compares with the room left before adding, so a huge limit becomes kForever instead of
  // overflowing the sum.
  const rt::Micros end = limit >= rt::kForever - now ? rt::kForever : now + limit;
  quit_ = false;
  while (!quit_) {
    if (condition()) return true;
    if (Dispatch()) continue;
    // Whatever falls due at the end instant still runs.
    if (runtime_.Now() >= end) break;
    Idle(end);
  }
  // Asked once more, because the handler that called Quit may also have made the condition true.
  return condition();
}

}  // namespace ui
