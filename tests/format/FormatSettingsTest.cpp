// SPDX-License-Identifier: GPL-3.0-or-later
// Regional settings from locale data. Installed locales differ between machines, so the
// conversion of a locale's date format is tested on its own, and whole locales only where the
// outcome does not depend on what is installed.
#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <ctime>
#include <vector>

#include "platform/format/DateTime.h"
#include "platform/format/FormatSettings.h"

namespace {

using format::FormatSettings;

struct PosixCase {
  const char* d_fmt;
  const char* pattern;  // nullptr: not convertible
  const char* separator;
};

TEST(PosixDateFormat, Converts) {
  const std::vector<PosixCase> cases = {
      {"%d.%m.%Y", "dd.MM.yyyy", "."},  // ru_RU
      {"%m/%d/%Y", "MM/dd/yyyy", "/"},  // en_US
      {"%m/%d/%y", "MM/dd/yyyy", "/"},  // C: the year is widened
      {"%D", "MM/dd/yyyy", "/"},
      {"%F", "yyyy-MM-dd", "-"},
      {"%d/%m/%y", "dd/MM/yyyy", "/"},  // en_GB
      {"%e.%m.%Y", "d.MM.yyyy", "."},
      {"%-d.%-m.%Y", "d.M.yyyy", "."},
      {"%d-%m-%C%y", "dd-MM-yyyy", "-"},
      {"%Od.%Om.%EY", "dd.MM.yyyy", "."},
      {"%Y. %m. %d.", "yyyy. MM. dd.", ". "},    // hu_HU
      {"%Y年%m月%d日", "yyyy年MM月dd日", "年"},  // ja_JP
      {"%d de %m de %Y", "dd \"d\"\"e\" MM \"d\"\"e\" yyyy", " de "},
      {"%Y-%m-%d/x", "yyyy-MM-dd\"/\"\"x\"", "-"},
      {"%d %b %Y", nullptr, nullptr},  // month names
      {"%A %d.%m.%Y", nullptr, nullptr},
      {"%d.%m", nullptr, nullptr},  // no year
      {"%d.%m.%Y %", nullptr, nullptr},
  };
  for (const PosixCase& c : cases) {
    FormatSettings settings = format::RussianSettings();
    EXPECT_EQ(format::SetDateFormatFromPosix(settings, c.d_fmt), c.pattern != nullptr) << c.d_fmt;
    if (c.pattern == nullptr) {
      EXPECT_EQ(settings, format::RussianSettings()) << c.d_fmt;
      continue;
    }
    EXPECT_EQ(settings.ShortDateFormat, c.pattern) << c.d_fmt;
    EXPECT_EQ(settings.DateSeparator, c.separator) << c.d_fmt;
  }
}

// The converted pattern writes what strftime writes for the same format (four-digit years
// and unpadded days aside), so literal text survives the conversion.
TEST(PosixDateFormat, WritesWhatStrftimeWrites) {
  std::tm tm{};
  tm.tm_year = 2004 - 1900;
  tm.tm_mon = 1;
  tm.tm_mday = 9;
  const format::TDateTime date = format::EncodeDate(2004, 2, 9);
  for (const char* d_fmt : {"%d.%m.%Y", "%m/%d/%Y", "%F", "%Y. %m. %d.", "%d de %m de %Y",
                            "%Y-%m-%d/x", "%Y'%m\"%d", "%d %% %m %% %Y"}) {
    char expected[64];
    ASSERT_GT(std::strftime(expected, sizeof expected, d_fmt, &tm), 0u);
    FormatSettings settings;
    ASSERT_TRUE(format::SetDateFormatFromPosix(settings, d_fmt)) << d_fmt;
    EXPECT_EQ(format::DateToStr(date, settings), expected)
        << d_fmt << " as " << settings.ShortDateFormat;
  }
}

TEST(FormatSettingsFromLocale, WithoutUsableLocaleDataGivesPointAndIsoDates) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    EXPECT_EQ(FormatSettings::FromLocale(name), format::ClassicSettings()) << name;
  }
}

TEST(FormatSettingsFromLocale, RussianWhereInstalled) {
  locale_t probe = newlocale(LC_ALL_MASK, "ru_RU.UTF-8", locale_t{});
  if (probe == locale_t{}) GTEST_SKIP() << "ru_RU.UTF-8 is not installed here";
  freelocale(probe);
  EXPECT_EQ(FormatSettings::FromLocale("ru_RU.UTF-8"), format::RussianSettings());
}

}  // namespace
