// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov --headless --ports as a process, in virtual time: every line carries its port, one
// result line per port in the order named, the exit status, and each port's wire and operations
// list exactly those of the classic run of that meter alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProgram.h"
#include "support/ScratchDir.h"
#include "system/RecordLines.h"

namespace {

using Outcome = test::ProgramOutcome;

// Options are split at white space with no quoting, so no single option can hold a blank. A
// program that fails to start is reported here without ending the test, and the caller still gets
// the outcome.
Outcome Zrpov(const std::string& options) {
  std::vector<std::string> argv = {ZRPOV_BINARY};
  std::istringstream words(options);
  for (std::string word; words >> word;) argv.push_back(word);
  Outcome o = test::RunProgram(argv);
  EXPECT_TRUE(o.started) << ZRPOV_BINARY;
  return o;
}

// A newline at the end of the text adds no empty line, and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names are relative, so a test calls this after making its scratch directory and before any
// run whose --simulate names one of these profiles.
void WriteProfiles() {
  std::ofstream("slow.profile") << "settings[0]=0x87\nzero_offset=3\ncounter_period=364\n";
  std::ofstream("silent.profile") << "settings[0]=0x87\nfault=silent\n";
  std::ofstream("no_stream.profile") << "settings[0]=0x87\nfault=no_stream\n";
}

// The results stand in the order of --ports, not by number: "--ports=4,3,8" expects COM4, COM3,
// COM8. One failed or cancelled port is enough for status 1.
struct BenchCase {
  const char* name;
  const char* args;  // after --headless --fast --simulate
  int status;
  std::vector<std::string> results;
};

const BenchCase kCases[] = {
    {"AllPass",
     " --ports=1,2 --stages=zero",
     0,
     {"COM1 result: link=passed zero=passed time=not-run",
      "COM2 result: link=passed zero=passed time=not-run"}},
    {"OneSlow",
     "=2:slow.profile --ports=2,5 --stages=zero",
     1,
     {"COM2 result: link=passed zero=failed time=not-run",
      "COM5 result: link=passed zero=passed time=not-run"}},
    {"SilentAndNoStream",
     "=3:silent.profile,4:no_stream.profile --ports=4,3,8 --stages=time --stage-limit=900",
     1,
     {"COM4 result: link=passed zero=not-run time=not-run cancelled",
      "COM3 result: link=failed zero=not-run time=not-run",
      "COM8 result: link=passed zero=not-run time=passed"}},
    {"Cancelled",
     " --ports=1,2 --cancel-after=60",
     1,
     {"COM1 result: link=passed zero=not-run time=not-run cancelled",
      "COM2 result: link=passed zero=not-run time=not-run cancelled"}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const BenchCase& c, std::ostream* os) {
  *os << c.name;
}

class HeadlessBench : public ::testing::TestWithParam<BenchCase> {};

TEST_P(HeadlessBench, EveryLineCarriesItsPortAndEachPortEndsWithItsResult) {
  const BenchCase& c = GetParam();
  test::ScratchDir dir;
  WriteProfiles();
  // The arguments are joined with no separator: a leading blank leaves --simulate without a value,
  // a leading "=" gives it one.
  Outcome o = Zrpov(std::string("--headless --fast --simulate") + c.args);
  EXPECT_EQ(o.status, c.status) << o.err;
  int record_lines = 0;
  // Once the record lines are taken out and counted, nothing else may be left on the error stream.
  EXPECT_EQ(test::WithoutRecordLines(o.err, record_lines), "");
  EXPECT_EQ(record_lines, test::RecordLinesOfARun(static_cast<int>(c.results.size())));
  std::vector<std::string> lines = Lines(o.out);
  // This must stop the test: with fewer lines than results, the start of the tail would lie before
  // the first line.
  ASSERT_GT(lines.size(), c.results.size());
  const std::vector<std::string> tail(lines.end() - static_cast<long>(c.results.size()),
                                      lines.end());
  EXPECT_EQ(tail, c.results);
  const std::regex line(R"(\[\d{4}\.\d{3}\] (COM\d) [a-z]+: .*)");
  // The sum on the left avoids an unsigned subtraction; the loop covers the lines before the
  // result tail.
  for (std::size_t i = 0; i + c.results.size() < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
    // A port that logs a line must also have a result line.
    EXPECT_NE(o.out.find(m[1].str() + " result: "), std::string::npos) << lines[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, HeadlessBench, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The lines of one port, without its name after the time stamp; only the kinds given.
std::vector<std::string> OfPort(const std::string& text, const std::string& port,
                                const std::vector<std::string>& kinds) {
  std::vector<std::string> mine;
  for (const std::string& l : Lines(text)) {
    // The stamp "[0001.250] " takes 11 characters, so the port's name starts at index 11. The
    // length check keeps compare() from throwing on short lines, and the blank after the name
    // keeps COM1 from matching COM10.
    if (l.size() < 12 || l.compare(11, port.size() + 1, port + " ") != 0) continue;
    // Drops the name and its blank: "[0001.250] COM1 log: x" becomes "[0001.250] log: x", the form
    // of a classic line.
    std::string plain = l.substr(0, 11) + l.substr(12 + port.size());
    for (const std::string& kind : kinds)
      if (plain.compare(11, kind.size(), kind) == 0) mine.push_back(plain);
  }
  return mine;
}

// The counterpart of OfPort for classic output, whose lines have the kind right after the stamp.
std::vector<std::string> Only(const std::string& text, const std::vector<std::string>& kinds) {
  std::vector<std::string> mine;
  for (const std::string& l : Lines(text))
    for (const std::string& kind : kinds)
      if (l.size() > 11 && l.compare(11, kind.size(), kind) == 0) mine.push_back(l);
  return mine;
}

TEST(HeadlessBench, EachPortsWireAndOperationsAreThoseOfTheClassicRunAlone) {
  test::ScratchDir dir;
  WriteProfiles();
  Outcome bench = Zrpov(
      "--headless --fast --simulate=2:slow.profile --ports=1,2 --stages=zero "
      "--write-correction --write-pulse-weight=7 --trace=bench.txt");
  ASSERT_EQ(bench.status, 0) << bench.err;  // the slow meter gets its correction
  const std::string bench_wire = test::ReadFile("bench.txt");
  struct Alone {
    const char* port;
    const char* profile;
  } alone[] = {{"1", ""}, {"2", "=slow.profile"}};
  for (const Alone& a : alone) {
    SCOPED_TRACE(std::string("COM") + a.port);
    // The classic run gets no --ports; its port number is put in COMData. The temporary stream
    // closes at the end of this statement, so the file is complete before the program starts.
    std::ofstream("COMData") << a.port;
    Outcome classic = Zrpov(std::string("--headless --fast --simulate") + a.profile +
                            " --stages=zero --write-correction --write-pulse-weight=7 "
                            "--trace=classic.txt");
    const std::string port = std::string("COM") + a.port;
    // The empty kind is a prefix of any text, so the port's whole wire is kept.
    const std::vector<std::string> wire = OfPort(bench_wire, port, {""});
    // Keeps two empty traces from passing as equal.
    EXPECT_GT(wire.size(), 300u);
    // The stamps are compared too, so the timing must agree as well as the bytes.
    EXPECT_EQ(wire, Lines(test::ReadFile("classic.txt")));
    EXPECT_EQ(OfPort(bench.out, port, {"log: ", "data: "}), Only(classic.out, {"log: ", "data: "}));
  }
}

#ifdef ZRPOV_WITH_RECORDS
// Each meter's run on the bench is a record of its own, with its own port's lines naming it.
TEST(HeadlessBench, EveryMetersRunIsRecorded) {
  test::ScratchDir dir;
  WriteProfiles();
  // Without --write-correction the slow meter's zero stage fails, hence status 1 here.
  Outcome o = Zrpov("--headless --fast --simulate=2:slow.profile --ports=1,2 --stages=zero");
  ASSERT_EQ(o.status, 1) << o.err;
  const std::regex final_line(R"((COM\d) record: (\d+))");
  std::map<std::string, std::string> ids;  // port -> id
  for (const std::string& l : Lines(o.err)) {
    std::smatch m;
    // The whole line must match, so lines with any other text around the id are passed over.
    if (std::regex_match(l, m, final_line)) ids[m[1]] = m[2];
  }
  ASSERT_EQ(ids.size(), 2u) << o.err;
  EXPECT_NE(ids["COM1"], ids["COM2"]);
  Outcome list = Zrpov("records list");
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> rows = Lines(list.out);
  ASSERT_EQ(rows.size(), 3u) << list.out;  // the header and the two runs
  // The slow meter's zero-time stage failed; the other's passed.
  for (const auto& [port, verdict] : {std::pair{"COM1", "passed"}, std::pair{"COM2", "failed"}}) {
    // The search skips the header, and the tab after the id keeps record 1 from matching record
    // 12.
    const auto row = std::find_if(rows.begin() + 1, rows.end(), [&](const std::string& r) {
      return r.rfind(ids[port] + "\t", 0) == 0;
    });
    ASSERT_NE(row, rows.end()) << port;
    // Link, zero and time verdicts stand in adjacent columns; the time stage was not asked for.
    EXPECT_NE(row->find("\tpassed\t" + std::string(verdict) + "\tnot-run\t"), std::string::npos)
        << *row;
  }
}
#endif

}  // namespace
