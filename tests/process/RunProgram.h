// SPDX-License-Identifier: GPL-3.0-or-later
// Runs another program as a child process, without a shell: each argument reaches the child as
// it is, whatever spaces or quotes a path holds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test {

struct ProgramOutcome {
  bool started = false;    // false: the program could not be run at all (not found, say)
  int status = -1;         // its exit status; -1 when it did not exit normally
  bool timed_out = false;  // it was still running at the time limit, and was killed
  std::string out;
  std::string err;
};

struct RunOptions {
  // "NAME=VALUE", each replacing a variable of that name; "NAME" alone: the child has no NAME.
  std::vector<std::string> env;
  // Standard output: collected (null), or this file opened for writing, or "-" for closed.
  const char* out_file = nullptr;
  // 0: none; past it the child is killed with SIGKILL.
  std::chrono::seconds time_limit{0};
};

// Runs `argv` (argv[0] is looked up in PATH unless it holds a slash) in the current directory,
// with this process's environment plus `options.env` and standard input from /dev/null.
// Collects standard output (unless sent elsewhere) and error apart. Blocks until the child has
// ended and closed both, or until the time limit.
inline ProgramOutcome RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  auto name_of = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& own : options.env) replaced |= name_of(own) == name_of(*e);
    if (!replaced) environment.emplace_back(*e);
  }
  for (const std::string& own : options.env)
    if (own.find('=') != std::string::npos) environment.push_back(own);
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers = pointers(args), env_pointers = pointers(environment);

  ProgramOutcome o;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return o;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return o;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.out_file == nullptr)
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else if (std::strcmp(options.out_file, "-") == 0)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, options.out_file, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  o.started = ::posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                             env_pointers.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);

  // Both streams at once: a child that fills one pipe while we wait on the other would hang.
  const auto end = std::chrono::steady_clock::now() + options.time_limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  for (int open = o.started ? 2 : 0; open > 0;) {
    int wait_ms = -1;
    if (options.time_limit.count() > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        o.timed_out = true;
        ::kill(pid, SIGKILL);
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  if (o.started) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return o;
}

inline ProgramOutcome RunProgram(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {}) {
  return RunProgram(argv, RunOptions{env});
}

}  // namespace test
