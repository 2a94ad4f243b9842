// SPDX-License-Identifier: GPL-3.0-or-later
// The message loop over the runtime (real or virtual time): the main thread's in headless runs
// and tests, and each meter session's own. The main thread's loop hosts every TTimer created
// without a host; a session's loop hosts the timers created with it as their host. Owner thread
// only, unless noted.
#pragma once

#include <utility>
#include <vector>

#include "platform/rt/MessageQueue.h"
#include "platform/rt/Runtime.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Timer.h"

namespace ui {

class RtLoop final : public MessageLoop, public TimerHost {
 public:
  // The main thread's loop, over the runtime's main queue. Construct it on the main thread
  // after the runtime.
  RtLoop();
  // A loop over `queue` (bound to the thread that runs the loop); hosts only its own timers.
  explicit RtLoop(rt::MessageQueue& queue);
  ~RtLoop() override;

  // Any thread.
  void Post(std::function<void()> message) override;
  void Run() override;
  // The owner thread (a posted message asks another thread's loop to quit).
  void Quit() override;

  // For tests and the headless front end. Both block the main thread while the loop runs.
  // Runs until `duration` has passed (or Quit); what falls due at the end instant still runs.
  void RunFor(rt::Micros duration);
  // Runs until `condition` holds (checked between messages and ticks), Quit, or `limit` has
  // passed; returns whether the condition holds.
  bool RunUntil(const std::function<bool()>& condition, rt::Micros limit);

  void TimerChanged(TTimer& timer) override;
  void TimerGone(TTimer& timer) override;

 private:
  // Handles the waiting messages or one due tick; false when there was nothing to do.
  bool Dispatch();
  bool DispatchOne();
  // Blocks until a message arrives, a timer falls due, Quit, or `until`.
  void Idle(rt::Micros until);

  rt::Runtime& runtime_;
  rt::MessageQueue& queue_;
  bool main_host_;
  // Active timers and their next deadline, in the order they became active (ties go first).
  std::vector<std::pair<TTimer*, rt::Micros>> due_;
  rt::Micros* DeadlineOf(TTimer* timer);
  bool quit_ = false;
};

}  // namespace ui
