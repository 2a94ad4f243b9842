// SPDX-License-Identifier: GPL-3.0-or-later
// The program run by the signal tests: zrpov --headless --simulate in real time, in a scratch
// folder of its own, its transcript, errors and trace in files there.
#pragma once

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

namespace signal_test {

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

inline std::vector<std::string> LastTexts(const std::string& trace, std::size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(11));
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return lines;
}

}  // namespace signal_test
