// SPDX-License-Identifier: GPL-3.0-or-later
// A second signal while the window closes ends the program at once.
#include "system/SignalChild.h"

namespace {

using namespace signal_test;  // NOLINT(google-build-using-namespace): the child and its folder

TEST(Signals, ASecondSignalExitsAtOnce) {
  ScratchDir dir;
  Child child(dir.Path());
  ASSERT_TRUE(child.AwaitTrace("open COM1", std::chrono::seconds(20)));
  child.Signal(SIGINT);
  // The first one was taken: the window is closing.
  ASSERT_TRUE(child.AwaitTrace("status:  Разъединение", std::chrono::seconds(20), "out.txt"));
  const auto start = Clock::now();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 128 + SIGINT);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "no wait for the 4.8 s release";
}

}  // namespace
