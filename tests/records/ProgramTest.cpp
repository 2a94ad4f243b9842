// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov as a process and its records: a headless run writes its record (the transcript stays
// what it was), `zrpov records list|show` read them, a password in an address is refused, a
// database that cannot be reached keeps the record for later, and a run killed with SIGKILL shows
// as interrupted at the next start with nothing else changed.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/ProgramFixture.h"
#include "support/Child.h"

namespace records_test {
namespace {

namespace fs = std::filesystem;

// A local date `days` from today, YYYY-MM-DD.
std::string Day(int days) {
  std::time_t t = std::time(nullptr) + days * 86400;
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TEST_F(Program, AHeadlessRunKeepsItsRecordAndPrintsWhatItPrintedBefore) {
  const std::string run =
      "--headless --simulate --fast --stages=zero --kind=первичная "
      "--temperature=20.5 --humidity=45";
  test::ProgramOutcome plain = Zrpov(run + " --no-record", "--owner=МУП «Водоканал»");
  test::ProgramOutcome recorded = Zrpov(run, "--owner=МУП «Водоканал»");
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.out, plain.out) << "the transcript is the same with and without a record";
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(recorded.err, "record: 1 started\nrecord: 1\n");

  test::ProgramOutcome list = Zrpov("records list");
  EXPECT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 2u) << list.out;
  EXPECT_EQ(lines[0], "id\tstart\tserial\tlink\tzero\ttime\tresult");
  EXPECT_EQ(lines[1].substr(0, 2), "1\t");
  EXPECT_NE(lines[1].find("\t12345678\tpassed\tpassed\tnot-run\tno-conclusion"), std::string::npos)
      << lines[1];

  test::ProgramOutcome show = Zrpov("records show 1");
  EXPECT_EQ(show.status, 0) << show.err;
  for (const char* expected :
       {"Запись 1, версия 1\n", "Итог: без заключения\n", "Порт: COM1 (имитатор прибора)\n",
        "Владелец СИ: МУП «Водоканал»\n", "Вид поверки: первичная\n", "Средства поверки: Часы ПК\n",
        "Условия поверки: температура 20,5 °C, влажность 45,0 %\n", "  Прибор № 12345678\n",
        "Погрешность временного нуля: пройден\n", "  Кадров: 121, тактов: 121, сумма: 0\n",
        "Погрешность измерения времени: этап не выбран\n", "Отменена: нет\n"})
    EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n" << show.out;
}

// A headless run with a means past its validity warns on standard error and goes on, its
// transcript unchanged; its record keeps the means and the PC clock, and concludes nothing.
TEST_F(Program, AHeadlessRunWithAnExpiredMeansWarnsAndConcludesNothing) {
  const std::string run = "--headless --simulate --fast";
  test::ProgramOutcome plain = Zrpov(run + " --no-record");
  fs::create_directories(folder_.File("config/zrpov"));
  std::ofstream(folder_.File("config/zrpov/zrpov.conf"), std::ios::binary)
      << "[laboratory]\n"
         "means_entries\\size=2\n"
         "means_entries\\1\\name_type=Counter\n"
         "means_entries\\1\\serial=4711\n"
         "means_entries\\1\\valid_until=2020-01-31\n"
         "means_entries\\1\\window=true\n"
         "means_entries\\2\\name_type=Watch\n"
         "means_entries\\2\\valid_until=2020-01-31\n"
         "means_entries\\2\\bench=true\n";
  test::ProgramOutcome recorded = Zrpov(run);
  EXPECT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.out, plain.out) << "the transcript is the same with the warning";
  EXPECT_EQ(recorded.err,
            "zrpov: warning: Истёк срок действия средства поверки: «Counter, зав. № 4711» — "
            "действительно до 31.01.2020. Поверка с ним не даст заключения о пригодности "
            "прибора.\nrecord: 1 started\nrecord: 1\n");
  test::ProgramOutcome show = Zrpov("records show 1");
  EXPECT_EQ(show.status, 0) << show.err;
  for (const char* expected :
       {"Итог: без заключения\n",
        "  Counter, зав. № 4711, действительно до 31.01.2020 (срок действия истёк)\n",
        "Часы ПК: синхронизированы, оценка погрешности 0 мкс (не более 0 мкс)\n"})
    EXPECT_NE(show.out.find(expected), std::string::npos) << expected << "\n" << show.out;
  EXPECT_EQ(show.out.find("Watch"), std::string::npos) << "chosen for the bench only";
}

TEST_F(Program, ListFiltersBySerialAndDays) {
  std::ofstream("other.profile") << "settings[24]=0\nsettings[25]=0\nsettings[26]=0x30\n"
                                    "settings[27]=0x39\n";  // serial 12345
  ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=none").status, 0);
  ASSERT_EQ(Zrpov("--headless --simulate=other.profile --fast --stages=none").status, 0);
  ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=none").status, 0);
  auto ids = [&](const std::string& filter) {
    std::vector<std::string> found;
    test::ProgramOutcome o = Zrpov("records list " + filter);
    EXPECT_EQ(o.status, 0) << filter << ": " << o.err;
    for (const std::string& line : Lines(o.out))
      if (line.rfind("id\t", 0) != 0) found.push_back(line.substr(0, line.find('\t')));
    return found;
  };
  EXPECT_EQ(ids(""), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(ids("--serial=12345678"), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(ids("--serial=12345"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(ids("--from=" + Day(-1) + " --to=" + Day(1)),
            (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(ids("--to=" + Day(-2)), std::vector<std::string>{});
  EXPECT_EQ(ids("--from=" + Day(2)), std::vector<std::string>{});
}

TEST_F(Program, AMissingRecordIsAnError) {
  // A database that holds record 1 only; a database that is not there is another error.
  ASSERT_EQ(Zrpov("--headless --simulate --fast --stages=none").status, 0);
  test::ProgramOutcome o = Zrpov("records show 7");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind("zrpov: no record 7 in ", 0), 0u) << o.err;
}

// A password would show in the process list: refused at once, and not repeated.
TEST_F(Program, APasswordInTheDatabaseAddressIsRefused) {
  for (const char* args : {"--headless --simulate --fast", "records list"}) {
    test::ProgramOutcome o = Zrpov(args, "--records=postgresql://lab:s3cret@db.lab/zrpov");
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_EQ(o.out, "") << args;
    EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
    EXPECT_NE(o.err.find("PGPASSWORD"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("s3cret"), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(folder_.File("data"))) << "nothing was written";
}

TEST_F(Program, ARecordTheDatabaseRefusesWaitsAndIsWrittenByTheNextRun) {
  std::ofstream(folder_.File("blocked")) << "a file where the database's folder should be";
  const std::string where = "--records=" + folder_.File("blocked/records.sqlite");
  test::ProgramOutcome away = Zrpov("--headless --simulate --fast --stages=none " + where);
  test::ProgramOutcome plain = Zrpov("--headless --simulate --fast --stages=none --no-record");
  EXPECT_EQ(away.status, 0) << "the verification itself runs";
  EXPECT_EQ(away.out, plain.out);
  const std::vector<std::string> err = Lines(away.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "record: spooled");
  EXPECT_NE(away.err.find("zrpov: records: cannot create the folder"), std::string::npos)
      << away.err;

  fs::remove(folder_.File("blocked"));
  test::ProgramOutcome back = Zrpov("--headless --simulate --fast --stages=none " + where);
  EXPECT_EQ(back.err,
            "zrpov: records: 2 writes kept in the spool reached the database\n"
            "record: 2 started\nrecord: 2\n");
  test::ProgramOutcome list = Zrpov("records list " + where);
  EXPECT_EQ(Lines(list.out).size(), 3u) << list.out;
}

// The run is killed while its record is in progress; the next start finds it interrupted, and
// the record before it as it was.
TEST_F(Program, ARunKilledMidwayIsInterruptedAtTheNextStart) {
  ASSERT_EQ(Zrpov("--headless --simulate --fast").status, 0);
  const std::string before = Zrpov("records show 1").out;
  ASSERT_NE(before.find("Итог: пройдена"), std::string::npos) << before;

  {
    // Real time: the run takes minutes, the record is written at its start.
    test::Child run({ZRPOV_BINARY, "--headless", "--simulate"}, {.env = Env()});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.AwaitErrorLine("record:", std::chrono::seconds(60)), "record: 2 started")
        << run.Err();
    run.Kill();
  }
  test::ProgramOutcome list = Zrpov("records list");
  EXPECT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 3u) << list.out;
  EXPECT_EQ(lines[1].substr(0, 2), "2\t");
  EXPECT_EQ(lines[1].substr(lines[1].rfind('\t')), "\tinterrupted");
  EXPECT_NE(Zrpov("records show 2").out.find("Итог: прервана\n"), std::string::npos);
  EXPECT_EQ(Zrpov("records show 1").out, before);
}

}  // namespace
}  // namespace records_test
