// SPDX-License-Identifier: GPL-3.0-or-later
// The far end goes away (the pty's master is closed, as when a USB adapter is pulled): the port
// neither hangs nor crashes nor spins, closes at once, and opens again on a new line.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "PtyPortFixture.h"

namespace commport_pty {
namespace {

// Threads that wait for their retry pace use next to nothing; one that spins uses the whole span.
constexpr double kIdleShare = 0.1;
constexpr rt::Micros kIdleSpan = rt::Ms(500);

struct FarEndCase {
  const char* name;
  // True: bytes flow both ways when the master closes. False: the far end has stopped reading,
  // so the transmit thread is blocked in a write to the full pty.
  bool flowing;
};
void PrintTo(const FarEndCase& c, std::ostream* os) {
  *os << c.name;
}

class FarEndCloseTest : public PtyPortTest, public ::testing::WithParamInterface<FarEndCase> {
 protected:
  // Takes whatever arrives, and counts it.
  void TakeEverything() {
    port->OnDataReceived = [this](ui::TObject*, std::uint32_t) {
      char buffer[1024];
      while (unsigned long n = port->GetBlock(buffer, sizeof buffer)) taken_ += n;
    };
  }
  // Queues what fits of the next block of the outgoing stream.
  void QueueSome() {
    std::uint64_t n = std::min<std::uint64_t>(700, tx_.Size() - queued_);
    queued_ += port->PutBlock(tx_.Data() + queued_, n);
  }

  const Stream tx_{41, 1u << 20}, rx_{43, 256u << 10};
  std::uint64_t taken_ = 0, queued_ = 0;
};

TEST_P(FarEndCloseTest, NoHangNoSpinAndTheNumberOpensAgain) {
  OpenPort();
  TakeEverything();

  std::atomic<bool> far_gone{false};
  long long mismatch = -1;
  if (GetParam().flowing) {
    Background far([&] {
      // Both directions at once until 256 KiB went each way, then the master closes.
      std::atomic<bool> stop{false};
      Background reader([&] { FarEnd::Receive(pty.Master(), tx_, 256 << 10, &mismatch, stop); });
      FarEnd::Send(pty.Master(), rx_, rx_.Size(), 3000, stop);
      reader.Join();
      pty.CloseMaster();
      far_gone = true;
    });
    ServeUntil(
        [&] {
          QueueSome();
          return far_gone.load();
        },
        rt::Sec(10));
  } else {
    ASSERT_TRUE(FillUntilStuck(tx_, &queued_));
    pty.CloseMaster();
    far_gone = true;
  }
  ASSERT_TRUE(far_gone.load());
  EXPECT_EQ(mismatch, -1);
  EXPECT_GT(queued_, 0u);

  // Gone: the calls go on returning, the threads wait at their retry pace.
  ServeUntil(
      [&] {
        QueueSome();
        return false;
      },
      rt::Ms(100));
  char c = 0;
  port->GetBlock(&c, 1);
  std::int64_t cpu = ProcessCpuMicros();
  rt::Micros start = rt::Now();
  loop.RunFor(kIdleSpan);
  cpu = ProcessCpuMicros() - cpu;
  EXPECT_LT(static_cast<double>(cpu), kIdleShare * static_cast<double>(rt::Now() - start))
      << "CPU time " << cpu << " us while the far end is gone";
  EXPECT_LE(port->InBuffUsed(), kInSize);
  EXPECT_LE(port->OutBuffUsed(), kOutSize);

  start = rt::Now();
  port->SetOpen(false);
  EXPECT_LT(rt::Now() - start, rt::Ms(500)) << "closing took long";
  EXPECT_FALSE(port->Open());

  // A new line on the same number.
  Pty fresh;
  ASSERT_TRUE(fresh.Valid());
  fresh.MapPort();
  port->SetOpen(true);
  ASSERT_TRUE(port->Open());
  taken_ = 0;
  ASSERT_EQ(port->PutString("ping"), 4u);
  ASSERT_EQ(write(fresh.Master(), "pong", 4), 4);
  EXPECT_TRUE(ServeUntil([&] { return taken_ == 4; }, rt::Sec(2)));
  std::vector<char> got;
  ServeUntil(
      [&] {
        char buffer[8];
        ssize_t n = read(fresh.Master(), buffer, sizeof buffer);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
        return got.size() >= 4;
      },
      rt::Sec(2));
  EXPECT_EQ(std::string(got.begin(), got.end()), "ping");
  port->SetOpen(false);
}

INSTANTIATE_TEST_SUITE_P(Pty, FarEndCloseTest,
                         ::testing::Values(FarEndCase{"WhileBytesFlow", true},
                                           FarEndCase{"WhileTheWriterIsBlocked", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace commport_pty
