// SPDX-License-Identifier: GPL-3.0-or-later
// A database made by the first schema (fixtures/schema_v1_*.sql) opens with the current one:
// every record and every stored value kept, the new columns filled in, the guards still there.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <fstream>
#include <sstream>

#include "records/Backends.h"
#include "records/store/Schema.h"

namespace records_test {
namespace {

// A connection of the test's own beside the store's, for what the store does not show.
class Raw {
 public:
  explicit Raw(const records::Location& l) {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        l.kind == records::Location::Kind::SQLite ? "QSQLITE" : "QPSQL", "raw");
    if (l.kind == records::Location::Kind::SQLite) {
      db.setDatabaseName(QString::fromStdString(l.path));
    } else {
      db.setHostName(QString::fromStdString(l.host));
      db.setUserName(QString::fromStdString(l.user));
      db.setDatabaseName(QString::fromStdString(l.database));
    }
    open_ = db.open();
  }
  ~Raw() {
    QSqlDatabase::database("raw", false).close();
    QSqlDatabase::removeDatabase("raw");
  }
  bool Open() const { return open_; }
  bool Exec(const std::string& sql, std::string& error) {
    QSqlQuery q(QSqlDatabase::database("raw", false));
    if (q.exec(QString::fromStdString(sql))) return true;
    error = q.lastError().text().toStdString();
    return false;
  }
  // Every row of `sql`, each column as text ("NULL" for none), one line per row.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    QSqlQuery q(QSqlDatabase::database("raw", false));
    if (!q.exec(QString::fromStdString(sql)))
      return {"error: " + q.lastError().text().toStdString()};
    while (q.next()) {
      std::string row;
      for (int i = 0; i < q.record().count(); ++i) {
        if (i > 0) row += "|";
        row += q.value(i).isNull() ? std::string("NULL") : q.value(i).toString().toStdString();
      }
      rows.push_back(row);
    }
    return rows;
  }

 private:
  bool open_ = false;
};

// The statements of a fixture file: comment lines dropped, each statement ending with ';' at
// the end of a line.
std::vector<std::string> Statements(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> statements;
  std::string statement;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    if (!line.empty() && line.back() == ';') {
      statements.push_back(statement);
      statement.clear();
    }
  }
  return statements;
}

constexpr const char* kVersion1Columns =
    "SELECT id, uid, state, started_local, started_utc_ms, started_offset, ended_local, "
    "ended_utc_ms, ended_offset, serial, link, zero, time, cancelled, port, device_path, "
    "program_version, host, process, lab, result FROM zrpov_records ORDER BY id";

class Migration : public BackendTest {
 protected:
  std::string FixturePath() const {
    return std::string(ZRPOV_RECORDS_FIXTURES) + "/schema_v1_" +
           (GetParam() == Backend::SQLite ? "sqlite" : "postgresql") + ".sql";
  }
};

TEST_P(Migration, FirstSchemaOpensWithEveryRecordKept) {
  const std::string fixture = FixturePath();
  std::vector<std::string> before;
  {
    if (GetParam() == Backend::SQLite) std::filesystem::create_directories(folder_.Path() / "data");
    Raw raw(location_);
    ASSERT_TRUE(raw.Open());
    const std::vector<std::string> statements = Statements(fixture);
    ASSERT_GT(statements.size(), 10u) << fixture;
    std::string error;
    for (const std::string& s : statements) ASSERT_TRUE(raw.Exec(s, error)) << error << "\n" << s;
    before = raw.Rows(kVersion1Columns);
    ASSERT_EQ(before.size(), 4u);
  }

  auto store = Open();
  ASSERT_NE(store, nullptr);
  Raw raw(location_);
  EXPECT_EQ(raw.Rows("SELECT version FROM zrpov_schema"),
            std::vector<std::string>{std::to_string(records::kSchemaVersion)});
  EXPECT_EQ(raw.Rows(kVersion1Columns), before) << "a stored value changed";
  EXPECT_EQ(raw.Rows("SELECT version, previous_id, reason, overall FROM zrpov_records ORDER BY id"),
            (std::vector<std::string>{"1|NULL||no-conclusion", "1|NULL||cancelled",
                                      "1|NULL||interrupted", "1|NULL||in-progress"}));

  std::string error;
  for (std::int64_t id = 1; id <= 4; ++id) {
    auto r = store->Get(id, error);
    ASSERT_TRUE(r) << id << ": " << error;
    EXPECT_EQ(r->place.host, "bench-1");
  }
  auto passed = store->Get(1, error);
  EXPECT_EQ(passed->Serial(), 12345678u);
  EXPECT_EQ(passed->result.zero.differences.size(), 121u);
  EXPECT_EQ(passed->lab.verifier, "Иванов И. И.");
  EXPECT_EQ(store->Count({}, error), 4);

  // Still guarded, and the records take versions now.
  EXPECT_FALSE(raw.Exec("UPDATE zrpov_records SET serial = 1 WHERE id = 1", error));
  records::Change change;
  change.uid = "after-migration";
  change.lab = passed->lab;
  change.lab->owner = "новый владелец";
  auto second = store->AddVersion(passed->uid, change, error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(store->Get(*second, error)->previous_id, 1);
  EXPECT_EQ(store->Count({}, error), 4);
}

// A database of the second schema stored "passed" for any run that failed no check; the third
// takes every row's outcome again from its stored results, which stay as they were, so a run of
// the link check alone no longer reads as passed in the journal; the fourth adds the owner's
// search key to every row.
TEST_P(Migration, SecondSchemaOutcomesAreTakenAgainFromTheResults) {
  std::string error;
  std::vector<std::string> stored;
  {
    auto store = Open();
    ASSERT_NE(store, nullptr);
    records::Record full = SampleRecord("full", 12345678, 1'700'000'000'000);
    full.result.zero.verdict = verification::Verdict::Passed;  // no correction to measure again
    full.result.zero.correction_written = false;
    records::Record link_only = SampleRecord("link-only", 12345679, 1'700'000'100'000);
    link_only.result.zero_stage_chosen = link_only.result.time_stage_chosen = false;
    link_only.result.zero = {};
    link_only.result.time = {};
    ASSERT_TRUE(store->Put(full, error)) << error;
    ASSERT_TRUE(store->Put(link_only, error)) << error;
  }
  {
    Raw raw(location_);
    ASSERT_TRUE(raw.Open());
    for (const std::string& s : records::MigrationTo(location_.kind, 3).before)
      ASSERT_TRUE(raw.Exec(s, error)) << error;
    // Back to the second schema: without the owner's search key of the fourth and the chain,
    // numbers and sign-off of the fifth.
    for (const char* s : {"DROP INDEX zrpov_records_chain", "DROP INDEX zrpov_records_number",
                          "DROP TABLE zrpov_chain", "DROP TABLE zrpov_numbers",
                          "ALTER TABLE zrpov_records DROP COLUMN owner_key",
                          "ALTER TABLE zrpov_records DROP COLUMN os_user",
                          "ALTER TABLE zrpov_records DROP COLUMN approval",
                          "ALTER TABLE zrpov_records DROP COLUMN protocol_number",
                          "ALTER TABLE zrpov_records DROP COLUMN chain_seq",
                          "ALTER TABLE zrpov_records DROP COLUMN hash"})
      ASSERT_TRUE(raw.Exec(s, error)) << s << ": " << error;
    ASSERT_TRUE(raw.Exec("UPDATE zrpov_records SET overall = 'passed'", error)) << error;
    ASSERT_TRUE(raw.Exec("UPDATE zrpov_schema SET version = 2", error)) << error;
    for (const std::string& s : records::MigrationTo(location_.kind, 3).after)
      ASSERT_TRUE(raw.Exec(s, error)) << error;
    stored = raw.Rows("SELECT uid, result FROM zrpov_records ORDER BY id");
  }
  auto store = Open();
  ASSERT_NE(store, nullptr);
  Raw raw(location_);
  EXPECT_EQ(raw.Rows("SELECT uid, overall FROM zrpov_records ORDER BY id"),
            (std::vector<std::string>{"full|passed", "link-only|no-conclusion"}));
  EXPECT_EQ(raw.Rows("SELECT uid, result FROM zrpov_records ORDER BY id"), stored);
  // The fourth schema's search key, from each row's laboratory data.
  EXPECT_EQ(raw.Rows("SELECT uid, owner_key FROM zrpov_records ORDER BY id"),
            (std::vector<std::string>{"full|муп «водоканал»", "link-only|муп «водоканал»"}));
  EXPECT_FALSE(raw.Exec("UPDATE zrpov_records SET overall = 'passed'", error)) << "unguarded";
  // The fifth chains the finished rows in id order; their protocols keep the numbers they had.
  EXPECT_EQ(raw.Rows("SELECT uid, chain_seq, length(hash), "
                     "CASE WHEN protocol_number IS NULL THEN 1 ELSE 0 END "
                     "FROM zrpov_records ORDER BY id"),
            (std::vector<std::string>{"full|1|64|1", "link-only|2|64|1"}));
  records::ChainCheck check;
  ASSERT_TRUE(store->Verify(check, error)) << error;
  EXPECT_TRUE(check.ok()) << check.text;
  EXPECT_EQ(check.checked, 2);
}

// The fixture stands for databases that exist: the program must still make the first schema
// exactly so, or a new database and an old one would differ at the same version.
TEST_P(Migration, FirstStepMakesTheSchemaOfTheFixture) {
  const records::Location::Kind kind = GetParam() == Backend::SQLite
                                           ? records::Location::Kind::SQLite
                                           : records::Location::Kind::PostgreSQL;
  auto normal = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '\n' && c != ';') out += c;
    return out;
  };
  std::vector<std::string> fixture, program;
  for (const std::string& s : Statements(FixturePath()))
    if (s.rfind("INSERT INTO zrpov_records", 0) != 0) fixture.push_back(normal(s));
  for (const std::string& s : records::MigrationTo(kind, 1).before) program.push_back(normal(s));
  program.push_back(normal("UPDATE zrpov_schema SET version = 1"));
  EXPECT_EQ(fixture, program);
}

INSTANTIATE_TEST_SUITE_P(Backends, Migration,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

}  // namespace
}  // namespace records_test
