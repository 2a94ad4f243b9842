// SPDX-License-Identifier: GPL-3.0-or-later
// The zero-time stage and "Коррекция": each case made by the meter's profile.
#include <gtest/gtest.h>

#include <ostream>

#include "support/MeterHarness.h"

namespace {

using test::Leader;
using Lines = std::vector<std::string>;

struct ZeroCase {
  const char* name;
  double offset;        // mean frame difference of the meter, in time units
  int correction_byte;  // the meter's zero-time correction before the run
  bool extended;
  const char* error;  // the number shown
  bool acceptable;
  const char* label;
  int encoded;          // the proposed correction byte
  bool correct_button;  // "Коррекция" at the end of the run
  bool beep;
};

const ZeroCase kZero[] = {
    {"Sum363", 3, 0, true, "1,17", false, "Коррекция необходима      ", 3, true, false},
    {"SumMinus1210", -10, 0, true, "-3,91", false, "Коррекция необходима      ", 138, true, false},
    {"SumMinus8712Byte200", -72, 200, true, "0,00", true, "Коррекция не нужна       ", 200, true,
     false},
    {"Sum1936Normal", 16, 0, false, "6,25", false, "Коррекция невозможна      ", 128, false, true},
    {"Sum1936Extended", 16, 0, true, "6,25", false, "Коррекция необходима      ", 16, true, false},
    {"Sum121x129Byte127", 129, 127, true, "0,78", true, "Коррекция невозможна      ", 129, false,
     true},
    // 121 x 2.56 = 309.76 rounds to 310: 1.0008 ns shows as 1,00 but exceeds the tolerance.
    {"JustAboveOne", 2.56, 0, true, "1,00", false, "Коррекция необходима      ", 3, true, false},
    // -308.55 rounds to -309: -0.9976 ns is within it.
    {"JustAboveMinusOne", -2.55, 0, true, "-1,00", true, "Коррекция не нужна       ", 131, true,
     false},
    {"NormalRangeByte", 1, 0x88, false, "0,78", true, "Коррекция не нужна       ", 8, true, false},
};

// Failure messages name the case, not its bytes.
void PrintTo(const ZeroCase& c, std::ostream* os) {
  *os << c.name;
}

class ZeroStage : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroStage, ResultVerdictAndCorrection) {
  const ZeroCase& c = GetParam();
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = c.offset;
  p.settings[11] = static_cast<std::uint8_t>(c.correction_byte);
  test::MeterHarness h(p);
  h.Stages(true, false, c.extended);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  Lines log = h.Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3], Leader(std::string("погрешность= ") + c.error + " нс"));
  EXPECT_EQ(log[4],
            Leader(c.acceptable ? "погрешность допустима" : "погрешность превышает допустимую"));
  EXPECT_EQ(f.CheckBox2->Color(), c.acceptable ? ui::clLime : ui::clRed);
  EXPECT_EQ(f.Label1->Caption(), c.label);
  EXPECT_EQ(f.LastRecord()->zero.correction_proposed, static_cast<std::uint32_t>(c.encoded));
  EXPECT_EQ(f.Button3->Enabled(), c.correct_button);
  EXPECT_EQ(f.LastRecord()->zero.verdict == verification::Verdict::Failed &&
                f.LastRecord()->zero.correction_possible,
            !c.acceptable && c.correct_button);
  EXPECT_EQ(ui::RecordedBeeps() > 0 || h.Transcript().find("beep:") != std::string::npos, c.beep);
  if (c.beep) {
    EXPECT_NE(h.Transcript().find("status:  Коррекция невозможна "), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZeroStage, ::testing::ValuesIn(kZero),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ZeroStage, CorrectionWaitsForTheEndOfTheRunWhenTheTimeStageFollows) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;
  test::MeterHarness h(p);
  TForm1& f = h.Form();
  h.Click(f.Button1);
  ASSERT_TRUE(h.Loop().RunUntil(
      [&] {
        return f.ListBox1->Items().back().rfind("Определение погрешности измерения времени", 0) ==
               0;
      },
      rt::Sec(300)));
  EXPECT_EQ(f.Label1->Caption(), "Коррекция необходима      ");
  EXPECT_FALSE(f.Button3->Enabled()) << "writing now would stop the time stream";
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(900)));
  EXPECT_TRUE(f.Button3->Enabled());
}

TEST(ZeroStage, CorrectionIsWrittenAndReadBackByTheNextRun) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = -10;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  ASSERT_TRUE(f.Button3->Enabled());
  std::size_t before = h.Bytes().size();
  rt::Micros t = rt::Now();
  h.Click(f.Button3);
  EXPECT_EQ(rt::Now() - t, rt::Ms(4200 + 300 + 4800));
  Lines tx = h.Bytes();
  EXPECT_EQ(Lines(tx.begin() + before, tx.end()),
            (Lines{"0xEE", "0x0B", "0x8A", "0xEE", "0x11", "0x08", "0xFF"}));
  EXPECT_EQ(h.Meter().Setting(11), 138);
  EXPECT_EQ(f.CheckBox2->Color(), ui::clYellow);
  EXPECT_EQ(h.Log().back(), "Произведена коррекция временного нуля");
  EXPECT_EQ(f.Label1->Caption(), "Коррекция произведена     ");
  EXPECT_FALSE(f.Button3->Enabled());
  // The meter now applies -10 units: the next run finds no error.
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log()[3], Leader("погрешность= 0,00 нс"));
  EXPECT_EQ(f.CheckBox2->Color(), ui::clLime);
}

struct WrittenCase {
  const char* name;
  double offset;        // mean frame difference of the meter, in time units
  int correction_byte;  // the meter's zero-time correction before the run
  int written;          // the byte "Коррекция" writes
  ui::TColor colour;    // of the stage's box afterwards
  const char* result;
};

// A correction that writes the byte the meter holds already adjusts nothing: the verdict stays.
const WrittenCase kWritten[] = {
    {"SameByteWithinTolerance", -72, 200, 200, ui::clLime, "link=passed zero=passed time=not-run"},
    {"NewByteWithinTolerance", 2, 0, 2, ui::clYellow, "link=passed zero=corrected time=not-run"},
    {"NewByteBeyondTolerance", 3, 0, 3, ui::clYellow, "link=passed zero=corrected time=not-run"},
};

void PrintTo(const WrittenCase& c, std::ostream* os) {
  *os << c.name;
}

class CorrectionWritten : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(CorrectionWritten, IsACorrectionOnlyWhenItChangesTheByte) {
  const WrittenCase& c = GetParam();
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = c.offset;
  p.settings[11] = static_cast<std::uint8_t>(c.correction_byte);
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  ASSERT_TRUE(f.Button3->Enabled());
  h.Click(f.Button3);
  EXPECT_EQ(h.Meter().Setting(11), c.written) << "the write goes out either way";
  EXPECT_EQ(h.Log().back(), "Произведена коррекция временного нуля");
  EXPECT_EQ(f.CheckBox2->Color(), c.colour);
  const verification::ZeroTimeResult& z = f.LastRecord()->zero;
  EXPECT_TRUE(z.correction_written);
  EXPECT_EQ(z.CorrectionUnchanged(), c.written == c.correction_byte);
  EXPECT_EQ(verification::ResultText(*f.LastRecord()), c.result);
  EXPECT_FALSE(f.Button3->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, CorrectionWritten, ::testing::ValuesIn(kWritten),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ZeroStage, CorrectionOnAPortThatCannotBeOpenedIsNotReportedAsDone) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  h.Backend().SetOpenable(1, false);
  h.Click(f.Button3);
  EXPECT_EQ(h.Log().back(), "Коррекция временного нуля не произведена: порт не открыт");
  EXPECT_EQ(f.CheckBox2->Color(), ui::clRed);
  EXPECT_EQ(f.Label1->Caption(), "Коррекция необходима      ");
  EXPECT_TRUE(f.Button3->Enabled()) << "the technician can try again";
  EXPECT_EQ(h.Meter().Setting(11), 0);
}

struct StreamFault {
  const char* name;
  meter::Fault fault;
};

// Failure messages name the case, not its bytes.
void PrintTo(const StreamFault& c, std::ostream* os) {
  *os << c.name;
}

class ZeroStageFault : public ::testing::TestWithParam<StreamFault> {};

// A stage that takes no frame, or frames out of step, never passes on no data and never hangs.
TEST_P(ZeroStageFault, NoPassingVerdictWithoutData) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.fault = GetParam().fault;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  if (GetParam().fault == meter::Fault::kNoStream) {
    EXPECT_EQ(h.Log().back(), Leader("данные от прибора не получены"));
    EXPECT_EQ(f.CheckBox2->Color(), ui::clRed);
    EXPECT_EQ(f.Label1->Caption(), "          Нет данных      ");
    EXPECT_FALSE(f.Button3->Enabled()) << "nothing to propose";
    EXPECT_FALSE(f.LastRecord()->zero.evaluated) << "nothing is proposed";
  } else {
    // Frames came, so there is a result; out of step or random, it is far outside 1 ns.
    ASSERT_EQ(h.Log().size(), 5u) << "frames were taken, so there is a result";
    EXPECT_EQ(h.Log()[4], Leader("погрешность превышает допустимую"));
    EXPECT_EQ(f.CheckBox2->Color(), ui::clRed);
    EXPECT_TRUE(f.LastRecord()->zero.evaluated);
  }
  EXPECT_EQ(f.LastRecord()->zero.verdict, verification::Verdict::Failed);
  EXPECT_FALSE(f.Session().Port().Open());
}

const StreamFault kStreamFaults[] = {{"NoStream", meter::Fault::kNoStream},
                                     {"Misaligned", meter::Fault::kMisalignedStream},
                                     {"Garbage", meter::Fault::kGarbage}};
INSTANTIATE_TEST_SUITE_P(Faults, ZeroStageFault, ::testing::ValuesIn(kStreamFaults),
                         [](const auto& p) { return std::string(p.param.name); });

// "Повторное измерение временного нуля" in the "Журнал" menu: the zero-time stage alone after the
// correction, its result kept beside the run's; the window shows the new verdict and offers no
// second correction. Before a correction the item does nothing.
TEST(ZeroStage, TheMenuMeasuresTheErrorAgainAfterTheCorrection) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  const std::size_t wire = h.Wire().size();
  h.Click(h.Form().N8);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(300)));
  EXPECT_EQ(h.Wire().size(), wire) << "nothing to measure again before a correction";

  h.Click(h.Form().Button3);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(60)));
  EXPECT_EQ(h.Form().CheckBox2->Color(), ui::clYellow);
  h.Click(h.Form().N8);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(300)));
  const auto& record = h.Form().LastRecord();
  ASSERT_TRUE(record && record->zero_after);
  EXPECT_EQ(record->zero.verdict, verification::Verdict::Corrected);
  EXPECT_EQ(record->zero_after->verdict, verification::Verdict::Passed);
  EXPECT_EQ(h.Form().CheckBox2->Color(), ui::clLime);
  EXPECT_FALSE(h.Form().Button3->Enabled());
  EXPECT_TRUE(h.Form().Button1->Enabled());
}

}  // namespace
