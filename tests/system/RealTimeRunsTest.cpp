// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs of the program in real time, with no meter: a port variable set but empty is
// warned about (14 s), and a real port (a pseudo-terminal) where nothing answers (17 s).
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScratchDir.h"
#include "system/RecordLines.h"

namespace {

// Every port is mapped, so that nothing here can reach the machine's own serial devices: the
// run uses COM1 (a missing device); COM3, set but empty, is only warned about.
TEST(Start, APortVariableSetButEmptyIsWarnedAbout) {
  test::ScratchDir dir;
  const std::string here = dir.Path().string();
  test::ProgramOutcome o = test::RunProgram(
      {ZRPOV_BINARY, "--headless", "--stages=none"},
      {.env = {"ZRPOV_COM1=/nonexistent/zrpov-com1", "ZRPOV_COM2=/nonexistent/zrpov-com2",
               "ZRPOV_COM3=", "ZRPOV_COM4=/nonexistent/zrpov-com4",
               "XDG_DATA_HOME=" + here + "/data", "XDG_CONFIG_HOME=" + here + "/config"}});
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.status, 1);
  int record_lines = 0;
  EXPECT_EQ(test::WithoutRecordLines(o.err, record_lines),
            "zrpov: warning: ZRPOV_COM3 is set but empty: COM3 cannot be opened\n");
  EXPECT_EQ(record_lines, test::RecordLinesOfARun());
  EXPECT_NE(o.out.find("result: link=failed zero=not-run time=not-run"), std::string::npos);
}

// On a real port (a pseudo-terminal mapped to COM1), in real time, with nothing answering: the
// start state, the link check on the wire, "ответ прибора не получен", then the release of closing.
TEST(HeadlessPty, RealPortWithoutAMeter) {
  test::ScratchDir dir;
  int master, slave;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[256];
    for (;;) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      if (received.size() >= 2 * 4 + 22 * 2) break;
    }
  });
  test::ProgramOutcome o = test::RunProgram({ZRPOV_BINARY, "--headless", "--stages=none"},
                                            {.env = {std::string("ZRPOV_COM1=") + name}});
  ::close(slave);  // the reader then sees the end of the line
  reader.join();
  ::close(master);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.out.find("caption: ZR-100 поверка"), std::string::npos);
  EXPECT_NE(o.out.find("log: Проверка связи прибора с ПЭВМ"), std::string::npos);
  // Nothing answers the reads: the readout's own verdict.
  EXPECT_NE(o.out.find("ответ прибора не получен"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1),
            "result: link=failed zero=not-run time=not-run\n");
  ASSERT_GE(received.size(), 4u);
  EXPECT_EQ(received.substr(0, 2), std::string("\x88\x00", 2)) << "the first read request";
}

}  // namespace
