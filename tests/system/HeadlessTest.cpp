// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov --headless as a process: transcripts, result lines, exit status and the wire trace.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/RunProgram.h"
#include "support/ScratchDir.h"

namespace {

using Outcome = test::ProgramOutcome;

// Runs zrpov in the current directory with `options`, separated by single spaces (none of them
// holds one); `env` is one NAME=VALUE for its environment, or empty. Its records and settings
// stay in the current directory.
Outcome Zrpov(const std::string& options, const std::string& env = "") {
  std::vector<std::string> argv = {ZRPOV_BINARY};
  std::istringstream words(options);
  // Extraction skips runs of blanks, so the trailing space that a case with empty `args` leaves
  // behind adds no empty argument.
  for (std::string word; words >> word;) argv.push_back(word);
  const std::string here = std::filesystem::current_path().string();
  // The paths are absolute and taken at the time of the call, so a test sets up its scratch folder
  // before calling this.
  std::vector<std::string> environment = {"XDG_DATA_HOME=" + here + "/data",
                                          "XDG_CONFIG_HOME=" + here + "/config"};
  if (!env.empty()) environment.push_back(env);
  Outcome o = test::RunProgram(argv, {.env = environment});
  // An EXPECT, because ASSERT macros work only in functions that return void; after a failed start
  // the caller still goes on with the outcome it gets.
  EXPECT_TRUE(o.started) << ZRPOV_BINARY;
  return o;
}

// The last line of `text` without its newline, trailing newlines ignored. For "a\nbc\n", end is 3
// and start is 1, so two characters from index 2 give "bc". With a single line start is npos, and
// the unsigned end - npos wraps to end + 1, the whole line. Empty text, or newlines alone, gives
// "".
std::string LastLine(const std::string& text) {
  std::size_t end = text.find_last_not_of('\n');
  std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

struct RunCase {
  const char* name;
  const char* profile;  // written to meter.profile when not null
  const char* args;
  int status;
  const char* result;
  int record = 1;  // the id of the run's record at the end: a write after the run adds a version
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would show the struct
// as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

// A stage that was not asked for, or was cut short, reads not-run; a cut also adds "cancelled" and
// makes the status 1. The two zero_offset=3 rows differ in --write-correction alone: the same
// meter fails with status 1 without it, and ends corrected with status 0 and record 2 with it.
const RunCase kRuns[] = {
    {"Healthy", nullptr, "", 0, "result: link=passed zero=passed time=passed"},
    {"ZeroOnly", nullptr, "--stages=zero", 0, "result: link=passed zero=passed time=not-run"},
    {"LinkOnly", nullptr, "--stages=none", 0, "result: link=passed zero=not-run time=not-run"},
    {"SilentMeter", "settings[0]=0x87\nfault=silent\n", "", 1,
     "result: link=failed zero=not-run time=not-run"},
    {"ZeroExceeds", "settings[0]=0x87\nzero_offset=3\n", "--stages=zero", 1,
     "result: link=passed zero=failed time=not-run"},
    {"ZeroCorrected", "settings[0]=0x87\nzero_offset=3\n", "--stages=zero --write-correction", 0,
     "result: link=passed zero=corrected time=not-run", 2},
    {"TimeExceeds", "settings[0]=0x87\ncounter_period=365\n", "--stages=time", 1,
     "result: link=passed zero=not-run time=failed"},
    {"Cancelled", nullptr, "--cancel-after=60", 1,
     "result: link=passed zero=not-run time=not-run cancelled"},
    {"NoStreamHitsTheStageLimit", "settings[0]=0x87\nfault=no_stream\n",
     "--stages=time --stage-limit=900", 1,
     "result: link=passed zero=not-run time=not-run cancelled"},
};

class Headless : public ::testing::TestWithParam<RunCase> {};

TEST_P(Headless, ResultLineAndStatus) {
  const RunCase& c = GetParam();
  test::ScratchDir dir;
  std::string args = "--headless --fast --simulate";
  // --simulate must stay the last word here, since the profile's name is appended straight onto
  // it.
  if (c.profile != nullptr) {
    // The temporary stream closes at the end of this statement, so the profile is complete on disk
    // before the program starts.
    std::ofstream("meter.profile") << c.profile;
    args += "=meter.profile";
  }
  Outcome o = Zrpov(args + " " + c.args);
  EXPECT_EQ(o.status, c.status) << o.err;
  EXPECT_EQ(LastLine(o.out), c.result);
#ifdef ZRPOV_WITH_RECORDS
  // Standard error holds only the run's record, the first in this folder's database.
  EXPECT_EQ(o.err, "record: 1 started\nrecord: " + std::to_string(c.record) + "\n");
#else
  EXPECT_EQ(o.err, "");
#endif
}

INSTANTIATE_TEST_SUITE_P(Runs, Headless, ::testing::ValuesIn(kRuns),
                         [](const auto& p) { return std::string(p.param.name); });

// A null `message` means that the error text is checked by fragments, not as a whole.
struct UsageCase {
  const char* name;
  const char* args;
  const char* profile;
  const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

const UsageCase kUsage[] = {
    {"UnknownOption", "--headless --colour", nullptr, "zrpov: unknown option '--colour'\n"},
    {"FastWithoutHeadless", "--simulate --fast", nullptr, "zrpov: --fast needs --headless\n"},
    {"BadStages", "--headless --stages=all", nullptr,
     "zrpov: bad --stages 'all' (zero, time, both or none)\n"},
    {"MissingProfile", "--headless --fast --simulate=absent.profile", nullptr,
     "zrpov: absent.profile: cannot read the profile: No such file or directory\n"},
    {"MalformedProfile", "--headless --fast --simulate=meter.profile",
     "settings[0]=0x87\nspeed=3\n", nullptr},
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(Usage, IsExitStatusTwoWithOneLine) {
  const UsageCase& c = GetParam();
  test::ScratchDir dir;
  if (c.profile != nullptr) std::ofstream("meter.profile") << c.profile;
  Outcome o = Zrpov(c.args);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  if (c.message != nullptr) {
    EXPECT_EQ(o.err, c.message);
  } else {
    EXPECT_NE(o.err.find("meter.profile: line 2"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("speed"), std::string::npos) << o.err;
    // The first newline is also the last character, so the error is exactly one line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Usage, ::testing::ValuesIn(kUsage),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HeadlessTrace, ShowsTheWakeUpAndTheReleaseOfClosing) {
  test::ScratchDir dir;
  Outcome o = Zrpov(
      "--headless --fast --simulate --stages=none --write-pulse-weight=5 "
      "--trace=wire.txt");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string wire = test::ReadFile("wire.txt");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(wire.rfind("[0000.000] open COM1\n[0000.000] dtr 1\n[0000.200] rts 1\n", 0), 0u);
  std::vector<std::string> tx;
  std::istringstream lines(wire);
  // "[0000.200] " takes 11 characters and "tx " three more, so substr(14) leaves just the byte,
  // such as "0xEE".
  for (std::string line; std::getline(lines, line);)
    if (line.find("] tx ") != std::string::npos) tx.push_back(line.substr(14));
  // The run's release (8: DN 50 with a display), "Запись" with line 5, and closing's release.
  std::vector<std::string> tail(tx.end() - 15, tx.end());
  // The 15 bytes are a release of four, the write of three (0x05 is the option's 5), then the
  // release twice more: once after the write and once on closing.
  EXPECT_EQ(tail, (std::vector<std::string>{"0xEE", "0x11", "0x08", "0xFF", "0xEE", "0x23", "0x05",
                                            "0xEE", "0x11", "0x08", "0xFF", "0xEE", "0x11", "0x08",
                                            "0xFF"}));
  EXPECT_EQ(LastLine(wire).substr(11), "close COM1");
}

// The same offset of 16 is run with the option off and on. Both runs exit with 1, as neither
// writes a correction, so the label tells them apart: correction impossible when off, necessary
// when on, with Button3 enabled.
TEST(HeadlessRange, ExtendedRangeOption) {
  test::ScratchDir dir;
  std::ofstream("meter.profile") << "settings[0]=0x87\nzero_offset=16\n";
  Outcome normal = Zrpov(
      "--headless --fast --simulate=meter.profile --stages=zero "
      "--extended-range=off");
  EXPECT_EQ(normal.status, 1);
  EXPECT_NE(normal.out.find("label: Коррекция невозможна"), std::string::npos);
  Outcome extended = Zrpov(
      "--headless --fast --simulate=meter.profile --stages=zero "
      "--extended-range=on");
  EXPECT_EQ(extended.status, 1);
  EXPECT_NE(extended.out.find("label: Коррекция необходима"), std::string::npos);
  EXPECT_NE(extended.out.find("enabled: Button3 1"), std::string::npos);
}

TEST(HeadlessLocale, ACommaLocaleGivesCommas) {
  // This only probes whether the locale is installed. The program takes its locale from the LC_ALL
  // passed to it, and the test process goes back to "C" so that later tests are not affected.
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr)
    GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
  std::setlocale(LC_ALL, "C");
  test::ScratchDir dir;
  Outcome o = Zrpov("--headless --fast --simulate", "LC_ALL=ru_RU.UTF-8");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("погрешность= 0,00 нс"), std::string::npos);
  EXPECT_NE(o.out.find("погрешность= 0,000 %"), std::string::npos);
  EXPECT_NE(o.out.find("data: Дата производства 17.05.2023 г."), std::string::npos);
  // The counterpart in the C locale shows that the comma comes from the locale; the zero stage
  // alone is enough to print this figure.
  Outcome c = Zrpov("--headless --fast --simulate --stages=zero", "LC_ALL=C");
  EXPECT_NE(c.out.find("погрешность= 0.00 нс"), std::string::npos);
}

TEST(HeadlessClock, ClockStartNearMidnight) {
  test::ScratchDir dir;
  // The clock starts five minutes before midnight, so a time stage that lasts longer than that has
  // to take the change of day without a false error.
  Outcome o = Zrpov("--headless --fast --simulate --stages=time --clock-start=23:55:00");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("погрешность допустима"), std::string::npos);
}

}  // namespace
