// SPDX-License-Identifier: GPL-3.0-or-later
// The bench in virtual time: eight meters at once, each exactly as the classic window verifies
// it alone; what a panel shows while its run goes on; a meter that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "BenchFixture.h"
#include "resources/Texts.h"

namespace bench_test {
namespace {

using verification::SessionButton;
using verification::Stage;
using verification::Verdict;

meter::MeterProfile Profile(const char* text) {
  return meter::ParseProfile(std::string("settings[0]=0x87\n") + text);
}

// Healthy, slow (zero-time error and a slow clock), silent and no-stream meters, mixed.
std::vector<Meter> EightMeters() {
  return {
      {1, meter::DefaultProfile()},
      {2, Profile("zero_offset=3\ncounter_period=364\n")},
      {3, Profile("fault=silent\n")},
      {4, Profile("fault=no_stream\n")},
      {5, Profile("zero_offset=0.5\nzero_noise=2\nseed=7\n")},
      {6, Profile("counter_period=357\n")},
      {7, Profile("fault=silent\n")},
      {8, Profile("fault=no_stream\nzero_offset=1\n")},
  };
}

TEST(Bench, EightMetersAtOnceRunAsEachRunsAloneInTheClassicWindow) {
  const std::vector<Meter> meters = EightMeters();
  std::vector<Outcome> alone;
  for (const Meter& m : meters) alone.push_back(AloneInTheClassicWindow(m));

  SimBench bench(meters);
  EXPECT_EQ(bench.Panel(0).ConclusionText(), "") << "nothing to conclude before a run";
  bench.VerifyAll();
  for (std::size_t i = 0; i < meters.size(); ++i) {
    SCOPED_TRACE("COM" + std::to_string(meters[i].port));
    const Outcome together = bench.Of(i);
    EXPECT_FALSE(alone[i].wire.empty());
    EXPECT_EQ(together.wire, alone[i].wire);
    EXPECT_EQ(together.record, alone[i].record);
  }
  // The mix is what it claims to be.
  EXPECT_TRUE(bench.Panel(0).Passed());
  EXPECT_EQ(bench.Panel(1).ResultText(), "link=passed zero=failed time=failed");
  EXPECT_EQ(bench.Panel(2).ResultText(), "link=failed zero=not-run time=not-run");
  EXPECT_EQ(bench.Panel(3).ResultText(), "link=passed zero=failed time=not-run cancelled");
  EXPECT_FALSE(bench.GetBench().AllPassed());
  // Each panel concludes as the records and the protocol do.
  const char* const conclusions[] = {"Заключение: пригоден", "Заключение: не пригоден",
                                     "Заключение: не пригоден", "Заключение: без заключения"};
  for (std::size_t i = 0; i < std::size(conclusions); ++i)
    EXPECT_EQ(bench.Panel(i).ConclusionText(), conclusions[i]) << "panel " << i;
}

// A run whose reference means had expired by its start concludes nothing on the panel, as in
// its record; a means valid that day leaves the conclusion as measured.
TEST(Bench, APanelConcludesNothingAfterARunWithAnExpiredMeans) {
  SimBench bench({{1, Profile("")}});
  BenchPanel& panel = bench.Panel(0);
  bench.VerifyAll();
  ASSERT_TRUE(panel.Passed());
  const records::Stamp started{1714978800000, 3 * 3600};  // 06.05.2024 10:00 (UTC+03:00)
  const struct {
    const char* valid_until;
    const char* conclusion;
  } cases[] = {{"2024-05-06", "Заключение: пригоден"},
               {"2024-05-05", "Заключение: без заключения"}};
  for (const auto& c : cases) {
    panel.NoteRunMeans({{"Частотомер Ч3-85/3", "4711", "", "", c.valid_until}}, started);
    EXPECT_EQ(panel.ConclusionText(), c.conclusion) << c.valid_until;
  }
}

// After "Коррекция" the panel concludes nothing until the zero-time error has been measured
// again, which its own button offers once.
TEST(Bench, APanelMeasuresAgainAfterACorrectionBeforeItConcludes) {
  SimBench bench({{1, Profile("zero_offset=3\n")}});
  BenchPanel& panel = bench.Panel(0);
  bench.VerifyAll();
  EXPECT_EQ(panel.ConclusionText(), "Заключение: не пригоден");
  EXPECT_FALSE(panel.RecheckOffered()) << "no correction yet";
  panel.WriteCorrection();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(60)));
  EXPECT_EQ(panel.ConclusionText(), "Заключение: без заключения");
  ASSERT_TRUE(panel.RecheckOffered());
  panel.Recheck();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(300)));
  ASSERT_TRUE(panel.LastRecord()->zero_after);
  EXPECT_EQ(panel.LastRecord()->zero_after->verdict, verification::Verdict::Passed);
  EXPECT_EQ(panel.ConclusionText(), "Заключение: пригоден");
  EXPECT_TRUE(panel.LastRecord()->time_stage_chosen) << "the run's own time stage stays";
  EXPECT_FALSE(panel.RecheckOffered()) << "once";
}

// Every line a panel's listener hears.
class Lines final : public BenchPanelListener {
 public:
  void PanelLine(BenchPanel& panel, const std::string& kind, const std::string& text) override {
    lines.push_back(panel.PortName() + " " + kind + ": " + text);
  }
  std::vector<std::string> lines;
};

TEST(Bench, APanelShowsTheRunAsItGoes) {
  Lines heard;
  SimBench bench({{3, meter::DefaultProfile()}}, &heard);
  BenchPanel& panel = bench.Panel(0);
  EXPECT_EQ(panel.TimeLeftText(), "");
  EXPECT_TRUE(panel.ButtonEnabled(SessionButton::Verify));
  EXPECT_FALSE(panel.CancelEnabled());
  bench.GetBench().VerifyAll();

  bench.RunUntil(rt::Sec(60));
  EXPECT_EQ(panel.CurrentPhase(), verification::Phase::ZeroStage);
  EXPECT_EQ(panel.Operation(), "Определение погрешности временного нуля");
  EXPECT_EQ(panel.SerialNumber(), "12345678");
  EXPECT_EQ(panel.ShownVerdict(Stage::Link), Verdict::Passed);
  EXPECT_EQ(panel.ShownVerdict(Stage::Zero), Verdict::NotRun);
  EXPECT_EQ(panel.ProgressMax(), 120);
  EXPECT_EQ(panel.ProgressPosition(), 43);
  // The stage began at 12.08 s: 130.44 s of it and 372.3 s of the time stage are nominal.
  ASSERT_TRUE(panel.SecondsLeft().has_value());
  EXPECT_NEAR(*panel.SecondsLeft(), 12.08 + 130.44 + 372.3 - 60, 1e-6);
  EXPECT_EQ(panel.TimeLeftText(), "осталось 7 мин 35 с");
  EXPECT_TRUE(panel.CancelEnabled());
  EXPECT_FALSE(panel.ButtonEnabled(SessionButton::Verify));

  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(600)));
  EXPECT_TRUE(panel.Passed());
  EXPECT_EQ(panel.ResultText(), "link=passed zero=passed time=passed");
  EXPECT_EQ(panel.Operation(), "погрешность допустима");
  EXPECT_EQ(panel.TimeLeftText(), "");
  EXPECT_FALSE(panel.CancelEnabled());
  EXPECT_TRUE(panel.ButtonEnabled(SessionButton::Write));
  EXPECT_EQ(panel.PulseItems().size(), 101u);
  EXPECT_EQ(panel.PulseSelected(), 10);

  // The transcript: every line names its port, and each change is told once.
  ASSERT_GE(heard.lines.size(), 3u);
  EXPECT_EQ(heard.lines[0], "COM3 enabled: verify 0");
  EXPECT_EQ(heard.lines[1], "COM3 log: " + std::string(texts::kStepLinkCheck));
  EXPECT_EQ(heard.lines[2], "COM3 status: " + std::string(texts::kStatusConnect));
  for (const char* once : {"COM3 verdict: link passed", "COM3 verdict: zero passed",
                           "COM3 verdict: time passed", "COM3 data: Прибор № 12345678"})
    EXPECT_EQ(std::count(heard.lines.begin(), heard.lines.end(), once), 1) << once;
}

// How many lines of a panel's operations list tell that its meter went away.
long LossLines(const BenchPanel& panel) {
  return std::count_if(panel.Log().begin(), panel.Log().end(), [](const std::string& line) {
    return line.find(texts::kLinkLost) != std::string::npos;
  });
}

// COM1's adapter is pulled out in the middle of its zero-time stage: that run fails exactly as
// it fails alone in the classic window, with the session's one line; the meter on COM2 goes on
// as if alone; and COM1 works again once plugged back.
TEST(Bench, AMeterThatGoesAwayFailsItsRunAsAloneAndTheOthersGoOn) {
  const Meter gone{1, meter::DefaultProfile()}, other{2, meter::DefaultProfile()};
  const Outcome gone_alone = AloneInTheClassicWindow(gone, rt::Sec(60));
  const Outcome other_alone = AloneInTheClassicWindow(other);
  SimBench bench({gone, other});
  BenchPanel& lost = bench.Panel(0);
  bench.UnplugAt(1, rt::Sec(60));
  bench.GetBench().VerifyAll();
  bench.RunUntil(rt::Sec(62));
  EXPECT_TRUE(lost.Lost());
  EXPECT_EQ(lost.ShownVerdict(Stage::Zero), Verdict::Failed) << "the stage ended at its tick";

  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(900)));
  EXPECT_EQ(LossLines(lost), 1) << "the session's line, and no second one";
  EXPECT_EQ(lost.ResultText(), "link=passed zero=failed time=failed lost");
  EXPECT_FALSE(lost.Passed());
  EXPECT_EQ(bench.Of(0).wire, gone_alone.wire);
  EXPECT_EQ(bench.Of(0).record, gone_alone.record);
  EXPECT_EQ(bench.Of(1).wire, other_alone.wire);
  EXPECT_EQ(bench.Of(1).record, other_alone.record);
  EXPECT_TRUE(bench.Panel(1).Passed());

  bench.Plug(1);
  bench.GetBench().SetStageChoice(false, false, true);
  ASSERT_TRUE(lost.Verify());
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(60)));
  EXPECT_EQ(lost.ResultText(), "link=passed zero=not-run time=not-run");
  EXPECT_TRUE(lost.Passed());
}

// A panel that is not using its port is not told: another window may have been on it.
TEST(Bench, AnIdlePanelIsNotToldOfALoss) {
  SimBench bench({{1, meter::DefaultProfile()}});
  bench.RunUntil(rt::Sec(1));  // the port is taken
  bench.GetBench().LinkLost(1);
  EXPECT_FALSE(bench.Panel(0).Lost());
  EXPECT_TRUE(bench.Panel(0).Log().empty());
}

struct LossCase {
  const char* name;
  bool zero, time;        // the stages chosen
  rt::Micros unplug_at;   // after "Поверка всех"; for a write, after "Запись"
  bool write;             // "Запись" of line 7 once the run is over
  const char* last_line;  // the operations list's last line once all is over
  const char* result;
};

const LossCase kLosses[] = {
    // The link check's reads get no answer; the panel's line says why.
    {"RunStart", true, true, rt::Sec(5), false, "ответ прибора не получен",
     "link=failed zero=not-run time=not-run lost"},
    {"TimeStage", false, true, rt::Sec(100), false, "связь с прибором потеряна",
     "link=passed zero=not-run time=failed lost"},
    {"PulseWeightWrite", false, false, rt::Ms(4100), true,
     "Запись веса выходного импульса не произведена: связь с прибором потеряна",
     "link=passed zero=not-run time=not-run lost"},
};

void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.name;
}

class BenchLoss : public ::testing::TestWithParam<LossCase> {};

// Wherever the meter goes, its panel's list tells it once, its run is no pass, and nothing
// waits for the meter.
TEST_P(BenchLoss, IsToldOnceAndIsNoPass) {
  const LossCase& c = GetParam();
  SimBench bench({{1, meter::DefaultProfile()}});
  BenchPanel& panel = bench.Panel(0);
  bench.GetBench().SetStageChoice(c.zero, c.time, true);
  if (c.write) {
    bench.GetBench().VerifyAll();
    ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(60)));
  }
  const rt::Micros unplug_at = rt::Now() + c.unplug_at;
  bench.UnplugAt(1, unplug_at);
  if (c.write)
    panel.WritePulseWeight(7);
  else
    bench.GetBench().VerifyAll();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(900)));
  EXPECT_LT(rt::Now(), unplug_at + rt::Sec(10)) << "nothing waited for the meter";
  EXPECT_TRUE(panel.Lost());
  EXPECT_EQ(LossLines(panel), 1);
  ASSERT_FALSE(panel.Log().empty());
  EXPECT_EQ(BenchPanel::WithoutLeaders(panel.Log().back()), c.last_line);
  EXPECT_EQ(panel.ResultText(), c.result);
  EXPECT_FALSE(panel.Passed());
  EXPECT_FALSE(bench.GetBench().AllPassed());
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchLoss, ::testing::ValuesIn(kLosses),
                         [](const auto& p) { return std::string(p.param.name); });

struct AbsentCase {
  const char* name;
  const char* profile;  // null: the port cannot be opened
  const char* verdict;  // the session's verdict line, as in the classic window
  const char* why;      // the panel's line after it
};

const AbsentCase kAbsentCases[] = {
    {"PortNotOpened", nullptr, "связь отсутствует", "порт не открыт"},
    {"SilentMeter", "fault=silent\n", "ответ прибора не получен", "прибор не отвечает"},
    {"WrongLinkByte", "fault=wrong_link_byte\n", "связь отсутствует", "прибор отвечает неверно"},
};

void PrintTo(const AbsentCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkAbsent : public ::testing::TestWithParam<AbsentCase> {};

// The classic window says only its verdict line; a panel says why, as its record does.
TEST_P(LinkAbsent, ThePanelSaysWhy) {
  const AbsentCase& c = GetParam();
  Lines heard;
  SimBench bench({{1, c.profile != nullptr ? Profile(c.profile) : meter::DefaultProfile()}},
                 &heard);
  if (c.profile == nullptr) bench.Backend().SetOpenable(1, false);
  BenchPanel& panel = bench.Panel(0);
  bench.GetBench().VerifyAll();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(60)));
  ASSERT_GE(panel.Log().size(), 2u);
  EXPECT_EQ(BenchPanel::WithoutLeaders(panel.Log().end()[-2]), c.verdict);
  EXPECT_EQ(BenchPanel::WithoutLeaders(panel.Log().back()), c.why);
  EXPECT_EQ(panel.Operation(), c.why);
  EXPECT_EQ(verification::LinkFaultText(panel.LastRecord()->link_fault), std::string(c.why));
  EXPECT_EQ(heard.lines.back(), "COM1 log: " + texts::Leader() + c.why);
  EXPECT_FALSE(panel.Lost());
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkAbsent, ::testing::ValuesIn(kAbsentCases),
                         [](const auto& p) { return std::string(p.param.name); });

// While one of a panel's writes goes on (9.3 s), its other write and "Поверка" are disabled, and
// a press of them does nothing; afterwards they are as they were.
TEST(Bench, APanelsWritesNeverOverlap) {
  SimBench bench({{1, Profile("zero_offset=3\n")}});
  BenchPanel& panel = bench.Panel(0);
  bench.GetBench().SetStageChoice(true, false, true);
  bench.GetBench().VerifyAll();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(300)));
  ASSERT_TRUE(panel.ButtonEnabled(SessionButton::Correction));
  panel.WritePulseWeight(7);
  bench.RunUntil(rt::Now() + rt::Sec(2));
  for (SessionButton b : {SessionButton::Verify, SessionButton::Correction, SessionButton::Write})
    EXPECT_FALSE(panel.ButtonEnabled(b)) << static_cast<int>(b);
  EXPECT_FALSE(panel.Verify());
  panel.WriteCorrection();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(30)));
  const std::string wire = bench.Wire(1);
  EXPECT_NE(wire.find("tx 0x23\n"), std::string::npos);
  EXPECT_EQ(wire.find("tx 0x0B\n", wire.rfind("tx 0x23\n")), std::string::npos)
      << "no correction after the pulse weight";
  for (SessionButton b : {SessionButton::Verify, SessionButton::Correction, SessionButton::Write})
    EXPECT_TRUE(panel.ButtonEnabled(b)) << static_cast<int>(b);
  EXPECT_EQ(panel.LastRecord()->pulse_weight_written, 7);
  EXPECT_FALSE(panel.LastRecord()->zero.correction_written);
}

// "Отмена" during a stage's launch is carried out by the first tick after it, seconds later;
// the panel shows at once that it was taken.
TEST(Bench, ACancelIsTakenAtOnce) {
  SimBench bench({{1, meter::DefaultProfile()}});
  BenchPanel& panel = bench.Panel(0);
  bench.GetBench().VerifyAll();
  bench.RunUntil(rt::Sec(13));  // the zero-time stage's launch: 12.08 s to 17.2 s
  ASSERT_TRUE(panel.CancelEnabled());
  panel.Cancel();
  EXPECT_TRUE(panel.CancelTaken());
  EXPECT_FALSE(panel.CancelEnabled());
  EXPECT_TRUE(panel.RunUnderWay()) << "the session has not taken it yet";
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(20)));
  EXPECT_FALSE(panel.CancelTaken());
  EXPECT_EQ(panel.ResultText(), "link=passed zero=not-run time=not-run cancelled");
}

// Lowering the number of panels while the last one writes ("Запись", about 9 s) takes it off the
// bench at once without waiting for its session; it goes once the write is over, its meter
// released and its records told first.
TEST(Bench, APanelTakenOffWhileItWritesGoesOnceTheWriteIsOver) {
  std::vector<std::string> removed;  // outlives the bench, whose end still tells of removals
  SimBench bench({{1, meter::DefaultProfile()}, {2, meter::DefaultProfile()}});
  Bench& b = bench.GetBench();
  b.OnPanelRemoving = [&](BenchPanel& panel) {
    removed.push_back(panel.PortName() + (panel.SessionIdle() ? " idle" : " busy"));
  };
  b.SetStageChoice(false, false, true);
  b.VerifyAll();
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(60)));
  bench.Panel(1).WritePulseWeight(7);
  bench.RunUntil(rt::Now() + rt::Sec(2));

  const rt::Micros asked = rt::Now();
  ASSERT_TRUE(b.RemoveLastPanel());
  EXPECT_EQ(rt::Now(), asked) << "the caller did not wait for the write";
  EXPECT_EQ(b.Panels().size(), 1u);
  EXPECT_EQ(b.PanelsGoing(), 1);
  EXPECT_TRUE(removed.empty());

  bench.RunUntil(asked + rt::Sec(10));
  EXPECT_EQ(b.PanelsGoing(), 0);
  EXPECT_EQ(removed, std::vector<std::string>{"COM2 idle"});
  const std::string wire = bench.Wire(2);
  ASSERT_GE(wire.size(), 12u);
  EXPECT_EQ(wire.substr(wire.size() - 11), "close COM2\n") << "the write released the meter";
  EXPECT_NE(wire.find("tx 0x23\n"), std::string::npos) << "the write went out";
}

}  // namespace
}  // namespace bench_test
