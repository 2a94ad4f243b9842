// SPDX-License-Identifier: GPL-3.0-or-later
// Where a view of a meter session (the window, a bench panel) tells of its runs, for whoever
// keeps their records. Nothing is connected in a bare view.
#pragma once

#include <functional>

#include "verification/VerificationRecord.h"

struct RecordHooks {
  // On the view's thread, in the session's order: a run started; the record of the last run
  // changed (its end, and every write after it).
  std::function<void(const verification::VerificationRecord&)> OnRunStarted;
  std::function<void(const verification::VerificationRecord&)> OnRecordChanged;
};
