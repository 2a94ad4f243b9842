// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says at start: a window without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchDir.h"
#include "system/RecordLines.h"

namespace {

TEST(Start, AWindowWithoutADisplayIsAUsageError) {
#ifndef ZRPOV_WITH_WINDOW
  // The skip returns from the test at once, so the checks below are compiled in every build but
  // run only where there is a window.
  GTEST_SKIP() << "this build has no window";
#endif
  test::ScratchDir dir;
  // Empty values count as not set. QT_QPA_PLATFORM is emptied too, because a Qt platform such as
  // offscreen needs no display.
  test::ProgramOutcome o = test::RunProgram(
      {ZRPOV_BINARY, "--simulate"}, {.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}},
      std::chrono::seconds(30));
  ASSERT_TRUE(o.started);
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "zrpov: no display: DISPLAY and WAYLAND_DISPLAY are not set (--headless runs without "
            "a window)\n");
  EXPECT_EQ(o.out, "");
  // The path is relative, so this looks in the scratch folder made before the run.
  EXPECT_FALSE(std::filesystem::exists("COMData")) << "nothing is written";
}

}  // namespace
