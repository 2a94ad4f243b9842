// SPDX-License-Identifier: GPL-3.0-or-later
// How fast virtual time runs: 600 virtual seconds of a 1000 ms timer while five threads exchange
// events every 50 ms, in virtual seconds per wall second: virtual_speed on the simulated runtime's
// fibers, virtual_speed_threads on its OS threads.
#include <chrono>
#include <memory>
#include <vector>

#include "benchmarks/FigureMain.h"
#include "platform/rt/SimRuntime.h"
#include "platform/rt/Sync.h"
#include "platform/rt/Thread.h"
#include "platform/ui/RtLoop.h"

namespace {

class Relay : public rt::TThread {
 public:
  Relay(int index, std::vector<std::unique_ptr<rt::Event>>& events)
      : TThread("relay" + std::to_string(index)), index_(index), events_(events) {}
  ~Relay() override { WaitFor(); }

 protected:
  void Execute() override {
    rt::Event& mine = *events_[index_];
    rt::Event& next = *events_[(index_ + 1) % events_.size()];
    // Every 50 ms each relay passes an event on and takes the one passed to it.
    while (!Terminated()) {
      rt::Sleep(50);
      next.Set();
      if (mine.WaitFor(rt::Ms(50))) ++handled_;
    }
  }

 private:
  int index_;
  std::vector<std::unique_ptr<rt::Event>>& events_;
  long handled_ = 0;
};

void VirtualTime(benchmark::State& state, rt::SimRuntime::Handover handover, const char* figure) {
  double virtual_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      rt::SimRuntime::Options options;
      options.handover = handover;
      rt::SimRuntime sim(options);
      ui::RtLoop loop;
      std::vector<std::unique_ptr<rt::Event>> events;
      for (int i = 0; i < 5; ++i)
        events.push_back(std::make_unique<rt::Event>("relay", rt::Event::Mode::Auto));
      std::vector<std::unique_ptr<Relay>> relays;
      for (int i = 0; i < 5; ++i) relays.push_back(rt::TThread::Create<Relay>(i, events));
      ui::TTimer timer;
      long ticks = 0;
      timer.SetOnTimer([&] { ++ticks; });
      loop.RunFor(rt::Sec(600));
      for (auto& r : relays) r->Terminate();
      for (auto& r : relays) r->WaitFor();
      benchmark::DoNotOptimize(ticks);
      virtual_seconds += 600;
    }
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters[figure] = virtual_seconds / wall_seconds;
}
BENCHMARK_CAPTURE(VirtualTime, Fibers, rt::SimRuntime::Handover::Fibers, "figure:virtual_speed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(VirtualTime, Threads, rt::SimRuntime::Handover::Threads,
                  "figure:virtual_speed_threads")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

ZRPOV_BENCH_MAIN()
