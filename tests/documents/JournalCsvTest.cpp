// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's CSV byte for byte: the byte order mark, the header, ';' between fields, CRLF,
// numbers with the locale's decimal separator, quoting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormatScope.h"
#include "Samples.h"
#include "records/documents/JournalCsv.h"

namespace {

// Expected files are put together from constants and compared whole with what records::JournalCsv
// returns: the byte order mark, this header, the record id, then the row. The header names 21
// columns, so a column added or moved there also changes kPlace and each row of kRows. The commas
// inside names need no quoting, because ';' is the separator.
const std::string kHeader =
    "Запись;Протокол;Начало;Окончание;Часовой пояс;Заводской номер;Ду;Исполнение;"
    "Дата производства;Владелец;Вид поверки;Поверитель;Проверка связи;"
    "Погрешность временного нуля, нс;Временной нуль;Погрешность измерения времени, %;"
    "Измерение времени;Коррекция;Вес импульса, л;Состояние;Заключение\r\n";

// Columns 2 to 13, equal in the samples that use it. The leading 117 is the protocol number; the
// test puts the record id, also 117, in front of it. This must stay above kRows, whose
// initialisers read it.
const std::string kPlace =
    "117;06.05.2024 10:00:00;06.05.2024 10:13:25;UTC+03:00;12345678;50;"
    "с ЖКИ, с импульсным выходом;15.03.2024;АО «Водоканал»;периодическая;"
    "Иванова Мария Петровна;соответствует;";

struct RowCase {
  const char* name;
  // A function and not a record, so the sample is built when the test runs, not during static
  // initialisation.
  verification::VerificationRecord (*record)();
  bool russian;
  std::string row;  // without the record id
};

// Each row ends with eight fields: zero error and its verdict, time error and its verdict,
// correction, pulse weight, state, conclusion. A value that does not exist leaves its field empty
// but keeps the separator: Passed has ";;;" before its state, for no correction and no pulse
// weight.
const RowCase kRows[] = {
    {"PassedRussian", samples::Passed, true,
     kPlace + "0,52;соответствует;0,278;соответствует;;;завершена;пригоден\r\n"},
    {"PassedClassic", samples::Passed, false,
     "117;2024-05-06 10:00:00;2024-05-06 10:13:25;UTC+03:00;12345678;50;"
     "с ЖКИ, с импульсным выходом;2024-03-15;АО «Водоканал»;периодическая;"
     "Иванова Мария Петровна;соответствует;0.52;соответствует;0.278;соответствует;;;завершена;"
     "пригоден\r\n"},
    {"Failed", samples::Failed, true,
     kPlace + "1,17;не соответствует;1,667;не соответствует;;;завершена;не пригоден\r\n"},
    {"Corrected", samples::Corrected, true,
     kPlace +
         "1,17;скорректировано;0,278;соответствует;записана;1,00;завершена;без заключения\r\n"},
    {"Cancelled", samples::Cancelled, true,
     kPlace + ";не выполнено;;не выполнено;;;отменена;без заключения\r\n"},
};

class JournalRows : public testing::TestWithParam<RowCase> {};

TEST_P(JournalRows, HoldOneLineOfSeparatedFieldsAfterTheHeader) {
  const RowCase& c = GetParam();
  // The settings are process-wide and are read while the CSV is made, so the scope has to be open
  // before JournalCsv is called.
  test::FormatScope formats(c.russian ? format::RussianSettings() : format::ClassicSettings());
  const std::string csv = records::JournalCsv({samples::Stored(c.record(), 117)});
  // Equality of the whole text also proves that nothing follows the row's CRLF.
  EXPECT_EQ(csv, "\xEF\xBB\xBF" + kHeader + "117;" + c.row);
}

INSTANTIATE_TEST_SUITE_P(Records, JournalRows, testing::ValuesIn(kRows),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(JournalCsv, OneRowPerRecordInTheOrderGiven) {
  test::FormatScope russian(format::RussianSettings());
  // The ids 3, 1, 2 are in neither rising nor falling order, so sorting either way would fail the
  // test.
  const std::string csv = records::JournalCsv({samples::Stored(samples::Passed(), 3),
                                               samples::Stored(samples::Failed(), 1),
                                               samples::Stored(samples::Cancelled(), 2)});
  std::vector<std::string> ids;
  std::size_t line = csv.find("\r\n") + 2;  // past the header
  // Each turn takes one CRLF-ended line and keeps what stands before its first ';', the record id.
  // A last row without its CRLF would not be counted.
  for (std::size_t end; (end = csv.find("\r\n", line)) != std::string::npos; line = end + 2)
    ids.push_back(csv.substr(line, csv.find(';', line) - line));
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "2"}));
}

// A laboratory text that a spreadsheet would run as a formula is written as text.
TEST(JournalCsv, LaboratoryTextsNeverRunAsFormulas) {
  test::FormatScope russian(format::RussianSettings());
  records::Record record = samples::Stored(samples::Passed(), 117);
  record.lab.owner = "=HYPERLINK(\"http://example.invalid\";\"АО\")";
  record.lab.verifier = "@SUM(1+1)";
  const std::string csv = records::JournalCsv({record});
  // The apostrophe goes in first and quoting comes after it, so it stands inside the quotes. The
  // owner is quoted for its ';' and '"'; the verifier has neither and only gets the apostrophe.
  EXPECT_NE(csv.find(";\"'=HYPERLINK(\"\"http://example.invalid\"\";\"\"АО\"\")\";периодическая;"
                     "'@SUM(1+1);"),
            std::string::npos)
      << csv;
  // The first character decides, even where the text is harmless, as in a phone number that begins
  // with '+'.
  for (const char* text : {"+7 (495) 000-00-00", "-ООО", "=1+1", "@A1", "\tTab"})
    EXPECT_EQ(records::CsvText(text), std::string("'") + text) << text;
  // An operator further on changes nothing, nor does '=' after a space.
  for (const char* text : {"АО «Водоканал»", "", "1+1", " =1"})
    EXPECT_EQ(records::CsvText(text), text) << text;
}

TEST(JournalCsv, AnEmptyJournalIsItsHeader) {
  EXPECT_EQ(records::JournalCsv({}), "\xEF\xBB\xBF" + kHeader);
}

struct FieldCase {
  const char* name;
  const char* text;
  const char* written;
};

// Quoting wraps the field in one pair and doubles the quotes inside it, so the name in "Quotes"
// ends in three: two for its own, one that closes the field. A bare line feed stays as it is and
// does not become CRLF.
const FieldCase kFields[] = {
    {"Plain", "АО «Водоканал»", "АО «Водоканал»"},
    {"Separator", "Иванов; Петров", "\"Иванов; Петров\""},
    {"Quotes", "ООО \"Ромашка\"", "\"ООО \"\"Ромашка\"\"\""},
    {"LineBreak", "строка 1\nстрока 2", "\"строка 1\nстрока 2\""},
    {"LeadingSpace", " 12", "\" 12\""},
    {"DecimalComma", "0,52", "0,52"},
    {"Empty", "", ""},
};

class CsvFields : public testing::TestWithParam<FieldCase> {};

TEST_P(CsvFields, AreQuotedOnlyWhenASpreadsheetWouldMisreadThem) {
  EXPECT_EQ(records::CsvField(GetParam().text), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Texts, CsvFields, testing::ValuesIn(kFields),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
