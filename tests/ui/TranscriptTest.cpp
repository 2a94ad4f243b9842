// SPDX-License-Identifier: GPL-3.0-or-later
// The headless transcript's time stamps are the same in every locale: a run under the
// technician's Russian locale (decimal comma) prints what a run under C prints.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/rt/SimRuntime.h"
#include "platform/ui/Transcript.h"

namespace {

TEST(TranscriptLocale, CommaLocaleKeepsTheDot) {
  if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") == nullptr)
    GTEST_SKIP() << "ru_RU.UTF-8 is not installed";
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    rt::SimRuntime runtime;
    ui::TranscriptFrontEnd transcript(file, {});
    rt::Current().SleepUntil(rt::Ms(47'107), "test");
    transcript.Line("status", " Соединение");
  }
  std::setlocale(LC_NUMERIC, "C");
  std::rewind(file);
  char written[64] = {};
  ASSERT_NE(std::fgets(written, sizeof written, file), nullptr);
  EXPECT_STREQ(written, "[0047.107] status:  Соединение\n");
  std::fclose(file);
}

}  // namespace
