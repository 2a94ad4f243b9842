// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's streams in virtual time: when frames leave, what zero-time frames sum to, how the
// time stream's counter steps, what keeps the meter quiet, what stops a stream, and the faults
// that spoil streams.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "MeterBench.h"

namespace meter::testing {
namespace {

using State = SimulatedMeter::State;

// Mode values, stored at setting 17 before the end byte 0xFF. That byte makes the meter leave
// service and act on the stored mode.
constexpr std::uint8_t kZeroTime = 128;
constexpr std::uint8_t kTime = 64;

// With the default noise of 0 the differences depend on the offset alone, and the seed has no
// effect on them.
MeterProfile Offset(double offset, double noise = 0, std::uint64_t seed = 1) {
  MeterProfile p = DefaultProfile();
  p.zero_offset = offset;
  p.zero_noise = noise;
  p.seed = seed;
  return p;
}

// Frame k (1, 2, ...) starts 600 ms + (k - 1) s after the end byte arrived.
Micros FrameAt(Micros end, int k) {
  // Frame 3, for example, starts 600 + 2 * 1000 = 2600 ms after the end byte.
  return end + Ms(600) + (k - 1) * Ms(1000);
}

// The first `count` frames of `size` bytes after the end byte, each checked to start on time
// and to go out back to back, with nothing between frames.
std::vector<Bytes> Frames(const MeterBench& bench, Micros end, int count, std::size_t size) {
  std::vector<Bytes> frames;
  std::vector<RxByte> rx = bench.Rx(end);
  EXPECT_GE(rx.size(), count * size);
  // The second condition keeps the index inside a log that is too short. The expectation above has
  // then already failed, and fewer than `count` frames are returned.
  for (int k = 1; k <= count && k * size <= rx.size(); ++k) {
    Bytes frame;
    for (std::size_t i = 0; i < size; ++i) {
      const RxByte& r = rx[(k - 1) * size + i];
      // The offset is worked out from the frame's start and rounded to the nearest microsecond, so
      // rounding errors do not add up: byte 1 starts at 1042 µs, byte 2 at 2083 µs, byte 6 at 6250
      // µs.
      EXPECT_EQ(r.at, FrameAt(end, k) + (static_cast<Micros>(i) * 10'000'000 + 4800) / 9600)
          << "frame " << k << " byte " << i;
      frame.push_back(r.byte);
    }
    frames.push_back(frame);
  }
  return frames;
}

// A zero-time frame carries two 24-bit numbers, most significant byte first, and the offset is the
// first minus the second. The seventh byte plays no part here.
std::int64_t Difference(const Bytes& f) {
  std::int64_t first = f[0] << 16 | f[1] << 8 | f[2];
  std::int64_t second = f[3] << 16 | f[4] << 8 | f[5];
  return first - second;
}

std::vector<std::int64_t> Differences(const std::vector<Bytes>& frames) {
  std::vector<std::int64_t> d;
  for (const Bytes& f : frames) d.push_back(Difference(f));
  return d;
}

// Least significant byte first, the reverse of the zero-time frames: 0x39, 0x30, 0x00 is 12345.
std::uint32_t CounterOf(const Bytes& f) {
  return f[0] | f[1] << 8 | f[2] << 16;
}

// Wakes the meter and starts the stream of `mode`; returns the end byte's arrival.
Micros StartStream(MeterBench& bench, std::uint8_t mode) {
  bench.OpenAndWake();
  Micros end = bench.EndWithMode(mode);
  // The returned time lies ahead when the bytes are merely queued. Waiting for it lets callers
  // check the meter's new state at once.
  MeterBench::WaitUntil(end);
  return end;
}

std::vector<Bytes> ZeroFrames(const MeterProfile& profile, int count) {
  // A new bench for each call, so two calls with the same profile can be compared for
  // repeatability.
  MeterBench bench(profile);
  Micros end = StartStream(bench, kZeroTime);
  // Seven bytes take about 7.3 ms at 9600 baud, so 100 ms lets the last frame finish well before
  // another is due.
  MeterBench::WaitUntil(FrameAt(end, count) + Ms(100));
  return Frames(bench, end, count, 7);
}

// ---- zero-time stream ----

TEST(ZeroTimeStream, FramesLeave600MsAfterTheEndByteThenEverySecond) {
  MeterBench bench(Offset(3));
  Micros end = StartStream(bench, kZeroTime);
  EXPECT_EQ(bench.Meter().CurrentState(), State::kZeroTimeStream);
  bench.Put({0x88, 10});  // no longer answered
  // Stops 100 ms short of frame 6, so exactly five frames are in the log.
  MeterBench::WaitUntil(FrameAt(end, 5) + Ms(900));
  EXPECT_EQ(bench.Rx(end, FrameAt(end, 1)).size(), 0u);
  std::vector<Bytes> frames = Frames(bench, end, 5, 7);
  // 5 * 7 bytes. An answer to the read request sent above would have added three more.
  EXPECT_EQ(bench.Rx(end).size(), 35u);
  EXPECT_EQ(Differences(frames), std::vector<std::int64_t>(5, 3));
}

struct SumCase {
  const char* name;
  double offset;
  std::int64_t sum;  // of the first 121 differences
};

void PrintTo(const SumCase& c, std::ostream* os) {
  *os << c.name;
}

class ZeroTimeSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(ZeroTimeSum, Of121FramesIsTheOffsetTimes121RoundedHalfAwayFromZero) {
  // 121 frames, because the program takes one frame per second for 121 seconds.
  std::vector<std::int64_t> d = Differences(ZeroFrames(Offset(GetParam().offset), 121));
  ASSERT_EQ(d.size(), 121u);
  std::int64_t sum = 0;
  for (std::int64_t x : d) sum += x;
  EXPECT_EQ(sum, GetParam().sum);
  // True for whole offsets. These need no rounding, so each frame must carry the same difference;
  // fractional ones have to vary to reach their sum.
  if (GetParam().offset == static_cast<std::int64_t>(GetParam().offset)) {
    EXPECT_EQ(std::set<std::int64_t>(d.begin(), d.end()).size(), 1u) << "every frame alike";
  }
}

// The fractions test the rounding of the total: 0.5 * 121 = 60.5 gives 61 and its negative -61,
// 2.56 * 121 = 309.76 gives 310, and 2.55 * 121 = 308.55 gives 309. Rounding each frame by itself
// would give 363 for both of the last two.
INSTANTIATE_TEST_SUITE_P(
    Offsets, ZeroTimeSum,
    ::testing::Values(SumCase{"Zero", 0, 0}, SumCase{"Plus3", 3, 363},
                      SumCase{"Minus10", -10, -1210}, SumCase{"Minus72", -72, -8712},
                      SumCase{"Plus16", 16, 1936}, SumCase{"Plus129", 129, 121 * 129},
                      SumCase{"PlusHalf", 0.5, 61}, SumCase{"MinusHalf", -0.5, -61},
                      SumCase{"Plus2_56", 2.56, 310}, SumCase{"Plus2_55", 2.55, 309},
                      SumCase{"Minus2_56", -2.56, -310},
                      SumCase{"MinusOneMillion", -1000000, -121000000}),
    [](const auto& p) { return std::string(p.param.name); });

// Quarter units: the running sum 0.25, 0.5, 0.75 ... rounds to 0, 1, 1, 1, 1, 2, 2, 2.
TEST(ZeroTimeStream, AFractionalOffsetSpreadsOverTheFramesWithoutDrift) {
  EXPECT_EQ(Differences(ZeroFrames(Offset(0.25), 8)),
            std::vector<std::int64_t>({0, 1, 0, 0, 0, 1, 0, 0}));
  // The mirror image of the positive case, since halves round away from zero on both sides.
  EXPECT_EQ(Differences(ZeroFrames(Offset(-0.25), 8)),
            std::vector<std::int64_t>({0, -1, 0, 0, 0, -1, 0, 0}));
  // The running sum 1.15, 2.3, 3.45, 4.6 rounds to 1, 2, 3, 5, and the frames carry the steps
  // between these.
  EXPECT_EQ(Differences(ZeroFrames(Offset(1.15), 4)), std::vector<std::int64_t>({1, 1, 1, 2}));
}

TEST(ZeroTimeStream, NoiseStaysWithinItsPeakAndRepeatsWithTheSeed) {
  std::vector<std::int64_t> d = Differences(ZeroFrames(Offset(3, 5, 42), 60));
  ASSERT_EQ(d.size(), 60u);
  std::set<std::int64_t> seen(d.begin(), d.end());
  EXPECT_GE(*seen.begin(), 3 - 5);
  EXPECT_LE(*seen.rbegin(), 3 + 5);
  // A peak of 5 allows the eleven whole values from -2 to 8; 60 frames must show at least eight of
  // them.
  EXPECT_GE(seen.size(), 8u) << "spread over the range";
  EXPECT_EQ(Differences(ZeroFrames(Offset(3, 5, 42), 60)), d);
  EXPECT_NE(Differences(ZeroFrames(Offset(3, 5, 43), 60)), d);
  // The noise is a whole number of units: a peak below one adds none.
  EXPECT_EQ(Differences(ZeroFrames(Offset(3, 0.9, 42), 10)), std::vector<std::int64_t>(10, 3));
}

TEST(ZeroTimeStream, EveryStreamOfAProfileIsTheSame) {
  MeterBench bench(Offset(0.3, 2, 7));
  Micros end = StartStream(bench, kZeroTime);
  MeterBench::WaitUntil(FrameAt(end, 10) + Ms(100));
  std::vector<Bytes> first = Frames(bench, end, 10, 7);
  // Ends the first stream and puts the meter back in service, without which it would not take the
  // new mode and end byte.
  bench.WakeUp();
  end = bench.EndWithMode(kZeroTime);
  MeterBench::WaitUntil(FrameAt(end, 10) + Ms(100));
  // The same meter, not a new one: the noise sequence has to start again from the seed with each
  // stream instead of running on.
  EXPECT_EQ(Frames(bench, end, 10, 7), first);
}

// The program takes the first 7 bytes after each flush, pauses 400 ms and flushes again, for
// 121 ticks of one second from the end byte; it sees every frame, each whole.
TEST(ZeroTimeStream, TakenAsTheProgramTakesItTheSumComesOutAsTheProfileSays) {
  const SumCase cases[] = {{"Plus3", 3, 363}, {"Minus2_56", -2.56, -310}};
  for (const SumCase& c : cases) {
    MeterBench bench(Offset(c.offset));
    bench.OpenAndWake();
    bench.WriteSetting(17, kZeroTime);
    // The ticks count from when the program hands over the end byte, not from its arrival, so the
    // mode and the end byte are sent by hand here.
    Micros put = rt::Now();
    bench.Put({0xFF});
    // Flushes at 500 ms, before the first frame is due at 600 ms.
    MeterBench::Wait(500);
    bench.Drain();
    std::int64_t sum = 0;
    int taken = 0;
    // Frame 121 starts about 120.6 s after the end byte and frame 122 about 121.6 s, so the limit
    // falls between them.
    while (rt::Now() < put + rt::Sec(121)) {
      // Waits for seven bytes so that a frame still arriving is never taken in part.
      if (bench.InQue() >= 7) {
        sum += Difference(bench.Drain(7));
        ++taken;
        // Shorter than the second between frames, so the flush after it cannot hit the next frame.
        MeterBench::Wait(400);
        bench.Drain();
      } else {
        // The loop ends by the clock, and virtual time moves on while the program waits; polling
        // without a wait would not get there.
        MeterBench::Wait(5);
      }
    }
    EXPECT_EQ(taken, 121) << c.offset;
    EXPECT_EQ(sum, c.sum) << c.offset;
  }
}

// ---- time stream ----

struct CounterCase {
  const char* name;
  // In seconds.
  double period;
  std::uint32_t start;
  // The counter in frames 1, 2, ... (frame k leaves at 0.6 s + (k - 1) s).
  std::vector<std::uint32_t> frames;
};

void PrintTo(const CounterCase& c, std::ostream* os) {
  *os << c.name;
}

class TimeStream : public ::testing::TestWithParam<CounterCase> {};

TEST_P(TimeStream, TheCounterStepsFirst2500MsAfterTheEndByteThenEveryPeriod) {
  const CounterCase& c = GetParam();
  MeterProfile p = DefaultProfile();
  p.counter_period = c.period;
  // The 24-bit start value is spread over three counter bytes, lowest first, the same order in
  // which the frames send it.
  p.counters[164] = static_cast<std::uint8_t>(c.start);
  p.counters[165] = static_cast<std::uint8_t>(c.start >> 8);
  p.counters[166] = static_cast<std::uint8_t>(c.start >> 16);
  MeterBench bench(p);
  Micros end = StartStream(bench, kTime);
  EXPECT_EQ(bench.Meter().CurrentState(), State::kTimeStream);
  int count = static_cast<int>(c.frames.size());
  MeterBench::WaitUntil(FrameAt(end, count) + Ms(100));
  std::vector<std::uint32_t> counters;
  for (const Bytes& f : Frames(bench, end, count, 3)) counters.push_back(CounterOf(f));
  EXPECT_EQ(counters, c.frames);
}

// Steps fall at 2.5 s and then each period. With 0.25 s, frame 3 at 2.6 s has seen one step, and
// frame 4 at 3.6 s five (2.5, 2.75, 3.0, 3.25, 3.5), hence 12350. With 1.5 s the steps are at 2.5,
// 4.0, 5.5 and 7.0 s, so some neighbouring frames are equal.
INSTANTIATE_TEST_SUITE_P(
    Periods, TimeStream,
    ::testing::Values(
        CounterCase{"Nominal", 360, 12345, {12345, 12345, 12346, 12346, 12346}},
        CounterCase{"QuarterSecond", 0.25, 12345, {12345, 12345, 12346, 12350, 12354}},
        CounterCase{"SecondAndAHalf", 1.5, 0, {0, 0, 1, 1, 2, 3, 3, 4}},
        CounterCase{"LeastSignificantByteFirst", 360, 0x00FFFF, {0x00FFFF, 0x00FFFF, 0x010000}},
        CounterCase{"WrapsAt24Bits", 360, 0xFFFFFF, {0xFFFFFF, 0xFFFFFF, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TimeStreamPeriod, TheSecondStepComesOnePeriodAfterTheFirst) {
  MeterBench bench;  // 360 s
  Micros end = StartStream(bench, kTime);
  MeterBench::WaitUntil(FrameAt(end, 364) + Ms(100));
  std::vector<Bytes> frames = Frames(bench, end, 364, 3);
  // Index 361 is frame 362. The second step is due at 2.5 + 360 = 362.5 s, between this frame and
  // the next.
  EXPECT_EQ(CounterOf(frames[361]), 12346u) << "at 361.6 s";
  EXPECT_EQ(CounterOf(frames[362]), 12347u) << "at 362.6 s";
  EXPECT_EQ(CounterOf(frames[363]), 12347u);
}

TEST(TimeStreamPeriod, TheCounterKeepsItsStepsAfterTheStream) {
  MeterBench bench;
  Micros end = StartStream(bench, kTime);
  // Past the first step at 2.5 s and far from the second, so the counter has moved by exactly one.
  MeterBench::WaitUntil(end + Ms(3000));
  bench.Close();
  MeterBench::Wait(1);
  EXPECT_EQ(bench.Meter().Counter(164) | bench.Meter().Counter(165) << 8, 12346);
  bench.OpenAndWake();
  // The step was written back to counter memory: the low byte was 0x39 and reads 0x3A after
  // closing and waking again.
  EXPECT_EQ(bench.Read(0x99, 164), Bytes({0x99, 164, 0x3A}));
}

// ---- quiet modes, and what stops a stream ----

class ReleaseValue : public ::testing::TestWithParam<int> {};

TEST_P(ReleaseValue, LeavesTheMeterQuietAndDeaf) {
  MeterBench bench;
  Micros end = StartStream(bench, static_cast<std::uint8_t>(GetParam()));
  EXPECT_EQ(bench.Meter().CurrentState(), State::kQuiet);
  bench.Put({0x88, 10});
  // Long enough for ten frames, had the mode started a stream.
  MeterBench::Wait(10000);
  EXPECT_EQ(bench.Rx(end).size(), 0u);
}

// 127 contains the bit of 64, and 192 and 255 contain both stream bits, yet none of them starts a
// stream: the mode is matched as a whole value.
INSTANTIATE_TEST_SUITE_P(Modes, ReleaseValue, ::testing::Values(0, 4, 8, 12, 5, 127, 192, 255),
                         [](const auto& p) { return "Mode" + std::to_string(p.param); });

struct StopCase {
  const char* name;
  std::function<void(MeterBench&)> stop;
  State after;
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class StreamStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(StreamStop, EndsTheStream) {
  for (std::uint8_t mode : {kZeroTime, kTime}) {
    MeterBench bench;
    StartStream(bench, mode);
    // Two frames have left by now, at 0.6 s and 1.6 s, and the next is due at 2.6 s.
    MeterBench::Wait(2000);
    GetParam().stop(bench);
    // Taken once the way of stopping has run its course, as a wake-up takes time itself.
    Micros stopped = rt::Now();
    MeterBench::Wait(1);  // the meter hears of line changes once the program waits
    EXPECT_EQ(bench.Meter().CurrentState(), GetParam().after);
    MeterBench::Wait(5000);
    EXPECT_EQ(bench.Rx(stopped).size(), 0u) << int{mode};
  }
}

// Losing the port or DTR sends the meter to sleep, while a wake-up pulse takes it straight from
// the stream into service.
INSTANTIATE_TEST_SUITE_P(
    Ways, StreamStop,
    ::testing::Values(StopCase{"Close", [](MeterBench& b) { b.Close(); }, State::kAsleep},
                      StopCase{"DtrOff", [](MeterBench& b) { b.Dtr(false); }, State::kAsleep},
                      StopCase{"WakeUp", [](MeterBench& b) { b.WakeUp(); }, State::kService}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StreamStop, AMeterWokenOutOfAStreamAnswersAgain) {
  MeterBench bench;
  StartStream(bench, kZeroTime);
  MeterBench::Wait(3000);
  bench.WakeUp();
  // The stream's mode is still in settings memory, so the read returns it.
  EXPECT_EQ(bench.Read(0x88, 17), Bytes({0x88, 17, kZeroTime}));
}

// ---- faults ----

TEST(StreamFault, NoStreamAndSilentSendNothing) {
  // The two get here by different ways: without a stream the meter still answers in service, while
  // a silent one never wakes and ignores the mode and end byte.
  for (Fault fault : {Fault::kNoStream, Fault::kSilent}) {
    for (std::uint8_t mode : {kZeroTime, kTime}) {
      MeterProfile p = DefaultProfile();
      p.fault = fault;
      MeterBench bench(p);
      Micros end = StartStream(bench, mode);
      MeterBench::Wait(5000);
      EXPECT_EQ(bench.Rx(end).size(), 0u) << FaultName(fault) << " " << int{mode};
    }
  }
}

TEST(StreamFault, AMisalignedStreamSendsOneStrayByteBeforeItsFirstFrame) {
  MeterProfile p = Offset(3);
  p.fault = Fault::kMisalignedStream;
  MeterBench bench(p);
  Micros end = StartStream(bench, kZeroTime);
  MeterBench::WaitUntil(FrameAt(end, 3) + Ms(100));
  std::vector<RxByte> rx = bench.Rx(end);
  // Byte 0 is the stray, bytes 1 to 7 are the first frame and bytes 8 to 14 the second.
  ASSERT_EQ(rx.size(), 1u + 3 * 7);
  EXPECT_EQ(rx[0].at, FrameAt(end, 1));
  // The stray byte pushes back the first frame alone; the second starts on schedule.
  EXPECT_EQ(rx[8].at, FrameAt(end, 2));
  Bytes bytes = MeterBench::Values(rx);
  EXPECT_EQ(Difference(Bytes(bytes.begin() + 1, bytes.begin() + 8)), 3);
  // The program takes the stray byte and six of the frame's as its first frame.
  EXPECT_NE(Difference(Bytes(bytes.begin(), bytes.begin() + 7)), 3);
  // No shift is left here, so a program that flushes between frames reads this one correctly.
  EXPECT_EQ(Difference(Bytes(bytes.begin() + 8, bytes.begin() + 15)), 3);
}

TEST(StreamFault, GarbageTakesThePlaceOfFramesAndRepeatsWithTheSeed) {
  auto garbage = [](std::uint8_t mode, std::uint64_t seed) {
    MeterProfile p = Offset(3);
    p.fault = Fault::kGarbage;
    p.seed = seed;
    MeterBench bench(p);
    Micros end = StartStream(bench, mode);
    MeterBench::WaitUntil(FrameAt(end, 20) + Ms(100));
    // Garbage changes the contents only: Frames still checks that each frame has its usual size
    // and start time.
    return Frames(bench, end, 20, mode == kZeroTime ? 7 : 3);
  };
  std::vector<Bytes> zero = garbage(kZeroTime, 1);
  int frames_with_the_offset = 0;
  for (const Bytes& f : zero) frames_with_the_offset += Difference(f) == 3 ? 1 : 0;
  EXPECT_EQ(frames_with_the_offset, 0);
  EXPECT_EQ(garbage(kZeroTime, 1), zero);
  EXPECT_NE(garbage(kZeroTime, 2), zero);
  std::set<std::uint32_t> counters;
  for (const Bytes& f : garbage(kTime, 1)) counters.insert(CounterOf(f));
  // A sound counter with the default period of 360 s would show just two values in these 20
  // frames.
  EXPECT_GT(counters.size(), 10u) << "a counter that changes every frame";
}

}  // namespace
}  // namespace meter::testing
