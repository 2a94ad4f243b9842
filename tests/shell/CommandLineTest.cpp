// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: good forms, one-line usage errors, and the table of options that the parser
// and the usage text share.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "shell/options/CommandLine.h"
#include "shell/options/OptionTable.h"

namespace {

// Feeds argument lists to ParseCommandLine and compares the error text or the options that come
// back, then holds OptionTable(), UsageText() and the parser against one another. Refusals are
// compared word for word, so a reworded message has to change here as well. The mode bits join the
// table tests: the modes of an OptionSpec say where it may appear, the synopsis forms are sorted
// by the same bits, and kModes and kGoodUse are combined to try options across modes. A new option
// needs an entry in kGoodUse, and a new synopsis form a new count.
struct BadCase {
  // Without the program name: the first element is already an option or the word "records".
  std::vector<std::string> args;
  const char* error;
};

// Some rows fix which refusal wins when several would fit: --fast alone asks for --headless, and
// only with that given does it ask for --simulate. Others stand one step past a limit whose last
// good value a later test takes: 201 characters of owner against 200, 10000000.5 seconds against
// 1e7, serial 4294967296 against 4294967295. Each row needs at least one argument, as the loop
// below prints front() of a failing row.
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
    {{"--owner=ООО Ромашка"}, "run options need --headless"},
    {{"--headless", "--kind=ежегодная"}, "bad --kind 'ежегодная' (первичная or периодическая)"},
    {{"--headless", "--humidity=101"}, "bad --humidity '101' (%)"},
    {{"--headless", "--pressure=0"}, "bad --pressure '0' (kPa)"},
    {{"--headless", "--temperature=warm"}, "bad --temperature 'warm' (°C)"},
    {{"--headless", "--owner=ООО\x01Ромашка"}, "--owner holds a control character"},
    {{"--headless", "--owner=ООО \u202Eакшамор"}, "--owner holds a control character"},
    {{"--headless", std::string("--owner=").append(201, 'x')},
     "--owner is longer than 200 characters"},
    {{"--headless", "--owner=\xff\xfe"}, "--owner is not UTF-8 text"},
    {{"--headless", "--records"}, "option --records needs a value"},
    {{"--no-record=yes"}, "option --no-record takes no value"},
    {{"--no-record", "--records=a.sqlite"}, "--no-record and --records do not go together"},
    {{"records"},
     "records needs a command: list, show, protocol, export, approve, verify or after"},
    {{"records", "delete", "1"},
     "records needs a command: list, show, protocol, export, approve, verify or after"},
    {{"records", "show"}, "records show needs a record id"},
    {{"records", "show", "0"}, "bad record id '0'"},
    {{"records", "show", "12x"}, "bad record id '12x'"},
    {{"records", "show", "-1"}, "bad record id '-1'"},
    {{"records", "list", "--serial=4294967296"}, "bad --serial '4294967296'"},
    {{"records", "list", "--serial=-1"}, "bad --serial '-1'"},
    {{"records", "show", "1", "2"}, "'2' does not go with 'records show'"},
    {{"records", "show", "1", "--serial=5"}, "'--serial=5' does not go with 'records show'"},
    {{"records", "list", "--headless"}, "'--headless' does not go with 'records list'"},
    {{"records", "list", "--serial=abc"}, "bad --serial 'abc'"},
    {{"records", "list", "--from=2024-02-30"},
     "bad --from '2024-02-30' (YYYY-MM-DD or DD.MM.YYYY)"},
    {{"records", "list", "--to=29.02.2023"}, "bad --to '29.02.2023' (YYYY-MM-DD or DD.MM.YYYY)"},
    {{"records", "list", "--from=2024-05-07", "--to=06.05.2024"}, "--from is after --to"},
    {{"records", "list", "--records="}, "option --records needs a value"},
    {{"records", "list", "--out=a.csv"}, "'--out=a.csv' does not go with 'records list'"},
    {{"records", "protocol", "--out=p.pdf"}, "records protocol needs a record id"},
    {{"records", "protocol", "3"}, "records protocol needs --out=FILE"},
    {{"records", "protocol", "3", "--out="}, "option --out needs a value"},
    {{"records", "protocol", "3", "--out=p.pdf", "--serial=1"},
     "'--serial=1' does not go with 'records protocol'"},
    {{"records", "protocol", "3", "--out=p.pdf", "--format=csv"},
     "'--format=csv' does not go with 'records protocol'"},
    {{"records", "export", "--out=a.xml"},
     "records export needs --format=registry or --format=csv"},
    {{"records", "export", "--format=xml", "--out=a.xml"}, "bad --format 'xml' (registry or csv)"},
    {{"records", "export", "--format=csv"}, "records export needs --out=FILE"},
    {{"records", "export", "--format=csv", "--out=a.csv", "7"},
     "'7' does not go with 'records export'"},
    {{"records", "export", "--format=csv", "--out=a.csv", "--from=2024-05-07", "--to=06.05.2024"},
     "--from is after --to"},
};

TEST(CommandLine, UsageErrorsAreOneLine) {
  for (const BadCase& c : kBad) {
    ParseResult r = ParseCommandLine(c.args);
    EXPECT_EQ(r.error, c.error) << c.args.front();
    // The expected texts hold no line break, so this fails only together with the comparison
    // above, and then tells that the new text runs over several lines.
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

TEST(CommandLine, GoodForms) {
  ParseResult r = ParseCommandLine({"--headless", "--simulate=meter.profile", "--fast",
                                    "--clock-start=23:55:00", "--trace=wire.txt", "--stages=time",
                                    "--extended-range=off", "--cancel-after=12.5",
                                    "--write-correction", "--recheck", "--write-pulse-weight=100"});
  // An empty error is how the parser reports success; a refusal ends the test here, before the
  // options are looked at.
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.headless && o.simulate && o.fast && o.write_correction && o.recheck);
  EXPECT_EQ(o.profile, "meter.profile");
  // Kept as seconds since midnight: 23 * 3600 + 55 * 60 = 86100.
  EXPECT_EQ(o.clock_start, 23 * 3600 + 55 * 60);
  EXPECT_EQ(o.trace, "wire.txt");
  // --stages=time picks that stage alone, so the zero stage, which is on by default, goes off.
  EXPECT_FALSE(o.zero_stage);
  EXPECT_TRUE(o.time_stage);
  EXPECT_FALSE(o.extended_range);
  // 12.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(o.cancel_after, 12.5);
  EXPECT_EQ(o.write_pulse_weight, 100);
  // The upper limit itself is still taken, and the exponent form is read as a number: 1e7 and
  // 10000000 both give kMaxRunSeconds.
  ParseResult longest =
      ParseCommandLine({"--headless", "--cancel-after=1e7", "--stage-limit=10000000"});
  ASSERT_EQ(longest.error, "");
  EXPECT_EQ(longest.options.cancel_after, kMaxRunSeconds);
  EXPECT_EQ(longest.options.stage_limit, kMaxRunSeconds);
  // What a headless run does when told nothing more: both stages and the extended range are on,
  // the rest is off or empty.
  Options defaults = ParseCommandLine({"--headless"}).options;
  EXPECT_TRUE(defaults.zero_stage && defaults.time_stage && defaults.extended_range);
  EXPECT_FALSE(defaults.simulate);
  EXPECT_FALSE(defaults.bench);
  EXPECT_TRUE(defaults.ports.empty());
  // An owner that was not given tests as false here, which is not the same as one given as blanks:
  // that one comes back as an empty text in RecordOptionsOfARun.
  EXPECT_FALSE(defaults.no_record || defaults.owner || defaults.temperature);
  EXPECT_EQ(defaults.records, "");
  // Program stands for a line that does not begin with "records".
  EXPECT_EQ(defaults.command, Options::Command::Program);
}

TEST(CommandLine, BenchForms) {
  ParseResult r = ParseCommandLine(
      {"--headless", "--fast", "--simulate=2:slow.profile,15:b:c.profile", "--ports=1,2,15"});
  ASSERT_EQ(r.error, "");
  // Ports stay texts in the order given, because a port may be a device path as well as a COM
  // number.
  EXPECT_EQ(r.options.ports, (std::vector<std::string>{"1", "2", "15"}));
  // A PORT:PROFILE list fills port_profiles and leaves the single profile empty; the two forms of
  // --simulate do not mix.
  EXPECT_EQ(r.options.profile, "");
  // Commas part the items and the first colon of an item ends its port, so "15:b:c.profile" is
  // port 15 with the profile "b:c.profile".
  EXPECT_EQ(r.options.port_profiles,
            (std::map<int, std::string>{{2, "slow.profile"}, {15, "b:c.profile"}}));
  r = ParseCommandLine({"--headless", "--ports=/dev/ttyUSB0,3"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.ports, (std::vector<std::string>{"/dev/ttyUSB0", "3"}));
  // A COM number is written in digits alone and starts at 1: a path, "0" and a signed "+3" are not
  // one.
  EXPECT_FALSE(IsComNumber("/dev/ttyUSB0"));
  EXPECT_TRUE(IsComNumber("3"));
  EXPECT_FALSE(IsComNumber("0"));
  EXPECT_FALSE(IsComNumber("+3"));
  // A plain profile whose name happens to hold a colon later on is still one profile.
  r = ParseCommandLine({"--bench", "--simulate=meters/a:b.profile"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.bench);
  // The text before the colon, "meters/a", is no number, so this is not read as a port list. With
  // digits there, as in "300:a.profile", it is one, and kBad expects it to be refused for its
  // port.
  EXPECT_EQ(r.options.profile, "meters/a:b.profile");
}

TEST(CommandLine, RecordOptionsOfARun) {
  ParseResult r = ParseCommandLine({"--headless", "--owner=МУП «Водоканал»", "--kind=периодическая",
                                    "--temperature=-5.5", "--pressure=101.3", "--humidity=0",
                                    "--records=postgresql://lab@db/zrpov"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_EQ(o.owner, "МУП «Водоканал»");
  EXPECT_EQ(o.kind, "периодическая");
  EXPECT_EQ(o.temperature, -5.5);
  // 101.3 has no exact binary form; equality asks the parser for the same double that the compiler
  // makes of the literal.
  EXPECT_EQ(o.pressure, 101.3);
  // Zero is a good humidity, while kBad has a pressure of zero refused: the two lower limits
  // differ.
  EXPECT_EQ(o.humidity, 0);
  // A database address is handed on unchanged, just as a file name is.
  EXPECT_EQ(o.records, "postgresql://lab@db/zrpov");
  // An owner is trimmed of blanks and invisible marks; one of nothing else is no owner.
  EXPECT_EQ(ParseCommandLine({"--headless", "--owner= \u200F\tООО «Ромашка»\u00A0 "}).options.owner,
            "ООО «Ромашка»");
  // The option is accepted without an error to the user, and what is left after trimming is an
  // empty text.
  EXPECT_EQ(ParseCommandLine({"--headless", "--owner=\u200E  \u200F"}).options.owner, "");
  // 200 characters is the longest owner taken; kBad has the 201st refused.
  EXPECT_EQ(ParseCommandLine({"--headless", std::string("--owner=").append(200, 'x')}).error, "");
  // The window keeps records too, wherever they are told to go.
  EXPECT_EQ(ParseCommandLine({"--simulate", "--records=bench.sqlite"}).error, "");
  // --no-record needs no --headless either, unlike the run options.
  EXPECT_TRUE(ParseCommandLine({"--no-record"}).options.no_record);
}

TEST(CommandLine, RecordsCommands) {
  ParseResult list = ParseCommandLine(
      {"records", "list", "--serial=12345678", "--from=06.05.2024", "--to=2024-05-31"});
  ASSERT_EQ(list.error, "");
  EXPECT_EQ(list.options.command, Options::Command::RecordsList);
  EXPECT_EQ(list.options.serial, 12345678u);
  // Both ways to write a date end up as YYYY-MM-DD: 06.05.2024 is the sixth of May. In that form
  // the order of the texts is the order of the days.
  EXPECT_EQ(list.options.from, "2024-05-06");
  EXPECT_EQ(list.options.to, "2024-05-31");
  // The day is checked against the calendar: 2024 has a 29 February, while kBad has 29.02.2023 and
  // 2024-02-30 refused.
  ParseResult leap = ParseCommandLine({"records", "list", "--from=29.02.2024"});
  EXPECT_EQ(leap.error, "");
  EXPECT_EQ(leap.options.from, "2024-02-29");
  // An option may stand between the command and its record id.
  ParseResult show = ParseCommandLine({"records", "show", "--records=x.sqlite", "9000000000"});
  ASSERT_EQ(show.error, "");
  EXPECT_EQ(show.options.command, Options::Command::RecordsShow);
  // More than 32 bits can hold (4294967295 at most), so the id has to stay in a wider type all the
  // way from the parser.
  EXPECT_EQ(show.options.record_id, 9000000000);
  EXPECT_EQ(show.options.records, "x.sqlite");
  ParseResult protocol = ParseCommandLine({"records", "protocol", "12", "--out=протокол 12.pdf"});
  ASSERT_EQ(protocol.error, "");
  EXPECT_EQ(protocol.options.command, Options::Command::RecordsProtocol);
  EXPECT_EQ(protocol.options.record_id, 12);
  // Blanks and Cyrillic letters in a file name come through untouched.
  EXPECT_EQ(protocol.options.out, "протокол 12.pdf");
  ParseResult exported = ParseCommandLine({"records", "export", "--format=registry", "--serial=7",
                                           "--from=01.05.2024", "--out=upload.xml"});
  ASSERT_EQ(exported.error, "");
  EXPECT_EQ(exported.options.command, Options::Command::RecordsExport);
  EXPECT_EQ(exported.options.format, "registry");
  EXPECT_EQ(exported.options.serial, 7u);
  EXPECT_EQ(exported.options.from, "2024-05-01");
  EXPECT_EQ(exported.options.out, "upload.xml");
  EXPECT_EQ(ParseCommandLine({"records", "export", "--format=csv", "--out=j.csv"}).options.format,
            "csv");
  // Serial numbers take all 32 bits.
  EXPECT_EQ(ParseCommandLine({"records", "list", "--serial=4290535758"}).options.serial,
            4290535758u);
  // The largest 32-bit number, 2^32 - 1, is still a serial; one more is refused in kBad.
  EXPECT_EQ(ParseCommandLine({"records", "list", "--serial=4294967295"}).options.serial,
            4294967295u);
}

// The long options the text names ("--stages", not "-h").
std::set<std::string> OptionsNamed(const std::string& text) {
  std::set<std::string> names;
  // The match ends at the first character that is neither a small letter nor a dash, so
  // "[--serial=N]" gives "--serial". A digit or a capital in an option's name would cut it short
  // here.
  const std::regex option("--[a-z][a-z-]*");
  // The iterator refers to both text and option, so the regex must be a named object that outlives
  // the loop, not a temporary.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    names.insert(it->str());
  // A set, so an option named in the synopsis and again in its help line counts once.
  return names;
}

// Every option is in the usage text, each with help lines listed in its form, and the text
// names no option the program does not take.
TEST(OptionTable, TheUsageTextNamesEveryOptionAndNoOther) {
  const std::string usage = UsageText();
  std::set<std::string> table;
  for (const OptionSpec& entry : OptionTable()) {
    table.insert(entry.name);
    EXPECT_NE(usage.find(entry.name), std::string::npos) << entry.name;
    // An option without help still has to be named somewhere in the text; only the search for its
    // own line is left out.
    if (entry.help != nullptr) {
      // The line break, the two blanks before and the blank after pin the form to the start of a
      // help line and to its full length, so a mention inside a sentence does not count.
      EXPECT_NE(usage.find("\n  " + OptionForm(entry) + " "), std::string::npos) << entry.name;
    }
  }
  // The other direction: whole names taken from the text are looked up in the table, so a removed
  // option that lingers in the usage text fails here.
  for (const std::string& name : OptionsNamed(usage))
    EXPECT_EQ(table.count(name), 1u) << name << " is not an option";
  // The set drops repeats, so a name entered twice leaves it smaller than the table.
  EXPECT_EQ(table.size(), OptionTable().size()) << "an option is in the table twice";
}

// Each form of the synopsis ("zrpov records list [--serial=N] ...") names the options of its
// mode: none of another, and together the forms of a mode name all of its options.
TEST(OptionTable, TheSynopsisShowsEachModeWithItsOptions) {
  const std::string usage = UsageText();
  std::vector<std::string> forms;
  std::istringstream lines(usage);
  // Gathers the synopsis into one string for each form. Lines ahead of the first form are passed
  // over, and the first other line after it ends the search, so the help lines below are not read
  // as forms.
  for (std::string line; std::getline(lines, line);) {
    // Both openings are 13 characters long, and substr(13) leaves what follows the program name. A
    // line that goes on with "[" is joined to the form before it, so a form must come first;
    // substr(12) keeps a blank between the two parts.
    if (line.rfind("Usage: zrpov ", 0) == 0 || line.rfind("       zrpov ", 0) == 0)
      forms.push_back(line.substr(13));
    else if (line.rfind("             [", 0) == 0)
      forms.back() += line.substr(12);
    else if (!forms.empty())
      break;
  }
  // More forms than kStarts has entries: a mode may have several forms, and those matching no
  // start belong to the window. The count also catches a synopsis line whose indent changed and
  // that was therefore not gathered.
  ASSERT_EQ(forms.size(), 12u) << usage;
  const std::pair<const char*, unsigned> kStarts[] = {
      {"records list", kRecordsList},
      {"records show", kRecordsShow},
      {"records protocol", kRecordsProtocol},
      {"records export", kRecordsExport},
      {"records approve", kRecordsApprove},
      {"records verify", kRecordsVerify},
      {"records after", kRecordsAfter},
      {"--headless", kHeadless},
      {"--bench", kBench},
      {"--help", 0},  // --help and --version: a form of their own
  };
  std::map<unsigned, std::set<std::string>> named;  // by mode
  for (const std::string& form : forms) {
    // The window's forms have no word of their own to begin with, so a form that matches none of
    // the starts is taken as one of them.
    unsigned mode = kWindow;
    for (const auto& [start, m] : kStarts)
      if (form.rfind(start, 0) == 0) {
        mode = m;
        break;
      }
    for (const std::string& name : OptionsNamed(form)) {
      // Names from all forms of a mode are pooled, since an option needs to appear in only one of
      // them.
      named[mode].insert(name);
      // No bit can match a mode of 0, so the check below would fail for --help and --version.
      if (mode == 0) continue;
      for (const OptionSpec& entry : OptionTable()) {
        // A name that the table lacks passes silently here; the test before this one reports it.
        if (name == entry.name) {
          EXPECT_NE(entry.modes & mode, 0u) << name << " in: " << form;
        }
      }
    }
  }
  for (const OptionSpec& entry : OptionTable()) {
    // Walks the modes one bit at a time, which needs kWindow to be the lowest bit and
    // kRecordsAfter the highest, with no gap between them. A mode added above kRecordsAfter would
    // not be visited until this bound moves.
    for (unsigned mode = kWindow; mode <= kRecordsAfter; mode <<= 1) {
      // Options named in the form of --help and --version need not be repeated in the forms of
      // their other modes.
      if ((entry.modes & mode) != 0 && named[0].count(entry.name) == 0) {
        // operator[] makes an empty set for a mode without a form, so a missing form shows up as a
        // count of 0 for each of its options.
        EXPECT_EQ(named[mode].count(entry.name), 1u) << entry.name << " in mode " << mode;
      }
    }
  }
}

// How to reach each mode, and the command a records command's errors name.
struct ModeCase {
  unsigned mode;
  // A line that parses without error by itself, with the id, file or format its command demands.
  // Otherwise an error about a missing part could hide the one about the option under test.
  std::vector<std::string> args;
  // Null for the program modes; the test below uses that to tell the two kinds of mode apart.
  const char* command;
};

// Some options given here come a second time from kGoodUse, such as --out for "records protocol";
// the test expects such a repeat to be taken.
const ModeCase kModes[] = {
    {kWindow, {}, nullptr},
    {kHeadless, {"--headless"}, nullptr},
    {kBench, {"--bench"}, nullptr},
    {kRecordsList, {"records", "list"}, "records list"},
    {kRecordsShow, {"records", "show", "1"}, "records show"},
    {kRecordsProtocol, {"records", "protocol", "1", "--out=p.pdf"}, "records protocol"},
    {kRecordsExport, {"records", "export", "--format=csv", "--out=e.csv"}, "records export"},
    {kRecordsApprove, {"records", "approve", "1", "--by=Петров"}, "records approve"},
    {kRecordsVerify, {"records", "verify"}, "records verify"},
    {kRecordsAfter, {"records", "after", "1", "--run=2"}, "records after"},
};

// A good way to give each option, after the options it needs.
const std::map<std::string, std::vector<std::string>> kGoodUse = {
    {"--headless", {"--headless"}},
    {"--simulate", {"--simulate=2:slow.profile"}},
    {"--fast", {"--simulate", "--fast"}},
    {"--clock-start", {"--simulate", "--fast", "--clock-start=09:30:00"}},
    {"--trace", {"--trace=wire.txt"}},
    {"--bench", {"--bench"}},
    {"--records", {"--records=lab.sqlite"}},
    {"--no-record", {"--no-record"}},
    {"--help", {"-h"}},
    {"--version", {"--version"}},
    {"--ports", {"--ports=1,2"}},
    {"--stages", {"--stages=none"}},
    {"--extended-range", {"--extended-range=off"}},
    {"--cancel-after", {"--cancel-after=60"}},
    {"--write-correction", {"--write-correction"}},
    {"--recheck", {"--recheck"}},
    {"--write-pulse-weight", {"--write-pulse-weight=7"}},
    {"--stage-limit", {"--stage-limit=900"}},
    {"--owner", {"--owner=ООО Ромашка"}},
    {"--kind", {"--kind=primary"}},
    {"--temperature", {"--temperature=19.5"}},
    {"--pressure", {"--pressure=99"}},
    {"--humidity", {"--humidity=60"}},
    {"--format", {"--format=registry"}},
    {"--serial", {"--serial=12345678"}},
    {"--from", {"--from=01.05.2024"}},
    {"--to", {"--to=2024-05-31"}},
    {"--out", {"--out=out.file"}},
    {"--by", {"--by=Петров"}},
    {"--run", {"--run=2"}},
};

// In each mode an option of that mode is taken, and any other refused with the usage error that
// mode gives: a records command names it, a program mode knows none of the records commands', a
// headless run's option names --headless.
TEST(OptionTable, AnOptionOutsideItsModesIsRefused) {
  // These have a refusal of their own; the other options of a headless run share the general "run
  // options need --headless".
  const std::map<std::string, std::string> kNeedsHeadless = {
      {"--fast", "--fast needs --headless"},
      {"--clock-start", "--fast needs --headless"},  // its --fast is refused first
      {"--ports", "--ports needs --headless (the bench window chooses its ports itself)"},
  };
  for (const OptionSpec& entry : OptionTable()) {
    auto use = kGoodUse.find(entry.name);
    // Stops the whole test at an option that has no entry, so a new one cannot go untested.
    ASSERT_NE(use, kGoodUse.end()) << "no good use of " << entry.name << " to test";
    for (const ModeCase& m : kModes) {
      // --headless and --bench make the mode they belong to; kBad has them together.
      if ((use->first == "--headless" && m.command == nullptr && m.mode != kHeadless) ||
          (use->first == "--bench" && m.mode == kWindow))
        continue;
      std::vector<std::string> args = m.args;
      // The mode's own arguments come first, as "records" and its command must lead the line.
      args.insert(args.end(), use->second.begin(), use->second.end());
      const std::string error = ParseCommandLine(args).error;
      // A records command is expected to complain of the first argument that does not belong. For
      // --clock-start that is '--simulate', which kGoodUse puts ahead of it.
      const std::string& first = use->second.front();
      // The order of the cases matters: a records command refuses in its own words whatever the
      // option is. In a program mode --serial gives "unknown option '--serial=12345678'", and
      // --stages in the window gives the general text. The case for --bench is met only in a
      // headless run, since the window is skipped above and the bench takes it.
      std::string refused;
      if (m.command != nullptr)
        refused = "'" + first + "' does not go with '" + m.command + "'";
      else if ((entry.modes & kProgramModes) == 0)
        refused = "unknown option '" + first + "'";
      else if (entry.name == std::string("--bench"))
        refused = "--bench is the window; without one, name the ports with --ports";
      else if (kNeedsHeadless.count(entry.name) != 0)
        refused = kNeedsHeadless.at(entry.name);
      else
        refused = "run options need --headless";
      // The refusal is worked out in each round but expected only where the option lacks the bit
      // of this mode; elsewhere the error must be empty.
      EXPECT_EQ(error, (entry.modes & m.mode) != 0 ? "" : refused)
          << entry.name << " in mode " << m.mode;
    }
  }
}

struct DisplayCase {
  // Null and "" are separate rows on purpose: a variable set to nothing has to count the same as
  // one that is not set.
  const char* platform;  // QT_QPA_PLATFORM; null: unset
  const char* display;
  const char* wayland;
  // Whether a reason is expected; an empty reason means the window may open.
  bool refused;
};

TEST(CommandLine, TheWindowNeedsADisplayOnX11) {
  // With no display named, an unset or empty platform and "xcb" are refused, also with options
  // after a colon as in "xcb:nomitshm". Platforms that do without X11, "offscreen" and "wayland",
  // pass with both variables unset.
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
    // Only a refusal has a text to compare; for the other rows the check above has already asked
    // for an empty one.
    if (c.refused) {
      EXPECT_EQ(why,
                "no display: DISPLAY and WAYLAND_DISPLAY are not set (--headless runs "
                "without a window)");
    }
  }
}

}  // namespace
