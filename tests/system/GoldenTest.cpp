// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov --headless as a process against the recorded goldens of golden/scenarios.tsv: the
// transcript, the wire trace and the exit status of every scenario must match byte for byte.
// An intended change is re-recorded with golden/record.sh after review.
#include <gtest/gtest.h>
#include <locale.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGolden = ZRPOV_GOLDEN_DIR;

// A run that has not ended by then is stuck, and is killed.
constexpr std::chrono::seconds kRunLimit{60};

struct Scenario {
  std::string name, locale, arguments, profile;
};

// Names the scenario in failure messages.
void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name << " (" << s.locale << ", '" << s.arguments << "', profile '" << s.profile << "')";
}

struct Table {
  std::vector<Scenario> scenarios;  // only those with a usable, unique name
  std::vector<std::string> errors;
};

std::vector<std::string> Split(const std::string& text, char separator, bool keep_empty) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    std::string part = text.substr(start, end == std::string::npos ? end : end - start);
    if (keep_empty || !part.empty()) parts.push_back(part);
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool IsTestName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
  return true;
}

Table LoadTable() {
  Table table;
  std::ifstream in(kGolden / "scenarios.tsv");
  if (!in) table.errors.push_back("cannot read " + (kGolden / "scenarios.tsv").string());
  std::set<std::string> names;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = Split(line, '\t', true);
    std::string where = "scenarios.tsv line " + std::to_string(number) + ": ";
    if (f.size() != 4) {
      table.errors.push_back(where + "expected 4 tab-separated columns");
    } else if (!IsTestName(f[0]) || !names.insert(f[0]).second) {
      table.errors.push_back(where + "name '" + f[0] + "' is not a new [A-Za-z0-9_]+ name");
    } else {
      table.scenarios.push_back({f[0], f[1], f[2], f[3]});
    }
  }
  return table;
}

const Table& Scenarios() {
  static const Table table = LoadTable();
  return table;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of `text` without their newlines; a last line without a newline counts as a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n', true);
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Where two texts first part: empty when they are equal.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::vector<std::string> e = Lines(expected), a = Lines(actual);
  for (std::size_t k = 0; k < e.size() || k < a.size(); ++k) {
    const char* none = "(the end)";
    std::string el = k < e.size() ? "\"" + e[k] + "\"" : none;
    std::string al = k < a.size() ? "\"" + a[k] + "\"" : none;
    if (el != al)
      return "first difference at line " + std::to_string(k + 1) + ":\n  expected " + el +
             "\n  actual   " + al;
  }
  return "the lines are equal; only the newline at the end differs";
}

// A fresh directory that holds the run's working directory (named with a space, so that no
// path is split on the way) and its captured output.
class RunDir {
 public:
  RunDir() { fs::create_directory(Work()); }
  fs::path Work() const { return base_.Path() / "work dir"; }
  fs::path Out() const { return base_.Path() / "stdout"; }
  // The run's records and settings (a run writes its record there, on standard error's side).
  fs::path Data() const { return base_.Path() / "data"; }
  fs::path Config() const { return base_.Path() / "config"; }
  fs::path Err() const { return base_.Path() / "stderr"; }

 private:
  test::TempFolder base_{"zrpov golden "};
};

// Runs `argv` (argv[0] the program's path) in `dir.Work()` with exactly `env` as its
// environment and its standard output and error in files of `dir`.
test::ProgramOutcome RunScenario(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env, const RunDir& dir) {
  return test::RunProgram(argv,
                          {.env = env,
                           .only_env = true,
                           .dir = dir.Work().string(),
                           .out_file = dir.Out().string(),
                           .err_file = dir.Err().string()},
                          kRunLimit);
}

std::string Describe(const test::ProgramOutcome& o) {
  if (!o.started) return "the program could not be started";
  if (o.timed_out) return "still running after the run limit";
  if (o.signal != 0) return "killed by signal " + std::to_string(o.signal);
  return "exit status " + std::to_string(o.status);
}

class Golden : public ::testing::TestWithParam<Scenario> {};

TEST_P(Golden, TranscriptTraceAndStatusAsRecorded) {
  const Scenario& s = GetParam();
  if (locale_t l = ::newlocale(LC_ALL_MASK, s.locale.c_str(), nullptr)) {
    ::freelocale(l);
  } else {
    GTEST_SKIP() << "the locale " << s.locale << " is not installed";
  }
  std::string simulate = "--simulate";
  if (!s.profile.empty()) simulate += "=" + (kGolden / "profiles" / s.profile).string();
  std::vector<std::string> argv = {ZRPOV_BINARY, "--headless", simulate, "--fast",
                                   "--trace=wire.trace"};
  for (const std::string& a : Split(s.arguments, ' ', false)) argv.push_back(a);

  RunDir dir;
  const test::ProgramOutcome o =
      RunScenario(argv,
                  {"LANG=" + s.locale, "LC_ALL=" + s.locale, "XDG_DATA_HOME=" + dir.Data().string(),
                   "XDG_CONFIG_HOME=" + dir.Config().string()},
                  dir);
  std::string err = ReadFile(dir.Err());
  const std::string recorded = ReadFile(kGolden / (s.name + ".status"));
  ASSERT_TRUE(o.started && !o.timed_out && o.signal == 0) << Describe(o) << "\nstderr:\n" << err;
  EXPECT_EQ(std::to_string(o.status) + "\n", recorded) << "stderr:\n" << err;

  std::string transcript =
      FirstDifference(ReadFile(kGolden / (s.name + ".transcript")), ReadFile(dir.Out()));
  EXPECT_TRUE(transcript.empty()) << "transcript (standard output): " << transcript;
  fs::path trace = dir.Work() / "wire.trace";
  if (recorded == "2\n") {
    // The inputs are read before any output is opened: a usage error leaves no file behind.
    EXPECT_FALSE(fs::exists(trace)) << "a usage error wrote a trace file";
    return;
  }
  ASSERT_TRUE(fs::exists(trace)) << "no trace file written";
  std::string wire = FirstDifference(ReadFile(kGolden / (s.name + ".trace")), ReadFile(trace));
  EXPECT_TRUE(wire.empty()) << "wire trace: " << wire;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, ::testing::ValuesIn(Scenarios().scenarios),
                         [](const auto& p) { return p.param.name; });

// A broken table must not pass as a table of no runs.
TEST(GoldenTable, EveryRowIsAScenarioWithItsRecording) {
  const Table& table = Scenarios();
  for (const std::string& e : table.errors) ADD_FAILURE() << e;
  EXPECT_GE(table.scenarios.size(), 20u);
  for (const Scenario& s : table.scenarios) {
    for (const char* kind : {".transcript", ".status"})
      EXPECT_TRUE(fs::exists(kGolden / (s.name + kind))) << s.name << kind << " is not recorded";
    // A usage error (status 2) has no trace to record.
    const bool usage_error = ReadFile(kGolden / (s.name + ".status")) == "2\n";
    EXPECT_EQ(fs::exists(kGolden / (s.name + ".trace")), !usage_error)
        << s.name << ".trace: " << (usage_error ? "recorded for a usage error" : "not recorded");
    if (!s.profile.empty()) {
      EXPECT_TRUE(fs::exists(kGolden / "profiles" / s.profile)) << s.name << ": no " << s.profile;
    }
  }
}

}  // namespace
