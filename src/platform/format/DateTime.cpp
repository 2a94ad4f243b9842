// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/format/DateTime.h"

#include <chrono>
#include <cmath>
#include <string_view>

namespace format {

namespace {

using std::chrono::day;
using std::chrono::days;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Encoding and decoding both count from this day, which makes them inverse: 1 January 1900 is 2,
// and 29 December 1899 is -1.
constexpr sys_days kDayZero = sys_days{year{1899} / 12 / 30};

std::string Padded(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Changes ASCII letters only, whatever the locale, so the bytes of other characters in a pattern
// pass through unaltered.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsValidDate(int y, int m, int d) {
  // The ranges are checked before the chrono types are built, since those hold only small values.
  // ok() then rejects days missing from the month: 29 February passes for 2000 but not for 1900.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  return year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}
      .ok();
}

bool TryEncodeDate(int y, int m, int d, TDateTime& date) {
  if (!IsValidDate(y, m, d)) return false;
  const sys_days days_since =
      sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  date.Value = static_cast<double>((days_since - kDayZero).count());
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) {
    throw EConvertError("Invalid argument to date encode: " + std::to_string(y) + "-" +
                        std::to_string(m) + "-" + std::to_string(d));
  }
  return date;
}

void DecodeDate(TDateTime date, int& y, int& m, int& d) {
  // NaN and infinities become day 0, as converting them to an integer is undefined. Truncation
  // goes toward zero: -1.25 gives day -1, not -2.
  const double whole = std::isfinite(date.Value) ? std::trunc(date.Value) : 0.0;
  const year_month_day ymd{kDayZero + days{static_cast<long>(whole)}};
  y = static_cast<int>(ymd.year());
  m = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

std::string DateToStr(TDateTime date, const FormatSettings& settings) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  const std::string_view pattern = settings.ShortDateFormat;
  std::string text;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '"' || c == '\'') {
      // Quoted text is copied without its quotes. If the closing quote is missing, the rest of the
      // pattern is taken as text, and i ends past the end, which stops the loop.
      const std::size_t end = pattern.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
      text += pattern.substr(i + 1, stop - i - 1);
      i = stop + 1;
      continue;
    }
    if (c == '/') {
      text += settings.DateSeparator;
      ++i;
      continue;
    }
    const char letter = Lower(c);
    if (letter != 'd' && letter != 'm' && letter != 'y') {
      text += c;
      ++i;
      continue;
    }
    // A run is one letter repeated in either case, and its length picks the width. For 29 February
    // 2004 with separator ".", "d/m/yy" gives "29.2.04" and "dd/mm/yyyy" gives "29.02.2004". Three
    // or more y's give four digits.
    std::size_t run = 0;
    while (i + run < pattern.size() && Lower(pattern[i + run]) == letter) ++run;
    i += run;
    if (letter == 'd') text += Padded(d, run >= 2 ? 2 : 1);
    if (letter == 'm') text += Padded(m, run >= 2 ? 2 : 1);
    if (letter == 'y') text += run <= 2 ? Padded(y % 100, 2) : Padded(y, 4);
  }
  return text;
}

std::string DateToStr(TDateTime date) {
  return DateToStr(date, GetFormatSettings());
}

}  // namespace format
