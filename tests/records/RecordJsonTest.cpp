// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of a record reads back to equal values, and text that is not a record is
// refused rather than read as an empty one.
#include <gtest/gtest.h>

#include "records/Backends.h"
#include "records/store/RecordJson.h"

namespace records_test {
namespace {

TEST(RecordJson, WholeRecordReadsBackEqual) {
  records::Record r = SampleRecord("uid-1", 4294967295u, 1714978800123);
  r.id = 42;
  r.version = 3;
  r.previous_id = 41;
  r.reason = "записан вес выходного импульса";
  r.started.offset_s = -(9 * 3600 + 30 * 60);
  records::Record back;
  ASSERT_TRUE(records::RecordFromJson(records::RecordToJson(r), back));
  EXPECT_TRUE(back.result == r.result);
  EXPECT_EQ(back.lab, r.lab);
  EXPECT_EQ(back.started, r.started);
  EXPECT_EQ(back.ended, r.ended);
  EXPECT_EQ(back.place, r.place);
  EXPECT_EQ(back.id, 42);
  EXPECT_EQ(back.version, 3);
  EXPECT_EQ(back.previous_id, 41);
  EXPECT_EQ(back.reason, r.reason);
  EXPECT_EQ(back.state, r.state);
}

TEST(RecordJson, EmptyRecordOfARunStartReadsBackEqual) {
  verification::VerificationRecord start;
  start.port = 1;
  start.started_clock = {23, 59, 59, 99};
  verification::VerificationRecord back;
  back.port = 7;
  ASSERT_TRUE(records::ResultFromJson(records::ResultToJson(start), back));
  EXPECT_TRUE(back == start);
}

// A readout that failed keeps its reason; a stored reason the program does not know makes the
// record unreadable rather than one read whole.
TEST(RecordJson, TheReasonOfAFailedReadoutReadsBack) {
  for (verification::ReadoutFault fault :
       {verification::ReadoutFault::kNoAnswer, verification::ReadoutFault::kGarbled}) {
    verification::VerificationRecord failed;
    failed.port = 1;
    failed.link = verification::Verdict::Failed;
    failed.readout_fault = fault;
    const std::string json = records::ResultToJson(failed);
    EXPECT_NE(json.find(std::string("\"readout_fault\":\"") + ReadoutFaultName(fault) + "\""),
              std::string::npos)
        << json;
    verification::VerificationRecord back;
    ASSERT_TRUE(records::ResultFromJson(json, back)) << json;
    EXPECT_TRUE(back == failed) << json;
  }
  verification::VerificationRecord read;
  EXPECT_EQ(records::ResultToJson(read).find("readout_fault"), std::string::npos)
      << "a record without a fault is stored as it always was";
  std::string unknown = records::ResultToJson(read);
  unknown.insert(1, "\"readout_fault\":\"noise\",");
  EXPECT_FALSE(records::ResultFromJson(unknown, read)) << unknown;
}

TEST(RecordJson, RefusesWhatIsNotARecord) {
  verification::VerificationRecord result;
  records::LabData lab;
  records::Record record;
  for (const char* text : {"", "{", "[]", "{}", "{\"link\":\"maybe\"}"}) {
    EXPECT_FALSE(records::ResultFromJson(text, result)) << text;
    EXPECT_FALSE(records::RecordFromJson(text, record)) << text;
  }
  EXPECT_FALSE(records::LabFromJson("{\"kind\":\"ежегодная\"}", lab));
}

}  // namespace
}  // namespace records_test
