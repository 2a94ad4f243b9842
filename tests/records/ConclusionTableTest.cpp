// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of run, made by the program headless, and every output that states its conclusion:
// `records list`, `records show`, the journal model, the protocol (read back with pdftotext), the
// CSV export and the registry export. Each must say what the record lets the laboratory conclude,
// and all of them the same. The bench panel's conclusion is checked in tests/bench (BenchTest):
// a panel exists only inside a bench, not for a stored record.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "records/ProgramFixture.h"
#include "records/store/JournalModel.h"
#include "support/Child.h"
#include "support/Files.h"
#include "support/LabSettings.h"

namespace records_test {
namespace {

namespace fs = std::filesystem;

// The laboratory's settings: a fit or unfit record of the default meter lacks nothing the
// registry asks for.
constexpr const char* kTableSettings = test::kRegistryReadySettings;

// The default simulated meter's memory with a zero-time error of 1,17 ns: it fails the zero-time
// check until a correction is written.
constexpr const char* kZeroOffMeter =
    "settings[0]=0x87\nsettings[2]=0x01\nsettings[3]=0x86\nsettings[4]=0xA0\nsettings[17]=8\n"
    "settings[24]=0x00\nsettings[25]=0xBC\nsettings[26]=0x61\nsettings[27]=0x4E\n"
    "settings[29]=23\nsettings[30]=5\nsettings[31]=17\nsettings[35]=10\n"
    "counter[124]=0x87\ncounter[125]=0xD6\ncounter[126]=0x12\ncounter[164]=0x39\n"
    "counter[165]=0x30\nzero_offset=3\n";

constexpr const char* kLab =
    "--headless --kind=периодическая --temperature=21.5 --pressure=100.8 --humidity=48";
constexpr const char* kOwner = "--owner=МУП «Водоканал»";

constexpr const char* kFitSentence = "Прибор пригоден к применению.";
constexpr const char* kUnfitSentence = "Прибор не пригоден к применению.";

struct Row {
  const char* name;
  // Added to kLab; empty: a run in real time killed once its record has started.
  const char* run;
  const char* listed;     // `records list`'s last column
  const char* outcome;    // "Итог" of `records show` and of the journal
  const char* fitness;    // the CSV's last field
  const char* statement;  // the protocol's conclusion
  const char* lab = "";   // more of the settings' [laboratory]
};

// A reference means chosen for every bench whose validity ended long ago.
constexpr const char* kExpiredMeans =
    "means_entries\\1\\name_type=Частотомер Ч3-85/3\n"
    "means_entries\\1\\serial=4711\n"
    "means_entries\\1\\registry_number=12345-67\n"
    "means_entries\\1\\certificate=С-АБ/1\n"
    "means_entries\\1\\valid_until=2020-01-01\n"
    "means_entries\\1\\window=true\n"
    "means_entries\\1\\bench=true\n"
    "means_entries\\size=1\n";

// One run each. "meter.profile" is the meter whose zero-time error fails until corrected; the
// stage limit stops a run the way "Отмена" does, and says so. A means past its validity withholds
// the conclusion of a run whose checks all passed.
const Row kRows[] = {
    {"LinkOnly", "--simulate --fast --stages=none", "no-conclusion", "без заключения",
     "без заключения", "Поверка выполнена не в полном объёме."},
    {"OneStage", "--simulate --fast --stages=zero", "no-conclusion", "без заключения",
     "без заключения", "Поверка выполнена не в полном объёме."},
    {"BothPassed", "--simulate --fast --stages=both", "passed", "пройдена", "пригоден",
     kFitSentence},
    {"ZeroFailed", "--simulate=meter.profile --fast", "failed", "не пройдена", "не пригоден",
     kUnfitSentence},
    {"Cancelled", "--simulate --fast --cancel-after=30", "cancelled", "отменена", "без заключения",
     "Поверка отменена оператором («Отмена»)."},
    {"StageLimit", "--simulate --fast --stages=zero --stage-limit=30", "cancelled", "отменена",
     "без заключения", "Поверка остановлена по пределу времени этапа"},
    {"Interrupted", "", "interrupted", "прервана", "без заключения",
     "Поверка прервана: программа завершилась до окончания поверки."},
    {"CorrectedNotRemeasured", "--simulate=meter.profile --fast --write-correction",
     "no-conclusion", "без заключения", "без заключения",
     "Погрешность временного нуля после коррекции не измерена."},
    {"CorrectedRemeasured", "--simulate=meter.profile --fast --write-correction --recheck",
     "passed", "пройдена", "пригоден", kFitSentence},
    {"ExpiredMeans", "--simulate --fast --stages=both", "no-conclusion", "без заключения",
     "без заключения", "(действительно до 01.01.2020) с истёкшим сроком действия.", kExpiredMeans},
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Every run of blanks and line breaks as one space: a wrapped line reads as one.
std::string OneLine(const std::string& text) {
  std::string out;
  std::istringstream words(text);
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ConclusionTable : public Program, public ::testing::WithParamInterface<Row> {
 protected:
  // Qt loads the database drivers through the application object (the journal model's store).
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "records_program_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  void SetUp() override {
    Program::SetUp();
    fs::create_directories(folder_.File("config/zrpov"));
    std::string settings = kTableSettings;
    if (const Row* row = CurrentRow(); row != nullptr)
      settings.insert(settings.find('\n') + 1, row->lab);
    std::ofstream(folder_.File("config/zrpov/zrpov.conf"), std::ios::binary) << settings;
    std::ofstream(folder_.File("meter.profile"), std::ios::binary) << kZeroOffMeter;
  }

  // The row of a TEST_P; none in a test of its own.
  virtual const Row* CurrentRow() const { return &GetParam(); }

  // The row's run; the id of the record it left (the newest version).
  std::string RunOf(const Row& row) {
    std::string id;
    if (*row.run == '\0') {
      std::vector<std::string> argv = {ZRPOV_BINARY, "--simulate"};
      for (const std::string& w : Words(kLab)) argv.push_back(w);
      argv.push_back(kOwner);
      test::Child run(argv, {.env = Env()});
      EXPECT_TRUE(run.Started());
      const std::string started = run.AwaitErrorLine("record:", std::chrono::seconds(60));
      EXPECT_EQ(started.rfind(" started"), started.size() - 8) << run.Err();
      run.Kill();
      id = started.substr(8, started.find(' ', 8) - 8);
    } else {
      const test::ProgramOutcome o = Zrpov(std::string(kLab) + " " + row.run, kOwner);
      for (const std::string& line : Lines(o.err))
        if (line.rfind("record: ", 0) == 0 && !Has(line, "started")) id = line.substr(8);
      EXPECT_NE(id, "") << o.err;
    }
    return id;
  }

  std::string JournalOutcome() {
    records::Location location;
    location.path = folder_.File("data/zrpov/records.sqlite");
    std::string error;
    std::unique_ptr<records::Store> store = records::Store::Open(location, error);
    EXPECT_NE(store, nullptr) << error;
    if (store == nullptr) return "";
    records::JournalModel model;
    EXPECT_TRUE(model.Show(store.get(), {}, error)) << error;
    EXPECT_EQ(model.rowCount(), 1);
    if (model.rowCount() != 1) return "";
    return model.data(model.index(0, records::JournalModel::kOverall)).toString().toStdString();
  }

  static QCoreApplication* app_;
};

QCoreApplication* ConclusionTable::app_ = nullptr;

TEST_P(ConclusionTable, EveryOutputStatesTheSameConclusion) {
  const Row& row = GetParam();
  const std::string id = RunOf(row);
  ASSERT_NE(id, "");

  const std::vector<std::string> listed = Lines(Zrpov("records list").out);
  ASSERT_EQ(listed.size(), 2u) << "one record, its newest version";
  EXPECT_EQ(listed[1].substr(0, id.size() + 1), id + "\t");
  EXPECT_EQ(listed[1].substr(listed[1].rfind('\t') + 1), row.listed) << "records list";

  const test::ProgramOutcome shown = Zrpov("records show " + id);
  EXPECT_TRUE(Has(shown.out, std::string("\nИтог: ") + row.outcome + "\n")) << "records show\n"
                                                                            << shown.out;

  EXPECT_EQ(JournalOutcome(), row.outcome) << "the journal";

  const test::ProgramOutcome made = Zrpov("records protocol " + id + " --out=p.pdf");
  ASSERT_EQ(made.status, 0) << made.err;
  const test::ProgramOutcome pdf =
      test::RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", folder_.File("p.pdf"), "-"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  const std::string text = OneLine(pdf.out);
  const std::string fitness = row.fitness;
  EXPECT_TRUE(Has(text, row.statement)) << "the protocol\n" << text;
  EXPECT_EQ(Has(text, kFitSentence), fitness == "пригоден") << text;
  EXPECT_EQ(Has(text, kUnfitSentence), fitness == "не пригоден") << text;

  const test::ProgramOutcome csv = Zrpov("records export --format=csv --out=r.csv");
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::string csv_fitness;
  for (std::string line : Lines(test::ReadFile("r.csv"))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the CSV's lines end in CR LF
    if (line.rfind(id + ";", 0) == 0) csv_fitness = line.substr(line.rfind(';') + 1);
  }
  EXPECT_EQ(csv_fitness, fitness) << "the CSV\n" << test::ReadFile("r.csv");

  // The registry takes a fit meter as applicable, an unfit one as inapplicable, and leaves out a
  // record without a conclusion, saying why.
  const test::ProgramOutcome registry = Zrpov("records export --format=registry --out=r.xml");
  const std::string xml = fs::exists("r.xml") ? test::ReadFile("r.xml") : "";
  EXPECT_EQ(Has(xml, ":applicable>"), fitness == "пригоден") << xml << registry.err;
  EXPECT_EQ(Has(xml, ":inapplicable>"), fitness == "не пригоден") << xml << registry.err;
  EXPECT_EQ(Has(registry.err, "zrpov: record " + id + " left out: нет заключения о пригодности"),
            fitness == "без заключения")
      << registry.err;
}

// A run that wrote a correction and never measured again concludes nothing until a later run on
// the same meter is named as the measurement after it; then every output takes that one.
class LaterRun : public ConclusionTable {
 protected:
  const Row* CurrentRow() const override { return nullptr; }
};

TEST_F(LaterRun, StandsAsTheMeasurementAfterTheCorrectionOnceNamed) {
  const Row corrected = kRows[7];
  ASSERT_EQ(std::string(corrected.name), "CorrectedNotRemeasured");
  const std::string first = RunOf(corrected);  // the corrected version of the first record
  const Row healthy = kRows[2];
  const std::string later = RunOf(healthy);
  ASSERT_NE(first, "");
  ASSERT_NE(later, "");
  const test::ProgramOutcome refused = Zrpov("records after " + later + " --run=" + first);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Has(refused.err, "wrote no zero-time correction")) << refused.err;

  const test::ProgramOutcome named = Zrpov("records after " + first + " --run=" + later);
  ASSERT_EQ(named.status, 0) << named.err;
  const std::string version = Words(named.out).back();
  const std::vector<std::string> listed = Lines(Zrpov("records list").out);
  for (const std::string& line : listed) {
    if (line.rfind(version + "\t", 0) == 0) {
      EXPECT_EQ(line.substr(line.rfind('\t') + 1), "passed") << line;
    }
  }
  ASSERT_EQ(Zrpov("records protocol " + version + " --out=p.pdf").status, 0);
  const std::string text = OneLine(
      test::RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", folder_.File("p.pdf"), "-"}).out);
  EXPECT_TRUE(Has(text, kFitSentence)) << text;
  EXPECT_TRUE(Has(text, "(повторная поверка, запись № " + later + ") в пределах ±1 нс")) << text;
  EXPECT_EQ(Zrpov("records after " + first + " --run=" + later).status, 1) << "named once";
}

// A zero-time error of 1,172 ns, corrected and measured again in the same run: the record keeps
// the error before and after, the protocol shows both rows, and the conclusion is the after's.
TEST_F(LaterRun, ARemeasuredRunKeepsTheErrorBeforeAndAfterTheCorrection) {
  const Row remeasured = kRows[8];
  ASSERT_EQ(std::string(remeasured.name), "CorrectedRemeasured");
  const std::string id = RunOf(remeasured);
  ASSERT_NE(id, "");
  const std::string shown = Zrpov("records show " + id, "", "ru_RU.UTF-8").out;
  for (const char* line :
       {"Погрешность временного нуля: коррекция\n", "  Погрешность: 1,172 нс (допуск ±1 нс)\n",
        "  Коррекция записана: да\n", "Погрешность временного нуля после коррекции: пройден\n",
        "  Погрешность: 0,000 нс (допуск ±1 нс)\n", "Итог: пройдена\n"})
    EXPECT_TRUE(Has(shown, line)) << line << "\n" << shown;
  ASSERT_EQ(Zrpov("records protocol " + id + " --out=p.pdf", "", "ru_RU.UTF-8").status, 0);
  const std::string text = OneLine(
      test::RunProgram({"pdftotext", "-raw", "-enc", "UTF-8", folder_.File("p.pdf"), "-"}).out);
  for (const char* part :
       {"Определение погрешности временного нуля (до коррекции) 1,17 нс ±1 нс скорректировано",
        "Определение погрешности временного нуля (после коррекции) 0,00 нс ±1 нс соответствует",
        "Прибор пригоден к применению. Основание: — погрешность временного нуля до коррекции "
        "1,17 нс, после коррекции 0,00 нс в пределах ±1 нс"})
    EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Runs, ConclusionTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace records_test
