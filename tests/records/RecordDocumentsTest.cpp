// SPDX-License-Identifier: GPL-3.0-or-later
// A stored record as its documents take it: the results and the laboratory's data as they were
// stored, how the run ended, and no documents while the run is going.
#include <gtest/gtest.h>

#include "records/Backends.h"
#include "records/model/RecordDocuments.h"

namespace records_test {
namespace {

using records::ProtocolState;

struct EndCase {
  const char* name;
  records::State state;
  bool cancelled;
  bool zero_unfinished;  // the zero-time stage was chosen and has no verdict
  bool documents;
  ProtocolState protocol_state;
};

const EndCase kEnds[] = {
    {"Completed", records::State::Completed, false, false, true, ProtocolState::Completed},
    {"Cancelled", records::State::Completed, true, false, true, ProtocolState::Completed},
    {"StageUnfinished", records::State::Completed, false, true, true, ProtocolState::Interrupted},
    {"Interrupted", records::State::Interrupted, false, false, true, ProtocolState::Interrupted},
    {"InProgress", records::State::InProgress, false, false, false, ProtocolState::Completed},
};

class RecordDocuments : public ::testing::TestWithParam<EndCase> {};

TEST_P(RecordDocuments, FollowHowTheRunEnded) {
  const EndCase& c = GetParam();
  records::Record r = SampleRecord("u", 12345678, 1714978800000, c.state);
  r.id = 41;
  r.result.cancelled = c.cancelled;
  if (c.zero_unfinished) r.result.zero.verdict = verification::Verdict::NotRun;
  const std::optional<records::DocumentInput> in = records::DocumentInputOf(r);
  ASSERT_EQ(in.has_value(), c.documents);
  if (!in) return;
  EXPECT_EQ(in->data.state, c.protocol_state);
  EXPECT_EQ(in->result, r.result);
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordDocuments, ::testing::ValuesIn(kEnds),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RecordDocumentsData, AreTheStoredOnes) {
  records::Record r = SampleRecord("u", 12345678, 1714978800123);
  r.id = 7;
  r.place.program_version = "0.2.0";
  r.place.host = "bench-3";
  const std::optional<records::DocumentInput> in = records::DocumentInputOf(r);
  ASSERT_TRUE(in.has_value());
  records::ProtocolData expected;
  expected.record_id = 7;
  expected.started = {1714978800123, 3 * 3600};
  expected.ended = records::WallTime{1714978800123 + 541'000, 3 * 3600};
  expected.organisation = "ООО «Метрология»";
  expected.verifier = "Иванов И. И.";
  expected.owner = "МУП «Водоканал»";
  expected.kind = records::ProtocolKind::Periodic;
  expected.methodology = "МП 123-2024 «Расходомеры ZR-100. Методика поверки»";
  expected.means = {records::kPcClock, "Секундомер СОСпр-2б, зав. № 4711"};
  expected.temperature_c = 21.5;
  expected.pressure_kpa = 101.325;
  expected.program_version = "0.2.0";
  expected.host = "bench-3";
  EXPECT_EQ(in->data, expected);
}

}  // namespace
}  // namespace records_test
