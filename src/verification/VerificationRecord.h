// SPDX-License-Identifier: GPL-3.0-or-later
// The results of one verification run as values: what was read from the meter, what each stage
// measured and concluded, and what was written back. A session fills it while the run goes on and
// hands out a copy when the run ends (normally or cancelled) and after every later write
// ("Коррекция", "Запись"). Plain data: safe to copy to any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/MeterMemory.h"
#include "platform/rt/Runtime.h"

namespace verification {

// The parts of a run that get a verdict: the link check and the two stages.
enum class Stage : std::uint8_t { Link, Zero, Time };
// "link", "zero", "time".
const char* StageName(Stage stage);

// What a stage concluded; in the window each is a colour of the stage's check box.
enum class Verdict : std::uint8_t {
  NotRun,     // clMenu: not run, not finished, or cancelled before its result
  Passed,     // clLime
  Failed,     // clRed
  Corrected,  // clYellow: zero-time correction written after the stage
};
// "not-run", "passed", "failed", "corrected".
const char* VerdictName(Verdict verdict);

// Why a readout made on an open port gave no meter's data: an answer that did not come whole
// within its read (none, or not all of it), or one that did not echo its request.
enum class ReadoutFault : std::uint8_t { kNone, kNoAnswer, kGarbled };
// "none", "no-answer", "garbled".
const char* ReadoutFaultName(ReadoutFault fault);
// Why a link check found no meter. The classic window says only "связь отсутствует"; the bench,
// the record and the protocol say which.
enum class LinkFault : std::uint8_t {
  None,           // the link was established, or was not checked
  PortNotOpened,  // the port could not be opened: missing, held by another program, no permission
  NoAnswer,       // the port opened; the meter answered none of the reads
  WrongAnswer,    // the meter answered, but not with the link-check value
};
// "port-not-opened", "no-answer", "wrong-answer"; "" for None.
const char* LinkFaultName(LinkFault fault);
// "порт не открыт", "прибор не отвечает", "прибор отвечает неверно"; "" for None.
const char* LinkFaultText(LinkFault fault);

struct ZeroTimeResult {
  Verdict verdict = Verdict::NotRun;
  bool extended_range = true;  // "Расширенный диапазон" when the stage ended
  std::uint8_t correction_read = 0;       // settings address 11 at the stage's launch
  std::vector<std::int32_t> differences;  // each frame's first value minus its second
  std::int32_t sum = 0;                   // the differences summed with 32-bit wrap-around
  std::int32_t ticks = 0;                 // ticks the stage counted (121 when it ended)
  bool evaluated = false;                 // the stage reached its end and computed a result
  double error_ns = 0;                    // the mean less the applied correction, in ns
  double proposed_value = 0;              // the proposed correction, signed, before encoding
  bool correction_possible = false;       // |proposed| <= 127
  std::uint32_t correction_proposed =
      0;  // sign (128) and magnitude; "Коррекция" writes its low byte
  bool correction_written = false;

  // "Коррекция" wrote the byte the meter held already: no adjustment, and the verdict stayed.
  bool CorrectionUnchanged() const {
    return correction_written && (correction_proposed & 0xFF) == correction_read;
  }
  bool operator==(const ZeroTimeResult&) const = default;
};

struct CounterFrame {
  std::uint32_t counter = 0;
  double clock = 0;  // the local clock when the frame was taken, s since midnight
  bool operator==(const CounterFrame&) const = default;
};

struct TimeResult {
  Verdict verdict = Verdict::NotRun;
  std::vector<CounterFrame> frames;  // every counter frame the stage took
  std::int32_t counter_changes = 0;
  double interval_start = 0;  // local clock at the first change, s since midnight
  double interval_end = 0;    // at the second change
  double elapsed = 0;         // s; the monotonic time when the local clock jumped
  bool monotonic_used = false;
  double error_percent = 0;
  bool evaluated = false;

  bool operator==(const TimeResult&) const = default;
};

struct VerificationRecord {
  std::int32_t port = 0;        // the port number the run's link operations used
  rt::Micros started_at = 0;    // runtime clock at "Поверка"
  rt::Micros ended_at = 0;      // at the run's end; 0 while it runs
  rt::TimeOfDay started_clock;  // local time of day at "Поверка"
  bool zero_stage_chosen = false;
  bool time_stage_chosen = false;
  bool cancelled = false;
  bool stage_limit = false;  // cancelled by the run's time limit (--stage-limit), not the operator
  // The port opened, the 22 reads were made and every answer came whole: `device` holds the
  // meter's data as read at the run start. Otherwise `device` holds nothing read.
  bool device_read = false;
  ReadoutFault readout_fault = ReadoutFault::kNone;  // why a readout made gave no data
  MeterMemory device;
  Verdict link = Verdict::NotRun;
  LinkFault link_fault = LinkFault::None;  // why the link was absent
  ZeroTimeResult zero;
  TimeResult time;
  std::optional<int> pulse_weight_written;  // the line index written with "Запись"
  // The zero-time stage measured again after "Коррекция" was written ("Повторное измерение"):
  // `zero` keeps the result before the adjustment, this one the result after it.
  std::optional<ZeroTimeResult> zero_after;

  // No stage failed and the run was not cancelled: the headless exit status 0.
  bool Passed() const;
  Verdict VerdictOf(Stage stage) const;
  bool operator==(const VerificationRecord&) const = default;
};

// The result line's text: "link=R zero=R time=R" with R as VerdictName gives it, then " lost"
// when the meter went away during the run, else " cancelled" when the run was cancelled.
std::string ResultText(const VerificationRecord& record, bool lost = false);

}  // namespace verification
