// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

// Runs a program with its standard output and error on two pipes and gathers both into out_ and
// err_. The pipes are read only inside Pump, which WaitForLine, FirstLine and Stop call in loops
// against a deadline, so output stays in the pipe until one of them runs. Stop reaps the process
// and sets pid_ to -1, after which Started is false and CpuSeconds returns 0.
extern char** environ;

namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as no limit. Whole milliseconds only: 0.7 ms
// left counts as 0, the deadline.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of other children, which could hold the pipe open
  // past this child's end; the copies dup2 makes at 1 and 2 do survive exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // posix_spawn wants writable char pointers, so they point into this copy, which stays unchanged
  // until the call.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  if (::posix_spawn(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

Child::~Child() {
  if (pid_ > 0) Stop(SIGKILL, 10);
  for (int fd : {out_fd_, err_fd_})
    if (fd >= 0) ::close(fd);
}

bool Child::Pump(int millis) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  int ready = ::poll(fds, 2, millis);
  // After EINTR both revents are still 0, so the loop below reads nothing and the caller tries
  // again.
  if (ready < 0 && errno != EINTR) return false;
  int* fd[2] = {&out_fd_, &err_fd_};
  std::string* sink[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*fd[i] < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    ssize_t n = ::read(*fd[i], buffer, sizeof buffer);
    if (n > 0) {
      sink[i]->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(*fd[i]);
      *fd[i] = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool Child::WaitForLine(const std::function<bool(const std::string&)>& wanted, double seconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    for (std::size_t end; (end = out_.find('\n', looked_at_)) != std::string::npos;) {
      std::string line = out_.substr(looked_at_, end - looked_at_);
      // Moved on before wanted is asked, so a matched line isn't offered again. An unfinished last
      // line waits for its newline.
      looked_at_ = end + 1;
      if (wanted(line)) return true;
    }
    if (MillisLeft(deadline) == 0 || !Pump(MillisLeft(deadline))) return false;
  }
}

// Leaves looked_at_ alone, so WaitForLine still gets this line.
std::string Child::FirstLine() {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (out_.find('\n') == std::string::npos)
    if (MillisLeft(deadline) == 0 || !Pump(MillisLeft(deadline))) return "";
  return out_.substr(0, out_.find('\n'));
}

int Child::Stop(int signal, double seconds) {
  if (pid_ <= 0) return status_;
  if (signal != 0) ::kill(pid_, signal);
  auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  // The pipes end when the process (and whatever inherited them) has gone.
  while (MillisLeft(deadline) > 0 && Pump(MillisLeft(deadline))) {
  }
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &raw, 0);
  }
  // Cleared so that no later call signals a process id the system may have given to another
  // process.
  pid_ = -1;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return status_;
}

double Child::CpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stat.empty()) return 0;
  // After the command name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // With 150 user and 50 system ticks at 100 ticks per second the result is 2.0.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace test
