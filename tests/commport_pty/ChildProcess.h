// SPDX-License-Identifier: GPL-3.0-or-later
// Another process that opens a port with its own TCommPort: the test binary started again with
// `--open-port <n>`. It inherits the environment, so ZRPOV_COM<n> names the same pty there.
#pragma once

namespace commport_pty {

inline constexpr const char* kOpenPortFlag = "--open-port";

// Exit codes of the other process.
inline constexpr int kChildOpened = 20;
inline constexpr int kChildStayedClosed = 21;

// In the other process: opens port `number`, closes it again, and returns kChildOpened or
// kChildStayedClosed (the latter only if the closed port also refuses bytes).
int OpenPortAsChild(int number);

// In the test: runs the other process for port `number` and returns its exit code, or -1 when
// it could not be started, was killed, or did not end within 10 s. Blocks meanwhile.
int OpenPortInChild(int number);

}  // namespace commport_pty
