// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/SimRuntime.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/rt/Fiber.h"
#include "platform/rt/MessageQueue.h"

namespace rt {

struct SimRuntime::Record {
  SimRuntime* owner = nullptr;
  std::string name;
  bool baton = false;
  enum class State { Ready, Running, Blocked, Done } state = State::Ready;
  // What it waits on, for reports: the text its wait was given, which lives as long as that
  // call. A report is made only when every registered thread waits, so none has returned.
  std::string_view what;
  WaitQueue* queue = nullptr;  // the queue it is blocked on
  bool has_deadline = false;
  Key deadline_key{};

  std::condition_variable_any cv;  // Threads: where its OS thread waits for the baton

  // Fibers: its stack and context, and its thread-local state; the main thread keeps its OS
  // thread's own.
  std::unique_ptr<Fiber> fiber;
  ThreadLocals own_locals;
  ThreadLocals* locals = &own_locals;
  std::string overflow_report;  // written by the SIGSEGV handler, so made beforehand
};

namespace {
// The simulated thread that runs on this OS thread. With fibers, each fiber sets it when it
// resumes.
thread_local SimRuntime::Record* t_self = nullptr;

// Tells OS threads apart for the runtime lock: the address of this differs on each.
thread_local const char t_os_thread_mark = 0;

std::string FormatTime(Micros t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld.%06lld s", static_cast<long long>(t / 1000000),
                static_cast<long long>(t % 1000000));
  return buf;
}

// A fiber that overflows its stack faults in the guard area below it. The handler runs on an
// alternate signal stack (the fiber's is used up), names the thread and aborts; any other fault
// goes back to the disposition that was there before, which sees it again at once.
struct sigaction g_previous_segv;

void OnSegv(int, siginfo_t* info, void*) {
  SimRuntime::Record* self = t_self;
  if (self != nullptr && self->fiber != nullptr && self->fiber->InGuard(info->si_addr)) {
    const std::string& report = self->overflow_report;
    (void)!::write(STDERR_FILENO, report.data(), report.size());
    std::abort();
  }
  ::sigaction(SIGSEGV, &g_previous_segv, nullptr);
}

}  // namespace

// Installs OnSegv, and an alternate signal stack on the calling thread if it has none, for as
// long as the runtime lives.
class SimRuntime::OverflowReport {
 public:
  OverflowReport() {
    stack_t current{};
    ::sigaltstack(nullptr, &current);
    if (current.ss_flags & SS_DISABLE) {
      void* map = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (map != MAP_FAILED) {
        alt_stack_ = map;
        stack_t ours{};
        ours.ss_sp = map;
        ours.ss_size = kAltStackBytes;
        ::sigaltstack(&ours, nullptr);
      }
    }
    struct sigaction action {};
    action.sa_sigaction = OnSegv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, &g_previous_segv);
  }
  ~OverflowReport() {
    struct sigaction current {};
    ::sigaction(SIGSEGV, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnSegv)
      ::sigaction(SIGSEGV, &g_previous_segv, nullptr);
    if (alt_stack_ != nullptr) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
      ::munmap(alt_stack_, kAltStackBytes);
    }
  }
  OverflowReport(const OverflowReport&) = delete;
  OverflowReport& operator=(const OverflowReport&) = delete;

 private:
  static constexpr std::size_t kAltStackBytes = 64 * 1024;
  void* alt_stack_ = nullptr;
};

class SimRuntime::Thread final : public OsThread {
 public:
  ~Thread() override {
    if (record_.fiber != nullptr && !finished_)
      Fatal("thread '" + record_.name + "' destroyed before it ended");
  }
  const std::string& Name() const override { return record_.name; }
  bool Finished() const override { return finished_; }

  Record record_;
  bool finished_ = false;  // under the runtime lock
  WaitQueue done_;
  std::function<void()> body_;  // Fibers
  std::thread thread_;          // Threads
};

// Only the holder ever finds itself in owner_, so a relaxed load tells re-entry apart.
void SimRuntime::RuntimeMutex::lock() {
  const void* self = &t_os_thread_mark;
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return;
  }
  mutex_.lock();
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
}

bool SimRuntime::RuntimeMutex::try_lock() {
  const void* self = &t_os_thread_mark;
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return true;
  }
  if (!mutex_.try_lock()) return false;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

void SimRuntime::RuntimeMutex::unlock() {
  if (--depth_ > 0) return;
  owner_.store(nullptr, std::memory_order_relaxed);
  mutex_.unlock();
}

SimRuntime::SimRuntime() : SimRuntime(Options{}) {}

SimRuntime::SimRuntime(Options options)
    : options_(std::move(options)), fibers_(options_.handover == Handover::Fibers) {
  if (!options_.on_stall) options_.on_stall = [](const std::string& r) { Fatal(r); };
  if (!options_.on_deadlock) options_.on_deadlock = [](const std::string& r) { Fatal(r); };
  main_record_ = std::make_unique<Record>();
  main_record_->owner = this;
  main_record_->name = "main";
  main_record_->baton = true;
  main_record_->state = Record::State::Running;
  running_ = main_record_.get();
  threads_.push_back(main_record_.get());
  if (fibers_) {
    main_record_->fiber = std::make_unique<Fiber>();
    main_record_->locals = &ThisThread();
    stacks_ = std::make_unique<FiberStackPool>();
    overflow_report_ = std::make_unique<OverflowReport>();
  }
  EnterFiber(main_record_.get());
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
  SwitchThisThread(nullptr);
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
    Recycle(timeline_.extract(r->deadline_key));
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
  AddEntry(r->deadline_key, Entry{r, {}, 0});
}

void SimRuntime::AddEntry(Key key, Entry entry) {
  if (spare_nodes_.empty()) {
    timeline_.emplace(key, std::move(entry));
    return;
  }
  Timeline::node_type node = std::move(spare_nodes_.back());
  spare_nodes_.pop_back();
  node.key() = key;
  node.mapped() = std::move(entry);
  timeline_.insert(std::move(node));
}

// The entry's callback goes now, as it would with its node.
void SimRuntime::Recycle(Timeline::node_type node) {
  if (node.empty()) return;
  node.mapped() = Entry{};
  spare_nodes_.push_back(std::move(node));
}

void SimRuntime::Block(Lock& lock) {
  Record* self = t_self;
  self->state = Record::State::Blocked;
  self->baton = false;
  PassBaton(self, lock);
}

// `self` (the caller, without the baton now: blocked, or ready at the back of the queue) hands
// the baton on and returns once it holds it again.
void SimRuntime::PassBaton(Record* self, Lock& lock) {
  Record* next = Dispatch();
  if (fibers_ && next != nullptr && next != self) {
    // Only fibers on this OS thread ever switch, so `self` is saved before anything can switch
    // back to it; threads the runtime does not know may take the lock meanwhile (Notify).
    lock.unlock();
    Fiber::Switch(*self->fiber, *next->fiber);
    EnterFiber(self);
    lock.lock();
  } else {
    if (next != nullptr && next != self) next->cv.notify_all();
    // Threads: until the baton comes back. Also where every thread stays when a deadlock was
    // reported and on_deadlock returned.
    self->cv.wait(lock, [self] { return self->baton; });
  }
  self->state = Record::State::Running;
}

void SimRuntime::EnterFiber(Record* r) {
  t_self = r;
  if (r->fiber != nullptr) SwitchThisThread(r->locals);
}

// Hands the baton to the oldest ready thread, advancing virtual time as far as needed. Returns
// that thread; null when a deadlock was reported.
SimRuntime::Record* SimRuntime::Dispatch() {
  running_ = nullptr;
  ++progress_;
  for (;;) {
    if (!ready_.empty()) {
      Record* next = ready_.front();
      ready_.pop_front();
      next->baton = true;
      running_ = next;
      return next;
    }
    if (timeline_.empty()) {
      ReportDeadlock();
      return nullptr;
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
      Recycle(std::move(node));
    }
  }
}

void SimRuntime::ReportDeadlock() {
  std::string report = "deadlock at virtual " + FormatTime(now_.load()) + ":";
  for (Record* r : threads_)
    report += " thread '" + r->name + "' waits on '" + std::string(r->what) + "';";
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
    PassBaton(&self, lock);
    return;
  }
  AddDeadline(&self, deadline);
  Block(lock);
}

bool SimRuntime::Wait(WaitQueue& queue, FunctionRef<bool()> pred, Micros deadline,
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
  // MakeReady leaves the queue's list alone, so it is walked in place and keeps its capacity:
  // a wait and its notify cost no allocation.
  for (void* w : queue.waiters_) {
    auto* r = static_cast<Record*>(w);
    r->queue = nullptr;
    MakeReady(r);
  }
  queue.waiters_.clear();
}

void SimRuntime::Notify(WaitQueue& queue, FunctionRef<void()> change) {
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
  if (fibers_) {
    r->overflow_report = "zrpov runtime: thread '" + r->name + "' overflowed its stack of " +
                         std::to_string(options_.stack_bytes / 1024) + " KiB\n";
    r->fiber =
        std::make_unique<Fiber>(options_.stack_bytes, &SimRuntime::FiberMain, t, stacks_.get());
    t->body_ = std::move(body);
  }
  {
    Lock lock(mutex_);
    threads_.push_back(r);
    r->state = Record::State::Ready;
    ready_.push_back(r);
  }
  if (fibers_) return thread;
  t->thread_ = std::thread([this, t, r, body = std::move(body)] {
    {
      Lock lock(mutex_);
      t_self = r;
      r->cv.wait(lock, [r] { return r->baton; });
      r->state = Record::State::Running;
    }
    body();
    Lock lock(mutex_);
    ThreadEnded(*t);
    t_self = nullptr;
    if (Record* next = Dispatch()) next->cv.notify_all();
  });
  return thread;
}

// Where a spawned thread's fiber starts, with the baton: switched to by PassBaton, which has
// released the runtime lock.
void SimRuntime::FiberMain(void* thread) {
  auto* t = static_cast<Thread*>(thread);
  Record* r = &t->record_;
  SimRuntime* self = r->owner;
  EnterFiber(r);
  {
    Lock lock(self->mutex_);
    r->state = Record::State::Running;
  }
  t->body_();
  Lock lock(self->mutex_);
  self->ThreadEnded(*t);
  Record* next = self->Dispatch();
  if (next == nullptr) {
    // A deadlock was reported and on_deadlock returned: nothing is left to run.
    r->cv.wait(lock, [] { return false; });
  }
  // The fiber's stack stays in use until the switch; its joiner frees it only after running.
  lock.unlock();
  Fiber::SwitchForGood(*r->fiber, *next->fiber);
}

// Under the runtime lock, on the thread that ends: wakes whoever joins it or waits for it in
// TThread::WaitFor, and deregisters it.
void SimRuntime::ThreadEnded(Thread& t) {
  Record* r = &t.record_;
  t.finished_ = true;
  r->state = Record::State::Done;
  r->what = "ended";
  NotifyLocked(t.done_);
  ForEachQueue([this](MessageQueue& q) { NotifyLocked(q.queue_); });
  threads_.erase(std::remove(threads_.begin(), threads_.end(), r), threads_.end());
  r->baton = false;
}

void SimRuntime::Join(OsThread& thread) {
  auto& t = static_cast<Thread&>(thread);
  Wait(
      t.done_, [&t] { return t.finished_; }, kForever, "join '" + t.record_.name + "'");
  // Threads: the OS thread has passed the baton on and is about to return. Fibers: the fiber has
  // switched away for good, since this thread runs.
  if (t.thread_.joinable()) t.thread_.join();
}

CallbackId SimRuntime::ScheduleAt(Micros at, std::function<void()> callback) {
  Lock lock(mutex_);
  at = std::max(at, now_.load());
  Key key{at, ++seq_};
  CallbackId id = key.second;
  AddEntry(key, Entry{nullptr, std::move(callback), id});
  callback_keys_.emplace(id, key);
  return id;
}

void SimRuntime::Cancel(CallbackId id) {
  Lock lock(mutex_);
  auto it = callback_keys_.find(id);
  if (it == callback_keys_.end()) return;
  Recycle(timeline_.extract(it->second));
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
