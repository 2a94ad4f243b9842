// SPDX-License-Identifier: GPL-3.0-or-later
// The seeded simulation's own tests: every seed that once found a fault keeps its mend, a seed
// replays byte for byte, a healthy meter's run is the recorded one, and each property's check
// finds its fault in an outcome made to break it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/Properties.h"
#include "sim/Runner.h"
#include "sim/Scenario.h"
#include "sim/SimRun.h"

namespace {

namespace fs = std::filesystem;

// Set by main before the tests run, so it may be read inside test bodies but not while parameters
// or globals are being built.
std::string g_folder;

// No lines give an empty string, so comparing with "" both checks that nothing was found and
// prints whatever was.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Binary, so that line ends are compared as they are. A file that cannot be opened gives an empty
// string, and the comparison then fails.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct KeptSeed {
  const char* name;
  std::uint64_t seed;
  const char* found;  // the fault it found, now mended
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter in its
// messages.
void PrintTo(const KeptSeed& k, std::ostream* os) {
  *os << k.name << " (seed " << k.seed << ")";
}

class Kept : public ::testing::TestWithParam<KeptSeed> {};

// Holds only while DrawScenario draws the same scenario from the seed. If the draws change, the
// seed may pass without meeting the case it was kept for.
TEST_P(Kept, KeepsEveryProperty) {
  EXPECT_EQ(Joined(sim::CheckSeed(GetParam().seed, g_folder)), "")
      << "seed " << GetParam().seed << " once found: " << GetParam().found;
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, Kept,
    ::testing::Values(
        KeptSeed{"CancelAfterBeyondTheStageLimit", 1247,
                 "--cancel-after later than --stage-limit held the stage limit off: eight meters "
                 "ran 220 s past it"},
        KeptSeed{"CancelAfterBeyondTheStageLimitWithRecheck", 1616,
                 "the same with a re-measurement after the correction"},
        KeptSeed{"ClosedDuringTheLinkCheck", 1363,
                 "a signal during the link check: the result line said link=not-run while the "
                 "run went on to its end and its record said link=passed"},
        KeptSeed{"UnpluggedBetweenTheStages", 984,
                 "an adapter pulled out between the stages and put back: the panel said 'lost' "
                 "and concluded nothing, the record said 'пригоден'"}),
    [](const ::testing::TestParamInfo<KeptSeed>& p) { return std::string(p.param.name); });

// The transcript and every wire trace are the same bytes each time a seed runs, for a bench with
// a fault on its database as for the window's run.
TEST(Replay, ASeedRunsTheSameBytesEveryTime) {
  for (std::uint64_t seed : {984ull, 1363ull, 7ull}) {
    std::string transcript[2], traces[2];
    // Each pass has its own strings because CheckSeed appends to the traces; reusing one would
    // make the second longer than the first.
    for (int i = 0; i < 2; ++i) sim::CheckSeed(seed, g_folder, &transcript[i], &traces[i]);
    EXPECT_EQ(transcript[0], transcript[1]) << "seed " << seed;
    EXPECT_EQ(traces[0], traces[1]) << "seed " << seed;
    // Two empty traces would be equal as well, so the comparison needs one that has something in
    // it.
    EXPECT_FALSE(traces[0].empty());
  }
}

// The simulation's healthy window run is the recorded scenario, to the microsecond.
TEST(Replay, AHealthyMetersRunIsTheRecordedOne) {
  sim::Scenario s;
  s.classic = true;
  // The values follow the order of MeterPlan's fields: port, kind, profile, unplugged at, plugged
  // back at.
  s.meters.push_back({1, "healthy", meter::DefaultProfile(), std::nullopt, std::nullopt});
  s.options.headless = s.options.simulate = s.options.fast = true;
  const sim::Outcome o = sim::RunScenario(s, g_folder);
  EXPECT_EQ(o.ports.at(0).trace, FileText(fs::path(ZRPOV_GOLDEN_DIR) / "healthy_c.trace"));
  EXPECT_EQ(o.transcript, FileText(fs::path(ZRPOV_GOLDEN_DIR) / "healthy_c.transcript"));
  EXPECT_EQ(o.records.size(), 1u);
}

// Each property's check, given the outcome of a healthy bench run broken the way a fault would
// break it, names that property.
struct Broken {
  const char* name;
  const char* property;
  // Changes a copy of the healthy outcome in place; the scenario it is checked against stays as it
  // was.
  std::function<void(sim::Outcome&)> breakit;
};

void PrintTo(const Broken& b, std::ostream* os) {
  *os << b.name;
}

class Checks : public ::testing::TestWithParam<Broken> {
 protected:
  // Run on first use, when main has already set the folder, and then shared by all the cases. It
  // is const, so each case has to break a copy.
  static const sim::Outcome& Healthy() {
    static const sim::Outcome outcome = sim::RunScenario(Scenario(), g_folder);
    return outcome;
  }
  // The function hides the type of the same name inside this class, hence sim::Scenario
  // throughout.
  static const sim::Scenario& Scenario() {
    static const sim::Scenario s = [] {
      sim::Scenario b;
      b.classic = false;
      for (int port = 1; port <= 2; ++port)
        b.meters.push_back({port, "healthy", meter::DefaultProfile(), std::nullopt, std::nullopt});
      b.options.headless = b.options.simulate = b.options.fast = true;
      // Gives the run a written weight to check. The case that flips the lowest bit of the meter's
      // register relies on it, as without a write there would be no report to contradict.
      b.options.write_pulse_weight = 3;
      return b;
    }();
    return s;
  }
};

TEST_P(Checks, NameTheBrokenProperty) {
  auto alone = [](std::size_t index) {
    sim::Scenario one = sim::Alone(Scenario(), index);
    one.options.no_record = true;
    return sim::RunScenario(one, g_folder);
  };
  // Comes first because only the first violation is compared below: one already present in the
  // healthy run could be taken for the fault made on purpose.
  ASSERT_EQ(Joined([&] {
              std::vector<std::string> found;
              for (const sim::Violation& v : sim::CheckProperties(Scenario(), Healthy(), alone))
                found.push_back(v.property + ": " + v.text);
              return found;
            }()),
            "")
      << "the healthy bench breaks nothing";
  sim::Outcome broken = Healthy();
  GetParam().breakit(broken);
  const std::vector<sim::Violation> found = sim::CheckProperties(Scenario(), broken, alone);
  ASSERT_FALSE(found.empty());
  // One break may violate several properties. The test wants the named one reported first, so it
  // also depends on the order in which CheckProperties reports.
  EXPECT_EQ(found.front().property, GetParam().property) << found.front().text;
}

sim::PortOutcome& First(sim::Outcome& o) {
  return o.ports.at(0);
}
// Searches by port name, so it does not depend on the order of the records. The reference points
// into the outcome and is good only until its records change.
records::Record& FirstRecord(sim::Outcome& o) {
  for (records::Record& r : o.records)
    if (r.place.device_path == "COM1") return r;
  throw std::runtime_error("no record of COM1");
}

INSTANTIATE_TEST_SUITE_P(
    Property, Checks,
    ::testing::Values(Broken{"PassOnSixtyFrames", "data",
                             [](sim::Outcome& o) {
                               // The count and the list are cut together, so the run agrees with
                               // itself and is merely short of the 121 frames needed.
                               First(o).latest_run->zero.ticks = 60;
                               First(o).latest_run->zero.differences.resize(60);
                             }},
                      Broken{"WeightNeverReachedTheMeter", "data",
                             [](sim::Outcome& o) { First(o).pulse_weight_register ^= 1; }},
                      Broken{"TranscriptSaysOtherThanTheRecord", "agree",
                             [](sim::Outcome& o) {
                               First(o).result_line = "link=passed zero=failed time=passed";
                             }},
                      Broken{"PortLeftOpen", "release",
                             [](sim::Outcome& o) {
                               std::string& wire = First(o).trace;
                               // Cuts from the last "[", which opens the final line's time, so the
                               // trace loses its last line. The search starts before the closing
                               // newline.
                               wire.erase(wire.rfind("[", wire.size() - 2));
                             }},
                      Broken{"RunEndedWithThePortOpen", "release",
                             [](sim::Outcome& o) {
                               const rt::Micros end = First(o).latest_run->ended_at;
                               // Removes only the closes up to the run's end; later ones stay, so
                               // the port is seen to close, but too late. The rfind from 0 tests
                               // for a prefix.
                               std::erase_if(First(o).opens_and_closes, [end](const auto& event) {
                                 return event.first <= end && event.second.rfind("close ", 0) == 0;
                               });
                             }},
                      Broken{"RecordWrittenTwice", "records",
                             [](sim::Outcome& o) { o.records.push_back(FirstRecord(o)); }},
                      Broken{"RecordLostUnsaid", "records",
                             [](sim::Outcome& o) {
                               // Takes the record away without adding a notice of its loss, which
                               // is what would excuse it.
                               std::erase_if(o.records, [](const records::Record& r) {
                                 return r.place.device_path == "COM1";
                               });
                             }},
                      Broken{"WireShiftedByAMicrosecond", "wire",
                             [](sim::Outcome& o) {
                               std::string& wire = First(o).trace;
                               // The new text is also 10 characters long, so only one digit
                               // changes. If the trace has no such time, replace throws and the
                               // case fails rather than testing nothing.
                               const std::size_t at = wire.find("[0000.200]");
                               wire.replace(at, 10, "[0000.201]");
                             }},
                      Broken{
                          "RunBeyondItsLimit", "liveness",
                          [](sim::Outcome& o) { First(o).latest_run->ended_at += rt::Sec(3600); }}),
    [](const ::testing::TestParamInfo<Broken>& p) { return std::string(p.param.name); });

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Order matters here: the folder must exist before PrepareProcess is given it, and both must be
  // done before any test runs a scenario.
  g_folder = (fs::temp_directory_path() / "zrpov-sim-test-XXXXXX").string();
  if (::mkdtemp(g_folder.data()) == nullptr) return 2;
  static int qt_argc = 1;  // Qt keeps a reference to it until the process ends
  sim::PrepareProcess(g_folder, qt_argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  // Steps out of the folder before removing it; errors are dropped so that the tests' own status
  // is returned.
  fs::current_path("/", ignored);
  fs::remove_all(g_folder, ignored);
  return status;
}
