// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs write 500 records each into one SQLite file at the same time: 1,000 records,
// none lost, none twice. WAL and the busy time-out let each wait for the other's writes.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "records/Backends.h"
#include "records/store/Store.h"
#include "support/Child.h"
#include "support/TempFolder.h"

namespace records_test {
namespace {

TEST(TwoPrograms, WriteIntoOneFileAndNothingIsLost) {
  test::TempFolder folder;
  const std::string file = folder.File("records.sqlite");
  constexpr int kEach = 500;
  test::Child a({ZRPOV_RECORDS_WRITER, file, "a", std::to_string(kEach)}, {.input = true});
  test::Child b({ZRPOV_RECORDS_WRITER, file, "b", std::to_string(kEach)}, {.input = true});
  // Both have the database open before either writes.
  ASSERT_EQ(a.AwaitOutputLine("ready", std::chrono::seconds(30)), "ready") << a.Err();
  ASSERT_EQ(b.AwaitOutputLine("ready", std::chrono::seconds(30)), "ready") << b.Err();
  ASSERT_TRUE(a.Write("go\n") && b.Write("go\n"));
  EXPECT_EQ(a.Wait(std::chrono::seconds(300)), 0) << a.Err();
  EXPECT_EQ(b.Wait(std::chrono::seconds(300)), 0) << b.Err();

  records::Location where;
  where.path = file;
  std::string error;
  auto store = records::Store::Open(where, error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_EQ(store->Count({}, error), 2 * kEach);
  std::set<std::int64_t> ids;
  std::optional<records::Cursor> after;
  for (;;) {
    std::vector<records::Summary> page;
    ASSERT_TRUE(store->List({}, after, 300, page, error)) << error;
    for (const records::Summary& s : page) {
      ids.insert(s.id);
      EXPECT_EQ(s.overall, records::Overall::NoConclusion) << s.id;  // as the sample concludes
    }
    if (page.size() < 300) break;
    after = records::Cursor{page.back().started.utc_ms, page.back().id};
  }
  EXPECT_EQ(ids.size(), 2u * kEach);
  for (const char* tag : {"a", "b"})
    for (int i = 0; i < kEach; ++i) {
      const std::string uid = std::string(tag) + "-" + std::to_string(i);
      auto r = store->GetByUid(uid, error);
      ASSERT_TRUE(r) << uid << " lost " << error;
      EXPECT_EQ(r->state, records::State::Completed) << uid;
      EXPECT_EQ(r->Serial(), static_cast<std::uint32_t>(1000 + i)) << uid;
    }
}

// Four programs finish 200 runs each at once in one database: the database numbers them 1 to
// 800 in the year of their start, none twice and none left out, and the chain holds every one.
class FourPrograms : public BackendTest {};

TEST_P(FourPrograms, NumberTheirRunsConsecutivelyAndChainThem) {
  constexpr int kEach = 200;
  const std::string database = location_.Describe();
  std::vector<std::unique_ptr<test::Child>> writers;
  for (const char* tag : {"a", "b", "c", "d"})
    writers.push_back(std::make_unique<test::Child>(
        std::vector<std::string>{ZRPOV_RECORDS_WRITER, database, tag, std::to_string(kEach)},
        test::ChildOptions{.input = true}));
  for (auto& w : writers)
    ASSERT_EQ(w->AwaitOutputLine("ready", std::chrono::seconds(30)), "ready") << w->Err();
  for (auto& w : writers) ASSERT_TRUE(w->Write("go\n"));
  for (auto& w : writers) EXPECT_EQ(w->Wait(std::chrono::seconds(600)), 0) << w->Err();

  auto store = Open();
  ASSERT_NE(store, nullptr);
  std::string error;
  for (const char* tag : {"a", "b", "c", "d"})
    for (int i = 0; i < kEach; ++i) {
      const std::string uid = std::string(tag) + "-" + std::to_string(i);
      EXPECT_TRUE(store->GetByUid(uid, error)) << uid << " lost " << error;
    }
  ExpectNumberedAndChained(*store, 4 * kEach, 2024);  // the samples' year
}

INSTANTIATE_TEST_SUITE_P(Backends, FourPrograms,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

// The meters of a bench each open the database from a recorder of their own, at the same
// moment, the first time into a folder nobody has made yet: each finds the folder made, by
// itself or another.
TEST(ManyRecorders, OpenOneNewFileAtOnce) {
  test::TempFolder folder;
  constexpr int kRounds = 20, kThreads = 4;
  for (int round = 0; round < kRounds; ++round) {
    records::Location where;
    where.path = folder.File(std::to_string(round) + "/zrpov/records.sqlite");
    std::atomic<int> ready{0};
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        std::string error;
        if (records::Store::Open(where, error) == nullptr) errors[t] = error;
      });
    for (std::thread& t : threads) t.join();
    for (const std::string& error : errors) ASSERT_EQ(error, "") << "round " << round;
  }
}

}  // namespace
}  // namespace records_test
