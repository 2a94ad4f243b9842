// SPDX-License-Identifier: GPL-3.0-or-later
// The service link on the wire, to the millisecond, in virtual time.
#include <gtest/gtest.h>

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
  EXPECT_EQ(h.Link().ReadSetting(10), 0) << "no answer never reads as the link-check value";
  EXPECT_EQ(h.Link().ReadCounter(50), 0);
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
  EXPECT_EQ(h.Link().ReadSetting(10), 0);
}

}  // namespace
