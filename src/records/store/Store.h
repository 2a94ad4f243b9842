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
#include <utility>
#include <vector>

#include "records/model/Record.h"
#include "records/store/Chain.h"
#include "records/store/Location.h"

namespace records {

inline constexpr int kBusyTimeoutMs = 10000;
inline constexpr int kConnectTimeoutS = 5;

// Which records the journal shows: current versions (not replaced by a later one) whose run
// started on a local date in [from, to] ("YYYY-MM-DD", inclusive; empty: open) of a serial number.
// What the journal looks for. Every part given must hold.
struct Filter {
  std::optional<std::uint32_t> serial;  // exactly this serial number
  std::string from, to;                 // local dates "YYYY-MM-DD", both days included
  std::string serial_part;  // digits found in the serial number as the journal shows it (8 digits)
  std::string owner;        // found in the owner's name, whatever the letters' case
  // The conclusion: "passed" (пригоден), "failed" (не пригоден) or "none" (без заключения: also
  // cancelled and interrupted runs); empty for any, runs in progress included.
  std::string conclusion;
};

// The owner's name as the journal searches it: case folded, blanks made single.
std::string OwnerKey(const std::string& owner);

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
  // The run's end, when it reaches a record that was marked interrupted meanwhile.
  std::optional<State> state;
  std::optional<Stamp> ended;
  std::optional<Approval> approval;  // the sign-off this version records
};

// Why a version was made: the end of a run reached its record after another program had marked
// it interrupted ("прервана").
inline constexpr const char* kLateEndReason =
    "окончание поверки дошло до базы после отметки «прервана»";

// How a store is opened.
struct OpenMode {
  // Only a database that is there already, with the tables of records: no file, folder or
  // table is made. For the commands that only read (list, show, the documents).
  bool existing_only = false;
  // Marks this host's runs in progress whose process is gone as interrupted, once the schema is
  // up to date. The recorder does that itself once its spool is written: an end waiting there
  // goes first.
  bool judge_open_runs = true;
  // How the database numbers the protocols of the runs this store finishes (Chain.h).
  std::string number_pattern = kDefaultNumberPattern;
};

// What walking the chain of a database found.
struct ChainCheck {
  enum class Problem {
    None,
    Changed,    // `record` no longer matches its hash: changed after it was stored
    Missing,    // versions were removed before `record` (or after it, at the chain's end)
    Unchained,  // `record` is finished but has no place in the chain: finished outside zrpov
  };
  Problem problem = Problem::None;
  std::int64_t record = 0;   // the first record found wrong (its id)
  std::int64_t checked = 0;  // versions whose hash was checked
  int problems = 0;          // how many were found in all
  bool ok() const { return problem == Problem::None; }
  // The first problem in one line naming the record: in English for the command line, in
  // Russian for the journal. Empty when none was found.
  std::string text, russian;
};

class Store {
 public:
  // Connects, creates the SQLite file and its folder when missing (unless `mode` says
  // existing_only), gives SQLite's -wal and -shm files back the write permission of the
  // database file, turns on WAL and the busy time-out, migrates the schema to kSchemaVersion,
  // and (unless `mode` says otherwise) marks records in progress whose process on this host is
  // gone as interrupted. Null with a one-line `error` when the database cannot be reached, is
  // not one of ours, or has a newer schema than this program knows.
  static std::unique_ptr<Store> Open(const Location& location, std::string& error,
                                     OpenMode mode = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const Location& location() const { return location_; }

  // Stores the first version of a record: inserts it when its uid is new; while it is stored in
  // progress, completes it (`record.state` is not in progress) or takes its results so far;
  // when another program marked it interrupted before its end arrived, the end makes a new
  // version (kLateEndReason; once, however often it arrives); otherwise changes nothing. Sets
  // `record.id` (of that new version, when one was made). False with `error` on database
  // trouble.
  bool Put(Record& record, std::string& error);
  // Put() for each record in one transaction: all are stored, or none (an import).
  bool PutAll(std::vector<Record>& records, std::string& error);

  // Makes a new version of the record `uid` (or of the latest version that replaced it), which
  // must be finished. Returns the new version's id; the same id again for a change whose uid is
  // stored already. Nothing with `error` on trouble or when the record is missing or in
  // progress. May run inside PutAll's transaction.
  std::optional<std::int64_t> AddVersion(const std::string& uid, const Change& change,
                                         std::string& error);

  // Signs off the current version of record `id` (any version of it): a new version with
  // `approval`, reason "утверждена". Nothing with `error` when the record is missing, in
  // progress, or approved already, or on trouble.
  std::optional<std::int64_t> Approve(std::int64_t id, const Approval& approval,
                                      std::string& error);

  // Names the later run `later` on the same meter as the measurement after the correction that
  // run `id` wrote: a new version of `id` whose zero-time result after the correction is a copy
  // of the later run's (and that names it). Refused, with `error`, unless `id` wrote a correction
  // it never measured again and `later` is a finished run of the same serial number, started
  // after it, with its own zero-time error evaluated and no correction written.
  std::optional<std::int64_t> NameRemeasurement(std::int64_t id, std::int64_t later,
                                                std::string& error);

  // Walks the whole chain, oldest first, and checks every finished version against its hash.
  // Reads every record once (about a second for 100,000 of them). False with `error` on
  // database trouble; otherwise `check` says what was found.
  bool Verify(ChainCheck& check, std::string& error);

  // Marks this host's records in progress whose process `running` says is gone as interrupted.
  // Returns how many; -1 with `error` on trouble.
  int MarkInterrupted(const std::function<bool(const std::string& process)>& running,
                      std::string& error);

  // A record by id (any version), with next_id filled in; nothing when there is none (`error`
  // empty) or on trouble (`error` set). `damaged` (when given) tells a record that is there but
  // whose stored data cannot be read from trouble with the database.
  std::optional<Record> Get(std::int64_t id, std::string& error, bool* damaged = nullptr);
  std::optional<Record> GetByUid(const std::string& uid, std::string& error);

  // Current versions matching `filter`, newest first, after `after`, at most `limit` of them.
  bool List(const Filter& filter, const std::optional<Cursor>& after, int limit,
            std::vector<Summary>& out, std::string& error);
  // How many current versions match `filter`; -1 with `error` on trouble.
  std::int64_t Count(const Filter& filter, std::string& error);

 private:
  class Db;
  explicit Store(const Location& location);
  bool Migrate(bool create, std::string& error);
  // Finishes version `id` inside the caller's transaction: `finish` (column, value) over its
  // stored columns, a protocol number when it is a first version without one (`number`), its
  // place and hash in the chain. With `in_progress_only`, only a row still in progress.
  struct Finish {
    std::vector<std::pair<const char*, QVariant>> values;
    bool number = true;
    bool in_progress_only = true;
  };
  bool Seal(std::int64_t id, const Finish& finish, std::string& error);
  bool PutLocked(Record& record, std::string& error);
  bool VerifyInSnapshot(ChainCheck& check, std::string& error);
  std::optional<std::int64_t> AddVersionLocked(const std::string& uid, const Change& change,
                                               std::string& error);

  std::string number_pattern_ = kDefaultNumberPattern;

  Location location_;
  std::unique_ptr<Db> db_;
};

}  // namespace records
