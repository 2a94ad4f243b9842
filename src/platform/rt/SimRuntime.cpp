// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/SimRuntime.h"

#include <algorithm>
#include <cstdio>

#include "platform/rt/MessageQueue.h"

namespace rt {

struct SimRuntime::Record {
  SimRuntime* owner = nullptr;
  std::string name;
  std::condition_variable_any cv;
  bool baton = false;
  enum class State { Ready, Running, Blocked, Done } state = State::Ready;
  std::string what;            // what it waits on, for reports
  WaitQueue* queue = nullptr;  // the queue it is blocked on
  bool has_deadline = false;
  Key deadline_key{};
};

namespace {
thread_local SimRuntime::Record* t_self = nullptr;

std::string FormatTime(Micros t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%06lld s", static_cast<long long>(t / 1000000),
                static_cast<long long>(t % 1000000));
  return buf;
}
}  // namespace

class SimRuntime::Thread final : public OsThread {
 public:
  const std::string& Name() const override { return record_.name; }
  bool Finished() const override { return finished_; }

  Record record_;
  bool finished_ = false;  // under the runtime lock
  WaitQueue done_;
  std::thread thread_;
};

SimRuntime::SimRuntime() : SimRuntime(Options{}) {}

SimRuntime::SimRuntime(Options options) : options_(std::move(options)) {
  if (!options_.on_stall) options_.on_stall = [](const std::string& r) { Fatal(r); };
  if (!options_.on_deadlock) options_.on_deadlock = [](const std::string& r) { Fatal(r); };
  main_record_ = std::make_unique<Record>();
  main_record_->owner = this;
  main_record_->name = "main";
  main_record_->baton = true;
  main_record_->state = Record::State::Running;
  running_ = main_record_.get();
  threads_.push_back(main_record_.get());
  t_self = main_record_.get();
  if (options_.watchdog > 0) watchdog_ = std::thread([this] { WatchdogLoop(); });
}

SimRuntime::~SimRuntime() {
  {
    std::lock_guard<std::mutex> lock(watchdog_mutex_);
    watchdog_stop_ = true;
  }
  watchdog_cv_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  Lock lock(mutex_);
  if (threads_.size() != 1) {
    std::string names;
    for (Record* r : threads_)
      if (r != main_record_.get()) names += " '" + r->name + "'";
    Fatal("simulated runtime destroyed while threads are still registered:" + names);
  }
  t_self = nullptr;
}

TimeOfDay SimRuntime::LocalTime() {
  constexpr Micros kDay = Sec(86400);
  Micros t = (options_.start_of_day + now_.load()) % kDay;
  Micros ms = t / 1000;
  return TimeOfDay{static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                   static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000 / 10)};
}

SimRuntime::Record& SimRuntime::Self(std::string_view what) {
  if (t_self == nullptr || t_self->owner != this)
    Fatal("wait '" + std::string(what) + "' from a thread the simulated runtime does not know");
  if (in_callback_) Fatal("wait '" + std::string(what) + "' inside a scheduled callback");
  CheckNoLocksHeld(what);
  return *t_self;
}

void SimRuntime::MakeReady(Record* r) {
  if (r->has_deadline) {
    timeline_.erase(r->deadline_key);
    r->has_deadline = false;
  }
  r->state = Record::State::Ready;
  ready_.push_back(r);
}

void SimRuntime::Unqueue(Record* r) {
  if (r->queue == nullptr) return;
  auto& w = r->queue->waiters_;
  w.erase(std::remove(w.begin(), w.end(), static_cast<void*>(r)), w.end());
  r->queue = nullptr;
}

void SimRuntime::AddDeadline(Record* r, Micros deadline) {
  r->deadline_key = Key{deadline, ++seq_};
  r->has_deadline = true;
  timeline_.emplace(r->deadline_key, Entry{r, {}, 0});
}

void SimRuntime::Block(Lock& lock) {
  Record* self = t_self;
  self->state = Record::State::Blocked;
  self->baton = false;
  Dispatch();
  self->cv.wait(lock, [self] { return self->baton; });
  self->state = Record::State::Running;
}

// Hands the baton to the oldest ready thread, advancing virtual time as far as needed.
void SimRuntime::Dispatch() {
  running_ = nullptr;
  ++progress_;
  for (;;) {
    if (!ready_.empty()) {
      Record* next = ready_.front();
      ready_.pop_front();
      next->baton = true;
      running_ = next;
      next->cv.notify_all();
      return;
    }
    if (timeline_.empty()) {
      ReportDeadlock();
      return;
    }
    Micros instant = timeline_.begin()->first.first;
    now_.store(instant);
    while (!timeline_.empty() && timeline_.begin()->first.first == instant) {
      auto node = timeline_.extract(timeline_.begin());
      Entry& entry = node.mapped();
      if (entry.thread != nullptr) {
        entry.thread->has_deadline = false;
        Unqueue(entry.thread);
        MakeReady(entry.thread);
      } else {
        callback_keys_.erase(entry.id);
        in_callback_ = true;
        entry.callback();
        in_callback_ = false;
      }
    }
  }
}

void SimRuntime::ReportDeadlock() {
  std::string report = "deadlock at virtual " + FormatTime(now_.load()) + ":";
  for (Record* r : threads_) report += " thread '" + r->name + "' waits on '" + r->what + "';";
  options_.on_deadlock(report);
}

void SimRuntime::SleepUntil(Micros deadline, std::string_view what) {
  Record& self = Self(what);
  Lock lock(mutex_);
  self.what = what;
  if (deadline <= now_.load()) {
    // A zero sleep yields to the threads that are ready now.
    self.baton = false;
    self.state = Record::State::Ready;
    ready_.push_back(&self);
    Dispatch();
    self.cv.wait(lock, [&self] { return self.baton; });
    self.state = Record::State::Running;
    return;
  }
  AddDeadline(&self, deadline);
  Block(lock);
}

bool SimRuntime::Wait(WaitQueue& queue, const std::function<bool()>& pred, Micros deadline,
                      std::string_view what) {
  Record& self = Self(what);
  Lock lock(mutex_);
  for (;;) {
    if (pred()) return true;
    if (deadline <= now_.load()) return false;
    self.what = what;
    self.queue = &queue;
    queue.waiters_.push_back(&self);
    if (deadline != kForever) AddDeadline(&self, deadline);
    Block(lock);
  }
}

void SimRuntime::NotifyLocked(WaitQueue& queue) {
  std::vector<void*> waiters;
  waiters.swap(queue.waiters_);
  for (void* w : waiters) {
    auto* r = static_cast<Record*>(w);
    r->queue = nullptr;
    MakeReady(r);
  }
}

void SimRuntime::Notify(WaitQueue& queue, const std::function<void()>& change) {
  Lock lock(mutex_);
  if (change) change();
  NotifyLocked(queue);
}

std::unique_ptr<OsThread> SimRuntime::Spawn(std::string name, std::function<void()> body) {
  auto thread = std::make_unique<Thread>();
  Thread* t = thread.get();
  Record* r = &t->record_;
  r->owner = this;
  r->name = std::move(name);
  r->what = "start";
  {
    Lock lock(mutex_);
    threads_.push_back(r);
    r->state = Record::State::Ready;
    ready_.push_back(r);
  }
  t->thread_ = std::thread([this, t, r, body = std::move(body)] {
    {
      Lock lock(mutex_);
      t_self = r;
      r->cv.wait(lock, [r] { return r->baton; });
      r->state = Record::State::Running;
    }
    body();
    Lock lock(mutex_);
    t->finished_ = true;
    r->state = Record::State::Done;
    r->what = "ended";
    NotifyLocked(t->done_);
    ForEachQueue([this](MessageQueue& q) { NotifyLocked(q.queue_); });
    threads_.erase(std::remove(threads_.begin(), threads_.end(), r), threads_.end());
    r->baton = false;
    t_self = nullptr;
    Dispatch();
  });
  return thread;
}

void SimRuntime::Join(OsThread& thread) {
  auto& t = static_cast<Thread&>(thread);
  Wait(
      t.done_, [&t] { return t.finished_; }, kForever, "join '" + t.record_.name + "'");
  // The OS thread has passed the baton on and is about to return.
  if (t.thread_.joinable()) t.thread_.join();
}

CallbackId SimRuntime::ScheduleAt(Micros at, std::function<void()> callback) {
  Lock lock(mutex_);
  at = std::max(at, now_.load());
  Key key{at, ++seq_};
  CallbackId id = key.second;
  timeline_.emplace(key, Entry{nullptr, std::move(callback), id});
  callback_keys_.emplace(id, key);
  return id;
}

void SimRuntime::Cancel(CallbackId id) {
  Lock lock(mutex_);
  auto it = callback_keys_.find(id);
  if (it == callback_keys_.end()) return;
  timeline_.erase(it->second);
  callback_keys_.erase(it);
}

void SimRuntime::WatchdogLoop() {
  std::unique_lock<std::mutex> lock(watchdog_mutex_);
  auto step = std::chrono::microseconds(std::max<Micros>(options_.watchdog / 4, 1000));
  std::uint64_t last = progress_.load();
  auto since = std::chrono::steady_clock::now();
  bool reported = false;
  while (!watchdog_stop_) {
    watchdog_cv_.wait_for(lock, step);
    if (watchdog_stop_) break;
    std::uint64_t p = progress_.load();
    auto now = std::chrono::steady_clock::now();
    if (p != last) {
      last = p;
      since = now;
      reported = false;
      continue;
    }
    if (!reported && now - since >= std::chrono::microseconds(options_.watchdog)) {
      std::string who;
      {
        Lock rt_lock(mutex_, std::try_to_lock);
        who = rt_lock.owns_lock() && running_ != nullptr ? running_->name : "?";
      }
      reported = true;
      lock.unlock();
      options_.on_stall("virtual time stopped at " + FormatTime(now_.load()) + ": thread '" + who +
                        "' has run without waiting through the runtime for too long");
      lock.lock();
    }
  }
}

}  // namespace rt
