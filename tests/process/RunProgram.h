// Runs another program as a child process, without a shell: each argument reaches the child as
// it is, whatever spaces or quotes a path holds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace test {

struct ProgramOutcome {
  bool started = false;  // false: the program could not be run at all (not found, say)
  int status = -1;       // its exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is looked up in PATH unless it holds a slash) in the current directory,
// with this process's environment plus `env` ("NAME=VALUE", each replacing a variable of that
// name) and standard input from /dev/null. Collects standard output and error apart. Blocks
// until the child has ended and closed both; there is no time limit.
inline ProgramOutcome RunProgram(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {}) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const char* equals = std::strchr(*e, '=');
    std::size_t name_length = equals == nullptr ? std::strlen(*e) : equals - *e + 1;
    bool replaced = false;
    for (const std::string& own : env)
      replaced |= own.compare(0, name_length, *e, name_length) == 0;
    if (!replaced) environment.emplace_back(*e);
  }
  environment.insert(environment.end(), env.begin(), env.end());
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
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  o.started = ::posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                             env_pointers.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);

  // Both streams at once: a child that fills one pipe while we wait on the other would hang.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  for (int open = o.started ? 2 : 0; open > 0;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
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

}  // namespace test
