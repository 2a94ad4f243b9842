// SPDX-License-Identifier: GPL-3.0-or-later
// Production dates: which exist, and how they are written in Russian and point settings.
#include <gtest/gtest.h>

#include <vector>

#include "platform/format/DateTime.h"

namespace {

using format::TDateTime;

// The parts are plain ints so that impossible ones, such as month 255, can be given too. When the
// date does not exist both texts are null.
struct DateCase {
  int year, month, day;
  const char* russian;  // nullptr: not a date
  const char* classic;
};

// Sends each date through the validity check and both encoders, which must agree, and then back
// through the decoder.
TEST(Date, CalendarAndText) {
  const std::vector<DateCase> cases = {
      {2004, 2, 29, "29.02.2004", "2004-02-29"},  // leap year
      {2005, 2, 29, nullptr, nullptr},
      {2000, 2, 29, "29.02.2000", "2000-02-29"},  // divisible by 400
      {2100, 2, 29, nullptr, nullptr},            // divisible by 100 only (year byte 100)
      {2004, 4, 31, nullptr, nullptr},
      {2004, 4, 30, "30.04.2004", "2004-04-30"},
      {2000, 1, 1, "01.01.2000", "2000-01-01"},    // year byte 0
      {2254, 12, 31, "31.12.2254", "2254-12-31"},  // year byte 254
      {2004, 0, 10, nullptr, nullptr},
      {2004, 13, 10, nullptr, nullptr},
      {2004, 1, 0, nullptr, nullptr},
      {2004, 1, 32, nullptr, nullptr},
      {2004, 1, 31, "31.01.2004", "2004-01-31"},
      {2004, 255, 255, nullptr, nullptr},
      {0, 1, 1, nullptr, nullptr},
      {10000, 1, 1, nullptr, nullptr},
      {1, 1, 1, "01.01.0001", "0001-01-01"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    const bool valid = c.russian != nullptr;
    EXPECT_EQ(format::IsValidDate(c.year, c.month, c.day), valid);
    // A marker for "not written". As a day number, -1 is 29.12.1899, which is not in the table, so
    // a successful encoding cannot be mistaken for it.
    TDateTime date{-1};
    EXPECT_EQ(format::TryEncodeDate(c.year, c.month, c.day, date), valid);
    if (!valid) {
      EXPECT_EQ(date.Value, -1);  // untouched
      EXPECT_THROW(format::EncodeDate(c.year, c.month, c.day), format::EConvertError);
      // An impossible date has no encoded value to format or decode.
      continue;
    }
    EXPECT_EQ(format::EncodeDate(c.year, c.month, c.day), date);
    EXPECT_EQ(format::DateToStr(date, format::RussianSettings()), c.russian);
    EXPECT_EQ(format::DateToStr(date, format::ClassicSettings()), c.classic);
    int y = 0, m = 0, d = 0;
    format::DecodeDate(date, y, m, d);
    // Packs the three parts into one number to compare them at once: 29.02.2004 becomes 20040229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
  }
}

TEST(Date, CountsDaysFromTheEndOf1899) {
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
  EXPECT_EQ(format::EncodeDate(1899, 12, 30).Value, 0);
  EXPECT_EQ(format::EncodeDate(1900, 1, 1).Value, 2);
  EXPECT_EQ(format::EncodeDate(2000, 1, 1).Value, 36526);
  // Two days apart, not one, because 2004 has a 29 February between them.
  EXPECT_EQ(format::EncodeDate(2004, 3, 1).Value - format::EncodeDate(2004, 2, 28).Value, 2);
  int y = 0, m = 0, d = 0;
  format::DecodeDate(TDateTime{36526.75}, y, m, d);  // a time of day does not move the date
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
}

TEST(Date, PatternLetters) {
  // Day and month both have one digit, so "d" and "dd" give different texts, and they differ from
  // each other, so a swap shows.
  const TDateTime date = format::EncodeDate(2004, 2, 9);
  struct PatternCase {
    const char* pattern;
    const char* separator;
    const char* text;
  };
  // The rows also show that letter case does not matter ("DD.mm.YYYY"), that other text such as 年
  // is copied, and that an unclosed quote runs to the end of the pattern.
  const std::vector<PatternCase> cases = {
      {"M/d/yyyy", "/", "2/9/2004"},
      {"dd/MM/yy", ".", "09.02.04"},  // '/' is the date separator
      {"DD.mm.YYYY", "-", "09.02.2004"},
      {"yyyy\"y\"MM'd'dd", "-", "2004y02d09"},  // quoted text is copied
      {"d 'de' M", "/", "9 de 2"},
      {"yyyy年M月d日", "/", "2004年2月9日"},
      {"dd.MM.yyyy 'unterminated", ".", "09.02.2004 unterminated"},
  };
  for (const PatternCase& c : cases) {
    // Starts from fresh settings for each row, so only the pattern and the separator vary.
    format::FormatSettings settings = format::ClassicSettings();
    settings.ShortDateFormat = c.pattern;
    settings.DateSeparator = c.separator;
    EXPECT_EQ(format::DateToStr(date, settings), c.text) << c.pattern;
  }
}

TEST(Date, ProcessWideSettingsGiveTheOrder) {
  // These settings are shared by the whole process, so they are kept here and put back at the end
  // for the tests that run later. The check between is an EXPECT, which does not leave the
  // function on failure.
  const format::FormatSettings saved = format::GetFormatSettings();
  format::SetFormatSettings(format::RussianSettings());
  EXPECT_EQ(format::DateToStr(format::EncodeDate(2004, 2, 29)), "29.02.2004");
  format::SetFormatSettings(saved);
}

}  // namespace
