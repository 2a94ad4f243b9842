// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/rt/MessageQueue.h"

namespace rt {
namespace {
std::atomic<Runtime*> g_current{nullptr};
thread_local int t_locks_held = 0;

std::uint64_t ThisThreadHash() {
  return std::hash<std::thread::id>{}(std::this_thread::get_id());
}
}  // namespace

void Fatal(const std::string& message) {
  std::fprintf(stderr, "zrpov runtime: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

Runtime::Runtime() : main_thread_hash_(ThisThreadHash()) {
  Runtime* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) Fatal("a runtime is already installed");
  main_ = std::make_unique<MessageQueue>(*this);
}

Runtime::~Runtime() {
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
  std::lock_guard<std::mutex> lock(queues_mutex_);
  for (MessageQueue* q : queues_) fn(*q);
}

bool Runtime::IsMainThread() const {
  return ThisThreadHash() == main_thread_hash_;
}

void Runtime::NoteLockEntered() {
  ++t_locks_held;
}
void Runtime::NoteLockLeft() {
  --t_locks_held;
}

void Runtime::CheckNoLocksHeld(std::string_view what) {
  if (t_locks_held != 0) Fatal("wait '" + std::string(what) + "' while holding a critical section");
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
  r.SleepUntil(r.Now() + duration, "Sleep");
}
TimeOfDay LocalTime() {
  return Current().LocalTime();
}
bool IsMainThread() {
  return Current().IsMainThread();
}

}  // namespace rt
