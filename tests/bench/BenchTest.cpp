// The bench in virtual time: eight meters at once, each exactly as the classic window verifies
// it alone; what a panel shows while its run goes on; a meter that goes away.
#include <gtest/gtest.h>

#include "BenchFixture.h"
#include "resources/Texts.h"
#include "shell/BenchTexts.h"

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
  EXPECT_EQ(panel.CurrentPhase(), BenchPanel::Phase::ZeroStage);
  EXPECT_EQ(panel.Operation(), "Определение погрешности временного нуля");
  EXPECT_EQ(panel.SerialNumber(), "12345678");
  EXPECT_EQ(panel.ShownVerdict(Stage::Link), Verdict::Passed);
  EXPECT_EQ(panel.ShownVerdict(Stage::Zero), Verdict::NotRun);
  EXPECT_EQ(panel.ProgressMax(), 120);
  EXPECT_EQ(panel.ProgressPosition(), 43);
  // The stage began at 12.08 s: 130.5 s of it and 372.3 s of the time stage are nominal.
  ASSERT_TRUE(panel.SecondsLeft().has_value());
  EXPECT_NEAR(*panel.SecondsLeft(), 12.08 + 130.492 + 372.3 - 60, 1e-6);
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

// The watch reports the meter on COM1 gone in the middle of its zero-time stage: that run fails
// at once with the line, the meter on COM2 goes on as if alone, and COM1 works again after.
TEST(Bench, AMeterThatGoesAwayFailsItsRunAndTheOthersGoOn) {
  const Meter other{2, meter::DefaultProfile()};
  const Outcome alone = AloneInTheClassicWindow(other);
  SimBench bench({{1, meter::DefaultProfile()}, other});
  BenchPanel& lost = bench.Panel(0);
  bench.GetBench().VerifyAll();
  bench.RunUntil(rt::Sec(60));
  bench.GetBench().LinkLost(1);
  EXPECT_EQ(lost.Log().back(), texts::Leader() + bench_texts::kLinkLost);
  EXPECT_EQ(lost.ShownVerdict(Stage::Zero), Verdict::Failed);
  EXPECT_FALSE(lost.Passed());

  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(900)));
  EXPECT_EQ(lost.ResultText(), "link=passed zero=failed time=not-run lost");
  ASSERT_TRUE(lost.LastRecord().has_value());
  EXPECT_LT(lost.LastRecord()->ended_at, rt::Sec(60 + 1 + 5)) << "ended at the next tick";
  EXPECT_EQ(bench.Of(1).wire, alone.wire);
  EXPECT_EQ(bench.Of(1).record, alone.record);
  EXPECT_TRUE(bench.Panel(1).Passed());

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

// Gone during the run start: the link check is what failed.
TEST(Bench, AMeterGoneDuringTheRunStartFailsTheLinkCheck) {
  SimBench bench({{1, meter::DefaultProfile()}});
  bench.GetBench().VerifyAll();
  bench.RunUntil(rt::Sec(5));
  bench.GetBench().LinkLost(1);
  EXPECT_EQ(bench.Panel(0).ShownVerdict(Stage::Link), Verdict::Failed);
  ASSERT_TRUE(bench.RunUntilIdle(rt::Sec(60)));
  EXPECT_EQ(bench.Panel(0).ResultText(), "link=failed zero=not-run time=not-run lost");
  EXPECT_FALSE(bench.GetBench().AllPassed());
}

}  // namespace
}  // namespace bench_test
