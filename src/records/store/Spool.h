// SPDX-License-Identifier: GPL-3.0-or-later
// Records that could not reach their database wait here, one file per write, until it can be
// reached again: <data folder>/spool/<database>/<sequence>.json, where <database> names the
// location (a hash of its description, whose SQLite path is absolute), so that each record goes
// to the database it was meant for. A file counts only once it is written whole: written to a
// temporary name, synced, renamed, and the folder synced; a write that fails at any step (a
// full disk) leaves nothing behind and is reported.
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

// A file of the spool as read.
struct PendingWrite {
  std::string path;
  std::optional<SpooledWrite> write;  // none: the file cannot be read
  std::string problem;                // why not (for a file that cannot be read)
};

class Spool {
 public:
  // The spool of `location` under `data_folder` (DataFolder()).
  Spool(const std::string& data_folder, const Location& location);

  const std::string& Folder() const { return folder_; }

  // Keeps `write` for later. False with `error` when it cannot be kept whole (then it is lost,
  // and the caller must say so); nothing is left in the spool then.
  bool Keep(const SpooledWrite& write, std::string& error);

  // The files that wait, oldest first, each read (or why it cannot be).
  std::vector<PendingWrite> Pending() const;
  // How many writes wait (files that cannot be read included), without reading them.
  int Count() const;

  // Writes every pending write through `store` in order and removes each one written; stops at
  // the first that the database refuses. A file that cannot be read is set aside (renamed to
  // <name>.unreadable, where it no longer counts) and told through `unreadable` ("path: why"),
  // never skipped in silence. Returns how many were written; `error` is the failure.
  int Replay(Store& store, std::string& error,
             const std::function<void(const std::string&)>& unreadable);

  // Removes one pending file by its path.
  static void Remove(const std::string& path);

 private:
  std::string folder_;
};

}  // namespace records
