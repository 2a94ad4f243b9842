// SPDX-License-Identifier: GPL-3.0-or-later
#include "PtyPortFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/serial/Device.h"

namespace commport_pty {
namespace {

// How long the main thread lets the port's threads work before it looks at the rings again.
constexpr rt::Micros kPauseMicros = 50;

// Scrambles the whole word, so neighbouring inputs give unrelated outputs. A lost, doubled or
// shifted stretch of a stream then shows up as a mismatch instead of blending in.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

Stream::Stream(std::uint64_t seed, std::size_t size) : bytes_(size) {
  for (std::size_t i = 0; i < size; i += 8) {
    // Each 8-byte word depends only on the seed and its own index, so equal seeds give equal bytes
    // up to the shorter length. With size 10, i = 8 makes word 1 and copies just 2 of its bytes.
    std::uint64_t word = Mix(seed * 0x100000001B3ull ^ (i >> 3));
    std::memcpy(bytes_.data() + i, &word, std::min<std::size_t>(8, size - i));
  }
}

// Returns the stream position of the first wrong byte, not its index in `data`, or -1 if all
// match. For a 10-byte stream, offset 8 and count 4, two bytes are compared; if they agree, the
// result is 10, the first position past the end.
long long Stream::Mismatch(std::uint64_t offset, const char* data, std::size_t count) const {
  // Bytes beyond the end of the stream are wrong ones too.
  std::size_t in_stream = offset >= bytes_.size() ? 0 : std::min(count, bytes_.size() - offset);
  if (std::memcmp(bytes_.data() + offset, data, in_stream) == 0)
    return in_stream == count ? -1 : static_cast<long long>(offset + in_stream);
  // Needs no bound: memcmp has just found a difference within the compared range.
  std::size_t i = 0;
  while (bytes_[offset + i] == data[i]) ++i;
  return static_cast<long long>(offset + i);
}

std::int64_t ProcessCpuMicros() {
  timespec ts{};
  // Counts the CPU time of all threads in the process, so a spinning port thread shows even while
  // the caller sleeps.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int CountEntries(const char* directory) {
  std::string path = std::string("/proc/self/") + directory;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - (std::string(directory) == "fd" ? 1 : 0);  // the directory's own descriptor
}

// --- Pty -------------------------------------------------------------------------------------

Pty::Pty() {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
  // Keeps both descriptors out of a process started by exec, which then reaches the pty only by
  // opening its path.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The far-end loops rely on reads and writes that return at once; a blocking call would keep
  // them from checking their stop flag and idle limit.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  path_ = ttyname(slave_);
}

Pty::~Pty() {
  CloseMaster();
  // Held open until here, so on Linux the master sees no hangup while the port itself is closed
  // between opens.
  if (slave_ >= 0) close(slave_);
}

int Pty::SlaveInQueue() const {
  int queued = -1;
  ioctl(slave_, FIONREAD, &queued);
  return queued;
}

int Pty::MasterInQueue() const {
  int queued = -1;
  ioctl(master_, FIONREAD, &queued);
  return queued;
}

void Pty::CloseMaster() {
  if (master_ >= 0) close(master_);
  // Makes a second call harmless: a test may close the master early, and the destructor calls this
  // again.
  master_ = -1;
}

void Pty::MapPort() const {
  setenv(kPortVariable, path_.c_str(), 1);
}

// --- Background ------------------------------------------------------------------------------

Background::Background(std::function<void()> body)
    : thread_(rt::Current().Spawn("far end", std::move(body))) {}

void Background::Join() {
  if (thread_) rt::Current().Join(*thread_);
  // Clearing the handle turns a repeated Join into a no-op.
  thread_.reset();
}

// --- FarEnd ----------------------------------------------------------------------------------

std::uint64_t FarEnd::Send(int master, const Stream& stream, std::uint64_t total, int max_block,
                           const std::atomic<bool>& stop, int idle_ms) {
  std::mt19937 rng(static_cast<std::uint32_t>(total));
  std::uniform_int_distribution<int> size(1, max_block);
  std::uint64_t sent = 0, block_end = 0;
  rt::Micros last = rt::Now();
  while (sent < total && !stop.load()) {
    // A new size is drawn only once the whole block is out. If 100 bytes of a 300-byte block are
    // taken, the next write offers the other 200.
    if (sent == block_end)
      block_end = std::min<std::uint64_t>(sent + static_cast<std::uint64_t>(size(rng)), total);
    ssize_t n = write(master, stream.Data() + sent, static_cast<std::size_t>(block_end - sent));
    if (n > 0) {
      sent += static_cast<std::uint64_t>(n);
      last = rt::Now();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    // The limit runs from the last progress, not from the start, so a slow but moving transfer is
    // not cut off.
    if (rt::Now() - last > rt::Ms(idle_ms)) break;
    pollfd p{master, POLLOUT, 0};
    // The short timeout brings the loop back to check `stop` and the idle limit even if the line
    // never becomes ready.
    poll(&p, 1, 20);
  }
  return sent;
}

std::uint64_t FarEnd::Receive(int master, const Stream& stream, std::uint64_t total,
                              long long* mismatch, const std::atomic<bool>& stop, int idle_ms) {
  std::vector<char> buffer(64 * 1024);
  std::uint64_t got = 0;
  rt::Micros last = rt::Now();
  *mismatch = -1;
  while (got < total && !stop.load()) {
    // Never asks for more than is still due, so bytes beyond `total` stay in the pty for a later
    // read.
    ssize_t n = read(master, buffer.data(),
                     static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), total - got)));
    if (n > 0) {
      *mismatch = stream.Mismatch(got, buffer.data(), static_cast<std::size_t>(n));
      // The block with the wrong byte is not counted, so the return value covers only blocks that
      // matched in full.
      if (*mismatch >= 0) break;
      got += static_cast<std::uint64_t>(n);
      last = rt::Now();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    if (rt::Now() - last > rt::Ms(idle_ms)) break;
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 20);
  }
  return got;
}

// --- PtyPortTest -----------------------------------------------------------------------------

PtyPortTest::PtyPortTest() {
  serial::SetBackend(&backend);
  port = std::make_unique<TCommPort>(nullptr);
}

PtyPortTest::~PtyPortTest() {
  // Handlers may refer to the test body's locals, gone by now.
  port->OnDataReceived = nullptr;
  port->SetOpen(false);
  // The port is closed and destroyed while its backend is still installed.
  port.reset();
  serial::SetBackend(nullptr);
  unsetenv(kPortVariable);
}

void PtyPortTest::OpenPort() {
  ASSERT_TRUE(pty.Valid());
  pty.MapPort();
  port->SetIBuffSize(kInSize);
  port->SetOBuffSize(kOutSize);
  port->SetComNumber(kPort);
  port->SetOpen(true);
  // A failed ASSERT leaves only this function; the calling test body carries on unless it checks
  // for the failure itself.
  ASSERT_TRUE(port->Open()) << "error " << serial::LastError();
}

void PtyPortTest::Pause() {
  Serve();
  rt::SleepMicros(kPauseMicros);
}

bool PtyPortTest::ServeUntil(const std::function<bool()>& condition, rt::Micros limit) {
  const rt::Micros end = rt::Now() + limit;
  // Runs the loop in slices of 1 ms and looks at the deadline only after a slice in which the
  // condition did not come true.
  while (!loop.RunUntil(condition, rt::Ms(1)))
    if (rt::Now() >= end) return false;
  return true;
}

// Advances `*offset` by what the ring really took, so after a false return it still tells how much
// of the stream was queued.
bool PtyPortTest::PutStream(const Stream& stream, std::uint64_t* offset, std::uint64_t end,
                            int max_block, int idle_ms) {
  std::mt19937 rng(static_cast<std::uint32_t>(end));
  std::uniform_int_distribution<int> size(1, max_block);
  rt::Micros last = rt::Now();
  while (*offset < end) {
    auto n = static_cast<unsigned long>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size(rng)), end - *offset));
    unsigned long put = port->PutBlock(stream.Data() + *offset, n);
    *offset += put;
    if (put > 0) last = rt::Now();
    if (put < n) {
      // The ring is full: the rest of this block comes again with the next one.
      if (rt::Now() - last > rt::Ms(idle_ms)) return false;
      Pause();
    }
  }
  return true;
}

// Treats the line as stuck once no byte has been accepted for 100 ms. The stream must hold more
// than the ring and the pty can take together; running out of it returns false.
bool PtyPortTest::FillUntilStuck(const Stream& stream, std::uint64_t* offset) {
  rt::Micros full_since = rt::Now();
  while (rt::Now() - full_since < rt::Ms(100)) {
    std::uint64_t left = stream.Size() - *offset;
    if (left == 0) return false;
    unsigned long put =
        port->PutBlock(stream.Data() + *offset, std::min<std::uint64_t>(left, kOutSize));
    *offset += put;
    if (put > 0) full_since = rt::Now();
    Pause();
  }
  // Refused bytes alone are not enough: the ring must also be full to the last byte.
  return port->OutBuffUsed() == kOutSize;
}

}  // namespace commport_pty
