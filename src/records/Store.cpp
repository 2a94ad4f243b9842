/*
 * Stores verification records in SQLite or PostgreSQL through Qt SQL, with one named connection
 * per Store. Open() connects, brings the schema up to date and marks runs whose process is gone
 * before it hands the Store out. Put() inserts a record or finishes one in progress, while
 * AddVersion() adds a correction as a new row that points at its predecessor through previous_id.
 * The rows of one record thus form a chain, and the journal queries show the last row of each
 * chain. Failures come back as false, nullopt, null or -1, with the reason in `error`.
 */
#include "records/Store.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "records/Process.h"
#include "records/RecordJson.h"
#include "records/Schema.h"

namespace records {

namespace {

using verification::Verdict;

// RowValues() gives its values in this order, and both INSERT statements make one mark per value.
// A column added here needs its value at the same position there.
constexpr const char* kColumns =
    "uid, state, started_local, started_utc_ms, started_offset, ended_local, ended_utc_ms, "
    "ended_offset, serial, link, zero, time, cancelled, port, device_path, program_version, "
    "host, process, lab, result, previous_id, version, reason, overall";

// Every connection gets a name of its own: Qt keeps connections in a process-wide registry.
QString NewConnectionName() {
  // Atomic, so that two threads opening stores at once cannot draw the same name; adding a
  // connection under a name in use would replace the existing one.
  static std::atomic<int> next{0};
  return QStringLiteral("zrpov-records-%1").arg(next++);
}

QVariant Text(const std::string& s) {
  return QVariant(QString::fromStdString(s));
}
QVariant Int(std::int64_t v) {
  return QVariant(static_cast<qlonglong>(v));
}
// The null carries a type, so the column is bound as SQL NULL rather than as 0 or empty text.
QVariant NullInt() {
  return QVariant(QMetaType::fromType<qlonglong>());
}
QVariant NullText() {
  return QVariant(QMetaType::fromType<QString>());
}
std::string Str(const QVariant& v) {
  return v.toString().toStdString();
}

// Inverts VerdictName() by comparing the text with the name of each verdict. Unknown text gives
// false and leaves `verdict` untouched.
bool ParseVerdict(const QVariant& v, Verdict& verdict) {
  for (Verdict x : {Verdict::NotRun, Verdict::Passed, Verdict::Failed, Verdict::Corrected})
    if (v.toString() == QLatin1String(verification::VerdictName(x))) return verdict = x, true;
  return false;
}

// Gives the exclusive upper bound for a filter's last day. The trip through sys_days carries over
// months and years: "2024-02-28" becomes "2024-02-29" and "2024-12-31" becomes "2025-01-01". Text
// that does not scan as three numbers is returned unchanged.
std::string NextDay(const std::string& date) {
  using namespace std::chrono;
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(date.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return date;
  const year_month_day next{sys_days{year{y} / month{m} / day{d}} + days{1}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(next.year()),
                static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
  return text;
}

}  // namespace

// Owns one entry in Qt's connection registry, from addDatabase() to removeDatabase(), and runs all
// SQL of the Store. It holds the name rather than a QSqlDatabase, because a handle kept as a
// member would still be alive when the entry is removed.
class Store::Db {
 public:
  Db(const QString& driver, bool is_postgres) : name(NewConnectionName()), postgres(is_postgres) {
    QSqlDatabase::addDatabase(driver, name);
  }
  ~Db() {
    {
      // The inner block destroys this handle before removeDatabase(), which requires that no
      // handle or query still uses the connection. Queries must therefore not outlive the Store.
      QSqlDatabase d = Handle();
      d.close();
    }
    QSqlDatabase::removeDatabase(name);
  }
  // The false keeps Qt from opening the connection on lookup; Open() needs the handle before the
  // host, file and options are set.
  QSqlDatabase Handle() const { return QSqlDatabase::database(name, false); }

  // Runs `sql` with `values` bound in order; on failure sets `error` to the database's message.
  bool Run(QSqlQuery& q, const QString& sql, const std::vector<QVariant>& values,
           std::string& error) const {
    // Replaces whatever `q` held, so a caller that reuses a query must first copy out the rows it
    // still needs. Forward-only results can be read once, with next().
    q = QSqlQuery(Handle());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return Fail(q, error);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) return Fail(q, error);
    return true;
  }
  bool Run(const std::string& sql, std::string& error) const {
    QSqlQuery q(Handle());
    if (!q.exec(QString::fromStdString(sql))) return Fail(q, error);
    return true;
  }
  // A write transaction: SQLite takes the write lock at once (waiting up to the busy time-out)
  // so that no read inside it has to be upgraded, which SQLite refuses without waiting.
  bool Begin(std::string& error) const {
    return Run(postgres ? "BEGIN" : "BEGIN IMMEDIATE", error);
  }
  bool Commit(std::string& error) const { return Run("COMMIT", error); }
  // Discards its own message so that the error that led to the rollback still reaches the caller.
  void Rollback() const {
    std::string ignored;
    Run("ROLLBACK", ignored);
  }

  const QString name;
  const bool postgres;

 private:
  static bool Fail(const QSqlQuery& q, std::string& error) {
    error = q.lastError().text().simplified().toStdString();
    if (error.empty()) error = "the database gave an error without a message";
    return false;
  }
};

Store::Store(const Location& location) : location_(location) {}

// Defined here, where Db is a complete type, because destroying `db_` needs its destructor.
Store::~Store() = default;

std::unique_ptr<Store> Store::Open(const Location& location, std::string& error) {
  // Qt loads its SQL drivers as plugins, which needs an application object.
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
    const std::filesystem::path parent = std::filesystem::path(location.path).parent_path();
    // create_directories() also returns false when the folder already exists, so that case is
    // tested first. A bare file name has no parent and needs no folder.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec) &&
        !std::filesystem::create_directories(parent, ec)) {
      error = "cannot create the folder " + parent.string() + ": " + ec.message();
      return nullptr;
    }
  }

  std::unique_ptr<Store> store(new Store(location));
  // From here on, an early return destroys the Store, and with it closes and unregisters the
  // connection.
  store->db_ = std::make_unique<Db>(driver, postgres);
  QSqlDatabase db = store->db_->Handle();
  if (postgres) {
    db.setHostName(QString::fromStdString(location.host));
    if (location.port != 0) db.setPort(location.port);
    db.setUserName(QString::fromStdString(location.user));
    db.setDatabaseName(QString::fromStdString(location.database));
    // Connection options take effect when the connection is opened, so they are set before open().
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutS));
  } else {
    db.setDatabaseName(QString::fromStdString(location.path));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  }
  if (!db.open()) {
    error = "cannot open the records database " + location.Describe() + ": " +
            db.lastError().text().simplified().toStdString();
    return nullptr;
  }
  // Takes the messages of steps whose failure must not keep the database from opening.
  std::string ignored;
  if (!postgres) {
    // WAL lets readers go on while one program writes; a read-only file stays as it is.
    store->db_->Run("PRAGMA journal_mode=WAL", ignored);
    // SQLite keeps this switch per connection, not in the file, and ignores it inside a
    // transaction. It is therefore set at each open, before Migrate() begins one.
    store->db_->Run("PRAGMA foreign_keys=ON", ignored);
  }
  if (!store->Migrate(error)) {
    error = "records database " + location.Describe() + ": " + error;
    return nullptr;
  }
  // A read-only database still reads; its runs in progress are left as they are.
  store->MarkInterrupted(ProcessRunning, ignored);
  return store;
}

// Looks at the version without a lock first, so the usual case of a current schema starts no write
// transaction. Otherwise all steps run in a single transaction: from version 1 to 3, steps 2 and 3
// are both committed or neither is.
bool Store::Migrate(std::string& error) {
  // Leaves 0 when the version table does not exist. The catalogue is asked first because selecting
  // from a missing table is an error, and in PostgreSQL an error would spoil the whole
  // transaction.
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
    if (!q.next()) return error = "the table zrpov_schema is empty", false;
    version = q.value(0).toInt();
    return true;
  };
  int version = 0;
  if (!read_version(version)) return false;
  // Captures `version` by reference, so the message gives the number from the latest read, also
  // after the second look under the lock.
  auto newer = [&] {
    error = "its schema version " + std::to_string(version) + " is newer than this program's (" +
            std::to_string(kSchemaVersion) + "): use a newer zrpov";
    return false;
  };
  if (version == kSchemaVersion) return true;
  if (version > kSchemaVersion) return newer();

  // Another program may be migrating the same database: one at a time, each looks again.
  if (!db_->Begin(error)) return false;
  QSqlQuery q;
  // BEGIN alone does not keep two PostgreSQL programs apart, so an advisory lock does; it is
  // released when the transaction ends. For SQLite, BEGIN IMMEDIATE has already taken the write
  // lock.
  if (db_->postgres && !db_->Run(q, "SELECT pg_advisory_xact_lock(7340001)", {}, error))
    return db_->Rollback(), false;
  // Another program may have finished the migration while this one waited for the lock. The
  // version then equals kSchemaVersion, the loop runs no step and an empty transaction is
  // committed.
  if (!read_version(version)) return db_->Rollback(), false;
  if (version > kSchemaVersion) return db_->Rollback(), newer();
  for (int to = version + 1; to <= kSchemaVersion; ++to) {
    const Migration m = MigrationTo(location_.kind, to);
    for (const std::string& s : m.before)
      if (!db_->Run(s, error)) return db_->Rollback(), false;
    // The overall result follows from the state and the stored JSON, so it is computed here rather
    // than in SQL, between the step's two groups of statements. One unreadable record stops the
    // whole migration.
    if (m.fill_overall) {
      // Collected in full before the updates, because these reuse `q` and would discard the rows
      // not yet read.
      std::vector<std::pair<qlonglong, std::string>> overall;
      if (!db_->Run(q, "SELECT id, state, result FROM zrpov_records", {}, error))
        return db_->Rollback(), false;
      while (q.next()) {
        State state{};
        verification::VerificationRecord result;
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
    for (const std::string& s : m.after)
      if (!db_->Run(s, error)) return db_->Rollback(), false;
    // An UPDATE that matches no row still succeeds, so the step to version 1 has to leave a row in
    // zrpov_schema for this to change.
    if (!db_->Run(q, "UPDATE zrpov_schema SET version = ?", {to}, error))
      return db_->Rollback(), false;
  }
  // A failed COMMIT can leave the transaction open, so it is rolled back to leave the connection
  // usable.
  return db_->Commit(error) || (db_->Rollback(), false);
}

namespace {

// The columns of a record as stored, in kColumns order.
std::vector<QVariant> RowValues(const Record& r, const std::optional<std::int64_t>& previous) {
  const std::optional<std::uint32_t> serial = r.Serial();
  // Several values are stored twice on purpose. The JSON and the UTC stamps are what ReadRecord()
  // restores a record from, while the verdict, serial and overall columns let List() filter and
  // show rows without parsing JSON. The three columns for the end are null together.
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
          Text(OverallName(r.overall()))};
}

// ReadRecord() takes these columns by position, so the order must match its indexes. The subquery
// finds the successor in the version chain and expects at most one row per previous_id. The
// trailing space lets callers append their WHERE clause.
constexpr const char* kSelectRecord =
    "SELECT id, uid, state, started_utc_ms, started_offset, ended_utc_ms, ended_offset, "
    "device_path, program_version, host, process, lab, result, previous_id, version, reason, "
    "(SELECT n.id FROM zrpov_records n WHERE n.previous_id = r.id) FROM zrpov_records r ";

// Needs `q` to stand on a row. The id is read before anything can fail, so the error can name the
// record; on false, `r` is only partly filled.
bool ReadRecord(const QSqlQuery& q, Record& r, std::string& error) {
  r = Record{};
  r.id = q.value(0).toLongLong();
  r.uid = Str(q.value(1));
  r.started = {q.value(3).toLongLong(), q.value(4).toInt()};
  // Testing one of the end columns is enough, since RowValues() writes them all or none.
  if (!q.value(5).isNull()) r.ended = Stamp{q.value(5).toLongLong(), q.value(6).toInt()};
  r.place = {Str(q.value(7)), Str(q.value(8)), Str(q.value(9)), Str(q.value(10))};
  if (!q.value(13).isNull()) r.previous_id = q.value(13).toLongLong();
  r.version = q.value(14).toInt();
  r.reason = Str(q.value(15));
  if (!q.value(16).isNull()) r.next_id = q.value(16).toLongLong();
  if (!ParseState(Str(q.value(2)), r.state) || !LabFromJson(Str(q.value(11)), r.lab) ||
      !ResultFromJson(Str(q.value(12)), r.result)) {
    error = "record " + std::to_string(r.id) + " cannot be read";
    return false;
  }
  return true;
}

}  // namespace

// May be repeated with the same uid: the first call inserts, a later one can finish the run, and
// further ones change nothing but still set `record.id`. It begins no transaction of its own,
// because PutAll() calls it inside one.
bool Store::Put(Record& record, std::string& error) {
  QSqlQuery q;
  if (!db_->Run(q, "SELECT id, state FROM zrpov_records WHERE uid = ?", {Text(record.uid)}, error))
    return false;
  if (!q.next()) {
    std::vector<QVariant> values = RowValues(record, std::nullopt);
    std::string marks = "?";
    for (std::size_t i = 1; i < values.size(); ++i) marks += ", ?";
    const std::string insert = std::string("INSERT INTO zrpov_records (") + kColumns +
                               ") VALUES (" + marks + ") ON CONFLICT (uid) DO NOTHING RETURNING id";
    if (!db_->Run(q, QString::fromStdString(insert), values, error)) return false;
    // ON CONFLICT DO NOTHING returns no row when the uid is already there, so an empty result
    // without an error means that another connection inserted it first.
    if (q.next()) {
      record.id = q.value(0).toLongLong();
      return true;
    }
    // Written meanwhile by another connection: as if it had been found.
    if (!db_->Run(q, "SELECT id, state FROM zrpov_records WHERE uid = ?", {Text(record.uid)},
                  error))
      return false;
    if (!q.next()) return error = "record " + record.uid + " vanished", false;
  }
  record.id = q.value(0).toLongLong();
  State stored{};
  ParseState(Str(q.value(1)), stored);
  // A record that has left the in-progress state is not overwritten here, and one still in
  // progress brings nothing to update. Both count as success.
  if (stored != State::InProgress || record.state == State::InProgress) return true;
  const std::optional<std::uint32_t> serial = record.Serial();
  // The state is tested again in the WHERE clause, because another connection may have finished
  // the record since it was read; then no row matches and the call still succeeds. The start,
  // place and laboratory data stay as first inserted.
  return db_->Run(
      q,
      "UPDATE zrpov_records SET state = ?, ended_local = ?, ended_utc_ms = ?, "
      "ended_offset = ?, serial = ?, link = ?, zero = ?, time = ?, cancelled = ?, "
      "result = ?, overall = ? WHERE id = ? AND state = 'in-progress'",
      {Text(StateName(record.state)), record.ended ? Text(record.ended->Local()) : NullText(),
       record.ended ? Int(record.ended->utc_ms) : NullInt(),
       record.ended ? Int(record.ended->offset_s) : NullInt(), serial ? Int(*serial) : NullInt(),
       Text(verification::VerdictName(record.result.link)),
       Text(verification::VerdictName(record.result.zero.verdict)),
       Text(verification::VerdictName(record.result.time.verdict)),
       Int(record.result.cancelled ? 1 : 0), Text(ResultToJson(record.result)),
       Text(OverallName(record.overall())), Int(record.id)},
      error);
}

// All records are stored or none. After false, ids already set in `records` may belong to rows
// that were rolled back.
bool Store::PutAll(std::vector<Record>& records, std::string& error) {
  if (!db_->Begin(error)) return false;
  for (Record& r : records)
    if (!Put(r, error)) return db_->Rollback(), false;
  return db_->Commit(error) || (db_->Rollback(), false);
}

// Adds a corrected copy at the end of the chain, whichever version `uid` names. With versions 1, 2
// and 3 stored, a change to the uid of version 1 gives version 4, whose previous_id is the id of
// version 3. The write transaction covers both the search for the last version and the insert.
std::optional<std::int64_t> Store::AddVersion(const std::string& uid, const Change& change,
                                              std::string& error) {
  if (!db_->Begin(error)) return std::nullopt;
  auto fail = [&] {
    db_->Rollback();
    return std::nullopt;
  };
  QSqlQuery q;
  // The change has a uid of its own, so repeating a call whose answer was lost returns the id
  // already stored instead of adding a second version.
  if (!db_->Run(q, "SELECT id FROM zrpov_records WHERE uid = ?", {Text(change.uid)}, error))
    return fail();
  if (q.next()) {
    const std::int64_t id = q.value(0).toLongLong();
    return db_->Commit(error) ? std::optional(id) : fail();
  }
  const std::string by_uid = std::string(kSelectRecord) + "WHERE r.uid = ?";
  if (!db_->Run(q, QString::fromStdString(by_uid), {Text(uid)}, error)) return fail();
  if (!q.next()) return error = "no record " + uid, fail();
  Record head;
  if (!ReadRecord(q, head, error)) return fail();
  const std::string by_id = std::string(kSelectRecord) + "WHERE r.id = ?";
  // Each row read brings the id of its successor; the walk ends at the row that has none.
  while (head.next_id) {
    if (!db_->Run(q, QString::fromStdString(by_id), {Int(*head.next_id)}, error)) return fail();
    if (!q.next() || !ReadRecord(q, head, error)) return fail();
  }
  // Put() may still update a run in progress, and a version copied from it now would miss that
  // result.
  if (head.state == State::InProgress)
    return error = "record " + std::to_string(head.id) + " is still in progress", fail();

  // State, times and place carry over from the last version. `next.previous_id` still holds the
  // predecessor of `head`, which is why RowValues() takes the link as a separate argument. The
  // overall result is worked out anew from the changed copy.
  Record next = head;
  next.uid = change.uid;
  next.version = head.version + 1;
  next.reason = change.reason;
  if (change.lab) next.lab = *change.lab;
  if (change.result) next.result = *change.result;
  std::vector<QVariant> values = RowValues(next, head.id);
  std::string marks = "?";
  for (std::size_t i = 1; i < values.size(); ++i) marks += ", ?";
  const std::string insert = std::string("INSERT INTO zrpov_records (") + kColumns + ") VALUES (" +
                             marks + ") RETURNING id";
  if (!db_->Run(q, QString::fromStdString(insert), values, error) || !q.next()) return fail();
  const std::int64_t id = q.value(0).toLongLong();
  // Ends the INSERT before the commit: SQLite refuses to commit while a writing statement, here
  // one with RETURNING, has not finished.
  q = QSqlQuery();
  return db_->Commit(error) ? std::optional(id) : fail();
}

// Returns the number of records marked, or -1 on failure. Only records of this host are
// considered, as `running` can judge only processes on the same machine.
int Store::MarkInterrupted(const std::function<bool(const std::string&)>& running,
                           std::string& error) {
  QSqlQuery q;
  if (!db_->Run(q, "SELECT id, process FROM zrpov_records WHERE state = 'in-progress' AND host = ?",
                {Text(ThisHost())}, error))
    return -1;
  // The ids are gathered first because the updates below reuse `q`.
  std::vector<qlonglong> gone;
  while (q.next())
    if (!running(Str(q.value(1)))) gone.push_back(q.value(0).toLongLong());
  int marked = 0;
  for (qlonglong id : gone) {
    if (!db_->Run(q,
                  "UPDATE zrpov_records SET state = 'interrupted', overall = 'interrupted' "
                  "WHERE id = ? AND state = 'in-progress'",
                  {Int(id)}, error))
      return -1;
    // No row is affected when the run was finished or marked by another program in the meantime,
    // so it is not counted.
    marked += q.numRowsAffected() > 0 ? 1 : 0;
  }
  return marked;
}

std::optional<Record> Store::Get(std::int64_t id, std::string& error) {
  // Cleared first, so that nullopt with an empty `error` means that there is no such record.
  error.clear();
  QSqlQuery q;
  const std::string sql = std::string(kSelectRecord) + "WHERE r.id = ?";
  Record r;
  if (!db_->Run(q, QString::fromStdString(sql), {Int(id)}, error) || !q.next() ||
      !ReadRecord(q, r, error))
    return std::nullopt;
  return r;
}

std::optional<Record> Store::GetByUid(const std::string& uid, std::string& error) {
  // As in Get(), an empty `error` beside nullopt means not found.
  error.clear();
  QSqlQuery q;
  const std::string sql = std::string(kSelectRecord) + "WHERE r.uid = ?";
  Record r;
  if (!db_->Run(q, QString::fromStdString(sql), {Text(uid)}, error) || !q.next() ||
      !ReadRecord(q, r, error))
    return std::nullopt;
  return r;
}

namespace {

// The WHERE clause of the journal and its values.
std::string Where(const Filter& f, const std::optional<Cursor>& after, std::vector<QVariant>& v) {
  // Keeps the last version of each chain by leaving out rows that another row names as its
  // predecessor. Each condition adds its values right after its marks, since they are bound by
  // position.
  std::string where = "WHERE NOT EXISTS (SELECT 1 FROM zrpov_records n WHERE n.previous_id = r.id)";
  if (f.serial) {
    where += " AND r.serial = ?";
    v.push_back(Int(*f.serial));
  }
  if (!f.from.empty()) {
    where += " AND r.started_local >= ?";
    v.push_back(Text(f.from));
  }
  if (!f.to.empty()) {
    where += " AND r.started_local < ?";
    // The dates are compared as text. A last day of "2024-03-31" becomes started_local <
    // "2024-04-01", which takes in that whole day whatever time follows the date.
    v.push_back(Text(NextDay(f.to)));
  }
  if (after) {
    where += " AND (r.started_utc_ms < ? OR (r.started_utc_ms = ? AND r.id < ?))";
    // Continues after the last row of the previous page, in the order used by List(). After a
    // cursor with time 5000 and id 12, the row (5000, 11) follows but (5000, 12) does not. The
    // time is bound twice because it has two marks.
    v.push_back(Int(after->started_utc_ms));
    v.push_back(Int(after->started_utc_ms));
    v.push_back(Int(after->id));
  }
  return where;
}

}  // namespace

bool Store::List(const Filter& filter, const std::optional<Cursor>& after, int limit,
                 std::vector<Summary>& out, std::string& error) {
  out.clear();
  std::vector<QVariant> values;
  const std::string sql =
      "SELECT r.id, r.version, r.started_utc_ms, r.started_offset, r.serial, r.link, r.zero, "
      "r.time, r.overall FROM zrpov_records r " +
      Where(filter, after, values) + " ORDER BY r.started_utc_ms DESC, r.id DESC LIMIT ?";
  // The mark for the limit stands last in the statement, so its value goes in after those of
  // Where().
  values.push_back(Int(limit));
  QSqlQuery q;
  if (!db_->Run(q, QString::fromStdString(sql), values, error)) return false;
  while (q.next()) {
    Summary s;
    s.id = q.value(0).toLongLong();
    s.version = q.value(1).toInt();
    s.started = {q.value(2).toLongLong(), q.value(3).toInt()};
    if (!q.value(4).isNull()) s.serial = static_cast<std::uint32_t>(q.value(4).toLongLong());
    // One unreadable row fails the whole call; `out` then holds the rows before it.
    if (!ParseVerdict(q.value(5), s.link) || !ParseVerdict(q.value(6), s.zero) ||
        !ParseVerdict(q.value(7), s.time) || !ParseOverall(Str(q.value(8)), s.overall)) {
      error = "record " + std::to_string(s.id) + " cannot be read";
      return false;
    }
    out.push_back(s);
  }
  return true;
}

// Passes no cursor, so the count covers the pages already shown too. Returns -1 on failure.
std::int64_t Store::Count(const Filter& filter, std::string& error) {
  std::vector<QVariant> values;
  const std::string sql =
      "SELECT COUNT(*) FROM zrpov_records r " + Where(filter, std::nullopt, values);
  QSqlQuery q;
  if (!db_->Run(q, QString::fromStdString(sql), values, error) || !q.next()) return -1;
  return q.value(0).toLongLong();
}

}  // namespace records
