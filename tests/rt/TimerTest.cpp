// SPDX-License-Identifier: GPL-3.0-or-later
// TTimer under the runtime's message loop, in virtual time (with either hand-over).
#include <gtest/gtest.h>

#include <vector>

#include "RtTest.h"
#include "platform/rt/SimRuntime.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RtLoop.h"

namespace {

using rt::Micros;
using rt::Ms;

// Checks at which virtual times TTimer ticks when handlers block, stop, rearm or throw. Each test
// builds a Fixture, lets handlers record rt::Now() in ticks, drives time with RunFor and compares
// exact instants. The runtime is declared first, so it is constructed before the loop and timer
// and destroyed after them. Tests that set no interval rely on the timer starting out enabled at
// 1000 ms.
struct Fixture {
  explicit Fixture(test::Handover handover) : sim(test::WithHandover(handover)) {}
  rt::SimRuntime sim;
  ui::RtLoop loop;
  ui::TTimer timer;
  std::vector<Micros> ticks;
};

class Timer : public test::OnBothHandovers {};
ZRPOV_ON_BOTH_HANDOVERS(Timer);

TEST_P(Timer, LateTickComesOnceThenRephases) {
  Fixture f(GetParam());
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    if (f.ticks.size() == 1) rt::Sleep(2500);  // blocks the loop across two deadlines
  });
  f.loop.RunFor(Ms(5600));
  // Deadline 2000 was missed: one late tick at 3500, then 3000 + 1000 is past, so 4500.
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(3500), Ms(4500), Ms(5500)}));
}

TEST_P(Timer, BlockedByAMessageGivesOneTick) {
  Fixture f(GetParam());
  f.timer.SetOnTimer([&] { f.ticks.push_back(rt::Now()); });
  // Blocks the loop past the deadlines at 1000, 2000, 3000 and 4000 ms. They collapse into one
  // tick at 4200, and the next counts from there, giving 5200.
  f.loop.Post([] { rt::Sleep(4200); });
  f.loop.RunFor(Ms(5300));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(4200), Ms(5200)}));
}

TEST_P(Timer, StoppedInsideItsOwnTick) {
  Fixture f(GetParam());
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    // Interval 0 stops the ticks but leaves the timer enabled, as the last check shows.
    f.timer.SetInterval(0);
  });
  f.loop.RunFor(Ms(5000));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000)}));
  EXPECT_TRUE(f.timer.Enabled());
}

TEST_P(Timer, RearmedInsideItsOwnTick) {
  Fixture f(GetParam());
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    if (f.ticks.size() == 1) {
      f.timer.SetInterval(0);
      // The new interval counts from this call at 1000 ms, so ticks follow at 1500 and 2000.
      f.timer.SetInterval(500);
    }
  });
  f.loop.RunFor(Ms(2100));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(1500), Ms(2000)}));
}

TEST_P(Timer, DisabledInsideItsTickAndReenabledLater) {
  Fixture f(GetParam());
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    f.timer.SetEnabled(false);
  });
  f.loop.RunFor(Ms(3000));
  // Enabling at 3000 ms starts a full interval, so the tick comes at 4000, which is exactly where
  // RunFor ends and still counts.
  f.timer.SetEnabled(true);
  f.loop.RunFor(Ms(1000));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(4000)}));
}

TEST_P(Timer, IntervalZeroNeverTicks) {
  Fixture f(GetParam());
  f.timer.SetInterval(0);
  f.timer.SetOnTimer([&] { f.ticks.push_back(rt::Now()); });
  f.loop.RunFor(rt::Sec(600));
  EXPECT_TRUE(f.ticks.empty());
  // Virtual time must reach the end of the run even with nothing to serve.
  EXPECT_EQ(rt::Now(), rt::Sec(600));
}

TEST_P(Timer, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn) {
  Fixture f(GetParam());
  // The record is kept outside the fixture, so boxes from earlier tests would spoil the count.
  ui::ClearRecorded();
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    throw std::runtime_error("handler failed");
  });
  f.loop.Post([] { throw std::runtime_error("click failed"); });
  f.loop.RunFor(Ms(2000));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(2000)}));
  // One box for the click and one for each of the two ticks.
  ASSERT_EQ(ui::RecordedMessageBoxes().size(), 3u);
  EXPECT_EQ(ui::RecordedMessageBoxes()[0].text, "click failed");
  EXPECT_EQ(ui::RecordedMessageBoxes()[1].text, "handler failed");
}

TEST_P(Timer, MessagesGoBeforeTicksAndNeverNest) {
  Fixture f(GetParam());
  std::vector<std::string> order;
  int depth = 0;
  f.timer.SetInterval(100);
  f.timer.SetOnTimer([&] {
    EXPECT_EQ(depth, 0);
    order.push_back("tick");
  });
  f.loop.Post([&] {
    ++depth;
    // Passes the deadlines at 100 and 200 ms. One late tick follows at 250, and the next would be
    // after 260, when the run ends.
    rt::Sleep(250);
    // Posted while depth is 1: were it run on the spot, "second" would be logged before "first".
    f.loop.Post([&] { order.push_back("second"); });
    order.push_back("first");
    --depth;
  });
  f.loop.RunFor(Ms(260));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "tick"}));
}

}  // namespace
