#include "platform/rt/Runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/rt/MainQueue.h"

namespace rt {
namespace {
std::atomic<Runtime*> g_current{nullptr};
thread_local int t_locks_held = 0;

std::uint64_t ThisThreadHash() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }
}  // namespace

void Fatal(const std::string& message) {
  std::fprintf(stderr, "zrpov runtime: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

Runtime::Runtime() : main_(std::make_unique<MainQueue>(*this)), main_thread_hash_(ThisThreadHash()) {
  Runtime* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) Fatal("a runtime is already installed");
}

Runtime::~Runtime() { g_current.store(nullptr); }

bool Runtime::IsMainThread() const { return ThisThreadHash() == main_thread_hash_; }

void Runtime::NoteLockEntered() { ++t_locks_held; }
void Runtime::NoteLockLeft() { --t_locks_held; }

void Runtime::CheckNoLocksHeld(std::string_view what) {
  if (t_locks_held != 0)
    Fatal("wait '" + std::string(what) + "' while holding a critical section");
}

Runtime& Current() {
  Runtime* r = g_current.load();
  if (r == nullptr) Fatal("no runtime installed");
  return *r;
}

Micros Now() { return Current().Now(); }
void Sleep(std::uint32_t milliseconds) { SleepMicros(Ms(milliseconds)); }
void SleepMicros(Micros duration) {
  Runtime& r = Current();
  r.SleepUntil(r.Now() + duration, "Sleep");
}
TimeOfDay LocalTime() { return Current().LocalTime(); }
bool IsMainThread() { return Current().IsMainThread(); }

}  // namespace rt
