// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal mapped to port number 7 for the POSIX backend tests: the backend opens the
// slave by its path, the test plays the far end on the master. Real time; waits are short.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"

namespace serial_test {

inline constexpr int kPort = 7;
inline constexpr const char* kPortVariable = "ZRPOV_COM7";

// Thread CPU time in microseconds: a wait that spins shows here.
inline std::int64_t ThreadCpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A helper thread of the test, joined when it goes out of scope.
class Background {
 public:
  explicit Background(std::function<void()> body)
      : thread_(rt::Current().Spawn("test helper", std::move(body))) {}
  ~Background() { Join(); }
  void Join() {
    if (thread_) rt::Current().Join(*thread_);
    thread_.reset();
  }

 private:
  std::unique_ptr<rt::OsThread> thread_;
};

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    path_ = ttyname(slave_);
    ASSERT_EQ(fcntl(master_, F_SETFL, O_NONBLOCK), 0);
    setenv(kPortVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    device_.reset();
    CloseMaster();
    if (slave_ >= 0) close(slave_);
    unsetenv(kPortVariable);
  }

  void OpenDevice() {
    device_ = backend_.Open(kPort);
    ASSERT_NE(device_, nullptr) << "error " << serial::LastError();
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // The far end sends.
  void Send(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    WaitQueued(bytes.size());
  }
  // Until the slave's driver holds `count` bytes (the pty delivers through a work queue).
  void WaitQueued(std::size_t count) {
    for (int i = 0; i < 1000; ++i) {
      int queued = 0;
      ioctl(slave_, FIONREAD, &queued);
      if (static_cast<std::size_t>(queued) >= count) return;
      pollfd p{slave_, POLLIN, 0};
      poll(&p, 1, 1);
    }
    FAIL() << "bytes did not arrive";
  }
  // The far end receives up to `count` bytes, waiting at most `timeout_ms` for each.
  std::vector<std::uint8_t> Receive(std::size_t count, int timeout_ms = 1000) {
    std::vector<std::uint8_t> got;
    std::uint8_t buffer[4096];
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) <= 0) break;
      ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  rt::RealRuntime runtime_;
  serial::WireTrace trace_;
  serial::PosixBackend backend_{&trace_};
  std::unique_ptr<serial::Device> device_;
  int master_ = -1;
  int slave_ = -1;  // kept open: the tests read the slave's settings through it
  std::string path_;
};

}  // namespace serial_test
