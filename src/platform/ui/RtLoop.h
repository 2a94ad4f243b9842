// The message loop over the runtime, for headless runs and tests (real or virtual time).
// Construct it on the main thread after the runtime; it hosts every TTimer while it lives.
#pragma once

#include <utility>
#include <vector>

#include "platform/rt/Runtime.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Timer.h"

namespace ui {

class RtLoop final : public MessageLoop, public TimerHost {
 public:
  RtLoop();
  ~RtLoop() override;

  void Post(std::function<void()> message) override;
  void Run() override;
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
  // Active timers and their next deadline, in the order they became active (ties go first).
  std::vector<std::pair<TTimer*, rt::Micros>> due_;
  rt::Micros* DeadlineOf(TTimer* timer);
  bool quit_ = false;
};

}  // namespace ui
