// SPDX-License-Identifier: GPL-3.0-or-later
// Four programs completing 200 runs each at once in one database, as four benches sharing a
// laboratory's database do: the database numbers their protocols 1 to 800 in the year, none
// twice, and the chain of hashes holds every record. Some 800 program starts: the build without
// sanitizers only.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "records/Backends.h"
#include "support/Child.h"

namespace records_test {
namespace {

class FourBenches : public BackendTest {};

TEST_P(FourBenches, CompleteTwoHundredRunsEachWithConsecutiveNumbersAndAnUnbrokenChain) {
  constexpr int kEach = 200;
  {
    auto store = Open();  // made before the programs start, as a laboratory's database is
    ASSERT_NE(store, nullptr);
  }
  const std::string runs =
      "for i in $(seq 1 " + std::to_string(kEach) +
      "); do \"$0\" --headless --simulate --fast --stages=zero \"--records=$1\" >/dev/null || "
      "exit 1; done";
  std::vector<std::unique_ptr<test::Child>> benches;
  for (int b = 0; b < 4; ++b) {
    const std::string home = folder_.File("bench" + std::to_string(b));
    benches.push_back(std::make_unique<test::Child>(
        std::vector<std::string>{"bash", "-c", runs, ZRPOV_BINARY, location_.Describe()},
        test::ChildOptions{.env = {"XDG_DATA_HOME=" + home + "/data",
                                   "XDG_CONFIG_HOME=" + home + "/config", "TZ=UTC"}}));
  }
  for (auto& bench : benches) EXPECT_EQ(bench->Wait(std::chrono::seconds(900)), 0) << bench->Err();

  auto store = Open();
  ASSERT_NE(store, nullptr);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  ExpectNumberedAndChained(*store, 4 * kEach, utc.tm_year + 1900);
}

INSTANTIATE_TEST_SUITE_P(Backends, FourBenches,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), BackendName);

}  // namespace
}  // namespace records_test
