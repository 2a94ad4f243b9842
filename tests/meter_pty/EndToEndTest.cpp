// SPDX-License-Identifier: GPL-3.0-or-later
// The program against zrpov-meter in another process, in real time: the link check of a
// headless run over the printed pseudo-terminal (about 17 s).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MeterProcess.h"

namespace meter_pty {
namespace {

// Runs the program with `args` (after `env`); its standard output, and *status its exit status.
// Its records and settings stay in the current directory.
std::string Zrpov(const std::string& env, const std::string& args, int* status) {
  std::string out;
  const std::string here = std::filesystem::current_path().string();
  const std::string folders =
      "XDG_DATA_HOME='" + here + "/data' XDG_CONFIG_HOME='" + here + "/config' ";
  std::FILE* p = ::popen((folders + env + " " ZRPOV_BINARY " " + args).c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0;)
    out.append(buffer.data(), n);
  int raw = ::pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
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
  ScratchDir dir;
  MeterProcess meter({"--pty"});
  std::string path = meter.FirstLine();
  ASSERT_FALSE(path.empty());
  double cpu_before = meter.CpuSeconds();
  // Meanwhile a second meter waits with its pty closed again after one read, hung up throughout.
  MeterProcess idle({"--pty"});
  std::string idle_path = idle.FirstLine();
  ASSERT_EQ(Terminal(idle_path).Ask({0x88, 0x0A}, 3), Bytes({0x88, 0x0A, 0x0C}));
  double idle_cpu_before = idle.CpuSeconds();

  int status = -1;
  std::string out = Zrpov("ZRPOV_COM1=" + path, "--headless --stages=none", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("result: link=passed zero=not-run time=not-run"), std::string::npos) << out;
  // Every byte of the 22 reads came across: the data is the simulated meter's to the letter.
  int simulated_status = -1;
  std::string simulated =
      Zrpov("", "--headless --fast --simulate --stages=none", &simulated_status);
  ASSERT_EQ(simulated_status, 0);
  EXPECT_EQ(DataLines(out), DataLines(simulated));
  EXPECT_EQ(DataLines(out).size(), 6u);

  // Seconds of real time with opens, closes and long quiet waits, and as long hung up: a meter
  // that spun on anything would have used them all.
  EXPECT_LT(meter.CpuSeconds() - cpu_before, 0.5);
  EXPECT_LT(idle.CpuSeconds() - idle_cpu_before, 0.5);
  EXPECT_EQ(meter.Stop(SIGTERM), 0);
  EXPECT_EQ(idle.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace meter_pty
