// SPDX-License-Identifier: GPL-3.0-or-later
// The record store: one connection (Qt SQL) to the SQLite file or the PostgreSQL database of a
// Location, with the schema brought up to date on open.
//
// Records are never changed in place: a record is inserted when its run starts (in progress) and
// completed once, when the run ends (or marked interrupted when its program is gone); a change
// after that is a new version that points to the one it replaces, which stays as it was. Every
// write is keyed by the record's uid, so writing the same thing again (a spool replayed after a
// failure) stores nothing twice.
//
// Threads: a store is used only on the thread that opened it (Qt SQL's rule), and a
// QCoreApplication must exist (Qt loads the database drivers through it). Every call blocks for
// its statements: SQLite waits up to kBusyTimeoutMs for another writer; PostgreSQL waits for the
// network, up to kConnectTimeoutS for the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/model/Record.h"
#include "records/store/Location.h"

namespace records {

inline constexpr int kBusyTimeoutMs = 10000;
inline constexpr int kConnectTimeoutS = 5;

// Which records the journal shows: current versions (not replaced by a later one) whose run
// started on a local date in [from, to] ("YYYY-MM-DD", inclusive; empty: open) of a serial number.
struct Filter {
  std::optional<std::uint32_t> serial;
  std::string from, to;
};

// One line of the journal.
struct Summary {
  std::int64_t id = 0;
  int version = 1;
  Stamp started;
  std::optional<std::uint32_t> serial;
  verification::Verdict link{}, zero{}, time{};
  Overall overall = Overall::InProgress;
  bool operator==(const Summary&) const = default;
};

// Where a page of the journal continues: after this line (newest first).
struct Cursor {
  std::int64_t started_utc_ms = 0;
  std::int64_t id = 0;
};

// A change that makes a new version: the new laboratory data and/or the new results; the rest
// is copied from the version it replaces.
struct Change {
  std::string uid;  // the new version's
  std::string reason;
  std::optional<LabData> lab;
  std::optional<verification::VerificationRecord> result;
};

class Store {
 public:
  // Connects, creates the SQLite file and its folder when missing, turns on WAL and the busy
  // time-out, migrates the schema to kSchemaVersion, and marks records in progress whose
  // process on this host is gone as interrupted. Null with a one-line `error` when the database
  // cannot be reached, is not one of ours, or has a newer schema than this program knows.
  static std::unique_ptr<Store> Open(const Location& location, std::string& error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const Location& location() const { return location_; }

  // Stores the first version of a record: inserts it when its uid is new; completes it when it
  // is stored in progress and `record.state` is not; while both are in progress, takes the
  // results of a record whose meter's data were read (serial number, link verdict); otherwise
  // changes nothing. Sets `record.id`. False with `error` on database trouble.
  bool Put(Record& record, std::string& error);
  // Put() for each record in one transaction: all are stored, or none (an import).
  bool PutAll(std::vector<Record>& records, std::string& error);

  // Makes a new version of the record `uid` (or of the latest version that replaced it), which
  // must be finished. Returns the new version's id; the same id again for a change whose uid is
  // stored already. Nothing with `error` on trouble or when the record is missing or in
  // progress.
  std::optional<std::int64_t> AddVersion(const std::string& uid, const Change& change,
                                         std::string& error);

  // Marks this host's records in progress whose process `running` says is gone as interrupted.
  // Returns how many; -1 with `error` on trouble.
  int MarkInterrupted(const std::function<bool(const std::string& process)>& running,
                      std::string& error);

  // A record by id (any version), with next_id filled in; nothing when there is none (`error`
  // empty) or on trouble (`error` set).
  std::optional<Record> Get(std::int64_t id, std::string& error);
  std::optional<Record> GetByUid(const std::string& uid, std::string& error);

  // Current versions matching `filter`, newest first, after `after`, at most `limit` of them.
  bool List(const Filter& filter, const std::optional<Cursor>& after, int limit,
            std::vector<Summary>& out, std::string& error);
  // How many current versions match `filter`; -1 with `error` on trouble.
  std::int64_t Count(const Filter& filter, std::string& error);

 private:
  class Db;
  explicit Store(const Location& location);
  bool Migrate(std::string& error);

  Location location_;
  std::unique_ptr<Db> db_;
};

}  // namespace records
