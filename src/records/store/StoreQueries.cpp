// SPDX-License-Identifier: GPL-3.0-or-later
// The store's reads: a record by id or uid, and the journal's pages and count.
#include <chrono>
#include <cstdio>

#include "records/store/RecordJson.h"
#include "records/store/StoreDb.h"

namespace records {

namespace store_detail {

// Turns rows of zrpov_records into records and journal summaries. Get and GetByUid select one row
// by key and hand it to ReadRecord, while List and Count share Where, which builds the condition
// and appends the bound values in the order of its placeholders. List pages by a cursor over start
// time and id instead of an offset. A row that does not parse is reported through `error`, as a
// failed query is. ReadRecord takes columns by position, so its indexes must agree with the column
// order of kSelectRecord.
bool ReadRecord(const QSqlQuery& q, Record& r, std::string& error) {
  r = Record{};
  r.id = q.value(0).toLongLong();
  r.uid = Str(q.value(1));
  r.started = {q.value(3).toLongLong(), q.value(4).toInt()};
  // The offset in column 6 counts only when column 5 is set; a null there leaves `ended` empty.
  if (!q.value(5).isNull()) r.ended = Stamp{q.value(5).toLongLong(), q.value(6).toInt()};
  r.place = {Str(q.value(7)), Str(q.value(8)), Str(q.value(9)), Str(q.value(10)), {}};
  if (!q.value(13).isNull()) r.previous_id = q.value(13).toLongLong();
  r.version = q.value(14).toInt();
  r.reason = Str(q.value(15));
  if (!q.value(16).isNull()) r.next_id = q.value(16).toLongLong();
  // The id is already set, so the message can name the record. Parsing stops at the first failure
  // and leaves `r` partly filled, which is why the callers drop it.
  if (!ParseState(Str(q.value(2)), r.state) || !LabFromJson(Str(q.value(11)), r.lab) ||
      !ResultFromJson(Str(q.value(12)), r.result)) {
    error = "record " + std::to_string(r.id) + " cannot be read";
    return false;
  }
  return true;
}

}  // namespace store_detail

using namespace store_detail;

namespace {

// Gives the exclusive end for a date filter. Going through sys_days carries over month and year
// ends: 2024-02-28 gives 2024-02-29, and 2024-12-31 gives 2025-01-01. Text that does not start
// with three such numbers comes back unchanged.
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

// `text` for a LIKE pattern that finds it anywhere, its wildcards taken as themselves.
std::string Anywhere(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    // The backslash is the ESCAPE character of the queries, so it needs escaping as well. `5%_`
    // becomes `%5\%\_%`.
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// The WHERE clause of the journal and its values.
std::string Where(const Filter& f, const std::optional<Cursor>& after, std::vector<QVariant>& v,
                  bool postgres) {
  // A row that another row names as its previous one has been replaced, so only the latest version
  // is listed and counted.
  std::string where = "WHERE NOT EXISTS (SELECT 1 FROM zrpov_records n WHERE n.previous_id = r.id)";
  if (f.serial) {
    where += " AND r.serial = ?";
    v.push_back(Int(*f.serial));
  }
  // The serial is padded to eight digits before the match, so leading zeros can be searched for:
  // the part `0012` finds serial 12345 as 00012345.
  if (!f.serial_part.empty()) {
    // A record whose meter was not read has no serial number to find digits in.
    where += postgres
                 ? " AND r.serial IS NOT NULL AND lpad(r.serial::text, 8, '0') LIKE ? ESCAPE '\\'"
                 : " AND r.serial IS NOT NULL AND printf('%08d', r.serial) LIKE ? ESCAPE '\\'";
    v.push_back(Text(Anywhere(f.serial_part)));
  }
  if (!f.owner.empty()) {
    where += " AND r.owner_key LIKE ? ESCAPE '\\'";
    // Folding comes before escaping, so case and extra spaces in the typed name do not matter to
    // the match.
    v.push_back(Text(Anywhere(OwnerKey(f.owner))));
  }
  // Any other text, the empty one included, adds no condition.
  if (f.conclusion == "passed" || f.conclusion == "failed") {
    where += " AND r.overall = ?";
    v.push_back(Text(f.conclusion));
  } else if (f.conclusion == "none") {
    where += " AND r.overall IN ('no-conclusion', 'cancelled', 'interrupted')";
  }
  if (!f.from.empty()) {
    where += " AND r.started_local >= ?";
    v.push_back(Text(f.from));
  }
  if (!f.to.empty()) {
    where += " AND r.started_local < ?";
    // The last day is included: 2024-03-31 becomes `< 2024-04-01`, and any text that begins with
    // 2024-03-31 sorts below that.
    v.push_back(Text(NextDay(f.to)));
  }
  // Takes the rows that follow the cursor, newest first, with the id breaking ties. After the
  // cursor (1000, 7) the row (1000, 5) is still to come, and (1000, 9) was already listed. The
  // time is bound twice because it has two placeholders.
  if (after) {
    where += " AND (r.started_utc_ms < ? OR (r.started_utc_ms = ? AND r.id < ?))";
    v.push_back(Int(after->started_utc_ms));
    v.push_back(Int(after->started_utc_ms));
    v.push_back(Int(after->id));
  }
  return where;
}

}  // namespace

// Folds case, trims the ends and makes each run of white space one space: ` Water   WORKS ` gives
// `water works`.
std::string OwnerKey(const std::string& owner) {
  return QString::fromStdString(owner).toCaseFolded().simplified().toStdString();
}

// An empty result with an empty `error` means that no such record exists. With `error` set,
// `damaged` tells a row that was found but does not parse from database trouble.
std::optional<Record> Store::Get(std::int64_t id, std::string& error, bool* damaged) {
  error.clear();
  if (damaged != nullptr) *damaged = false;
  QSqlQuery q;
  const std::string sql = std::string(kSelectRecord) + "WHERE r.id = ?";
  Record r;
  if (!db_->Run(q, QString::fromStdString(sql), {Int(id)}, error) || !q.next()) return std::nullopt;
  if (!ReadRecord(q, r, error)) {
    if (damaged != nullptr) *damaged = true;
    return std::nullopt;
  }
  return r;
}

// A damaged row and a failed query look alike here, both setting `error`; an unknown uid leaves it
// empty.
std::optional<Record> Store::GetByUid(const std::string& uid, std::string& error) {
  error.clear();
  QSqlQuery q;
  const std::string sql = std::string(kSelectRecord) + "WHERE r.uid = ?";
  Record r;
  if (!db_->Run(q, QString::fromStdString(sql), {Text(uid)}, error) || !q.next() ||
      !ReadRecord(q, r, error))
    return std::nullopt;
  return r;
}

bool Store::List(const Filter& filter, const std::optional<Cursor>& after, int limit,
                 std::vector<Summary>& out, std::string& error) {
  out.clear();
  std::vector<QVariant> values;
  // The sort order must stay the one that the cursor condition in Where compares by, or pages
  // would repeat or miss rows.
  const std::string sql =
      "SELECT r.id, r.version, r.started_utc_ms, r.started_offset, r.serial, r.link, r.zero, "
      "r.time, r.overall FROM zrpov_records r " +
      Where(filter, after, values, db_->postgres) +
      " ORDER BY r.started_utc_ms DESC, r.id DESC LIMIT ?";
  // LIMIT is the last placeholder, so its value goes in after those from Where.
  values.push_back(Int(limit));
  QSqlQuery q;
  if (!db_->Run(q, QString::fromStdString(sql), values, error)) return false;
  while (q.next()) {
    Summary s;
    s.id = q.value(0).toLongLong();
    s.version = q.value(1).toInt();
    s.started = {q.value(2).toLongLong(), q.value(3).toInt()};
    if (!q.value(4).isNull()) s.serial = static_cast<std::uint32_t>(q.value(4).toLongLong());
    if (!ParseVerdict(q.value(5), s.link) || !ParseVerdict(q.value(6), s.zero) ||
        !ParseVerdict(q.value(7), s.time) || !ParseOverall(Str(q.value(8)), s.overall)) {
      error = "record " + std::to_string(s.id) + " cannot be read";
      // The rows read before this one stay in `out`, so it is a full page only when the result is
      // true.
      return false;
    }
    out.push_back(s);
  }
  return true;
}

// Failure is -1, since 0 is a proper count. Without a cursor the count covers all pages of the
// filter.
std::int64_t Store::Count(const Filter& filter, std::string& error) {
  std::vector<QVariant> values;
  const std::string sql =
      "SELECT COUNT(*) FROM zrpov_records r " + Where(filter, std::nullopt, values, db_->postgres);
  QSqlQuery q;
  if (!db_->Run(q, QString::fromStdString(sql), values, error) || !q.next()) return -1;
  return q.value(0).toLongLong();
}

}  // namespace records
