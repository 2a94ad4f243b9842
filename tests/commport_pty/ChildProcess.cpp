// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "commport/CommPort.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"
#include "support/Child.h"

namespace commport_pty {

// Finds out whether a port number can be opened from a second process. One function starts the
// test binary again with a flag and waits for its exit code; the other runs in that new process
// and turns a single open attempt into the code.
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
  // The inner block has already destroyed the port, so the backend is removed only after its last
  // user.
  serial::SetBackend(nullptr);
  return code;
}

int OpenPortInChild(int number) {
  test::Child child({"/proc/self/exe", kOpenPortFlag, std::to_string(number)});
  const int code = child.Wait(std::chrono::seconds(10));
  // What went wrong there, if anything, shows with the test's own output.
  std::fputs(child.Err().c_str(), stderr);
  return code;
}

}  // namespace commport_pty
