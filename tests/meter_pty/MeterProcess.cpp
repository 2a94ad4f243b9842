// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs the meter binary as a child with its output on two pipes, and implements the scratch folder
// and terminal helpers. Text gathers in out_ and err_: FirstLineOf reads only until a line is
// there, and Stop collects the rest once the child has been reaped, so both are complete only
// after Stop. A pid_ above 0 means a child that still has to be reaped.
extern char** environ;

namespace meter_pty {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever".
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what the pipe holds now; false at its end.
bool Drain(int fd, std::string* into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, static_cast<std::size_t>(n));
    } else {
      // EAGAIN means empty for now with a writer still there; a read of 0 is the end.
      return n < 0 && errno == EAGAIN;
    }
  }
}

}  // namespace

MeterProcess::MeterProcess(const std::vector<std::string>& args) {
  int out[2], err[2];
  // Close-on-exec keeps these descriptors out of the child; the dup2 copies at 1 and 2 lose the
  // flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> words{ZRPOV_METER_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, ZRPOV_METER_BINARY, &actions, nullptr, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // With the parent's write ends closed, the child's exit can bring the end of file that Collect
  // loops for.
  out_fd_ = out[0];
  err_fd_ = err[0];
  ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
  // A pidfd turns readable when the process ends, which gives Stop a wait with a timeout; waitpid
  // has none.
  if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

MeterProcess::~MeterProcess() {
  if (pid_ > 0) Stop(SIGKILL);
  for (int fd : {pidfd_, out_fd_, err_fd_})
    if (fd >= 0) ::close(fd);
}

std::string MeterProcess::FirstLineOf(int fd, std::string* text) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Looks before polling, since an earlier read may have brought the line already. The text is
    // kept, so asking again gives the same line.
    std::size_t end = text->find('\n');
    if (end != std::string::npos) return text->substr(0, end);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) return "";
    if (!Drain(fd, text) && text->find('\n') == std::string::npos) return "";
  }
}

int MeterProcess::Stop(int signal) {
  if (pid_ <= 0) return status_;
  if (signal != 0) ::kill(pid_, signal);
  pollfd p{pidfd_, POLLIN, 0};
  // After SIGKILL the waitpid below cannot hang on a child that ignored the first signal.
  if (pidfd_ < 0 || ::poll(&p, 1, 10'000) != 1) ::kill(pid_, SIGKILL);
  int raw = 0;
  ::waitpid(pid_, &raw, 0);
  // The kernel may reuse a reaped pid, so a later Stop or the destructor must not signal it.
  pid_ = -1;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  Collect();
  return status_;
}

void MeterProcess::Collect() {
  while (Drain(out_fd_, &out_)) {
  }
  while (Drain(err_fd_, &err_)) {
  }
}

double MeterProcess::CpuSeconds() const {
  // Needs a child not yet stopped, as Stop resets pid_. At 100 ticks a second, utime 30 and stime
  // 20 give 0.5 s.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After the command name in parentheses: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

ScratchDir::ScratchDir() : old_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zrpov-meter-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string.
  dir_ = ::mkdtemp(pattern.data());
  std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  std::filesystem::current_path(old_);
  // The error_code overload reports failure without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

Terminal::Terminal(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

Terminal::~Terminal() {
  Close();
}

void Terminal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Bytes Terminal::Ask(const Bytes& request, std::size_t count) {
  Bytes got;
  if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    return got;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (got.size() < count) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    std::uint8_t buffer[64];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

bool OpenPty(int* master, int* slave, std::string* slave_path) {
  char name[128];
  if (::openpty(master, slave, name, nullptr, nullptr) != 0) return false;
  ::fcntl(*master, F_SETFD, FD_CLOEXEC);
  ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
  *slave_path = name;
  return true;
}

}  // namespace meter_pty
