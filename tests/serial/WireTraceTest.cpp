// Wire trace lines: the time stamp is the same in every locale (the window runs under the
// technician's locale, whose decimal separator may be a comma), and so is the file written as
// the lines come.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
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

TEST_F(WireTraceLocale, CommaLocaleKeepsTheDot) {
  WireTrace kept;  // in memory
  kept.Add(47'107'000, "open COM3");
  kept.Byte(47'117'000, true, 0xEE);
  EXPECT_EQ(kept.Text(), "[0047.107] open COM3\n[0047.117] tx 0xEE\n");
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    WireTrace written(file);  // to a file, as it comes
    written.Add(47'107'000, "open COM3");
  }
  std::rewind(file);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "[0047.107] open COM3\n");
  std::fclose(file);
}

}  // namespace
}  // namespace serial
