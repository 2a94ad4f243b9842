// SIGTERM and SIGINT end a run the way closing the window does: the meter is released first.
// Real time against the simulated meter (the signal must find the program mid-stage).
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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Child {
 public:
  explicit Child(const fs::path& dir) : dir_(dir) {
    // The run's record and settings stay in the test's folder (the child inherits them).
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      execl(ZRPOV_BINARY, ZRPOV_BINARY, "--headless", "--simulate", "--trace=wire.txt",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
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

TEST(Signals, TermInTheZeroStageReleasesTheMeterThenExits) {
#ifndef ZRPOV_REAL_TIME_RUNS
  GTEST_SKIP() << "about 25 s of real time: run in the default build only";
#endif
  ScratchDir dir;
  Child child(dir.Path());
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
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
  EXPECT_EQ(LastTexts(child.Trace(), 6),
            (std::vector<std::string>{"tx 0xEE", "tx 0x11", "tx 0x08", "tx 0xFF", "dtr 0",
                                      "close COM1"}));
}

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
