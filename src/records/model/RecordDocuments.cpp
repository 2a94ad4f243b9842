// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/model/RecordDocuments.h"

namespace records {

namespace {

// Maps a stored record to the input its documents are made from, and converts the kind of
// verification between the two enumerations in both directions. DocumentInputOf takes the outcome
// once, uses it to decide whether there is a document at all and how its state reads, then copies
// values out of the record. The result holds its own copies and does not refer back to the record.
WallTime ToWallTime(const Stamp& s) {
  return {s.utc_ms, s.offset_s};
}

}  // namespace

ProtocolKind ProtocolKindOf(VerificationKind kind) {
  switch (kind) {
    case VerificationKind::Primary:
      return ProtocolKind::Primary;
    case VerificationKind::Periodic:
      return ProtocolKind::Periodic;
    case VerificationKind::Unset:
      break;
  }
  return ProtocolKind::Unset;
}

VerificationKind VerificationKindOf(ProtocolKind kind) {
  switch (kind) {
    case ProtocolKind::Primary:
      return VerificationKind::Primary;
    case ProtocolKind::Periodic:
      return VerificationKind::Periodic;
    case ProtocolKind::Unset:
      break;
  }
  return VerificationKind::Unset;
}

std::optional<DocumentInput> DocumentInputOf(const Record& r) {
  const Overall overall = r.overall();
  if (overall == Overall::InProgress) return std::nullopt;
  DocumentInput in;
  in.result = r.result;
  ProtocolData& d = in.data;
  d.record_id = r.id;
  d.started = ToWallTime(r.started);
  if (r.ended) d.ended = ToWallTime(*r.ended);
  // ProtocolState has just two values, so passed, failed, cancelled and no-conclusion runs all map
  // to Completed.
  d.state = overall == Overall::Interrupted ? ProtocolState::Interrupted : ProtocolState::Completed;
  d.organisation = r.lab.organisation;
  d.verifier = r.lab.verifier;
  d.owner = r.lab.owner;
  d.kind = ProtocolKindOf(r.lab.kind);
  d.methodology = r.lab.methodology;
  d.means = r.lab.means;
  d.temperature_c = r.lab.conditions.temperature_c;
  d.pressure_kpa = r.lab.conditions.pressure_kpa;
  d.humidity_percent = r.lab.conditions.humidity_percent;
  d.program_version = r.place.program_version;
  d.host = r.place.host;
  return in;
}

}  // namespace records
