// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/RealRuntime.h"

#include <ctime>

#include "platform/rt/MessageQueue.h"

namespace rt {

// Runs waits, threads and callbacks against the steady clock. Waits and notifications on every
// queue share one runtime lock, so a predicate never sees a change half made. A spawned thread
// ends by setting its finished flag through Notify, and Join waits for that flag before it joins
// the OS thread. Scheduled callbacks have their own lock and timer thread, and run with neither
// lock held, so they may call Notify or ScheduleAt.
class RealRuntime::Thread final : public OsThread {
 public:
  explicit Thread(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const override { return name_; }
  bool Finished() const override { return finished_; }

  std::string name_;
  bool finished_ = false;  // under the runtime lock
  WaitQueue done_;
  std::thread thread_;
};

RealRuntime::RealRuntime() : start_(std::chrono::steady_clock::now()) {}

RealRuntime::~RealRuntime() {
  {
    // Set under the lock, so the timer thread cannot test the flag, miss the wake-up and then
    // sleep on. Callbacks still pending are dropped; one already running is finished first.
    std::lock_guard<std::mutex> lock(cb_mutex_);
    stopping_ = true;
  }
  cb_cv_.notify_all();
  if (cb_thread_.joinable()) cb_thread_.join();
}

std::chrono::steady_clock::time_point RealRuntime::At(Micros t) const {
  return start_ + std::chrono::microseconds(t);
}

Micros RealRuntime::Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

TimeOfDay RealRuntime::LocalTime() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Keeps the remainder non-negative before the epoch: -1 ms gives (-1 + 1000) % 1000 = 999.
  int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, millis / 10};
}

void RealRuntime::SleepUntil(Micros deadline, std::string_view what) {
  CheckNoLocksHeld(what);
  std::this_thread::sleep_until(At(deadline));
}

bool RealRuntime::Wait(WaitQueue& queue, FunctionRef<bool()> pred, Micros deadline,
                       std::string_view what) {
  CheckNoLocksHeld(what);
  std::unique_lock<std::mutex> lock(mutex_);
  // kForever is INT64_MAX, which At could not add to start_ without overflow.
  if (deadline == kForever) {
    queue.cv_.wait(lock, pred);
    return true;
  }
  return queue.cv_.wait_until(lock, At(deadline), pred);
}

void RealRuntime::Notify(WaitQueue& queue, FunctionRef<void()> change) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (change) change();
  // Notified under the lock: a woken waiter may destroy the queue as soon as it runs.
  queue.cv_.notify_all();
}

std::unique_ptr<OsThread> RealRuntime::Spawn(std::string name, std::function<void()> body) {
  auto thread = std::make_unique<Thread>(std::move(name));
  Thread* t = thread.get();
  t->thread_ = std::thread([this, t, body = std::move(body)] {
    body();
    Notify(t->done_, [t] { t->finished_ = true; });
    // Comes after finished_ is set, so a thread woken through its message queue finds the flag
    // true.
    ForEachQueue([](MessageQueue& q) { q.Kick(); });
  });
  return thread;
}

void RealRuntime::Join(OsThread& thread) {
  auto& t = static_cast<Thread&>(thread);
  Wait(
      t.done_, [&t] { return t.finished_; }, kForever, "join");
  if (t.thread_.joinable()) t.thread_.join();
}

CallbackId RealRuntime::ScheduleAt(Micros at, std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(cb_mutex_);
  if (!cb_thread_.joinable()) cb_thread_ = std::thread([this] { CallbackLoop(); });
  CallbackId id = next_id_++;
  // Ids only grow, so callbacks due at the same instant sort in scheduling order: (5000, 1) runs
  // before (5000, 2).
  callbacks_.emplace(std::make_pair(at, id), std::move(callback));
  callback_at_.emplace(id, at);
  cb_cv_.notify_all();
  return id;
}

void RealRuntime::Cancel(CallbackId id) {
  std::lock_guard<std::mutex> lock(cb_mutex_);
  auto it = callback_at_.find(id);
  // A callback that the timer thread has already taken is no longer listed: Cancel neither stops
  // it nor waits for it.
  if (it == callback_at_.end()) return;
  callbacks_.erase(std::make_pair(it->second, id));
  callback_at_.erase(it);
}

void RealRuntime::CallbackLoop() {
  std::unique_lock<std::mutex> lock(cb_mutex_);
  while (!stopping_) {
    if (callbacks_.empty()) {
      cb_cv_.wait(lock);
      continue;
    }
    auto first = callbacks_.begin();
    if (Now() < first->first.first) {
      cb_cv_.wait_until(lock, At(first->first.first));
      // An earlier callback, a cancellation or a stop may have ended the wait, so the first entry
      // is looked up afresh.
      continue;
    }
    auto fn = std::move(first->second);
    callback_at_.erase(first->first.second);
    callbacks_.erase(first);
    // ScheduleAt and Cancel take this lock, so a callback that calls them would deadlock if it
    // were still held.
    lock.unlock();
    fn();
    lock.lock();
  }
}

}  // namespace rt
