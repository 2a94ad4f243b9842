// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "commport/CommPort.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"

extern char** environ;

namespace commport_pty {

int OpenPortAsChild(int number) {
  rt::RealRuntime runtime;
  serial::PosixBackend backend;
  serial::SetBackend(&backend);
  int code = kChildStayedClosed;
  {
    TCommPort port(nullptr);
    port.SetComNumber(number);
    port.SetOpen(true);
    if (port.Open())
      code = kChildOpened;
    else if (port.PutChar('x') != 0)
      code = 1;
  }
  serial::SetBackend(nullptr);
  return code;
}

int OpenPortInChild(int number) {
  std::string self = "/proc/self/exe", flag = kOpenPortFlag, arg = std::to_string(number);
  char* argv[] = {self.data(), flag.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  for (int i = 0; i < 2000; ++i) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    rt::Sleep(5);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

}  // namespace commport_pty
