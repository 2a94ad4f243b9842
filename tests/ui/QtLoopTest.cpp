// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt loop keeps the program's rules: a silent timer at interval 0, one pending tick however
// long the thread was blocked, hand-overs from other threads on the main thread when it is idle,
// and nothing run nested inside a handler, not even while a modal box runs its own loop.
#include <atomic>
#include <thread>
#include <vector>

#include "QtTestSupport.h"
#include "platform/rt/Thread.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Timer.h"

namespace uitest {
namespace {

class LoopTest : public ::testing::Test {
 protected:
  rt::RealRuntime runtime;
  ui::QtLoop loop;
};

TEST_F(LoopTest, IntervalZeroIsSilentAndFiftyMillisecondsTicks) {
  ui::TTimer silent, ticking;
  int silent_ticks = 0, ticks = 0;
  silent.SetOnTimer([&] { ++silent_ticks; });
  silent.SetInterval(0);
  ticking.SetOnTimer([&] { ++ticks; });
  ticking.SetInterval(50);
  rt::Micros start = rt::Now();
  RunFor(loop, 320);
  rt::Micros elapsed = rt::Now() - start;
  EXPECT_EQ(silent_ticks, 0);
  EXPECT_GE(ticks, 2);
  EXPECT_LE(ticks, elapsed / rt::Ms(50));
  EXPECT_TRUE(silent.Enabled());
}

TEST_F(LoopTest, BlockedThreadGetsOneTickNotABurst) {
  ui::TTimer timer;
  std::vector<rt::Micros> at;
  timer.SetOnTimer([&] {
    at.push_back(rt::Now());
    if (at.size() == 1) rt::Sleep(230);  // four deadlines pass meanwhile
  });
  timer.SetInterval(50);
  RunUntil(
      loop, [&] { return at.size() >= 4; }, 1000);
  ASSERT_GE(at.size(), 4u);
  for (size_t i = 2; i < at.size(); ++i)
    EXPECT_GE(at[i] - at[i - 1], rt::Ms(40)) << "tick " << i << " came in a burst";
}

TEST_F(LoopTest, TimerStoppedOrDestroyedInItsOwnTick) {
  ui::TTimer stopping;
  auto doomed = std::make_unique<ui::TTimer>();
  int stops = 0, dooms = 0;
  stopping.SetOnTimer([&] {
    ++stops;
    stopping.SetInterval(0);
  });
  stopping.SetInterval(20);
  doomed->SetOnTimer([&] {
    ++dooms;
    doomed.reset();
  });
  doomed->SetInterval(20);
  RunFor(loop, 150);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(dooms, 1);
}

class HandingOver final : public rt::TThread {
 public:
  explicit HandingOver(std::function<void()> fn) : TThread("handing over"), fn_(std::move(fn)) {}

 protected:
  void Execute() override { Synchronize(fn_); }

 private:
  std::function<void()> fn_;
};

TEST_F(LoopTest, HandOverRunsOnTheMainThreadOnceTheHandlerReturned) {
  const std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  bool on_main = false, ran_inside_handler = true;
  std::unique_ptr<HandingOver> thread;
  loop.Deliver([&] {
    thread = rt::TThread::Create<HandingOver>([&] {
      on_main = std::this_thread::get_id() == main_id && rt::IsMainThread();
      ran = true;
    });
    rt::Sleep(120);  // the thread posts meanwhile; the main thread is not idle
    ran_inside_handler = ran;
  });
  EXPECT_FALSE(ran_inside_handler);
  ASSERT_TRUE(RunUntil(
      loop, [&] { return ran.load(); }, 2000));
  EXPECT_TRUE(on_main);
  thread->WaitFor();
}

TEST_F(LoopTest, PostedMessagesRunInOrderAfterTheHandler) {
  std::vector<int> order;
  loop.Deliver([&] {
    loop.Post([&] { order.push_back(2); });
    loop.Post([&] { order.push_back(3); });
    order.push_back(1);
  });
  RunUntil(
      loop, [&] { return order.size() == 3; }, 1000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A message box runs Qt's loop inside the handler that shows it: ticks, messages and hand-overs
// that fall due meanwhile wait until the handler has returned.
// With the whole front end: its message box handler shows Qt boxes.
class FrontEndLoopTest : public ::testing::Test {
 protected:
  rt::RealRuntime runtime;
  int argc = 0;
  ui::QtFrontEnd fe{argc, nullptr};
  ui::QtLoop& qloop = fe.EventLoop();
};

TEST_F(FrontEndLoopTest, NothingRunsNestedWhileAModalBoxIsUp) {
  ui::TTimer timer;
  int ticks = 0, ticks_during = -1, messages_during = -1, messages = 0;
  timer.SetOnTimer([&] { ++ticks; });
  timer.SetInterval(10);
  BoxAnswerer answerer;
  qloop.Post([&] {
    int ticks_before = ticks;
    qloop.Post([&] { ++messages; });
    ui::MessageBox("Порт недоступен", "COM port warning", ui::kMbOk | ui::kMbIconWarning);
    ticks_during = ticks - ticks_before;
    messages_during = messages;
  });
  ASSERT_TRUE(RunUntil(
      qloop, [&] { return messages == 1 && ticks_during >= 0 && ticks > 0; }, 2000));
  EXPECT_EQ(answerer.answered, 1);
  EXPECT_EQ(answerer.caption, "COM port warning");
  EXPECT_EQ(answerer.text, "Порт недоступен");
  EXPECT_EQ(answerer.icon, QMessageBox::Warning);
  EXPECT_EQ(ticks_during, 0);
  EXPECT_EQ(messages_during, 0);
}

TEST_F(FrontEndLoopTest, ExceptionFromAHandlerIsShownAndTheLoopGoesOn) {
  BoxAnswerer answerer;
  bool later = false;
  qloop.Post([] { throw std::runtime_error("Ошибка ввода-вывода"); });
  qloop.Post([&] { later = true; });
  ASSERT_TRUE(RunUntil(
      qloop, [&] { return later; }, 2000));
  EXPECT_EQ(answerer.answered, 1);
  EXPECT_EQ(answerer.text, "Ошибка ввода-вывода");
  EXPECT_EQ(answerer.icon, QMessageBox::Critical);
}

}  // namespace
}  // namespace uitest
