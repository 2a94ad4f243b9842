// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/Backends.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <set>

#include "records/store/Process.h"

namespace records_test {

// Makes sample records and checks a store that holds them. SampleRecord wraps the measurements of
// SampleResult in the details of a verification; the values include integers near the 32-bit
// limits, doubles that need 17 digits and Cyrillic text, so a store that narrows, rounds or
// re-encodes them returns something different. RawStatement reaches the same database past the
// store, and ExpectNumberedAndChained reads the records back through it to check protocol numbers
// and chain.
verification::VerificationRecord SampleResult(std::uint32_t serial) {
  using verification::Verdict;
  // The serial number goes in high byte first, at indexes 5 to 8: 0x01020304 gives 1, 2, 3, 4.
  // Each cast keeps the low eight bits.
  std::array<std::uint8_t, kDeviceRecordReads> raw = {0x87,
                                                      0,
                                                      0,
                                                      0,
                                                      3,
                                                      static_cast<std::uint8_t>(serial >> 24),
                                                      static_cast<std::uint8_t>(serial >> 16),
                                                      static_cast<std::uint8_t>(serial >> 8),
                                                      static_cast<std::uint8_t>(serial),
                                                      24,
                                                      5,
                                                      17,
                                                      12,
                                                      2,
                                                      0x10,
                                                      0x27,
                                                      0,
                                                      0,
                                                      0x39,
                                                      0x30,
                                                      0,
                                                      10};
  verification::VerificationRecord r;
  r.port = 2;
  r.started_at = 1'234'567;
  r.ended_at = 541'234'567'891;
  r.started_clock = {10, 0, 0, 25};
  r.zero_stage_chosen = r.time_stage_chosen = true;
  r.device_read = true;
  r.device = MeterMemory::FromRaw(raw);
  r.link = Verdict::Passed;
  r.zero.verdict = Verdict::Corrected;
  r.zero.extended_range = false;
  r.zero.correction_read = 129;  // "Коррекция" wrote another byte: a correction
  // Values run from -3 to 3, except at i = 60, where 60 % 7 - 3 = 1 makes -2147483646, still
  // inside a 32-bit int.
  for (int i = 0; i < 121; ++i)
    r.zero.differences.push_back(i % 7 - 3 + (i == 60 ? -2147483647 : 0));
  // Set on its own, not added up: the differences total -2147483652, which a 32-bit int can't
  // hold.
  r.zero.sum = -2147483000;
  r.zero.ticks = 121;
  r.zero.evaluated = true;
  // The double right next to 1.171875; writing it with 15 digits would lose the difference. The
  // value below is likewise the neighbour of -3.
  r.zero.error_ns = 1.1718750000000002;
  r.zero.proposed_value = -3.0000000000000004;
  r.zero.correction_possible = true;
  r.zero.correction_proposed = 131;
  r.zero.correction_written = true;
  r.time.verdict = Verdict::Passed;
  // i / 2 gives 0, 0, 1, 1, 2, so the counter changes twice, as counter_changes says. The base is
  // above the signed 32-bit maximum of 2147483647.
  for (std::uint32_t i = 0; i < 5; ++i)
    r.time.frames.push_back({4'000'000'000u + i / 2, 36000.01 + i});
  r.time.counter_changes = 2;
  r.time.interval_start = 36006.37;
  r.time.interval_end = 36366.41;
  r.time.elapsed = 360.0400000000009;
  r.time.monotonic_used = true;
  r.time.error_percent = 0.011111111111111112;
  r.time.evaluated = true;
  r.pulse_weight_written = 17;
  return r;
}

records::Record SampleRecord(const std::string& uid, std::uint32_t serial, std::int64_t utc_ms,
                             records::State state) {
  records::Record r;
  r.uid = uid;
  r.state = state;
  r.started = {utc_ms, 3 * 3600};
  // A record in progress has no end; the others end 541 s after their start.
  if (state != records::State::InProgress) r.ended = records::Stamp{utc_ms + 541'000, 3 * 3600};
  r.place = {"/dev/ttyS1", "0.1.0", records::ThisHost(), records::ThisProcess(), "ivanov"};
  r.lab.organisation = "ООО «Метрология»";
  r.lab.verifier = "Иванов И. И.";
  r.lab.owner = "МУП «Водоканал»";
  r.lab.methodology = "МП 123-2024 «Расходомеры ZR-100. Методика поверки»";
  r.lab.kind = records::VerificationKind::Periodic;
  r.lab.means = {records::kPcClock, "Секундомер СОСпр-2б, зав. № 4711"};
  r.lab.conditions = {21.5, 101.325, std::nullopt};
  r.result = SampleResult(serial);
  if (state == records::State::InProgress) r.result = verification::VerificationRecord{};
  return r;
}

// Runs `sql` on a connection of the test's own, beside the store's: false when refused.
bool RawStatement(const records::Location& l, const std::string& sql) {
  bool ok = false;
  {
    // The inner block destroys db and q before removeDatabase, since Qt expects no object to use a
    // connection when it is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(
        l.kind == records::Location::Kind::SQLite ? "QSQLITE" : "QPSQL", "raw");
    if (l.kind == records::Location::Kind::SQLite) {
      db.setDatabaseName(QString::fromStdString(l.path));
    } else {
      db.setHostName(QString::fromStdString(l.host));
      db.setUserName(QString::fromStdString(l.user));
      db.setDatabaseName(QString::fromStdString(l.database));
    }
    if (db.open()) {
      QSqlQuery q(db);
      ok = q.exec(QString::fromStdString(sql));
    }
    db.close();
  }
  QSqlDatabase::removeDatabase("raw");
  return ok;
}

void ExpectNumberedAndChained(records::Store& store, int count, int year) {
  std::string error;
  std::vector<records::Summary> all;
  // Asks for up to twice as many as expected, so surplus records show up in the size check.
  ASSERT_TRUE(store.List({}, std::nullopt, 2 * count, all, error)) << error;
  ASSERT_EQ(all.size(), static_cast<std::size_t>(count));
  // Sets make the order of the list irrelevant and still catch repeats: numbers 1, 2, 2 give two
  // entries where three are expected.
  std::set<std::string> numbers, expected;
  for (const records::Summary& s : all) {
    const std::optional<records::Record> r = store.Get(s.id, error);
    ASSERT_TRUE(r) << s.id << ": " << error;
    numbers.insert(r->protocol_number);
  }
  // For year 2024 and count 2 this expects П-2024/1 and П-2024/2, with no gap and no padding.
  for (int n = 1; n <= count; ++n)
    expected.insert("П-" + std::to_string(year) + "/" + std::to_string(n));
  EXPECT_EQ(numbers, expected);
  records::ChainCheck check;
  ASSERT_TRUE(store.Verify(check, error)) << error;
  EXPECT_TRUE(check.ok()) << check.text;
  // Without this, a check that looked at no records could pass.
  EXPECT_EQ(check.checked, count);
}

}  // namespace records_test
