// SPDX-License-Identifier: GPL-3.0-or-later
// A TCommPort on the POSIX backend whose port number is mapped to the slave of a pseudo-terminal,
// in real time. The test plays the far end on the master; the main thread runs the message loop
// that serves the port's hand-overs.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commport/CommPort.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"
#include "platform/ui/RtLoop.h"

namespace commport_pty {

// A number far above the machine's own serial ports: should the mapping ever be missing, the
// open fails instead of touching a real line.
inline constexpr int kPort = 201;
inline constexpr const char* kPortVariable = "ZRPOV_COM201";

inline constexpr unsigned long kInSize = 4096;
inline constexpr unsigned long kOutSize = 2048;

// `size` bytes that look random, made once so that a far end or a check never waits for them:
// any byte lost, doubled or reordered shows as a mismatch at once.
class Stream {
 public:
  Stream(std::uint64_t seed, std::size_t size);
  const char* Data() const { return bytes_.data(); }
  std::size_t Size() const { return bytes_.size(); }
  // Index into this stream of the first of `count` bytes that differs from the stream at
  // `offset`, or -1 when all match.
  long long Mismatch(std::uint64_t offset, const char* data, std::size_t count) const;

 private:
  std::vector<char> bytes_;
};

// CPU time of the whole process in microseconds: a thread that spins shows here.
std::int64_t ProcessCpuMicros();
// Entries of a /proc/self directory ("fd", "task").
int CountEntries(const char* directory);

// A pseudo-terminal pair: the master is the far end (non-blocking), the slave's path is what
// the port number maps to. The slave stays open here too, so the tty outlives the port's
// closes and its queues can be inspected.
class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Valid() const { return master_ >= 0 && slave_ >= 0; }
  int Master() const { return master_; }
  const std::string& SlavePath() const { return path_; }
  // Bytes the slave's driver has received and not yet handed out.
  int SlaveInQueue() const;
  // Bytes that have reached the far end and wait there to be read.
  int MasterInQueue() const;
  // Closes the far end; the slave hangs up.
  void CloseMaster();
  // Makes the port number name this pty's slave.
  void MapPort() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// A thread of the test, joined when it goes out of scope.
class Background {
 public:
  explicit Background(std::function<void()> body);
  ~Background() { Join(); }
  void Join();

 private:
  std::unique_ptr<rt::OsThread> thread_;
};

// The far end of a stream on the master, run on a Background thread. Each returns the bytes
// moved; it stops early at a mismatch (`*mismatch` gets the offset), after `idle_ms` without
// progress, or when `stop` is set.
struct FarEnd {
  // Writes the first `total` bytes of `stream` in blocks of 1 to `max_block` bytes.
  static std::uint64_t Send(int master, const Stream& stream, std::uint64_t total, int max_block,
                            const std::atomic<bool>& stop, int idle_ms = 5000);
  // Reads and checks the first `total` bytes of `stream`.
  static std::uint64_t Receive(int master, const Stream& stream, std::uint64_t total,
                               long long* mismatch, const std::atomic<bool>& stop,
                               int idle_ms = 5000);
};

class PtyPortTest : public ::testing::Test {
 protected:
  PtyPortTest();
  ~PtyPortTest() override;

  // Opens the port on `pty` with rings of kInSize and kOutSize.
  void OpenPort();
  // Serves what the port handed over, without blocking.
  void Serve() { loop.RunFor(0); }
  // Serves hand-overs for a moment: what a program does while it waits for room or for bytes.
  void Pause();
  // Serves hand-overs until `condition` holds or `limit` has passed, looking at least every
  // millisecond (the counts change without a hand-over). Returns whether it holds.
  bool ServeUntil(const std::function<bool()>& condition, rt::Micros limit);

  // Queues bytes of `stream` from `*offset` up to `end` in blocks of 1 to `max_block`, pausing
  // while the output ring is full; false if no byte fits for `idle_ms`.
  bool PutStream(const Stream& stream, std::uint64_t* offset, std::uint64_t end, int max_block,
                 int idle_ms = 5000);
  // With a far end that reads nothing: queues `stream` from `*offset` on until the pty and the
  // ring are full and no byte has fitted for 100 ms, so the transmit thread is blocked in a
  // write. False if that does not happen within the stream.
  bool FillUntilStuck(const Stream& stream, std::uint64_t* offset);

  // Declared first: everything below lives under it.
  rt::RealRuntime runtime;
  serial::PosixBackend backend;
  ui::RtLoop loop;
  Pty pty;
  std::unique_ptr<TCommPort> port;
};

}  // namespace commport_pty
