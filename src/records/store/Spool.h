// SPDX-License-Identifier: GPL-3.0-or-later
// Records that could not reach their database wait here, one file per write, until it can be
// reached again: <data folder>/spool/<database>/<sequence>.json, where <database> names the
// location (a hash of its description), so that each record goes to the database it was meant
// for. A file is written whole (a temporary file, synced, then renamed) before it counts.
//
// Threads: a Spool on one thread at a time; several may keep writes in one folder at once (the
// recorders of a bench's meters, other programs). Blocks for file I/O only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/model/Record.h"
#include "records/store/Location.h"
#include "records/store/Store.h"

namespace records {

// One write: the first version of a record (as far as it went), or a change making a new one.
struct SpooledWrite {
  Record record;                 // Put: the record
  std::optional<Change> change;  // AddVersion: of record.uid, with this change
};

class Spool {
 public:
  // The spool of `location` under `data_folder` (DataFolder()).
  Spool(const std::string& data_folder, const Location& location);

  const std::string& Folder() const { return folder_; }

  // Keeps `write` for later. False with `error` when it cannot be saved (then it is lost, and
  // the caller must say so).
  bool Keep(const SpooledWrite& write, std::string& error);

  // The writes kept, oldest first (unreadable files are skipped).
  std::vector<std::pair<std::string, SpooledWrite>> Pending() const;

  // Writes every pending write through `store` in order and removes each one written; stops at
  // the first that fails. Returns how many were written; `error` is the failure.
  int Replay(Store& store, std::string& error);

  // Removes one pending file by its path.
  static void Remove(const std::string& path);

 private:
  std::string folder_;
};

}  // namespace records
