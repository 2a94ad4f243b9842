// SPDX-License-Identifier: GPL-3.0-or-later
// The technician closes the window (close box, Alt+F4) while a run or a write goes on: a
// question asks first, and only "Да" ends it. Idle, the window closes without a question.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/ui/Dialogs.h"
#include "resources/Texts.h"
#include "support/MeterHarness.h"

namespace {

struct Moment {
  const char* name;
  bool zero_stage;   // chosen
  rt::Micros at;     // after "Поверка"; 0: no run
  bool write;        // "Запись" pressed at `at` instead of "Поверка"
  const char* asks;  // the question, or null when none is asked
};

const Moment kMoments[] = {
    {"Idle", false, 0, false, nullptr},
    {"RunStart", true, rt::Sec(5), false, texts::kCloseDuringRun},
    {"ZeroStage", true, rt::Sec(30), false, texts::kCloseDuringRun},
    {"Write", false, rt::Sec(3), true, texts::kCloseDuringWrite},
    {"AfterTheRun", false, rt::Sec(20), false, nullptr},
};

void PrintTo(const Moment& m, std::ostream* os) {
  *os << m.name;
}

class CloseQuery : public ::testing::TestWithParam<Moment> {
 protected:
  ~CloseQuery() override { ui::SetMessageBoxHandler(nullptr); }
};

// "Нет" keeps the window and what it does; "Да" lets it close.
TEST_P(CloseQuery, AsksWhileARunOrAWriteGoesOn) {
  const Moment& m = GetParam();
  test::MeterHarness h;
  TForm1& f = h.Form();
  h.Stages(m.zero_stage, false);
  if (m.write) {
    ASSERT_TRUE(h.Verify());
    f.ListBox3->UserSelect(5);
    h.ClickNow(f.Button4);
  } else if (m.at > 0) {
    h.ClickNow(f.Button1);
  }
  h.RunFor(m.at);
  std::vector<std::string> asked;
  int answer = ui::kIdNo;
  ui::SetMessageBoxHandler([&](const ui::MessageBoxCall& call) {
    asked.push_back(call.text);
    EXPECT_EQ(call.flags & 0x0F, ui::kMbYesNo);
    return answer;
  });
  const bool closes = f.FormCloseQuery();
  if (m.asks == nullptr) {
    EXPECT_TRUE(closes);
    EXPECT_TRUE(asked.empty());
    return;
  }
  EXPECT_FALSE(closes) << "Нет";
  EXPECT_EQ(asked, std::vector<std::string>{m.asks});
  EXPECT_FALSE(f.Closed());
  answer = ui::kIdYes;
  EXPECT_TRUE(f.FormCloseQuery()) << "Да";
}

INSTANTIATE_TEST_SUITE_P(Moments, CloseQuery, ::testing::ValuesIn(kMoments),
                         [](const auto& p) { return std::string(p.param.name); });

// "Нет" leaves the run as it was: it ends as it would have, every frame taken.
TEST(CloseQueryNo, LeavesTheRunUntouched) {
  test::MeterHarness h;
  TForm1& f = h.Form();
  h.Stages(true, false);
  h.ClickNow(f.Button1);
  h.RunFor(rt::Sec(30));
  ui::SetMessageBoxHandler([](const ui::MessageBoxCall&) { return ui::kIdNo; });
  EXPECT_FALSE(f.FormCloseQuery());
  ui::SetMessageBoxHandler(nullptr);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(300)));
  ASSERT_TRUE(f.LastRecord().has_value());
  EXPECT_EQ(f.LastRecord()->zero.differences.size(), 121u);
  EXPECT_EQ(verification::ResultText(*f.LastRecord()), "link=passed zero=passed time=not-run");
}

}  // namespace
