// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov-meter: the simulated meter served in real time on a serial device or a new
// pseudo-terminal, so that a bench, its cables and the program can be tried without meters.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "meter/MeterProfile.h"
#include "meter/SimulatedMeter.h"
#include "meter/TtyLine.h"
#include "meter/TtyOpen.h"
#include "platform/rt/RealRuntime.h"

namespace {

// Runs the whole program, from command line to exit status. main takes the choices from Parse,
// replaces the default profile if a file was named, routes the stop signals to a descriptor, opens
// the terminal or device, and hands both descriptors to TtyLine::Serve, whose outcome decides the
// exit status. The order matters: bad options and profiles are refused before any device is
// touched, and the signals are blocked before the runtime exists.
constexpr const char* kUsage =
    "usage: zrpov-meter --pty [--profile=FILE]\n"
    "       zrpov-meter --device=PATH [--profile=FILE]\n"
    "\n"
    "Serves the simulated ZR-100 meter in real time until SIGINT or SIGTERM.\n"
    "  --pty            on a new pseudo-terminal; its path is the first line on standard output\n"
    "                   (no modem lines there: the meter wakes on its first byte)\n"
    "  --device=PATH    on a serial device, 9600 8N1; the program's DTR and RTS arrive as DSR\n"
    "                   and CTS through a null-modem cable\n"
    "  --profile=FILE   the meter's profile (key=value lines); default: a healthy DN 50 meter\n"
    "Exit status: 0 when stopped by a signal, 1 when the device cannot be opened or is lost,\n"
    "2 for a usage error.\n";

// Once Parse has returned one of these, exactly one of pty and device is set, so main may
// dereference device whenever pty is false.
struct Options {
  bool pty = false;
  std::optional<std::string> device;
  std::optional<std::string> profile;
};

// The result is the exit status for main; Parse drops it and relies on the status it has already
// set.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "zrpov-meter: %s\n", message.c_str());
  return 2;
}

// nullopt with *status set when the program is to end at once.
std::optional<Options> Parse(int argc, char** argv, int* status) {
  Options o;
  *status = 2;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Returns what follows the key, so "--device=/dev/ttyS0" gives "/dev/ttyS0". The key includes
    // its equals sign, so a bare "--device" matches nothing and ends as an unknown option.
    auto value = [&](std::string_view key) -> std::optional<std::string> {
      if (arg.substr(0, key.size()) != key) return std::nullopt;
      return std::string(arg.substr(key.size()));
    };
    // Arguments are taken in order: a bad one before this still ends with 2, while those after it
    // are not looked at.
    if (arg == "--help" || arg == "--version") {
      if (arg == "--help")
        std::fputs(kUsage, stdout);
      else
        std::printf("zrpov-meter %s\n", ZRPOV_VERSION);
      *status = 0;
      return std::nullopt;
    } else if (arg == "--pty") {
      o.pty = true;
    } else if (auto path = value("--device=")) {
      // The comma prints the message, discards the 2 and returns nullopt; *status still holds the
      // 2 set at the top.
      if (path->empty()) return UsageError("--device needs a path"), std::nullopt;
      o.device = *path;
    } else if (auto file = value("--profile=")) {
      if (file->empty()) return UsageError("--profile needs a file"), std::nullopt;
      o.profile = *file;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'"), std::nullopt;
    }
  }
  // Equal means both were given or neither was; o.pty then tells which of the two messages fits.
  if (o.pty == o.device.has_value())
    return UsageError(o.pty ? "--pty and --device exclude each other"
                            : "give --pty or --device=PATH"),
           std::nullopt;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  std::optional<Options> options = Parse(argc, argv, &status);
  if (!options) return status;

  meter::MeterProfile profile = meter::DefaultProfile();
  if (options->profile) {
    try {
      // The file's profile replaces the default one whole; keys it leaves out do not keep the DN
      // 50 values.
      profile = meter::LoadProfile(*options->profile);
    } catch (const meter::ProfileError& e) {
      return UsageError(e.what());
    }
  }

  // Blocked before any thread starts, so that every thread inherits the mask and the signals
  // reach only the descriptor that the serving loop waits on.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // With the signal ignored, a write to a pipe whose reader has gone fails with EPIPE instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  int stop_fd = signalfd(-1, &stop, SFD_CLOEXEC);
  if (stop_fd < 0) return std::perror("zrpov-meter: signalfd"), 1;

  std::string path, error;
  int fd = -1;
  if (options->pty) {
    fd = meter::OpenPseudoTerminal(&path, &error);
    if (fd < 0) return std::fprintf(stderr, "zrpov-meter: %s\n", error.c_str()), 1;
    std::printf("%s\n", path.c_str());
    // Standard output into a pipe is buffered, so without the flush a waiting script would not get
    // the path while the meter is being served.
    std::fflush(stdout);
  } else {
    path = *options->device;
    fd = meter::OpenSerialDevice(path, &error);
    if (fd < 0)
      return std::fprintf(stderr, "zrpov-meter: %s: %s\n", path.c_str(), error.c_str()), 1;
  }

  int lost_errno = 0;
  meter::TtyLine::Outcome outcome;
  {
    // The block destroys the meter, the line and the runtime, in that order, before the
    // descriptors are closed. The meter's destructor still calls rt::Current(), so the runtime has
    // to outlive it.
    rt::RealRuntime runtime;
    meter::TtyLine line(
        fd, options->pty ? meter::TtyLine::Kind::kPtyMaster : meter::TtyLine::Kind::kDevice);
    if (!line.HasModemLines())
      std::fprintf(stderr,
                   "zrpov-meter: %s has no modem lines: the meter wakes on its first byte\n",
                   path.c_str());
    // Made after the line and so gone before it: the meter's callbacks send on the line.
    meter::SimulatedMeter meter(profile, line.HasModemLines()
                                             ? meter::SimulatedMeter::Wake::kOnLines
                                             : meter::SimulatedMeter::Wake::kOnFirstByte);
    outcome = line.Serve(meter, stop_fd, &lost_errno);
  }
  ::close(fd);
  ::close(stop_fd);
  // lost_errno is read for this outcome only; any other one counts as a normal stop.
  if (outcome == meter::TtyLine::Outcome::kDeviceLost) {
    std::fprintf(stderr, "zrpov-meter: %s: lost: %s\n", path.c_str(), std::strerror(lost_errno));
    return 1;
  }
  return 0;
}
