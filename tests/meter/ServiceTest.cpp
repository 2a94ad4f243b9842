// SPDX-License-Identifier: GPL-3.0-or-later
// The meter's service exchange in virtual time: the wake-up on the modem lines, reads answered
// 10 ms after the address byte, writes, and the faults that spoil answers.
#include <gtest/gtest.h>

#include <functional>

#include "MeterBench.h"

namespace meter::testing {
namespace {

using State = SimulatedMeter::State;

// ---- wake-up ----

struct WakeCase {
  const char* name;
  // Called right after the port is opened, with both lines untouched until then.
  std::function<void(MeterBench&)> lines;
  bool awake;
};

// GoogleTest picks this overload by argument-dependent lookup. Without it a failing case would be
// printed as raw bytes, since a struct holding a std::function has no readable form.
void PrintTo(const WakeCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds nothing: each case builds its own bench in the test body, so no line or meter state passes
// from one case to the next.
class WakeUp : public ::testing::TestWithParam<WakeCase> {};

// After the line sequence a read of the link byte is answered, or not at all.
TEST_P(WakeUp, DecidesWhetherReadsAreAnswered) {
  MeterBench bench;
  bench.Open();
  GetParam().lines(bench);
  // The meter hears of line changes once the program waits, so its state is checked after this.
  MeterBench::Wait(100);
  EXPECT_EQ(bench.Meter().CurrentState(), GetParam().awake ? State::kService : State::kAsleep);
  // Taken before the request so that the log below covers this exchange alone.
  Micros from = rt::Now();
  Bytes answer = bench.Read(0x88, 10);
  EXPECT_EQ(answer, GetParam().awake ? Bytes({0x88, 10, 12}) : Bytes{});
  // The log must equal what the read took. This catches a byte that came after the read had
  // finished, and any byte from a meter that should be asleep.
  EXPECT_EQ(MeterBench::Values(bench.Rx(from)), answer) << "nothing else on the wire";
}

// Leaves DTR to the caller. The pulse is complete when RTS falls, which is when its length can be
// judged.
void Pulse(MeterBench& b, std::int64_t ms) {
  b.Rts(true);
  MeterBench::Wait(ms);
  b.Rts(false);
}

// Together the cases pin the rule: DTR must be on before RTS rises and stay on through a pulse of
// at least 500 ms, RTS must fall again, and DTR must not drop afterwards.
INSTANTIATE_TEST_SUITE_P(
    Lines, WakeUp,
    ::testing::Values(WakeCase{"ProgramsPulse", [](MeterBench& b) { b.WakeUp(); }, true},
                      WakeCase{"NoPulse", [](MeterBench& b) { b.Dtr(true); }, false},
                      WakeCase{"HalfSecondPulse",
                               [](MeterBench& b) {
                                 b.Dtr(true);
                                 // Exactly the shortest pulse that wakes the meter; the next case
                                 // is 1 ms below it.
                                 Pulse(b, 500);
                               },
                               true},
                      WakeCase{"ShorterPulse",
                               [](MeterBench& b) {
                                 b.Dtr(true);
                                 Pulse(b, 499);
                               },
                               false},
                      WakeCase{"RtsLeftOn",
                               [](MeterBench& b) {
                                 b.Dtr(true);
                                 b.Rts(true);
                                 // Six times the least pulse, yet RTS never falls, so there is no
                                 // finished pulse.
                                 MeterBench::Wait(3000);
                               },
                               false},
                      WakeCase{"PulseWithoutDtr", [](MeterBench& b) { Pulse(b, 2500); }, false},
                      WakeCase{"DtrRaisedDuringThePulse",
                               [](MeterBench& b) {
                                 b.Rts(true);
                                 MeterBench::Wait(100);
                                 b.Dtr(true);
                                 // RTS is on for 100 + 2400 = 2500 ms, and DTR for the last 2400
                                 // of them. That is far beyond 500 ms, but DTR was off when the
                                 // pulse began, so it does not count.
                                 MeterBench::Wait(2400);
                                 b.Rts(false);
                               },
                               false},
                      WakeCase{"DtrDroppedDuringThePulse",
                               [](MeterBench& b) {
                                 b.Dtr(true);
                                 b.Rts(true);
                                 MeterBench::Wait(1000);
                                 // Off and on again with no wait between. Even so the pulse is
                                 // spoiled, although 1500 ms of it are still to come.
                                 b.Dtr(false);
                                 b.Dtr(true);
                                 MeterBench::Wait(1500);
                                 b.Rts(false);
                               },
                               false},
                      WakeCase{"DtrDroppedAfterTheWakeUp",
                               [](MeterBench& b) {
                                 b.WakeUp();
                                 b.Dtr(false);
                                 MeterBench::Wait(10);
                                 // Raising DTR again does not bring the service state back; that
                                 // takes a new pulse.
                                 b.Dtr(true);
                               },
                               false},
                      WakeCase{"ShortPulseThenTheProgramsPulse",
                               [](MeterBench& b) {
                                 b.Dtr(true);
                                 // A pulse that is too short must not spoil the full one after it.
                                 Pulse(b, 10);
                                 b.WakeUp();
                               },
                               true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Service, ClosingThePortPutsTheMeterToSleep) {
  MeterBench bench;
  bench.OpenAndWake();
  bench.Close();
  bench.Open();
  bench.Dtr(true);
  // One millisecond is enough for the meter to hear of the lines before its state is read.
  MeterBench::Wait(1);
  EXPECT_EQ(bench.Meter().CurrentState(), State::kAsleep);
  EXPECT_EQ(bench.Read(0x88, 10), Bytes{});
}

// ---- reads ----

TEST(Service, AReadIsAnsweredWithThreeBytesStarting10MsAfterTheAddressByteArrived) {
  MeterBench bench;
  bench.OpenAndWake();
  // Returns when the address byte arrived at the meter, the moment from which the answer delay
  // counts.
  Micros arrived = bench.Request(0x88, 10);
  MeterBench::Wait(100);
  std::vector<RxByte> rx = bench.Rx();
  ASSERT_EQ(rx.size(), 3u);
  EXPECT_EQ(MeterBench::Values(rx), Bytes({0x88, 0x0A, 0x0C}));
  EXPECT_EQ(rx[0].at, arrived + Ms(10));
  EXPECT_EQ(rx[1].at, arrived + Ms(10) + kByteTime);
  // Two bytes are 20 bits at 9600 baud, 2083.3 µs. Doubling a byte time already rounded to whole
  // microseconds would give an even number, so the third byte is checked against the total.
  EXPECT_EQ(rx[2].at, arrived + Ms(10) + 2083) << "back to back";
  // Looking at the log leaves the input queue alone, so the same three bytes are still there to
  // drain.
  EXPECT_EQ(bench.Drain(), Bytes({0x88, 0x0A, 0x0C}));
}

struct ReadCase {
  std::uint8_t request, address, value;
};

// Settings from the default profile, counters, and memory nobody set.
TEST(Service, ReadsAnswerTheAddressedByteOfEitherMemory) {
  // Request 0x88 reads settings memory and 0x99 the counters: address 10 holds 12 in the first and
  // 0 in the second. Counters 164 and 165 are the low bytes of one number, 0x3039 = 12345.
  const ReadCase reads[] = {
      {0x88, 0, 0x87},   {0x88, 4, 0xA0},   {0x88, 27, 0x4E},  {0x88, 31, 17},
      {0x88, 35, 10},    {0x88, 200, 0},    {0x99, 50, 0},     {0x99, 124, 0x87},
      {0x99, 126, 0x12}, {0x99, 164, 0x39}, {0x99, 165, 0x30}, {0x99, 10, 0},
  };
  MeterBench bench;
  bench.OpenAndWake();
  // One wake-up serves all the reads, so this also shows that an answer leaves the meter in
  // service.
  for (const ReadCase& r : reads) {
    EXPECT_EQ(bench.Read(r.request, r.address), Bytes({r.request, r.address, r.value}))
        << std::hex << int{r.request} << " " << std::dec << int{r.address};
  }
}

TEST(Service, BytesThatAreNoRequestAreIgnored) {
  MeterBench bench;
  bench.OpenAndWake();
  bench.Put({0x00, 0x11, 0x0A, 0x55});
  // Much longer than the 10 ms answer delay, so a reply to one of these bytes would be in the log
  // by now.
  MeterBench::Wait(200);
  EXPECT_EQ(bench.Read(0x99, 164), Bytes({0x99, 164, 0x39}));
  // The whole log, from before the stray bytes on: they drew no answer and did not shift the
  // framing of the real request.
  EXPECT_EQ(MeterBench::Values(bench.Rx()), Bytes({0x99, 164, 0x39}));
}

// ---- writes ----

TEST(Service, AWriteChangesSettingsMemoryAndKeepsItAcrossOpens) {
  MeterBench bench;
  bench.OpenAndWake();
  bench.WriteSetting(11, 138);
  bench.WriteSetting(0xFF, 0xFF);  // address and value 0xFF are data, not the end byte
  // Had either 0xFF been taken for the end byte, the meter would have left the service state.
  EXPECT_EQ(bench.Meter().CurrentState(), State::kService);
  EXPECT_EQ(bench.Read(0x88, 11), Bytes({0x88, 11, 138}));
  EXPECT_EQ(bench.Meter().Setting(0xFF), 0xFF);
  EXPECT_EQ(bench.Meter().Counter(11), 0) << "writes go to settings memory only";
  bench.Close();
  // Closing put the meter to sleep, so it needs a new wake-up before it answers; its memory is
  // untouched by that.
  bench.OpenAndWake();
  EXPECT_EQ(bench.Read(0x88, 11), Bytes({0x88, 11, 138}));
  EXPECT_EQ(bench.Meter().Setting(11), 138);
}

TEST(Service, AWriteWithoutTheWakeUpIsIgnored) {
  MeterBench bench;
  bench.Open();
  bench.Dtr(true);
  bench.WriteSetting(35, 99);
  // Still the default profile's value: DTR alone does not open the memory to writes.
  EXPECT_EQ(bench.Meter().Setting(35), 10);
}

// ---- faults ----

struct AnswerFaultCase {
  const char* name;
  Fault fault;
  std::uint8_t request, address;
  // All bytes expected on the wire after the request, not just the first three.
  Bytes answer;
  Micros delay;  // from the address byte's arrival to the answer's first byte
};

void PrintTo(const AnswerFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class AnswerFault : public ::testing::TestWithParam<AnswerFaultCase> {};

TEST_P(AnswerFault, ShapesTheAnswer) {
  const AnswerFaultCase& c = GetParam();
  MeterProfile profile = DefaultProfile();
  // Set before the bench is built, because the bench gets its profile on construction.
  profile.fault = c.fault;
  MeterBench bench(profile);
  bench.OpenAndWake();
  Micros arrived = bench.Request(c.request, c.address);
  // Well past the longest delay in the table, 150 ms, so surplus bytes are caught too.
  MeterBench::Wait(1000);
  std::vector<RxByte> rx = bench.Rx();
  EXPECT_EQ(MeterBench::Values(rx), c.answer);
  // A silent meter has no first byte to time; the delay of 0 in its case is not used.
  if (!rx.empty()) {
    EXPECT_EQ(rx[0].at, arrived + c.delay);
  }
}

// The wrong link byte shows at setting 10 alone, as 11 for 12. The wrong echo changes the address
// to 165 but keeps the value of 164, 0x39; address 165 itself holds 0x30.
INSTANTIATE_TEST_SUITE_P(
    Faults, AnswerFault,
    ::testing::Values(
        AnswerFaultCase{"None", Fault::kNone, 0x88, 10, {0x88, 10, 12}, Ms(10)},
        AnswerFaultCase{"Silent", Fault::kSilent, 0x88, 10, {}, 0},
        AnswerFaultCase{"WrongLinkByte", Fault::kWrongLinkByte, 0x88, 10, {0x88, 10, 11}, Ms(10)},
        AnswerFaultCase{
            "WrongLinkByteElsewhere", Fault::kWrongLinkByte, 0x88, 0, {0x88, 0, 0x87}, Ms(10)},
        AnswerFaultCase{
            "WrongLinkByteNotInCounters", Fault::kWrongLinkByte, 0x99, 10, {0x99, 10, 0}, Ms(10)},
        AnswerFaultCase{"ShortAnswer", Fault::kShortAnswer, 0x88, 10, {0x88, 10}, Ms(10)},
        AnswerFaultCase{
            "ExtraAnswerByte", Fault::kExtraAnswerByte, 0x99, 164, {0x99, 164, 0x39, 0x00}, Ms(10)},
        AnswerFaultCase{"LateAnswer", Fault::kLateAnswer, 0x88, 10, {0x88, 10, 12}, Ms(150)},
        AnswerFaultCase{"WrongEcho", Fault::kWrongEcho, 0x99, 164, {0x99, 165, 0x39}, Ms(10)},
        AnswerFaultCase{
            "NoStreamAnswersNormally", Fault::kNoStream, 0x88, 10, {0x88, 10, 12}, Ms(10)}),
    [](const auto& p) { return std::string(p.param.name); });

// The program takes its three bytes 100 ms after the address: a late answer is not there yet.
TEST(Service, ALateAnswerMissesTheProgramsRead) {
  MeterProfile profile = DefaultProfile();
  profile.fault = Fault::kLateAnswer;
  MeterBench bench(profile);
  bench.OpenAndWake();
  EXPECT_EQ(bench.Read(0x88, 10), Bytes{});
  // The read ended about 100 ms after the address; another 100 ms passes the 150 ms mark, and the
  // answer is then found whole.
  MeterBench::Wait(100);
  EXPECT_EQ(bench.Drain(), Bytes({0x88, 10, 12}));
}

TEST(Service, AnAnswerDelayOfTheProfileStartsEveryAnswerThatLate) {
  MeterProfile profile = DefaultProfile();
  profile.answer_delay_ms = 95;
  MeterBench bench(profile);
  bench.OpenAndWake();
  Micros arrived = bench.Request(0x99, 164);
  MeterBench::Wait(200);
  std::vector<RxByte> rx = bench.Rx();
  ASSERT_EQ(rx.size(), 3u);
  EXPECT_EQ(rx[0].at, arrived + Ms(95));
}

// A meter that wakes late sleeps through the first pulses after each open of its port.
TEST(Service, AMeterThatWakesLateSleepsThroughItsFirstPulsesOfEveryOpen) {
  MeterProfile profile = DefaultProfile();
  // Pulses 0 and 1 of each open are slept through and pulse 2 wakes the meter. The second round of
  // the loop shows that the count starts again with a new open.
  profile.sleeps_through = 2;
  MeterBench bench(profile);
  for (int open = 0; open < 2; ++open) {
    bench.Open();
    for (int pulse = 0; pulse < 3; ++pulse) {
      bench.WakeUp();
      MeterBench::Wait(100);
      EXPECT_EQ(bench.Meter().CurrentState(), pulse < 2 ? State::kAsleep : State::kService)
          << "open " << open << ", pulse " << pulse;
    }
    bench.Close();
    MeterBench::Wait(100);
  }
}

TEST(Service, ASilentMeterTakesNoWrites) {
  MeterProfile profile = DefaultProfile();
  profile.fault = Fault::kSilent;
  MeterBench bench(profile);
  bench.OpenAndWake();
  bench.WriteSetting(35, 99);
  EXPECT_EQ(bench.Meter().Setting(35), 10);
  // The full wake-up pulse was given, but a silent meter never enters service, so the write is
  // ignored just as in sleep.
  EXPECT_EQ(bench.Meter().CurrentState(), State::kAsleep);
}

// ---- ports ----

TEST(Service, EveryPortNumberHasAMeterOfItsOwn) {
  MeterBench bench;
  bench.OpenAndWake();
  bench.WriteSetting(35, 99);
  // The bench's port is number 1 unless told otherwise, so the write lands here and port 2 keeps
  // the default.
  EXPECT_EQ(bench.Meter(1).Setting(35), 99);
  EXPECT_EQ(bench.Meter(2).Setting(35), 10);
  EXPECT_NE(&bench.Meter(1), &bench.Meter(2));
}

}  // namespace
}  // namespace meter::testing
