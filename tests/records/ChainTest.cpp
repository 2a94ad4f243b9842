// SPDX-License-Identifier: GPL-3.0-or-later
// Protocol numbers and the chain of hashes, on both databases: numbers consecutive per year and
// kept by every version; the sign-off as a version of its own; and a change made behind the
// store's back (triggers dropped, a row deleted, a hash altered, a run finished by hand) named by
// the check.
#include <gtest/gtest.h>

#include "records/Backends.h"
#include "records/store/Store.h"

namespace records_test {
namespace {

using records::ChainCheck;

constexpr std::int64_t k2024 = 1'714'978'800'000;  // 2024-05-06, 10:00 at +03:00
constexpr std::int64_t k2025 = 1'746'514'800'000;  // 2025-05-06

class Chain : public BackendTest {
 protected:
  // Finished records a..e (ids 1..5) of 2024, each its own meter.
  void PutFive(records::Store& store) {
    std::string error;
    for (int i = 0; i < 5; ++i) {
      records::Record r =
          SampleRecord(std::string(1, static_cast<char>('a' + i)), 100 + i, k2024 + i * 1000);
      ASSERT_TRUE(store.Put(r, error)) << error;
    }
  }
  ChainCheck Check(records::Store& store) {
    ChainCheck check;
    std::string error;
    EXPECT_TRUE(store.Verify(check, error)) << error;
    return check;
  }
  std::string Number(records::Store& store, std::int64_t id) {
    std::string error;
    std::optional<records::Record> r = store.Get(id, error);
    return r ? r->protocol_number : "no record " + std::to_string(id) + ": " + error;
  }
};

TEST_P(Chain, NumbersAreConsecutivePerYearAndEveryVersionKeepsItsOwn) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  records::Record first = SampleRecord("first", 1, k2024);
  records::Record open = SampleRecord("open", 2, k2024 + 1, records::State::InProgress);
  records::Record next_year = SampleRecord("next-year", 3, k2025);
  records::Record second = SampleRecord("second", 4, k2024 + 2);
  for (records::Record* r : {&first, &open, &next_year, &second})
    ASSERT_TRUE(store->Put(*r, error)) << error;
  EXPECT_EQ(Number(*store, first.id), "П-2024/1");
  EXPECT_EQ(Number(*store, open.id), "") << "a run in progress has no number yet";
  EXPECT_EQ(Number(*store, next_year.id), "П-2025/1");
  EXPECT_EQ(Number(*store, second.id), "П-2024/2");

  // A later version and the sign-off keep the number; the run in progress gets the next one
  // when it ends.
  records::Change change;
  change.uid = "first-2";
  change.reason = "изменены результаты";
  change.result = first.result;
  const std::optional<std::int64_t> v2 = store->AddVersion("first", change, error);
  ASSERT_TRUE(v2) << error;
  const std::optional<std::int64_t> v3 =
      store->Approve(first.id, {"Петров П. П.", "petrov", {k2024 + 5000, 3 * 3600}}, error);
  ASSERT_TRUE(v3) << error;
  EXPECT_EQ(Number(*store, *v2), "П-2024/1");
  EXPECT_EQ(Number(*store, *v3), "П-2024/1");
  records::Record ended = SampleRecord("open", 2, k2024 + 1);
  ASSERT_TRUE(store->Put(ended, error)) << error;
  EXPECT_EQ(Number(*store, open.id), "П-2024/3");

  // Another bench with a pattern of its own continues the same counter.
  std::unique_ptr<records::Store> other =
      records::Store::Open(location_, error, {.number_pattern = "ЛП {номер}/{год}"});
  ASSERT_NE(other, nullptr) << error;
  records::Record third = SampleRecord("third", 5, k2024 + 3);
  ASSERT_TRUE(other->Put(third, error)) << error;
  EXPECT_EQ(Number(*store, third.id), "ЛП 4/2024");
  EXPECT_TRUE(Check(*store).ok()) << Check(*store).text;
}

TEST_P(Chain, TheSignOffIsAVersionOfItsOwnAndIsGivenOnce) {
  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  records::Record open = SampleRecord("open", 1, k2024, records::State::InProgress);
  records::Record done = SampleRecord("done", 2, k2024 + 1);
  ASSERT_TRUE(store->Put(open, error) && store->Put(done, error)) << error;
  EXPECT_FALSE(store->Approve(open.id, {"Петров", "petrov", {}}, error));
  EXPECT_NE(error.find("in progress"), std::string::npos) << error;
  EXPECT_FALSE(store->Approve(99, {"Петров", "petrov", {}}, error));
  EXPECT_NE(error.find("no record 99"), std::string::npos) << error;

  const records::Approval approval{"Петров П. П.", "petrov", {k2024 + 60'000, 3 * 3600}};
  const std::optional<std::int64_t> id = store->Approve(done.id, approval, error);
  ASSERT_TRUE(id) << error;
  const std::optional<records::Record> approved = store->Get(*id, error);
  ASSERT_TRUE(approved) << error;
  EXPECT_EQ(approved->approval, approval);
  EXPECT_EQ(approved->previous_id, done.id);
  EXPECT_EQ(approved->reason, "утверждена");
  EXPECT_EQ(approved->result, done.result);
  EXPECT_EQ(store->Get(done.id, error)->approval, std::nullopt) << "the first version stays";
  // Asked again, through either version: refused, naming who approved.
  for (std::int64_t asked : {done.id, *id}) {
    EXPECT_FALSE(store->Approve(asked, approval, error));
    EXPECT_NE(error.find("approved already (by Петров П. П."), std::string::npos) << error;
  }
  EXPECT_TRUE(Check(*store).ok());
}

// Changes made past the store, as someone with the file or the database's password could.
struct Tamper {
  const char* name;
  std::vector<std::string> sql;  // {triggers} is replaced by the statements that drop them
  ChainCheck::Problem problem;
  std::int64_t named;  // the record the check names first
};

TEST_P(Chain, AnyChangeBehindTheStoresBackIsNamed) {
  const Tamper kTampers[] = {
      {"verdict changed",
       {"{triggers}",
        "UPDATE zrpov_records SET overall = 'passed', zero = "
        "'passed' WHERE id = 2"},
       ChainCheck::Problem::Changed,
       2},
      {"laboratory data changed",
       {"{triggers}",
        "UPDATE zrpov_records SET lab = "
        "replace(lab, 'Иванов', 'Сидоров') WHERE id = 3"},
       ChainCheck::Problem::Changed,
       3},
      {"row deleted",
       {"{triggers}", "DELETE FROM zrpov_records WHERE id = 3"},
       ChainCheck::Problem::Missing,
       4},
      {"last row deleted",
       {"{triggers}", "DELETE FROM zrpov_records WHERE id = 5"},
       ChainCheck::Problem::Missing,
       4},
      {"hash changed",
       {"{triggers}",
        "UPDATE zrpov_records SET hash = "
        "'00000000000000000000000000000000"
        "00000000000000000000000000000000' WHERE id = 4"},
       ChainCheck::Problem::Changed,
       4},
      // A run in progress may be updated (its results so far): finishing it by hand is not.
      {"finished by hand",
       {"UPDATE zrpov_records SET state = 'completed', overall = 'passed' "
        "WHERE id = 6"},
       ChainCheck::Problem::Unchained,
       6},
  };
  const bool postgres = GetParam() == Backend::PostgreSQL;
  for (const Tamper& t : kTampers) {
    SCOPED_TRACE(t.name);
    // A database of its own for each case.
    if (postgres) {
      std::string error;
      location_ =
          server_->CreateDatabase(std::string("tamper") + std::to_string(&t - kTampers), error);
      ASSERT_EQ(error, "");
    } else {
      location_.path =
          folder_.File(std::string("tamper-") + std::to_string(&t - kTampers) + ".sqlite");
    }
    auto store = Open();
    ASSERT_NE(store, nullptr);
    PutFive(*store);
    std::string error;
    records::Record open = SampleRecord("open", 200, k2024 + 9000, records::State::InProgress);
    ASSERT_TRUE(store->Put(open, error)) << error;
    ASSERT_EQ(open.id, 6);
    ASSERT_TRUE(Check(*store).ok());
    for (const std::string& s : t.sql) {
      if (s != "{triggers}") {
        ASSERT_TRUE(RawStatement(location_, s)) << s;
        continue;
      }
      for (const std::string& drop :
           postgres ? std::vector<std::string>{"DROP TRIGGER "
                                               "zrpov_records_keep ON "
                                               "zrpov_records"}
                    : std::vector<std::string>{"DROP TRIGGER zrpov_records_keep",
                                               "DROP TRIGGER zrpov_records_no_delete"})
        ASSERT_TRUE(RawStatement(location_, drop)) << drop;
    }
    const ChainCheck check = Check(*store);
    EXPECT_EQ(check.problem, t.problem) << check.text;
    EXPECT_EQ(check.record, t.named) << check.text;
    EXPECT_NE(check.text.find("record " + std::to_string(t.named)), std::string::npos)
        << check.text;
    EXPECT_NE(check.russian.find(" " + std::to_string(t.named) + " "), std::string::npos)
        << check.russian;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Chain, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         BackendName);

}  // namespace
}  // namespace records_test
