// SPDX-License-Identifier: GPL-3.0-or-later
// Link checks on a loaded machine: headless runs of the bench against zrpov-meter meters on
// pseudo-terminals, each meter a process of its own, while more busy processes than the machine
// has cores spin. A check either shows and records its meter's own data, or fails with one of
// the readout's reasons; none shows or records a value its meter did not send.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "resources/Texts.h"
#include "support/Child.h"
#include "support/RunProgram.h"
#include "support/ScratchDir.h"

namespace readout_load {
namespace {

using namespace std::chrono_literals;
using test::Child;

constexpr int kMetersPerRun = 5;  // ports of one headless bench
constexpr int kRunsAtOnce = 2;    // benches running side by side
constexpr int kRounds = 5;        // 5 x 2 x 5 = 50 link checks

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What follows `marker` on each line that holds it.
std::vector<std::string> After(const std::string& text, const std::string& marker) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (const std::size_t at = line.find(marker); at != std::string::npos)
      found.push_back(line.substr(at + marker.size()));
  return found;
}

// A meter of its own: the serial number, weight coefficient, volume and hours differ by `k`.
std::string Profile(int k) {
  const unsigned serial = 24910000u + static_cast<unsigned>(k);
  const unsigned coefficient = 1000000u + 7u * static_cast<unsigned>(k);
  const unsigned volume = 2000000u + 13u * static_cast<unsigned>(k);
  std::ostringstream p;
  p << "settings[0]=0x87\n";
  for (int i = 0; i < 4; ++i) {
    p << "settings[" << 1 + i << "]=" << ((coefficient >> (24 - 8 * i)) & 0xFF) << "\n";
    p << "settings[" << 24 + i << "]=" << ((serial >> (24 - 8 * i)) & 0xFF) << "\n";
    p << "counter[" << 124 + i << "]=" << ((volume >> (8 * i)) & 0xFF) << "\n";
  }
  p << "settings[17]=8\nsettings[29]=23\nsettings[30]=5\nsettings[31]=" << 1 + k << "\n"
    << "settings[35]=" << 10 + k << "\ncounter[50]=" << k << "\ncounter[164]=" << 40 + k
    << "\ncounter[165]=3\n";
  return p.str();
}

// What a meter sent, as the simulated meter of the same profile gives it in virtual time: the
// device data lines and the record's raw bytes.
struct Sent {
  std::string profile;
  std::vector<std::string> data;
  std::string bytes;
};

// The record's line "  Байты: ..." or "Данные прибора: ..." of `zrpov records show ID`.
std::string DeviceLine(const std::string& shown) {
  for (const std::string& line : Lines(shown)) {
    if (line.rfind("  Байты:", 0) == 0) return line;
    if (line.rfind("Данные прибора: ", 0) == 0) return line;
  }
  return "";
}

Sent Reference(int k) {
  Sent sent;
  sent.profile = "meter" + std::to_string(k) + ".profile";
  std::ofstream(sent.profile) << Profile(k);
  const test::ProgramOutcome run =
      test::RunProgram({ZRPOV_BINARY, "--headless", "--simulate=" + sent.profile, "--fast",
                        "--stages=none", "--records=reference.sqlite"},
                       {}, 60s);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  sent.data = After(run.out, "] data: ");
  EXPECT_EQ(sent.data.size(), 6u) << run.out;
  const std::vector<std::string> ids = After(run.err, "record: ");
  if (ids.empty()) return ADD_FAILURE() << run.err, sent;
  const test::ProgramOutcome show = test::RunProgram(
      {ZRPOV_BINARY, "records", "show", ids.back(), "--records=reference.sqlite"}, {}, 60s);
  sent.bytes = DeviceLine(show.out);
  EXPECT_EQ(sent.bytes.rfind("  Байты:", 0), 0u) << show.out;
  return sent;
}

// One meter's check in one headless bench: what it showed and what it recorded.
struct Check {
  int meter = 0;
  std::vector<std::string> data;
  std::string result;   // "link=passed zero=not-run time=not-run"
  std::string verdict;  // the link check's line in the operations list
  std::string record;   // the record's id
};

TEST(ReadoutUnderLoad, NoLinkCheckShowsOrRecordsAValueItsMeterDidNotSend) {
  test::ScratchDir dir;
  constexpr int kMeters = kMetersPerRun * kRunsAtOnce;
  std::vector<Sent> sent;
  for (int k = 0; k < kMeters; ++k) sent.push_back(Reference(k));
  ASSERT_FALSE(HasFailure());

  std::vector<std::unique_ptr<Child>> meters;
  std::vector<std::string> paths;
  for (int k = 0; k < kMeters; ++k) {
    meters.push_back(std::make_unique<Child>(std::vector<std::string>{
        ZRPOV_METER_BINARY, "--pty", "--profile=" + sent[static_cast<std::size_t>(k)].profile}));
    paths.push_back(meters.back()->FirstLine());
    ASSERT_FALSE(paths.back().empty()) << meters.back()->Err();
  }

  // More busy processes than cores, for as long as the link checks run.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::unique_ptr<Child>> busy;
  for (unsigned i = 0; i < 2 * cores + 2; ++i)
    busy.push_back(
        std::make_unique<Child>(std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"},
                                test::ChildOptions{.out_file = "-", .err_file = "-"}));

  std::vector<Check> checks;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<Child>> runs;
    for (int r = 0; r < kRunsAtOnce; ++r) {
      std::string ports;
      for (int m = 0; m < kMetersPerRun; ++m)
        ports += (m == 0 ? "" : ",") + paths[static_cast<std::size_t>(r * kMetersPerRun + m)];
      runs.push_back(std::make_unique<Child>(std::vector<std::string>{
          ZRPOV_BINARY, "--headless", "--stages=none", "--ports=" + ports}));
    }
    for (int r = 0; r < kRunsAtOnce; ++r) {
      Child& run = *runs[static_cast<std::size_t>(r)];
      const int status = run.Wait(90s);
      ASSERT_TRUE(status == 0 || status == 1) << status << "\n" << run.Out() << run.Err();
      for (int m = 0; m < kMetersPerRun; ++m) {
        const int k = r * kMetersPerRun + m;
        const std::string& path = paths[static_cast<std::size_t>(k)];
        Check c;
        c.meter = k;
        c.data = After(run.Out(), "] " + path + " data: ");
        const std::vector<std::string> results = After(run.Out(), path + " result: ");
        const std::vector<std::string> log = After(run.Out(), "] " + path + " log: ");
        const std::vector<std::string> records = After(run.Err(), path + " record: ");
        ASSERT_EQ(results.size(), 1u) << run.Out();
        ASSERT_FALSE(log.empty()) << run.Out();
        ASSERT_FALSE(records.empty()) << run.Err();
        c.result = results.front();
        c.verdict = log.back();
        c.record = records.back();
        checks.push_back(c);
      }
    }
  }
  for (auto& b : busy) b->Stop(SIGTERM);

  const std::vector<std::string> reasons = {texts::Leader() + texts::kAnswerMissing,
                                            texts::Leader() + texts::kAnswerGarbled};
  int passed = 0;
  std::map<std::string, int> failures;
  for (const Check& c : checks) {
    const Sent& s = sent[static_cast<std::size_t>(c.meter)];
    SCOPED_TRACE("meter " + std::to_string(c.meter) + ", record " + c.record);
    const test::ProgramOutcome show =
        test::RunProgram({ZRPOV_BINARY, "records", "show", c.record}, {}, 60s);
    ASSERT_EQ(show.status, 0) << show.err;
    const std::string recorded = DeviceLine(show.out);
    if (c.result == "link=passed zero=not-run time=not-run") {
      ++passed;
      EXPECT_EQ(c.data, s.data);
      EXPECT_EQ(c.verdict, texts::Leader() + texts::kLinkEstablished);
      EXPECT_EQ(recorded, s.bytes) << show.out;
    } else {
      ++failures[c.verdict];
      EXPECT_EQ(c.result, "link=failed zero=not-run time=not-run");
      EXPECT_TRUE(c.data.empty()) << "a failed readout shows nothing it read: " << c.data.front();
      EXPECT_NE(std::find(reasons.begin(), reasons.end(), c.verdict), reasons.end()) << c.verdict;
      EXPECT_EQ(recorded.rfind("Данные прибора: не прочитаны: ответ прибора ", 0), 0u) << show.out;
    }
  }
  // The journal's list agrees: the serial number of every check that passed, none otherwise.
  const test::ProgramOutcome list = test::RunProgram({ZRPOV_BINARY, "records", "list"}, {}, 60s);
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> rows = Lines(list.out);
  EXPECT_EQ(rows.size(), checks.size() + 1) << list.out;  // with the header
  for (const Check& c : checks) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& line) {
      return line.rfind(c.record + "\t", 0) == 0;
    });
    ASSERT_NE(row, rows.end()) << c.record << "\n" << list.out;
    const bool ok = c.result.rfind("link=passed", 0) == 0;
    const std::string serial = ok ? std::to_string(24910000 + c.meter) : "-";
    EXPECT_NE(row->find("\t" + serial + "\t" + (ok ? "passed" : "failed") + "\t"),
              std::string::npos)
        << *row;
  }
  RecordProperty("link_checks", static_cast<int>(checks.size()));
  RecordProperty("passed", passed);
  for (const auto& [verdict, count] : failures)
    std::printf("failed %d times: %s\n", count, verdict.c_str());
  std::printf("%d of %zu link checks passed under load\n", passed, checks.size());
  EXPECT_EQ(checks.size(), static_cast<std::size_t>(kMeters * kRounds));
  EXPECT_GT(passed, 0) << "a readout that never succeeds shows nothing either";
}

}  // namespace
}  // namespace readout_load
