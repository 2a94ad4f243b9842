// SPDX-License-Identifier: GPL-3.0-or-later
// The store's check of its chain of hashes (Chain.h).
#include "records/store/StoreDb.h"

namespace records {

using namespace store_detail;

namespace {

// Keeps the first problem found and counts them all.
void Found(ChainCheck& check, ChainCheck::Problem problem, std::int64_t record,
           const std::string& text, const std::string& russian) {
  ++check.problems;
  // ok() turns false with the first problem stored, so the increment must stay above this return:
  // three problems leave `problems` at 3 beside the texts of the first.
  if (!check.ok()) return;
  check.problem = problem;
  check.record = record;
  check.text = text;
  check.russian = russian;
}

// Both ends are included: 5 and 5 give "5", 5 and 7 give "5–7".
std::string Positions(std::int64_t from, std::int64_t to) {
  return from == to ? std::to_string(from) : std::to_string(from) + "–" + std::to_string(to);
}

}  // namespace

// Starts its transaction with Run() and not Begin(), so depth_ does not count it. While this store
// already has a transaction open, SQLite refuses the second BEGIN and the call returns false.
bool Store::Verify(ChainCheck& check, std::string& error) {
  // One snapshot for the three reads: a version finished meanwhile by another program must not
  // look like a link removed from the chain's end. A read takes no write lock.
  if (!db_->Run(db_->postgres ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN", error))
    return false;
  const bool read = VerifyInSnapshot(check, error);
  // Nothing was written, so trouble in ending the transaction does not change the result, and
  // `error` keeps the message of the read that failed.
  std::string ignored;
  db_->Run(read ? "COMMIT" : "ROLLBACK", ignored);
  return read;
}

// Broken links do not stop the walk: they are gathered in `check`, and false is left for a
// statement that fails. Needs the snapshot begun by Verify.
bool Store::VerifyInSnapshot(ChainCheck& check, std::string& error) {
  // Found() keeps the first problem it meets, so one left from an earlier call would hide the new
  // ones.
  check = ChainCheck{};
  const std::vector<SealedColumn>& columns = SealedColumns();
  const int seq_at = SealedIndex("chain_seq");
  const int id_at = SealedIndex("id");
  // `hash` is selected after the sealed columns: it is read at index n and stays out of `row`,
  // which goes into ChainHash.
  const int n = static_cast<int>(columns.size());
  QSqlQuery q;
  if (!db_->Run(q,
                QString::fromStdString("SELECT " + SealedColumnList(db_->postgres) +
                                       ", hash FROM zrpov_records WHERE chain_seq IS NOT NULL "
                                       "ORDER BY chain_seq"),
                {}, error))
    return false;
  std::vector<QVariant> row(columns.size());
  std::string previous;
  std::int64_t expected = 1, last_id = 0;
  while (q.next()) {
    for (int i = 0; i < n; ++i) row[i] = q.value(i);
    const std::int64_t id = row[id_at].toLongLong();
    const std::int64_t seq = row[seq_at].toLongLong();
    const std::string stored = Str(q.value(n));
    // A gap is one problem, however wide: with 5 expected and 8 read, positions "5–7" are reported
    // and the walk goes on expecting 9. The hash is not compared here, since `previous` belongs to
    // position 4 and not 7.
    if (seq != expected) {
      const std::string where = Positions(expected, seq - 1);
      Found(check, ChainCheck::Problem::Missing, id,
            "versions were removed before record " + std::to_string(id) + " (chain positions " +
                where + " are missing)",
            "перед записью " + std::to_string(id) + " удалены записи (нет звеньев цепочки " +
                where + ")");
    } else if (ChainHash(previous, row) != stored) {
      Found(check, ChainCheck::Problem::Changed, id,
            "record " + std::to_string(id) +
                " no longer matches its hash: it was changed after it was stored",
            "запись " + std::to_string(id) +
                " не совпадает со своей контрольной суммой: её изменили после сохранения");
    }
    ++check.checked;
    // The next version is checked against the hash stored here, so that one changed record is
    // named once and not every record after it.
    previous = stored;
    expected = seq + 1;
    last_id = id;
  }
  // Versions removed from the end leave no gap for the walk to meet, so its last position and hash
  // are compared with those kept in zrpov_chain. If the walk ended at 7 and the table says 9,
  // "8–9" is reported under the last record read.
  q = QSqlQuery();
  if (!db_->Run(q, "SELECT seq, hash FROM zrpov_chain", {}, error)) return false;
  if (!q.next()) {
    Found(check, ChainCheck::Problem::Missing, last_id, "the chain's last link is gone",
          "удалено последнее звено цепочки");
  } else if (q.value(0).toLongLong() != expected - 1 || Str(q.value(1)) != previous) {
    const std::string where = Positions(expected, q.value(0).toLongLong());
    Found(check, ChainCheck::Problem::Missing, last_id,
          "versions were removed after record " + std::to_string(last_id) + " (chain positions " +
              where + " are missing)",
          "после записи " + std::to_string(last_id) + " удалены записи (нет звеньев цепочки " +
              where + ")");
  }
  q = QSqlQuery();
  // A run in progress rightly has no position yet; a record in another state, interrupted
  // included, must have one.
  if (!db_->Run(q,
                "SELECT id FROM zrpov_records WHERE chain_seq IS NULL AND state <> ? ORDER BY id",
                {Text(StateName(State::InProgress))}, error))
    return false;
  while (q.next()) {
    const std::int64_t id = q.value(0).toLongLong();
    Found(check, ChainCheck::Problem::Unchained, id,
          "record " + std::to_string(id) +
              " is finished but not in the chain: it was finished outside zrpov",
          "запись " + std::to_string(id) +
              " завершена, но не входит в цепочку: её изменили вне программы");
  }
  return true;
}

}  // namespace records
