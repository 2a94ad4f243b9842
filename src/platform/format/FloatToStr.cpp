// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/format/FloatToStr.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace format {

namespace {

// Significant digits taken from the binary value before rounding: what a 64-bit mantissa holds
// with a digit to spare, so a decimal tie computed with an error of a few units in the last
// place still rounds as a tie.
constexpr int kCarried = 18;

// value = 0.d[0] d[1] ... d[count-1] x 10^exponent; exponent is the number of integer digits.
struct Decimal {
  std::array<int, kCarried + 1> d{};
  int count = 0;
  int exponent = 0;
};

Decimal ToDecimal(long double magnitude) {
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, kCarried - 1);
  Decimal dec;
  const char* p = buf;
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') dec.d[dec.count++] = *p - '0';
  }
  int exp10 = 0;
  if (p != res.ptr) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::from_chars(p, res.ptr, exp10);
    if (negative) exp10 = -exp10;
  }
  dec.exponent = exp10 + 1;
  return dec;
}

// Keeps `keep` leading digits, rounding half away from zero on the first dropped one.
void RoundTo(Decimal& dec, int keep) {
  if (keep < 0) {
    dec.count = 0;
    return;
  }
  const bool up = keep < dec.count && dec.d[keep] >= 5;
  dec.count = std::min(keep, dec.count);
  if (!up) return;
  int k = dec.count - 1;
  while (k >= 0 && dec.d[k] == 9) --k;
  if (k >= 0) {
    ++dec.d[k];
    dec.count = k + 1;
  } else {  // 9.99 -> 10.0, or nothing kept and the first dropped digit was 5 or more
    dec.d[0] = 1;
    dec.count = 1;
    ++dec.exponent;
  }
}

int DigitAt(const Decimal& dec, int index) {
  return index >= 0 && index < dec.count ? dec.d[index] : 0;
}

std::string Scientific(const Decimal& dec, int precision, const std::string& separator) {
  std::string text(1, static_cast<char>('0' + DigitAt(dec, 0)));
  if (precision > 1) {
    text += separator;
    for (int k = 1; k < precision; ++k) text += static_cast<char>('0' + DigitAt(dec, k));
  }
  const int exp10 = dec.exponent - 1;
  text += exp10 < 0 ? "E-" : "E+";
  std::string exponent = std::to_string(std::abs(exp10));
  if (exponent.size() < 3) exponent.insert(0, 3 - exponent.size(), '0');
  return text + exponent;
}

std::string Fixed(const Decimal& dec, int digits, const std::string& separator) {
  std::string text;
  if (dec.exponent <= 0) text = "0";
  for (int k = 0; k < dec.exponent; ++k) text += static_cast<char>('0' + DigitAt(dec, k));
  if (digits > 0) {
    text += separator;
    for (int j = 0; j < digits; ++j) {
      text += static_cast<char>('0' + DigitAt(dec, dec.exponent + j));
    }
  }
  return text;
}

}  // namespace

std::string FloatToStrF(long double value, TFloatFormat /*format*/, int precision, int digits,
                        const FormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, kCarried);
  digits = std::clamp(digits, 0, kCarried);

  Decimal dec;
  if (value != 0) {
    dec = ToDecimal(std::fabs(value));
    RoundTo(dec, std::min(precision, dec.exponent + digits));
  }
  const bool zero =
      std::none_of(dec.d.begin(), dec.d.begin() + dec.count, [](int v) { return v != 0; });
  if (zero) dec.count = 0;
  // A negative value that rounds to zero is shown without its sign: "-0,00" would read as an
  // error that is there but too small to show, which is what "0,00" already says.
  const std::string sign = value < 0 && !zero ? "-" : "";
  if (!zero && dec.exponent > precision) {
    return sign + Scientific(dec, precision, settings.DecimalSeparator);
  }
  if (zero) dec.exponent = 1;
  return sign + Fixed(dec, digits, settings.DecimalSeparator);
}

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, GetFormatSettings());
}

}  // namespace format
