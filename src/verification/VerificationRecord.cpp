// SPDX-License-Identifier: GPL-3.0-or-later
#include "verification/VerificationRecord.h"

#include "resources/Texts.h"

namespace verification {

// NotRun breaks out to the final return, so a value outside the enum also reads as not-run. The
// result is a string literal, which the caller must not free.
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

const char* ReadoutFaultName(ReadoutFault fault) {
  switch (fault) {
    case ReadoutFault::kNoAnswer:
      return "no-answer";
    case ReadoutFault::kGarbled:
      return "garbled";
    case ReadoutFault::kNone:
      break;
  }
  return "none";
}

const char* LinkFaultName(LinkFault fault) {
  switch (fault) {
    case LinkFault::PortNotOpened:
      return "port-not-opened";
    case LinkFault::NoAnswer:
      return "no-answer";
    case LinkFault::WrongAnswer:
      return "wrong-answer";
    case LinkFault::None:
      break;
  }
  return "";
}

// Follows the same cases as LinkFaultName(), with the display texts; a new fault needs a case in
// both, or it reads as no fault.
const char* LinkFaultText(LinkFault fault) {
  switch (fault) {
    case LinkFault::PortNotOpened:
      return texts::kPortNotOpen;
    case LinkFault::NoAnswer:
      return texts::kMeterSilent;
    case LinkFault::WrongAnswer:
      return texts::kMeterWrongAnswer;
    case LinkFault::None:
      break;
  }
  return "";
}

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::Link:
      return "link";
    case Stage::Zero:
      return "zero";
    case Stage::Time:
      return "time";
  }
  return "";
}

// The link verdict sits in the record itself, the other two in their stage results. A result in
// zero_after is not consulted.
Verdict VerificationRecord::VerdictOf(Stage stage) const {
  switch (stage) {
    case Stage::Link:
      return link;
    case Stage::Zero:
      return zero.verdict;
    case Stage::Time:
      return time.verdict;
  }
  return Verdict::NotRun;
}

// A run that stops at the link check gives "link=failed zero=not-run time=not-run".
std::string ResultText(const VerificationRecord& record, bool lost) {
  std::string text;
  for (Stage stage : {Stage::Link, Stage::Zero, Stage::Time}) {
    if (!text.empty()) text += ' ';
    text += std::string(StageName(stage)) + "=" + VerdictName(record.VerdictOf(stage));
  }
  // A run both lost and cancelled ends in " lost" alone.
  if (lost)
    text += " lost";
  else if (record.cancelled)
    text += " cancelled";
  return text;
}

// NotRun and Corrected do not count as failures: a run of only the link check, passed, gives true,
// and a corrected zero-time error does not by itself make the result false.
bool VerificationRecord::Passed() const {
  return !cancelled && link != Verdict::Failed && zero.verdict != Verdict::Failed &&
         time.verdict != Verdict::Failed;
}

}  // namespace verification
