// SPDX-License-Identifier: GPL-3.0-or-later
// The documents of stored records as a process makes them: `zrpov records protocol` (its text
// read back with pdftotext) and `zrpov records export` as the registry's XML (checked against
// the XSD with xmllint) and as CSV (its bytes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/ProgramFixture.h"
#include "support/Child.h"
#include "support/Files.h"
#include "support/LabSettings.h"

namespace records_test {
namespace {

namespace fs = std::filesystem;

// The laboratory's settings as "Настройки" keeps them, with the registry's values for the
// default simulated meter (DN 50 with a display and a pulse output).
const std::string kSettings =
    test::RegistryReadySettingsWith("means=Термогигрометр ИВА-6Н зав. № 1234");

// A whole run in virtual time, with the run's laboratory data.
constexpr const char* kRun =
    "--headless --simulate --fast --kind=периодическая --temperature=21.5 --pressure=100.8";

// Every run of blanks and line breaks as one space: a wrapped line reads as one.
std::string Collapse(const std::string& text) {
  std::string out;
  std::istringstream words(text);
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::string PdfText(const std::string& path) {
  const test::ProgramOutcome o =
      test::RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", path, "-"});
  EXPECT_EQ(o.status, 0) << o.err;
  return Collapse(o.out);
}

std::string HostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;
       from = at + separator.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

class Documents : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    fs::create_directories(folder_.File("config/zrpov"));
    std::ofstream(folder_.File("config/zrpov/zrpov.conf"), std::ios::binary) << kSettings;
  }
  // A run of kRun with the owner and the humidity given (none: not measured).
  void Run(const std::string& humidity = "--humidity=48") {
    test::ProgramOutcome o = Zrpov(std::string(kRun) + " " + humidity, "--owner=МУП «Водоканал»");
    ASSERT_EQ(o.status, 0) << o.err;
  }
};

// The protocol number the database gives the `n`th run of this year (the tests run in UTC).
std::string NumberThisYear(int n) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return "П-" + std::to_string(utc.tm_year + 1900) + "/" + std::to_string(n);
}

TEST_F(Documents, TheProtocolOfARecordHoldsItsStoredData) {
  Run();
  test::ProgramOutcome o = Zrpov("records protocol 1 --out=протокол.pdf", "", "ru_RU.UTF-8");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  const std::string text = PdfText(folder_.File("протокол.pdf"));
  for (const std::string& field :
       {std::string("ООО «Метрологическая служба»"), "ПРОТОКОЛ ПОВЕРКИ № " + NumberThisYear(1),
        std::string("Заводской номер 12345678"), std::string("Владелец МУП «Водоканал»"),
        std::string("Вид поверки периодическая"),
        std::string("Методика поверки МП 208-015-2024 Расходомеры ZR-100. Методика поверки"),
        std::string("Средства поверки Часы ПК Термогигрометр ИВА-6Н зав. № 1234"),
        std::string("температура окружающего воздуха 21,5 °C; атмосферное давление 100,8 кПа; "
                    "относительная влажность 48 %"),
        std::string("(UTC+00:00)"), std::string("Прибор пригоден к применению."),
        std::string("Петрова Анна Сергеевна"),
        "Протокол поверки № " + NumberThisYear(1) +
            " · запись № 1 · zrpov " ZRPOV_VERSION " · рабочее место " + HostName()})
    EXPECT_NE(text.find(field), std::string::npos) << "missing: " << field << "\n" << text;
}

TEST_F(Documents, ARunInProgressHasNoProtocolAndAKilledOneIsInterrupted) {
  {
    // Real time: the run takes minutes, its record is written at its start.
    test::Child run({ZRPOV_BINARY, "--headless", "--simulate"}, {.env = Env()});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.AwaitErrorLine("record:", std::chrono::seconds(60)), "record: 1 started")
        << run.Err();
    test::ProgramOutcome going = Zrpov("records protocol 1 --out=p.pdf");
    EXPECT_EQ(going.status, 1);
    EXPECT_EQ(going.err,
              "zrpov: record 1 is in progress: its run has not ended, so there is no protocol "
              "yet\n");
    EXPECT_FALSE(fs::exists("p.pdf"));
    run.Kill();
  }
  test::ProgramOutcome o = Zrpov("records protocol 1 --out=p.pdf");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string text = PdfText(folder_.File("p.pdf"));
  EXPECT_NE(text.find("Поверка прервана"), std::string::npos) << text;
  EXPECT_EQ(text.find("пригоден"), std::string::npos) << text;
}

TEST_F(Documents, ProtocolErrors) {
  Run();
  fs::create_directory("folder");
  const struct {
    const char* args;
    int status;
    const char* err_start;
  } cases[] = {
      {"records protocol 2 --out=p.pdf", 1, "zrpov: no record 2 in "},
      {"records protocol 1 --out=missing/p.pdf", 3, "zrpov: missing/p.pdf: "},
      {"records protocol 1 --out=folder", 2, "zrpov: --out: folder is not a regular file"},
  };
  for (const auto& c : cases) {
    test::ProgramOutcome o = Zrpov(c.args);
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_EQ(o.err.rfind(c.err_start, 0), 0u) << c.args << ": " << o.err;
    EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
  }
  EXPECT_FALSE(fs::exists("p.pdf"));
  EXPECT_TRUE(fs::is_directory("folder"));
}

TEST_F(Documents, TheRegistryExportLeavesOutARecordThatLacksAValue) {
  Run();
  Run("");  // the humidity not measured
  Run();
  test::ProgramOutcome o = Zrpov("records export --format=registry --out=upload.xml");
  EXPECT_EQ(o.status, 4) << o.err;
  EXPECT_EQ(o.err, "zrpov: record 2 left out: не указана относительная влажность\n");
  const std::string xml = test::ReadFile("upload.xml");
  std::size_t results = 0;
  for (std::size_t at = 0; (at = xml.find(":result>", at)) != std::string::npos; ++at) ++results;
  EXPECT_EQ(results, 4u) << "two results, each opened and closed\n" << xml;
  EXPECT_NE(xml.find("ZR-100-50-И"), std::string::npos) << xml;
  EXPECT_NE(xml.find("48 %"), std::string::npos) << xml;
  test::ProgramOutcome valid =
      test::RunProgram({"xmllint", "--noout", "--schema", ZRPOV_REGISTRY_XSD, "upload.xml"});
  EXPECT_EQ(valid.status, 0) << valid.err;

  // None left out: status 0. None to export: status 1 and no file.
  EXPECT_EQ(
      Zrpov("records export --format=registry --serial=12345678 --out=all.xml", "--to=2000-01-01")
          .status,
      1);
  EXPECT_FALSE(fs::exists("all.xml"));
  test::ProgramOutcome none = Zrpov("records export --format=registry --serial=99 --out=none.xml");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "zrpov: no record matches: nothing exported\n");
  EXPECT_FALSE(fs::exists("none.xml"));
}

TEST_F(Documents, TheRegistryExportOfCompleteRecordsSucceeds) {
  Run();
  test::ProgramOutcome o = Zrpov("records export --format=registry --out=upload.xml");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "zrpov: wrote upload.xml (1 record)\n");
  EXPECT_TRUE(fs::exists("upload.xml"));
}

// With "export/approved_only" a record nobody approved goes into neither export, and the
// command says how many it left out.
TEST_F(Documents, TheApprovedOnlySettingLeavesOutRecordsWithoutASignOff) {
  std::ofstream(folder_.File("config/zrpov/zrpov.conf"), std::ios::app)
      << "\n[export]\napproved_only=true\n";
  Run();
  Run();
  for (const char* format : {"csv", "registry"}) {
    const std::string out = std::string("upload.") + format;
    test::ProgramOutcome o =
        Zrpov(std::string("records export --format=") + format + " --out=" + out);
    EXPECT_EQ(o.status, 1) << format;
    EXPECT_EQ(o.err,
              "zrpov: 2 records left out: not approved (the setting export/approved_only is on)\n"
              "zrpov: no record could be exported: nothing written\n")
        << format;
    EXPECT_FALSE(fs::exists(out)) << format;
  }
}

TEST_F(Documents, TheCsvExportIsOneRowPerRecordForARussianSpreadsheet) {
  Run();
  ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=zero").status, 0);
  test::ProgramOutcome o =
      Zrpov("records export --format=csv --out=journal.csv", "", "ru_RU.UTF-8");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string csv = test::ReadFile("journal.csv");
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte order mark";
  const std::vector<std::string> lines = Split(csv.substr(3), "\r\n");
  ASSERT_EQ(lines.size(), 4u) << "a header, two rows and the last line's end\n" << csv;
  EXPECT_EQ(lines[0],
            "Запись;Протокол;Начало;Окончание;Часовой пояс;Заводской номер;Ду;Исполнение;"
            "Дата производства;Владелец;Вид поверки;Поверитель;Проверка связи;"
            "Погрешность временного нуля, нс;Временной нуль;Погрешность измерения времени, %;"
            "Измерение времени;Коррекция;Вес импульса, л;Состояние;Заключение");
  EXPECT_EQ(lines[3], "");
  // Newest first; the start and end are the moments of the runs.
  const struct {
    std::size_t line;
    std::vector<std::string> fields;
  } rows[] = {
      {1,
       {"2",
        NumberThisYear(2),
        "",
        "",
        "UTC+00:00",
        "12345678",
        "50",
        "с ЖКИ, с импульсным выходом",
        "17.05.2023",
        "",
        "",
        "Петрова Анна Сергеевна",
        "соответствует",
        "0,00",
        "соответствует",
        "",
        "—",
        "",
        "",
        "завершена",
        "без заключения"}},
      {2,
       {"1",
        NumberThisYear(1),
        "",
        "",
        "UTC+00:00",
        "12345678",
        "50",
        "с ЖКИ, с импульсным выходом",
        "17.05.2023",
        "МУП «Водоканал»",
        "периодическая",
        "Петрова Анна Сергеевна",
        "соответствует",
        "0,00",
        "соответствует",
        "0,000",
        "соответствует",
        "",
        "",
        "завершена",
        "пригоден"}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> fields = Split(lines[row.line], ";");
    ASSERT_EQ(fields.size(), row.fields.size()) << lines[row.line];
    for (std::size_t f : {2, 3}) {
      EXPECT_EQ(fields[f].size(), 19u) << fields[f];
      EXPECT_EQ(fields[f].substr(2, 1) + fields[f].substr(5, 1), "..") << fields[f];
      fields[f].clear();
    }
    EXPECT_EQ(fields, row.fields) << lines[row.line];
  }
}

// Without XDG_RUNTIME_DIR (a root shell) Qt warns about its runtime folder, the painting of the
// documents on the offscreen platform above all; standard error carries only the program's own
// lines, so a command that succeeds writes nothing there.
TEST_F(Documents, TheRecordsCommandsKeepStandardErrorTheirOwnWithoutARuntimeFolder) {
  Run();
  std::vector<std::string> env = Env();
  for (std::string& variable : env)
    if (variable.rfind("XDG_RUNTIME_DIR=", 0) == 0) variable = "XDG_RUNTIME_DIR";  // unset
  for (const char* command : {"records list", "records show 1", "records protocol 1 --out=p.pdf",
                              "records export --format=registry --out=upload.xml",
                              "records export --format=csv --out=journal.csv"}) {
    std::vector<std::string> argv = {ZRPOV_BINARY};
    for (const std::string& word : Words(command)) argv.push_back(word);
    const test::ProgramOutcome o = test::RunProgram(argv, {.env = env});
    EXPECT_EQ(o.status, 0) << command << ": " << o.err;
    EXPECT_EQ(o.err, "") << command;
  }
  EXPECT_TRUE(fs::exists("p.pdf"));
  EXPECT_TRUE(fs::exists("journal.csv"));
}

}  // namespace
}  // namespace records_test
