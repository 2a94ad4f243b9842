// SPDX-License-Identifier: GPL-3.0-or-later
// The verification run as the technician sees it: a full run, the link verdict, cancellation.
#include <gtest/gtest.h>

#include <ostream>

#include "support/MeterHarness.h"

namespace {

using test::Leader;
using Lines = std::vector<std::string>;

const Lines kHealthyRun = {
    "Проверка связи прибора с ПЭВМ . . . . . . . . . . . . . . . . . . . .",
    Leader("связь установлена"),
    "Определение погрешности временного нуля . . . . . . ",
    Leader("погрешность= 0,00 нс"),
    Leader("погрешность допустима"),
    "Определение погрешности измерения времени . . . . . . . . . . . . . .",
    Leader("погрешность= 0,000 %"),
    Leader("погрешность допустима"),
};

TEST(Run, FullRunOnAHealthyMeter) {
  test::MeterHarness h;
  TForm1& f = h.Form();
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log(), kHealthyRun);
  EXPECT_EQ(f.ListBox1->ItemIndex(), 6) << "the selection rests on the time result line";
  for (ui::TCheckBox* box : {f.CheckBox1, f.CheckBox2, f.CheckBox3})
    EXPECT_EQ(box->Color(), ui::clLime) << box->Name();
  EXPECT_EQ(f.Label1->Caption(), "Коррекция не нужна       ");
  EXPECT_EQ(f.ListBox2->Items(),
            (Lines{"Прибор № 12345678", "Ду 50, с ЖКИ, с импульсным выходом.",
                   "Дата производства 17.05.2023 г.", "Весовой коэффициент 100000",
                   "Прошедший объем 123456,70 л.", "Наработка 1234,5 ч."}));
  EXPECT_EQ(f.ListBox3->Count(), 101);
  EXPECT_EQ(f.ListBox3->ItemIndex(), 10);
  EXPECT_EQ(f.ListBox3->Items()[10], "1,00");
  EXPECT_TRUE(f.Button1->Enabled());
  EXPECT_TRUE(f.Button3->Enabled()) << "a possible correction is offered once the run has ended";
  EXPECT_TRUE(f.Button4->Enabled());
  EXPECT_EQ(f.StatusBar1->SimpleText(), "");
  EXPECT_EQ(f.ProgressBar1->Position(), 0);
  EXPECT_FALSE(f.Session().Port().Open());
  // Run start about 12 s, zero stage launch 4.2+0.44+0.3+0.5 s and 121 ticks, change-over about
  // 10 s, the wait for the first counter change, 360 s, the closing tick and the 4.8 s release.
  EXPECT_EQ(rt::Now() / 1000, 514872);
}

// What the records are told: the start of each run before anything else of it, then its end and
// every write after it, with the record the window keeps.
TEST(Run, RecordsHearOfTheStartTheEndAndTheWritesAfter) {
  test::MeterHarness h;
  TForm1& f = h.Form();
  std::vector<std::string> heard;
  f.Host().OnRunStarted = [&](const verification::VerificationRecord& r) {
    // The operations list is cleared after the start: it still holds the line from before.
    heard.push_back("start COM" + std::to_string(r.port) + " log " +
                    std::to_string(f.ListBox1->Count()));
  };
  f.Host().OnRecordChanged = [&](const verification::VerificationRecord& r) {
    heard.push_back(std::string("record ") + verification::VerdictName(r.time.verdict) +
                    (r.pulse_weight_written ? " weight" : "") +
                    (r == *f.LastRecord() ? "" : " stale"));
  };
  h.Stages(false, true);
  f.ListBox1->Add("from before");
  ASSERT_TRUE(h.Verify());
  f.ListBox3->UserSelect(5);
  h.Click(f.Button4);
  h.RunUntilIdle(rt::Sec(60));
  EXPECT_EQ(heard, (Lines{"start COM1 log 1", "record passed", "record passed weight"}));
}

TEST(Run, TheWireFromTheFirstWakeUpToTheFinalRelease) {
  test::MeterHarness h;
  ASSERT_TRUE(h.Verify());
  Lines wire = h.Wire();
  auto count = [&](const std::string& text) {
    return std::count_if(wire.begin(), wire.end(),
                         [&](const std::string& l) { return l.substr(11) == text; });
  };
  EXPECT_EQ(wire.front(), "[0000.000] open COM1");
  // Run start and its release, zero stage and its release, time stage and its release.
  EXPECT_EQ(count("open COM1"), 6);
  EXPECT_EQ(count("close COM1"), 6);
  // Requests of the program: 22 reads, the correction byte read, two mode writes, three releases.
  Lines tx = h.Bytes("tx");
  EXPECT_EQ(std::count(tx.begin(), tx.end(), "0x88"), 14 + 1);
  EXPECT_EQ(std::count(tx.begin(), tx.end(), "0x99"), 8);
  EXPECT_EQ(std::count(tx.begin(), tx.end(), "0xEE"), 2 + 3);
  EXPECT_EQ(std::count(tx.begin(), tx.end(), "0xFF"), 2 + 3);
  // The final release: 0xEE 0x11 0x08 0xFF (DN 50 with a display), 50/50/500 ms apart.
  Lines last(wire.end() - 7, wire.end());
  EXPECT_EQ(last, (Lines{"[0512.772] rts 0", "[0514.272] tx 0xEE", "[0514.322] tx 0x11",
                         "[0514.372] tx 0x08", "[0514.872] tx 0xFF", "[0514.872] dtr 0",
                         "[0514.872] close COM1"}));
}

TEST(Run, RepeatsExactly) {
  std::string transcript, wire;
  for (int run = 0; run < 10; ++run) {
    test::MeterHarness h;
    ASSERT_TRUE(h.Verify());
    std::string t = h.Transcript(), w = h.Trace().Text();
    if (run == 0) {
      transcript = t;
      wire = w;
      ASSERT_GT(transcript.size(), 1000u);
      continue;
    }
    ASSERT_EQ(t, transcript) << "run " << run;
    ASSERT_EQ(w, wire) << "run " << run;
  }
}

TEST(Run, LinkOnlyRunEndsAfterTheVerdict) {
  test::MeterHarness h;
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log().size(), 2u);
  EXPECT_EQ(h.Form().CheckBox1->Color(), ui::clLime);
  EXPECT_TRUE(h.Form().Button4->Enabled());
  EXPECT_EQ(h.Form().Session().Timer().Interval(), 0u);
  EXPECT_EQ(rt::Now(), rt::Ms(12080));
  EXPECT_EQ(h.Form().LastRecord()->link_fault, verification::LinkFault::None);
}

struct AbsentCase {
  const char* name;
  meter::Fault fault;
  const char* verdict;          // the link check's line after the leader
  bool data_shown;              // the device data list shows what was read
  verification::LinkFault why;  // as the record tells it; the window shows only the verdict
};

// Failure messages name the case, not its bytes.
void PrintTo(const AbsentCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkAbsent : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(LinkAbsent, NoStageRuns) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.fault = GetParam().fault;
  test::MeterHarness h(p);
  ASSERT_TRUE(h.Verify());
  TForm1& f = h.Form();
  EXPECT_EQ(h.Log(), (Lines{"Проверка связи прибора с ПЭВМ . . . . . . . . . . . . . . . . . . . .",
                            Leader(GetParam().verdict)}));
  // Values from answers that did not all come whole are not the meter's: none is shown.
  EXPECT_EQ(f.ListBox2->Items().size(), GetParam().data_shown ? 6u : 0u);
  EXPECT_EQ(f.CheckBox1->Color(), ui::clRed);
  EXPECT_EQ(f.CheckBox2->Color(), ui::clMenu);
  EXPECT_FALSE(f.Button4->Enabled());
  EXPECT_EQ(f.ListBox3->Items(), (Lines{"---------"}));
  EXPECT_EQ(f.ListBox3->ItemIndex(), -1);
  EXPECT_EQ(f.Session().Timer().Interval(), 0u);
  EXPECT_EQ(f.LastRecord()->link_fault, GetParam().why);
}

// A meter whose answer comes too late for its read: the next read finds it, so it answered.
const AbsentCase kAbsent[] = {
    {"Silent", meter::Fault::kSilent, "ответ прибора не получен", false,
     verification::LinkFault::NoAnswer},
    {"WrongLinkByte", meter::Fault::kWrongLinkByte, "связь отсутствует", true,
     verification::LinkFault::WrongAnswer},
    {"ShortAnswer", meter::Fault::kShortAnswer, "ответ прибора не получен", false,
     verification::LinkFault::WrongAnswer},
    {"LateAnswer", meter::Fault::kLateAnswer, "ответ прибора не получен", false,
     verification::LinkFault::WrongAnswer},
    {"WrongEcho", meter::Fault::kWrongEcho, "ответ прибора искажён", false,
     verification::LinkFault::WrongAnswer}};
INSTANTIATE_TEST_SUITE_P(Faults, LinkAbsent, ::testing::ValuesIn(kAbsent),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Run, AnExtraAnswerByteIsHarmless) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.fault = meter::Fault::kExtraAnswerByte;
  test::MeterHarness h(p);
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Form().CheckBox1->Color(), ui::clLime) << "the third byte is used, the rest flushed";
  EXPECT_EQ(h.Form().ListBox2->Items()[0], "Прибор № 12345678");
}

TEST(Run, APortThatCannotBeOpenedRightAfterAGoodRun) {
  test::MeterHarness h;
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_EQ(h.Form().CheckBox1->Color(), ui::clLime);
  h.Backend().SetOpenable(1, false);
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log().back(), Leader("связь отсутствует"));
  EXPECT_EQ(h.Form().CheckBox1->Color(), ui::clRed);
  EXPECT_TRUE(h.Form().ListBox2->Items().empty());
  EXPECT_EQ(h.Form().ListBox3->Items(), (Lines{"---------"}));
  EXPECT_FALSE(h.Form().Button4->Enabled());
  EXPECT_EQ(h.Form().LastRecord()->link_fault, verification::LinkFault::PortNotOpened);
}

TEST(Cancel, BeforeAnyStageHasNoEffect) {
  test::MeterHarness h;
  h.Stages(false, false);
  h.Click(h.Form().Button2);
  h.RunFor(rt::Sec(5));
  EXPECT_TRUE(h.Wire().empty());
  ASSERT_TRUE(h.Verify());
  EXPECT_EQ(h.Log().size(), 2u);
  EXPECT_EQ(h.Form().StatusBar1->SimpleText(), "");
}

TEST(Cancel, DuringTheZeroStage) {
  test::MeterHarness h;
  h.Click(h.Form().Button1);
  h.RunFor(rt::Sec(30));  // the zero stage is capturing
  std::size_t releases = h.Bytes().size();
  int selected = h.Form().ListBox1->ItemIndex();
  rt::Micros pressed = rt::Now();
  h.Click(h.Form().Button2);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(10)));
  EXPECT_LE(rt::Now() - pressed, rt::Ms(1000 + 400 + 4800)) << "within a tick and a release";
  Lines tx = h.Bytes();
  EXPECT_EQ(Lines(tx.begin() + releases, tx.end()), (Lines{"0xEE", "0x11", "0x08", "0xFF"}))
      << "released once";
  EXPECT_EQ(h.Log().back(), "Поверка прервана");
  EXPECT_EQ(h.Form().ListBox1->ItemIndex(), selected) << "appended without moving the selection";
  EXPECT_EQ(h.Form().StatusBar1->SimpleText(), " Поверка прервана ");
  EXPECT_EQ(h.Form().CheckBox2->Color(), ui::clMenu) << "the partial sum is not evaluated";
  EXPECT_EQ(h.Form().ProgressBar1->Position(), 0);
  h.RunFor(rt::Sec(600));
  EXPECT_EQ(h.Log().back(), "Поверка прервана") << "no time stage follows";
  // A run of the time stage alone afterwards logs no zero-time result.
  h.Stages(false, true);
  ASSERT_TRUE(h.Verify());
  for (const std::string& line : h.Log()) EXPECT_EQ(line.find(" нс"), std::string::npos);
  EXPECT_EQ(h.Form().CheckBox3->Color(), ui::clLime);
}

TEST(Cancel, DuringAStageLaunchTakesEffectOnTheFirstTickAfterIt) {
  test::MeterHarness h;
  h.Stages(false, true);
  rt::Micros pressed_at = -1;
  h.Loop().Post([&] { h.Form().Button1->Click(); });
  // Pressed while the session is busy with the run start and the stage launch: the window takes
  // the click at once, the session when it is idle again.
  h.Loop().Post([&] {
    pressed_at = rt::Now();
    h.Form().Button2->Click();
  });
  ASSERT_TRUE(h.Loop().RunUntil(
      [&] { return pressed_at >= 0 && h.Form().RunIdle() && h.Form().SessionIdle(); },
      rt::Sec(30)));
  EXPECT_EQ(pressed_at, 0);
  // The stage's first tick fell due during the launch: it comes at once and cancels.
  EXPECT_EQ(rt::Now(), rt::Ms(12080 + 4200 + 300 + 500 + 4800));
  EXPECT_EQ(h.Log().back(), "Поверка прервана");
  EXPECT_EQ(h.Form().CheckBox3->Color(), ui::clMenu);
}

TEST(Cancel, AfterTheTimeResultBeforeTheClosingTick) {
  test::MeterHarness h;
  h.Stages(false, true);
  h.Click(h.Form().Button1);
  TForm1& f = h.Form();
  ASSERT_TRUE(h.Loop().RunUntil([&] { return f.CheckBox3->Color() != ui::clMenu; }, rt::Sec(800)));
  std::size_t before = h.Bytes().size();
  h.Click(f.Button2);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(10)));
  Lines tx = h.Bytes();
  EXPECT_EQ(Lines(tx.begin() + before, tx.end()), (Lines{"0xEE", "0x11", "0x08", "0xFF"}));
  Lines log = h.Log();
  EXPECT_EQ(log[log.size() - 3], Leader("погрешность= 0,000 %"));
  EXPECT_EQ(log.back(), "Поверка прервана");
  EXPECT_EQ(f.CheckBox3->Color(), ui::clLime);
}

struct CancelCase {
  const char* name;
  double zero_offset;  // 3 units: 1.17 ns exceeds; 2 units: 0.78 ns acceptable
  bool after_result;   // cancelled after the time result, before the closing tick
  bool correction;     // "Коррекция" after the cancel
};

const CancelCase kCancelCases[] = {
    {"ExceededWhileMeasuring", 3, false, false},
    {"ExceededAfterTheResult", 3, true, false},
    // The acceptable case offers the correction at once: the cancel leaves it offered.
    {"AcceptableWhileMeasuring", 2, false, true},
};

// Failure messages name the case, not its bytes.
void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

class CancelLeavesCorrection : public ::testing::TestWithParam<CancelCase> {};

// A cancelled run leaves "Коррекция" as it is: a needed correction is offered only when the run
// ends normally.
TEST_P(CancelLeavesCorrection, AsItWas) {
  const CancelCase& c = GetParam();
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = c.zero_offset;
  test::MeterHarness h(p);
  TForm1& f = h.Form();
  h.Click(f.Button1);
  auto result_shown = [&] { return f.CheckBox3->Color() != ui::clMenu; };
  if (c.after_result)
    ASSERT_TRUE(h.Loop().RunUntil(result_shown, rt::Sec(800)));
  else
    h.RunFor(rt::Sec(200));
  ASSERT_FALSE(f.RunIdle());
  h.Click(f.Button2);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(10)));
  EXPECT_EQ(h.Log().back(), "Поверка прервана");
  EXPECT_EQ(f.Button3->Enabled(), c.correction);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelLeavesCorrection, ::testing::ValuesIn(kCancelCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Run, VerifyIsUnavailableWhileARunIsInProgress) {
  test::MeterHarness h;
  h.Click(h.Form().Button1);
  EXPECT_FALSE(h.Form().Button1->Enabled());
  h.Click(h.Form().Button1);  // ignored
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(1200)));
  EXPECT_EQ(h.Log(), kHealthyRun);
  EXPECT_TRUE(h.Form().Button1->Enabled());
}

}  // namespace
