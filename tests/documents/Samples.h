// SPDX-License-Identifier: GPL-3.0-or-later
// Records built by hand as a session would leave them: a meter's memory, stage results made with
// the stages' own arithmetic, and the laboratory's data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/model/Record.h"
#include "records/model/RegistrySettings.h"
#include "verification/StageMath.h"

namespace samples {

using verification::Verdict;

// DN 50 (index 7) with a display and a pulse output, serial 12345678, made 15.03.2024, weight
// coefficient 1000, 123456 pulses of 0,1 l, 123,4 h, pulse weight line 10. `config` is settings
// byte 0 (DN index in its low bits, 0x80 display, 0x20 RS485).
inline MeterMemory Meter(std::uint8_t config = 0x87, std::uint8_t year = 24) {
  // clang-format off
  const std::array<std::uint8_t, kDeviceRecordReads> raw = {
      config, 0, 0, 0x03, 0xE8,           // settings 0, 1..4
      0x00, 0xBC, 0x61, 0x4E,             // 24..27: 12345678
      year, 3, 15,                        // 29..31
      kLinkCheckValue,                    // 10
      0, 0x40, 0xE2, 0x01, 0x00,          // counters 50, 124..127: 123456
      0xD2, 0x04, 0x00,                   // 164..166: 1234 tenths of an hour
      10};                                // settings 35
  // clang-format on
  return MeterMemory::FromRaw(raw);
}

// A zero-time stage over `differences` with the meter's correction byte `correction`; judged as
// the stage judges when all 121 frames came, else failed without a result.
inline verification::ZeroTimeResult Zero(const std::vector<std::int32_t>& differences,
                                         std::uint8_t correction = 0, bool extended = true) {
  verification::ZeroTimeResult z;
  z.extended_range = extended;
  z.correction_read = correction;
  z.differences = differences;
  for (std::int32_t d : differences) z.sum = verification::AddWrapping(z.sum, d);
  z.ticks = verification::kZeroStageTicks;
  const auto frames = static_cast<std::int32_t>(differences.size());
  if (frames < verification::kZeroStageTicks) {
    z.verdict = Verdict::Failed;
    if (frames > 0)
      z.error_ns = verification::PartialZeroTimeError(z.sum, frames, correction, extended);
    return z;
  }
  const verification::ZeroTimeEvaluation e =
      verification::EvaluateZeroTime(z.sum, correction, extended);
  z.evaluated = true;
  z.error_ns = e.error_ns;
  z.proposed_value = e.proposed;
  z.correction_possible = e.correction_possible;
  z.correction_proposed = e.proposed_code;
  z.verdict = e.acceptable ? Verdict::Passed : Verdict::Failed;
  return z;
}

// 121 differences: `high` of value `value + 1`, the rest `value`.
inline std::vector<std::int32_t> Differences(std::int32_t value, int high, int count = 121) {
  std::vector<std::int32_t> d(static_cast<std::size_t>(count), value);
  for (int i = 0; i < high && i < count; ++i) d[static_cast<std::size_t>(i * count / high)] += 1;
  return d;
}

// A time stage whose frames come every half second of the PC clock from `start` (s since
// midnight); the counter steps at start + `first` and start + `first` + `interval`.
inline verification::TimeResult Time(double start, double first, double interval,
                                     bool complete = true) {
  verification::TimeResult t;
  std::uint32_t counter = 500;
  const double end = complete ? first + interval : first + interval * 0.5;
  for (double s = 0; s <= end + 1e-9; s += 0.5) {
    const double clock = start + s;
    const std::uint32_t now = s >= first + interval - 1e-9 ? 502 : s >= first - 1e-9 ? 501 : 500;
    if (now != counter) {
      ++t.counter_changes;
      if (t.counter_changes == 1) t.interval_start = clock;
      if (t.counter_changes == 2) t.interval_end = clock;
      counter = now;
    }
    t.frames.push_back({counter, clock >= 86400 ? clock - 86400 : clock});
  }
  if (t.counter_changes == 2) {
    t.elapsed = interval;
    t.error_percent = verification::TimeErrorPercent(interval);
    t.evaluated = true;
    t.verdict =
        verification::TimeErrorAcceptable(t.error_percent) ? Verdict::Passed : Verdict::Failed;
  }
  return t;
}

// A run of both stages on the meter above.
inline verification::VerificationRecord Run(const verification::ZeroTimeResult& zero,
                                            const verification::TimeResult& time) {
  verification::VerificationRecord r;
  r.port = 1;
  r.zero_stage_chosen = true;
  r.time_stage_chosen = true;
  r.device_read = true;
  r.device = Meter();
  r.link = Verdict::Passed;
  r.zero = zero;
  r.time = time;
  return r;
}

// 0,52 нс and 0,278 %: both within tolerance.
inline verification::VerificationRecord Passed() {
  return Run(Zero(Differences(1, 41)), Time(36000, 10, 361));
}
// 1,17 нс and 1,667 %: both beyond.
inline verification::VerificationRecord Failed() {
  return Run(Zero(Differences(3, 0)), Time(36000, 10, 366));
}
// The failed zero-time stage, then "Коррекция"; the time stage passed.
inline verification::VerificationRecord Corrected() {
  verification::VerificationRecord r = Run(Zero(Differences(3, 0)), Time(36000, 10, 361));
  r.zero.correction_written = true;
  r.zero.verdict = Verdict::Corrected;
  r.pulse_weight_written = 10;
  return r;
}
// Corrected, then the zero-time error measured again with the correction written (3) applied:
// `offset` units of difference around it.
inline verification::VerificationRecord CorrectedAndMeasuredAgain(int offset) {
  verification::VerificationRecord r = Corrected();
  r.zero_after = Zero(Differences(3 + offset, 0), 3);
  return r;
}
// "Отмена" after 40 frames of the zero-time stage.
inline verification::VerificationRecord Cancelled() {
  verification::VerificationRecord r =
      Run(Zero(Differences(1, 14, 40)), verification::TimeResult{});
  r.cancelled = true;
  r.zero.verdict = Verdict::NotRun;
  return r;
}

// `result` as the store keeps it: record `id`, completed, started 6 May 2024 10:00:00 at
// UTC+03:00 and ended 10:13:25, with the laboratory's data.
inline records::Record Stored(const verification::VerificationRecord& result,
                              std::int64_t id = 117) {
  records::Record r;
  r.id = id;
  r.state = records::State::Completed;
  r.started = {1714978800000, 3 * 3600};
  r.ended = records::Stamp{1714978800000 + 805000, 3 * 3600};
  r.place.program_version = "0.1.0";
  r.place.host = "bench-2";
  r.lab.organisation = "ООО «Метрологическая лаборатория»";
  r.lab.verifier = "Иванова Мария Петровна";
  r.lab.owner = "АО «Водоканал»";
  r.lab.kind = records::VerificationKind::Periodic;
  r.lab.methodology = "МП 208-001-2024 Расходомеры ZR-100. Методика поверки";
  r.lab.means = {"Частотомер электронно-счётный Ч3-85/3, зав. № 4711", "Часы ПК"};
  r.lab.conditions = {21.5, 99.8, 45};
  r.result = result;
  return r;
}

inline records::RegistrySettings Registry() {
  records::RegistrySettings s;
  s.type_number = "00000-00";
  s.modifications = {{7, true, false, "ZR-100-50-Ж-И"}, {7, false, false, "ZR-100-50-И"}};
  s.sign_cipher = "АБВ";
  s.interval_years = 4;
  s.reference_standards = {"00000.00.0Р.00000000"};
  s.auxiliary = {{"00000-01", "0001"}};
  return s;
}

}  // namespace samples
