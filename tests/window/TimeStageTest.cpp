// The time-measurement stage: counter changes timed against the PC clock.
#include <gtest/gtest.h>

#include <ostream>

#include "support/MeterHarness.h"

namespace {

using test::Leader;
using Lines = std::vector<std::string>;

struct TimeCase {
  const char* name;
  double period;  // seconds between the meter's counter steps
  const char* error;
  bool acceptable;
};

const TimeCase kTime[] = {
    {"Nominal", 360, "0,000", true},          {"OneSecondLong", 361, "0,278", true},
    {"FiveSecondsLong", 365, "1,389", false}, {"FiveSecondsShort", 355, "-1,389", false},
    {"ThreeSecondsLong", 363, "0,833", true}, {"FourSecondsLong", 364, "1,111", false},
};

// Failure messages name the case, not its bytes.
void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeStage : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeStage, ErrorAndVerdict) {
  const TimeCase& c = GetParam();
  meter::MeterProfile p = meter::DefaultProfile();
  p.counter_period = c.period;
  test::MeterHarness h(p);
  h.Stages(false, true);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  Lines log = h.Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2], "Определение погрешности измерения времени . . . . . . . . . . . . . .");
  EXPECT_EQ(log[3], Leader(std::string("погрешность= ") + c.error + " %"));
  EXPECT_EQ(log[4],
            Leader(c.acceptable ? "погрешность допустима" : "погрешность превышает допустимую"));
  EXPECT_EQ(f.ListBox1->ItemIndex(), 3) << "the selection rests on the result line";
  EXPECT_EQ(f.CheckBox3->Color(), c.acceptable ? ui::clLime : ui::clRed);
  EXPECT_EQ(f.CheckBox2->Color(), ui::clMenu);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeStage, ::testing::ValuesIn(kTime),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TimeStage, StatusFollowsTheInterval) {
  test::MeterHarness h;
  h.Stages(false, true);
  ASSERT_TRUE(h.Verify());
  std::string t = h.Transcript();
  auto at = [&](const char* s) { return t.find(s); };
  ASSERT_NE(at("status:  Ожидание начала интервала измерения времени"), std::string::npos);
  ASSERT_NE(at("status:  Измерение времени"), std::string::npos);
  EXPECT_LT(at("status:  Ожидание начала интервала измерения времени"),
            at("status:  Измерение времени"));
  EXPECT_NE(at("progress: ProgressBar1 0/360"), std::string::npos);
}

// The first frame only sets the reference, whatever the counter held before: a second run, with
// the first run's last counter still in the window's memory, measures the same interval.
TEST(TimeStage, TheFirstFrameOnlySetsTheReference) {
  test::MeterHarness h;
  h.Stages(false, true);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log()[3], Leader("погрешность= 0,000 %"));
}

// Across local midnight the clock restarts at 0; the monotonic clock keeps the interval right.
TEST(TimeStage, AnIntervalAcrossMidnight) {
  rt::SimRuntime::Options o;
  o.start_of_day = rt::Sec(23 * 3600 + 57 * 60);
  test::MeterHarness h(meter::DefaultProfile(), o);
  h.Stages(false, true);
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log()[3], Leader("погрешность= 0,000 %"));
  EXPECT_EQ(h.Form().CheckBox3->Color(), ui::clLime);
}

TEST(TimeStage, NoStreamWaitsUntilCancelled) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.fault = meter::Fault::kNoStream;
  test::MeterHarness h(p);
  h.Stages(false, true);
  h.Click(h.Form().Button1);
  EXPECT_FALSE(h.RunUntilIdle(rt::Sec(1000))) << "nothing ends the stage by itself";
  EXPECT_EQ(h.Form().CheckBox3->Color(), ui::clMenu);
  h.Click(h.Form().Button2);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(10)));
  EXPECT_EQ(h.Log().back(), "Поверка прервана");
}

TEST(TimeStage, GarbageNeverHangs) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.fault = meter::Fault::kGarbage;
  test::MeterHarness h(p);
  h.Stages(false, true);
  h.Click(h.Form().Button1);
  // Random counters change at once: the stage ends by itself, well inside its limit.
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(1000)));
  EXPECT_EQ(h.Form().CheckBox3->Color(), ui::clRed);
  EXPECT_EQ(h.Log().back(), Leader("погрешность превышает допустимую"));
  EXPECT_FALSE(h.Form().LastRecord()->cancelled);
  EXPECT_FALSE(h.Form().Session().Port().Open());
}

}  // namespace
