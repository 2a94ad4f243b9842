// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/documents/JournalCsv.h"

#include <string_view>

#include "link/MeterMemory.h"
#include "platform/format/DateTime.h"
#include "platform/format/FloatToStr.h"
#include "records/documents/DocumentText.h"

namespace records {
namespace {

using verification::Verdict;
using verification::VerificationRecord;

// Builds the journal as one string: the byte order mark, then the header and a line per record,
// all sent through AppendLine, which adds separators and the line end and passes every field to
// CsvField. Header and Row each return a plain list, and nothing checks that they agree, so a
// column added, dropped or moved in one has to change in the other. Owner and verifier go through
// CsvText in Row, before any quoting, so the apostrophe ends up inside the quotes.
const char* const kBom = "\xEF\xBB\xBF";
const char* const kEol = "\r\n";

const std::vector<std::string>& Header() {
  static const std::vector<std::string> header = {
      "Запись",
      "Протокол",
      "Начало",
      "Окончание",
      "Часовой пояс",
      "Заводской номер",
      "Ду",
      "Исполнение",
      "Дата производства",
      "Владелец",
      "Вид поверки",
      "Поверитель",
      "Проверка связи",
      "Погрешность временного нуля, нс",
      "Временной нуль",
      "Погрешность измерения времени, %",
      "Измерение времени",
      "Коррекция",
      "Вес импульса, л",
      "Состояние",
      "Заключение",
  };
  return header;
}

std::string Variant(const MeterMemory& m) {
  return std::string(m.HasDisplay ? "с ЖКИ" : "без ЖКИ") +
         (m.HasRs485 ? ", с интерфейсом RS485" : ", с импульсным выходом");
}

std::string ProductionDate(const MeterMemory& m) {
  // The stored year counts from 2000, so 24 becomes 2024. The validity test comes first because an
  // unset date must give an empty cell, not reach EncodeDate.
  if (!m.ProductionDateValid()) return "";
  const TDeviceRecord& r = m.DeviceRecord;
  return format::DateToStr(
      format::EncodeDate(2000 + r.ProductionYear, r.ProductionMonth, r.ProductionDay));
}

std::string StateText(const Record& record) {
  // Interruption is tested before cancellation, so a record for which both hold is shown as
  // interrupted.
  if (DocumentsInterrupted(record)) return OverallText(Overall::Interrupted);
  return record.result.cancelled ? OverallText(Overall::Cancelled) : "завершена";
}

std::vector<std::string> Row(const Record& record) {
  const VerificationRecord& r = record.result;
  const LabData& d = record.lab;
  // Without a serial number the device data is not used at all: the size label, variant and
  // production date stay empty, and DnIndex never indexes DnLabels.
  const bool read = record.Serial().has_value();
  // The cells below pick checks by position: 0 link, 1 zero-time error, 2 time error, 3 zero-time
  // correction. Reordering CheckRows would put verdicts under the wrong headings.
  const std::vector<CheckRow> checks = CheckRows(r);
  // The zero-time error and its verdict are the run's own (before a correction); the time row
  // follows the re-measurement's when there was one.
  const CheckRow& time_row = checks[r.zero_after ? 3 : 2];
  std::string pulse;
  if (r.pulse_weight_written && read) {
    const std::vector<std::string> items = PulseWeightItems(r.device.DnIndex);
    const int i = *r.pulse_weight_written;
    // Item 0 and indexes past the end leave the cell empty: with five items, 1 to 4 give a text.
    if (i >= 1 && i < static_cast<int>(items.size())) pulse = items[static_cast<std::size_t>(i)];
  }
  return {
      std::to_string(record.id),
      ProtocolNumberText(record),
      DateText(record.started) + " " + TimeText(record.started),
      record.ended ? DateText(*record.ended) + " " + TimeText(*record.ended) : "",
      OffsetText(record.started.offset_s),
      SerialText(record),
      read ? DnLabels[static_cast<std::size_t>(r.device.DnIndex)] : "",
      read ? Variant(r.device) : "",
      read ? ProductionDate(r.device) : "",
      CsvText(d.owner),
      KindText(d.kind),
      CsvText(d.verifier),
      checks[0].verdict,
      r.zero.evaluated ? format::FloatToStrF(r.zero.error_ns, format::ffFixed, 4, 2) : "",
      checks[1].verdict,
      r.time.evaluated ? format::FloatToStrF(r.time.error_percent, format::ffFixed, 5, 3) : "",
      time_row.verdict,
      r.zero.correction_written ? "записана" : "",
      pulse,
      StateText(record),
      FitnessText(Conclude(record).fitness),
  };
}

void AppendLine(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // An empty field still keeps its place: "8", "", "x" become 8;;x.
    if (i > 0) out += ';';
    out += CsvField(fields[i]);
  }
  out += kEol;
}

}  // namespace

std::string CsvField(const std::string& text) {
  const bool quote = text.find_first_of(";\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  // The field a;"b" comes out as "a;""b""".
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvText(const std::string& text) {
  // Only the first character matters, and front() needs a non-empty text. The measured errors in
  // Row skip this function, so a negative one stays a number.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    return "'" + text;
  return text;
}

std::string JournalCsv(const std::vector<Record>& records) {
  std::string out = kBom;
  AppendLine(out, Header());
  for (const Record& record : records) AppendLine(out, Row(record));
  return out;
}

}  // namespace records
