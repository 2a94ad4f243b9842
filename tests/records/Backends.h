// SPDX-License-Identifier: GPL-3.0-or-later
// The two databases every store test runs against: an SQLite file in a temporary folder, and a
// database on a PostgreSQL server of the test's own. And records to put in them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/PgServer.h"
#include "records/model/Record.h"
#include "records/store/Store.h"
#include "support/TempFolder.h"

namespace records_test {

enum class Backend { SQLite, PostgreSQL };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::SQLite) {
      location_.path = folder_.File("data/records.sqlite");
      return;
    }
    std::string skip, error;
    server_ = PgServer::Start(skip, error);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_NE(server_, nullptr) << error;
    location_ = server_->CreateDatabase("records", error);
    ASSERT_EQ(error, "");
  }

  std::unique_ptr<records::Store> Open() {
    std::string error;
    std::unique_ptr<records::Store> store = records::Store::Open(location_, error);
    EXPECT_NE(store, nullptr) << error;
    return store;
  }

  test::TempFolder folder_;
  std::unique_ptr<PgServer> server_;
  records::Location location_;
};

// The results of a whole run of a meter with serial number `serial`: the device data, 121
// zero-time differences, counter frames, numbers that need every digit kept.
verification::VerificationRecord SampleResult(std::uint32_t serial);

// A record of that run, started at `utc_ms` (local offset +03:00), finished unless `state` says.
records::Record SampleRecord(const std::string& uid, std::uint32_t serial, std::int64_t utc_ms,
                             records::State state = records::State::Completed);

// Every current record of `store` numbered exactly "П-<year>/1" .. "П-<year>/<count>", no more,
// and the chain of hashes unbroken over `count` versions: what benches finishing runs at once in
// one database must leave.
void ExpectNumberedAndChained(records::Store& store, int count, int year);

// Runs `sql` on a connection of the test's own, beside the store's: false when refused.
bool RawStatement(const records::Location& l, const std::string& sql);

// The uid of the n-th of many sample runs: "r0", "r1", ... Appended rather than "r" + a
// temporary, which GCC 12 at -O3 takes for an overlapping copy (-Wrestrict).
inline std::string SampleUid(int n) {
  std::string uid = "r";
  return uid.append(std::to_string(n));
}

}  // namespace records_test
