// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated runtime catches instead of hanging: deadlocks, waits outside the runtime,
// waits from unknown threads and waits under a lock; each with either hand-over.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "RtTest.h"
#include "platform/rt/SimRuntime.h"
#include "platform/rt/Sync.h"
#include "platform/rt/Thread.h"

namespace {

// Each death test makes one faulty wait in a child process and matches the message that process
// dies with. The watchdog case stays in the test process and receives its report through a
// callback. For the deadlock, two threads of this class get the same two events in opposite order,
// so each waits for the one the other would set.
class Waiter : public rt::TThread {
 public:
  Waiter(std::string name, rt::Event& mine, rt::Event& theirs)
      : TThread(std::move(name)), mine_(mine), theirs_(theirs) {}
  // Joins here, while the event references that Execute uses still exist.
  ~Waiter() override { WaitFor(); }

 protected:
  // Waiting before setting is what closes the cycle; with Set first, both threads would finish.
  void Execute() override {
    mine_.Wait();
    theirs_.Set();
  }

 private:
  rt::Event& mine_;
  rt::Event& theirs_;
};

class SimRuntimeDeathTest : public test::OnBothHandovers {};
ZRPOV_ON_BOTH_HANDOVERS(SimRuntimeDeathTest);
class SimRuntimeWatchdog : public test::OnBothHandovers {};
ZRPOV_ON_BOTH_HANDOVERS(SimRuntimeWatchdog);

void Deadlock(test::Handover handover) {
  rt::SimRuntime sim(test::WithHandover(handover));
  rt::Event a("event of alpha", rt::Event::Mode::Auto), b("event of beta", rt::Event::Mode::Auto);
  auto alpha = rt::TThread::Create<Waiter>("alpha", a, b);
  auto beta = rt::TThread::Create<Waiter>("beta", b, a);
  alpha->WaitFor();
}

TEST_P(SimRuntimeDeathTest, DeadlockIsReportedWithEveryThread) {
  // This style runs the test binary afresh for the child instead of only forking, which matters
  // once threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start = std::chrono::steady_clock::now();
  EXPECT_DEATH(Deadlock(GetParam()),
               "deadlock at virtual 0.000000 s: thread 'main' waits on 'WaitFor 'alpha''; "
               "thread 'alpha' waits on 'event of alpha'; thread 'beta' waits on 'event of beta'");
  // Real time, including the child's start, so a deadlock noticed only after a long wait fails.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_P(SimRuntimeWatchdog, ReportsAWaitThatBypassesTheRuntime) {
  // The callback runs while the main thread is blocked, hence on another thread, so report needs a
  // lock. Both are declared before sim and outlive it.
  std::mutex mutex;
  std::string report;
  rt::SimRuntime::Options o = Options();
  o.watchdog = rt::Ms(100);
  o.on_stall = [&](const std::string& r) {
    std::lock_guard<std::mutex> lock(mutex);
    report = r;
  };
  rt::SimRuntime sim(o);
  // Moves virtual time to 5 ms, the 0.005000 s expected in the report.
  rt::Sleep(5);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the fault under test
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_NE(report.find("virtual time stopped at 0.005000 s: thread 'main'"), std::string::npos)
      << report;
}

TEST_P(SimRuntimeDeathTest, WaitFromAnUnknownThreadIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        rt::SimRuntime sim(Options());
        std::thread stranger([] { rt::Sleep(1); });
        stranger.join();
      },
      "from a thread the simulated runtime does not know");
}

TEST_P(SimRuntimeDeathTest, WaitWhileHoldingALockIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        rt::SimRuntime sim(Options());
        rt::CriticalSection cs;
        rt::Locked hold(cs);
        rt::Sleep(1);
      },
      "wait 'Sleep' while holding a critical section");
}

}  // namespace
