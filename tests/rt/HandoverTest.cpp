// SPDX-License-Identifier: GPL-3.0-or-later
// What a hand-over between simulated threads must keep, with either hand-over: each thread's own
// thread-local state, the order of hand-overs made at one instant, a wake-up from a thread the
// runtime does not know, a join of a thread that ends; and, on fibers, a stack overflow.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RtTest.h"
#include "platform/rt/MessageQueue.h"
#include "platform/rt/SimRuntime.h"
#include "platform/rt/Sync.h"
#include "platform/ui/RtLoop.h"

namespace {

using rt::Ms;
using test::FnThread;
using test::Start;

class SimHandover : public test::OnBothHandovers {};
ZRPOV_ON_BOTH_HANDOVERS(SimHandover);

// Four threads switch among each other while each holds its own values: the runtime's
// per-thread state, errno, and the exception that a catch block handles while it waits.
TEST_P(SimHandover, EachThreadKeepsItsOwnState) {
  rt::SimRuntime sim(Options());
  rt::ThisThread().last_error = 1000;
  const std::uint64_t main_id = rt::ThisThread().id;
  std::set<std::uint64_t> ids;
  std::vector<std::unique_ptr<FnThread>> threads;
  for (int k = 0; k < 4; ++k) {
    threads.push_back(Start("t" + std::to_string(k), [&, k](FnThread&) {
      const std::string mine = "thrown by t" + std::to_string(k);
      rt::MessageQueue own(sim);
      own.Bind();
      ids.insert(rt::ThisThread().id);
      rt::ThisThread().last_error = 100 + k;
      errno = 200 + k;
      try {
        throw std::runtime_error(mine);
      } catch (const std::exception&) {
        for (int round = 0; round < 3; ++round) {
          rt::Sleep(1 + (k + round) % 3);  // another order of switches each round
          EXPECT_EQ(rt::ThisThread().last_error, 100u + k);
          EXPECT_EQ(errno, 200 + k);
          EXPECT_EQ(rt::MessageQueue::Current(), &own);
          EXPECT_TRUE(own.OwnedByCallingThread());
          EXPECT_FALSE(rt::IsMainThread());
        }
        try {
          throw;  // the exception this catch block handles, not another thread's
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(e.what(), mine);
        }
      }
      own.Unbind();
    }));
  }
  for (auto& t : threads) t->WaitFor();
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids.count(main_id), 0u);
  EXPECT_EQ(rt::ThisThread().id, main_id);
  EXPECT_EQ(rt::ThisThread().last_error, 1000u);
  EXPECT_TRUE(rt::IsMainThread());
  EXPECT_EQ(rt::MessageQueue::Current(), &sim.Main());
}

// Five threads hand methods over to the main thread at one instant, in an order unlike their
// creation order: the methods run in the order they were handed over, and the threads resume
// in that order, at that instant.
TEST_P(SimHandover, HandOversAtOneInstantRunInTheOrderMade) {
  rt::SimRuntime sim(Options());
  ui::RtLoop loop;
  std::vector<std::string> log;
  auto note = [&](const std::string& what) {
    log.push_back(std::to_string(rt::Now()) + " " + what);
  };
  std::vector<std::unique_ptr<rt::Event>> go;
  for (int k = 0; k < 5; ++k)
    go.push_back(std::make_unique<rt::Event>("go", rt::Event::Mode::Auto));
  std::vector<std::unique_ptr<FnThread>> threads;
  for (int k = 0; k < 5; ++k) {
    threads.push_back(Start(std::to_string(k), [&, k](FnThread& self) {
      go[k]->Wait();
      sim.SleepUntil(Ms(50), "the instant");
      self.Synchronize([&] { note("ran " + std::to_string(k)); });
      note("resumed " + std::to_string(k));
    }));
  }
  rt::Sleep(10);
  for (int k : {3, 1, 4, 0, 2}) go[k]->Set();
  loop.RunFor(Ms(100));
  for (auto& t : threads) t->WaitFor();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "50000 ran 3",
                     "50000 ran 1",
                     "50000 ran 4",
                     "50000 ran 0",
                     "50000 ran 2",
                     "50000 resumed 3",
                     "50000 resumed 1",
                     "50000 resumed 4",
                     "50000 resumed 0",
                     "50000 resumed 2",
                 }));
}

// A thread the runtime does not know (a signal watcher, the records' writer) sets an event that
// a simulated thread waits on, while the main thread keeps virtual time going.
TEST_P(SimHandover, AThreadOutsideTheRuntimeWakesAWaiter) {
  rt::SimRuntime sim(Options());
  rt::Event event("from outside", rt::Event::Mode::Auto);
  std::atomic<bool> woken{false};
  auto waiter = Start("waiter", [&](FnThread&) {
    event.Wait();
    woken = true;
  });
  rt::Sleep(1);  // the waiter waits now
  std::thread outside([&] { event.Set(); });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!woken && std::chrono::steady_clock::now() < give_up) rt::Sleep(1);
  outside.join();
  EXPECT_TRUE(woken);
  waiter->WaitFor();
}

// A thread that ends passes the baton to the one that joins it, which destroys it at once: a
// chain of three, each joining the next, the main thread joining the first, and a thread that
// had ended long before it is joined.
TEST_P(SimHandover, AThreadEndsWhileAnotherJoinsIt) {
  rt::SimRuntime sim(Options());
  std::vector<std::string> log;
  auto note = [&](const std::string& what) {
    log.push_back(std::to_string(rt::Now()) + " " + what);
  };
  auto quick = Start("quick", [&](FnThread&) { note("quick ends"); });
  auto first = Start("first", [&](FnThread&) {
    auto second = Start("second", [&](FnThread&) {
      auto third = Start("third", [&](FnThread&) {
        rt::Sleep(30);
        note("third ends");
      });
      rt::Sleep(10);
      third->WaitFor();
      third.reset();
      note("second joined third");
    });
    second->WaitFor();
    second.reset();
    note("first joined second");
  });
  first->WaitFor();
  note("main joined first");
  quick->WaitFor();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "0 quick ends",
                     "30000 third ends",
                     "30000 second joined third",
                     "30000 first joined second",
                     "30000 main joined first",
                 }));
}

// About a kibibyte of stack per level.
int Deep(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth <= 0) return frame[0];
  return Deep(depth - 1) + frame[0];
}

// A fiber has the stack it was given, and one that runs past it faults in the guard area below,
// which names the thread, instead of writing over whatever lies below.
TEST(SimFibersDeathTest, AStackOverflowNamesTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rt::SimRuntime::Options o = test::WithHandover(test::Handover::Fibers);
  o.stack_bytes = 64 * 1024;
  {
    rt::SimRuntime sim(o);
    int depth32 = -1;
    auto roomy = Start("roomy", [&](FnThread&) { depth32 = Deep(32); });
    roomy->WaitFor();
    EXPECT_EQ(depth32, Deep(32));
  }
  EXPECT_DEATH(
      {
        rt::SimRuntime sim(o);
        auto deep = Start("deep", [](FnThread&) { Deep(1000); });
        deep->WaitFor();
      },
      "thread 'deep' overflowed its stack of 64 KiB");
}

// A thread that ends leaves its stack to the next one: that one gets the same room, and the
// guard area is still there under it.
TEST(SimFibersDeathTest, AStackHandedOnKeepsItsRoomAndItsGuard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rt::SimRuntime::Options o = test::WithHandover(test::Handover::Fibers);
  o.stack_bytes = 64 * 1024;
  EXPECT_DEATH(
      {
        rt::SimRuntime sim(o);
        for (const char* name : {"first", "second"}) {
          int depth32 = -1;
          auto roomy = Start(name, [&](FnThread&) { depth32 = Deep(32); });
          roomy->WaitFor();
          if (depth32 != Deep(32)) std::abort();
        }
        auto deep = Start("deep", [](FnThread&) { Deep(1000); });
        deep->WaitFor();
      },
      "thread 'deep' overflowed its stack of 64 KiB");
}

}  // namespace
