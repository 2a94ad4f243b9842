// SPDX-License-Identifier: GPL-3.0-or-later
// 16 MiB through the port and a pty in random blocks, byte for byte, with rings small enough to
// wrap thousands of times: PutBlock to the far end, the far end to GetBlock in OnDataReceived,
// and both at once.
#include <random>
#include <vector>

#include "PtyPortFixture.h"

namespace commport_pty {
namespace {

constexpr std::uint64_t kStream = 16u << 20;
constexpr int kMaxBlock = 3000;  // above OutSize too, so some blocks are cut by a full ring

struct Direction {
  const char* name;
  bool transmit;
  bool receive;
};
void PrintTo(const Direction& c, std::ostream* os) {
  *os << c.name;
}

class StreamTest : public PtyPortTest, public ::testing::WithParamInterface<Direction> {};

TEST_P(StreamTest, EveryByteArrivesInOrder) {
  const Direction& d = GetParam();
  const Stream tx(11, d.transmit ? kStream : 0), rx(23, d.receive ? kStream : 0);
  OpenPort();

  // Receiving: each OnDataReceived takes what is buffered in random bites and checks it.
  std::uint64_t received = 0;
  long long rx_mismatch = -1;
  std::mt19937 rng(5);
  std::uniform_int_distribution<unsigned long> bite(1, kInSize + 100);
  std::vector<char> buffer(kInSize + 100);
  port->OnDataReceived = [&](ui::TObject*, std::uint32_t) {
    while (rx_mismatch < 0) {
      unsigned long n = port->GetBlock(buffer.data(), bite(rng));
      if (n == 0) break;
      rx_mismatch = rx.Mismatch(received, buffer.data(), n);
      received += n;
    }
  };

  std::atomic<bool> stop{false};
  std::uint64_t far_sent = 0, far_received = 0;
  long long tx_mismatch = -1;
  {
    Background sender([&] {
      if (d.receive) far_sent = FarEnd::Send(pty.Master(), rx, kStream, kMaxBlock, stop);
    });
    Background receiver([&] {
      if (d.transmit) far_received = FarEnd::Receive(pty.Master(), tx, kStream, &tx_mismatch, stop);
    });
    std::uint64_t queued = 0;
    if (d.transmit) {
      // While it queues, the main thread also serves the receiving side's hand-overs.
      EXPECT_TRUE(PutStream(tx, &queued, kStream, kMaxBlock)) << "stuck at " << queued;
    }
    if (d.receive) {
      loop.RunUntil([&] { return received >= kStream || rx_mismatch >= 0; }, rt::Sec(20));
    }
    if (d.transmit) {
      EXPECT_TRUE(ServeUntil([&] { return port->OutBuffUsed() == 0; }, rt::Sec(5)));
      receiver.Join();
    }
    stop = true;
  }
  if (d.transmit) {
    EXPECT_EQ(tx_mismatch, -1) << "far end got a wrong byte";
    EXPECT_EQ(far_received, kStream);
  }
  if (d.receive) {
    EXPECT_EQ(rx_mismatch, -1) << "GetBlock gave a wrong byte";
    EXPECT_EQ(far_sent, kStream);
    EXPECT_EQ(received, kStream);
    EXPECT_EQ(port->InBuffUsed(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Pty, StreamTest,
                         ::testing::Values(Direction{"Transmit", true, false},
                                           Direction{"Receive", false, true},
                                           Direction{"BothWays", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace commport_pty
