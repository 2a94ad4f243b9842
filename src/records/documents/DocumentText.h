// SPDX-License-Identifier: GPL-3.0-or-later
// The texts every document of a record shares: dates and times, measured values, the rows of the
// checks table and the conclusion. Numbers and dates follow the process-wide format settings
// (format::GetFormatSettings), as the window shows them, unless a call names others (the registry
// wants a decimal comma whatever the locale). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/format/FormatSettings.h"
#include "records/model/Conclusion.h"
#include "records/model/Record.h"

namespace records {

struct CivilDate {
  int year = 0, month = 0, day = 0;
  bool operator==(const CivilDate&) const = default;
};

// The local calendar date and time of day of a moment (UTC shifted by its offset).
CivilDate LocalDate(const Stamp& t);
// "06.05.2024" in the short date format.
std::string DateText(const Stamp& t);
// "10:00:00".
std::string TimeText(const Stamp& t);
// "UTC+03:00", "UTC-04:30", "UTC+00:00".
std::string OffsetText(std::int32_t offset_s);
// "06.05.2024 10:00:00 (UTC+03:00)".
std::string StampText(const Stamp& t);

// The protocol's number: the one the database gave when the run ended ("П-2026/17"), else the
// record id, which was the number of the protocols made before the database gave numbers.
std::string ProtocolNumberText(const Record& record);
// The verifier as the protocol signs: "Иванова М. П. (пользователь ivanova)", the system user the
// program ran as when the record knows it; "—" for no name.
std::string VerifierSignText(const Record& record);
// The sign-off as the protocol shows it: "Петров П. П., 06.05.2024 10:20:00 (UTC+03:00),
// пользователь petrov"; empty when the record is not approved.
std::string ApprovalSignText(const Record& record);
// The first 16 hex digits of the record's hash ("3fa4c0e5b7d2a441"): enough to find the record
// and tell it from any other by eye; empty when the record has no hash.
std::string ShortHashText(const Record& record);
// The text of the protocol's QR code, one line of fields in this order:
//   zrpov;id=<record id>;n=<protocol number>;sn=<serial number>;c=<conclusion>;h=<hash>
// `n` as ProtocolNumberText, `sn` as SerialText (empty when the meter was not read), `c` the
// FitnessText of the record's finding, `h` all 64 hex digits. A '%', ';' or '=' inside a value is
// written as %25, %3B, %3D. Empty when the record has no hash: nothing to check it against.
std::string QrPayload(const Record& record);
// For a version that a later one replaced: "Запись изменена после поверки: действует её более
// поздняя версия, запись № 8"; empty for a current version.
std::string ReplacedText(const Record& record);
// The serial number as the device data shows it ("12345678"); empty when the meter was not read.
std::string SerialText(const Record& record);

// The reference means as the protocol lists them, one a line: the lines of text (the PC clock
// first), then each entry with its registry number, certificate and validity.
std::vector<std::string> MeansTexts(const LabData& lab);
// "Часы ПК: синхронизированы, оценка погрешности 1250 мкс (не более 16000 мкс)", or "... не
// синхронизированы"; empty for a record made before the clock's state was kept.
std::string PcClockLine(const LabData& lab);

// "0,42 нс" (two decimals, as the operations list shows the zero-time error).
std::string ZeroErrorText(double ns, const format::FormatSettings& f = format::GetFormatSettings());
// "0,278 %" (three decimals, as the operations list shows the time error).
std::string TimeErrorText(double percent,
                          const format::FormatSettings& f = format::GetFormatSettings());
// "21,5 °C", "99,8 кПа", "45 %": one decimal, dropped when it is zero. `separator` is the decimal
// separator (the registry wants a comma whatever the locale).
std::string ConditionText(double value, const char* unit, const std::string& separator);

// One row of the checks table.
struct CheckRow {
  std::string operation;  // "Проверка связи прибора с ПЭВМ", ...
  std::string result;     // what was measured or done
  std::string tolerance;  // "±1 нс", "±1 %", "—"
  std::string verdict;  // "соответствует", "не соответствует", "скорректировано", ...
};
// Link check, zero-time error, time-measurement error, zero-time correction, pulse weight.
std::vector<CheckRow> CheckRows(const verification::VerificationRecord& result,
                                const format::FormatSettings& f = format::GetFormatSettings());

struct Conclusion {
  Fitness fitness = Fitness::None;
  std::string statement;             // the conclusion's sentence
  std::vector<std::string> reasons;  // why, one clause each
};
// The record's finding (FindingOf) in the documents' words: the sentence and its reasons. A run in
// progress has no conclusion: callers leave it out.
Conclusion Conclude(const Record& record,
                    const format::FormatSettings& f = format::GetFormatSettings());

// "Погрешность временного нуля 0,42 нс (допуск ±1 нс); погрешность измерения времени 0,278 %
// (допуск ±1 %)": the measured errors in one line, empty when neither stage gave a result.
std::string MeasuredErrorsText(const verification::VerificationRecord& result,
                               const format::FormatSettings& f = format::GetFormatSettings());

}  // namespace records
