// SPDX-License-Identifier: GPL-3.0-or-later
// What a record lets the laboratory conclude about the meter. This is the only place that decides
// it: the journal's "Итог", the records command, the record window, the bench panel, the protocol,
// the spreadsheet and the registry upload all take their conclusion from FindingOf, so no output
// can say more than was measured. Plain values; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "records/model/Record.h"

namespace records {

enum class Fitness : std::uint8_t {
  Fit,  // "пригоден": every stage ran on the meter's data, none failed, nothing left to measure
  Unfit,  // "не пригоден": a check failed
  None,   // "без заключения": see Finding for why
};
// "пригоден", "не пригоден", "без заключения".
const char* FitnessText(Fitness fitness);

struct Finding {
  Fitness fitness = Fitness::None;
  // Why there is no conclusion (fitness None); the first that holds is the one that counts, in
  // this order.
  bool in_progress = false;  // the run has not ended: nothing to conclude yet
  bool interrupted = false;  // the run never completed, or a chosen stage never finished
  bool cancelled = false;    // the operator cancelled it
  // Reference means whose validity had ended before the run's local start date: what was
  // measured with them proves nothing about the meter, failed checks included.
  std::vector<MeansEntry> expired_means;
  // The checks that failed (fitness Unfit), in the run's order.
  std::vector<verification::Stage> failed;
  // The checks that were not performed: not chosen, or without a result (fitness None).
  std::vector<verification::Stage> left_out;
  // A zero-time correction was written and the error after it was never measured (fitness None):
  // the error before the adjustment no longer describes the meter. When it was measured again
  // (`zero_after`), that result stands for the zero-time check.
  bool correction_not_remeasured = false;
  // The zero-time check is the measurement after the correction (`result.zero_after`).
  bool zero_remeasured = false;
};

// The finding of a record. A run in progress, interrupted or cancelled concludes nothing, nor
// does a run with an expired reference means. A failed check makes the meter unfit. Otherwise every
// check must have passed on this run; a check left out or a correction written without a new
// measurement concludes nothing; else the meter is fit.
Finding FindingOf(const Record& record);

}  // namespace records
