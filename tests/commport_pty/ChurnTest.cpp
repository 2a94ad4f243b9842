// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing ports 2,000 times (400 under a sanitizer, whose threads start ten times
// slower) while bytes flow both ways leaves no descriptor and no thread behind.
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "PtyPortFixture.h"

namespace commport_pty {
namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kCycles = 400;
#else
constexpr int kCycles = 2000;
#endif
// Ports opened and closed together, each on its own pty. A close waits for the comm-event
// thread, which after a wait that did not complete at once pauses 50 ms before it collects it.
// With only line events monitored (a pty has none) that wait never completes, so once the first
// pause is over the thread sits in the wait that closing cancels: a batch costs one pause, and
// each cycle only its own work. Bytes still flow both ways: the ring is drained into the pty and
// the driver's bytes are collected and reported as part of every close.
constexpr int kPorts = 20;
constexpr rt::Micros kPause = rt::Ms(55);
const TEventStates kLineEvents{evCTS, evDSR, evRlsd, evBreak, evError, evRing};

using ChurnTest = PtyPortTest;

TEST_F(ChurnTest, OpenCloseCyclesWithTrafficLeaveNothingBehind) {
  std::vector<std::unique_ptr<Pty>> ptys;
  std::vector<std::unique_ptr<TCommPort>> ports;
  std::vector<int> masters;
  unsigned long taken = 0;
  for (int i = 0; i < kPorts; ++i) {
    ptys.push_back(std::make_unique<Pty>());
    ASSERT_TRUE(ptys.back()->Valid());
    masters.push_back(ptys.back()->Master());
    setenv(("ZRPOV_COM" + std::to_string(kPort + i)).c_str(), ptys.back()->SlavePath().c_str(), 1);
    ports.push_back(std::make_unique<TCommPort>(nullptr));
    TCommPort* p = ports.back().get();
    p->SetComNumber(kPort + i);
    p->SetMonitorEvents(kLineEvents);
    p->OnDataReceived = [p, &taken](ui::TObject*, std::uint32_t) {
      char buffer[256];
      while (unsigned long n = p->GetBlock(buffer, sizeof buffer)) taken += n;
    };
  }
  // One cycle first: a sanitizer's runtime starts a thread of its own with the first thread.
  ports[0]->SetOpen(true);
  ports[0]->SetOpen(false);
  const int fds = CountEntries("fd");
  const int threads = CountEntries("task");

  std::atomic<bool> stop{false};
  unsigned long far_sent = 0, far_read = 0;
  {
    // The far end sends to every line at a steady pace and takes whatever comes, open or not.
    Background far([&] {
      char out[512], in[4096];
      for (std::size_t i = 0; i < sizeof out; ++i) out[i] = static_cast<char>(i);
      std::vector<pollfd> polls;
      for (int m : masters) polls.push_back(pollfd{m, POLLIN, 0});
      while (!stop.load()) {
        for (int m : masters) {
          ssize_t n = write(m, out, sizeof out);
          if (n > 0) far_sent += static_cast<unsigned long>(n);
          while ((n = read(m, in, sizeof in)) > 0) far_read += static_cast<unsigned long>(n);
        }
        poll(polls.data(), polls.size(), 1);
      }
    });

    const char block[] = "traffic in flight";
    int opened = 0;
    for (int cycle = 0; cycle < kCycles; cycle += kPorts) {
      rt::Micros start = rt::Now();
      for (auto& p : ports) {
        p->SetOpen(true);
        if (p->Open()) ++opened;
      }
      loop.RunFor(kPause - (rt::Now() - start));
      for (auto& p : ports) p->PutBlock(block, sizeof block);
      for (auto& p : ports) p->SetOpen(false);
    }
    EXPECT_EQ(opened, kCycles);
    stop = true;
  }
  for (int i = 0; i < kPorts; ++i) unsetenv(("ZRPOV_COM" + std::to_string(kPort + i)).c_str());
  EXPECT_GT(far_sent, 0u);
  EXPECT_GT(far_read, 0u);
  EXPECT_GT(taken, 0u);

  // Joined threads leave the task list a moment after they end.
  ServeUntil([&] { return CountEntries("task") <= threads; }, rt::Sec(2));
  EXPECT_EQ(CountEntries("task"), threads);
  EXPECT_EQ(CountEntries("fd"), fds);
}

}  // namespace
}  // namespace commport_pty
