// SPDX-License-Identifier: GPL-3.0-or-later
// Meter sessions without a window, in virtual time: the record of a run as values, and two
// sessions on two ports at once, each exactly as it runs alone.
#include <gtest/gtest.h>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "platform/format/FormatSettings.h"
#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/RtLoop.h"
#include "resources/Texts.h"
#include "support/SessionRecorder.h"

namespace {

using verification::MeterSession;
using verification::Verdict;
using verification::VerificationRecord;

// Sessions on the simulated runtime, each port with a meter of its own profile.
class Bench {
 public:
  explicit Bench(std::vector<std::pair<int, meter::MeterProfile>> meters) {
    format::SetFormatSettings(format::RussianSettings());
    serial::SetBackend(&backend_);
    for (auto& [port, profile] : meters) {
      backend_.Attach(port, std::make_unique<meter::SimulatedMeter>(profile));
      auto recorder = std::make_unique<test::SessionRecorder>();
      auto session =
          std::make_unique<MeterSession>(recorder->Queued(), "session " + std::to_string(port));
      session->SetStageChoice(true, true, true);
      session->SetPortNumber(port);
      ports_.push_back(port);
      recorders_.push_back(std::move(recorder));
      sessions_.push_back(std::move(session));
    }
  }
  ~Bench() {
    sessions_.clear();
    serial::SetBackend(nullptr);
  }

  // Presses "Поверка" on every session and runs until every run has ended.
  void VerifyAll() {
    for (auto& s : sessions_) s->Verify();
    const int commands = 2;  // the port number and "Поверка"
    ASSERT_TRUE(loop_.RunUntil(
        [&] {
          for (auto& r : recorders_)
            if (r->done < commands || !r->idle || !r->record) return false;
          return true;
        },
        rt::Sec(2000)));
  }

  // Gives session `i` a command and runs until it has been carried out and the session is idle.
  void Press(std::size_t i, const std::function<void(MeterSession&)>& command) {
    const int before = recorders_[i]->done;
    command(*sessions_[i]);
    ASSERT_TRUE(loop_.RunUntil([&] { return recorders_[i]->done > before && recorders_[i]->idle; },
                               rt::Sec(2000)));
  }
  void RunFor(rt::Micros span) {
    loop_.RunUntil([] { return false; }, span);
  }
  MeterSession& Session(std::size_t i) { return *sessions_[i]; }

  test::SessionRecorder& Recorder(std::size_t i) { return *recorders_[i]; }
  std::string Wire(std::size_t i) const { return trace_.Text(ports_[i]); }

 private:
  rt::SimRuntime sim_;
  ui::RtLoop loop_;
  serial::WireTrace trace_;
  serial::SimBackend backend_{&trace_};
  std::vector<int> ports_;
  std::vector<std::unique_ptr<test::SessionRecorder>> recorders_;
  std::vector<std::unique_ptr<MeterSession>> sessions_;
};

meter::MeterProfile Slow() {
  meter::MeterProfile p = meter::DefaultProfile();
  p.counter_period = 364;
  p.zero_offset = 3;
  return p;
}

TEST(Session, TheRecordOfAHealthyRun) {
  Bench bench({{1, meter::DefaultProfile()}});
  bench.VerifyAll();
  const VerificationRecord& r = *bench.Recorder(0).record;
  EXPECT_EQ(r.port, 1);
  EXPECT_EQ(r.started_at, 0);
  EXPECT_EQ(r.ended_at / 1000, 514872);
  EXPECT_FALSE(r.cancelled);
  EXPECT_TRUE(r.device_read);
  EXPECT_EQ(r.device.DeviceRecord.SerialNumber, 12345678u);
  EXPECT_EQ(r.device.ReleaseValue(), 8);
  EXPECT_EQ(r.link, Verdict::Passed);
  EXPECT_EQ(r.zero.verdict, Verdict::Passed);
  EXPECT_EQ(r.zero.ticks, 121);
  EXPECT_TRUE(r.zero.evaluated);
  EXPECT_EQ(r.zero.differences.size(), 121u) << "one frame per tick";
  EXPECT_EQ(r.zero.error_ns, 0);
  EXPECT_EQ(r.time.verdict, Verdict::Passed);
  EXPECT_EQ(r.time.counter_changes, 2);
  EXPECT_NEAR(r.time.elapsed, 360, 1e-9);
  EXPECT_EQ(r.time.error_percent, 0);
  EXPECT_TRUE(r.Passed());
}

// A record is written when its run starts: the start comes before anything the run shows, with
// what the record holds by then.
TEST(Session, ARunStartIsReportedFirstWithItsPortAndTime) {
  Bench bench({{3, meter::DefaultProfile()}});
  bench.VerifyAll();
  const test::SessionRecorder& recorder = bench.Recorder(0);
  ASSERT_EQ(recorder.started.size(), 1u);
  ASSERT_FALSE(recorder.lines.empty());
  EXPECT_EQ(recorder.lines.front(), "[0000.000] run-started: COM3");
  const VerificationRecord& start = recorder.started.front();
  const VerificationRecord& end = *recorder.record;
  EXPECT_EQ(start.port, 3);
  EXPECT_EQ(start.started_at, end.started_at);
  EXPECT_EQ(start.started_clock, end.started_clock);
  EXPECT_EQ(start.ended_at, 0);
  EXPECT_FALSE(start.device_read);
  EXPECT_EQ(start.link, Verdict::NotRun);
}

// The session tells where its run is as values: each part as it begins, with its nominal length
// and that of the stages to come, and the meter's data once read. On a healthy meter each part
// takes its nominal length to within half a second.
TEST(Session, ItTellsItsPhasesAndTheMeterAsValues) {
  using verification::Phase;
  Bench bench({{1, meter::DefaultProfile()}});
  bench.VerifyAll();
  const test::SessionRecorder& recorder = bench.Recorder(0);
  const std::vector<verification::PhaseReport>& p = recorder.phases;
  ASSERT_EQ(p.size(), 4u);
  const Phase order[] = {Phase::LinkCheck, Phase::ZeroStage, Phase::TimeStage, Phase::Idle};
  for (std::size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(verification::PhaseName(p[i].phase));
    EXPECT_EQ(p[i].phase, order[i]);
    EXPECT_EQ(p[i].nominal, verification::NominalLength(order[i]));
    if (i + 1 < p.size()) {
      EXPECT_NEAR(p[i + 1].since - p[i].since, p[i].nominal, rt::Ms(500));
    }
  }
  EXPECT_EQ(p[0].following, verification::NominalLength(Phase::ZeroStage) +
                                verification::NominalLength(Phase::TimeStage));
  EXPECT_EQ(p[1].following, verification::NominalLength(Phase::TimeStage));
  EXPECT_EQ(p[2].following, 0);
  // The time left counts down from the whole run's nominal length to nothing.
  EXPECT_EQ(p[0].Left(p[0].since), rt::Ms(12080 + 130440 + 372300));
  EXPECT_EQ(p[2].Left(p[3].since + rt::Sec(60)), 0);
  ASSERT_TRUE(recorder.meter.has_value());
  EXPECT_EQ(recorder.meter->DeviceRecord.SerialNumber, 12345678u);
}

// A correction, then the zero-time error measured again: the record keeps the run's result as
// it was and the one after the adjustment beside it; the meter is released after each.
TEST(Session, AReMeasurementAfterACorrectionIsKeptBesideTheRunsResult) {
  Bench bench({{2, Slow()}});
  bench.Session(0).SetStageChoice(true, false, true);
  bench.VerifyAll();
  const VerificationRecord run = *bench.Recorder(0).record;
  ASSERT_EQ(run.zero.verdict, Verdict::Failed);

  bench.Press(0, [](MeterSession& s) { s.Recheck(); });
  EXPECT_FALSE(bench.Recorder(0).record->zero_after) << "nothing to check before a correction";

  bench.Press(0, [](MeterSession& s) { s.WriteCorrection(); });
  ASSERT_TRUE(bench.Recorder(0).record->zero.correction_written);
  const std::size_t wire_before = bench.Wire(0).size();
  bench.Press(0, [](MeterSession& s) { s.Recheck(); });
  const VerificationRecord& r = *bench.Recorder(0).record;
  ASSERT_TRUE(r.zero_after);
  EXPECT_EQ(r.zero.verdict, Verdict::Corrected) << "the run's own result stays";
  EXPECT_EQ(r.zero.differences, run.zero.differences);
  EXPECT_EQ(r.zero_after->verdict, Verdict::Passed);
  EXPECT_TRUE(r.zero_after->evaluated);
  EXPECT_EQ(r.zero_after->differences.size(), 121u);
  EXPECT_EQ(r.zero_after->correction_read, 3) << "the correction written is the one applied";
  EXPECT_NEAR(r.zero_after->error_ns, 0, 1e-9);
  EXPECT_FALSE(r.cancelled);
  EXPECT_FALSE(r.time_stage_chosen) << "the time stage is not run again";
  const std::string wire = bench.Wire(0).substr(wire_before);
  EXPECT_NE(wire.find("open COM2"), std::string::npos) << wire;
  EXPECT_EQ(wire.substr(wire.size() - 11), "close COM2\n") << "the meter is released";
}

// "Отмена" during the re-measurement abandons it: the run's record stays as it was.
TEST(Session, ACancelledReMeasurementLeavesTheRunAsItWas) {
  Bench bench({{2, Slow()}});
  bench.Session(0).SetStageChoice(true, false, true);
  bench.VerifyAll();
  bench.Press(0, [](MeterSession& s) { s.WriteCorrection(); });
  const VerificationRecord corrected = *bench.Recorder(0).record;
  bench.Session(0).Recheck();
  bench.RunFor(rt::Sec(30));
  bench.Press(0, [](MeterSession& s) { s.Cancel(); });
  const VerificationRecord& r = *bench.Recorder(0).record;
  EXPECT_FALSE(r.cancelled);
  EXPECT_FALSE(r.zero_after);
  EXPECT_EQ(r, corrected);
}

TEST(Session, TheRecordOfAFailingRun) {
  Bench bench({{2, Slow()}});
  bench.VerifyAll();
  const VerificationRecord& r = *bench.Recorder(0).record;
  EXPECT_EQ(r.zero.verdict, Verdict::Failed);
  EXPECT_NEAR(r.zero.error_ns, 3 * 0.390625, 1e-9);
  EXPECT_EQ(r.zero.correction_proposed, 3u);
  EXPECT_TRUE(r.zero.correction_possible);
  EXPECT_EQ(r.time.verdict, Verdict::Failed);
  EXPECT_NEAR(r.time.error_percent, 4 / 3.6, 1e-9);
  EXPECT_FALSE(r.Passed());
}

struct ReadoutCase {
  const char* name;
  meter::Fault fault;
  verification::ReadoutFault readout;
  const char* verdict;  // the link check's line after the leader
};

void PrintTo(const ReadoutCase& c, std::ostream* os) {
  *os << c.name;
}

class Readout : public ::testing::TestWithParam<ReadoutCase> {};

// A readout whose answers did not all come whole gave values that are not the meter's: the link
// check fails with the reason, nothing read is shown, told or kept in the record. A meter that
// answers whole but fails the link-check byte keeps its data.
TEST_P(Readout, ThatFailedKeepsNothingItRead) {
  const ReadoutCase& c = GetParam();
  meter::MeterProfile profile = meter::DefaultProfile();
  profile.fault = c.fault;
  Bench bench({{1, profile}});
  bench.VerifyAll();
  const test::SessionRecorder& recorder = bench.Recorder(0);
  const VerificationRecord& r = *recorder.record;
  const bool failed = c.readout != verification::ReadoutFault::kNone;
  EXPECT_EQ(r.link, Verdict::Failed);
  EXPECT_EQ(r.readout_fault, c.readout);
  EXPECT_EQ(r.device_read, !failed);
  std::vector<std::string> log, data;
  for (const std::string& line : recorder.lines) {
    const std::string text = line.substr(line.find("] ") + 2);
    if (text.rfind("log: ", 0) == 0) log.push_back(text.substr(5));
    if (text.rfind("data: ", 0) == 0) data.push_back(text.substr(6));
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), texts::Leader() + c.verdict);
  if (failed) {
    EXPECT_EQ(r.device, MeterMemory{});
    EXPECT_FALSE(recorder.meter.has_value());
    EXPECT_TRUE(data.empty());
  } else {
    EXPECT_EQ(r.device.DeviceRecord.SerialNumber, 12345678u);
    ASSERT_TRUE(recorder.meter.has_value());
    EXPECT_EQ(data.size(), 6u);
  }
  EXPECT_FALSE(r.Passed());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Readout,
    ::testing::Values(ReadoutCase{"Silent", meter::Fault::kSilent,
                                  verification::ReadoutFault::kNoAnswer, texts::kAnswerMissing},
                      ReadoutCase{"ShortAnswer", meter::Fault::kShortAnswer,
                                  verification::ReadoutFault::kNoAnswer, texts::kAnswerMissing},
                      ReadoutCase{"LateAnswer", meter::Fault::kLateAnswer,
                                  verification::ReadoutFault::kNoAnswer, texts::kAnswerMissing},
                      ReadoutCase{"WrongEcho", meter::Fault::kWrongEcho,
                                  verification::ReadoutFault::kGarbled, texts::kAnswerGarbled},
                      ReadoutCase{"WrongLinkByte", meter::Fault::kWrongLinkByte,
                                  verification::ReadoutFault::kNone, texts::kLinkAbsent}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Session, TwoSessionsAtOnceRunAsEachRunsAlone) {
  struct Alone {
    std::vector<std::string> lines;
    VerificationRecord record;
    std::string wire;
  } alone[2];
  const std::pair<int, meter::MeterProfile> meters[2] = {{1, meter::DefaultProfile()}, {2, Slow()}};
  for (int i = 0; i < 2; ++i) {
    Bench bench({meters[i]});
    bench.VerifyAll();
    alone[i] = {bench.Recorder(0).lines, *bench.Recorder(0).record, bench.Wire(0)};
  }
  Bench both({meters[0], meters[1]});
  both.VerifyAll();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("port " + std::to_string(meters[i].first));
    EXPECT_EQ(both.Recorder(i).lines, alone[i].lines);
    EXPECT_EQ(*both.Recorder(i).record, alone[i].record);
    EXPECT_EQ(both.Wire(i), alone[i].wire);
    EXPECT_FALSE(alone[i].wire.empty());
  }
}

}  // namespace
