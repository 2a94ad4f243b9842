// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/VerificationRecord.h"

namespace verification {

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "passed";
    case Verdict::Failed:
      return "failed";
    case Verdict::Corrected:
      return "corrected";
    case Verdict::NotRun:
      break;
  }
  return "not-run";
}

bool VerificationRecord::Passed() const {
  return !cancelled && link != Verdict::Failed && zero.verdict != Verdict::Failed &&
         time.verdict != Verdict::Failed;
}

}  // namespace verification
