// SPDX-License-Identifier: GPL-3.0-or-later
// Calendar dates as the class library counts them, and their short-date text.
// Pure functions; any thread may call.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/format/FormatSettings.h"

namespace format {

// Days since 30 December 1899 (day 0); a time of day would be the fraction.
struct TDateTime {
  double Value = 0;
  auto operator<=>(const TDateTime&) const = default;
};

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the day exists: year 1 to 9999 of the Gregorian calendar, leap years counted.
bool IsValidDate(int year, int month, int day);

// The date, or false (and `date` untouched) when IsValidDate is false.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);

// The date; throws EConvertError when IsValidDate is false.
TDateTime EncodeDate(int year, int month, int day);

// The calendar date of the whole days of `date` (the fraction is dropped toward zero).
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// The date in the settings' ShortDateFormat: Russian settings give "29.02.2004".
std::string DateToStr(TDateTime date, const FormatSettings& settings);

// The same with the process-wide settings (GetFormatSettings).
std::string DateToStr(TDateTime date);

}  // namespace format
