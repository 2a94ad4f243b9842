// SPDX-License-Identifier: GPL-3.0-or-later
// The program against zrpov-meter in another process, in real time: the link check of a
// headless run over the printed pseudo-terminal (about 17 s).
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "Terminal.h"
#include "support/Child.h"
#include "support/RunProgram.h"
#include "support/ScratchDir.h"

namespace meter_pty {
namespace {

// Runs the program with `args`, and `env` added to its environment. Its records and settings
// stay in the scratch folder.
test::ProgramOutcome Zrpov(const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv{ZRPOV_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::RunProgram(argv, {.env = env});
}

// The device data lines of a transcript, without their times.
std::vector<std::string> DataLines(const std::string& transcript) {
  std::vector<std::string> data;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);)
    if (line.find("] data: ") != std::string::npos) data.push_back(line.substr(line.find(']')));
  return data;
}

TEST(EndToEnd, TheProgramsLinkCheckPassesAgainstTheMeterOnAPty) {
#ifdef ZRPOV_SANITIZED
  GTEST_SKIP() << "real-time deadlines: the default build only";
#endif
  test::ScratchDir dir;
  test::Child meter({ZRPOV_METER_BINARY, "--pty"});
  std::string path = meter.FirstLine();
  ASSERT_FALSE(path.empty());
  double cpu_before = meter.CpuSeconds();
  // Meanwhile a second meter waits with its pty closed again after one read, hung up throughout.
  test::Child idle({ZRPOV_METER_BINARY, "--pty"});
  std::string idle_path = idle.FirstLine();
  ASSERT_EQ(Terminal(idle_path).Ask({0x88, 0x0A}, 3), Bytes({0x88, 0x0A, 0x0C}));
  double idle_cpu_before = idle.CpuSeconds();

  const test::ProgramOutcome run = Zrpov({"--headless", "--stages=none"}, {"ZRPOV_COM1=" + path});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("result: link=passed zero=not-run time=not-run"), std::string::npos)
      << run.out;
  // Every byte of the 22 reads came across: the data is the simulated meter's to the letter.
  const test::ProgramOutcome simulated =
      Zrpov({"--headless", "--fast", "--simulate", "--stages=none"});
  ASSERT_EQ(simulated.status, 0) << simulated.err;
  EXPECT_EQ(DataLines(run.out), DataLines(simulated.out));
  EXPECT_EQ(DataLines(run.out).size(), 6u);

  // Seconds of real time with opens, closes and long quiet waits, and as long hung up: a meter
  // that spun on anything would have used them all.
  EXPECT_LT(meter.CpuSeconds() - cpu_before, 0.5);
  EXPECT_LT(idle.CpuSeconds() - idle_cpu_before, 0.5);
  EXPECT_EQ(meter.Stop(SIGTERM), 0);
  EXPECT_EQ(idle.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace meter_pty
