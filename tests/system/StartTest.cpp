// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says at start, before a run: a port variable set but empty, a window without
// a display.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "process/RunProgram.h"
#include "support/FormHarness.h"
#include "system/RecordLines.h"

namespace {

// Every port is mapped, so that nothing here can reach the machine's own serial devices: the
// run uses COM1 (a missing device); COM3, set but empty, is only warned about.
TEST(Start, APortVariableSetButEmptyIsWarnedAbout) {
#ifndef ZRPOV_REAL_TIME_RUNS
  GTEST_SKIP() << "14 s in real time: run in the build without sanitizers only";
#endif
  test::ScratchDir dir;
  const std::string here = dir.Path().string();
  test::ProgramOutcome o =
      test::RunProgram({ZRPOV_BINARY, "--headless", "--stages=none"},
                       {"ZRPOV_COM1=/nonexistent/zrpov-com1", "ZRPOV_COM2=/nonexistent/zrpov-com2",
                        "ZRPOV_COM3=", "ZRPOV_COM4=/nonexistent/zrpov-com4",
                        "XDG_DATA_HOME=" + here + "/data", "XDG_CONFIG_HOME=" + here + "/config"});
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.status, 1);
  int record_lines = 0;
  EXPECT_EQ(test::WithoutRecordLines(o.err, record_lines),
            "zrpov: warning: ZRPOV_COM3 is set but empty: COM3 cannot be opened\n");
  EXPECT_EQ(record_lines, test::RecordLinesOfARun());
  EXPECT_NE(o.out.find("result: link=failed zero=not-run time=not-run"), std::string::npos);
}

TEST(Start, AWindowWithoutADisplayIsAUsageError) {
#ifndef ZRPOV_WITH_WINDOW
  GTEST_SKIP() << "this build has no window";
#endif
  test::ScratchDir dir;
  test::RunOptions options;
  options.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  options.time_limit = std::chrono::seconds(30);
  test::ProgramOutcome o = test::RunProgram({ZRPOV_BINARY, "--simulate"}, options);
  ASSERT_TRUE(o.started);
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "zrpov: no display: DISPLAY and WAYLAND_DISPLAY are not set (--headless runs without "
            "a window)\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(std::filesystem::exists("COMData")) << "nothing is written";
}

}  // namespace
