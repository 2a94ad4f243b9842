// A serial device on a tty (a UART, a USB adapter, a pty), opened by PosixBackend.
//
// Threads: any thread may call anything; Read, Write and WaitEvent may run at the same time on
// different threads, each with its own Overlapped record, while another thread calls Purge,
// SetEventMask, EscapeFunction and the rest. One Write and one WaitEvent may pend at a time
// (a second fails with kErrorInvalidParameter).
//
// What blocks: only Result(wait = true), and only on a pending Write or WaitEvent, in poll() on
// the tty and an eventfd:
//   - a pending Write waits for POLLOUT and hands the rest to the driver; Purge with
//     kPurgeTxAbort or destruction completes it with kErrorOperationAborted;
//   - a pending WaitEvent waits for POLLIN (new bytes: kEvRxChar) and, only while something has
//     to be sampled, wakes every 50 ms to read the transmit queue (kEvTxEmpty after a write) and
//     the modem lines and line counters (where the driver has them); SetEventMask completes it
//     with mask 0, destruction with kErrorOperationAborted.
// A pending transfer moves on only inside Result; its Overlapped event is set when it completes.
// Everything else returns at once: Read moves what is there (zero time-outs, possibly nothing).
//
// A device that goes away (POLLHUP or POLLERR, EIO, a read of 0 bytes with the tty hung up) makes
// transfers fail with kErrorDeviceRemoved: a pending one completes with it, later ones fail at
// once (WaitEvent still reports bytes that arrived before), so a caller that retries at its own
// pace neither hangs nor spins.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/rt/Runtime.h"
#include "platform/serial/Device.h"
#include "platform/serial/PosixLineMonitor.h"
#include "platform/serial/PosixTermios.h"
#include "platform/serial/PosixWaker.h"
#include "platform/serial/WireTrace.h"

namespace serial::posix {

class PosixDevice final : public Device {
 public:
  // Takes `fd` over (open, locked, raw); null when the device's own descriptors cannot be made,
  // and then `fd` is closed. `trace` (not owned, may be null) gets the bytes as they are handed to
  // or taken from the driver and the line changes the program makes. `original` is what the
  // tty's settings were before it was put in raw mode; they are put back when it closes.
  static std::unique_ptr<PosixDevice> Create(int fd, std::string name, WireTrace* trace,
                                             const SavedTermios& original);
  PosixDevice(int fd, std::string name, WireTrace* trace,
              const SavedTermios& original);  // use Create
  // Completes pending transfers with failure, waits until no thread polls the tty any more, puts
  // the tty's original settings back and closes it (which releases the lock and, at the tty's
  // last close, drops DTR and RTS if those settings ask for it).
  ~PosixDevice() override;

  bool SetupQueues(std::uint32_t in_size, std::uint32_t out_size) override;
  bool SetTimeouts(const Timeouts& timeouts) override;
  bool GetControlBlock(ControlBlock& block) override;
  bool SetControlBlock(const ControlBlock& block) override;
  bool SetEventMask(std::uint32_t mask) override;
  Io WaitEvent(std::uint32_t* events, Overlapped& ov) override;
  Io Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* moved, Overlapped& ov) override;
  Io Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t* moved,
           Overlapped& ov) override;
  bool Result(Overlapped& ov, std::uint32_t* moved, bool wait) override;
  bool ClearErrors(std::uint32_t* errors, ComStat* stat) override;
  bool Purge(std::uint32_t flags) override;
  bool EscapeFunction(Escape function) override;
  bool ModemStatus(std::uint32_t* status) override;
  const std::string& Name() const override { return name_; }

 private:
  struct Op;

  // All below run under mu_.
  // By value: `op` may be the member that completing resets.
  void Complete(std::shared_ptr<Op> op, bool ok, std::uint32_t error);
  void Progress(std::shared_ptr<Op> op);
  void Sample();
  bool HungUp();
  void MarkRemoved();
  void NoteWritten(const std::uint8_t* data, std::uint32_t count);
  int SetLine(int line, bool on, bool* level, const char* trace_name);  // 0 or errno
  bool Fail(int err);  // notes a removal, sets LastError from errno; false

  const int fd_;
  const std::string name_;
  const SavedTermios original_;
  WireTrace* const trace_;
  PosixWaker write_waker_, event_waker_;
  rt::WaitQueue idle_;           // destruction waits here for pollers_ to reach 0
  std::atomic<int> pollers_{0};  // threads inside poll()

  std::mutex mu_;
  std::shared_ptr<Op> write_op_, wait_op_;  // pending transfers
  ControlBlock block_;
  PosixLineMonitor lines_;
  std::uint32_t mask_ = 0;
  std::uint32_t latched_ = 0;   // events of the mask not yet reported
  std::uint64_t consumed_ = 0;  // bytes taken from the driver's input queue (reads, purges)
  std::uint64_t rx_seen_ = 0;   // consumed_ + queued at the last kEvRxChar
  bool rx_queued_ = false;      // bytes were queued at the last sample (already reported)
  bool rx_watch_ = false;       // a waiter wants a ring when a read drains the queue
  bool tx_pending_ = false;     // bytes handed to the driver since the last kEvTxEmpty
  bool removed_ = false;
  bool closing_ = false;
  bool announced_ = false;                          // "open" traced, so "close" is too
  bool dtr_ = false, rts_ = false, break_ = false;  // as last set by the program
};

}  // namespace serial::posix
