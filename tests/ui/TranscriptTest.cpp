// SPDX-License-Identifier: GPL-3.0-or-later
// The headless transcript's time stamps are the same in every locale: a run under the
// technician's Russian locale (decimal comma) prints what a run under C prints. Its opening lines
// give the check marks of the menu items that can have one.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/rt/SimRuntime.h"
#include "platform/ui/Forms.h"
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

// What a file holds from its start.
std::string Contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(TranscriptSnapshot, GivesTheChecksOfCheckableMenuItemsOnly) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    rt::SimRuntime runtime;
    ui::TranscriptFrontEnd transcript(file, {});
    ui::TForm form(nullptr, "Form1");
    auto* bar = ui::TComponent::Make<ui::TMainMenu>(&form, "MainMenu1");
    auto* ports = ui::TComponent::Make<ui::TMenuItem>(&form, "N1");
    auto* com1 = ui::TComponent::Make<ui::TMenuItem>(&form, "COM11");
    auto* com2 = ui::TComponent::Make<ui::TMenuItem>(&form, "COM21");
    auto* commands = ui::TComponent::Make<ui::TMenuItem>(&form, "N3");
    auto* command = ui::TComponent::Make<ui::TMenuItem>(&form, "N4");
    command->SetCheckable(false);
    com2->SetChecked(true);
    ports->Add(com1);
    ports->Add(com2);
    commands->Add(command);
    bar->Add(ports);
    bar->Add(commands);
    form.Menu = bar;
    transcript.Attach(form);
    transcript.Show(form);
  }
  EXPECT_EQ(Contents(file),
            "[0000.000] caption: \n"
            "[0000.000] checked: COM11 0\n"
            "[0000.000] checked: COM21 1\n");
  std::fclose(file);
}

}  // namespace
