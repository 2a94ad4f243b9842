// SPDX-License-Identifier: GPL-3.0-or-later
// TTimer under the runtime's message loop, in virtual time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/rt/SimRuntime.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/RtLoop.h"

namespace {

using rt::Micros;
using rt::Ms;

struct Fixture {
  rt::SimRuntime sim;
  ui::RtLoop loop;
  ui::TTimer timer;
  std::vector<Micros> ticks;
};

TEST(Timer, LateTickComesOnceThenRephases) {
  Fixture f;
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    if (f.ticks.size() == 1) rt::Sleep(2500);  // blocks the loop across two deadlines
  });
  f.loop.RunFor(Ms(5600));
  // Deadline 2000 was missed: one late tick at 3500, then 3000 + 1000 is past, so 4500.
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(3500), Ms(4500), Ms(5500)}));
}

TEST(Timer, BlockedByAMessageGivesOneTick) {
  Fixture f;
  f.timer.SetOnTimer([&] { f.ticks.push_back(rt::Now()); });
  f.loop.Post([] { rt::Sleep(4200); });
  f.loop.RunFor(Ms(5300));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(4200), Ms(5200)}));
}

TEST(Timer, StoppedInsideItsOwnTick) {
  Fixture f;
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    f.timer.SetInterval(0);
  });
  f.loop.RunFor(Ms(5000));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000)}));
  EXPECT_TRUE(f.timer.Enabled());
}

TEST(Timer, RearmedInsideItsOwnTick) {
  Fixture f;
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    if (f.ticks.size() == 1) {
      f.timer.SetInterval(0);
      f.timer.SetInterval(500);
    }
  });
  f.loop.RunFor(Ms(2100));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(1500), Ms(2000)}));
}

TEST(Timer, DisabledInsideItsTickAndReenabledLater) {
  Fixture f;
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    f.timer.SetEnabled(false);
  });
  f.loop.RunFor(Ms(3000));
  f.timer.SetEnabled(true);
  f.loop.RunFor(Ms(1000));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(4000)}));
}

TEST(Timer, IntervalZeroNeverTicks) {
  Fixture f;
  f.timer.SetInterval(0);
  f.timer.SetOnTimer([&] { f.ticks.push_back(rt::Now()); });
  f.loop.RunFor(rt::Sec(600));
  EXPECT_TRUE(f.ticks.empty());
  EXPECT_EQ(rt::Now(), rt::Sec(600));
}

TEST(Timer, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn) {
  Fixture f;
  ui::ClearRecorded();
  f.timer.SetOnTimer([&] {
    f.ticks.push_back(rt::Now());
    throw std::runtime_error("handler failed");
  });
  f.loop.Post([] { throw std::runtime_error("click failed"); });
  f.loop.RunFor(Ms(2000));
  EXPECT_EQ(f.ticks, (std::vector<Micros>{Ms(1000), Ms(2000)}));
  ASSERT_EQ(ui::RecordedMessageBoxes().size(), 3u);
  EXPECT_EQ(ui::RecordedMessageBoxes()[0].text, "click failed");
  EXPECT_EQ(ui::RecordedMessageBoxes()[1].text, "handler failed");
}

TEST(Timer, MessagesGoBeforeTicksAndNeverNest) {
  Fixture f;
  std::vector<std::string> order;
  int depth = 0;
  f.timer.SetInterval(100);
  f.timer.SetOnTimer([&] {
    EXPECT_EQ(depth, 0);
    order.push_back("tick");
  });
  f.loop.Post([&] {
    ++depth;
    rt::Sleep(250);
    f.loop.Post([&] { order.push_back("second"); });
    order.push_back("first");
    --depth;
  });
  f.loop.RunFor(Ms(260));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "tick"}));
}

}  // namespace
