// SPDX-License-Identifier: GPL-3.0-or-later
// Runtime primitives, each case on the simulated runtime (with either hand-over) and, where it is
// cheap, the real one.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "RtTest.h"
#include "platform/rt/MessageQueue.h"
#include "platform/rt/RealRuntime.h"
#include "platform/rt/SimRuntime.h"
#include "platform/rt/Sync.h"
#include "platform/rt/Thread.h"
#include "platform/ui/RtLoop.h"

namespace {

using rt::Event;
using rt::Micros;
using rt::Ms;

using test::FnThread;
using test::Start;

// Runs small test bodies against several runtimes, then tests that need the simulated one in
// particular. Instances pairs each row of kCases with the kinds it allows; for each pair the
// parameterized test builds a runtime through Make and hands it to the body. Events, threads and
// loops are created without naming a runtime, so one must exist before them and outlive them. The
// later tests build their own simulated runtime and compare logs stamped with virtual
// microseconds, against a fixed list or against another run.
enum class Kind { Fibers, Threads, Real };

const char* KindName(Kind kind) {
  return kind == Kind::Fibers ? "Fibers" : kind == Kind::Threads ? "Threads" : "Real";
}

// GoogleTest finds this by argument-dependent lookup, so a failing parameter prints as a name
// instead of raw bytes.
void PrintTo(Kind kind, std::ostream* os) {
  *os << KindName(kind);
}

// Each call gives a new runtime, so no case inherits time from another; several bodies rely on the
// simulated clock starting at 0.
std::unique_ptr<rt::Runtime> Make(Kind kind) {
  if (kind == Kind::Fibers)
    return std::make_unique<rt::SimRuntime>(test::WithHandover(test::Handover::Fibers));
  if (kind == Kind::Threads)
    return std::make_unique<rt::SimRuntime>(test::WithHandover(test::Handover::Threads));
  return std::make_unique<rt::RealRuntime>();
}

struct Case {
  const char* name;
  // False for bodies that compare exact instants, which a real clock could not hit.
  bool real_too;
  void (*body)(rt::Runtime& r);
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

void SetBeforeWait(rt::Runtime& r) {
  Event e("e", Event::Mode::Auto);
  e.Set();
  Micros t0 = r.Now();
  EXPECT_TRUE(e.WaitFor(Ms(1000)));
  // Waiting on an event that is already set costs no virtual time; a real clock may move on
  // between the two readings.
  if (r.Simulated()) {
    EXPECT_EQ(r.Now(), t0);
  }
  EXPECT_FALSE(e.WaitFor(0)) << "auto-reset: consumed by the first wait";
}

void TimeoutWithoutSet(rt::Runtime& r) {
  Event e("never", Event::Mode::Manual);
  Micros t0 = r.Now();
  EXPECT_FALSE(e.WaitFor(Ms(30)));
  // The lower bound holds for both clocks. Only virtual time has to land on exactly 30 ms, since a
  // real wait may overrun.
  EXPECT_GE(r.Now() - t0, Ms(30));
  if (r.Simulated()) {
    EXPECT_EQ(r.Now() - t0, Ms(30));
  }
}

// Decision: at one instant, a set that happens before the waiter resumes wins over its
// time-out.
void SetAtSameInstantAsTimeout(rt::Runtime& r) {
  Event e("e", Event::Mode::Auto);
  // Scheduled before the wait starts, so the set and the time-out both fall due at 100 ms. The
  // last check compares with Ms(100) directly and so needs a clock that began at 0.
  r.ScheduleAt(r.Now() + Ms(100), [&] { e.Set(); });
  EXPECT_TRUE(e.WaitFor(Ms(100)));
  EXPECT_EQ(r.Now(), Ms(100));
}

// One set for two waiters: one takes it and adds 1, the other runs into its 200 ms time-out and
// adds 0. Without that limit the loser would block its join forever.
void AutoResetWakesOne(rt::Runtime&) {
  Event e("auto", Event::Mode::Auto);
  std::atomic<int> woken{0};
  auto a = Start("a", [&](FnThread&) { woken += e.WaitFor(Ms(200)) ? 1 : 0; });
  auto b = Start("b", [&](FnThread&) { woken += e.WaitFor(Ms(200)) ? 1 : 0; });
  // Sleep counts milliseconds, while Event::WaitFor takes microseconds, hence the Ms() there.
  rt::Sleep(50);
  e.Set();
  a->WaitFor();
  b->WaitFor();
  EXPECT_EQ(woken.load(), 1);
}

// A manual event stays set after waking a waiter, so both get through and IsSet still holds after
// the joins. The 2000 ms limit is far beyond the set at 50 ms, which leaves a slow real run plenty
// of room.
void ManualResetWakesAll(rt::Runtime&) {
  Event e("manual", Event::Mode::Manual);
  std::atomic<int> woken{0};
  auto a = Start("a", [&](FnThread&) { woken += e.WaitFor(Ms(2000)) ? 1 : 0; });
  auto b = Start("b", [&](FnThread&) { woken += e.WaitFor(Ms(2000)) ? 1 : 0; });
  rt::Sleep(50);
  e.Set();
  a->WaitFor();
  b->WaitFor();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_TRUE(e.IsSet());
}

void NewThreadHoldsTimeBack(rt::Runtime& r) {
  // Starts at -1 so that the final check for 0 cannot pass if the thread never ran.
  std::atomic<Micros> started{-1};
  auto t = Start("busy", [&](FnThread&) {
    // volatile keeps the compiler from dropping the loop, so the thread really uses processor time
    // before it reads the clock.
    volatile long spin = 0;
    for (long i = 0; i < 200000; ++i) spin = spin + i;
    started = r.Now();
  });
  rt::Sleep(100);
  t->WaitFor();
  // Computing costs no virtual time: the main thread's sleep to 100 ms may not move the clock
  // while a new thread is still ready to run, so that thread reads 0.
  EXPECT_EQ(started.load(), 0);
}

// A notifier that hands over while the main thread sleeps resumes when the main thread serves it.
void HandOverWhileMainSleeps(rt::Runtime& r) {
  ui::RtLoop loop;
  Micros ran_at = -1, resumed_at = -1;
  auto t = Start("notifier", [&](FnThread& self) {
    rt::Sleep(100);
    self.Synchronize([&] { ran_at = r.Now(); });
    resumed_at = r.Now();
  });
  rt::Sleep(2500);  // busy main thread: hand-overs wait
  EXPECT_EQ(ran_at, -1);
  // The notifier has been blocked in Synchronize since 100 ms. It is served as soon as the loop
  // runs at 2500 ms, so both the handed-over call and the line after it read 2500.
  loop.RunFor(Ms(10));
  t->WaitFor();
  EXPECT_EQ(ran_at, Ms(2500));
  EXPECT_EQ(resumed_at, Ms(2500));
}

// WaitFor on the main thread serves hand-overs and runs nothing else.
void WaitForServesOnlyHandOvers(rt::Runtime&) {
  ui::RtLoop loop;
  ui::TTimer timer;
  int ticks = 0, clicks = 0, handed = 0;
  // Falls due several times during the 100 ms the thread takes, so a WaitFor that served timers
  // would show up in ticks.
  timer.SetInterval(10);
  timer.SetOnTimer([&] { ++ticks; });
  loop.Post([&] { ++clicks; });
  auto t = Start("notifier", [&](FnThread& self) {
    rt::Sleep(50);
    self.Synchronize([&] { ++handed; });
    rt::Sleep(50);
  });
  // The hand-over at 50 ms has to be served in here: the thread cannot end until its Synchronize
  // returns, and no loop is running yet.
  t->WaitFor();
  EXPECT_EQ(handed, 1);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(clicks, 0);
  // The click and the overdue tick were held back, not lost, and run now. The tick check is a
  // lower bound because real time may allow more than one.
  loop.RunFor(Ms(15));
  EXPECT_EQ(clicks, 1);
  EXPECT_GE(ticks, 1);
}

// An exception that escapes a handed-over method ends that thread and nothing else.
void ExceptionInHandOverEndsOnlyTheNotifier(rt::Runtime&) {
  ui::RtLoop loop;
  bool thrown = false;
  int after = 0, other_steps = 0;
  auto failing = Start("failing", [&](FnThread& self) {
    self.Synchronize([&] {
      // Set before the throw, because the loop condition below waits for it.
      thrown = true;
      throw std::runtime_error("handler failed");
    });
    // Not reached: the exception comes out of Synchronize on this thread and ends it, so after
    // stays 0.
    ++after;
  });
  auto other = Start("other", [&](FnThread& self) {
    for (int i = 0; i < 3; ++i) {
      rt::Sleep(10);
      self.Synchronize([&] { ++other_steps; });
    }
  });
  // The loop checks its condition only after serving something, and a thread that ends posts
  // nothing: so wait for what the hand-overs themselves change, then join the threads.
  ASSERT_TRUE(loop.RunUntil([&] { return thrown && other_steps == 3; }, Ms(2000)));
  failing->WaitFor();
  other->WaitFor();
  EXPECT_EQ(after, 0);
  // Must be an ASSERT, since rethrowing a null exception_ptr on the next line is undefined
  // behaviour.
  ASSERT_TRUE(failing->FatalException());
  EXPECT_THROW(std::rethrow_exception(failing->FatalException()), std::runtime_error);
  EXPECT_EQ(other_steps, 3);
}

// The first set gives pass 1 and the worker blocks again; after Terminate, the second set gives
// pass 2 and the loop condition ends the thread.
void TerminateIsSeenByExecute(rt::Runtime&) {
  Event wake("wake", Event::Mode::Auto);
  int passes = 0;
  auto t = Start("worker", [&](FnThread& self) {
    while (!self.Terminated()) {
      wake.Wait();
      ++passes;
    }
  });
  wake.Set();
  // Lets the worker use up the first set. Two sets in a row on an auto-reset event could merge
  // into a single wake, giving one pass instead of two.
  rt::Sleep(10);
  // Has to come before the second set; otherwise the worker could wake, find itself not terminated
  // and wait with nobody left to wake it.
  t->Terminate();
  wake.Set();
  t->WaitFor();
  EXPECT_EQ(passes, 2);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
const Case kCases[] = {
    {"SetBeforeWait", true, SetBeforeWait},
    {"TimeoutWithoutSet", true, TimeoutWithoutSet},
    {"SetAtSameInstantAsTimeout", false, SetAtSameInstantAsTimeout},
    {"AutoResetWakesOne", true, AutoResetWakesOne},
    {"ManualResetWakesAll", true, ManualResetWakesAll},
    {"NewThreadHoldsTimeBack", false, NewThreadHoldsTimeBack},
    {"HandOverWhileMainSleeps", false, HandOverWhileMainSleeps},
    {"WaitForServesOnlyHandOvers", true, WaitForServesOnlyHandOvers},
    {"ExceptionInHandOverEndsOnlyTheNotifier", true, ExceptionInHandOverEndsOnlyTheNotifier},
    {"TerminateIsSeenByExecute", true, TerminateIsSeenByExecute},
};

class RuntimeCase : public ::testing::TestWithParam<std::tuple<Case, Kind>> {};

TEST_P(RuntimeCase, Holds) {
  auto [c, kind] = GetParam();
  // Declared outside the body, so the events, threads and loops local to the body are destroyed
  // while the runtime still exists.
  auto runtime = Make(kind);
  c.body(*runtime);
}

// Two simulated instances for each row and a real one where allowed: ten rows, seven of them with
// real_too, give 27 tests.
std::vector<std::tuple<Case, Kind>> Instances() {
  std::vector<std::tuple<Case, Kind>> all;
  for (const Case& c : kCases) {
    all.emplace_back(c, Kind::Fibers);
    all.emplace_back(c, Kind::Threads);
    if (c.real_too) all.emplace_back(c, Kind::Real);
  }
  return all;
}

// Builds names such as SetBeforeWait_Fibers.
INSTANTIATE_TEST_SUITE_P(All, RuntimeCase, ::testing::ValuesIn(Instances()), [](const auto& p) {
  return std::string(std::get<0>(p.param).name) + "_" + KindName(std::get<1>(p.param));
});

class SimRuntime : public test::OnBothHandovers {};
ZRPOV_ON_BOTH_HANDOVERS(SimRuntime);

TEST_P(SimRuntime, LocalTimeStartsAtConfiguredTimeAndWrapsAtMidnight) {
  rt::SimRuntime::Options o = Options();
  // 5 ms before midnight. The 995 ms show as 99 hundredths because the rest is cut off, and 10 ms
  // later the clock stands 5 ms past midnight, which reads as all zeros.
  o.start_of_day = rt::Sec(23 * 3600 + 59 * 60 + 59) + Ms(995);
  rt::SimRuntime sim(o);
  rt::TimeOfDay t = rt::LocalTime();
  EXPECT_EQ((std::vector<int>{t.Hour, t.Min, t.Sec, t.Hundredths}),
            (std::vector<int>{23, 59, 59, 99}));
  rt::Sleep(10);
  t = rt::LocalTime();
  EXPECT_EQ((std::vector<int>{t.Hour, t.Min, t.Sec, t.Hundredths}), (std::vector<int>{0, 0, 0, 0}));
}

// Ready threads run oldest first: new threads in creation order, woken ones in the order they
// were woken, and sleeps that end at one instant in the order the sleeps began. Four threads
// are woken in an order unlike their creation order and then sleep to the same instant.
std::vector<std::string> WakeAndSleepToOneInstant(test::Handover handover) {
  rt::SimRuntime sim(test::WithHandover(handover));
  std::vector<std::string> log;
  auto note = [&](const std::string& what) {
    log.push_back(std::to_string(rt::Now()) + " " + what);
  };
  std::vector<std::unique_ptr<Event>> events;
  std::vector<std::unique_ptr<FnThread>> threads;
  for (std::string name : {"a", "b", "c", "d"}) {
    events.push_back(std::make_unique<Event>(name, Event::Mode::Auto));
    // name is copied because the loop variable dies with each pass. event refers to the heap
    // object, which stays put when the vector of pointers grows.
    threads.push_back(Start(name, [&, name, &event = *events.back()](FnThread&) {
      note(name + " starts");
      event.Wait();
      note(name + " woken");
      // An absolute time, so all four sleeps end at 50 ms and only the order in which they began
      // can separate them.
      sim.SleepUntil(Ms(50), "the shared instant");
      note(name + " at the shared instant");
    }));
  }
  // Lets all four threads start and block at time 0 before the first set.
  rt::Sleep(10);
  // The indices stand for c, a, d, b, the order expected in the log both at 10 ms and at 50 ms.
  for (int k : {2, 0, 3, 1}) events[k]->Set();
  for (auto& t : threads) t->WaitFor();
  return log;
}

TEST_P(SimRuntime, ReadyThreadsRunOldestFirst) {
  EXPECT_EQ(WakeAndSleepToOneInstant(GetParam()), (std::vector<std::string>{
                                                      "0 a starts",
                                                      "0 b starts",
                                                      "0 c starts",
                                                      "0 d starts",
                                                      "10000 c woken",
                                                      "10000 a woken",
                                                      "10000 d woken",
                                                      "10000 b woken",
                                                      "50000 c at the shared instant",
                                                      "50000 a at the shared instant",
                                                      "50000 d at the shared instant",
                                                      "50000 b at the shared instant",
                                                  }));
}

// Five threads, sleeps, events and a timer: the same log, to the microsecond, on every run.
std::vector<std::string> Scenario(test::Handover handover) {
  rt::SimRuntime sim(test::WithHandover(handover));
  ui::RtLoop loop;
  std::vector<std::string> log;
  auto note = [&](const std::string& what) {
    log.push_back(std::to_string(rt::Now()) + " " + what);
  };
  Event ping("ping", Event::Mode::Auto), pong("pong", Event::Mode::Auto);
  // Manual, so a single set releases all three waiters; ping and pong are auto-reset, so each set
  // there lets one wait through.
  Event go("go", Event::Mode::Manual);
  ui::TTimer timer;
  timer.SetInterval(70);
  timer.SetOnTimer([&] { note("tick"); });
  std::vector<std::unique_ptr<FnThread>> threads;
  threads.push_back(Start("pinger", [&](FnThread& self) {
    for (int i = 0; i < 5; ++i) {
      rt::Sleep(13);
      ping.Set();
      pong.Wait();
      self.Synchronize([&] { note("pinger " + std::to_string(i)); });
    }
  }));
  threads.push_back(Start("ponger", [&](FnThread& self) {
    for (int i = 0; i < 5; ++i) {
      ping.Wait();
      rt::Sleep(7);
      self.Synchronize([&] { note("ponger " + std::to_string(i)); });
      pong.Set();
    }
  }));
  for (int k = 0; k < 3; ++k) {
    threads.push_back(Start("waiter" + std::to_string(k), [&, k](FnThread& self) {
      go.Wait();
      // Spreads the waiters to 0, 5 and 10 ms after go.
      rt::Sleep(5 * k);
      self.Synchronize([&] { note("waiter " + std::to_string(k)); });
    }));
  }
  loop.Post([&] {
    rt::Sleep(40);  // the main thread is busy: hand-overs and ticks wait
    note("click");
    go.Set();
  });
  loop.RunFor(Ms(300));
  // Joined while the loop, timer and log still exist, since the threads use them by reference.
  for (auto& t : threads) t->WaitFor();
  timer.SetEnabled(false);
  return log;
}

TEST_P(SimRuntime, ScenarioRepeatsExactly) {
  std::vector<std::string> first = Scenario(GetParam());
  // Guards against comparing logs that are equal but nearly empty. Five pinger, five ponger and
  // three waiter lines plus the click make 14, so passing 15 takes at least two ticks as well.
  ASSERT_GT(first.size(), 15u);
  for (int run = 1; run < 20; ++run) ASSERT_EQ(Scenario(GetParam()), first) << "run " << run;
}

// The hand-over is invisible: fibers and threads give the same log.
TEST(SimRuntimeHandovers, GiveTheSameScenario) {
  EXPECT_EQ(Scenario(test::Handover::Fibers), Scenario(test::Handover::Threads));
}

}  // namespace
