// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov-meter as a process: the meter's protocol through the pseudo-terminal it prints, opens
// and closes of that terminal, a pty slave served as a serial device, stopping, usage errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Terminal.h"
#include "support/Child.h"
#include "support/ScratchDir.h"

namespace meter_pty {
namespace {

using Clock = std::chrono::steady_clock;

const char kNoLines[] = "has no modem lines: the meter wakes on its first byte\n";

// ---- the protocol on the printed pty ----

struct ReadCase {
  const char* name;
  const char* profile;  // written to meter.profile and given with --profile when not null
  Bytes request;
  Bytes answer;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

const ReadCase kReads[] = {
    {"LinkByte", nullptr, {0x88, 0x0A}, {0x88, 0x0A, 0x0C}},
    {"SettingsOfTheDefaultProfile", nullptr, {0x88, 0x00}, {0x88, 0x00, 0x87}},
    {"CounterMemory", nullptr, {0x99, 164}, {0x99, 164, 0x39}},
    {"ProfileFile", "settings[3]=0x42\n", {0x88, 0x03}, {0x88, 0x03, 0x42}},
    {"ProfileFault", "fault=wrong_link_byte\n", {0x88, 0x0A}, {0x88, 0x0A, 0x0B}},
};

class PtyRead : public ::testing::TestWithParam<ReadCase> {};

// The answer starts 10 ms after the address byte and its bytes follow at 9600 baud: the third
// cannot be there before 10 + 2 x 1.04 ms.
TEST_P(PtyRead, IsAnsweredAtTheMetersPace) {
  const ReadCase& c = GetParam();
  test::ScratchDir dir;
  std::vector<std::string> argv{ZRPOV_METER_BINARY, "--pty"};
  if (c.profile != nullptr) {
    std::ofstream("meter.profile") << c.profile;
    argv.push_back("--profile=meter.profile");
  }
  test::Child meter(argv);
  ASSERT_TRUE(meter.Started());
  std::string path = meter.FirstLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  Terminal slave(path);
  ASSERT_TRUE(slave.Valid());
  EXPECT_EQ(slave.Ask(c.request, 3), c.answer);
  // Timed once the meter has seen the open (which it notices up to 100 ms late).
  auto asked = Clock::now();
  EXPECT_EQ(slave.Ask(c.request, 3), c.answer);
  EXPECT_GE(Clock::now() - asked, std::chrono::microseconds(12'083));
  EXPECT_EQ(meter.Stop(SIGTERM), 0);
  EXPECT_EQ(meter.Out(), path + "\n");
  EXPECT_EQ(meter.Err(), "zrpov-meter: " + path + " " + kNoLines);
}

INSTANTIATE_TEST_SUITE_P(Reads, PtyRead, ::testing::ValuesIn(kReads),
                         [](const auto& p) { return std::string(p.param.name); });

// The program opens and closes its port many times a run; the meter keeps its memory throughout.
TEST(Pty, ServesOneOpenAfterAnother) {
  test::Child meter({ZRPOV_METER_BINARY, "--pty"});
  std::string path = meter.FirstLine();
  ASSERT_FALSE(path.empty());
  for (std::uint8_t round = 0; round < 4; ++round) {
    Terminal slave(path);
    ASSERT_TRUE(slave.Valid());
    std::uint8_t value = 0x50 + round;
    EXPECT_EQ(slave.Ask({0xEE, 0x20, value, 0x88, 0x20}, 3), Bytes({0x88, 0x20, value}))
        << "round " << int{round};
  }
  Terminal last(path);
  EXPECT_EQ(last.Ask({0x88, 0x20}, 3), Bytes({0x88, 0x20, 0x53}));
  EXPECT_EQ(meter.Stop(SIGINT), 0);
}

struct StopCase {
  const char* name;
  int signal;
  bool slave_open;
};

class Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stop, EndsWithStatusZero) {
  test::Child meter({ZRPOV_METER_BINARY, "--pty"});
  std::string path = meter.FirstLine();
  ASSERT_FALSE(path.empty());
  Terminal slave(path);
  if (GetParam().slave_open) {
    ASSERT_EQ(slave.Ask({0x88, 0x0A}, 3), Bytes({0x88, 0x0A, 0x0C}));
  } else {
    slave.Close();
  }
  EXPECT_EQ(meter.Stop(GetParam().signal), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Stop,
                         ::testing::Values(StopCase{"InterruptWhileOpen", SIGINT, true},
                                           StopCase{"TerminateWhileOpen", SIGTERM, true},
                                           StopCase{"InterruptWhileClosed", SIGINT, false},
                                           StopCase{"TerminateWhileClosed", SIGTERM, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a pty's slave served as a serial device ----

// A device without modem lines: woken by its first byte; its hang-up ends the meter.
TEST(Device, ServesATerminalAndEndsWhenItGoesAway) {
  int master = -1, slave = -1;
  std::string name;
  ASSERT_TRUE(OpenPty(&master, &slave, &name));
  ::close(slave);
  Terminal far(master);
  test::Child meter({ZRPOV_METER_BINARY, "--device=" + name});
  // Said once the meter holds the device: the terminal is raw then, so nothing echoes.
  ASSERT_EQ(meter.FirstErrorLine(),
            "zrpov-meter: " + name + " " + std::string(kNoLines, sizeof kNoLines - 2));
  EXPECT_EQ(far.Ask({0x99, 164}, 3), Bytes({0x99, 164, 0x39}));
  far.Close();
  EXPECT_EQ(meter.Wait(), 1);
  EXPECT_EQ(meter.Out(), "");
  EXPECT_EQ(meter.Err(), "zrpov-meter: " + name + " " + kNoLines + "zrpov-meter: " + name +
                             ": lost: Input/output error\n");
}

TEST(Device, AHeldDeviceIsRefused) {
  int master = -1, slave = -1;
  std::string name;
  ASSERT_TRUE(OpenPty(&master, &slave, &name));
  Terminal far(master), held(slave);
  ASSERT_EQ(::flock(slave, LOCK_EX | LOCK_NB), 0);
  test::Child meter({ZRPOV_METER_BINARY, "--device=" + name});
  EXPECT_EQ(meter.Wait(), 1);
  EXPECT_EQ(meter.Err(), "zrpov-meter: " + name + ": held by another program\n");
}

// ---- the command line ----

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;  // standard error exactly
  const char* out;  // the start of standard output
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

const UsageCase kUsage[] = {
    {"NoTerminal", {}, 2, "zrpov-meter: give --pty or --device=PATH\n", ""},
    {"BothTerminals",
     {"--pty", "--device=x"},
     2,
     "zrpov-meter: --pty and --device exclude each other\n",
     ""},
    {"UnknownOption", {"--pty", "--colour"}, 2, "zrpov-meter: unknown option '--colour'\n", ""},
    {"EmptyDevice", {"--device="}, 2, "zrpov-meter: --device needs a path\n", ""},
    {"MissingProfile",
     {"--pty", "--profile=absent.profile"},
     2,
     "zrpov-meter: absent.profile: cannot read the profile: No such file or directory\n",
     ""},
    {"MalformedProfile",
     {"--pty", "--profile=bad.profile"},
     2,
     "zrpov-meter: bad.profile: line 2: speed: unknown key\n",
     ""},
    {"MissingDevice",
     {"--device=absent"},
     1,
     "zrpov-meter: absent: No such file or directory\n",
     ""},
    {"NotATerminal", {"--device=bad.profile"}, 1, "zrpov-meter: bad.profile: not a terminal\n", ""},
    {"Help", {"--help"}, 0, "", "usage: zrpov-meter --pty"},
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, StatusAndMessage) {
  const UsageCase& c = GetParam();
  test::ScratchDir dir;
  std::ofstream("bad.profile") << "settings[0]=0x87\nspeed=3\n";
  std::vector<std::string> argv{ZRPOV_METER_BINARY};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  test::Child meter(argv);
  EXPECT_EQ(meter.Wait(), c.status);
  EXPECT_EQ(meter.Err(), c.err);
  EXPECT_EQ(meter.Out().substr(0, std::string(c.out).size()), c.out);
  if (*c.out == '\0') {
    EXPECT_EQ(meter.Out(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage, ::testing::ValuesIn(kUsage),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace meter_pty
