// SPDX-License-Identifier: GPL-3.0-or-later
// FloatToStrF with ffFixed on the numbers the window shows, computed the way the program
// computes them (long double products in the order written).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/format/FloatToStr.h"

namespace {

using format::FloatToStrF;
using format::FormatSettings;

struct Case {
  long double value;
  int precision;
  int digits;
  const char* separator;
  const char* text;
};

void ExpectTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    FormatSettings settings = format::ClassicSettings();
    settings.DecimalSeparator = c.separator;
    EXPECT_EQ(FloatToStrF(c.value, format::ffFixed, c.precision, c.digits, settings), c.text)
        << "value " << static_cast<double>(c.value) << " with " << c.precision << " / " << c.digits;
  }
}

constexpr long double kMilli = 0.001L;
constexpr long double kTenth = 0.1L;
constexpr long double kPerFrame = 1.0L / 121;
constexpr long double kPercentPerSecond = 1.0L / 3.6L;
constexpr long double kZeroStep = 0.390625L;

long double ZeroError(long double sum, long double correction) {
  return (sum * kPerFrame - correction) * kZeroStep;
}
long double TimeError(long double elapsed) {
  return (elapsed - 360) * kPercentPerSecond;
}

TEST(FloatToStrF, SerialNumberAndWeightCoefficient) {
  ExpectTable({
      {256, 8, 0, ",", "256"},
      {0, 8, 0, ",", "0"},
      {99999999, 8, 0, ",", "99999999"},
      {100000000, 8, 0, ",", "1,0000000E+008"},
      {123456789, 8, 0, ",", "1,2345679E+008"},
      {4294967295.0L, 8, 0, ",", "4,2949673E+009"},
      {4294967295.0L, 8, 0, ".", "4.2949673E+009"},
      {12, 12, 0, ",", "12"},
      {4294967295.0L, 12, 0, ",", "4294967295"},
  });
}

TEST(FloatToStrF, VolumeAndOperatingTime) {
  ExpectTable({
      {(1000.0L * 100) * kMilli, 12, 2, ",", "100,00"},
      {(1000.0L * 100) * kMilli, 12, 2, ".", "100.00"},
      {(1000.0L * 0) * kMilli, 12, 2, ",", "0,00"},
      {(10001000.0L * 100) * kMilli, 12, 2, ",", "1000100,00"},
      {(4294967295.0L * 1000) * kMilli, 12, 2, ",", "4294967295,00"},
      {(4294967295.0L * 1) * kMilli, 12, 2, ",", "4294967,30"},
      {(12345.0L * 1) * kMilli, 12, 2, ",", "12,35"},  // 12.345 is a tie: away from zero
      {123 * kTenth, 12, 1, ",", "12,3"},
      {0 * kTenth, 12, 1, ",", "0,0"},
      {16777215 * kTenth, 12, 1, ",", "1677721,5"},
  });
}

// Every line of the pulse-weight list for every volume quantum, against integer arithmetic:
// base x i thousandths of a litre, rounded half up to hundredths.
TEST(FloatToStrF, EveryPulseWeightLine) {
  for (int base : {0, 1, 10, 100, 1000}) {
    for (int i = 1; i <= 100; ++i) {
      const int hundredths = (base * i + 5) / 10;
      const std::string expected = std::to_string(hundredths / 100) + "," +
                                   (hundredths % 100 < 10 ? "0" : "") +
                                   std::to_string(hundredths % 100);
      EXPECT_EQ(FloatToStrF((base * kMilli) * i, format::ffFixed, 6, 2, format::RussianSettings()),
                expected)
          << "base " << base << " line " << i;
    }
  }
}

TEST(FloatToStrF, ZeroTimeErrors) {
  ExpectTable({
      {ZeroError(363, 0), 4, 2, ",", "1,17"},
      {1.171875L, 4, 2, ",", "1,17"},
      {ZeroError(-1210, 0), 4, 2, ",", "-3,91"},
      {ZeroError(-8712, -72), 4, 2, ",", "0,00"},
      {ZeroError(1936, 0), 4, 2, ",", "6,25"},
      {ZeroError(121 * 129, 127), 4, 2, ",", "0,78"},
      {ZeroError(0, 0), 4, 2, ",", "0,00"},
      {1, 4, 2, ",", "1,00"},
      {-1, 4, 2, ",", "-1,00"},
      {ZeroError(968, 0), 4, 2, ",", "3,13"},  // 3.125: a tie, away from zero
      {ZeroError(-968, 0), 4, 2, ",", "-3,13"},
      {-0.001L, 4, 2, ",", "0,00"},  // rounds to zero: no sign
      {-0.0L, 4, 2, ",", "0,00"},
      {-0.005L, 4, 2, ",", "-0,01"},
      {9999.4L, 4, 2, ",", "9999,00"},  // four significant digits leave no decimals
      {123.456L, 4, 2, ",", "123,50"},
      {9.996L, 4, 2, ",", "10,00"},
      {9999.5L, 4, 2, ",", "1,000E+004"},  // rounding adds a fifth integer digit
      {ZeroError(121.0L * 16777215, 0), 4, 2, ",", "6,554E+006"},
      {ZeroError(-121.0L * 16777215, 0), 4, 2, ",", "-6,554E+006"},
  });
}

TEST(FloatToStrF, TimeErrors) {
  ExpectTable({
      {TimeError(361), 5, 3, ",", "0,278"},
      {TimeError(365), 5, 3, ",", "1,389"},
      {TimeError(355), 5, 3, ",", "-1,389"},
      {TimeError(360), 5, 3, ",", "0,000"},
      {TimeError(356.4L), 5, 3, ",", "-1,000"},
      {TimeError(360.01L), 5, 3, ",", "0,003"},
      {TimeError(720.09L), 5, 3, ",", "100,030"},  // 100.025: five digits, then a tie
      // An interval across midnight comes out 86400 s short.
      {TimeError(365 - 86400.0L), 5, 3, ",", "-23999,000"},
      {TimeError(360 - 86400.0L), 5, 3, ",", "-24000,000"},
      {123456.7L, 5, 3, ",", "1,2346E+005"},
  });
}

TEST(FloatToStrF, RoundingAndLayoutEdges) {
  ExpectTable({
      {2.675L, 4, 2, ",", "2,68"},
      {static_cast<long double>(2.675), 4, 2, ",", "2,67"},  // the double is below 2.675
      {0.5L, 8, 0, ",", "1"},
      {2.5L, 8, 0, ",", "3"},
      {-2.5L, 8, 0, ",", "-3"},
      {0.4L, 8, 0, ",", "0"},
      {0.0999L, 2, 3, ",", "0,100"},
      {0.0012345L, 4, 6, ",", "0,001235"},  // significant digits count from the first non-zero
      {1e-30L, 4, 2, ",", "0,00"},
      {99.995L, 6, 2, ",", "100,00"},
      {1.5L, 4, 2, "\xD9\xAB",
       "1\xD9\xAB"
       "50"},  // a separator of more than one byte
      {1e300L, 12, 2, ",", "1,00000000000E+300"},
      {-1e4000L, 4, 2, ",", "-1,000E+4000"},
      {123, 0, 0, ",", "1E+002"},                       // precision taken as 1
      {1.0L / 3, 30, 30, ".", "0.333333333333333333"},  // both taken as 18
      {std::numeric_limits<long double>::quiet_NaN(), 4, 2, ",", "NAN"},
      {std::numeric_limits<long double>::infinity(), 4, 2, ",", "INF"},
      {-std::numeric_limits<long double>::infinity(), 4, 2, ",", "-INF"},
  });
}

TEST(FloatToStrF, ProcessWideSettingsGiveTheSeparator) {
  const FormatSettings saved = format::GetFormatSettings();
  format::SetFormatSettings(format::RussianSettings());
  EXPECT_EQ(FloatToStrF(123 * kTenth, format::ffFixed, 12, 1), "12,3");
  format::SetFormatSettings(format::ClassicSettings());
  EXPECT_EQ(FloatToStrF(123 * kTenth, format::ffFixed, 12, 1), "12.3");
  format::SetFormatSettings(saved);
}

}  // namespace
