// SPDX-License-Identifier: GPL-3.0-or-later
// Real time: steady clock, OS threads, condition variables.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/rt/Runtime.h"

namespace rt {

// Implements the runtime on OS threads and the steady clock, with times counted in microseconds
// from construction. Two separate locks divide the state: one covers waiting and notifying, the
// other the callback tables and the stop flag. The timer thread sleeps until the earliest callback
// is due and is joined by the destructor.
class RealRuntime final : public Runtime {
 public:
  RealRuntime();
  ~RealRuntime() override;

  bool Simulated() const override { return false; }
  Micros Now() override;
  TimeOfDay LocalTime() override;
  void SleepUntil(Micros deadline, std::string_view what) override;
  bool Wait(WaitQueue& queue, FunctionRef<bool()> pred, Micros deadline,
            std::string_view what) override;
  void Notify(WaitQueue& queue, FunctionRef<void()> change) override;
  std::unique_ptr<OsThread> Spawn(std::string name, std::function<void()> body) override;
  void Join(OsThread& thread) override;
  CallbackId ScheduleAt(Micros at, std::function<void()> callback) override;
  void Cancel(CallbackId id) override;

 private:
  class Thread;
  void CallbackLoop();
  std::chrono::steady_clock::time_point At(Micros t) const;

  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;  // the runtime lock

  // Scheduled callbacks run on one timer thread, started on first use.
  std::mutex cb_mutex_;
  std::condition_variable cb_cv_;
  std::map<std::pair<Micros, CallbackId>, std::function<void()>> callbacks_;
  // Finds the instant for an id, so Cancel can rebuild the key of callbacks_; both maps gain and
  // lose entries together under cb_mutex_.
  std::map<CallbackId, Micros> callback_at_;
  CallbackId next_id_ = 1;
  bool stopping_ = false;
  std::thread cb_thread_;
};

}  // namespace rt
