// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/model/Conclusion.h"

namespace records {

using verification::Stage;
using verification::Verdict;

const char* FitnessText(Fitness fitness) {
  switch (fitness) {
    case Fitness::Fit:
      return "пригоден";
    case Fitness::Unfit:
      return "не пригоден";
    case Fitness::None:
      break;
  }
  return "без заключения";
}

// The order of the tests is the order of precedence: each early return hides the reasons after it,
// and `fitness` stays None unless a later step sets it.
Finding FindingOf(const Record& record) {
  const verification::VerificationRecord& r = record.result;
  Finding f;
  if (record.state == State::InProgress) return f.in_progress = true, f;
  const bool unfinished = (r.zero_stage_chosen && r.zero.verdict == Verdict::NotRun) ||
                          (r.time_stage_chosen && r.time.verdict == Verdict::NotRun) ||
                          r.link == Verdict::NotRun;
  // A chosen stage without a result counts as an interruption only while nothing else speaks
  // against the run; when Passed() is false, the tests below decide.
  if (record.state == State::Interrupted || (!r.cancelled && unfinished && r.Passed()))
    return f.interrupted = true, f;
  if (r.cancelled) return f.cancelled = true, f;
  f.expired_means = ExpiredMeans(record.lab.means_entries, record.started.LocalDay());
  if (!f.expired_means.empty()) return f;
  // After a correction, the zero-time check is what was measured after it.
  const bool remeasured = f.zero_remeasured =
      r.zero.verdict == Verdict::Corrected && r.zero_after && r.zero_after->evaluated;
  // After a repeated measurement its verdict replaces "Corrected": if it failed, the meter is
  // unfit although the correction was written.
  auto verdict = [&](Stage stage) {
    return stage == Stage::Zero && remeasured ? r.zero_after->verdict : r.VerdictOf(stage);
  };
  for (Stage stage : {Stage::Link, Stage::Zero, Stage::Time})
    if (verdict(stage) == Verdict::Failed) f.failed.push_back(stage);
  // A failure outweighs checks left out: link failed and time not run gives Unfit, with `left_out`
  // empty.
  if (!f.failed.empty()) return f.fitness = Fitness::Unfit, f;
  for (Stage stage : {Stage::Link, Stage::Zero, Stage::Time})
    if (verdict(stage) == Verdict::NotRun) f.left_out.push_back(stage);
  // Blocks Fit even when every stage ran, because the last measured error predates the correction.
  f.correction_not_remeasured = r.zero.verdict == Verdict::Corrected && !remeasured;
  if (f.left_out.empty() && !f.correction_not_remeasured) f.fitness = Fitness::Fit;
  return f;
}

}  // namespace records
