// SPDX-License-Identifier: GPL-3.0-or-later
// A verification record as the laboratory keeps it: the session's results, when and where the
// run took place, and the laboratory's data for the protocol. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/model/Means.h"
#include "verification/VerificationRecord.h"

namespace records {

enum class VerificationKind : std::uint8_t { Unset, Primary, Periodic };
// "первичная", "периодическая", "" for Unset.
const char* KindText(VerificationKind kind);
// Accepts the Russian words and "primary" / "periodic"; false for anything else.
bool ParseKind(const std::string& text, VerificationKind& kind);

// Environmental conditions of the run; unset when not measured.
struct Conditions {
  std::optional<double> temperature_c, pressure_kpa, humidity_percent;
  bool operator==(const Conditions&) const = default;
};

// The laboratory's data for the protocol. Organisation, verifier, methodology and the means are
// entered once; owner, kind and conditions may change from run to run.
struct LabData {
  std::string organisation, verifier, owner, methodology;
  VerificationKind kind = VerificationKind::Unset;
  // Reference means as lines of text: the PC clock, and the means of settings and records made
  // before the laboratory kept them as entries.
  std::vector<std::string> means;
  // The laboratory's reference means chosen for the bench, as they were at the run's start.
  std::vector<MeansEntry> means_entries;
  Conditions conditions;
  // The PC clock at the run's start; none in records made before it was kept.
  std::optional<PcClockState> pc_clock;
  // The later run on the same meter (its record id) whose zero-time measurement stands as the one
  // after this run's correction (`result.zero_after` is its copy); none when the run measured
  // again itself.
  std::optional<std::int64_t> zero_after_record;
  bool operator==(const LabData&) const = default;
};

// The reference means every run uses: the time stage measures against the PC clock.
inline constexpr const char* kPcClock = "Часы ПК";

// A moment of the wall clock as the bench saw it: UTC and the local offset at that moment.
struct Stamp {
  std::int64_t utc_ms = 0;
  std::int32_t offset_s = 0;  // seconds east of UTC
  // "2024-05-06T10:00:00.123", local time.
  std::string Local() const;
  // "06.05.2024 10:00:00 UTC+03:00".
  std::string Display() const;
  // "2024-05-06": the local calendar day.
  std::string LocalDay() const { return Local().substr(0, 10); }
  bool operator==(const Stamp&) const = default;
};

enum class State : std::uint8_t {
  InProgress,   // written at the run start, not completed yet
  Completed,    // completed at the run's end
  Interrupted,  // the run never completed (the program ended or was killed, power was lost)
};
// "in-progress", "completed", "interrupted" (as stored).
const char* StateName(State state);
bool ParseState(const std::string& text, State& state);

// The outcome of the whole run as the journal shows it: the record's conclusion (Conclusion.h)
// with the reason there is none when the run did not end normally.
enum class Overall : std::uint8_t {
  InProgress,
  Passed,        // the meter is fit
  Failed,        // the meter is unfit
  Cancelled,     // cancelled by the operator: no conclusion
  Interrupted,   // never completed, or a chosen stage never finished: no conclusion
  NoConclusion,  // completed, but not everything a conclusion needs was measured
};
const char* OverallName(Overall overall);  // as stored: "passed", ..., "no-conclusion"
// "пройдена", "не пройдена", "отменена", "прервана", "без заключения", "идёт".
const char* OverallText(Overall overall);
bool ParseOverall(const std::string& text, Overall& overall);
struct Record;
// The journal's outcome of a record, from its finding (FindingOf): "пройдена" only for a fit
// meter.
Overall OverallOf(const Record& record);
Overall OverallOf(State state, const verification::VerificationRecord& result);
// "пройден", "не пройден", "коррекция", "—".
const char* VerdictText(verification::Verdict verdict);
// Why the meter's data were not read, as the documents say it: "ответ прибора не получен",
// "ответ прибора искажён"; for a readout without a fault (or none made), "связь с прибором не
// установлена".
const char* NotReadText(const verification::VerificationRecord& result);

// Where and by what the run was made.
struct RunPlace {
  std::string device_path;      // the port's device, or the simulated meter
  std::string program_version;  // zrpov's version
  std::string host;             // the bench's host name
  std::string process;          // the writing process: "<boot id>:<pid>:<start time>"
  std::string user;             // the system user the program ran as
  bool operator==(const RunPlace&) const = default;
};

// A second person's sign-off of a finished record, kept as a version of its own.
struct Approval {
  std::string name;  // who approved, as they gave their name
  std::string user;  // the system user who approved
  Stamp at;
  bool operator==(const Approval&) const = default;
};

struct Record {
  std::int64_t id = 0;  // 0 until stored
  std::string uid;      // unique across databases and spools
  int version = 1;
  std::optional<std::int64_t> previous_id;  // the version this one replaces
  std::optional<std::int64_t> next_id;      // the version that replaced this one (read only)
  std::string reason;                       // why this version was made; empty for the first
  State state = State::InProgress;
  Stamp started;
  std::optional<Stamp> ended;
  RunPlace place;
  LabData lab;
  verification::VerificationRecord result;
  // Given by the database when the run is finished (a pattern of the settings, a counter per
  // year) and kept by every later version; empty while in progress, and for records finished
  // before the database gave numbers.
  std::string protocol_number;
  // SHA-256 (64 hex digits) of this version's stored content chained to the version stored
  // before it in the same database; empty while in progress. Read only: the store computes it.
  std::string hash;
  std::optional<Approval> approval;  // the sign-off, once a version records one

  Overall overall() const { return OverallOf(*this); }
  // The meter's serial number; none unless its data were read and the link check passed.
  std::optional<std::uint32_t> Serial() const;
};

// Whether the record's documents (protocol, registry upload, spreadsheet) say the verification
// was interrupted ("прервана") and conclude nothing about the meter: its run never completed, or
// it completed with a chosen stage unfinished, as the journal shows it. A run in progress has no
// documents at all: there is nothing to conclude yet.
bool DocumentsInterrupted(const Record& record);

}  // namespace records
