// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/DocumentText.h"

#include <cstdio>
#include <cstdlib>

#include "link/MeterMemory.h"
#include "platform/format/DateTime.h"
#include "platform/format/FloatToStr.h"
#include "verification/StageMath.h"

namespace records {
namespace {

using verification::Verdict;
using verification::VerificationRecord;

// Words a stored record for documents, in Russian: local dates and times, the table of checks, and
// the conclusion with its reasons. The small result functions turn one stage each into text, and
// both CheckRows and Conclude call those for the zero-time and time stages, so the table and the
// reasons agree. Conclude does not judge the measurements itself: it takes the outcome from
// FindingOf and picks the wording by the first case that applies. Nothing is kept between calls,
// and number formats are handed down from the caller except where a function fetches its own.
constexpr std::int64_t kMsPerDay = 86400000;
constexpr double kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30

const char* const kStepLink = "Проверка связи прибора с ПЭВМ";
const char* const kStepZero = "Определение погрешности временного нуля";
const char* const kStepTime = "Определение погрешности измерения времени";
const char* const kStepCorrection = "Коррекция временного нуля";
const char* const kStepPulse = "Запись веса выходного импульса";
const char* const kDash = "—";

// Local wall-clock time counted in milliseconds as if it were UTC. The offset is widened before
// the multiplication so that the product cannot overflow 32 bits.
std::int64_t LocalMs(const Stamp& t) {
  return t.utc_ms + static_cast<std::int64_t>(t.offset_s) * 1000;
}

// Division rounded down, where C++ rounds toward zero: -1 ms divided by a day gives 0 with
// remainder -1, the signs differ, and the result becomes -1, the day before the epoch. `b` must
// not be zero.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::string Fixed(double value, int precision, int digits, const format::FormatSettings& f) {
  return format::FloatToStrF(value, format::ffFixed, precision, digits, f);
}

const char* CheckVerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Passed:
      return "соответствует";
    case Verdict::Failed:
      return "не соответствует";
    case Verdict::Corrected:
      return "скорректировано";
    case Verdict::NotRun:
      // NotRun shares the text after the switch, which also answers for a value outside the
      // enumeration.
      break;
  }
  return "не выполнено";
}

// What the zero-time stage measured, or why it measured nothing.
std::string ZeroResultText(const VerificationRecord& r, const format::FormatSettings& f) {
  const verification::ZeroTimeResult& z = r.zero;
  // Asked first, so that an unselected stage is named as such whatever its other fields hold.
  if (!r.zero_stage_chosen) return "этап не выбран";
  if (z.evaluated) return ZeroErrorText(z.error_ns, f);
  // A partial run has differences but no evaluated result; its mean is given for information, with
  // the number of frames received against the number needed.
  const auto frames = static_cast<std::int32_t>(z.differences.size());
  if (frames > 0)
    return "данные неполные: получено кадров " + std::to_string(frames) + " из " +
           std::to_string(verification::kZeroStageTicks) + ", среднее " +
           ZeroErrorText(z.error_ns, f) + " для сведения";
  // No frames and a failed verdict mean that the stage ran and the meter sent nothing; otherwise
  // it was not run.
  if (z.verdict == Verdict::Failed) return "данные от прибора не получены";
  return "не выполнялось";
}

std::string TimeResultText(const VerificationRecord& r, const format::FormatSettings& f) {
  const verification::TimeResult& t = r.time;
  if (!r.time_stage_chosen) return "этап не выбран";
  // The clock is mentioned only when the monotonic one gave the interval.
  if (t.evaluated)
    return TimeErrorText(t.error_percent, f) + " (интервал " + Fixed(t.elapsed, 8, 2, f) + " с" +
           (t.monotonic_used ? " по монотонным часам" : "") + ")";
  if (t.frames.empty())
    return t.verdict == Verdict::Failed ? "данные от прибора не получены" : "не выполнялось";
  // Frames came, but the interval needs two counter changes, one to start it and one to end it.
  return "изменений счётчика получено " + std::to_string(t.counter_changes) + " из 2";
}

std::string CorrectionResultText(const VerificationRecord& r, const format::FormatSettings& f) {
  const verification::ZeroTimeResult& z = r.zero;
  // Asked before `correction_written`, so that a write which left the value alone gets its own
  // wording instead of an old and a new byte.
  if (z.CorrectionUnchanged())
    return "записана, коррекция не изменила значение: байт коррекции " +
           std::to_string(z.correction_read);
  // The mask shows a signed proposal as the byte that holds it: -3 becomes 253.
  if (z.correction_written)
    return "записана, байт коррекции: прежний " + std::to_string(z.correction_read) + ", новый " +
           std::to_string(z.correction_proposed & 0xFF);
  // Without an evaluated error nothing can be said about whether a correction was needed.
  if (!z.evaluated) return kDash;
  if (!z.correction_possible)
    return "невозможна: требуется " + Fixed(z.proposed_value, 10, 0, f) + " шагов, допустимо ±" +
           std::to_string(verification::kCorrectionLimit);
  // From here the error was evaluated, a correction was possible and none was written; the verdict
  // alone tells "needed" from "not needed".
  if (z.verdict == Verdict::Failed) return "необходима, не записана";
  return "не требовалась";
}

std::string PulseWeightText(const VerificationRecord& r) {
  if (!r.pulse_weight_written) return "не записывался";
  const int index = *r.pulse_weight_written;
  const std::vector<std::string> items = PulseWeightItems(r.device.DnIndex);
  // Item 0 is not taken as a weight. With five items, indexes 1 to 4 are named; 0, 5 or a negative
  // index is reported by its row number, which also keeps the lookup within the list.
  if (index >= 1 && index < static_cast<int>(items.size()))
    return "записан: " + items[static_cast<std::size_t>(index)] + " л";
  return "записан: строка " + std::to_string(index);
}

// "связь отсутствует", and why when the record knows it.
std::string LinkAbsentText(const VerificationRecord& r) {
  std::string text = "связь отсутствует";
  if (r.link_fault != verification::LinkFault::None)
    text += std::string(": ") + verification::LinkFaultText(r.link_fault);
  return text;
}

// The conclusion's reason for a link check that failed without a readout fault.
std::string LinkAbsentReason(const VerificationRecord& r) {
  std::string reason = "связь прибора с ПЭВМ отсутствует";
  if (r.link_fault != verification::LinkFault::None)
    reason += std::string(": ") + verification::LinkFaultText(r.link_fault);
  return reason;
}

// Both limits count as acceptable; a NaN does not, since each comparison with it is false.
bool ZeroErrorAcceptable(double ns) {
  return ns >= -verification::kZeroToleranceNs && ns <= verification::kZeroToleranceNs;
}

}  // namespace

CivilDate LocalDate(const Stamp& t) {
  // Whole local days since 1970, shifted to the day count DecodeDate takes. 22:00 UTC on
  // 1970-01-01 at +3 h is 90000000 ms, so day 1, serial 25570, and the date is 1970-01-02.
  const std::int64_t days = FloorDiv(LocalMs(t), kMsPerDay);
  CivilDate d;
  format::DecodeDate(format::TDateTime{kUnixEpochDay + static_cast<double>(days)}, d.year, d.month,
                     d.day);
  return d;
}

std::string DateText(const Stamp& t) {
  const CivilDate d = LocalDate(t);
  // Encoding the date again gives DateToStr a value for the local day without a time of day.
  return format::DateToStr(format::EncodeDate(d.year, d.month, d.day));
}

std::string TimeText(const Stamp& t) {
  const std::int64_t local = LocalMs(t);
  // Subtracting the floored day leaves 0 to 86399999 ms even before 1970: -1 ms becomes 86399999
  // and prints as 23:59:59. Milliseconds are dropped, not rounded.
  const std::int64_t seconds = (local - FloorDiv(local, kMsPerDay) * kMsPerDay) / 1000;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::string OffsetText(std::int32_t offset_s) {
  // The sign is printed from the offset itself, so hours and minutes are split from the absolute
  // value: -12600 s is 210 minutes, "UTC-03:30". Left-over seconds are dropped.
  const int minutes = std::abs(offset_s) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offset_s < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string StampText(const Stamp& t) {
  return DateText(t) + " " + TimeText(t) + " (" + OffsetText(t.offset_s) + ")";
}

std::string ProtocolNumberText(const Record& record) {
  // A record without a protocol number is known by its id.
  return record.protocol_number.empty() ? std::to_string(record.id) : record.protocol_number;
}

std::string VerifierSignText(const Record& record) {
  std::string text = record.lab.verifier.empty() ? kDash : record.lab.verifier;
  if (!record.place.user.empty()) text += " (пользователь " + record.place.user + ")";
  return text;
}

std::string ApprovalSignText(const Record& record) {
  // Empty without an approval. With one, a missing name still leaves a dash before the time.
  if (!record.approval) return "";
  const Approval& a = *record.approval;
  std::string text = (a.name.empty() ? kDash : a.name) + ", " + StampText(a.at);
  if (!a.user.empty()) text += ", пользователь " + a.user;
  return text;
}

std::string ShortHashText(const Record& record) {
  // A hash shorter than 16 characters, or an empty one, comes back whole.
  return record.hash.substr(0, 16);
}

std::string QrPayload(const Record& record) {
  // A record without a hash gets no payload at all, rather than one with an empty `h`.
  if (record.hash.empty()) return "";
  // The separators stay unambiguous whatever a protocol number's pattern puts into it.
  auto value = [](const std::string& text) {
    // Escapes in a single pass, so the percent signs it inserts are not escaped again: "12;7%"
    // becomes "12%3B7%25". Other bytes, UTF-8 included, pass unchanged.
    std::string out;
    for (char c : text) {
      if (c == '%')
        out += "%25";
      else if (c == ';')
        out += "%3B";
      else if (c == '=')
        out += "%3D";
      else
        out += c;
    }
    return out;
  };
  // Only the protocol number and the hash are escaped; the id and serial are plain digits. The
  // fitness comes from FindingOf, as in Conclude, so the code and the printed conclusion agree.
  return "zrpov;id=" + std::to_string(record.id) + ";n=" + value(ProtocolNumberText(record)) +
         ";sn=" + SerialText(record) + ";c=" + FitnessText(FindingOf(record).fitness) +
         ";h=" + value(record.hash);
}

std::string ReplacedText(const Record& record) {
  if (!record.next_id) return "";
  // Every version keeps the protocol number: the record's id tells the versions apart.
  return "Запись изменена после поверки: действует её более поздняя версия, запись № " +
         std::to_string(*record.next_id);
}

std::string SerialText(const Record& record) {
  // Exact decimal digits: the window's eight-digit format would turn a larger number into
  // scientific notation, and a document names the meter.
  const std::optional<std::uint32_t> serial = record.Serial();
  // An unknown serial gives an empty text, which leaves `sn=` empty in the QR payload.
  return serial ? std::to_string(*serial) : "";
}

std::vector<std::string> MeansTexts(const LabData& lab) {
  // Works on a copy: the lines of `means` first, then the structured entries in their own order.
  std::vector<std::string> texts = lab.means;
  for (const MeansEntry& e : lab.means_entries) texts.push_back(MeansEntryText(e));
  return texts;
}

std::string PcClockLine(const LabData& lab) {
  return lab.pc_clock ? std::string(kPcClock) + ": " + PcClockText(*lab.pc_clock) : "";
}

std::string ZeroErrorText(double ns, const format::FormatSettings& f) {
  return Fixed(ns, 4, 2, f) + " нс";
}

std::string TimeErrorText(double percent, const format::FormatSettings& f) {
  return Fixed(percent, 5, 3, f) + " %";
}

std::string ConditionText(double value, const char* unit, const std::string& separator) {
  format::FormatSettings settings = format::GetFormatSettings();
  // Changes a local copy, so the separator asked for here does not reach other number texts.
  settings.DecimalSeparator = separator;
  std::string text = format::FloatToStrF(value, format::ffFixed, 8, 1, settings);
  const std::string zero = separator + "0";
  // Drops a zero decimal: "20,0" becomes "20" while "20,5" stays. The size test makes sure
  // something is left before the separator.
  if (text.size() > zero.size() && text.compare(text.size() - zero.size(), zero.size(), zero) == 0)
    text.resize(text.size() - zero.size());
  // A small negative value rounded to "-0,0" has just been cut to "-0"; it is shown without the
  // sign.
  if (text == "-0") text = "0";
  return text + " " + unit;
}

// Five rows in a fixed order, or six when the zero-time error was measured again after a
// correction. An unselected stage gets a dash as its verdict, its result text giving the reason.
std::vector<CheckRow> CheckRows(const VerificationRecord& r, const format::FormatSettings& f) {
  std::vector<CheckRow> rows;
  std::string link = kDash;
  if (r.link == Verdict::Passed) link = "связь установлена";
  // A failed check has two wordings: a readout fault says what could not be read, otherwise the
  // link itself is reported absent. A link neither passed nor failed keeps the dash.
  if (r.link == Verdict::Failed)
    link =
        r.readout_fault != verification::ReadoutFault::kNone ? NotReadText(r) : LinkAbsentText(r);
  rows.push_back({kStepLink, link, kDash, CheckVerdictText(r.link)});
  if (r.zero_after) {
    // An adjustment and its check: the results before and after it.
    rows.push_back({std::string(kStepZero) + " (до коррекции)", ZeroResultText(r, f), "±1 нс",
                    CheckVerdictText(r.zero.verdict)});
    // ZeroResultText reads `r.zero`, so the second measurement is put there in a copy and worded
    // by the same code.
    VerificationRecord after = r;
    after.zero = *r.zero_after;
    rows.push_back({std::string(kStepZero) + " (после коррекции)", ZeroResultText(after, f),
                    "±1 нс", CheckVerdictText(r.zero_after->verdict)});
  } else {
    rows.push_back({kStepZero, ZeroResultText(r, f), "±1 нс",
                    r.zero_stage_chosen ? CheckVerdictText(r.zero.verdict) : kDash});
  }
  rows.push_back({kStepTime, TimeResultText(r, f), "±1 %",
                  r.time_stage_chosen ? CheckVerdictText(r.time.verdict) : kDash});
  // Taken from `r.zero`, the measurement before the correction, even when a second one exists.
  rows.push_back({kStepCorrection, CorrectionResultText(r, f), kDash,
                  r.zero.correction_written ? "выполнена" : kDash});
  rows.push_back(
      {kStepPulse, PulseWeightText(r), kDash, r.pulse_weight_written ? "выполнена" : kDash});
  return rows;
}

// " (повторная поверка, запись № 17)" when a later run stands as the measurement after the
// correction.
std::string AfterRecordText(const Record& record) {
  if (!record.lab.zero_after_record) return "";
  return " (повторная поверка, запись № " + std::to_string(*record.lab.zero_after_record) + ")";
}

// The order of the cases is the rule here: the first that applies returns, so a run that was
// interrupted, cancelled or made with expired means is not called fit or unfit by its measurements
// in the text. A failed stage outweighs those left out, and the fit statement is what remains.
// `fitness` is copied from the finding at the start, whichever text follows.
Conclusion Conclude(const Record& record, const format::FormatSettings& f) {
  const VerificationRecord& r = record.result;
  const Finding finding = FindingOf(record);
  Conclusion c;
  c.fitness = finding.fitness;
  if (finding.interrupted || finding.in_progress) {
    c.statement = "Поверка прервана: программа завершилась до окончания поверки.";
    c.reasons.push_back("заключение о пригодности не выносится");
    return c;
  }
  // Must come before the plain cancellation, which would otherwise claim these runs too and name
  // the operator.
  if (finding.cancelled && r.stage_limit) {
    c.statement =
        "Поверка остановлена по пределу времени этапа: этап не завершился за отведённое ему время.";
    c.reasons.push_back("заключение о пригодности не выносится");
    return c;
  }
  if (finding.cancelled) {
    c.statement = "Поверка отменена оператором («Отмена»).";
    c.reasons.push_back("заключение о пригодности не выносится");
    return c;
  }
  if (!finding.expired_means.empty()) {
    // The sentence names every means, so that a list of problems quoting it alone (the registry
    // upload's) says which.
    const bool one = finding.expired_means.size() == 1;
    c.statement = one ? "Средство поверки " : "Средства поверки ";
    for (std::size_t i = 0; i < finding.expired_means.size(); ++i) {
      const MeansEntry& e = finding.expired_means[i];
      // Two means read "«A» (...), «B» (...)". A validity date that cannot be read is quoted as
      // entered instead of being formatted.
      c.statement +=
          (i == 0 ? "«" : ", «") + MeansEntryName(e) + "» (" +
          (ValidUntilReads(e.valid_until) ? "действительно до " + ValidUntilText(e.valid_until)
                                          : "срок действия «" + e.valid_until + "» не читается") +
          ")";
    }
    c.statement += " с истёкшим сроком действия.";
    c.reasons.push_back("заключение о пригодности не выносится");
    return c;
  }
  const verification::ZeroTimeResult& z = r.zero;
  const verification::TimeResult& t = r.time;
  if (finding.fitness == Fitness::Unfit) {
    // Each failed stage adds its own reason, in the order the finding lists them.
    for (verification::Stage stage : finding.failed) switch (stage) {
        case verification::Stage::Link:
          c.reasons.push_back(r.readout_fault != verification::ReadoutFault::kNone
                                  ? std::string("данные прибора не прочитаны: ") + NotReadText(r)
                                  : LinkAbsentReason(r));
          break;
        case verification::Stage::Zero:
          // Relies on `zero_remeasured` being set only when `zero_after` holds a value. The second
          // measurement decides, so the first is not mentioned.
          if (finding.zero_remeasured) {
            c.reasons.push_back("погрешность временного нуля после коррекции " +
                                ZeroErrorText(r.zero_after->error_ns, f) + AfterRecordText(record) +
                                " превышает допустимую ±1 нс");
            // Leaves the switch, not the loop: a failed time stage after this one still gets its
            // reason.
            break;
          }
          // An error that was not evaluated has no number to compare, so the table's explanation
          // is used as the reason.
          c.reasons.push_back(
              z.evaluated ? "погрешность временного нуля " + ZeroErrorText(z.error_ns, f) +
                                " превышает допустимую ±1 нс"
                          : "погрешность временного нуля не определена: " + ZeroResultText(r, f));
          break;
        case verification::Stage::Time:
          c.reasons.push_back(
              t.evaluated ? "погрешность измерения времени " + TimeErrorText(t.error_percent, f) +
                                " превышает допустимую ±1 %"
                          : "погрешность измерения времени не определена: " + TimeResultText(r, f));
          break;
      }
    c.statement = "Прибор не пригоден к применению.";
    return c;
  }
  // Reached only when nothing failed; each stage left out is named by its title from the table.
  if (!finding.left_out.empty()) {
    c.statement = "Поверка выполнена не в полном объёме.";
    for (verification::Stage stage : finding.left_out)
      c.reasons.push_back(std::string("не выполнено: ") +
                          (stage == verification::Stage::Link   ? kStepLink
                           : stage == verification::Stage::Zero ? kStepZero
                                                                : kStepTime));
    c.reasons.push_back("заключение о пригодности не выносится");
    return c;
  }
  // The error before the correction no longer describes the meter, so it is reported with no
  // conclusion drawn, whether it was within the tolerance or not.
  if (finding.correction_not_remeasured) {
    c.statement = "Погрешность временного нуля после коррекции не измерена.";
    c.reasons.push_back(
        "погрешность временного нуля до коррекции " + ZeroErrorText(z.error_ns, f) +
        (ZeroErrorAcceptable(z.error_ns) ? " в пределах ±1 нс" : " превышала допустимую ±1 нс") +
        ", записана коррекция временного нуля");
    c.reasons.push_back("погрешность измерения времени " + TimeErrorText(t.error_percent, f) +
                        " в пределах ±1 %");
    c.reasons.push_back("заключение о пригодности не выносится");
    return c;
  }
  c.statement = "Прибор пригоден к применению.";
  // After a correction both errors are given, and the later one is the one that supports the
  // conclusion.
  if (finding.zero_remeasured)
    c.reasons.push_back("погрешность временного нуля до коррекции " + ZeroErrorText(z.error_ns, f) +
                        ", после коррекции " + ZeroErrorText(r.zero_after->error_ns, f) +
                        AfterRecordText(record) + " в пределах ±1 нс");
  else
    c.reasons.push_back("погрешность временного нуля " + ZeroErrorText(z.error_ns, f) +
                        " в пределах ±1 нс");
  c.reasons.push_back("погрешность измерения времени " + TimeErrorText(t.error_percent, f) +
                      " в пределах ±1 %");
  return c;
}

std::string MeasuredErrorsText(const VerificationRecord& r, const format::FormatSettings& f) {
  std::string text;
  if (r.zero.evaluated)
    text = "Погрешность временного нуля " + ZeroErrorText(r.zero.error_ns, f) + " (допуск ±1 нс)";
  // Starts the sentence when the zero-time error is missing and continues it after a semicolon
  // otherwise. With neither evaluated the text stays empty.
  if (r.time.evaluated)
    text += (text.empty() ? "Погрешность" : "; погрешность") + std::string(" измерения времени ") +
            TimeErrorText(r.time.error_percent, f) + " (допуск ±1 %)";
  return text;
}

}  // namespace records
