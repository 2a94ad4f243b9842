// SPDX-License-Identifier: GPL-3.0-or-later
// The meter on a line without modem lines (a pseudo-terminal): a byte outside the service
// exchange wakes it and is taken as the first byte of a request. In virtual time.
#include <gtest/gtest.h>

#include <functional>

#include "MeterBench.h"
#include "meter/MeterFrames.h"

namespace meter::testing {
namespace {

using State = SimulatedMeter::State;
using Wake = SimulatedMeter::Wake;

// Each case differs only in what happens between opening the port and the read. That step runs
// before the shared read, so a case can wake the meter, end its exchange or reopen the port first.
struct FirstByteCase {
  const char* name;
  Fault fault;
  std::function<void(MeterBench&)> before;  // after the port was opened, with no line raised
  Bytes answer;                             // to a read of the link byte
};

void PrintTo(const FirstByteCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstByte : public ::testing::TestWithParam<FirstByteCase> {};

TEST_P(FirstByte, DecidesWhetherAReadIsAnswered) {
  MeterProfile profile = DefaultProfile();
  profile.fault = GetParam().fault;
  // The bench's default is `kOnLines`; this wake mode must be passed explicitly, since no case
  // here raises DTR or RTS.
  MeterBench bench(profile, Wake::kOnFirstByte);
  bench.Open();
  GetParam().before(bench);
  EXPECT_EQ(bench.Read(0x88, 10), GetParam().answer);
}

void Nothing(MeterBench&) {}

// The first read proves the meter was awake and answering, so a later quiet or sleeping state
// comes from `then`. Being a plain function pointer, `then` accepts only lambdas without captures.
void ReadThen(MeterBench& b, void (*then)(MeterBench&)) {
  EXPECT_EQ(b.Read(0x99, 164), Bytes({0x99, 164, 0x39}));
  then(b);
}

INSTANTIATE_TEST_SUITE_P(
    NoLines, FirstByte,
    ::testing::Values(FirstByteCase{"WithoutAnyLines", Fault::kNone, Nothing, {0x88, 10, 12}},
                      FirstByteCase{"AfterTheEndByte",
                                    Fault::kNone,
                                    [](MeterBench& b) {
                                      // Writes 8 to setting 17 and sends 0xFF, after which the
                                      // meter is expected to be quiet, not asleep.
                                      ReadThen(b, [](MeterBench& m) { m.EndWithMode(8); });
                                      MeterBench::Wait(100);
                                      EXPECT_EQ(b.Meter().CurrentState(), State::kQuiet);
                                    },
                                    {0x88, 10, 12}},
                      FirstByteCase{"AfterAReopen",
                                    Fault::kNone,
                                    [](MeterBench& b) {
                                      // Closing destroys the bench's device, so `Open` has to run
                                      // again before the case's read can use it.
                                      ReadThen(b, [](MeterBench& m) { m.Close(); });
                                      MeterBench::Wait(1);
                                      EXPECT_EQ(b.Meter().CurrentState(), State::kAsleep);
                                      b.Open();
                                    },
                                    {0x88, 10, 12}},
                      FirstByteCase{"SilentMeter", Fault::kSilent, Nothing, {}},
                      FirstByteCase{
                          "WrongLinkByte", Fault::kWrongLinkByte, Nothing, {0x88, 10, 11}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FirstByte, ABytePutsAStreamingMeterBackIntoItsServiceExchange) {
  MeterBench bench(DefaultProfile(), Wake::kOnFirstByte);
  bench.Open();
  bench.Read(0x88, 10);
  // The wait counts from the arrival of the end byte, not from the call. One second later exactly
  // one frame must be held; draining it leaves the buffer empty for the read.
  Micros end = bench.EndWithMode(128);
  MeterBench::WaitUntil(end + Ms(1000));
  EXPECT_EQ(bench.Drain().size(), kZeroTimeFrameSize) << "the first frame";
  EXPECT_EQ(bench.Read(0x88, 10), Bytes({0x88, 10, 12}));
  MeterBench::Wait(3000);
  EXPECT_EQ(bench.Drain(), Bytes{}) << "no frame after the wake-up";
  EXPECT_EQ(bench.Meter().CurrentState(), State::kService);
}

TEST(FirstByte, TheProgramsWakeUpStillWorks) {
  MeterBench bench(DefaultProfile(), Wake::kOnFirstByte);
  bench.OpenAndWake();
  EXPECT_EQ(bench.Meter().CurrentState(), State::kService);
  // Reading 99 back shows that 0xEE, 35 and 99 were taken as one whole write after the line
  // wake-up.
  bench.WriteSetting(35, 99);
  EXPECT_EQ(bench.Read(0x88, 35), Bytes({0x88, 35, 99}));
}

}  // namespace
}  // namespace meter::testing
