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

// The means' entries and the PC clock read back as kept; a record made before they were kept has
// neither, and its stored form stays as it always was.
TEST(RecordJson, MeansEntriesAndThePcClockReadBack) {
  struct Case {
    const char* name;
    std::vector<records::MeansEntry> entries;
    std::optional<records::PcClockState> clock;
  };
  const Case cases[] = {
      {"neither", {}, std::nullopt},
      {"entries",
       {{"Частотомер Ч3-85/3", "4711", "12345-67", "С-АБ/01-02-2026/1", "2027-02-01"},
        {"Секундомер «СОСпр»", "", "", "", ""}},
       std::nullopt},
      {"synchronised", {}, records::PcClockState{true, 1250, 16000}},
      {"unsynchronised",
       {{"Термогигрометр", "1", "2", "3", "2024-05-05"}},
       records::PcClockState{false, 16000000, 16000000}},
  };
  for (const Case& c : cases) {
    records::Record r = SampleRecord("uid-1", 12345678u, 1714978800123);
    r.lab.means_entries = c.entries;
    r.lab.pc_clock = c.clock;
    const std::string json = records::RecordToJson(r);
    records::Record back;
    ASSERT_TRUE(records::RecordFromJson(json, back)) << c.name;
    EXPECT_EQ(back.lab, r.lab) << c.name;
    EXPECT_EQ(json.find("means_entries") != std::string::npos, !c.entries.empty()) << c.name;
    EXPECT_EQ(json.find("pc_clock") != std::string::npos, c.clock.has_value()) << c.name;
    records::LabData lab;
    ASSERT_TRUE(records::LabFromJson(records::LabToJson(r.lab), lab)) << c.name;
    EXPECT_EQ(lab, r.lab) << c.name;
  }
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
