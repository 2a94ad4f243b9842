// SPDX-License-Identifier: GPL-3.0-or-later
// The database schema and its migrations, the same tables for SQLite and PostgreSQL.
//
// Version 1: zrpov_schema (one row: the version) and zrpov_records, one row per record, with
//   the columns the journal filters and shows, and the laboratory data and the session's
//   results as JSON text; triggers refuse to change a finished row or to delete any row.
// Version 2: versions of a record: previous_id (the version replaced; unique, so a record is
//   replaced at most once), version, reason, and the overall verdict filled in for every record
//   that version 1 stored.
// Version 3: the overall verdict becomes the record's conclusion ("no-conclusion" for a run that
//   left a check out or a correction unmeasured), filled in again for every row.
// Version 4: owner_key, the owner's name as the journal searches it (OwnerKey), filled in for
//   every row from its laboratory data.
//
// A migration never drops a record: each step runs in one transaction with the version bump.
#pragma once

#include <string>
#include <vector>

#include "records/store/Location.h"

namespace records {

inline constexpr int kSchemaVersion = 5;

// What takes a database of version `to - 1` to version `to` (1..kSchemaVersion), without the
// version bump: statements, then (when asked) the overall verdict of every row computed from
// its stored results and the owner's search key from its laboratory data, then more statements.
struct Migration {
  std::vector<std::string> before;
  bool fill_overall = false;
  bool fill_owner = false;  // owner_key from each row's laboratory data
  bool fill_chain = false;  // every finished row chained, in id order
  std::vector<std::string> after;
};
Migration MigrationTo(Location::Kind kind, int to);

}  // namespace records
