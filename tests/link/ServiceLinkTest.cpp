// SPDX-License-Identifier: GPL-3.0-or-later
// The service link on the wire, to the millisecond, in virtual time, and what it makes of the
// answers of a simulated meter.
#include <gtest/gtest.h>

#include <memory>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "support/LinkHarness.h"

namespace {

using Lines = std::vector<std::string>;

// The wire from `from` on, without open/close lines.
Lines WireFrom(test::LinkHarness& h, std::size_t from) {
  Lines all = h.Wire(), out;
  for (std::size_t i = from; i < all.size(); ++i)
    if (all[i].find("open") == std::string::npos && all[i].find("close") == std::string::npos)
      out.push_back(all[i]);
  return out;
}

TEST(ServiceLink, OpenLinkWakesTheMeterIn4200Ms) {
  test::LinkHarness h;
  h.Link().OpenLink(1);
  EXPECT_EQ(rt::Now(), rt::Ms(4200));
  EXPECT_TRUE(h.Port().Open());
  EXPECT_EQ(h.Wire(), (Lines{"[0000.000] open COM1", "[0000.000] dtr 1", "[0000.200] rts 1",
                             "[0002.700] rts 0"}));
}

TEST(ServiceLink, ReadsAndWritesTakeTheirFixedTimes) {
  test::LinkHarness h;
  h.Link().OpenLink(1);
  std::size_t mark = h.Wire().size();
  h.Link().ReadSetting(10);
  EXPECT_EQ(rt::Now(), rt::Ms(4340));
  h.Link().ReadCounter(0x7B);
  EXPECT_EQ(rt::Now(), rt::Ms(4480));
  h.Link().WriteSetting(291, -1);  // only the low bytes go out: 0x23 and 0xFF
  EXPECT_EQ(rt::Now(), rt::Ms(4780));
  EXPECT_EQ(
      WireFrom(h, mark),
      (Lines{"[0004.220] tx 0x88", "[0004.240] tx 0x0A", "[0004.360] tx 0x99", "[0004.380] tx 0x7B",
             "[0004.480] tx 0xEE", "[0004.530] tx 0x23", "[0004.580] tx 0xFF"}));
}

TEST(ServiceLink, CloseLinkWritesTheReleaseValueAfterItsOwnWakeUp) {
  test::LinkHarness h;
  h.Link().CloseLink(1, 12);
  EXPECT_EQ(rt::Now(), rt::Ms(4800));
  EXPECT_FALSE(h.Port().Open());
  EXPECT_EQ(WireFrom(h, 0), (Lines{"[0000.000] dtr 1", "[0000.200] rts 1", "[0002.700] rts 0",
                                   "[0004.200] tx 0xEE", "[0004.250] tx 0x11", "[0004.300] tx 0x0C",
                                   "[0004.800] tx 0xFF", "[0004.800] dtr 0"}));
}

TEST(ServiceLink, ReadsAndWritesOnAClosedPortSendNothingAndTakeNoTime) {
  test::LinkHarness h;
  h.Backend().SetOpenable(3, false);
  h.Link().OpenLink(3);
  EXPECT_FALSE(h.Port().Open());
  rt::Micros t = rt::Now();
  EXPECT_EQ(h.Link().ReadSetting(10).value, 0) << "no answer never reads as the link-check value";
  EXPECT_EQ(h.Link().ReadCounter(50).answer, Answer::kMissing);
  h.Link().WriteSetting(35, 7);
  EXPECT_EQ(rt::Now(), t);
  EXPECT_TRUE(h.Bytes().empty());
}

TEST(ServiceLink, OpenLinkOnAnOpenPortLosesEarlierBytes) {
  test::LinkHarness h;
  h.Link().OpenLink(1);
  h.Backend().Line(1).Send({1, 2, 3, 4, 5});
  rt::Sleep(100);  // the comm-event thread collects within 50 ms
  EXPECT_EQ(h.Port().InBuffUsed(), 5u);
  h.Link().OpenLink(1);
  EXPECT_EQ(h.Port().InBuffUsed(), 0u);
  char buffer[8] = {};
  EXPECT_EQ(h.Port().GetBlock(buffer, 8), 0u);
}

TEST(ServiceLink, ASilentLineReadsZero) {
  test::LinkHarness h;
  h.Link().OpenLink(1);
  const Reading r = h.Link().ReadSetting(10);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.answer, Answer::kMissing);
}

// A meter of the default profile on COM1, woken.
void WakeMeter(test::LinkHarness& h, meter::Fault fault) {
  meter::MeterProfile profile = meter::DefaultProfile();
  profile.fault = fault;
  h.Backend().Attach(1, std::make_unique<meter::SimulatedMeter>(profile));
  h.Link().OpenLink(1);
}

// Only the program's bytes, with their times.
Lines TxFrom(test::LinkHarness& h, std::size_t from) {
  Lines tx;
  for (const std::string& line : WireFrom(h, from))
    if (line.find("] tx ") != std::string::npos) tx.push_back(line);
  return tx;
}

struct AnswerCase {
  const char* name;
  meter::Fault fault;
  // Settings 25 and 26 read one after the other (the serial number's 0xBC and 0x61).
  Reading first, second;
  Answer readout;  // the device record's 22 reads, after a fresh wake-up
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

// What the reads of AnswerCase gave, and the program's bytes meanwhile.
struct Answers {
  Reading first, second;
  Answer readout;
  Lines tx;
};

Answers ReadWith(meter::Fault fault) {
  test::LinkHarness h;
  WakeMeter(h, fault);
  const std::size_t mark = h.Wire().size();
  Answers a;
  a.first = h.Link().ReadSetting(25);
  a.second = h.Link().ReadSetting(26);
  // Woken afresh, so that no answer of the reads above is still on its way.
  h.Link().OpenLink(1);
  a.readout = h.Link().ReadDeviceRecord(nullptr).answer;
  a.tx = TxFrom(h, mark);
  return a;
}

class ReadAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Each read is judged by what came within it: three bytes echoing the request, fewer, or three
// that echo another. A late answer misses its own read and garbles the next one, whose window it
// lands in. The wire is the healthy meter's whatever the answers.
TEST_P(ReadAnswers, AreJudgedByWhatCameWithinTheRead) {
  const AnswerCase& c = GetParam();
  const Lines healthy = ReadWith(meter::Fault::kNone).tx;
  const Answers a = ReadWith(c.fault);
  EXPECT_EQ(a.first.answer, c.first.answer);
  EXPECT_EQ(a.first.value, c.first.value);
  EXPECT_EQ(a.second.answer, c.second.answer);
  EXPECT_EQ(a.second.value, c.second.value);
  EXPECT_EQ(a.readout, c.readout);
  EXPECT_EQ(a.tx, healthy);
  EXPECT_EQ(a.tx.size(), 2u + 2u + 2u * kDeviceRecordReads);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadAnswers,
                         ::testing::Values(AnswerCase{"Healthy",
                                                      meter::Fault::kNone,
                                                      {0xBC, Answer::kWhole},
                                                      {0x61, Answer::kWhole},
                                                      Answer::kWhole},
                                           AnswerCase{"ExtraAnswerByte",
                                                      meter::Fault::kExtraAnswerByte,
                                                      {0xBC, Answer::kWhole},
                                                      {0x61, Answer::kWhole},
                                                      Answer::kWhole},
                                           AnswerCase{"Silent",
                                                      meter::Fault::kSilent,
                                                      {0, Answer::kMissing},
                                                      {0, Answer::kMissing},
                                                      Answer::kMissing},
                                           AnswerCase{"ShortAnswer",
                                                      meter::Fault::kShortAnswer,
                                                      {0, Answer::kMissing},
                                                      {0, Answer::kMissing},
                                                      Answer::kMissing},
                                           AnswerCase{"LateAnswer",
                                                      meter::Fault::kLateAnswer,
                                                      {0, Answer::kMissing},
                                                      {0xBC, Answer::kGarbled},
                                                      Answer::kMissing},
                                           AnswerCase{"WrongEcho",
                                                      meter::Fault::kWrongEcho,
                                                      {0xBC, Answer::kGarbled},
                                                      {0x61, Answer::kGarbled},
                                                      Answer::kGarbled}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ServiceLink, AHealthyReadoutGivesTheMetersBytes) {
  test::LinkHarness h;
  WakeMeter(h, meter::Fault::kNone);
  int steps = 0;
  const DeviceReadout readout = h.Link().ReadDeviceRecord([&](int k) { EXPECT_EQ(k, ++steps); });
  EXPECT_EQ(steps, kDeviceRecordReads);
  EXPECT_EQ(readout.answer, Answer::kWhole);
  const MeterMemory memory = MeterMemory::FromRaw(readout.raw);
  EXPECT_EQ(memory.DeviceRecord.SerialNumber, 12345678u);
  EXPECT_EQ(memory.DeviceRecord.WeightCoefficient, 100000u);
  EXPECT_EQ(memory.DeviceRecord.LinkCheckByte, kLinkCheckValue);
}

// The port's receive thread moves an answer into the ring when the comm-event thread tells it
// that bytes came. A thread that has not run by the end of the read (here it is never told: the
// port watches no evRxChar; on a loaded machine it may simply not have been on a processor)
// does not make an answer that came a missing one: the read takes what the driver holds.
TEST(ServiceLink, AnAnswerTheReceiveThreadHasNotMovedYetStillCounts) {
  test::LinkHarness h;
  h.Port().SetMonitorEvents({evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing});
  WakeMeter(h, meter::Fault::kNone);
  const Reading r = h.Link().ReadSetting(25);
  EXPECT_EQ(r.answer, Answer::kWhole);
  EXPECT_EQ(r.value, 0xBC);
  const DeviceReadout readout = h.Link().ReadDeviceRecord(nullptr);
  EXPECT_EQ(readout.answer, Answer::kWhole);
  EXPECT_EQ(MeterMemory::FromRaw(readout.raw).DeviceRecord.SerialNumber, 12345678u);
}

}  // namespace
