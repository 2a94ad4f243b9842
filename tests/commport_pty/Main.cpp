// SPDX-License-Identifier: GPL-3.0-or-later
// The test runner. Run as `commport_pty_tests --open-port <n>` it is instead the other process of
// the exclusive-open tests: it opens port n with a TCommPort of its own and tells by its exit code
// whether the port opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], commport_pty::kOpenPortFlag) == 0)
    return commport_pty::OpenPortAsChild(std::atoi(argv[2]));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
