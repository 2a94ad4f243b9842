// SPDX-License-Identifier: GPL-3.0-or-later
// The bench in real time on pseudo-terminals, each meter a zrpov-meter process of its own: the
// run start's timing with four meters at once, a meter whose pty closes in the middle of its
// stage, a port used again after a replug, and the watch that notices a device going away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"
#include "platform/ui/RtLoop.h"
#include "resources/Texts.h"
#include "shell/bench/Bench.h"
#include "shell/bench/LossWatch.h"
#include "support/Child.h"
#include "support/ScratchDir.h"

namespace bench_pty {

using test::Child;
using namespace std::chrono_literals;
namespace {

// A device opened through the watch, whose far end closes while a comm-event wait is pending:
// the watch tells once, with the port's number, and the later failures are not told again.
TEST(LossWatch, TellsOnceWhenTheFarEndCloses) {
  rt::RealRuntime runtime;
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  ::close(slave);
  serial::PosixBackend posix;
  LossWatch watch(posix);
  std::atomic<int> told{0}, number{0};
  watch.SetOnLost([&](int n) {
    ++told;
    number = n;
  });
  const int port = posix.MapPath(name);
  auto device = watch.Open(port);
  ASSERT_NE(device, nullptr) << serial::LastError();
  ASSERT_TRUE(device->SetEventMask(serial::kEvRxChar));
  serial::Overlapped ov("wait");
  std::uint32_t events = 0, moved = 0;
  ASSERT_EQ(device->WaitEvent(&events, ov), serial::Io::Pending);
  EXPECT_EQ(told, 0);
  ::close(master);
  EXPECT_FALSE(device->Result(ov, &moved, true));
  EXPECT_EQ(serial::LastError(), serial::kErrorDeviceRemoved);
  std::uint8_t byte = 0;
  serial::Overlapped rov("read");
  EXPECT_EQ(device->Read(&byte, 1, &moved, rov), serial::Io::Failed);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(number, port);
  watch.SetOnLost(nullptr);
}

#ifndef ZRPOV_REAL_TIME_RUNS
#define REAL_TIME_ONLY() GTEST_SKIP() << "real-time runs: the build without sanitizers only"
#else
#define REAL_TIME_ONLY() (void)0
#endif

// A simulated meter in real time behind a pty of its own.
struct Meter {
  Child process{{ZRPOV_METER_BINARY, "--pty"}};
  std::string path = process.FirstLine();
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Seconds of a trace line "[SSSS.SSS] ...".
double At(const std::string& line) {
  return std::stod(line.substr(1, 8));
}

// The run start on four ptys at once: each port's wire opens together with the others and its
// release closes the port 12.08 s after it opened, as the classic window's does alone.
TEST(RealTime, FourMetersAtOnceKeepTheRunStartTiming) {
  REAL_TIME_ONLY();
  test::ScratchDir dir;
  Meter meters[4];
  std::string ports;
  for (const Meter& m : meters) {
    ASSERT_FALSE(m.path.empty());
    ports += (ports.empty() ? "" : ",") + m.path;
  }
  Child zrpov(
      {ZRPOV_BINARY, "--headless", "--stages=none", "--ports=" + ports, "--trace=wire.txt"});
  ASSERT_EQ(zrpov.Wait(60s), 0) << zrpov.Out() << zrpov.Err();
  std::ifstream in("wire.txt");
  std::stringstream wire;
  wire << in.rdbuf();
  for (const Meter& m : meters) {
    SCOPED_TRACE(m.path);
    EXPECT_NE(zrpov.Out().find(m.path + " result: link=passed zero=not-run time=not-run"),
              std::string::npos);
    std::vector<double> opens, closes;
    for (const std::string& line : Lines(wire.str())) {
      if (line.find("] " + m.path + " open ") != std::string::npos) opens.push_back(At(line));
      if (line.find("] " + m.path + " close ") != std::string::npos) closes.push_back(At(line));
    }
    ASSERT_GE(opens.size(), 2u);
    ASSERT_GE(closes.size(), 2u);
    EXPECT_LT(opens[0], 0.05) << "every run starts at once";
    EXPECT_NEAR(opens[1] - opens[0], 7.28, 0.05) << "the readout";
    EXPECT_NEAR(closes[1] - opens[0], 12.08, 0.05) << "the run start";
#ifdef ZRPOV_WITH_RECORDS
    // Its record names the device the meter was on.
    const std::string final_line = m.path + " record: ";
    const std::size_t at = zrpov.Err().rfind(final_line);
    ASSERT_NE(at, std::string::npos) << zrpov.Err();
    const std::string id = zrpov.Err().substr(at + final_line.size(),
                                              zrpov.Err().find('\n', at) - at - final_line.size());
    Child show({ZRPOV_BINARY, "records", "show", id});
    ASSERT_EQ(show.Wait(30s), 0) << show.Err();
    EXPECT_NE(show.Out().find("(" + m.path + ")"), std::string::npos) << show.Out();
#endif
  }
}

// Three meters in their zero-time stage; one's pty closes (its zrpov-meter ends). That meter
// fails with the line, told once, its run ends at once, the other two go on streaming (until
// "Отмена" at 45 s ends their runs: the whole stage would take two minutes more); meanwhile the
// program stays quiet.
TEST(RealTime, APtyClosedMidStageFailsThatMeterOnly) {
  REAL_TIME_ONLY();
  test::ScratchDir dir;
  Meter meters[3];
  for (const Meter& m : meters) ASSERT_FALSE(m.path.empty());
  const std::string& gone = meters[1].path;
  Child zrpov({ZRPOV_BINARY, "--headless", "--stages=zero", "--cancel-after=45",
               "--ports=" + meters[0].path + "," + gone + "," + meters[2].path});
  // The gone meter's stage has counted a few ticks.
  ASSERT_TRUE(zrpov.WaitForLine(
      [&](const std::string& l) { return l.find(gone + " progress: 3/120") != std::string::npos; },
      40s))
      << zrpov.Out();
  meters[1].process.Stop(SIGTERM);
  const auto since = std::chrono::steady_clock::now();
  const double cpu_before = zrpov.CpuSeconds();
  const std::string lost_line = gone + " log: " + texts::Leader() + texts::kLinkLost;
  ASSERT_TRUE(zrpov.WaitForLine(
      [&](const std::string& l) { return l.find(lost_line) != std::string::npos; }, 5s))
      << zrpov.Out();
  // The others go on counting their ticks, the gone one has stopped.
  ASSERT_TRUE(zrpov.WaitForLine(
      [&](const std::string& l) {
        return l.find(meters[2].path + " progress: 20/120") != std::string::npos;
      },
      30s));
  const double cpu = zrpov.CpuSeconds() - cpu_before;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  RecordProperty("cpu_percent_while_gone", std::to_string(100 * cpu / wall));
  EXPECT_LT(cpu / wall, 0.05) << cpu << " s of CPU in " << wall << " s";
  EXPECT_EQ(zrpov.Wait(30s), 1);
  const std::string& out = zrpov.Out();
  EXPECT_NE(out.find(gone + " result: link=passed zero=failed time=not-run lost"),
            std::string::npos)
      << out;
  const std::vector<std::string> lines = Lines(out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) {
                            return l.find(gone + " log: ") != std::string::npos &&
                                   l.find(texts::kLinkLost) != std::string::npos;
                          }),
            1)
      << out;
  for (const Meter* m : {&meters[0], &meters[2]}) {
    EXPECT_NE(out.find(m->path + " result: link=passed zero=not-run time=not-run cancelled"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(m->path + " log: " + texts::Leader() + texts::kLinkLost), std::string::npos)
        << out;
  }
}

// In the program: a meter on a by-id-like link goes away during the readout and comes back on
// another pty under the same name; the panel fails the first run and passes the next.
TEST(RealTime, APortWorksAgainAfterReplug) {
  REAL_TIME_ONLY();
  test::ScratchDir dir;
  rt::RealRuntime runtime;
  serial::PosixBackend posix;
  LossWatch watch(posix);
  serial::SetBackend(&watch);
  {
    ui::RtLoop loop;
    Bench bench(nullptr);
    LossReports losses(bench, &watch);
    bench.SetStageChoice(false, false, true);
    const std::filesystem::path link = dir.Path() / "usb-meter-if00";
    auto first = std::make_unique<Meter>();
    std::filesystem::create_symlink(first->path, link);
    BenchPanel& panel = *bench.AddPanel();
    panel.SetPort(link.string(), posix.MapPath(link.string()));
    auto idle = [&] { return bench.AllRunsIdle() && bench.AllSessionsIdle(); };

    ASSERT_TRUE(panel.Verify());
    ASSERT_TRUE(loop.RunUntil([&] { return panel.ProgressPosition() >= 3; }, rt::Sec(10)));
    first.reset();
    ASSERT_TRUE(loop.RunUntil(idle, rt::Sec(30)));
    EXPECT_TRUE(panel.Lost());
    EXPECT_EQ(panel.ResultText(), "link=failed zero=not-run time=not-run lost");
    const rt::Micros first_run = panel.LastRecord()->started_at;

    Meter second;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.path, link);
    ASSERT_TRUE(panel.Verify());
    ASSERT_TRUE(loop.RunUntil([&] { return panel.LastRecord()->started_at > first_run && idle(); },
                              rt::Sec(30)));
    EXPECT_EQ(panel.ResultText(), "link=passed zero=not-run time=not-run");
    EXPECT_EQ(panel.SerialNumber(), "12345678");
  }
  serial::SetBackend(nullptr);
}

}  // namespace
}  // namespace bench_pty
