// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's model: the first page at once, the rest as the view asks, newest first, filtered.
#include <gtest/gtest.h>

#include "records/Backends.h"
#include "records/store/JournalModel.h"

namespace records_test {
namespace {

class JournalModel : public ::testing::Test {
 protected:
  void SetUp() override {
    location_.path = folder_.File("records.sqlite");
    std::string error;
    store_ = records::Store::Open(location_, error);
    ASSERT_NE(store_, nullptr) << error;
    // Serials alternate between 1 and 2; each run a minute after the one before.
    for (int i = 0; i < kRecords; ++i) {
      records::Record r = SampleRecord(SampleUid(i), 1 + i % 2, 1714978800000 + i * 60000);
      ASSERT_TRUE(store_->Put(r, error)) << error;
    }
  }
  static constexpr int kRecords = records::JournalModel::kPage + 17;
  test::TempFolder folder_;
  records::Location location_;
  std::unique_ptr<records::Store> store_;
};

TEST_F(JournalModel, ReadsAPageAtATimeNewestFirst) {
  records::JournalModel model;
  std::string error;
  ASSERT_TRUE(model.Show(store_.get(), {}, error)) << error;
  EXPECT_EQ(model.Total(), kRecords);
  EXPECT_EQ(model.rowCount(), records::JournalModel::kPage);
  int pages = 1;
  while (model.canFetchMore({})) {
    model.fetchMore({});
    ++pages;
  }
  EXPECT_EQ(pages, 2);
  ASSERT_EQ(model.rowCount(), kRecords);
  for (int row = 1; row < model.rowCount(); ++row)
    EXPECT_GT(model.At(row - 1).started.utc_ms, model.At(row).started.utc_ms) << row;
  auto text = [&model](int column) {
    return model.data(model.index(0, column)).toString().toStdString();
  };
  EXPECT_EQ(text(records::JournalModel::kSerial), "00000001");
  // A correction written and never measured again concludes nothing.
  EXPECT_EQ(text(records::JournalModel::kOverall), "без заключения");
  EXPECT_EQ(text(records::JournalModel::kZero), "коррекция");
  EXPECT_EQ(text(records::JournalModel::kStarted), "06.05.2024 13:36:00 UTC+03:00");
}

TEST_F(JournalModel, ShowsOnlyWhatTheFilterLets) {
  records::JournalModel model;
  std::string error;
  records::Filter filter;
  filter.serial = 2;
  ASSERT_TRUE(model.Show(store_.get(), filter, error)) << error;
  while (model.canFetchMore({})) model.fetchMore({});
  EXPECT_EQ(model.Total(), kRecords / 2);
  EXPECT_EQ(model.rowCount(), kRecords / 2);
  for (int row = 0; row < model.rowCount(); ++row) EXPECT_EQ(model.At(row).serial, 2u);
  ASSERT_TRUE(model.Show(nullptr, {}, error));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.canFetchMore({}));
}

}  // namespace
}  // namespace records_test
