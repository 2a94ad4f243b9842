// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that reach the session while it is busy take effect when they did when the meter's
// logic blocked the window: once the session is idle, in the order they were given, and only
// while their button is still enabled then. "Запись" is disabled while a run is in progress, and
// "Поверка", "Коррекция" and "Запись" while a write is: neither reopens the port under the other.
#include <gtest/gtest.h>

#include <ostream>

#include "support/MeterHarness.h"

namespace {

using Lines = std::vector<std::string>;

// Runs until the session has carried out every command given and the run is idle.
bool Settle(test::MeterHarness& h, rt::Micros limit = rt::Sec(2000)) {
  return h.RunUntilIdle(limit);
}

TEST(BusyCommands, CorrectionPressedTwiceIsWrittenOnce) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;
  test::MeterHarness h(p);
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(h.Form().Button3->Enabled());
  std::size_t before = h.Bytes().size();
  // The second press comes while the first one's write is going on.
  h.ClickNow(h.Form().Button3);
  h.ClickNow(h.Form().Button3);
  ASSERT_TRUE(Settle(h));
  Lines all = h.Bytes();
  Lines tx(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_EQ(tx, (Lines{"0xEE", "0x0B", "0x03", "0xEE", "0x11", "0x08", "0xFF"}));
  EXPECT_EQ(h.Form().CheckBox2->Color(), ui::clYellow);
  EXPECT_TRUE(h.Form().LastRecord()->zero.correction_written);
}

struct DuringARun {
  const char* name;
  rt::Micros at;  // after "Поверка"
};

// The run start (the 22 reads), the zero-time stage, the time stage.
const DuringARun kDuringARun[] = {
    {"RunStart", rt::Sec(5)}, {"ZeroStage", rt::Sec(30)}, {"TimeStage", rt::Sec(200)}};

void PrintTo(const DuringARun& c, std::ostream* os) {
  *os << c.name;
}

class WriteDuringARun : public ::testing::TestWithParam<DuringARun> {};

// "Запись" is disabled from "Поверка" to the run's end. A press that reached the session anyway
// (given before the window showed the button disabled) writes nothing: the stages take every
// frame and pass.
TEST_P(WriteDuringARun, IsDisabledAndWritesNothing) {
  test::MeterHarness h;
  TForm1& f = h.Form();
  h.Stages(false, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(f.Button4->Enabled()) << "after a run that established the link";
  h.Stages(true, true);
  h.ClickNow(f.Button1);
  h.RunFor(GetParam().at);
  ASSERT_NE(f.Host().Phase().phase, verification::Phase::Idle);
  EXPECT_FALSE(f.Button4->Enabled());
  f.ListBox3->UserSelect(5);
  h.ClickNow(f.Button4);         // a disabled button takes no click
  f.Host().WritePulseWeight(5);  // a press queued before the button was disabled
  ASSERT_TRUE(Settle(h));
  EXPECT_EQ(f.LastRecord()->pulse_weight_written, std::nullopt);
  EXPECT_EQ(h.Meter().Setting(35), 10) << "the meter keeps its pulse weight";
  EXPECT_EQ(f.LastRecord()->zero.differences.size(), 121u);
  EXPECT_EQ(verification::ResultText(*f.LastRecord()), "link=passed zero=passed time=passed");
  EXPECT_TRUE(f.Button4->Enabled()) << "once the run is over";
}

INSTANTIATE_TEST_SUITE_P(Moments, WriteDuringARun, ::testing::ValuesIn(kDuringARun),
                         [](const auto& p) { return std::string(p.param.name); });

struct DuringAWrite {
  const char* name;
  bool correction;  // "Коррекция", else "Запись"
};

const DuringAWrite kDuringAWrite[] = {{"Correction", true}, {"PulseWeight", false}};

void PrintTo(const DuringAWrite& c, std::ostream* os) {
  *os << c.name;
}

class DuringAWriteTest : public ::testing::TestWithParam<DuringAWrite> {};

// While "Коррекция" or "Запись" writes (9.3 s), "Поверка", "Коррекция" and "Запись" are
// disabled; a press given meanwhile, even before the window showed them disabled, starts no run
// and writes nothing more. Afterwards the buttons are as the write left them.
TEST_P(DuringAWriteTest, NothingElseStarts) {
  meter::MeterProfile p = meter::DefaultProfile();
  p.zero_offset = 3;
  test::MeterHarness h(p);
  TForm1& f = h.Form();
  h.Stages(true, false);
  ASSERT_TRUE(h.Verify());
  ASSERT_TRUE(f.Button3->Enabled());
  ASSERT_TRUE(f.Button4->Enabled());
  const std::size_t log = h.Log().size(), bytes = h.Bytes().size();
  f.ListBox3->UserSelect(7);
  bool pressed = false;
  // The write and, in the same turn of the loop, "Поверка" and the other write.
  h.Loop().Post([&] {
    (GetParam().correction ? f.Button3 : f.Button4)->Click();
    f.Button1->Click();
    f.Host().WriteCorrection();
    f.Host().WritePulseWeight(7);
    pressed = true;
  });
  ASSERT_TRUE(h.Loop().RunUntil([&] { return pressed; }, rt::Sec(1)));
  h.RunFor(rt::Sec(3));
  EXPECT_FALSE(f.Button1->Enabled());
  EXPECT_FALSE(f.Button3->Enabled());
  EXPECT_FALSE(f.Button4->Enabled());
  h.ClickNow(f.Button1);
  ASSERT_TRUE(Settle(h));
  EXPECT_EQ(h.Log().size(), log + (GetParam().correction ? 1 : 0)) << "no run started";
  Lines all = h.Bytes();
  const Lines written(all.begin() + static_cast<std::ptrdiff_t>(bytes), all.end());
  EXPECT_EQ(written, GetParam().correction
                         ? (Lines{"0xEE", "0x0B", "0x03", "0xEE", "0x11", "0x08", "0xFF"})
                         : (Lines{"0xEE", "0x23", "0x07", "0xEE", "0x11", "0x08", "0xFF"}))
      << "one write, nothing after it";
  EXPECT_TRUE(f.Button1->Enabled());
  EXPECT_TRUE(f.Button4->Enabled());
  EXPECT_EQ(f.Button3->Enabled(), !GetParam().correction) << "a correction is written once";
}

INSTANTIATE_TEST_SUITE_P(Writes, DuringAWriteTest, ::testing::ValuesIn(kDuringAWrite),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BusyCommands, CloseDuringAStageReleasesAtTheNextIdleMomentAndNothingFollows) {
  test::MeterHarness h;
  h.Click(h.Form().Button1);
  h.RunFor(rt::Sec(30));  // inside the zero-time stage
  const rt::Micros pressed = rt::Now();
  h.Close();
  EXPECT_TRUE(h.Form().Closed());
  EXPECT_GE(rt::Now() - pressed, rt::Ms(4800));
  EXPECT_LT(rt::Now() - pressed, rt::Ms(4800 + 1000));
  Lines wire = h.Wire();
  EXPECT_EQ(wire.back().substr(11), "close COM1");
  Lines tx = h.Bytes();
  EXPECT_EQ(Lines(tx.end() - 4, tx.end()), (Lines{"0xEE", "0x11", "0x08", "0xFF"}));
  EXPECT_NE(h.Transcript().find("status:  Разъединение"), std::string::npos);
  // The session takes no tick after the release: the wire stays quiet.
  std::size_t lines = h.Wire().size();
  h.RunFor(rt::Sec(10));
  EXPECT_EQ(h.Wire().size(), lines);
}

TEST(BusyCommands, ClosingWhileTheRunStartsWaitsForItThenReleases) {
  test::MeterHarness h;
  h.Loop().Post([&] { h.Form().Button1->Click(); });
  h.Loop().Post([&] { h.Form().Close(); });
  ASSERT_TRUE(h.Loop().RunUntil([&] { return h.Form().Closed(); }, rt::Sec(60)));
  // The run start (12.08 s) and the zero-time stage's launch (5.14 s) end, then the close
  // releases (4.8 s); no tick follows.
  EXPECT_EQ(rt::Now(), rt::Ms(12080 + 4200 + 140 + 300 + 500 + 4800));
}

}  // namespace

namespace {

// The port chosen during a run is the one every later link operation uses: the zero-time
// stage's release goes to the new port, and the meter on the old one is not told.
TEST(BusyCommands, APortChosenDuringARunTakesTheRelease) {
  test::MeterHarness h;
  h.Stages(true, false);
  h.Click(h.Form().Button1);
  h.RunFor(rt::Sec(30));
  h.Click(h.Form().COM21);
  EXPECT_EQ(h.Form().PortNumber, 2);
  ASSERT_TRUE(h.RunUntilIdle(rt::Sec(300)));
  std::vector<serial::WireTrace::Line> com1 = h.Trace().Lines(1), com2 = h.Trace().Lines(2);
  ASSERT_FALSE(com2.empty());
  EXPECT_EQ(com2.front().text, "open COM2");
  const rt::Micros changed_over = com2.front().at;
  EXPECT_GT(changed_over, rt::Sec(120)) << "at the stage's end, not when the port was chosen";
  Lines tx2;
  for (const auto& l : com2)
    if (l.text.rfind("tx", 0) == 0) tx2.push_back(l.text.substr(3));
  EXPECT_EQ(tx2, (Lines{"0xEE", "0x11", "0x08", "0xFF"}));
  for (const auto& l : com1) {
    if (l.at >= changed_over) {
      EXPECT_NE(l.text.rfind("tx", 0), 0u) << l.text;
    }
  }
}

}  // namespace
