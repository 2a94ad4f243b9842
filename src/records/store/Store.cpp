// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>

#include "records/store/Chain.h"
#include "records/store/Process.h"
#include "records/store/RecordJson.h"
#include "records/store/Schema.h"
#include "records/store/StoreDb.h"

namespace records {

using namespace store_detail;

namespace {

// RowValues returns its values in exactly this order, so a column added here needs its value at
// the same place there. The columns chain_seq and hash are absent because Seal alone fills them.
constexpr const char* kColumns =
    "uid, state, started_local, started_utc_ms, started_offset, ended_local, ended_utc_ms, "
    "ended_offset, serial, link, zero, time, cancelled, port, device_path, program_version, "
    "host, process, lab, result, previous_id, version, reason, overall, owner_key, os_user, "
    "approval, protocol_number";

// The columns of a record as stored, in kColumns order.
std::vector<QVariant> RowValues(const Record& r, const std::optional<std::int64_t>& previous) {
  // `previous` is the row id of the version this one follows, and null marks a first version,
  // which Seal checks before it gives a protocol number.
  const std::optional<std::uint32_t> serial = r.Serial();
  return {Text(r.uid),
          Text(StateName(r.state)),
          Text(r.started.Local()),
          Int(r.started.utc_ms),
          Int(r.started.offset_s),
          r.ended ? Text(r.ended->Local()) : NullText(),
          r.ended ? Int(r.ended->utc_ms) : NullInt(),
          r.ended ? Int(r.ended->offset_s) : NullInt(),
          serial ? Int(*serial) : NullInt(),
          Text(verification::VerdictName(r.result.link)),
          Text(verification::VerdictName(r.result.zero.verdict)),
          Text(verification::VerdictName(r.result.time.verdict)),
          Int(r.result.cancelled ? 1 : 0),
          Int(r.result.port),
          Text(r.place.device_path),
          Text(r.place.program_version),
          Text(r.place.host),
          Text(r.place.process),
          Text(LabToJson(r.lab)),
          Text(ResultToJson(r.result)),
          previous ? Int(*previous) : NullInt(),
          Int(r.version),
          Text(r.reason),
          Text(OverallName(r.overall())),
          Text(OwnerKey(r.lab.owner)),
          Text(r.place.user),
          Text(ApprovalToJson(r.approval)),
          r.protocol_number.empty() ? NullText() : Text(r.protocol_number)};
}

// The columns a run's end sets, over the row stored at its start.
std::vector<std::pair<const char*, QVariant>> EndValues(const Record& r) {
  // Seal looks each name up among the sealed columns and also puts it into its UPDATE, so a name
  // here must be both a sealed column and a column of zrpov_records. The start, place and
  // laboratory data stay as they were inserted.
  const std::optional<std::uint32_t> serial = r.Serial();
  return {{"state", Text(StateName(r.state))},
          {"ended_local", r.ended ? Text(r.ended->Local()) : NullText()},
          {"ended_utc_ms", r.ended ? Int(r.ended->utc_ms) : NullInt()},
          {"ended_offset", r.ended ? Int(r.ended->offset_s) : NullInt()},
          {"serial", serial ? Int(*serial) : NullInt()},
          {"link", Text(verification::VerdictName(r.result.link))},
          {"zero", Text(verification::VerdictName(r.result.zero.verdict))},
          {"time", Text(verification::VerdictName(r.result.time.verdict))},
          {"cancelled", Int(r.result.cancelled ? 1 : 0)},
          {"result", Text(ResultToJson(r.result))},
          {"overall", Text(OverallName(r.overall()))}};
}

// `r` as it is stored at its start: in progress, without an end. A finished record is stored
// in progress and finished at once (Seal), in one transaction, so that every finished row
// passes the same way into the chain.
Record AsStarted(Record r) {
  // Only the state and the end are taken back; the results stay in the row, and EndValues writes
  // them again when it is sealed.
  r.state = State::InProgress;
  r.ended.reset();
  return r;
}

// The year of a run's local start date ("2026-..." → 2026).
int StartYear(const QVariant& started_local) {
  // The local date decides: a run started at 00:30 on 1 January at UTC+3 counts to the new year,
  // though it is still 31 December in UTC. Text that does not begin with a number gives 0.
  return started_local.toString().left(4).toInt();
}

// SQLite makes its -wal and -shm files with the permissions of the database file. Made while
// the file was read-only, they stay read-only after it is writable again, and every write
// fails ("attempt to write a readonly database") until they are mended by hand: a side file of
// ours that lacks a write permission the database file has gets the database file's.
void RestoreSideFilePermissions(const std::string& path) {
  struct stat db {};
  if (::stat(path.c_str(), &db) != 0 || !S_ISREG(db.st_mode)) return;
  // Only the write bits are compared. With a database file of mode 0644 and a side file of 0444,
  // `writable` is 0200 and the side file becomes 0644.
  const mode_t writable = db.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
  // A database file without any write permission is read-only on purpose or by its medium, and its
  // side files are left alone.
  if (writable == 0) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string side = path + suffix;
    struct stat st {};
    // A missing side file is normal, and one of another user is skipped, since changing a mode
    // takes the file's owner.
    if (::stat(side.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    if ((st.st_mode & writable) != writable) ::chmod(side.c_str(), (st.st_mode | writable) & 07777);
  }
}

}  // namespace

Store::Store(const Location& location) : location_(location) {}

// Defined here, where Db is a complete type, as destroying the pointer to it requires.
Store::~Store() = default;

// Checks what can be checked without a connection, then connects, brings the schema up to date and
// last looks for runs that were cut off. Each failure returns null with `error` set, and the
// half-made store is released on the way out.
std::unique_ptr<Store> Store::Open(const Location& location, std::string& error, OpenMode mode) {
  // Qt loads its SQL drivers as plugins, which needs an application object; checking first gives a
  // clear message instead of a missing driver.
  if (QCoreApplication::instance() == nullptr) {
    error = "records: no application object to load the database driver";
    return nullptr;
  }
  const bool postgres = location.kind == Location::Kind::PostgreSQL;
  const QString driver = postgres ? "QPSQL" : "QSQLITE";
  if (!QSqlDatabase::isDriverAvailable(driver)) {
    error = "the Qt SQL driver " + driver.toStdString() + " is missing (install " +
            (postgres ? "libqt6sql6-psql" : "libqt6sql6-sqlite") + ")";
    return nullptr;
  }
  if (!postgres) {
    if (location.path.empty()) {
      error = "no folder for the records: neither XDG_DATA_HOME nor HOME is set";
      return nullptr;
    }
    std::error_code ec;
    // Tested before the connection is opened, because SQLite creates an empty database for a path
    // that does not exist, and a caller that only wants to read must not leave one behind.
    if (mode.existing_only) {
      const auto status = std::filesystem::status(location.path, ec);
      if (!std::filesystem::exists(status)) {
        error = "no records database " + location.Describe() + " (no run was recorded there)";
        return nullptr;
      }
      if (!std::filesystem::is_regular_file(status)) {
        error = location.Describe() + " is not a records database (not a regular file)";
        return nullptr;
      }
    }
    // Another program or recorder may make the folder at the same moment: what counts is
    // that it is there afterwards.
    const std::filesystem::path parent = std::filesystem::path(location.path).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent)) {
      std::filesystem::create_directories(parent, ec);
      if (!std::filesystem::is_directory(parent)) {
        error = "cannot create the folder " + parent.string() + ": " +
                (ec ? ec.message() : std::string("it is not a folder"));
        return nullptr;
      }
    }
    // Done before the connection opens, so that SQLite already finds its side files writable.
    RestoreSideFilePermissions(location.path);
  }

  std::unique_ptr<Store> store(new Store(location));
  // An unusable pattern does not stop the database from opening; numbers are then given by the
  // default pattern.
  store->number_pattern_ = NumberPatternProblem(mode.number_pattern).empty()
                               ? mode.number_pattern
                               : kDefaultNumberPattern;
  store->db_ = std::make_unique<Db>(driver, postgres);
  QSqlDatabase db = store->db_->Handle();
  if (postgres) {
    db.setHostName(QString::fromStdString(location.host));
    // Port 0 means unset, and the driver then uses its own default.
    if (location.port != 0) db.setPort(location.port);
    db.setUserName(QString::fromStdString(location.user));
    db.setDatabaseName(QString::fromStdString(location.database));
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutS));
  } else {
    db.setDatabaseName(QString::fromStdString(location.path));
    // A second writer waits up to this many milliseconds for the lock instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  }
  if (!db.open()) {
    error = "cannot open the records database " + location.Describe() + ": " +
            db.lastError().text().simplified().toStdString();
    return nullptr;
  }
  std::string ignored;
  if (!postgres) {
    // WAL lets readers go on while one program writes; a read-only file stays as it is, and so
    // does a file that is only read (every database of ours is in WAL mode already).
    if (!mode.existing_only) store->db_->Run("PRAGMA journal_mode=WAL", ignored);
    // SQLite keeps this setting per connection and ignores a change to it inside a transaction, so
    // it comes before Migrate.
    store->db_->Run("PRAGMA foreign_keys=ON", ignored);
  }
  if (!store->Migrate(!mode.existing_only, error)) {
    error = "records database " + location.Describe() + ": " + error;
    return nullptr;
  }
  // A read-only database still reads; its runs in progress are left as they are.
  if (mode.judge_open_runs) store->MarkInterrupted(ProcessRunning, ignored);
  return store;
}

// Brings the tables from the version found to kSchemaVersion in a single transaction, so that a
// failure at any step leaves the database at the version it had. `create` decides only whether a
// database without tables may be set up; an older schema is migrated either way.
bool Store::Migrate(bool create, std::string& error) {
  // Version 0 stands for a database without the table zrpov_schema. On PostgreSQL only the schemas
  // of the search path are looked at, so a table of that name elsewhere does not count.
  auto read_version = [&](int& version) {
    QSqlQuery q;
    const char* exists =
        db_->postgres
            ? "SELECT 1 FROM pg_catalog.pg_tables WHERE tablename = 'zrpov_schema' "
              "AND schemaname = ANY (current_schemas(false))"
            : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'zrpov_schema'";
    if (!db_->Run(q, exists, {}, error)) return false;
    version = 0;
    if (!q.next()) return true;
    if (!db_->Run(q, "SELECT version FROM zrpov_schema", {}, error)) return false;
    // An existing table without a row is an error and not version 0, which would run the creating
    // steps over tables that are already there.
    if (!q.next()) return error = "the table zrpov_schema is empty", false;
    version = q.value(0).toInt();
    return true;
  };
  int version = 0;
  if (!read_version(version)) return false;
  auto newer = [&] {
    error = "its schema version " + std::to_string(version) + " is newer than this program's (" +
            std::to_string(kSchemaVersion) + "): use a newer zrpov";
    return false;
  };
  // The usual case ends here, without opening a transaction or taking a lock.
  if (version == kSchemaVersion) return true;
  if (version > kSchemaVersion) return newer();
  if (version == 0 && !create) return error = "it holds no records (no zrpov tables)", false;

  // Another program may be migrating the same database: one at a time, each looks again.
  if (!db_->Begin(error)) return false;
  QSqlQuery q;
  // This lock needs no release of its own: PostgreSQL drops it when the transaction commits or
  // rolls back.
  if (db_->postgres && !db_->Run(q, "SELECT pg_advisory_xact_lock(7340001)", {}, error))
    return db_->Rollback(), false;
  // The version read before the lock may be out of date. If another program has finished the
  // migration meanwhile, the loop below runs no step and an empty transaction is committed.
  if (!read_version(version)) return db_->Rollback(), false;
  if (version > kSchemaVersion) return db_->Rollback(), newer();
  // One step for each version: from 2 to a target of 5 it runs the steps to 3, 4 and 5. In each
  // step the `before` statements precede the fills and the `after` statements follow them.
  for (int to = version + 1; to <= kSchemaVersion; ++to) {
    const Migration m = MigrationTo(location_.kind, to);
    for (const std::string& s : m.before)
      if (!db_->Run(s, error)) return db_->Rollback(), false;
    if (m.fill_overall) {
      // All values are gathered before the first UPDATE, because `q` is used again for the updates
      // and would lose the rows still to be read.
      std::vector<std::pair<qlonglong, std::string>> overall;
      if (!db_->Run(q, "SELECT id, state, result FROM zrpov_records", {}, error))
        return db_->Rollback(), false;
      while (q.next()) {
        State state{};
        verification::VerificationRecord result;
        // One record that cannot be parsed stops the whole migration, rather than leaving a row
        // with a value that does not fit it.
        if (!ParseState(Str(q.value(1)), state) || !ResultFromJson(Str(q.value(2)), result)) {
          error = "record " + Str(q.value(0)) + " cannot be read";
          return db_->Rollback(), false;
        }
        overall.emplace_back(q.value(0).toLongLong(), OverallName(OverallOf(state, result)));
      }
      for (const auto& [id, name] : overall)
        if (!db_->Run(q, "UPDATE zrpov_records SET overall = ? WHERE id = ?", {Text(name), Int(id)},
                      error))
          return db_->Rollback(), false;
    }
    // The key is computed by the same OwnerKey that RowValues uses, so that old and new rows of
    // one owner compare equal.
    if (m.fill_owner) {
      std::vector<std::pair<qlonglong, std::string>> owners;
      if (!db_->Run(q, "SELECT id, lab FROM zrpov_records", {}, error))
        return db_->Rollback(), false;
      while (q.next()) {
        LabData lab;
        if (!LabFromJson(Str(q.value(1)), lab)) {
          error = "record " + Str(q.value(0)) + " cannot be read";
          return db_->Rollback(), false;
        }
        owners.emplace_back(q.value(0).toLongLong(), OwnerKey(lab.owner));
      }
      for (const auto& [id, key] : owners)
        if (!db_->Run(q, "UPDATE zrpov_records SET owner_key = ? WHERE id = ?",
                      {Text(key), Int(id)}, error))
          return db_->Rollback(), false;
    }
    if (m.fill_chain) {
      // Rows enter the chain in the order of their ids. Runs in progress are left out; they are
      // sealed when they finish.
      std::vector<qlonglong> finished;
      if (!db_->Run(q, "SELECT id FROM zrpov_records WHERE state <> ? ORDER BY id",
                    {Text(StateName(State::InProgress))}, error))
        return db_->Rollback(), false;
      while (q.next()) finished.push_back(q.value(0).toLongLong());
      q = QSqlQuery();
      // These rows are finished already, so Seal's check for a run in progress is turned off. They
      // get no new protocol number and no changed values, only their place in the chain and their
      // hash.
      for (qlonglong id : finished)
        if (!Seal(id, {{}, /*number=*/false, /*in_progress_only=*/false}, error))
          return db_->Rollback(), false;
    }
    for (const std::string& s : m.after)
      if (!db_->Run(s, error)) return db_->Rollback(), false;
    if (!db_->Run(q, "UPDATE zrpov_schema SET version = ?", {to}, error))
      return db_->Rollback(), false;
  }
  // The comma expression rolls back and yields false, so a failed commit does not leave the
  // transaction open.
  return db_->Commit(error) || (db_->Rollback(), false);
}

// Runs PutLocked in a transaction of its own. The record is not const because its `id` is set to
// the row it ended up in.
bool Store::Put(Record& record, std::string& error) {
  if (!db_->Begin(error)) return false;
  if (!PutLocked(record, error)) return db_->Rollback(), false;
  return db_->Commit(error) || (db_->Rollback(), false);
}

// Must run inside a transaction. What happens depends on the row found under the uid: none is
// inserted, one in progress is updated or sealed, one marked interrupted without an end gets a
// next version, and any other stays untouched. That makes a repeated Put harmless.
bool Store::PutLocked(Record& record, std::string& error) {
  QSqlQuery q;
  const char* find = "SELECT id, state, ended_utc_ms FROM zrpov_records WHERE uid = ?";
  if (!db_->Run(q, find, {Text(record.uid)}, error)) return false;
  if (!q.next()) {
    std::vector<QVariant> values = RowValues(AsStarted(record), std::nullopt);
    std::string marks = "?";
    // One placeholder for each value, counted from the list itself: three values would give "?, ?,
    // ?".
    for (std::size_t i = 1; i < values.size(); ++i) marks += ", ?";
    const std::string insert = std::string("INSERT INTO zrpov_records (") + kColumns +
                               ") VALUES (" + marks + ") ON CONFLICT (uid) DO NOTHING RETURNING id";
    if (!db_->Run(q, QString::fromStdString(insert), values, error)) return false;
    if (q.next()) {
      record.id = q.value(0).toLongLong();
      // Releases the INSERT, whose RETURNING row may leave it unfinished; SQLite refuses to commit
      // while a writing statement is still under way.
      q = QSqlQuery();
      // A run in progress stays out of the chain, since its row will still change.
      if (record.state == State::InProgress) return true;
      return Seal(record.id, {EndValues(record)}, error);
    }
    // Written meanwhile by another connection: as if it had been found.
    if (!db_->Run(q, find, {Text(record.uid)}, error)) return false;
    if (!q.next()) return error = "record " + record.uid + " vanished", false;
  }
  record.id = q.value(0).toLongLong();
  State stored{};
  ParseState(Str(q.value(1)), stored);
  const bool ended_stored = !q.value(2).isNull();
  q = QSqlQuery();
  // Marked interrupted by another program (which writes no end) before this end arrived: the
  // end is kept as the record's next version, never dropped. Its uid follows from the record's,
  // so that the same end arriving again makes nothing twice.
  if (stored == State::Interrupted && !ended_stored && record.state != State::InProgress) {
    // For a record with the uid "abc" the version gets "abc/end". If it was added before,
    // AddVersionLocked returns its id and writes nothing.
    Change end;
    end.uid = record.uid + "/end";
    end.reason = kLateEndReason;
    end.result = record.result;
    end.state = record.state;
    end.ended = record.ended;
    const std::optional<std::int64_t> id = AddVersionLocked(record.uid, end, error);
    if (id) record.id = *id;
    return id.has_value();
  }
  // The row is finished already, or the incoming record is only the start of a run marked
  // interrupted meanwhile. Both count as success, so that a spool can drop the file.
  if (stored != State::InProgress) return true;
  const std::optional<std::uint32_t> serial = record.Serial();
  // A run still going: once its meter's data were read, its results so far; the state stays. A
  // start written again (a replayed spool) changes nothing.
  if (record.state == State::InProgress) {
    // Before the meter's data are read there is nothing to add to the row stored at the start.
    if (!record.result.device_read) return true;
    // The state in the WHERE clause keeps a row that was finished meanwhile from being changed
    // outside Seal. An update that then hits no row still returns true.
    return db_->Run(
        q,
        "UPDATE zrpov_records SET serial = ?, link = ?, result = ? "
        "WHERE id = ? AND state = ?",
        {serial ? Int(*serial) : NullInt(), Text(verification::VerdictName(record.result.link)),
         Text(ResultToJson(record.result)), Int(record.id), Text(StateName(State::InProgress))},
        error);
  }
  return Seal(record.id, {EndValues(record)}, error);
}

// Turns a row into a finished link of the chain, and must run inside the caller's transaction. It
// reads the sealed columns, lays the new values over them in memory, gives a protocol number if
// one is due, hashes the result together with the previous hash, and writes row and chain end. On
// false the caller has to roll back, because the year's counter may have moved already.
bool Store::Seal(std::int64_t id, const Finish& finish, std::string& error) {
  const std::vector<SealedColumn>& columns = SealedColumns();
  QSqlQuery q;
  if (!db_->Run(q,
                QString::fromStdString("SELECT " + SealedColumnList(db_->postgres) +
                                       " FROM zrpov_records WHERE id = ?"),
                {Int(id)}, error))
    return false;
  if (!q.next()) return error = "no record " + std::to_string(id), false;
  // Copied out by position, in the order of SealedColumns(), because `q` is needed again for the
  // counter and the chain.
  std::vector<QVariant> row(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) row[i] = q.value(static_cast<int>(i));
  q = QSqlQuery();
  // Keeps a row from being finished twice, which would replace its hash while later links are
  // built on the old one.
  if (finish.in_progress_only &&
      row[SealedIndex("state")].toString() != QLatin1String(StateName(State::InProgress)))
    return error = "record " + std::to_string(id) + " was finished meanwhile", false;
  std::string set;
  std::vector<QVariant> values;
  for (const auto& [name, value] : finish.values) {
    // Each value goes both into the row to be hashed and into the UPDATE; if only one of the two
    // had it, the hash would not match what is stored.
    row[SealedIndex(name)] = value;
    set += std::string(name) + " = ?, ";
    values.push_back(value);
  }
  // The counter of the run's year, taken in this transaction: numbers are never given twice,
  // whichever bench finishes first, and a transaction that fails gives its number back.
  QVariant& number = row[SealedIndex("protocol_number")];
  // Only a first version without a number takes one. A later version keeps the number that
  // AddVersionLocked inserted with its row, so a correction does not use up a new one.
  if (finish.number && number.isNull() && row[SealedIndex("previous_id")].isNull()) {
    const int year = StartYear(row[SealedIndex("started_local")]);
    // The first run of a year inserts the counter at 1; after that the conflict branch counts on,
    // from 41 to 42 for instance. RETURNING hands back the new value in the same statement, so two
    // benches cannot read the same one.
    if (!db_->Run(q,
                  "INSERT INTO zrpov_numbers (year, last_number) VALUES (?, 1) "
                  "ON CONFLICT (year) DO UPDATE SET last_number = zrpov_numbers.last_number + 1 "
                  "RETURNING last_number",
                  {Int(year)}, error) ||
        !q.next())
      return error.empty() ? (error = "no protocol number given", false) : false;
    number = Text(ExpandNumberPattern(number_pattern_, year, q.value(0).toLongLong()));
    q = QSqlQuery();
  }
  // The chain's last link, locked until this transaction ends (SQLite's write lock is taken
  // already): the versions of every bench on one database are chained in one order.
  if (!db_->Run(q,
                db_->postgres ? "SELECT seq, hash FROM zrpov_chain FOR UPDATE"
                              : "SELECT seq, hash FROM zrpov_chain",
                {}, error))
    return false;
  if (!q.next()) return error = "the table zrpov_chain is empty", false;
  // With 17 as the last link this row becomes 18, and the hash of link 17 goes into its own.
  // Changing an earlier row would therefore break the links after it.
  const std::int64_t seq = q.value(0).toLongLong() + 1;
  const std::string previous = Str(q.value(1));
  q = QSqlQuery();
  // Set before the hash is taken, so that the position in the chain is covered by it too.
  row[SealedIndex("chain_seq")] = Int(seq);
  const std::string hash = ChainHash(previous, row);
  // Read as bytes, written back as text (a PostgreSQL text column would take bytes escaped).
  values.push_back(number.isNull() ? NullText() : QVariant(number.toString()));
  // The values follow the placeholders of the UPDATE: those of `finish` first, then number,
  // position and hash, and the row's id last for the WHERE clause.
  values.push_back(Int(seq));
  values.push_back(Text(hash));
  values.push_back(Int(id));
  const std::string update = "UPDATE zrpov_records SET " + set +
                             "protocol_number = ?, chain_seq = ?, hash = ? WHERE id = ?";
  if (!db_->Run(q, QString::fromStdString(update), values, error)) return false;
  // Checked before the chain end moves, so that the chain never points to a link that was not
  // stored.
  if (q.numRowsAffected() != 1) return error = "record " + std::to_string(id) + " vanished", false;
  // The table holds a single row, the end of the chain, hence no WHERE clause. It changes in the
  // same transaction as the record, so both are kept or neither is.
  return db_->Run(q, "UPDATE zrpov_chain SET seq = ?, hash = ?", {Int(seq), Text(hash)}, error);
}

bool Store::PutAll(std::vector<Record>& records, std::string& error) {
  if (!db_->Begin(error)) return false;
  for (Record& r : records)
    if (!Put(r, error)) return db_->Rollback(), false;
  return db_->Commit(error) || (db_->Rollback(), false);
}

// Gives AddVersionLocked a transaction of its own and returns the id of the new row, or of the one
// an earlier call with the same change made.
std::optional<std::int64_t> Store::AddVersion(const std::string& uid, const Change& change,
                                              std::string& error) {
  if (!db_->Begin(error)) return std::nullopt;
  std::optional<std::int64_t> id = AddVersionLocked(uid, change, error);
  if (!id || !db_->Commit(error)) {
    db_->Rollback();
    return std::nullopt;
  }
  return id;
}

// Must run inside a transaction. Adds a row that follows the newest version, whichever version
// `uid` names, so that the versions of a record form one line without branches. Existing versions
// are not modified.
std::optional<std::int64_t> Store::AddVersionLocked(const std::string& uid, const Change& change,
                                                    std::string& error) {
  QSqlQuery q;
  if (!db_->Run(q, "SELECT id FROM zrpov_records WHERE uid = ?", {Text(change.uid)}, error))
    return std::nullopt;
  // The change was written before, for instance by a spool replayed twice: its row is the answer,
  // and no second version is made.
  if (q.next()) return q.value(0).toLongLong();
  const std::string by_uid = std::string(kSelectRecord) + "WHERE r.uid = ?";
  if (!db_->Run(q, QString::fromStdString(by_uid), {Text(uid)}, error)) return std::nullopt;
  if (!q.next()) return error = "no record " + uid, std::nullopt;
  Record head;
  if (!ReadRecord(q, head, error)) return std::nullopt;
  const std::string by_id = std::string(kSelectRecord) + "WHERE r.id = ?";
  // Follows the links to the newest version. With rows 5, 9 and 12 in line and the uid of row 5,
  // `head` ends at 12 and the new row gets 12 as its previous_id.
  while (head.next_id) {
    if (!db_->Run(q, QString::fromStdString(by_id), {Int(*head.next_id)}, error))
      return std::nullopt;
    if (!q.next() || !ReadRecord(q, head, error)) return std::nullopt;
  }
  // A run in progress is not in the chain yet, and its own end is still to be stored in that row.
  if (head.state == State::InProgress)
    return error = "record " + std::to_string(head.id) + " is still in progress", std::nullopt;

  // Starts as a copy of the newest version, so whatever the change leaves unset carries over from
  // it.
  Record next = head;
  next.uid = change.uid;
  next.version = head.version + 1;
  next.reason = change.reason;
  if (change.lab) next.lab = *change.lab;
  if (change.result) next.result = *change.result;
  if (change.state) next.state = *change.state;
  if (change.ended) next.ended = *change.ended;
  if (change.approval) next.approval = *change.approval;
  // Inserted as in progress and finished by Seal just below with the real state and end, the same
  // path a first version takes.
  std::vector<QVariant> values = RowValues(AsStarted(next), head.id);
  std::string marks = "?";
  for (std::size_t i = 1; i < values.size(); ++i) marks += ", ?";
  const std::string insert = std::string("INSERT INTO zrpov_records (") + kColumns + ") VALUES (" +
                             marks + ") RETURNING id";
  if (!db_->Run(q, QString::fromStdString(insert), values, error) || !q.next()) return std::nullopt;
  const std::int64_t id = q.value(0).toLongLong();
  q = QSqlQuery();
  if (!Seal(id, {EndValues(next)}, error)) return std::nullopt;
  return id;
}

// Takes the zero-time error measured by a later run as the measurement after the correction of
// record `id`, and stores it as a new version of that record. Both are judged by their newest
// versions, and the later record itself is not changed.
std::optional<std::int64_t> Store::NameRemeasurement(std::int64_t id, std::int64_t later,
                                                     std::string& error) {
  auto current = [&](std::int64_t of) -> std::optional<Record> {
    std::optional<Record> r = Get(of, error);
    while (r && r->next_id) r = Get(*r->next_id, error);
    // Get gives no record and no error when the id does not exist, so the message is made here.
    if (!r && error.empty()) error = "no record " + std::to_string(of);
    return r;
  };
  const std::optional<Record> record = current(id);
  if (!record) return std::nullopt;
  const std::optional<Record> after = current(later);
  if (!after) return std::nullopt;
  const verification::VerificationRecord& r = record->result;
  const verification::ZeroTimeResult& z = after->result.zero;
  const std::string ids = std::to_string(id), laters = std::to_string(later);
  if (record->state != State::Completed || !r.zero.correction_written)
    return error = "record " + ids + " wrote no zero-time correction", std::nullopt;
  if (r.zero_after)
    return error = "record " + ids + " has its measurement after the correction already",
           std::nullopt;
  // The test for a missing serial number is needed because two empty optionals compare equal, and
  // two runs without one would pass as the same meter.
  if (after->state != State::Completed || !after->Serial() || after->Serial() != record->Serial())
    return error = "record " + laters + " is no finished run of the same meter", std::nullopt;
  // An equal start is refused as well, which also rules out naming a record as its own later run.
  if (after->started.utc_ms <= record->started.utc_ms)
    return error = "record " + laters + " did not start after record " + ids, std::nullopt;
  if (!after->result.zero_stage_chosen || !z.evaluated || z.correction_written)
    return error = "record " + laters +
                   " has no zero-time error measured without a correction of its own",
           std::nullopt;
  Change change;
  // Built from both uids, so that the same pair sent twice at once leads to one version: the
  // second call finds the first one's uid.
  change.uid = record->uid + "/after-" + after->uid;
  change.reason = "погрешность временного нуля после коррекции — по записи № " + laters;
  // A change replaces the result and the laboratory data as a whole, so both are copied from the
  // newest version and only the one field in each is set.
  change.result = r;
  change.result->zero_after = z;
  change.lab = record->lab;
  // Keeps the number the caller gave, the same as in the reason, even if that record has newer
  // versions.
  change.lab->zero_after_record = later;
  return AddVersion(record->uid, change, error);
}

// Approval is a version of its own, added to the newest one; the approved content stays in the row
// before it.
std::optional<std::int64_t> Store::Approve(std::int64_t id, const Approval& approval,
                                           std::string& error) {
  std::optional<Record> record = Get(id, error);
  if (!record) {
    if (error.empty()) error = "no record " + std::to_string(id);
    return std::nullopt;
  }
  while (record->next_id) {
    const std::int64_t next = *record->next_id;
    record = Get(next, error);
    if (!record) return std::nullopt;
  }
  if (record->state == State::InProgress)
    return error = "record " + std::to_string(id) + " is still in progress", std::nullopt;
  // A second approval is refused, and the message names who gave the first and the row that holds
  // it.
  if (record->approval)
    return error = "record " + std::to_string(id) + " is approved already (by " +
                   record->approval->name + ", version " + std::to_string(record->id) + ")",
           std::nullopt;
  Change change;
  // The uid follows from the version approved, so at most one approval can be made from it.
  change.uid = record->uid + "/approved";
  change.reason = "утверждена";
  change.approval = approval;
  return AddVersion(record->uid, change, error);
}

// Finds runs still marked in progress whose program is gone and seals them as interrupted. Returns
// how many were marked, or -1 on a failure; marks committed before the failure stay.
int Store::MarkInterrupted(const std::function<bool(const std::string&)>& running,
                           std::string& error) {
  QSqlQuery q;
  const QVariant in_progress = Text(StateName(State::InProgress));
  // Limited to this host, because `running` can judge only processes of the machine it runs on.
  if (!db_->Run(q, "SELECT id, process FROM zrpov_records WHERE state = ? AND host = ?",
                {in_progress, Text(ThisHost())}, error))
    return -1;
  std::vector<qlonglong> gone;
  while (q.next())
    if (!running(Str(q.value(1)))) gone.push_back(q.value(0).toLongLong());
  int marked = 0;
  q = QSqlQuery();
  for (qlonglong id : gone) {
    // Each record gets its own transaction, so the lock on the chain is held only briefly while
    // other benches finish their runs.
    if (!db_->Begin(error)) return -1;
    // Finished meanwhile by its own program's spool, or marked by another program: left alone.
    if (!db_->Run(q, "SELECT 1 FROM zrpov_records WHERE id = ? AND state = ?",
                  {Int(id), in_progress}, error))
      return db_->Rollback(), -1;
    const bool open = q.next();
    q = QSqlQuery();
    // No end is written here. The empty ended_utc_ms is how PutLocked later recognises that the
    // true end may still arrive and adds it as the next version.
    if (open && !Seal(id,
                      {{{"state", Text(StateName(State::Interrupted))},
                        {"overall", Text(OverallName(Overall::Interrupted))}}},
                      error))
      return db_->Rollback(), -1;
    if (!db_->Commit(error)) return db_->Rollback(), -1;
    // Counts only the rows sealed here: with three candidates of which one was finished meanwhile,
    // the result is 2.
    marked += open ? 1 : 0;
  }
  return marked;
}

}  // namespace records
