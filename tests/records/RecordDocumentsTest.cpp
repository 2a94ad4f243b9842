// SPDX-License-Identifier: GPL-3.0-or-later
// A stored record as its documents take it: interrupted when its run never completed or ended
// with a chosen stage unfinished, as the journal shows it; otherwise as it ended.
#include <gtest/gtest.h>

#include "records/Backends.h"
#include "records/model/Record.h"

namespace records_test {
namespace {

struct EndCase {
  const char* name;
  records::State state;
  bool cancelled;
  bool zero_unfinished;  // the zero-time stage was chosen and has no verdict
  bool interrupted;      // what the documents say
};

const EndCase kEnds[] = {
    {"Completed", records::State::Completed, false, false, false},
    {"Cancelled", records::State::Completed, true, false, false},
    {"CancelledDuringAStage", records::State::Completed, true, true, false},
    {"StageUnfinished", records::State::Completed, false, true, true},
    {"Interrupted", records::State::Interrupted, false, false, true},
    {"InProgress", records::State::InProgress, false, false, false},
};

class RecordDocuments : public ::testing::TestWithParam<EndCase> {};

TEST_P(RecordDocuments, FollowHowTheRunEnded) {
  const EndCase& c = GetParam();
  records::Record r = SampleRecord("u", 12345678, 1714978800000, c.state);
  r.result.cancelled = c.cancelled;
  if (c.zero_unfinished) r.result.zero.verdict = verification::Verdict::NotRun;
  EXPECT_EQ(records::DocumentsInterrupted(r), c.interrupted);
}

INSTANTIATE_TEST_SUITE_P(Ends, RecordDocuments, ::testing::ValuesIn(kEnds),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace records_test
