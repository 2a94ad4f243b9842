// SPDX-License-Identifier: GPL-3.0-or-later
// Wire trace lines: the time stamp is the same in every locale (the window runs under the
// technician's locale, whose decimal separator may be a comma), and so is the file written as
// the lines come. Several ports share one trace: the kept lines are read per port, and a port
// given a name carries it on every line of the file.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/serial/WireTrace.h"

namespace serial {
namespace {

struct Stamped {
  const char* name;
  rt::Micros at;
  const char* line;
};

class WireTraceFormat : public ::testing::TestWithParam<Stamped> {};

TEST_P(WireTraceFormat, StampIsSecondsAndMillisecondsWithADot) {
  EXPECT_EQ(WireTrace::Format({GetParam().at, "open COM3"}), GetParam().line);
}

// Microseconds are cut, not rounded: a byte at 4.3609 s is on the wire at 4.360 s.
INSTANTIATE_TEST_SUITE_P(
    Stamps, WireTraceFormat,
    ::testing::Values(Stamped{"Start", 0, "[0000.000] open COM3"},
                      Stamped{"Millis", 4'360'900, "[0004.360] open COM3"},
                      Stamped{"Minutes", 47'107'000, "[0047.107] open COM3"},
                      Stamped{"Hours", 9'999'999'999, "[9999.999] open COM3"},
                      Stamped{"PastFourDigits", 12'345'678'000, "[12345.678] open COM3"}),
    [](const ::testing::TestParamInfo<Stamped>& stamp) { return std::string(stamp.param.name); });

// The decimal comma of a Russian locale must not reach the trace, nor the file.
class WireTraceLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") == nullptr)
      GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};

TEST_F(WireTraceLocale, CommaLocaleKeepsTheDotInTheKeptLines) {
  WireTrace trace;
  trace.Add(47'107'000, "open COM3");
  trace.Byte(47'117'000, true, 0xEE);
  EXPECT_EQ(trace.Text(), "[0047.107] open COM3\n[0047.117] tx 0xEE\n");
}

TEST_F(WireTraceLocale, CommaLocaleKeepsTheDotInTheFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    WireTrace trace(file);
    trace.Add(47'107'000, "open COM3");
    trace.Byte(47'117'000, true, 0xEE);
  }
  std::rewind(file);
  char written[64] = {};
  ASSERT_EQ(std::fread(written, 1, sizeof written - 1, file), 40u);
  EXPECT_STREQ(written, "[0047.107] open COM3\n[0047.117] tx 0xEE\n");
  std::fclose(file);
}

TEST(WireTracePorts, KeptLinesAreReadPerPortAndNamesStayOutOfThem) {
  WireTrace trace;
  trace.NamePort(101, "/dev/ttyUSB0");
  trace.Add(0, "open COM2", 2);
  trace.Byte(12'345'678, true, 0xEE, 101);
  trace.Byte(12'346'720, false, 0x0C, 2);
  EXPECT_EQ(trace.Text(), "[0000.000] open COM2\n[0012.345] tx 0xEE\n[0012.346] rx 0x0C\n");
  EXPECT_EQ(trace.Text(2), "[0000.000] open COM2\n[0012.346] rx 0x0C\n");
  EXPECT_EQ(trace.Text(101), "[0012.345] tx 0xEE\n");
  ASSERT_EQ(trace.Lines(101).size(), 1u);
  EXPECT_EQ(trace.Lines(101)[0].port, 101);
  EXPECT_TRUE(trace.Lines(3).empty());
}

TEST(WireTracePorts, NamedPortsCarryTheirNameInTheFileAndTheOthersDoNot) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  ASSERT_NE(file, nullptr);
  {
    WireTrace trace(file);
    trace.NamePort(2, "COM2");
    trace.NamePort(101, "/dev/ttyUSB0");
    trace.Add(0, "open COM2", 2);
    trace.Byte(12'345'678, true, 0xEE, 101);
    trace.Byte(12'346'720, false, 0x0C, 3);
    EXPECT_TRUE(trace.Text().empty());
    EXPECT_TRUE(trace.Lines(101).empty());
    EXPECT_EQ(trace.WriteError(), 0);
  }
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, size),
            "[0000.000] COM2 open COM2\n[0012.345] /dev/ttyUSB0 tx 0xEE\n[0012.346] rx 0x0C\n");
  std::free(buffer);
}

}  // namespace
}  // namespace serial
