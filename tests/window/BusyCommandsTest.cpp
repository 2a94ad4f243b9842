// Commands that reach the session while it is busy take effect when they did when the meter's
// logic blocked the window: once the session is idle, in the order they were given, and only
// while their button is still enabled then.
#include <gtest/gtest.h>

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

TEST(BusyCommands, PulseWeightPressedDuringTheZeroStageRunsBetweenTwoTicks) {
  test::MeterHarness h;
  h.Stages(true, false);
  h.Click(h.Form().Button1);
  ASSERT_TRUE(h.Form().Button4->Enabled());
  h.RunFor(rt::Sec(30));
  h.Form().ListBox3->UserSelect(5);
  const rt::Micros pressed = rt::Now();
  h.ClickNow(h.Form().Button4);
  ASSERT_TRUE(h.Loop().RunUntil([&] { return h.Form().SessionIdle(); }, rt::Sec(20)));
  // The write starts at the session's next idle moment, well before the next tick is over,
  // and takes its 9.3 s.
  const rt::Micros took = rt::Now() - pressed;
  EXPECT_GE(took, rt::Ms(9300));
  EXPECT_LT(took, rt::Ms(9300 + 1000));
  EXPECT_EQ(h.Form().LastRecord(), std::nullopt) << "the run is still going";
  ASSERT_TRUE(Settle(h));
  EXPECT_EQ(h.Form().LastRecord()->pulse_weight_written, 5);
}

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
