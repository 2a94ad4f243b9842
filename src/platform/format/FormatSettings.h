// SPDX-License-Identifier: GPL-3.0-or-later
// Regional settings for numbers and dates: the decimal separator and the short date format.
// The process-wide settings are read once from the user's locale on first use; tests and the
// headless front end may replace them with SetFormatSettings. Any thread may call; nothing here
// blocks beyond a short lock.
#pragma once

#include <string>
#include <string_view>

namespace format {

struct FormatSettings {
  // Written between the integer part and the decimals; may be more than one byte (UTF-8).
  std::string DecimalSeparator = ".";
  // Short date pattern: d / dd day, M / MM month (m is month too: there is no time part),
  // yy two-digit year, yyyy four-digit year; '/' writes DateSeparator; text in single or double
  // quotes and every other character are copied as they stand.
  std::string ShortDateFormat = "yyyy-MM-dd";
  std::string DateSeparator = "-";

  // The settings of the named locale ("" or nullptr: the environment, LC_ALL before
  // LC_NUMERIC / LC_TIME before LANG). Only the decimal separator (LC_NUMERIC) and the short date
  // order (LC_TIME's D_FMT) are taken. A locale that is not installed, the C / POSIX locale and a
  // date format without numeric day, month and year give the point and ISO dates (yyyy-MM-dd).
  static FormatSettings FromLocale(const char* name);

  bool operator==(const FormatSettings&) const = default;
};

// Comma, "dd.MM.yyyy": what a Russian desktop shows.
FormatSettings RussianSettings();
// Point, "yyyy-MM-dd": locale-independent text.
FormatSettings ClassicSettings();

// Sets ShortDateFormat and DateSeparator from a POSIX date format (a locale's D_FMT), e.g.
// "%d.%m.%Y" gives "dd.MM.yyyy" and ".". Two-digit years (%y) are widened to four digits: a
// production year "04" is easy to misread. Returns false, leaving `settings` alone, for a format
// with names of months or days or without all of day, month and year.
bool SetDateFormatFromPosix(FormatSettings& settings, std::string_view d_fmt);

// The process-wide settings (a copy): the user's locale, unless SetFormatSettings replaced them.
FormatSettings GetFormatSettings();
void SetFormatSettings(const FormatSettings& settings);

}  // namespace format
