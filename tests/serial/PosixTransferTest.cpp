// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers and events of the POSIX backend on a pty, in real time: reads that never block,
// writes that pend and complete, comm-event waits that neither miss bytes nor spin, what wakes a
// blocked thread, and a far end that goes away.
#include <sys/syscall.h>

#include <atomic>
#include <fstream>

#include "PtyFixture.h"
#include "platform/rt/Sync.h"

namespace serial_test {
namespace {

using serial::Io;
using serial::Overlapped;

constexpr std::uint32_t kAllEvents = 0x1FD;  // every event but kEvRxFlag
// A thread blocked for the length of these tests may use this much CPU; a spinning one uses all.
constexpr std::int64_t kIdleCpuMicros = 20000;
// "At once": a few system calls, with room for a busy machine; far below any wait or retry pace.
constexpr rt::Micros kAtOnce = rt::Ms(40);

// Until thread `tid` of this process sleeps (the only place these helpers sleep is poll()).
bool WaitUntilAsleep(const std::atomic<long>& tid) {
  for (int i = 0; i < 1000; ++i) {
    if (tid.load() != 0) {
      std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
      std::string line;
      std::getline(stat, line);
      std::size_t end = line.rfind(')');
      if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S') return true;
    }
    rt::Sleep(1);
  }
  return false;
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return bytes;
}

class PosixTransfer : public PtyTest {
 protected:
  void SetUp() override {
    PtyTest::SetUp();
    OpenDevice();
  }

  // A wait that completes at once or after blocking; 0xDEAD when it failed.
  std::uint32_t CollectEvents() {
    std::uint32_t events = 0, moved = 0;
    Io io = device_->WaitEvent(&events, waiter_);
    if (io == Io::Failed) return 0xDEAD;
    if (io == Io::Pending && !device_->Result(waiter_, &moved, true)) return 0xDEAD;
    return events;
  }
  std::vector<std::uint8_t> ReadAll() {
    std::uint8_t buffer[256];
    std::uint32_t moved = 0;
    EXPECT_EQ(device_->Read(buffer, sizeof buffer, &moved, reader_), Io::Done);
    return std::vector<std::uint8_t>(buffer, buffer + moved);
  }
  // A write too large for the pty's buffers: it pends until the far end reads.
  void StartLargeWrite() {
    large_ = Pattern(1 << 18);  // well beyond what a pty buffers
    std::uint32_t moved = 0;
    ASSERT_EQ(
        device_->Write(large_.data(), static_cast<std::uint32_t>(large_.size()), &moved, writer_),
        Io::Pending);
  }

  // Runs Result(wait = true) for `ov` on a helper thread while `meanwhile` runs here.
  struct Blocked {
    bool ok = true;
    std::uint32_t error = 0;
    std::uint32_t moved = 0;
    std::int64_t cpu = 0;
  };
  Blocked ResultWhile(Overlapped& ov, const std::function<void()>& meanwhile) {
    Blocked b;
    Background thread([&] {
      std::int64_t start = ThreadCpuMicros();
      b.ok = device_->Result(ov, &b.moved, true);
      b.error = serial::LastError();
      b.cpu = ThreadCpuMicros() - start;
    });
    meanwhile();
    thread.Join();
    return b;
  }

  Overlapped reader_{"reader"}, writer_{"writer"}, waiter_{"waiter"};
  std::vector<std::uint8_t> large_;
};

TEST_F(PosixTransfer, BytesGoBothWaysAndAreTraced) {
  ASSERT_TRUE(device_->SetEventMask(serial::kEvRxChar));
  const std::vector<std::uint8_t> out{0xEE, 0x11, 0x05};
  std::uint32_t moved = 0;
  ASSERT_EQ(device_->Write(out.data(), 3, &moved, writer_), Io::Done);
  EXPECT_EQ(moved, 3u);
  EXPECT_EQ(Receive(3), out);

  Send({0x88, 0x0C});
  EXPECT_EQ(CollectEvents(), serial::kEvRxChar);
  std::uint32_t errors = 0;
  serial::ComStat stat;
  ASSERT_TRUE(device_->ClearErrors(&errors, &stat));
  EXPECT_EQ(stat.InQue, 2u);
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(ReadAll(), (std::vector<std::uint8_t>{0x88, 0x0C}));

  std::vector<std::string> texts;
  for (const auto& line : trace_.Lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"open COM7", "tx 0xEE", "tx 0x11", "tx 0x05",
                                             "rx 0x88", "rx 0x0C"}));
}

TEST_F(PosixTransfer, ReadReturnsAtOnceWithWhatIsThere) {
  rt::Micros start = rt::Now();
  EXPECT_TRUE(ReadAll().empty());
  EXPECT_LT(rt::Now() - start, kAtOnce);

  Send({1, 2, 3});
  std::uint8_t two[2];
  std::uint32_t moved = 0;
  ASSERT_EQ(device_->Read(two, 2, &moved, reader_), Io::Done);
  EXPECT_EQ(moved, 2u);
  EXPECT_EQ(ReadAll(), std::vector<std::uint8_t>{3});
  EXPECT_TRUE(ReadAll().empty());
}

TEST_F(PosixTransfer, WritePendsUntilTheFarEndTakesTheBytes) {
  StartLargeWrite();
  std::uint32_t moved = 0;
  EXPECT_FALSE(device_->Result(writer_, &moved, false));
  EXPECT_EQ(serial::LastError(), serial::kErrorIoIncomplete);
  std::uint8_t one = 0x55;
  EXPECT_EQ(device_->Write(&one, 1, &moved, reader_), Io::Failed) << "one write pends at a time";

  std::vector<std::uint8_t> got;
  // A generous poll time-out: a slow (sanitized, loaded) run must not leave the write pending.
  Blocked b = ResultWhile(writer_, [&] { got = Receive(large_.size(), 20000); });
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.moved, large_.size());
  EXPECT_EQ(got, large_);
  EXPECT_TRUE(writer_.event.IsSet());
  EXPECT_EQ(writer_.state, nullptr);
}

TEST_F(PosixTransfer, ArrivingBytesWakeABlockedWait) {
  ASSERT_TRUE(device_->SetEventMask(kAllEvents));
  std::uint32_t events = 0;
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  Blocked b = ResultWhile(waiter_, [&] {
    rt::Sleep(10);
    std::uint8_t byte = 0x42;
    ASSERT_EQ(write(master_, &byte, 1), 1);
  });
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(events, serial::kEvRxChar);
  EXPECT_TRUE(waiter_.event.IsSet());
}

// Bytes nobody has read yet keep the tty readable; they are reported once, and a wait after that
// sleeps (rather than completing at once or spinning on poll) until more bytes come.
TEST_F(PosixTransfer, QueuedBytesAreReportedOnceAndTheNextWaitSleeps) {
  ASSERT_TRUE(device_->SetEventMask(serial::kEvRxChar));
  Send({1, 2});
  EXPECT_EQ(CollectEvents(), serial::kEvRxChar);

  std::uint32_t events = 0, moved = 0;
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  EXPECT_FALSE(device_->Result(waiter_, &moved, false));
  Blocked b = ResultWhile(waiter_, [&] {
    rt::Sleep(120);
    std::uint8_t byte = 3;
    ASSERT_EQ(write(master_, &byte, 1), 1);
  });
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(events, serial::kEvRxChar);
  EXPECT_LT(b.cpu, kIdleCpuMicros);
  WaitQueued(3);
  EXPECT_EQ(ReadAll(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(PosixTransfer, SetEventMaskCompletesAPendingWaitWithZero) {
  ASSERT_TRUE(device_->SetEventMask(kAllEvents));
  std::uint32_t events = 0xFFFF;
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  Blocked b = ResultWhile(waiter_, [&] {
    rt::Sleep(60);
    ASSERT_TRUE(device_->SetEventMask(0));
  });
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(events, 0u);
  EXPECT_LT(b.cpu, kIdleCpuMicros) << "a wait with nothing to sample sleeps in poll()";
  // With no events selected a wait could never end: it fails, and the caller retries later.
  EXPECT_EQ(device_->WaitEvent(&events, waiter_), Io::Failed);
  EXPECT_EQ(serial::LastError(), serial::kErrorInvalidParameter);
}

TEST_F(PosixTransfer, ClosingTheDeviceFailsABlockedWait) {
  ASSERT_TRUE(device_->SetEventMask(kAllEvents));
  std::uint32_t events = 0;
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  std::atomic<long> tid{0};
  bool ok = true;
  std::uint32_t error = 0;
  serial::Device* device = device_.get();
  Background thread([&] {
    tid = syscall(SYS_gettid);
    std::uint32_t moved = 0;
    ok = device->Result(waiter_, &moved, true);
    error = serial::LastError();
  });
  ASSERT_TRUE(WaitUntilAsleep(tid));
  device_.reset();
  thread.Join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, serial::kErrorOperationAborted);
  EXPECT_TRUE(waiter_.event.IsSet());
}

TEST_F(PosixTransfer, TransmitQueueDrainedAfterAWriteIsReportedOnce) {
  ASSERT_TRUE(device_->SetEventMask(serial::kEvTxEmpty));
  std::uint32_t events = 0, moved = 0;
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  const std::uint8_t byte = 0x99;
  Blocked b = ResultWhile(waiter_, [&] {
    rt::Sleep(10);
    ASSERT_EQ(device_->Write(&byte, 1, &moved, writer_), Io::Done);
  });
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(events, serial::kEvTxEmpty);
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  ASSERT_TRUE(device_->SetEventMask(0));
  EXPECT_TRUE(device_->Result(waiter_, &moved, true));
}

TEST_F(PosixTransfer, PurgeAbortsAPendingWrite) {
  StartLargeWrite();
  Blocked b = ResultWhile(writer_, [&] {
    rt::Sleep(10);
    EXPECT_TRUE(device_->Purge(serial::kPurgeTxAbort | serial::kPurgeTxClear));
  });
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.error, serial::kErrorOperationAborted);
  EXPECT_LT(b.moved, large_.size());
  std::uint8_t byte = 0x55;
  std::uint32_t moved = 0;
  EXPECT_NE(device_->Write(&byte, 1, &moved, writer_), Io::Failed) << "the write slot is free";
  device_->Purge(serial::kPurgeTxAbort | serial::kPurgeTxClear);
}

TEST_F(PosixTransfer, AfterAnInputPurgeTheNextByteIsReported) {
  ASSERT_TRUE(device_->SetEventMask(serial::kEvRxChar));
  Send({1, 2, 3});
  EXPECT_EQ(CollectEvents(), serial::kEvRxChar);
  ASSERT_TRUE(device_->Purge(serial::kPurgeRxAbort | serial::kPurgeRxClear));
  serial::ComStat stat;
  ASSERT_TRUE(device_->ClearErrors(nullptr, &stat));
  EXPECT_EQ(stat.InQue, 0u);
  EXPECT_TRUE(ReadAll().empty());

  Send({4});
  std::uint32_t events = 0;
  EXPECT_EQ(device_->WaitEvent(&events, waiter_), Io::Done) << "one byte, fewer than purged";
  EXPECT_EQ(events, serial::kEvRxChar);
  EXPECT_EQ(ReadAll(), std::vector<std::uint8_t>{4});
}

TEST_F(PosixTransfer, PtyHasNoModemLines) {
  std::uint32_t status = 0;
  EXPECT_FALSE(device_->ModemStatus(&status));
  EXPECT_EQ(serial::LastError(), serial::kErrorNotSupported);
  EXPECT_FALSE(device_->EscapeFunction(serial::Escape::SetDtr));
  EXPECT_EQ(serial::LastError(), serial::kErrorNotSupported);
  EXPECT_FALSE(device_->EscapeFunction(serial::Escape::ClrRts));
  for (const auto& line : trace_.Lines()) EXPECT_EQ(line.text.find("dtr"), std::string::npos);
}

// The far end goes away: closing a pty's master hangs the slave up, as pulling a USB adapter
// hangs its tty up (queued input is gone, reads give 0, ioctls and writes EIO, poll() reports
// POLLHUP). A blocked wait or write completes with kErrorDeviceRemoved, later transfers fail at
// once, closing does not hang, and the number opens again once it names a device.
class PosixRemoval : public PosixTransfer {
 protected:
  void ExpectRemovedAtOnce() {
    for (int i = 0; i < 3; ++i) {
      rt::Micros start = rt::Now();
      EXPECT_EQ(CollectEvents(), 0xDEADu);
      EXPECT_EQ(serial::LastError(), serial::kErrorDeviceRemoved);
      EXPECT_LT(rt::Now() - start, kAtOnce);
    }
    std::uint8_t byte = 1;
    std::uint32_t moved = 0;
    EXPECT_EQ(device_->Write(&byte, 1, &moved, writer_), Io::Failed);
    EXPECT_EQ(serial::LastError(), serial::kErrorDeviceRemoved);
    EXPECT_EQ(device_->Read(&byte, 1, &moved, reader_), Io::Failed);
    EXPECT_EQ(serial::LastError(), serial::kErrorDeviceRemoved);
  }
};

TEST_F(PosixRemoval, BlockedWaitFailsAndTheNumberOpensAgain) {
  ASSERT_TRUE(device_->SetEventMask(kAllEvents));
  std::uint32_t events = 0;
  ASSERT_EQ(device_->WaitEvent(&events, waiter_), Io::Pending);
  Blocked b = ResultWhile(waiter_, [&] {
    rt::Sleep(10);
    CloseMaster();
  });
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.error, serial::kErrorDeviceRemoved);
  EXPECT_LT(b.cpu, kIdleCpuMicros);
  ExpectRemovedAtOnce();
  device_.reset();

  close(slave_);
  ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
  setenv(kPortVariable, ttyname(slave_), 1);
  OpenDevice();
  const std::uint8_t byte = 0x11;
  std::uint32_t moved = 0;
  EXPECT_EQ(device_->Write(&byte, 1, &moved, writer_), Io::Done);
  EXPECT_EQ(Receive(1), std::vector<std::uint8_t>{0x11});
}

TEST_F(PosixRemoval, BlockedWriteFails) {
  ASSERT_TRUE(device_->SetEventMask(kAllEvents));
  StartLargeWrite();
  Blocked b = ResultWhile(writer_, [&] {
    rt::Sleep(10);
    CloseMaster();
  });
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.error, serial::kErrorDeviceRemoved);
  ExpectRemovedAtOnce();
}

// The way the serial component uses a device: a transmit thread, a comm-event thread that wakes
// a receive step, and the main thread asking about the port, all at once; the far end echoes.
TEST_F(PosixTransfer, ConcurrentThreadsMoveEveryByteInOrder) {
  ASSERT_TRUE(device_->SetEventMask(kAllEvents));
  const std::vector<std::uint8_t> sent = Pattern(64 * 1024);
  std::vector<std::uint8_t> got;
  std::atomic<bool> done{false};
  {
    Background echo([&] {
      std::vector<std::uint8_t> held;
      std::size_t echoed = 0;
      std::uint8_t buffer[4096];
      while (echoed < sent.size()) {
        pollfd p{master_, static_cast<short>(POLLIN | (held.empty() ? 0 : POLLOUT)), 0};
        if (poll(&p, 1, 2000) <= 0) return;
        if (p.revents & POLLIN) {
          ssize_t n = read(master_, buffer, sizeof buffer);
          if (n > 0) held.insert(held.end(), buffer, buffer + n);
        }
        if (!held.empty()) {
          ssize_t n = write(master_, held.data(), held.size());
          if (n > 0) {
            held.erase(held.begin(), held.begin() + n);
            echoed += static_cast<std::size_t>(n);
          }
        }
      }
    });
    Background transmit([&] {
      Overlapped ov("transmit");
      std::size_t at = 0;
      while (at < sent.size()) {
        std::uint32_t run =
            static_cast<std::uint32_t>(std::min<std::size_t>(1000, sent.size() - at));
        std::uint32_t moved = 0;
        Io io = device_->Write(sent.data() + at, run, &moved, ov);
        if (io == Io::Pending && !device_->Result(ov, &moved, true)) return;
        if (io == Io::Failed) return;
        at += moved;
      }
    });
    Background receive([&] {
      Overlapped wait_ov("comm events"), read_ov("receive");
      std::uint8_t buffer[4096];
      while (got.size() < sent.size()) {
        std::uint32_t events = 0, moved = 0;
        Io io = device_->WaitEvent(&events, wait_ov);
        if (io == Io::Pending && !device_->Result(wait_ov, &moved, true)) return;
        if (io == Io::Failed || events == 0) return;
        for (;;) {
          serial::ComStat stat;
          device_->ClearErrors(nullptr, &stat);
          if (stat.InQue == 0) break;
          std::uint32_t want = std::min<std::uint32_t>(stat.InQue, sizeof buffer);
          if (device_->Read(buffer, want, &moved, read_ov) != Io::Done) return;
          got.insert(got.end(), buffer, buffer + moved);
        }
      }
      done = true;
    });
    serial::ControlBlock block;
    std::uint32_t status = 0;
    for (int i = 0; i < 3000 && !done; ++i) {
      device_->GetControlBlock(block);
      device_->ModemStatus(&status);
      device_->ClearErrors(nullptr, nullptr);
      rt::Sleep(1);
    }
    if (!done) {  // let stuck threads go, and fail below
      device_->SetEventMask(0);
      device_->Purge(serial::kPurgeTxAbort);
    }
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(got, sent);
}

}  // namespace
}  // namespace serial_test
