// SPDX-License-Identifier: GPL-3.0-or-later
// TCommPort against a plain blocking termios loop on pseudo-terminals, side by side in one run:
//   port_tx_ratio  bytes per second from PutBlock to the far end, over the same from write() on
//                  a blocking raw slave;
//   port_rx_ratio  bytes per second from the far end to GetBlock in OnDataReceived, over the
//                  same into read() on a blocking raw slave;
//   port_idle_cpu_percent  CPU time of the process with the port open and the line quiet, as a
//                  percentage of one core.
// Both loops move 4 MiB in the same block sizes (1 to 4096 bytes) through a fresh pty pair each,
// as fast as the pty goes; rounds alternate between them, and each side's median round counts,
// so a busy machine slows both. The far end is a blocking read or write loop on the master.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/FigureMain.h"
#include "commport/CommPort.h"
#include "platform/rt/RealRuntime.h"
#include "platform/serial/PosixBackend.h"
#include "platform/ui/RtLoop.h"

namespace {

constexpr int kPort = 201;  // far above the machine's own ports
constexpr const char* kPortVariable = "ZRPOV_COM201";
constexpr std::size_t kStream = 4u << 20;
constexpr int kMaxBlock = 4096;
constexpr int kRounds = 9;
// Rings that hold the whole stream: neither PutBlock nor the receive thread ever waits for room,
// so the figures are the component's own path (thread hand-offs, copies, device calls) and not
// how often a caller looks for room.
constexpr unsigned long kRing = kStream;
// While a ring is full the caller serves its loop and pauses this long (not expected with kRing).
constexpr rt::Micros kPauseMicros = 200;
constexpr rt::Micros kIdleTime = rt::Sec(10);

// The block sizes of one round: the same for both loops.
std::vector<int> Blocks(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size(1, kMaxBlock);
  std::vector<int> blocks;
  for (std::size_t total = 0; total < kStream;) {
    int n = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(size(rng)), kStream - total));
    blocks.push_back(n);
    total += static_cast<std::size_t>(n);
  }
  return blocks;
}

struct PtyPair {
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    path = ttyname(slave);
  }
  ~PtyPair() {
    close(master);
    close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

double Seconds(rt::Micros t) {
  return static_cast<double>(t) / 1e6;
}

// The far end on a thread of its own: reads (or writes) `total` bytes on a blocking master.
class FarEnd {
 public:
  FarEnd(int master, bool reading)
      : thread_(rt::Current().Spawn("far end", [master, reading] {
          std::vector<char> buffer(kMaxBlock, 'x');
          std::mt19937 rng(99);
          std::uniform_int_distribution<int> size(1, kMaxBlock);
          for (std::size_t done = 0; done < kStream;) {
            auto n = std::min<std::size_t>(static_cast<std::size_t>(size(rng)), kStream - done);
            ssize_t k = reading ? read(master, buffer.data(), buffer.size())
                                : write(master, buffer.data(), n);
            if (k <= 0) return;
            done += static_cast<std::size_t>(k);
          }
        })) {}
  ~FarEnd() { rt::Current().Join(*thread_); }

 private:
  std::unique_ptr<rt::OsThread> thread_;
};

// --- The plain loops -------------------------------------------------------------------------

double PlainTransmit(const std::vector<int>& blocks) {
  PtyPair pty;
  std::vector<char> data(kMaxBlock, 'a');
  rt::Micros start = rt::Now();
  {
    FarEnd far(pty.master, true);
    for (int n : blocks)
      for (int done = 0; done < n;) {
        ssize_t k = write(pty.slave, data.data(), static_cast<std::size_t>(n - done));
        if (k <= 0) std::abort();
        done += static_cast<int>(k);
      }
  }
  return Seconds(rt::Now() - start);
}

double PlainReceive(const std::vector<int>& blocks) {
  PtyPair pty;
  std::vector<char> data(kMaxBlock);
  rt::Micros start = rt::Now();
  {
    FarEnd far(pty.master, false);
    std::size_t got = 0;
    for (std::size_t i = 0; got < kStream; i = (i + 1) % blocks.size()) {
      ssize_t k = read(pty.slave, data.data(), static_cast<std::size_t>(blocks[i]));
      if (k <= 0) std::abort();
      got += static_cast<std::size_t>(k);
    }
  }
  return Seconds(rt::Now() - start);
}

// --- The port --------------------------------------------------------------------------------

class PortRun {
 public:
  // Rings of `ring` bytes each, or the component's own sizes with 0.
  explicit PortRun(unsigned long ring) {
    setenv(kPortVariable, pty_.path.c_str(), 1);
    if (ring > 0) {
      port_.SetIBuffSize(ring);
      port_.SetOBuffSize(ring);
    }
    port_.SetComNumber(kPort);
    port_.SetOpen(true);
    if (!port_.Open()) std::abort();
  }
  ~PortRun() {
    port_.OnDataReceived = nullptr;
    port_.SetOpen(false);
  }
  TCommPort& Port() { return port_; }
  int Master() const { return pty_.master; }
  ui::RtLoop& Loop() { return loop_; }

 private:
  PtyPair pty_;
  ui::RtLoop loop_;
  TCommPort port_{nullptr};
};

double PortTransmit(const std::vector<int>& blocks) {
  PortRun run(kRing);
  TCommPort& port = run.Port();
  std::vector<char> data(kMaxBlock, 'a');
  rt::Micros start = rt::Now();
  {
    FarEnd far(run.Master(), true);
    for (int n : blocks) {
      for (unsigned long done = 0; done < static_cast<unsigned long>(n);) {
        unsigned long k = port.PutBlock(data.data(), static_cast<unsigned long>(n) - done);
        done += k;
        // A full ring: what a program does meanwhile is serve its loop for a moment.
        if (done < static_cast<unsigned long>(n)) {
          run.Loop().RunFor(0);
          rt::SleepMicros(kPauseMicros);
        }
      }
    }
  }
  return Seconds(rt::Now() - start);
}

double PortReceive(const std::vector<int>& blocks) {
  PortRun run(kRing);
  TCommPort& port = run.Port();
  std::vector<char> data(kMaxBlock);
  std::size_t got = 0, i = 0;
  port.OnDataReceived = [&](ui::TObject*, std::uint32_t) {
    for (;;) {
      unsigned long k = port.GetBlock(data.data(), static_cast<unsigned long>(blocks[i]));
      if (k == 0) break;
      got += k;
      i = (i + 1) % blocks.size();
    }
  };
  rt::Micros start = rt::Now();
  {
    FarEnd far(run.Master(), false);
    run.Loop().RunUntil([&] { return got >= kStream; }, rt::Sec(60));
  }
  return Seconds(rt::Now() - start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Alternates the two loops and returns plain time over port time (a throughput ratio).
double Ratio(benchmark::State& state, const std::function<double(const std::vector<int>&)>& plain,
             const std::function<double(const std::vector<int>&)>& ported) {
  std::vector<double> plain_s, port_s;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      std::vector<int> blocks = Blocks(static_cast<std::uint32_t>(r + 1));
      plain_s.push_back(plain(blocks));
      port_s.push_back(ported(blocks));
    }
  }
  double mb = static_cast<double>(kStream) / 1e6;
  state.counters["plain_MBps"] = mb / Median(plain_s);
  state.counters["port_MBps"] = mb / Median(port_s);
  return Median(plain_s) / Median(port_s);
}

struct Installed {
  Installed() { serial::SetBackend(&backend); }
  ~Installed() {
    serial::SetBackend(nullptr);
    unsetenv(kPortVariable);
  }
  rt::RealRuntime runtime;
  serial::PosixBackend backend;
};

void PortTx(benchmark::State& state) {
  Installed installed;
  state.counters["figure:port_tx_ratio"] = Ratio(state, PlainTransmit, PortTransmit);
}
BENCHMARK(PortTx)->Unit(benchmark::kMillisecond)->Iterations(1);

void PortRx(benchmark::State& state) {
  Installed installed;
  state.counters["figure:port_rx_ratio"] = Ratio(state, PlainReceive, PortReceive);
}
BENCHMARK(PortRx)->Unit(benchmark::kMillisecond)->Iterations(1);

// An open port with a quiet far end: every thread should be asleep in a wait.
void PortIdle(benchmark::State& state) {
  Installed installed;
  double percent = 0;
  for (auto _ : state) {
    PortRun run(0);                  // as the program opens it
    run.Loop().RunFor(rt::Ms(100));  // past the start-up of the port's threads
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    rt::Micros start = rt::Now();
    run.Loop().RunFor(kIdleTime);
    rt::Micros wall = rt::Now() - start;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    double cpu_us = (static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1e9 +
                     static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec)) /
                    1e3;
    percent = 100.0 * cpu_us / static_cast<double>(wall);
  }
  state.counters["figure:port_idle_cpu_percent"] = percent;
}
BENCHMARK(PortIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ZRPOV_BENCH_MAIN()
