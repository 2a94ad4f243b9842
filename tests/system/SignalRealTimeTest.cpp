// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT, SIGHUP and a standard output whose reader has gone (SIGPIPE) end a run the
// way closing the window does: the meter is released first. Real time against the simulated
// meter (the signal must find the program mid-stage): about 25 s each.
#include "system/SignalRun.h"

namespace {

using namespace signal_test;  // NOLINT(google-build-using-namespace): the run and its files

struct Ending {
  const char* name;
  int signal;  // sent to the program; SIGPIPE: the reader of its standard output goes away
  const char* result_file;  // where the result line goes
};

void PrintTo(const Ending& e, std::ostream* os) {
  *os << e.name;
}

const Ending kEndings[] = {
    {"Terminate", SIGTERM, "out.txt"},
    {"HangUp", SIGHUP, "out.txt"},
    {"OutputReaderGone", SIGPIPE, "err.txt"},
};

class SignalInTheZeroStage : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalInTheZeroStage, ReleasesTheMeterThenExits) {
  const Ending& e = GetParam();
  test::ScratchDir dir;
  test::Child run = StartRun(e.signal == SIGPIPE);
  // The zero-time stage: its mode byte went out and frames are coming in.
  ASSERT_TRUE(AwaitTrace("tx 0x80", std::chrono::seconds(40)));
  const auto frames = [&] {
    std::string t = Trace();
    std::size_t at = t.find("tx 0x80"), count = 0;
    while ((at = t.find("rx ", at + 1)) != std::string::npos) ++count;
    return count;
  };
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (frames() < 14 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GE(frames(), 14u) << "two zero-time frames";
  if (e.signal == SIGPIPE)
    run.CloseOut();
  else
    run.Signal(e.signal);
  EXPECT_EQ(run.Wait(std::chrono::seconds(60)), 128 + e.signal);
  EXPECT_EQ(LastTexts(Trace(), 6), (std::vector<std::string>{"tx 0xEE", "tx 0x11", "tx 0x08",
                                                             "tx 0xFF", "dtr 0", "close COM1"}));
  int record_lines = 0;
  test::WithoutRecordLines(Read("err.txt"), record_lines);
  EXPECT_EQ(record_lines, test::RecordLinesOfARun()) << "the record's start and its end";
  const std::string result = test::WithoutRecordLines(Read(e.result_file), record_lines);
  // The run has not ended, so its verdicts are not-run; the line says why.
  const std::size_t line = result.rfind("\nresult: ");
  ASSERT_NE(line, std::string::npos) << result;
  EXPECT_EQ(result.substr(result.size() - 13), " interrupted\n") << result.substr(line + 1);
  if (e.signal == SIGPIPE) {
    EXPECT_EQ(
        result.rfind("zrpov: cannot write the transcript to standard output: Broken pipe\n", 0), 0u)
        << result;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, SignalInTheZeroStage, ::testing::ValuesIn(kEndings),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
