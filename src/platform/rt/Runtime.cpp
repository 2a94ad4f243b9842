// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/rt/MessageQueue.h"

namespace rt {
namespace {
// Holds the one installed runtime and the per-thread state that its checks rely on. Constructing a
// Runtime installs it and records the caller as the main thread; destroying it clears the slot for
// a successor. The free functions forward to the installed runtime and abort when there is none.
// Lock counts and main-thread checks go through ThisThread, so they follow a switched-in simulated
// thread rather than the OS thread.
std::atomic<Runtime*> g_current{nullptr};
std::atomic<std::uint64_t> g_next_thread_id{1};

// The OS thread's own, and the one a runtime switched in instead (see SwitchThisThread).
thread_local ThreadLocals t_os_thread;
thread_local ThreadLocals* t_switched_in = nullptr;
}  // namespace

ThreadLocals::ThreadLocals() : id(g_next_thread_id.fetch_add(1)) {}

ThreadLocals& ThisThread() {
  ThreadLocals* switched = t_switched_in;
  return switched != nullptr ? *switched : t_os_thread;
}

void Runtime::SwitchThisThread(ThreadLocals* locals) {
  t_switched_in = locals;
}

void Fatal(const std::string& message) {
  std::fprintf(stderr, "zrpov runtime: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

Runtime::Runtime() : main_thread_id_(ThisThread().id) {
  Runtime* expected = nullptr;
  // The exchange succeeds only from null, so of two runtimes constructed at once just one is
  // installed and the other aborts.
  if (!g_current.compare_exchange_strong(expected, this)) Fatal("a runtime is already installed");
  main_ = std::make_unique<MessageQueue>(*this);
}

Runtime::~Runtime() {
  // The main queue goes first, while the registry and the installed pointer are still there for
  // its destructor.
  main_.reset();
  g_current.store(nullptr);
}

void Runtime::RegisterQueue(MessageQueue* queue) {
  std::lock_guard<std::mutex> lock(queues_mutex_);
  queues_.push_back(queue);
}

void Runtime::UnregisterQueue(MessageQueue* queue) {
  std::lock_guard<std::mutex> lock(queues_mutex_);
  std::erase(queues_, queue);
}

void Runtime::ForEachQueue(const std::function<void(MessageQueue&)>& fn) {
  // Held through all the calls, so no queue can unregister while fn uses it; fn must not register
  // or unregister a queue, as the mutex is not recursive.
  std::lock_guard<std::mutex> lock(queues_mutex_);
  for (MessageQueue* q : queues_) fn(*q);
}

bool Runtime::IsMainThread() const {
  return ThisThread().id == main_thread_id_;
}

void Runtime::NoteLockEntered() {
  ++ThisThread().locks_held;
}
void Runtime::NoteLockLeft() {
  --ThisThread().locks_held;
}

void Runtime::CheckNoLocksHeld(std::string_view what) {
  if (ThisThread().locks_held != 0)
    Fatal("wait '" + std::string(what) + "' while holding a critical section");
}

Runtime* CurrentOrNull() {
  return g_current.load();
}

Runtime& Current() {
  Runtime* r = g_current.load();
  if (r == nullptr) Fatal("no runtime installed");
  return *r;
}

Micros Now() {
  return Current().Now();
}
void Sleep(std::uint32_t milliseconds) {
  SleepMicros(Ms(milliseconds));
}
void SleepMicros(Micros duration) {
  Runtime& r = Current();
  // Turns the duration into an absolute deadline: at 2000, a sleep of 500 ends at 2500.
  r.SleepUntil(r.Now() + duration, "Sleep");
}
TimeOfDay LocalTime() {
  return Current().LocalTime();
}
bool IsMainThread() {
  return Current().IsMainThread();
}

}  // namespace rt
