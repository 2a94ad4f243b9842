// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Starts a program with its three standard streams on pipes and gathers what it writes. Pump is
// the only reader: AwaitLine and Wait call it in a loop against their own deadlines, and it fills
// out_ and err_ and sets a descriptor to -1 once that pipe ends. Kill and Wait reap the process
// and set reaped_, which keeps the destructor from signalling a pid that is no longer the child's.
extern char** environ;

namespace records_test {

using Clock = std::chrono::steady_clock;

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* equals = std::strchr(*e, '=');
    // The length includes the equals sign, so names match whole: "PATH=/bin" gives 5, and an own
    // "PATHEXT=x" does not replace it.
    const std::size_t length = equals == nullptr ? std::strlen(*e) : equals - *e + 1;
    bool replaced = false;
    for (const std::string& own : env) replaced |= own.compare(0, length, *e, length) == 0;
    if (!replaced) environment.emplace_back(*e);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<std::string> args = argv;
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> arg_pointers = pointers(args), env_pointers = pointers(environment);

  int in[2], out[2], err[2];
  // Close-on-exec keeps these ends out of other spawned programs, where a stray write end would
  // delay end of file; the dup2 copies on 0, 1 and 2 stay open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (::posix_spawn(&pid_, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                    env_pointers.data()) != 0)
    pid_ = -1;
  // The parent then closes the child's ends: with a write end still open here, read would never
  // report the end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) Kill();
  for (int fd : {in_, out_fd_, err_fd_})
    if (fd >= 0) ::close(fd);
}

bool Child::Write(const std::string& text) {
  return ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool Child::Pump(int ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout or an interrupted poll is not an end, so the caller goes on until its deadline. An
  // ended pipe's -1 is ignored by poll.
  if (::poll(fds, 2, ms) <= 0) return true;
  int* ends[2] = {&out_fd_, &err_fd_};
  std::string* sinks[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ::close(*ends[i]);
      *ends[i] = -1;
    }
  }
  return true;
}

std::string Child::AwaitLine(int which, const std::string& prefix, std::chrono::seconds limit) {
  const std::string& text = which == 0 ? out_ : err_;
  const auto end = Clock::now() + limit;
  for (;;) {
    std::size_t newline;
    // Lines that do not match are consumed too. With "a\nrecord: 7 started\n" and prefix
    // "record:", "a" moves seen_ to 2, and the match moves it to 20.
    while ((newline = text.find('\n', seen_[which])) != std::string::npos) {
      std::string line = text.substr(seen_[which], newline - seen_[which]);
      seen_[which] = newline + 1;
      if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || !Pump(static_cast<int>(left.count()))) return "";
  }
}

std::string Child::AwaitErrorLine(const std::string& prefix, std::chrono::seconds limit) {
  return AwaitLine(1, prefix, limit);
}

std::string Child::AwaitOutputLine(const std::string& prefix, std::chrono::seconds limit) {
  return AwaitLine(0, prefix, limit);
}

void Child::Kill() {
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  status_ = -1;
}

int Child::Wait(std::chrono::seconds limit) {
  if (reaped_) return status_;
  const auto end = Clock::now() + limit;
  // Reading while waiting keeps the child from blocking on a full pipe.
  while (Clock::now() < end && Pump(100)) {
  }
  if (out_fd_ >= 0 || err_fd_ >= 0) {  // still writing when the time was up: stuck
    Kill();
    return -1;
  }
  // Both pipes have ended: the child is ending.
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // An end by signal has no exit status and gives -1, as Kill does.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return status_;
}

}  // namespace records_test
