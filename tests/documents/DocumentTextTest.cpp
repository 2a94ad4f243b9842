// SPDX-License-Identifier: GPL-3.0-or-later
// The conclusion every output draws from a record, and the local dates and times of a moment.
#include <gtest/gtest.h>

#include <string>

#include "FormatScope.h"
#include "Samples.h"
#include "records/documents/DocumentText.h"
#include "records/documents/JournalCsv.h"
#include "records/documents/RegistryXml.h"

namespace {

using records::Fitness;
using verification::Verdict;
using verification::VerificationRecord;

// Checks what the documents say about a run: fitness, statement, reasons, the journal's overall
// result, the rows of the check table and the texts of means, moments and conditions. Small
// builders take a sample record and alter just the fields that make one kind of ending; tables
// pair them with the expected texts. A test wraps the record as a stored one, sets how and when
// the run went, and only then asks for the conclusion. Texts are compared in full, so a changed
// wording or decimal sign fails here too.
VerificationRecord ZeroStageOnly() {
  VerificationRecord r = samples::Passed();
  r.time_stage_chosen = false;
  r.time = {};
  return r;
}

// The stage stays chosen but has a single change, so it holds no interval and counts as never
// finished. That differs from a stage that was not chosen, which makes the run incomplete instead
// of interrupted.
VerificationRecord WindowClosedDuringTimeStage() {
  VerificationRecord r = samples::Passed();
  r.time = samples::Time(36000, 10, 361, false);
  return r;
}

// Stages are emptied but not unchosen. The failed link alone must decide: the expected result is
// unfit, not interrupted or incomplete. No cause is set here; the builders that start from this
// record add one.
VerificationRecord NoLink() {
  VerificationRecord r = samples::Passed();
  r.link = Verdict::Failed;
  r.zero = {};
  r.time = {};
  return r;
}

// A run of the link check alone: nothing was measured.
VerificationRecord LinkOnly() {
  VerificationRecord r = samples::Passed();
  // With both stages unchosen and the link still passed, nothing failed, yet nothing supports a
  // fitness either.
  r.zero_stage_chosen = r.time_stage_chosen = false;
  r.zero = {};
  r.time = {};
  return r;
}

// The argument is the difference, in units, that the second measurement finds: 0 gives 0,00 ns,
// and 3 gives 3 / 2.56 = 1,17 ns, beyond the tolerance.
VerificationRecord MeasuredAgainWithin() {
  return samples::CorrectedAndMeasuredAgain(0);
}
VerificationRecord MeasuredAgainBeyond() {
  return samples::CorrectedAndMeasuredAgain(3);
}

// The zero stage keeps its failed result, to show that a cancelled run gets no conclusion, not
// even an unfit one.
VerificationRecord CancelledAfterAFailedStage() {
  VerificationRecord r = samples::Failed();
  r.time = {};
  r.cancelled = true;
  return r;
}

// The verdict has to change along with the written flag. The flag alone, with the passed verdict
// kept, describes a correction that changed nothing and leaves the meter fit.
VerificationRecord CorrectedWithinTolerance() {
  VerificationRecord r = samples::Passed();
  r.zero.verdict = Verdict::Corrected;
  r.zero.correction_written = true;
  return r;
}

using records::Overall;
// "Коррекция" wrote the byte the meter held: the verdict stayed.
VerificationRecord CorrectionThatChangedNothing() {
  VerificationRecord r = samples::Passed();
  // The proposed value is cut to its low byte, the form in which the meter holds it, so that old
  // and new byte are equal.
  r.zero.correction_read = static_cast<std::uint8_t>(r.zero.correction_proposed & 0xFF);
  r.zero.correction_written = true;
  return r;
}

// The fault is what adds the cause to the texts; a port that never opened also means that no
// device data were read.
VerificationRecord PortNotOpened() {
  VerificationRecord r = NoLink();
  r.device_read = false;
  r.link_fault = verification::LinkFault::PortNotOpened;
  return r;
}

VerificationRecord SilentMeter() {
  VerificationRecord r = NoLink();
  r.link_fault = verification::LinkFault::NoAnswer;
  return r;
}

// The record is a function, not a value: it is built when its test runs, so the table needs no
// sample data while the program's static objects are still being set up.
struct ConclusionCase {
  const char* name;
  VerificationRecord (*record)();
  bool interrupted;  // the run never completed
  Fitness fitness;
  Overall overall;  // the journal's "Итог"
  const char* statement;
  const char* first_reason;
};

// The rows also fix which finding wins. Cancellation and interruption come before any measured
// result, and a failed link before unfinished stages. After a written correction the earlier
// error, 0,52 or 1,17 ns, no longer decides; a second measurement does. One row sets the
// interrupted flag, on a record that passed in full, to show that good results do not outweigh it.
const ConclusionCase kConclusions[] = {
    {"Passed", samples::Passed, false, Fitness::Fit, Overall::Passed,
     "Прибор пригоден к применению.", "погрешность временного нуля 0,52 нс в пределах ±1 нс"},
    {"Failed", samples::Failed, false, Fitness::Unfit, Overall::Failed,
     "Прибор не пригоден к применению.",
     "погрешность временного нуля 1,17 нс превышает допустимую ±1 нс"},
    // A correction written and never measured again: the error before it no longer describes the
    // meter, within the tolerance or not.
    {"CorrectedAfterExceeding", samples::Corrected, false, Fitness::None, Overall::NoConclusion,
     "Погрешность временного нуля после коррекции не измерена.",
     "погрешность временного нуля до коррекции 1,17 нс превышала допустимую ±1 нс, записана "
     "коррекция временного нуля"},
    {"CorrectedWithinTolerance", CorrectedWithinTolerance, false, Fitness::None,
     Overall::NoConclusion, "Погрешность временного нуля после коррекции не измерена.",
     "погрешность временного нуля до коррекции 0,52 нс в пределах ±1 нс, записана коррекция "
     "временного нуля"},
    // Measured again after the correction: that measurement decides.
    {"CorrectedAndMeasuredAgainWithin", MeasuredAgainWithin, false, Fitness::Fit, Overall::Passed,
     "Прибор пригоден к применению.",
     "погрешность временного нуля до коррекции 1,17 нс, после коррекции 0,00 нс в пределах ±1 нс"},
    {"CorrectedAndMeasuredAgainBeyond", MeasuredAgainBeyond, false, Fitness::Unfit, Overall::Failed,
     "Прибор не пригоден к применению.",
     "погрешность временного нуля после коррекции 1,17 нс превышает допустимую ±1 нс"},
    {"CorrectionThatChangedNothing", CorrectionThatChangedNothing, false, Fitness::Fit,
     Overall::Passed, "Прибор пригоден к применению.",
     "погрешность временного нуля 0,52 нс в пределах ±1 нс"},
    {"Cancelled", samples::Cancelled, false, Fitness::None, Overall::Cancelled,
     "Поверка отменена оператором («Отмена»).", "заключение о пригодности не выносится"},
    {"CancelledAfterAFailedStage", CancelledAfterAFailedStage, false, Fitness::None,
     Overall::Cancelled, "Поверка отменена оператором («Отмена»).",
     "заключение о пригодности не выносится"},
    {"InterruptedAfterEverythingPassed", samples::Passed, true, Fitness::None, Overall::Interrupted,
     "Поверка прервана: программа завершилась до окончания поверки.",
     "заключение о пригодности не выносится"},
    {"ZeroStageOnly", ZeroStageOnly, false, Fitness::None, Overall::NoConclusion,
     "Поверка выполнена не в полном объёме.",
     "не выполнено: Определение погрешности измерения времени"},
    {"LinkOnly", LinkOnly, false, Fitness::None, Overall::NoConclusion,
     "Поверка выполнена не в полном объёме.",
     "не выполнено: Определение погрешности временного нуля"},
    // A completed run whose chosen stage never finished reads as interrupted, as the journal
    // shows it.
    {"WindowClosedDuringTimeStage", WindowClosedDuringTimeStage, false, Fitness::None,
     Overall::Interrupted, "Поверка прервана: программа завершилась до окончания поверки.",
     "заключение о пригодности не выносится"},
    {"NoLink", NoLink, false, Fitness::Unfit, Overall::Failed, "Прибор не пригоден к применению.",
     "связь прибора с ПЭВМ отсутствует"},
    {"PortNotOpened", PortNotOpened, false, Fitness::Unfit, Overall::Failed,
     "Прибор не пригоден к применению.", "связь прибора с ПЭВМ отсутствует: порт не открыт"},
    {"SilentMeter", SilentMeter, false, Fitness::Unfit, Overall::Failed,
     "Прибор не пригоден к применению.", "связь прибора с ПЭВМ отсутствует: прибор не отвечает"},
};

// The Russian settings are a member, so they are in force before the test's body starts and until
// it ends; the expected texts depend on their decimal comma.
class Conclusions : public testing::TestWithParam<ConclusionCase> {
 protected:
  test::FormatScope russian_{format::RussianSettings()};
};

// The protocol's sentence, the journal's "Итог" and the spreadsheet's column all come from one
// finding: "пройдена" only beside "пригоден".
TEST_P(Conclusions, FollowTheVerdictsAndHowTheRunEndedAlikeInEveryOutput) {
  const ConclusionCase& c = GetParam();
  records::Record record = samples::Stored(c.record());
  // The state belongs to the stored record, not to the measurements, so it can be changed only
  // after wrapping them.
  if (c.interrupted) record.state = records::State::Interrupted;
  const records::Conclusion conclusion = records::Conclude(record);
  EXPECT_EQ(conclusion.fitness, c.fitness);
  EXPECT_EQ(conclusion.statement, c.statement);
  // Stops the test here if there is no reason, since front() on an empty vector is undefined.
  ASSERT_FALSE(conclusion.reasons.empty());
  EXPECT_EQ(conclusion.reasons.front(), c.first_reason);

  EXPECT_EQ(record.overall(), c.overall);
  // Compares two truth values, so it fails both ways: for "пройдена" beside another fitness, and
  // for a fit meter without that word.
  EXPECT_EQ(std::string(records::OverallText(record.overall())) == "пройдена",
            c.fitness == Fitness::Fit);
  const std::string csv = records::JournalCsv({record});
  // Fitness is the row's last column. The separator before it and the line end after it pin the
  // whole cell, so a text that is merely the tail of a longer one does not match.
  EXPECT_NE(csv.find(";" + std::string(records::FitnessText(c.fitness)) + "\r\n"),
            std::string::npos)
      << csv;
}

INSTANTIATE_TEST_SUITE_P(Records, Conclusions, testing::ValuesIn(kConclusions),
                         [](const auto& p) { return std::string(p.param.name); });

// A reference means past its validity on the run's local start date: what was measured with it
// proves nothing, a failed check included; a run cancelled or interrupted says so first.
struct ExpiredMeansCase {
  const char* name;
  VerificationRecord (*record)();
  // Holds the moment in UTC together with the offset; both are needed for the local date that is
  // compared with the validity.
  records::Stamp started;
  // Written year first, as the entry stores it; empty means no limit.
  const char* valid_until;
  Fitness fitness;
  Overall overall;
  const char* statement;
  const char* first_reason;  // empty: the reasons of the run without the means
};

constexpr records::Stamp kMorning{1714978800000, 3 * 3600};  // 06.05.2024 10:00 (UTC+03:00)
// 06.05.2024 01:30 (UTC+03:00): still 5 May in UTC.
constexpr records::Stamp kAfterMidnight{1714948200000, 3 * 3600};
// The date is expected day first, although the entry holds it as 2024-05-05.
constexpr const char* kExpiredStatement =
    "Средство поверки «Частотомер электронно-счётный Ч3-85/3, зав. № 4711» (действительно до "
    "05.05.2024) с истёкшим сроком действия.";
constexpr const char* kExpiredReason = "заключение о пригодности не выносится";

// The last day itself still counts as valid: a start on 6 May passes with 2024-05-06 and not with
// 2024-05-05. In the local date row UTC still reads 5 May, so a comparison in UTC would wrongly
// accept the means. The failed run turns from unfit to no conclusion, while the cancelled one
// keeps its own statement.
const ExpiredMeansCase kExpiredMeans[] = {
    {"PassedWithExpiredMeans", samples::Passed, kMorning, "2024-05-05", Fitness::None,
     Overall::NoConclusion, kExpiredStatement, kExpiredReason},
    {"FailedWithExpiredMeans", samples::Failed, kMorning, "2024-05-05", Fitness::None,
     Overall::NoConclusion, kExpiredStatement, kExpiredReason},
    {"ExpiredByTheLocalDate", samples::Passed, kAfterMidnight, "2024-05-05", Fitness::None,
     Overall::NoConclusion, kExpiredStatement, kExpiredReason},
    {"ValidOnItsLastDay", samples::Passed, kMorning, "2024-05-06", Fitness::Fit, Overall::Passed,
     "Прибор пригоден к применению.", ""},
    {"WithoutLimit", samples::Passed, kMorning, "", Fitness::Fit, Overall::Passed,
     "Прибор пригоден к применению.", ""},
    {"CancelledWithExpiredMeans", samples::Cancelled, kMorning, "2024-05-05", Fitness::None,
     Overall::Cancelled, "Поверка отменена оператором («Отмена»).",
     "заключение о пригодности не выносится"},
};

class ExpiredMeans : public testing::TestWithParam<ExpiredMeansCase> {
 protected:
  test::FormatScope russian_{format::RussianSettings()};
};

TEST_P(ExpiredMeans, ConcludeNothingAndNameTheMeans) {
  const ExpiredMeansCase& c = GetParam();
  records::Record record = samples::Stored(c.record());
  record.started = c.started;
  record.lab.means = {records::kPcClock};
  // The second entry has no validity date. It must neither count as expired nor be named, though
  // it stands beside one that is.
  record.lab.means_entries = {{"Частотомер электронно-счётный Ч3-85/3", "4711", "12345-67",
                               "С-АБ/01-02-2024/1", c.valid_until},
                              {"Термогигрометр ИВА-6Н", "1234", "", "", ""}};
  const records::Finding finding = records::FindingOf(record);
  EXPECT_EQ(finding.fitness, c.fitness);
  const records::Conclusion conclusion = records::Conclude(record);
  EXPECT_EQ(conclusion.statement, c.statement);
  ASSERT_FALSE(conclusion.reasons.empty());
  // Rows without an expected reason still had to give at least one above; its wording is covered
  // by the other table.
  if (*c.first_reason != '\0') {
    EXPECT_EQ(conclusion.reasons.front(), c.first_reason);
  }
  EXPECT_EQ(record.overall(), c.overall);
  const std::string csv = records::JournalCsv({record});
  EXPECT_NE(csv.find(";" + std::string(records::FitnessText(c.fitness)) + "\r\n"),
            std::string::npos)
      << csv;
  const std::vector<std::string> problems = records::RegistryProblems(record, samples::Registry());
  // The emptiness check comes first because front() may not be called on an empty list.
  const bool named =
      !problems.empty() &&
      problems.front() ==
          "нет заключения о пригодности: средство поверки «Частотомер электронно-счётный "
          "Ч3-85/3, зав. № 4711» (действительно до 05.05.2024) с истёкшим сроком действия";
  // Holds in both directions: the expired means must head the problems when the conclusion names
  // them, and must not when the run was cancelled or the means were valid. The conversion to
  // std::string makes this compare text, not pointers.
  EXPECT_EQ(named, c.statement == std::string(kExpiredStatement))
      << "the registry upload's problems name the means";
}

INSTANTIATE_TEST_SUITE_P(Records, ExpiredMeans, testing::ValuesIn(kExpiredMeans),
                         [](const auto& p) { return std::string(p.param.name); });

// The protocol lists every means, the entries with their registry number, certificate and
// validity, and the PC clock's state when the record kept it.
TEST(ProtocolMeans, ListTheEntriesAndTheClock) {
  records::LabData lab;
  lab.means = {records::kPcClock};
  // The fields are name, serial number, registry number, certificate and validity. The second
  // entry leaves four of them empty, and its line must then show the name alone, without labels or
  // stray commas.
  lab.means_entries = {{"Частотомер Ч3-85/3", "4711", "12345-67", "С-АБ/1", "2027-02-01"},
                       {"Секундомер СОСпр-2б", "", "", "", ""}};
  EXPECT_EQ(records::MeansTexts(lab),
            (std::vector<std::string>{"Часы ПК",
                                      "Частотомер Ч3-85/3, зав. № 4711, рег. № 12345-67, "
                                      "свидетельство № С-АБ/1, действительно до 01.02.2027",
                                      "Секундомер СОСпр-2б"}));
  EXPECT_EQ(records::PcClockLine(lab), "") << "a record made before the clock was kept";
  // The values are the synchronised flag, the estimated error and its upper bound, both in
  // microseconds.
  lab.pc_clock = records::PcClockState{true, 1250, 16000};
  EXPECT_EQ(records::PcClockLine(lab),
            "Часы ПК: синхронизированы, оценка погрешности 1250 мкс (не более 16000 мкс)");
  // Without synchronisation the numbers are left out of the line, even though they are set.
  lab.pc_clock = records::PcClockState{false, 500000, 16000000};
  EXPECT_EQ(records::PcClockLine(lab), "Часы ПК: не синхронизированы");
}

// The protocol's table shows an adjustment with its check: the zero-time rows before and after.
TEST(CheckRows, ShowTheZeroTimeErrorBeforeAndAfterTheCorrection) {
  // A plain TEST has no fixture to hold the settings, so they are set here, before the rows are
  // made.
  test::FormatScope russian{format::RussianSettings()};
  const std::vector<records::CheckRow> rows = records::CheckRows(MeasuredAgainWithin());
  // One more than the five rows of a correction that was not checked. The size is asserted first
  // because the rows are then read by index.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1].operation, "Определение погрешности временного нуля (до коррекции)");
  EXPECT_EQ(rows[1].result, "1,17 нс");
  EXPECT_EQ(rows[2].operation, "Определение погрешности временного нуля (после коррекции)");
  EXPECT_EQ(rows[2].result, "0,00 нс");
  EXPECT_EQ(rows[2].verdict, "соответствует");
  EXPECT_EQ(rows[3].operation, "Определение погрешности измерения времени");
  EXPECT_EQ(records::CheckRows(samples::Corrected()).size(), 5u) << "one row without a check";
}

struct CheckRowCase {
  const char* name;
  VerificationRecord (*record)();
  std::size_t row;  // of the protocol's table of checks
  const char* result;
  const char* verdict;
};

// Row 0 is the link check. Row 3 is the correction, as long as the zero time takes one row; a
// second measurement would shift it. A record without a stored fault gets the bare text, with no
// cause after it.
const CheckRowCase kCheckRows[] = {
    {"PortNotOpened", PortNotOpened, 0, "связь отсутствует: порт не открыт", "не соответствует"},
    {"SilentMeter", SilentMeter, 0, "связь отсутствует: прибор не отвечает", "не соответствует"},
    {"NoLinkOfAnOlderRecord", NoLink, 0, "связь отсутствует", "не соответствует"},
    {"CorrectionThatChangedNothing", CorrectionThatChangedNothing, 3,
     "записана, коррекция не изменила значение: байт коррекции 1", "выполнена"},
    {"Corrected", samples::Corrected, 3, "записана, байт коррекции: прежний 0, новый 3",
     "выполнена"},
};

class CheckRows : public testing::TestWithParam<CheckRowCase> {
 protected:
  test::FormatScope russian_{format::RussianSettings()};
};

// The table of checks says why the link was absent and whether a correction changed anything.
TEST_P(CheckRows, SayWhatHappened) {
  const CheckRowCase& c = GetParam();
  const std::vector<records::CheckRow> rows = records::CheckRows(c.record());
  // Guards the index: a table that became shorter fails here instead of being read past its end.
  ASSERT_GT(rows.size(), c.row);
  EXPECT_EQ(rows[c.row].result, c.result);
  EXPECT_EQ(rows[c.row].verdict, c.verdict);
}

INSTANTIATE_TEST_SUITE_P(Records, CheckRows, testing::ValuesIn(kCheckRows),
                         [](const auto& p) { return std::string(p.param.name); });

struct MomentCase {
  const char* name;
  // Milliseconds are dropped, not rounded: a moment ending in 999 still shows 07:00:00. Values
  // before 1970 are negative and must fall on the day before: -1000 is 23:59:59 on 31 December.
  std::int64_t utc_ms;
  // Seconds east of UTC, negative to the west, and not always whole hours: -4 * 3600 - 1800 shows
  // as -04:30 and turns midnight UTC into 19:30 of the previous day.
  std::int32_t offset_s;
  const char* text;
};

// The local date is the offset's: 22:30 UTC is the next day at UTC+03:00.
const MomentCase kMoments[] = {
    {"Moscow", 1714978800000, 3 * 3600, "06.05.2024 10:00:00 (UTC+03:00)"},
    {"NextDayLocally", 1715034600000, 3 * 3600, "07.05.2024 01:30:00 (UTC+03:00)"},
    {"PreviousDayLocally", 1714953600000, -4 * 3600 - 1800, "05.05.2024 19:30:00 (UTC-04:30)"},
    {"Utc", 1714978800999, 0, "06.05.2024 07:00:00 (UTC+00:00)"},
    {"BeforeTheEpoch", -1000, 0, "31.12.1969 23:59:59 (UTC+00:00)"},
    {"LeapDay", 1709208000000, 5 * 3600, "29.02.2024 17:00:00 (UTC+05:00)"},
};

class Moments : public testing::TestWithParam<MomentCase> {
 protected:
  test::FormatScope russian_{format::RussianSettings()};
};

TEST_P(Moments, ShowTheLocalDateAndTimeWithTheOffset) {
  const MomentCase& c = GetParam();
  EXPECT_EQ(records::StampText({c.utc_ms, c.offset_s}), c.text);
}

INSTANTIATE_TEST_SUITE_P(WallClock, Moments, testing::ValuesIn(kMoments),
                         [](const auto& p) { return std::string(p.param.name); });

// The decimal sign is passed in, so no settings are needed here. Rounding comes before the choice
// of decimals: 100.04 becomes 100.0 and loses its zero, and -0.04 becomes 0 and must lose its
// minus as well. -2.25 is an exact tie and goes away from zero, to -2.3.
TEST(ConditionTexts, OneDecimalUnlessItIsZero) {
  EXPECT_EQ(records::ConditionText(21.5, "°C", ","), "21,5 °C");
  EXPECT_EQ(records::ConditionText(45, "%", ","), "45 %");
  EXPECT_EQ(records::ConditionText(100.04, "кПа", ","), "100 кПа");
  EXPECT_EQ(records::ConditionText(-0.04, "°C", ","), "0 °C");
  EXPECT_EQ(records::ConditionText(-2.25, "°C", "."), "-2.3 °C");
}

}  // namespace
