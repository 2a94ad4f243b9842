// SPDX-License-Identifier: GPL-3.0-or-later
// The inside of the record store, shared by its source files: the connection and the column
// helpers. Not for use outside Store*.cpp.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <string>
#include <vector>

#include "records/store/Store.h"

namespace records {

namespace store_detail {

using verification::Verdict;

// Every connection gets a name of its own: Qt keeps connections in a process-wide registry.
inline QString NewConnectionName() {
  static std::atomic<int> next{0};
  return QStringLiteral("zrpov-records-%1").arg(next++);
}

inline QVariant Text(const std::string& s) {
  return QVariant(QString::fromStdString(s));
}
inline QVariant Int(std::int64_t v) {
  return QVariant(static_cast<qlonglong>(v));
}
inline QVariant NullInt() {
  return QVariant(QMetaType::fromType<qlonglong>());
}
inline QVariant NullText() {
  return QVariant(QMetaType::fromType<QString>());
}
inline std::string Str(const QVariant& v) {
  return v.toString().toStdString();
}

inline bool ParseVerdict(const QVariant& v, Verdict& verdict) {
  for (Verdict x : {Verdict::NotRun, Verdict::Passed, Verdict::Failed, Verdict::Corrected})
    if (v.toString() == QLatin1String(verification::VerdictName(x))) return verdict = x, true;
  return false;
}

constexpr const char* kSelectRecord =
    "SELECT id, uid, state, started_utc_ms, started_offset, ended_utc_ms, ended_offset, "
    "device_path, program_version, host, process, lab, result, previous_id, version, reason, "
    "(SELECT n.id FROM zrpov_records n WHERE n.previous_id = r.id), os_user, approval, "
    "protocol_number, hash FROM zrpov_records r ";
// Reads a row of kSelectRecord into `r`; false with `error` when its JSON cannot be read.
bool ReadRecord(const QSqlQuery& q, Record& r, std::string& error);

}  // namespace store_detail

class Store::Db {
 public:
  Db(const QString& driver, bool is_postgres)
      : name(store_detail::NewConnectionName()), postgres(is_postgres) {
    QSqlDatabase::addDatabase(driver, name);
  }
  ~Db() {
    {
      QSqlDatabase d = Handle();
      d.close();
    }
    QSqlDatabase::removeDatabase(name);
  }
  QSqlDatabase Handle() const { return QSqlDatabase::database(name, false); }

  // Runs `sql` with `values` bound in order; on failure sets `error` to the database's message.
  bool Run(QSqlQuery& q, const QString& sql, const std::vector<QVariant>& values,
           std::string& error) const {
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
  // so that no read inside it has to be upgraded, which SQLite refuses without waiting. Inside
  // another one (a version made within PutAll) it is a savepoint of that one.
  bool Begin(std::string& error) {
    const bool ok = depth_ == 0 ? Run(postgres ? "BEGIN" : "BEGIN IMMEDIATE", error)
                                : Run(Savepoint("SAVEPOINT ", depth_), error);
    if (ok) ++depth_;
    return ok;
  }
  bool Commit(std::string& error) {
    if (depth_ == 0) return error = "no transaction to commit", false;
    if (!Run(depth_ == 1 ? std::string("COMMIT") : Savepoint("RELEASE SAVEPOINT ", depth_ - 1),
             error))
      return false;
    --depth_;
    return true;
  }
  void Rollback() {
    if (depth_ == 0) return;
    std::string ignored;
    if (depth_ == 1) {
      Run("ROLLBACK", ignored);
    } else {
      Run(Savepoint("ROLLBACK TO SAVEPOINT ", depth_ - 1), ignored);
      Run(Savepoint("RELEASE SAVEPOINT ", depth_ - 1), ignored);
    }
    --depth_;
  }

  const QString name;
  const bool postgres;

 private:
  // `statement` with the savepoint of the transaction begun at `depth`.
  static std::string Savepoint(const char* statement, int depth) {
    return std::string(statement) + "zrpov_" + std::to_string(depth);
  }
  int depth_ = 0;  // transactions begun and not yet ended

  static bool Fail(const QSqlQuery& q, std::string& error) {
    error = q.lastError().text().simplified().toStdString();
    if (error.empty()) error = "the database gave an error without a message";
    return false;
  }
};

}  // namespace records
