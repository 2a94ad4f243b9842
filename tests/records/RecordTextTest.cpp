// SPDX-License-Identifier: GPL-3.0-or-later
// A record as the technician reads it (`zrpov records show`, the record window) and as a script
// reads the journal (`zrpov records list`).
#include <gtest/gtest.h>

#include "platform/format/FormatSettings.h"
#include "records/Backends.h"
#include "records/store/RecordText.h"

namespace records_test {
namespace {

// Renders one fully filled record and looks for each expected line on its own, so the test pins
// the wording of the lines but not their order. A search string ends with a newline, which catches
// extra text after a value, and its leading spaces demand at least that much indentation.
TEST(RecordText, DetailHoldsTheProtocolsData) {
  // The expected strings depend on these settings: the decimal comma in 21,5 and the date form
  // 06.05.2024 come from them.
  format::SetFormatSettings(format::RussianSettings());
  // 1714978800123 ms is 07:00:00.123 UTC; shown at UTC+03:00 it becomes 10:00:00, with the
  // milliseconds dropped.
  records::Record r = SampleRecord("u", 12345678, 1714978800123);
  r.id = 42;
  r.version = 2;
  // previous_id and reason share one line of the text, while next_id gives a line of its own.
  r.previous_id = 41;
  r.next_id = 43;
  r.reason = "исправлен владелец";
  r.protocol_number = "П-2024/17";
  r.hash = std::string(64, 'a');
  // The approval has its own time and offset: 1714982400000 ms is 08:00:00 UTC, and 3 * 3600
  // seconds make it 11:00:00 UTC+03:00.
  r.approval = records::Approval{"Петров П. П.", "petrov", {1714982400000, 3 * 3600}};
  const std::string text = records::DetailText(r);
  for (const char* line : {
           "Запись 42, версия 2\n",
           "Номер протокола: П-2024/17\n",
           "Контрольная сумма: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
           "Утверждена: Петров П. П., 06.05.2024 11:00:00 UTC+03:00 (пользователь petrov)\n",
           "Поверитель: Иванов И. И. (пользователь ivanov)\n",
           "Заменяет запись 41: исправлен владелец\n",
           "Заменена записью 43\n",
           "Итог: без заключения\n",
           "Начало: 06.05.2024 10:00:00 UTC+03:00\n",
           "Окончание: 06.05.2024 10:09:01 UTC+03:00\n",
           "Порт: COM2 (/dev/ttyS1)\n",
           "Организация: ООО «Метрология»\n",
           "Вид поверки: периодическая\n",
           "Средства поверки: Часы ПК; Секундомер СОСпр-2б, зав. № 4711\n",
           "Условия поверки: температура 21,5 °C, давление 101,3 кПа\n",
           "  Прибор № 12345678\n",
           "  Дата производства 17.05.2024 г.\n",
           "Проверка связи: пройден\n",
           "Погрешность временного нуля: коррекция\n",
           "  Коррекция прочитана: 129\n",
           "  Погрешность: 1,172 нс (допуск ±1 нс)\n",
           "  Расширенный диапазон: нет\n",
           "  Коррекция записана: да\n",
           "  Интервал: 10:00:06,37 – 10:06:06,41, 360,04 с (по монотонным часам)\n",
           "    4000000000: 2, 10:00:00,01 – 10:00:01,01\n",
           "    4000000002: 1, 10:00:04,01 – 10:00:04,01\n",
           "Отменена: нет\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The means' entries, each with its validity and whether it had ended by the run's day, and the
// PC clock's state; a record made before they were kept shows neither.
TEST(RecordText, DetailShowsTheMeansEntriesAndThePcClock) {
  records::Record r = SampleRecord("u", 12345678, 1714978800123);  // 06.05.2024
  const std::string before = records::DetailText(r);
  EXPECT_EQ(before.find("Часы ПК:"), std::string::npos) << before;
  // The two dates stand on either side of the limit for a run on 6 May: validity to 5 May has
  // ended, validity to 6 May still covers the day itself. The second entry also shows that an
  // empty registration number or certificate drops its part of the line, label included.
  r.lab.means_entries = {{"Частотомер Ч3-85/3", "4711", "12345-67", "С-АБ/1", "2024-05-05"},
                         {"Термогигрометр ИВА-6Н", "1234", "", "", "2024-05-06"}};
  // The state and both numbers appear in the text: 1250 µs is the estimate and 16000 µs its upper
  // bound.
  r.lab.pc_clock = records::PcClockState{true, 1250, 16000};
  const std::string text = records::DetailText(r);
  for (const char* line : {
           "  Частотомер Ч3-85/3, зав. № 4711, рег. № 12345-67, свидетельство № С-АБ/1, "
           "действительно до 05.05.2024 (срок действия истёк)\n",
           "  Термогигрометр ИВА-6Н, зав. № 1234, действительно до 06.05.2024\n",
           "Часы ПК: синхронизированы, оценка погрешности 1250 мкс (не более 16000 мкс)\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(RecordText, ARunThatNeverEndedSaysSo) {
  records::Record r = SampleRecord("u", 1, 1714978800000, records::State::Interrupted);
  // Without an end time the line stays in the text and shows a dash, so a reader sees that there
  // was no end.
  r.ended.reset();
  const std::string text = records::DetailText(r);
  EXPECT_NE(text.find("Итог: прервана\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Окончание: —\n"), std::string::npos) << text;
  // Finished before the database gave numbers: the protocol keeps the record's id.
  EXPECT_NE(text.find("Номер протокола: 0 (по номеру записи)\n"), std::string::npos) << text;
  // No approval is said outright; the line is not left out.
  EXPECT_NE(text.find("Утверждена: нет\n"), std::string::npos) << text;
}

// Data not read say why: a readout whose answers failed gives its reason, a port that did not
// open none.
TEST(RecordText, DataNotReadSayWhy) {
  // The first case ends right after the word for "not read", so its newline proves that no reason
  // follows; the other two add theirs after a colon.
  const struct {
    verification::ReadoutFault fault;
    const char* line;
  } kCases[] = {
      {verification::ReadoutFault::kNone, "Данные прибора: не прочитаны\n"},
      {verification::ReadoutFault::kNoAnswer,
       "Данные прибора: не прочитаны: ответ прибора не получен\n"},
      {verification::ReadoutFault::kGarbled,
       "Данные прибора: не прочитаны: ответ прибора искажён\n"},
  };
  for (const auto& c : kCases) {
    records::Record r = SampleRecord("u", 1, 1714978800000);
    // This flag, not an empty serial, is what the case turns on: the sample still carries its
    // device data, yet the text must hold no device heading.
    r.result.device_read = false;
    r.result.readout_fault = c.fault;
    r.result.link = verification::Verdict::Failed;
    const std::string text = records::DetailText(r);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(text.find("Прибор №"), std::string::npos) << text;
  }
}

TEST(RecordText, ListLineForScripts) {
  records::Summary s;
  s.id = 7;
  // A negative offset with a half hour checks the sign and the minutes: 07:00:00.123 UTC less 3 h
  // 30 min is 03:30:00.123-03:30.
  s.started = {1714978800123, -(3 * 3600 + 30 * 60)};
  s.link = verification::Verdict::Passed;
  s.zero = verification::Verdict::Corrected;
  // The overall result is a field of the summary and is printed as given. The verdict left unset
  // above prints as not-run, and the unset serial as a dash, so the number of tab-separated
  // columns stays the same.
  s.overall = records::Overall::Cancelled;
  EXPECT_EQ(records::ListLine(s),
            "7\t2024-05-06T03:30:00.123-03:30\t-\tpassed\tcorrected\tnot-run\tcancelled");
  s.serial = 42;
  // 39 characters reach just past the serial: 2 for the id and its tab, 30 for the time and its
  // tab, 3 for 42 and its tab, then "pass".
  EXPECT_EQ(records::ListLine(s).substr(0, 39), "7\t2024-05-06T03:30:00.123-03:30\t42\tpass");
}

}  // namespace
}  // namespace records_test
