// No false pass: a meter that stops streaming, or whose device goes away, fails the stage at
// once with its own line, and a write that did not reach it says so.
#include <gtest/gtest.h>

#include <ostream>

#include "support/MeterHarness.h"

namespace {

using Lines = std::vector<std::string>;
using test::Leader;

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Pulls the adapter of port 1 out `after` from now.
void UnplugAfter(test::MeterHarness& h, rt::Micros after) {
  serial::SimLine* line = &h.Backend().Line(1);
  rt::Current().ScheduleAt(rt::Now() + after, [line] { line->Unplug(); });
}

TEST(LostMeter, AStreamThatStopsFailsTheZeroStageWithHowManyFramesCame) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;  // 1.17 ns; the 57 frames summed and divided by 121 would pass as 0.55 ns
  p.stream_stops_after = 57;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  Lines log = h.Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], Leader("данные от прибора неполные: получено кадров 57 из 121"));
  EXPECT_EQ(log[4], Leader("среднее по полученным кадрам= 1,17 нс, для сведения"));
  EXPECT_EQ(f.CheckBox2->Color(), ui::clRed);
  EXPECT_EQ(f.Label1->Caption(), "          Нет данных      ");
  EXPECT_FALSE(f.Button3->Enabled()) << "nothing is proposed";
  EXPECT_EQ(f.LastRecord()->zero.differences.size(), 57u);
  EXPECT_FALSE(f.LastRecord()->zero.evaluated);
}

TEST(LostMeter, ADeviceGoneDuringTheZeroStageEndsBothStagesAtOnce) {
  test::MeterHarness h;
  h.Click(h.Form().Button1);
  UnplugAfter(h, rt::Sec(30));
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(120))) << "no stage waits for a device that has gone";
  TForm1& f = h.Form();
  Lines log = h.Log();
  EXPECT_TRUE(Contains(log, Leader("связь с прибором потеряна")));
  EXPECT_TRUE(Contains(log, Leader("порт не открыт")));
  EXPECT_EQ(f.CheckBox2->Color(), ui::clRed);
  EXPECT_EQ(f.CheckBox3->Color(), ui::clRed);
  EXPECT_FALSE(f.Button3->Enabled());
  EXPECT_FALSE(f.LastRecord()->Passed());
}

struct WriteCase {
  const char* name;
  bool correction;  // else "Запись"
  const char* line;
};

const WriteCase kWrites[] = {
    {"Correction", true, "Коррекция временного нуля не произведена: связь с прибором потеряна"},
    {"PulseWeight", false,
     "Запись веса выходного импульса не произведена: связь с прибором потеряна"},
};

// Failure messages name the case, not its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class LostWrite : public ::testing::TestWithParam<WriteCase> {};

// The port opens, then the adapter goes before the bytes go out.
TEST_P(LostWrite, IsReportedAndNothingReachesTheWire) {
  const WriteCase& c = GetParam();
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  ASSERT_TRUE(f.Button3->Enabled());
  const std::size_t before = h.Bytes().size();
  UnplugAfter(h, rt::Ms(4100));
  if (c.correction) {
    h.Click(f.Button3);
  } else {
    f.ListBox3->UserSelect(7);
    h.Click(f.Button4);
  }
  EXPECT_EQ(h.Log().back(), c.line);
  EXPECT_EQ(h.Bytes().size(), before) << "not one byte went out";
  if (c.correction) {
    EXPECT_EQ(f.CheckBox2->Color(), ui::clRed);
    EXPECT_TRUE(f.Button3->Enabled()) << "another try stays possible";
    EXPECT_FALSE(f.LastRecord()->zero.correction_written);
  } else {
    EXPECT_EQ(f.LastRecord()->pulse_weight_written, std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, LostWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
