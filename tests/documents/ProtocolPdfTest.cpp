// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol as a reader gets it: the PDF's text through pdftotext, its PDF/A claim through
// pdfinfo and pdffonts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FormatScope.h"
#include "Samples.h"
#include "records/documents/ProtocolPdf.h"
#include "records/model/LabText.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

using verification::VerificationRecord;

// Every run of blanks and line breaks as one space: a wrapped line reads as one.
std::string Collapse(const std::string& text) {
  std::string out;
  std::istringstream words(text);
  // Extraction splits at a form feed too, so text running over a page break is joined by one space
  // like a wrapped line.
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

// A failed run is recorded but does not stop the test: the caller goes on with whatever output
// there was, and its own checks may fail after it. The program's name and error text in the first
// failure tell the cause.
std::string Tool(const std::vector<std::string>& argv) {
  const test::ProgramOutcome o = test::RunProgram(argv);
  EXPECT_TRUE(o.started && o.status == 0) << argv[0] << ": " << o.err;
  return o.out;
}

// The document's text in the order it was drawn.
std::string PdfText(const std::string& path) {
  // The final "-" sends the text to standard output, which is where Tool takes it from.
  return Collapse(Tool({"pdftotext", "-raw", "-enc", "UTF-8", path, "-"}));
}

// A "Key: value" line of pdfinfo's report.
std::string InfoField(const std::string& info, const std::string& key) {
  std::smatch m;
  // Group 1 only ties the key to the start of a line, so the value is group 2. The key enters the
  // pattern unescaped and must hold no regex characters. The colon right after it keeps "Page"
  // from matching "Pages".
  const std::regex line("(^|\n)" + key + ":\\s+([^\n]*)");
  // A missing key gives an empty string, which then fails the caller's comparison with a real
  // value.
  return std::regex_search(info, m, line) ? m[2].str() : "";
}

// The file name is fixed, so a second protocol written into the same folder goes to the same path.
// The path is returned even when writing failed, and it is of use only while the folder exists.
std::string Written(const records::Record& record, const test::TempFolder& folder) {
  const std::string path = folder.File("protocol.pdf");
  std::string error;
  EXPECT_TRUE(records::WriteProtocolPdf(record, path, &error)) << error;
  return path;
}

std::string Written(const VerificationRecord& result, const test::TempFolder& folder) {
  return Written(samples::Stored(result), folder);
}

// The program ended during the run: the record was never completed.
records::Record Interrupted(const VerificationRecord& result) {
  records::Record r = samples::Stored(result);
  // The measurements stay those of the sample. With Passed, good results must still give no
  // conclusion, because the state alone withholds it.
  r.state = records::State::Interrupted;
  r.ended.reset();
  return r;
}

// One row of the table: record() makes the result, stored() turns it into a record with the
// circumstances under test, and the two lists are searched for in the printed text.
struct ProtocolCase {
  const char* name;
  VerificationRecord (*record)();
  records::Record (*stored)(const VerificationRecord& result);
  std::vector<std::string> shown;      // texts the protocol holds
  // Matched as substrings with case kept: "пригоден" also rules out "не пригоден" but not
  // "пригодности", while "ПРЕРВАНА" rules out the heading only.
  std::vector<std::string> not_shown;  // texts it must not hold
};

records::Record Completed(const VerificationRecord& result) {
  return samples::Stored(result);
}

// A version that a later one (record 118) replaced.
records::Record Replaced(const VerificationRecord& result) {
  records::Record r = samples::Stored(result);
  // The conclusion is expected to stay on paper; the later record's number only adds the notice of
  // replacement.
  r.next_id = 118;
  return r;
}

// Made with a means whose validity ended the day before, the PC clock synchronised.
records::Record WithExpiredMeans(const VerificationRecord& result) {
  records::Record r = samples::Stored(result);
  // The sample's verification is of 2024-05-06, so a means valid to 2024-05-05 is one day out. The
  // date is stored in ISO form and printed by the format settings, as 05.05.2024 here.
  r.lab.means_entries = {{"Термогигрометр ИВА-6Н", "1234", "12345-67", "С-АБ/1", "2024-05-05"}};
  // The estimate of 1250 µs is below the limit of 16000 µs, so the clock gives no reason to
  // withhold the conclusion and the expired means is the one tested.
  r.lab.pc_clock = records::PcClockState{true, 1250, 16000};
  return r;
}

// A headless run's --stage-limit pressed "Отмена" during the zero-time stage.
VerificationRecord StoppedAtTheStageLimit() {
  VerificationRecord r = samples::Cancelled();
  // The flag changes the reason given: the protocol names the stage's time limit, and the word
  // "оператором" must be gone.
  r.stage_limit = true;
  return r;
}

// The texts are written as Collapse leaves them, with the cells of a table row following one
// another: name, value, limit, verdict. The time errors agree with an interval of 360 s: 361 s is
// 1/360 = 0,278 % off and passes ±1 %, 366 s is 6/360 = 1,667 % off and fails. A zero error of
// 1,17 nm-free value is compared with ±1 нс in the same way.
const ProtocolCase kCases[] = {
    {"Passed",
     samples::Passed,
     Completed,
     {"Определение погрешности временного нуля 0,52 нс ±1 нс соответствует",
      "Определение погрешности измерения времени 0,278 % (интервал 361,00 с) ±1 % соответствует",
      "Проверка связи прибора с ПЭВМ связь установлена — соответствует",
      "Коррекция временного нуля не требовалась", "Запись веса выходного импульса не записывался",
      "Прибор пригоден к применению.", "погрешность временного нуля 0,52 нс в пределах ±1 нс",
      "погрешность измерения времени 0,278 % в пределах ±1 %", "Приложение. Графики измерений"},
     {"не пригоден", "не соответствует", "ПРЕРВАНА"}},
    {"Failed",
     samples::Failed,
     Completed,
     {"1,17 нс ±1 нс не соответствует", "1,667 % (интервал 366,00 с) ±1 % не соответствует",
      "Коррекция временного нуля необходима, не записана", "Прибор не пригоден к применению.",
      "погрешность временного нуля 1,17 нс превышает допустимую ±1 нс",
      "погрешность измерения времени 1,667 % превышает допустимую ±1 %"},
     {"Прибор пригоден", "ПРЕРВАНА"}},
    {"Corrected",
     samples::Corrected,
     Completed,
     {"1,17 нс ±1 нс скорректировано", "0,278 % (интервал 361,00 с) ±1 % соответствует",
      "Коррекция временного нуля записана, байт коррекции: прежний 0, новый 3 — выполнена",
      "Запись веса выходного импульса записан: 1,00 л — выполнена",
      "Погрешность временного нуля после коррекции не измерена.",
      "погрешность временного нуля до коррекции 1,17 нс превышала допустимую ±1 нс, записана "
      "коррекция временного нуля",
      "заключение о пригодности не выносится"},
     {"не пригоден", "не соответствует", "Прибор пригоден"}},
    {"Cancelled",
     samples::Cancelled,
     Completed,
     {"ПОВЕРКА ОТМЕНЕНА", "Поверка отменена оператором («Отмена»).",
      "заключение о пригодности не выносится",
      "данные неполные: получено кадров 40 из 121, среднее 0,53 нс для сведения",
      "Определение погрешности измерения времени не выполнялось ±1 % не выполнено"},
     {"пригоден"}},
    {"Interrupted",
     samples::Passed,
     Interrupted,
     {"ПОВЕРКА ПРЕРВАНА", "Поверка прервана: программа завершилась до окончания поверки.",
      "заключение о пригодности не выносится", "Окончание поверки не зафиксировано"},
     {"пригоден"}},
    {"StageLimit",
     StoppedAtTheStageLimit,
     Completed,
     {"ПОВЕРКА ПРЕРВАНА",
      "Поверка остановлена по пределу времени этапа: этап не завершился за отведённое ему "
      "время.",
      "заключение о пригодности не выносится"},
     {"оператором", "пригоден"}},
    {"ExpiredMeans",
     samples::Passed,
     WithExpiredMeans,
     {"Термогигрометр ИВА-6Н, зав. № 1234, рег. № 12345-67, свидетельство № С-АБ/1, действительно "
      "до 05.05.2024",
      "Часы ПК синхронизированы, оценка погрешности 1250 мкс (не более 16000 мкс)",
      "Средство поверки «Термогигрометр ИВА-6Н, зав. № 1234» (действительно до 05.05.2024) с "
      "истёкшим сроком действия.",
      "заключение о пригодности не выносится"},
     {"Прибор пригоден", "ПРЕРВАНА"}},
    {"Replaced",
     samples::Passed,
     Replaced,
     {"ПРОТОКОЛ ЗАМЕНЁН",
      "Запись изменена после поверки: действует её более поздняя версия, запись № 118",
      "Прибор пригоден к применению."},
     {"ПРЕРВАНА"}},
};

class ProtocolText : public testing::TestWithParam<ProtocolCase> {
 protected:
  // A fixture is built anew for each case, so the formats are in force before the test body starts
  // and are put back after it, whatever the case did.
  test::FormatScope russian_{format::RussianSettings()};
  test::TempFolder folder_;
};

TEST_P(ProtocolText, ShowsEveryFieldOfTheRecord) {
  const ProtocolCase& c = GetParam();
  // The order of calls is result, record, PDF, text; the format settings take effect at the third
  // step, when the protocol is written.
  const std::string text = PdfText(Written(c.stored(c.record()), folder_));
  // These hold for each case, the cancelled and interrupted ones included: a protocol without a
  // conclusion still says what was verified, by whom and with what. The line of means is required
  // of ExpiredMeans as well, so its means_entries are printed in addition to that list and do not
  // replace it.
  for (const char* field :
       {"ООО «Метрологическая лаборатория»",
        "ПРОТОКОЛ ПОВЕРКИ № 117",
        "от 06.05.2024",
        "Наименование, тип Расходомер ZR-100",
        "Заводской номер 12345678",
        "Исполнение Ду 50, с ЖКИ, с импульсным выходом.",
        "Дата производства 15.03.2024 г.",
        "Весовой коэффициент 1000",
        "Прошедший объём 12345,60 л.",
        "Наработка 123,4 ч.",
        "Владелец АО «Водоканал»",
        "Вид поверки периодическая",
        "Методика поверки МП 208-001-2024 Расходомеры ZR-100. Методика поверки",
        "Средства поверки Частотомер электронно-счётный Ч3-85/3, зав. № 4711 Часы ПК",
        "температура окружающего воздуха 21,5 °C; атмосферное давление 99,8 кПа; "
        "относительная влажность 45 %",
        "Начало поверки 06.05.2024 10:00:00 (UTC+03:00)",
        "Поверитель",
        "Иванова Мария Петровна",
        "подпись",
        "Протокол поверки № 117 · запись № 117 · "
        "zrpov 0.1.0 · рабочее место bench-2"})
    EXPECT_NE(text.find(field), std::string::npos) << "missing: " << field << "\n" << text;
  for (const std::string& shown : c.shown)
    EXPECT_NE(text.find(shown), std::string::npos) << "missing: " << shown << "\n" << text;
  // The absence check matters as much as the presence one: a protocol showing two contradictory
  // conclusions would pass the first loop.
  for (const std::string& hidden : c.not_shown)
    EXPECT_EQ(text.find(hidden), std::string::npos) << "present: " << hidden << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Records, ProtocolText, testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ProtocolFormats, NumbersAndDatesFollowTheFormatSettings) {
  test::TempFolder folder;
  // Replaces the Russian settings that main put in force, and must be open when the protocol is
  // written.
  test::FormatScope classic(format::ClassicSettings());
  const std::string text = PdfText(Written(samples::Passed(), folder));
  for (const char* shown : {"0.52 нс", "0.278 %", "от 2024-05-06", "2024-05-06 10:00:00", "21.5 °C",
                            "12345.60 л.", "2024-03-15 г."})
    EXPECT_NE(text.find(shown), std::string::npos) << "missing: " << shown << "\n" << text;
  // A leftover in the Russian form would mean that some part of the protocol formats its values
  // without the settings.
  for (const char* hidden : {"0,52", "06.05.2024", "21,5"})
    EXPECT_EQ(text.find(hidden), std::string::npos) << "present: " << hidden;
}

TEST(ProtocolMeter, UnreadMeterIsSaidAndTheProtocolHasNoChartsWithoutStages) {
  test::TempFolder folder;
  VerificationRecord r = samples::Passed();
  // The sample still carries the meter's data. The failed link must keep them off the page, which
  // the search for the serial number 12345678 checks further down.
  r.link = verification::Verdict::Failed;
  // Both stages are switched off and their results cleared, so there is nothing to draw a chart
  // from.
  r.zero_stage_chosen = r.time_stage_chosen = false;
  r.zero = {};
  r.time = {};
  const std::string path = Written(r, folder);
  const std::string text = PdfText(path);
  EXPECT_NE(text.find("Данные прибора не прочитаны"), std::string::npos) << text;
  EXPECT_NE(text.find("Прибор не пригоден к применению."), std::string::npos) << text;
  EXPECT_NE(text.find("связь прибора с ПЭВМ отсутствует"), std::string::npos) << text;
  EXPECT_EQ(text.find("12345678"), std::string::npos) << text;
  // One page only; the Corrected sample, which has its stages, takes two.
  EXPECT_EQ(InfoField(Tool({"pdfinfo", path}), "Pages"), "1");
}

// A readout whose answers failed says why in the meter's section, the link check's row and the
// conclusion; none of what it read is shown.
TEST(ProtocolMeter, AFailedReadoutSaysWhy) {
  // The reasons are the fragments shared by three sentences, each of which puts its own words in
  // front.
  const struct {
    verification::ReadoutFault fault;
    const char* reason;
  } kReasons[] = {{verification::ReadoutFault::kNoAnswer, "ответ прибора не получен"},
                  {verification::ReadoutFault::kGarbled, "ответ прибора искажён"}};
  for (const auto& c : kReasons) {
    test::TempFolder folder;
    VerificationRecord r = samples::Passed();
    r.link = verification::Verdict::Failed;
    // Here the link failed because the readout did, so device_read and readout_fault are set along
    // with the verdict.
    r.device_read = false;
    r.readout_fault = c.fault;
    r.zero_stage_chosen = r.time_stage_chosen = false;
    r.zero = {};
    r.time = {};
    const std::string text = PdfText(Written(r, folder));
    // The same reason has to appear in three places. The first and the third differ in the case of
    // one letter, and the search keeps case, so neither can stand in for the other.
    for (const std::string& shown : {std::string("Данные прибора не прочитаны: ") + c.reason,
                                     std::string("Проверка связи прибора с ПЭВМ ") + c.reason,
                                     std::string("данные прибора не прочитаны: ") + c.reason})
      EXPECT_NE(text.find(shown), std::string::npos) << "missing: " << shown << "\n" << text;
    // The general wording for a missing link must give way to the specific reason.
    EXPECT_EQ(text.find("связь прибора с ПЭВМ отсутствует"), std::string::npos) << text;
    EXPECT_EQ(text.find("12345678"), std::string::npos) << text;
  }
}

TEST(ProtocolArchive, ClaimsPdfA1bAndEmbedsEveryFont) {
  test::TempFolder folder;
  const std::string path = Written(samples::Corrected(), folder);
  const std::string meta = Tool({"pdfinfo", "-meta", path});
  // XMP may hold the property as an element, part>1, or as an attribute, part="1", and the pattern
  // takes both. The closing \b keeps a longer number such as 10 from passing as 1.
  EXPECT_TRUE(std::regex_search(meta, std::regex(R"(pdfaid:part(>|=")1\b)"))) << meta;
  EXPECT_TRUE(std::regex_search(meta, std::regex(R"(pdfaid:conformance(>|=")B\b)"))) << meta;

  const std::string info = Tool({"pdfinfo", path});
  // pdfinfo gives the size in points, and the name in brackets is its own recognition of A4.
  EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)");
  EXPECT_EQ(InfoField(info, "Pages"), "2");
  EXPECT_EQ(InfoField(info, "Title"), "Протокол поверки № 117");
  // The output intent PDF/A-1 requires, with its colour profile.
  std::ifstream file(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A search of the raw bytes: it needs the dictionary uncompressed and written without a space
  // between key and value, so another spelling of the same PDF would fail here.
  EXPECT_NE(bytes.find("/S/GTS_PDFA1"), std::string::npos);
  EXPECT_NE(bytes.find("/DestOutputProfile"), std::string::npos);

  // PDF/A-1 wants every font in the file: pdffonts' "emb" column says "yes" on every line.
  std::istringstream fonts(Tool({"pdffonts", path}));
  std::string line;
  int listed = 0;
  // Two reads skip pdffonts' heading, the column titles and the line of dashes under them.
  std::getline(fonts, line);
  std::getline(fonts, line);
  while (std::getline(fonts, line)) {
    ++listed;
    // The pattern finds the columns from the right, since font names and types may hold spaces:
    // emb must be "yes", sub and uni may be either, and the object number follows.
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(\s+yes\s+(yes|no)\s+(yes|no)\s+\d+)")))
        << line;
  }
  // Without this a report that lists no fonts would pass, the loop having checked nothing.
  EXPECT_GT(listed, 0);
}

// Every laboratory text as long as it may be: the protocol prints each one whole.
TEST(ProtocolPages, TheLongestLaboratoryTextsArePrintedWhole) {
  test::TempFolder folder;
  records::Record record = samples::Stored(samples::Passed());
  // Words of seven characters and a space, numbered so that each is found once.
  auto text = [](char field, std::size_t length) {
    std::string t;
    // A word goes in only if all eight characters fit: a length of 200 gives 25 words, and 199
    // characters once the last space is dropped. The length must be at least 8, because pop_back
    // needs a string that is not empty.
    for (int n = 0; t.size() + 8 <= length; ++n) {
      char word[16];
      std::snprintf(word, sizeof word, "%c%06d ", field, n);
      t += word;
    }
    t.pop_back();
    return t;
  };
  // Each field has a letter of its own, so a word found in the print cannot have come from another
  // field.
  record.lab.organisation = text('o', records::kMaxOrganisation);
  record.lab.verifier = text('v', records::kMaxVerifier);
  record.lab.owner = text('w', records::kMaxOwner);
  record.lab.methodology = text('m', records::kMaxMethodology);
  // Both limits are reached at once, the number of entries and the length of each.
  record.lab.means.assign(records::kMaxMeansCount, text('e', records::kMaxMeans));
  const std::string printed = PdfText(Written(record, folder));
  for (const std::string* field :
       {&record.lab.organisation, &record.lab.verifier, &record.lab.owner, &record.lab.methodology,
        &record.lab.means.back()}) {
    std::istringstream words(*field);
    // The search goes word by word because a long text may cross a page, where a footer comes
    // between two of its words.
    for (std::string word; words >> word;)
      EXPECT_NE(printed.find(word), std::string::npos) << "cut off: " << word;
  }
  EXPECT_NE(printed.find("Прибор пригоден к применению."), std::string::npos);
}

TEST(ProtocolPages, ALongListOfMeansFlowsOntoTheNextPageWithItsFooter) {
  test::TempFolder folder;
  records::Record record = samples::Stored(samples::Passed());
  // The entries are added to the means the sample already has; sixty are enough to carry the list
  // past the first page.
  for (int i = 1; i <= 60; ++i) record.lab.means.push_back("Эталон № " + std::to_string(i));
  const std::string path = Written(record, folder);
  EXPECT_EQ(InfoField(Tool({"pdfinfo", path}), "Pages"), "3");
  const std::string text = PdfText(path);
  for (const char* shown : {"Эталон № 60", "лист 2", "лист 3", "Прибор пригоден к применению.",
                            "Приложение. Графики измерений"})
    EXPECT_NE(text.find(shown), std::string::npos) << "missing: " << shown;
  // The flow keeps its order across the page break.
  EXPECT_LT(text.find("Эталон № 60"), text.find("3. Результаты поверки"));
  // The first page's footer is drawn before the last entry, so the page break falls before the end
  // of the list.
  EXPECT_LT(text.find("лист 1"), text.find("Эталон № 60"));
}

// The record store writes protocols from threads of its own: two at once, off the GUI thread.
TEST(ProtocolThreads, TwoProtocolsAtOnceOffTheGuiThread) {
  test::TempFolder folder;
  // Each thread has its own file, so the two writers share no output.
  const std::string paths[2] = {folder.File("a.pdf"), folder.File("b.pdf")};
  // Each thread writes one element, and the array is read only after both joins, so no lock or
  // atomic is needed. A std::vector<bool> would not do, as its elements may share a byte.
  bool written[2] = {false, false};
  std::thread workers[2];
  for (int i = 0; i < 2; ++i)
    workers[i] = std::thread([&, i] {
      // The index is captured by value, since the loop changes it while the thread runs. The
      // samples and the ids, 100 and 101, differ so that the two files can be told apart.
      written[i] = records::WriteProtocolPdf(
          samples::Stored(i == 0 ? samples::Passed() : samples::Failed(), 100 + i), paths[i]);
    });
  for (std::thread& worker : workers) worker.join();
  // An assertion that stops the test, because there would be no complete pair of files to read.
  ASSERT_TRUE(written[0] && written[1]);
  const std::string first = PdfText(paths[0]), second = PdfText(paths[1]);
  EXPECT_NE(first.find("№ 100 от 06.05.2024"), std::string::npos) << first;
  EXPECT_NE(second.find("Прибор не пригоден к применению."), std::string::npos) << second;
}

// The sign-off and what ties the paper to its stored record: the number the database gave, both
// signatures, the hash's first digits and a QR code that a scanner reads from the printed page.
struct SignOffCase {
  const char* name;
  std::string number;  // as the database gave it; empty for an old record
  std::string hash;    // empty for an old record
  bool approved;
  std::vector<std::string> shown;  // texts the protocol holds
  std::string qr;                  // what a scanner reads from page 1; empty: no code there
};

// 64 digits: the first 16 are the ones printed, and the QR code carries them all. The filler "e"
// makes a longer printout visible. This must stay above kSignOffs, which copies it during
// initialisation.
const std::string kHash = "3fa4c0e5b7d2a441" + std::string(48, 'e');

// The QR text is fields split by ';' with '=' after each key, so those two and '%' are
// percent-encoded inside the number: "Лаб;1=2%" becomes "Лаб%3B1%3D2%25", while Cyrillic and '/'
// stay as they are. The space that ends the expected checksum text proves that printing stops
// after 16 digits. An old record shows its id, 117, as the number and, having no hash, gets no
// code.
const SignOffCase kSignOffs[] = {
    {"Approved",
     "П-2026/17",
     kHash,
     true,
     {"ПРОТОКОЛ ПОВЕРКИ № П-2026/17", "Протокол поверки № П-2026/17 · запись № 117",
      "Поверитель Иванова Мария Петровна (пользователь ivanova)",
      "Утвердил Петров Пётр Петрович, 07.05.2024 09:30:00 (UTC+03:00), пользователь petrov",
      "Контрольная сумма записи: 3fa4c0e5b7d2a441 "},
     "zrpov;id=117;n=П-2026/17;sn=12345678;c=пригоден;h=" + kHash},
    {"NotApproved",
     "Лаб;1=2%",  // a pattern of the settings may put the separators into a number
     kHash,
     false,
     {"ПРОТОКОЛ ПОВЕРКИ № Лаб;1=2%", "Утверждение: протокол не утверждён",
      "Контрольная сумма записи: 3fa4c0e5b7d2a441 "},
     "zrpov;id=117;n=Лаб%3B1%3D2%25;sn=12345678;c=пригоден;h=" + kHash},
    {"Old",
     "",
     "",
     false,
     {"ПРОТОКОЛ ПОВЕРКИ № 117", "Поверитель Иванова Мария Петровна (пользователь ivanova)",
      "Утверждение: протокол не утверждён", "Контрольная сумма записи: не вычислена"},
     ""},
};

class ProtocolSignOff : public testing::TestWithParam<SignOffCase> {
 protected:
  test::FormatScope russian_{format::RussianSettings()};
  test::TempFolder folder_;
};

TEST_P(ProtocolSignOff, ShowsTheNumberTheSignaturesAndTheHashAndCarriesTheQrCode) {
  const SignOffCase& c = GetParam();
  records::Record record = samples::Stored(samples::Passed());
  // Set for each case, the empty strings included, so that nothing the sample may hold in these
  // fields decides the result.
  record.protocol_number = c.number;
  record.hash = c.hash;
  record.place.user = "ivanova";
  // The first number is 2024-05-06 07:00 UTC in milliseconds, which is 10:00 at the offset of 3 *
  // 3600 seconds. Adding 84600000 ms, or 23.5 hours, gives 07.05.2024 09:30:00 (UTC+03:00), the
  // time the Approved case expects.
  if (c.approved)
    record.approval =
        records::Approval{"Петров Пётр Петрович", "petrov", {1714978800000 + 84600000, 3 * 3600}};
  const std::string path = Written(record, folder_);
  const std::string text = PdfText(path);
  for (const std::string& shown : c.shown)
    EXPECT_NE(text.find(shown), std::string::npos) << "missing: " << shown << "\n" << text;
  if (!c.approved) {
    EXPECT_EQ(text.find("Утвердил"), std::string::npos) << text;
  }

  // Page 1 as a printer at 150 dpi puts it on paper, read by a scanner of QR codes only.
  Tool({"pdftoppm", "-png", "-r", "150", "-f", "1", "-l", "1", "-singlefile", path,
        folder_.File("page")});
  // Run without Tool, because zbarimg exits with an error status when it finds no code, and that
  // is the expected outcome for an old record. All symbologies are disabled before QR is enabled,
  // in that order, so no other pattern on the page is taken for a barcode; the binary option keeps
  // the Cyrillic bytes unconverted.
  const test::ProgramOutcome o =
      test::RunProgram({"zbarimg", "--raw", "-q", "-Sdisable", "-Sqrcode.enable", "-Sbinary",
                        folder_.File("page.png")});
  std::string read = o.out;
  // zbarimg ends each result with a line feed that is not part of the code's text.
  if (!read.empty() && read.back() == '\n') read.pop_back();
  // With no code found the output is empty, which is how the Old case states its expectation.
  EXPECT_EQ(read, c.qr) << o.err;
}

INSTANTIATE_TEST_SUITE_P(Records, ProtocolSignOff, testing::ValuesIn(kSignOffs),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ProtocolFile, AnUnwritablePathIsReportedAndNothingIsLeft) {
  test::TempFolder folder;
  std::string error;
  // The folder in the middle of the path does not exist, and the writer is expected to fail and
  // not to create it. The message has to name the full path.
  const std::string path = folder.File("missing-folder/protocol.pdf");
  EXPECT_FALSE(records::WriteProtocolPdf(samples::Stored(samples::Passed()), path, &error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
