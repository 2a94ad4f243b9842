// SPDX-License-Identifier: GPL-3.0-or-later
// Random values written with 15 / 4 and read back land within half a unit of the last digit
// written (plus the 18-digit step that rounding starts from), and fixed text keeps its layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/format/FloatToStr.h"

namespace {

long double ParseBack(const std::string& text) {
  long double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(res.ec, std::errc()) << text;
  EXPECT_EQ(res.ptr, text.data() + text.size()) << text;
  return value;
}

// Digits before the point of a non-zero magnitude, exactly (log10 is off by one near powers of 10).
int IntegerDigits(long double magnitude) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const char* p = std::find(buf, res.ptr, 'e') + 1;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int exp10 = 0;
  std::from_chars(p, res.ptr, exp10);
  return (negative ? -exp10 : exp10) + 1;
}

TEST(FloatToStrFProperty, ReadsBackWithinHalfAUnit) {
  constexpr int kPrecision = 15;
  constexpr int kDigits = 4;
  std::mt19937_64 random(20240229);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-8, 20);
  std::uniform_int_distribution<std::uint64_t> bits;
  const format::FormatSettings settings = format::ClassicSettings();

  for (int n = 0; n < 200000; ++n) {
    double x;
    if (n % 4 == 0) {  // any finite double, tiny and huge ones included
      do {
        const std::uint64_t b = bits(random);
        std::memcpy(&x, &b, sizeof x);
      } while (!std::isfinite(x));
    } else {
      x = mantissa(random) * std::pow(10.0, exponent(random)) * (n % 2 ? -1 : 1);
    }
    const std::string text = format::FloatToStrF(x, format::ffFixed, kPrecision, kDigits, settings);
    const long double magnitude = std::fabs(static_cast<long double>(x));
    const int integer_digits = magnitude == 0 ? 0 : IntegerDigits(magnitude);
    // The last digit written: the fourth decimal, or the fifteenth significant digit.
    const int last = std::max(-kDigits, integer_digits - kPrecision);
    const long double tolerance = 0.5L * std::pow(10.0L, last) + magnitude * 1e-17L;
    const long double back = ParseBack(text);
    ASSERT_LE(std::fabs(back - static_cast<long double>(x)), tolerance)
        << "x=" << x << " text=" << text;
    if (text.find('E') == std::string::npos) {
      const auto point = text.find('.');
      ASSERT_NE(point, std::string::npos) << text;
      ASSERT_EQ(text.size() - point - 1, static_cast<std::size_t>(kDigits)) << text;
      ASSERT_LE(integer_digits, kPrecision) << text;
    } else {
      ASSERT_GE(integer_digits, kPrecision) << text;  // 15 digits only when rounding carried
    }
  }
}

}  // namespace
