// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of what each verdict looks like: the colour of a stage's box in the window, and
// of its mark on a bench panel. Any thread.
#pragma once

#include "platform/ui/Controls.h"
#include "verification/VerificationRecord.h"

namespace verification {

// clLime passed, clRed failed, clYellow corrected, clMenu (neutral) not run.
inline ui::TColor VerdictColour(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return ui::clLime;
    case Verdict::Failed:
      return ui::clRed;
    case Verdict::Corrected:
      return ui::clYellow;
    case Verdict::NotRun:
      break;
  }
  return ui::clMenu;
}

}  // namespace verification
