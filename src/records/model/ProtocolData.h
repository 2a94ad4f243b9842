// SPDX-License-Identifier: GPL-3.0-or-later
// What a protocol needs beyond the run's results: the record's identity, when and where the run
// took place, and the laboratory's data. The record store fills it from a stored record; the
// documents (protocol, registry export, spreadsheet) read it. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verification/VerificationRecord.h"

namespace records {

// A moment of the wall clock as the bench saw it.
struct WallTime {
  std::int64_t utc_ms = 0;    // milliseconds since 1970-01-01 00:00 UTC
  std::int32_t offset_s = 0;  // the local offset at that moment, seconds east of UTC
  bool operator==(const WallTime&) const = default;
};

// Первичная (new production) or периодическая (a meter in service); Unset when not entered.
enum class ProtocolKind : std::uint8_t { Unset, Primary, Periodic };

// How the record ended. A record whose program ended during the run (killed, power lost) is
// interrupted: its protocol says so and concludes nothing about the meter.
enum class ProtocolState : std::uint8_t { Completed, Interrupted };

struct ProtocolData {
  std::int64_t record_id = 0;
  std::string protocol_number;  // the laboratory's number; empty: the record id stands for it
  WallTime started;
  std::optional<WallTime> ended;  // none for an interrupted run
  ProtocolState state = ProtocolState::Completed;

  std::string organisation;  // the laboratory that verifies
  std::string verifier;      // full name of the person who verified
  std::string owner;         // owner of the meter
  ProtocolKind kind = ProtocolKind::Unset;
  std::string methodology;         // title of the verification procedure
  std::vector<std::string> means;  // reference means, one per entry
  std::optional<double> temperature_c, pressure_kpa, humidity_percent;  // unset: not measured

  std::string program_version;  // zrpov's version that made the run
  std::string host;             // the bench's host name

  bool operator==(const ProtocolData&) const = default;
};

// One record as the documents take it.
struct DocumentInput {
  verification::VerificationRecord result;
  ProtocolData data;
};

}  // namespace records
