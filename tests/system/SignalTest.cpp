// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT, SIGHUP and a standard output whose reader has gone (SIGPIPE) end a run the
// way closing the window does: the meter is released first. Real time against the simulated
// meter (the signal must find the program mid-stage).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/RecordLines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// zrpov --headless --simulate in real time, its standard output in out.txt (or in a pipe that
// the test holds), its standard error in err.txt and its trace in wire.txt.
class Child {
 public:
  explicit Child(const fs::path& dir, bool out_to_pipe = false) : dir_(dir) {
    // The run's record and settings stay in the test's folder (the child inherits them).
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    int pipe_ends[2] = {-1, -1};
    if (out_to_pipe && pipe(pipe_ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int out = out_to_pipe ? pipe_ends[1] : open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (out_to_pipe) close(pipe_ends[0]);
      execl(ZRPOV_BINARY, ZRPOV_BINARY, "--headless", "--simulate", "--trace=wire.txt",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (out_to_pipe) {
      close(pipe_ends[1]);
      out_reader_ = pipe_ends[0];
    }
  }
  ~Child() {
    CloseOut();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  // The reader of standard output goes away.
  void CloseOut() {
    if (out_reader_ >= 0) close(out_reader_);
    out_reader_ = -1;
  }
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Trace() const { return Read("wire.txt"); }
  // Polls the trace (or the transcript) until it holds `text`; false after `limit`.
  bool AwaitTrace(const std::string& text, std::chrono::seconds limit,
                  const char* file = "wire.txt") const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (Read(file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int out_reader_ = -1;
  bool reaped_ = false;
};

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "zrpov signal XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> LastTexts(const std::string& trace, std::size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(11));
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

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
#ifndef ZRPOV_REAL_TIME_RUNS
  GTEST_SKIP() << "about 25 s of real time: run in the default build only";
#endif
  const Ending& e = GetParam();
  ScratchDir dir;
  Child child(dir.Path(), e.signal == SIGPIPE);
  // The zero-time stage: its mode byte went out and frames are coming in.
  ASSERT_TRUE(child.AwaitTrace("tx 0x80", std::chrono::seconds(40)));
  const auto frames = [&] {
    std::string t = child.Trace();
    std::size_t at = t.find("tx 0x80"), count = 0;
    while ((at = t.find("rx ", at + 1)) != std::string::npos) ++count;
    return count;
  };
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (frames() < 14 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GE(frames(), 14u) << "two zero-time frames";
  if (e.signal == SIGPIPE)
    child.CloseOut();
  else
    child.Signal(e.signal);
  EXPECT_EQ(child.Wait(), 128 + e.signal);
  EXPECT_EQ(LastTexts(child.Trace(), 6),
            (std::vector<std::string>{"tx 0xEE", "tx 0x11", "tx 0x08", "tx 0xFF", "dtr 0",
                                      "close COM1"}));
  int record_lines = 0;
  test::WithoutRecordLines(child.Read("err.txt"), record_lines);
  EXPECT_EQ(record_lines, test::RecordLinesOfARun()) << "the record's start and its end";
  const std::string result = test::WithoutRecordLines(child.Read(e.result_file), record_lines);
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

TEST(Signals, ASecondSignalExitsAtOnce) {
  ScratchDir dir;
  Child child(dir.Path());
  ASSERT_TRUE(child.AwaitTrace("open COM1", std::chrono::seconds(20)));
  child.Signal(SIGINT);
  // The first one was taken: the window is closing.
  ASSERT_TRUE(child.AwaitTrace("status:  Разъединение", std::chrono::seconds(20), "out.txt"));
  const auto start = Clock::now();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 128 + SIGINT);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "no wait for the 4.8 s release";
}

}  // namespace
