// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Properties.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "records/documents/DocumentText.h"
#include "records/documents/RegistryXml.h"
#include "records/model/Conclusion.h"

namespace sim {
namespace {

using verification::Verdict;

// Compares what a simulated run reported with what happened on the wire and in the meter, and
// collects each contradiction as a violation. CheckProperties goes port by port: Data tests the
// session's result, Release the end of the trace, Records the stored records and Liveness the
// duration. Records hands each record of the port to Agree, which compares transcript, journal,
// protocol and registry upload and then runs Data on the stored result. The findings gather in one
// Checker, and a violation does not stop the later checks. Healthy meters are also compared with a
// run of their own.
constexpr int kZeroFrames = 121;
constexpr int kZeroFrameBytes = 7;

// A line break at the end of the text adds no empty last line, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of a trace line after its time: "tx 0xEE".
std::string Event(const std::string& line) {
  const std::size_t at = line.find("] ");
  return at == std::string::npos ? line : line.substr(at + 2);
}

// Each "rx " line counts as one byte.
int Received(const std::string& trace) {
  int bytes = 0;
  for (const std::string& line : Lines(trace))
    if (Event(line).rfind("rx ", 0) == 0) ++bytes;
  return bytes;
}

// The values the program wrote to settings address `address` ("tx 0xEE", the address, the
// value), in order.
std::vector<int> Written(const std::string& trace, int address) {
  std::vector<int> sent;
  for (const std::string& line : Lines(trace)) {
    const std::string e = Event(line);
    // The hexadecimal digits start after the five characters "tx 0x": "tx 0xEE" gives "EE" and so
    // 238.
    if (e.rfind("tx 0x", 0) == 0) sent.push_back(std::stoi(e.substr(5), nullptr, 16));
  }
  std::vector<int> values;
  // The sum i + 2 avoids size() - 2, which would wrap around with fewer than two bytes sent. For
  // address 11, the bytes 0xEE 0x0B 0xF6 give the value 246.
  for (std::size_t i = 0; i + 2 < sent.size(); ++i)
    if (sent[i] == 0xEE && sent[i + 1] == address) values.push_back(sent[i + 2]);
  return values;
}

// Compares neighbouring frames: counters 5, 5, 6, 7 give 2 changes. No frames or a single one give
// 0.
int CounterChanges(const verification::TimeResult& time) {
  int changes = 0;
  for (std::size_t i = 1; i < time.frames.size(); ++i)
    if (time.frames[i].counter != time.frames[i - 1].counter) ++changes;
  return changes;
}

// The tick count must match exactly, while more differences than frames required are accepted.
bool FullZeroData(const verification::ZeroTimeResult& zero) {
  return zero.evaluated && zero.ticks == kZeroFrames &&
         static_cast<int>(zero.differences.size()) >= kZeroFrames;
}

// Keeps references to the scenario and the outcome, so both must outlive it. The violations stay
// in the order in which the checks found them.
class Checker {
 public:
  Checker(const Scenario& s, const Outcome& o) : s_(s), o_(o) {}
  std::vector<Violation> found;

  void Add(const std::string& property, const PortOutcome& p, const std::string& text) {
    found.push_back({property, p.name + ": " + text});
  }

  // A result that says more than the wire and the record carry.
  void Data(const PortOutcome& p, const verification::VerificationRecord& r, const char* what) {
    const std::string w = what;
    // Entered when either zero-time measurement passed. The later one is judged if it passed,
    // otherwise the first: with a failed first and a passed repeat, the data of the repeat have to
    // be complete.
    if (r.zero.verdict == Verdict::Passed ||
        (r.zero_after && r.zero_after->verdict == Verdict::Passed)) {
      const auto& zero =
          r.zero_after && r.zero_after->verdict == Verdict::Passed ? *r.zero_after : r.zero;
      if (!FullZeroData(zero))
        Add("data", p,
            w + " passes the zero-time check on " + std::to_string(zero.ticks) + " ticks and " +
                std::to_string(zero.differences.size()) + " frames");
      // 121 frames of 7 bytes make 847 bytes. The whole trace is counted, other stages included,
      // so this is a lower limit: fewer bytes cannot carry a full measurement.
      if (Received(p.trace) < kZeroFrames * kZeroFrameBytes)
        Add("data", p,
            w + " passes the zero-time check with " + std::to_string(Received(p.trace)) +
                " bytes from the meter on the wire");
    }
    // The stored number of changes is not enough by itself; the frames are counted again and must
    // also show at least two.
    if (r.time.verdict == Verdict::Passed &&
        (r.time.counter_changes < 2 || CounterChanges(r.time) < 2 || !r.time.evaluated))
      Add("data", p,
          w + " passes the time check on " + std::to_string(CounterChanges(r.time)) +
              " changes of the counter");
    if (r.zero.correction_written) {
      const std::vector<int> sent = Written(p.trace, 11);
      // The register holds one byte, so a negative correction is compared in its unsigned form:
      // -10 becomes 246.
      const int value = r.zero.correction_proposed & 0xFF;
      // Both sides are needed: the meter must hold the value at the end, and the program must have
      // sent it at some time.
      if (p.correction_register != value ||
          std::find(sent.begin(), sent.end(), value) == sent.end())
        Add("data", p,
            w + " says correction " + std::to_string(value) + " was written; the meter holds " +
                std::to_string(p.correction_register));
    }
    if (r.pulse_weight_written) {
      // The last value sent is the measure here, since a later write replaces an earlier one.
      const std::vector<int> sent = Written(p.trace, 35);
      if (sent.empty() || p.pulse_weight_register != sent.back())
        Add("data", p,
            w + " says the pulse weight was written; the meter holds " +
                std::to_string(p.pulse_weight_register));
    }
  }

  // Takes the record as the reference and holds the other accounts of the same run against it: the
  // result line, the journal's finding, the protocol's sentence and the registry upload.
  void Agree(const PortOutcome& p, const records::Record& record) {
    const std::string expected = verification::ResultText(record.result, p.lost);
    std::string line = p.result_line;
    const std::string interrupted = " interrupted";
    // A trailing " interrupted" is cut off before the comparison with the record's text. The size
    // test comes first because the subtraction is unsigned; the messages still quote the full
    // line.
    if (line.size() >= interrupted.size() &&
        line.compare(line.size() - interrupted.size(), interrupted.size(), interrupted) == 0)
      line.resize(line.size() - interrupted.size());
    if (line != expected)
      Add("agree", p,
          "the transcript says '" + p.result_line + "', its record" + " '" + expected + "'");
    const records::Fitness fitness = records::FindingOf(record).fitness;
    const records::Conclusion protocol = records::Conclude(record);
    if (protocol.fitness != fitness)
      Add("agree", p, "the protocol concludes other than the journal");
    // "не пригоден" contains "пригоден", so the longer phrase must be ruled out before the shorter
    // one means fit.
    const bool says_fit = protocol.statement.find("не пригоден") == std::string::npos &&
                          protocol.statement.find("пригоден") != std::string::npos;
    const bool says_unfit = protocol.statement.find("не пригоден") != std::string::npos;
    // For a record without a conclusion both flags must be false, so its sentence may contain
    // neither phrase.
    if (says_fit != (fitness == records::Fitness::Fit) ||
        says_unfit != (fitness == records::Fitness::Unfit))
      Add("agree", p,
          "the protocol's sentence '" + protocol.statement + "' for " +
              records::FitnessText(fitness));
    // A meter pulled out after its run ended is " lost" now; its run stays as concluded.
    bool lost_after_run = false;
    // An unplugging at the very instant of the run's end counts as after it.
    for (const MeterPlan& m : s_.meters)
      if (m.port == p.number && m.unplug_at && p.latest_run &&
          *m.unplug_at >= p.latest_run->ended_at)
        lost_after_run = true;
    // A fit record needs a line that begins with "link=passed" and shows no failed check and no
    // cancellation. "lost" is accepted only when the loss came after the run.
    if (fitness == records::Fitness::Fit &&
        (line.find("=failed") != std::string::npos || line.find("link=passed") != 0 ||
         line.find("cancelled") != std::string::npos ||
         (line.find("lost") != std::string::npos && !lost_after_run)))
      Add("agree", p, "its record is fit; the transcript says '" + p.result_line + "'");
    // Unfit has to rest on a failed check. A run that was merely cancelled or lost does not
    // justify it.
    if (fitness == records::Fitness::Unfit && line.find("=failed") == std::string::npos)
      Add("agree", p, "its record is unfit; the transcript says '" + p.result_line + "'");
    // Only this record is exported, so the first file, if there is one, speaks about it alone.
    const records::RegistryExport upload = records::RegistryXml({record}, o_.registry);
    const std::string xml = upload.files.empty() ? "" : upload.files[0].toStdString();
    // The colon belongs to the search: without it "applicable>" would also be found inside
    // "inapplicable>".
    const bool applicable = xml.find(":applicable>") != std::string::npos;
    const bool inapplicable = xml.find(":inapplicable>") != std::string::npos;
    // A record may lack what the registry asks for (a meter never read has no serial number);
    // what is uploaded must say what the record concludes, and only a record without a
    // conclusion is left out for that.
    bool no_conclusion_said = false;
    for (const auto& skipped : upload.skipped)
      for (const std::string& reason : skipped.reasons)
        if (reason.rfind("нет заключения", 0) == 0) no_conclusion_said = true;
    const bool exported = !upload.exported.empty();
    // An exported record must carry exactly the mark of its conclusion and must have one. A record
    // left out must give the missing conclusion as a reason exactly when it has none: a fit record
    // without a serial number may be left out, but not with that reason.
    if ((exported && (applicable != (fitness == records::Fitness::Fit) ||
                      inapplicable != (fitness == records::Fitness::Unfit))) ||
        (exported && fitness == records::Fitness::None) ||
        (!exported && no_conclusion_said != (fitness == records::Fitness::None)))
      Add("agree", p,
          std::string("the registry upload of its record (") + records::FitnessText(fitness) +
              ") is " +
              (applicable     ? "applicable"
               : inapplicable ? "inapplicable"
                              : "left out"));
    // The session's own result went through the same test in CheckProperties; this call covers
    // what was stored.
    Data(p, record.result, "its record");
  }

  void Release(const PortOutcome& p) {
    std::vector<std::string> lines = Lines(p.trace);
    // The adapter pulled out or put back after the program let go is no event of the program's.
    while (!lines.empty() && (Event(lines.back()).rfind("unplug ", 0) == 0 ||
                              Event(lines.back()).rfind("plug ", 0) == 0))
      lines.pop_back();
    // A port that was never opened has nothing to release, so the checks below, the meter's state
    // included, do not apply.
    if (std::none_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return Event(l).rfind("open ", 0) == 0; }))
      return;
    const std::string last = lines.empty() ? "" : Event(lines.back());
    if (last != "close " + p.name)
      Add("release", p, "the trace ends with '" + last + "', not the port closed");
    // Only the last DTR event counts, so switching it on and off during the run is allowed.
    bool dtr_on = false;
    for (const std::string& l : lines) {
      const std::string e = Event(l);
      if (e == "dtr 1") dtr_on = true;
      if (e == "dtr 0") dtr_on = false;
    }
    if (dtr_on) Add("release", p, "the port closed with DTR on");
    // The run's own way out releases the meter before the run ends, whatever the end. What
    // follows at the end's instant (closing, a write) opens the port anew.
    if (p.latest_run && p.latest_run->ended_at != 0) {
      const rt::Micros end = p.latest_run->ended_at;
      bool open = false;
      // Replays the events in their stored order up to the end of the run. For an end at 60 s, a
      // close at 60 s still counts, but an open at 60 s does not.
      for (const auto& [at, event] : p.opens_and_closes) {
        const bool is_close = event.rfind("close ", 0) == 0;
        if (at < end || (at == end && is_close)) open = !is_close;
      }
      if (open) Add("release", p, "the run ended with the port open");
    }
    if (p.meter_state != meter::SimulatedMeter::State::kAsleep)
      Add("release", p, "the meter is still awake");
  }

  // Finds a port's records by the device path. A started run may have one record at most and may
  // have none only if a notice says it was lost; a run that never started must have none.
  void Records(const PortOutcome& p) {
    std::vector<const records::Record*> mine;
    for (const records::Record& r : o_.records)
      if (r.place.device_path == p.name) mine.push_back(&r);
    const bool lost = std::any_of(p.notices.begin(), p.notices.end(), [](const records::Notice& n) {
      return n.kind == records::Notice::Kind::Lost;
    });
    const bool started = p.latest_run.has_value();
    if (!started && !mine.empty()) Add("records", p, "a record of a run that never started");
    if (started && mine.size() > 1)
      Add("records", p, std::to_string(mine.size()) + " records of one run");
    if (started && mine.empty() && !lost) Add("records", p, "the run's record is lost, unsaid");
    // All the records found are examined, even when their number is already a violation.
    for (const records::Record* r : mine) {
      if (r->state == records::State::InProgress)
        Add("records", p, "its record is still in progress");
      Agree(p, *r);
    }
  }

  void Liveness(const PortOutcome& p) {
    if (!p.latest_run) return;
    const verification::VerificationRecord& r = *p.latest_run;
    // An end of 0 means that the run has not ended. That is accepted only when the scenario closes
    // the program.
    if (r.ended_at == 0) {
      if (!s_.close_at) Add("liveness", p, "the run never ended");
      return;
    }
    // Cancelled at the limit, the run ends at the session's next look at "Отмена": pressed while
    // the meter is released between the stages, that is once the next stage has connected and
    // waited its first interval (up to about 15 s).
    const rt::Micros limit = rt::Sec(static_cast<std::int64_t>(s_.options.stage_limit) + 30);
    // Times are in microseconds, and the message cuts off fractions: with a limit of 630 s, a run
    // of 630.4 s is reported as 630 s.
    if (r.ended_at - r.started_at > limit)
      Add("liveness", p,
          "the run took " + std::to_string((r.ended_at - r.started_at) / 1000000) +
              " s, beyond its stage limit");
  }

 private:
  const Scenario& s_;
  const Outcome& o_;
};

}  // namespace

// Keeps the trace up to and including the first close, or all of it if the port was never closed.
// Later openings depend on more than the run and stay out of the comparison.
std::string RunPart(const std::string& trace) {
  std::string part;
  for (const std::string& line : Lines(trace)) {
    part += line + "\n";
    if (Event(line).rfind("close ", 0) == 0) break;
  }
  return part;
}

std::vector<Violation> CheckProperties(const Scenario& scenario, const Outcome& outcome,
                                       const std::function<Outcome(std::size_t)>& alone) {
  Checker c(scenario, outcome);
  if (!outcome.database_error.empty())
    c.found.push_back({"records", "the database cannot be read: " + outcome.database_error});
  if (!outcome.spool_error.empty())
    c.found.push_back({"records", "the spool was not written: " + outcome.spool_error});
  if (!outcome.chain.ok()) c.found.push_back({"records", "the chain: " + outcome.chain.text});
  // The index is shared: ports[i] must belong to meters[i], and the same i is passed to alone.
  for (std::size_t i = 0; i < outcome.ports.size(); ++i) {
    const PortOutcome& p = outcome.ports[i];
    if (p.result_line.empty()) c.Add("agree", p, "no result line in the transcript");
    if (p.latest_run) c.Data(p, *p.latest_run, "the session");
    c.Release(p);
    c.Records(p);
    c.Liveness(p);
    // Only a healthy meter is expected to behave the same alone and among others. The extra
    // simulation is run just for those, and its single port is at index 0.
    if (scenario.meters[i].Healthy()) {
      const Outcome solo = alone(i);
      const std::string mine = RunPart(p.trace), theirs = RunPart(solo.ports[0].trace);
      if (mine != theirs) {
        const std::vector<std::string> a = Lines(mine), b = Lines(theirs);
        std::size_t n = 0;
        while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
        c.Add("wire", p,
              "the run differs from its run alone at line " + std::to_string(n + 1) + ": '" +
                  (n < a.size() ? a[n] : "") + "' against '" + (n < b.size() ? b[n] : "") + "'");
      }
    }
  }
  return c.found;
}

}  // namespace sim
