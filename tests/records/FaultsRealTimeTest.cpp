// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov as a process whose records meet a fault while a run goes on in real time (the fault must
// find the run mid-way): an end that the database refused while the program ended, and a signal
// to a bench in its stages. About 25 s each.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "records/FaultsFixture.h"

namespace records_test {
namespace {

using std::chrono::seconds;

// The run's start reached the database, its end found the file locked by another program and
// waited in the spool, and the program ended. The next program writes the end before it judges
// runs whose program is gone: the run is completed, not "прервана".
TEST_F(Faults, AnEndKeptInTheSpoolCompletesItsRunAtTheNextStart) {
  {
    // Real time: the link check takes seconds; the record is written at its start.
    test::Child run({ZRPOV_BINARY, "--headless", "--simulate", "--stages=none"}, {.env = Env()});
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.AwaitErrorLine("record:", seconds(60)), "record: 1 started") << run.Err();
    WriteLock lock(Database());
    ASSERT_TRUE(lock.Held());
    run.Wait(seconds(90));
    ASSERT_FALSE(run.TimedOut());
    EXPECT_NE(run.Err().find("\nrecord: spooled\n"), std::string::npos) << run.Err();
    lock.Release();
  }
  test::ProgramOutcome next = Zrpov("--headless --simulate --fast --stages=none");
  EXPECT_EQ(next.err,
            "zrpov: records: 1 writes kept in the spool reached the database\n"
            "record: 2 started\nrecord: 2\n");
  const std::vector<std::string> listed = Listed();
  ASSERT_EQ(listed.size(), 2u);
  // A link check alone concludes nothing.
  EXPECT_EQ(listed[0], "2 no-conclusion");
  // Its verdict is the run's own (a busy machine may fail the link check in real time).
  EXPECT_TRUE(listed[1] == "1 no-conclusion" || listed[1] == "1 failed") << listed[1];
  const std::string shown = Zrpov("records show 1").out;
  EXPECT_NE(shown.find("Запись 1, версия 1\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("прервана"), std::string::npos) << shown;
}

// A signal ends a bench's run in its zero-time stage, after the link checks: each meter's record
// keeps what was measured (the meter's data, the link verdict), marked interrupted, and the
// result lines say the same.
TEST_F(Faults, ASignalToTheBenchKeepsWhatWasMeasured) {
  // Real time: the signal must find the runs mid-stage.
  test::Child run({ZRPOV_BINARY, "--headless", "--simulate", "--ports=1,2", "--stages=zero"},
                  {.env = Env()});
  ASSERT_TRUE(run.Started());
  int passed = 0;
  ASSERT_TRUE(run.WaitForLine(
      [&](const std::string& line) {
        return line.find(" verdict: link passed") != std::string::npos && ++passed == 2;
      },
      seconds(90)))
      << run.Out();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(seconds(60)), 128 + SIGTERM) << run.Err();
  const std::vector<std::string> out = Lines(run.Out());
  ASSERT_GE(out.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(out[out.size() - 2 + i], "COM" + std::to_string(i + 1) +
                                           " result: link=passed zero=not-run time=not-run "
                                           "interrupted");
  std::vector<std::string> listed = Listed();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"1 interrupted", "2 interrupted"}));
  for (const char* id : {"1", "2"}) {
    const std::string shown = Zrpov(std::string("records show ") + id).out;
    for (const char* line :
         {"Итог: прервана\n", "  Прибор № 12345678\n", "Проверка связи: пройден\n"})
      EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
  }
}

}  // namespace
}  // namespace records_test
