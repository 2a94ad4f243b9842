// SPDX-License-Identifier: GPL-3.0-or-later
// A second signal while the window closes ends the program at once.
#include "system/SignalRun.h"

namespace {

using namespace signal_test;  // NOLINT(google-build-using-namespace): the run and its files

TEST(Signals, ASecondSignalExitsAtOnce) {
  test::ScratchDir dir;
  test::Child run = StartRun();
  ASSERT_TRUE(AwaitTrace("open COM1", std::chrono::seconds(20)));
  run.Signal(SIGINT);
  // The first one was taken: the window is closing.
  ASSERT_TRUE(AwaitTrace("status:  Разъединение", std::chrono::seconds(20), "out.txt"));
  const auto start = Clock::now();
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(std::chrono::seconds(60)), 128 + SIGINT);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "no wait for the 4.8 s release";
}

}  // namespace
