// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: good forms and one-line usage errors.
#include <gtest/gtest.h>

#include "shell/CommandLine.h"

namespace {

struct BadCase {
  std::vector<std::string> args;
  const char* error;
};

const BadCase kBad[] = {
    {{"--frobnicate"}, "unknown option '--frobnicate'"},
    {{"--fast"}, "--fast needs --headless"},
    {{"--headless", "--fast"}, "--fast needs --simulate (a real port runs in real time)"},
    {{"--headless", "--simulate", "--clock-start=10:00:00"}, "--clock-start needs --fast"},
    {{"--headless", "--simulate", "--fast", "--clock-start=25:00:00"},
     "bad --clock-start '25:00:00' (HH:MM:SS)"},
    {{"--stages=zero"}, "run options need --headless"},
    {{"--headless", "--stages=all"}, "bad --stages 'all' (zero, time, both or none)"},
    {{"--headless", "--extended-range=yes"}, "bad --extended-range 'yes' (on or off)"},
    {{"--headless", "--cancel-after=-1"}, "bad --cancel-after '-1' (0 to 10000000 seconds)"},
    {{"--headless", "--cancel-after=1e13"}, "bad --cancel-after '1e13' (0 to 10000000 seconds)"},
    {{"--headless", "--cancel-after=10000000.5"},
     "bad --cancel-after '10000000.5' (0 to 10000000 seconds)"},
    {{"--headless", "--stage-limit=0"},
     "bad --stage-limit '0' (more than 0, up to 10000000 seconds)"},
    {{"--headless", "--stage-limit=1e13"},
     "bad --stage-limit '1e13' (more than 0, up to 10000000 seconds)"},
    {{"--headless", "--stage-limit=9e18"},
     "bad --stage-limit '9e18' (more than 0, up to 10000000 seconds)"},
    {{"--headless", "--write-pulse-weight=101"}, "bad --write-pulse-weight '101' (1 to 100)"},
    {{"--headless", "--write-pulse-weight"}, "option --write-pulse-weight needs a value"},
    {{"--headless=1"}, "option --headless takes no value"},
    {{"--trace="}, "option --trace needs a value"},
    {{"--ports=1,2"}, "--ports needs --headless (the bench window chooses its ports itself)"},
    {{"--headless", "--bench"}, "--bench is the window; without one, name the ports with --ports"},
    {{"--headless", "--ports=1,,2"}, "bad --ports '1,,2' (an empty port)"},
    {{"--headless", "--ports=2,/dev/ttyUSB0,2"}, "--ports names '2' twice"},
    {{"--headless", "--ports=1,2,3,4,5,6,7,8,9"}, "--ports takes at most 8 ports"},
    {{"--headless", "--simulate", "--ports=1,/dev/ttyUSB0"},
     "--simulate puts meters on COM numbers: --ports '/dev/ttyUSB0' is not one"},
    {{"--headless", "--simulate=2:a.profile,2:b.profile"},
     "bad --simulate '2:a.profile,2:b.profile' (PORT:PROFILE,... with ports 1 to 256)"},
    {{"--headless", "--simulate=2:a.profile,b.profile"},
     "bad --simulate '2:a.profile,b.profile' (PORT:PROFILE,... with ports 1 to 256)"},
    {{"--headless", "--simulate=300:a.profile"},
     "bad --simulate '300:a.profile' (PORT:PROFILE,... with ports 1 to 256)"},
    {{"--bench=1"}, "option --bench takes no value"},
};

TEST(CommandLine, UsageErrorsAreOneLine) {
  for (const BadCase& c : kBad) {
    ParseResult r = ParseCommandLine(c.args);
    EXPECT_EQ(r.error, c.error) << c.args.front();
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLine, GoodForms) {
  ParseResult r = ParseCommandLine({"--headless", "--simulate=meter.profile", "--fast",
                                    "--clock-start=23:55:00", "--trace=wire.txt", "--stages=time",
                                    "--extended-range=off", "--cancel-after=12.5",
                                    "--write-correction", "--write-pulse-weight=100"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.headless && o.simulate && o.fast && o.write_correction);
  EXPECT_EQ(o.profile, "meter.profile");
  EXPECT_EQ(o.clock_start, 23 * 3600 + 55 * 60);
  EXPECT_EQ(o.trace, "wire.txt");
  EXPECT_FALSE(o.zero_stage);
  EXPECT_TRUE(o.time_stage);
  EXPECT_FALSE(o.extended_range);
  EXPECT_EQ(o.cancel_after, 12.5);
  EXPECT_EQ(o.write_pulse_weight, 100);
  ParseResult longest =
      ParseCommandLine({"--headless", "--cancel-after=1e7", "--stage-limit=10000000"});
  ASSERT_EQ(longest.error, "");
  EXPECT_EQ(longest.options.cancel_after, kMaxRunSeconds);
  EXPECT_EQ(longest.options.stage_limit, kMaxRunSeconds);
  Options defaults = ParseCommandLine({"--headless"}).options;
  EXPECT_TRUE(defaults.zero_stage && defaults.time_stage && defaults.extended_range);
  EXPECT_FALSE(defaults.simulate);
  EXPECT_FALSE(defaults.bench);
  EXPECT_TRUE(defaults.ports.empty());
}

TEST(CommandLine, BenchForms) {
  ParseResult r = ParseCommandLine(
      {"--headless", "--fast", "--simulate=2:slow.profile,15:b:c.profile", "--ports=1,2,15"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.ports, (std::vector<std::string>{"1", "2", "15"}));
  EXPECT_EQ(r.options.profile, "");
  EXPECT_EQ(r.options.port_profiles,
            (std::map<int, std::string>{{2, "slow.profile"}, {15, "b:c.profile"}}));
  r = ParseCommandLine({"--headless", "--ports=/dev/ttyUSB0,3"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.ports, (std::vector<std::string>{"/dev/ttyUSB0", "3"}));
  EXPECT_FALSE(IsComNumber("/dev/ttyUSB0"));
  EXPECT_TRUE(IsComNumber("3"));
  EXPECT_FALSE(IsComNumber("0"));
  EXPECT_FALSE(IsComNumber("+3"));
  // A plain profile whose name happens to hold a colon later on is still one profile.
  r = ParseCommandLine({"--bench", "--simulate=meters/a:b.profile"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.bench);
  EXPECT_EQ(r.options.profile, "meters/a:b.profile");
}

struct DisplayCase {
  const char* platform;  // QT_QPA_PLATFORM; null: unset
  const char* display;
  const char* wayland;
  bool refused;
};

TEST(CommandLine, TheWindowNeedsADisplayOnX11) {
  const DisplayCase cases[] = {
      {nullptr, nullptr, nullptr, true},      {"", "", "", true},
      {"xcb", nullptr, nullptr, true},        {"xcb:nomitshm", nullptr, "", true},
      {nullptr, ":0", nullptr, false},        {"xcb", "localhost:10.0", nullptr, false},
      {nullptr, nullptr, "wayland-0", false}, {"offscreen", nullptr, nullptr, false},
      {"wayland", nullptr, nullptr, false},
  };
  for (const DisplayCase& c : cases) {
    std::string why = NoDisplayReason(c.platform, c.display, c.wayland);
    EXPECT_EQ(!why.empty(), c.refused)
        << (c.platform ? c.platform : "(unset)") << " " << (c.display ? c.display : "(unset)");
    if (c.refused) {
      EXPECT_EQ(why,
                "no display: DISPLAY and WAYLAND_DISPLAY are not set (--headless runs "
                "without a window)");
    }
  }
}

}  // namespace
