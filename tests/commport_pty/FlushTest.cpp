// SPDX-License-Identifier: GPL-3.0-or-later
// The flushes on a pty: FlushInBuffer drops what the driver holds and what the input ring holds;
// FlushOutBuffer drops what has not gone out yet (the ring, the pty's queue) and aborts the write
// that the full pty holds. Either ring goes on consistently afterwards, also from a head in
// mid-ring.
#include <unistd.h>

#include <vector>

#include "PtyPortFixture.h"

namespace commport_pty {
namespace {

struct FlushCase {
  const char* name;
  unsigned long moved_before;  // bytes through the ring first, so its head is not at 0
};
void PrintTo(const FlushCase& c, std::ostream* os) {
  *os << c.name;
}

class FlushTest : public PtyPortTest, public ::testing::WithParamInterface<FlushCase> {
 protected:
  // The far end writes `stream` at once (the pty takes it all).
  void FarSends(const Stream& stream) {
    ASSERT_EQ(write(pty.Master(), stream.Data(), stream.Size()),
              static_cast<ssize_t>(stream.Size()));
  }
  // Everything the far end can read now, until nothing has come for 50 ms.
  std::vector<char> DrainMaster() {
    std::vector<char> got;
    char buffer[4096];
    rt::Micros quiet_since = rt::Now();
    while (rt::Now() - quiet_since < rt::Ms(50)) {
      ssize_t n = read(pty.Master(), buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
        quiet_since = rt::Now();
      } else {
        Pause();
      }
    }
    return got;
  }
  // Takes `stream` through OnDataReceived and checks it.
  void Collect(const Stream& stream) {
    const std::size_t count = stream.Size();
    std::vector<char> got;
    port->OnDataReceived = [&](ui::TObject*, std::uint32_t) {
      char buffer[1000];
      while (unsigned long n = port->GetBlock(buffer, sizeof buffer))
        got.insert(got.end(), buffer, buffer + n);
    };
    ServeUntil([&] { return got.size() >= count; }, rt::Sec(5));
    port->OnDataReceived = nullptr;
    ASSERT_EQ(got.size(), count);
    EXPECT_EQ(stream.Mismatch(0, got.data(), got.size()), -1);
  }
};

TEST_P(FlushTest, InputFlushDropsDriverAndRing) {
  const Stream before(1, GetParam().moved_before), dropped(2, kInSize + 1904),
      after(3, kInSize + 1000);
  OpenPort();
  if (before.Size() > 0) {
    FarSends(before);
    Collect(before);
  }

  // More than the ring holds: the ring fills, the driver keeps the rest.
  const std::size_t sent = dropped.Size();
  FarSends(dropped);
  ASSERT_TRUE(ServeUntil(
      [&] {
        return port->InBuffUsed() == kInSize &&
               pty.SlaveInQueue() == static_cast<int>(sent - kInSize);
      },
      rt::Sec(5)))
      << "ring " << port->InBuffUsed() << ", driver " << pty.SlaveInQueue();

  port->FlushInBuffer();
  EXPECT_EQ(port->InBuffUsed(), 0u);
  EXPECT_EQ(port->InBuffFree(), kInSize);
  EXPECT_EQ(pty.SlaveInQueue(), 0);
  // Nothing of the dropped bytes turns up later.
  EXPECT_FALSE(ServeUntil([&] { return port->InBuffUsed() > 0; }, rt::Ms(100)));

  // What comes next arrives whole, across the end of the ring storage.
  FarSends(after);
  Collect(after);
  EXPECT_EQ(port->InBuffUsed(), 0u);
}

TEST_P(FlushTest, OutputFlushDropsWhatWasNotSent) {
  const Stream before(1, GetParam().moved_before), dropped(2, 16u << 20),
      after(3, 3 * kOutSize + 100);
  OpenPort();
  if (before.Size() > 0) {
    std::uint64_t queued = 0;
    ASSERT_TRUE(PutStream(before, &queued, before.Size(), 500));
    long long mismatch = -1;
    std::atomic<bool> stop{false};
    EXPECT_EQ(FarEnd::Receive(pty.Master(), before, queued, &mismatch, stop), queued);
    EXPECT_EQ(mismatch, -1);
  }

  // The far end reads nothing: the pty fills, the transmit thread's write waits for room, and
  // the ring fills behind it.
  std::uint64_t queued = 0;
  ASSERT_TRUE(FillUntilStuck(dropped, &queued));
  ASSERT_EQ(port->OutBuffUsed(), kOutSize);

  // What has reached the far end's side of the pty is sent; the pty's queue behind it, the write
  // the transmit thread is blocked in and the ring are not.
  const int reached = pty.MasterInQueue();
  port->FlushOutBuffer();
  EXPECT_EQ(port->OutBuffUsed(), 0u);
  EXPECT_EQ(port->OutBuffFree(), kOutSize);
  std::vector<char> sent = DrainMaster();
  EXPECT_LE(sent.size(), static_cast<std::size_t>(reached)) << "of " << queued << " queued";
  EXPECT_EQ(dropped.Mismatch(0, sent.data(), sent.size()), -1);

  // From here the far end gets exactly the bytes queued after the flush, through several wraps.
  long long mismatch = -1;
  std::uint64_t received = 0;
  std::atomic<bool> stop{false};
  {
    Background far([&] {
      received = FarEnd::Receive(pty.Master(), after, after.Size(), &mismatch, stop, 1000);
    });
    std::uint64_t offset = 0;
    EXPECT_TRUE(PutStream(after, &offset, after.Size(), 700));
    EXPECT_TRUE(ServeUntil([&] { return port->OutBuffUsed() == 0; }, rt::Sec(5)));
  }
  EXPECT_EQ(mismatch, -1) << "a byte queued before the flush went out after it";
  EXPECT_EQ(received, after.Size());
  EXPECT_EQ(port->OutBuffFree(), kOutSize);
  // And nothing more follows.
  char extra = 0;
  EXPECT_EQ(read(pty.Master(), &extra, 1), -1);
}

INSTANTIATE_TEST_SUITE_P(Pty, FlushTest,
                         ::testing::Values(FlushCase{"HeadAtStart", 0},
                                           FlushCase{"HeadInMidRing", 1234}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace commport_pty
