// The simulated cable of one port number (private to the simulated device): both directions of
// the wire, the program-side driver (queues, events, errors, lines) and the far end's side.
//
// All state is guarded by the runtime lock (SimLocked). Scheduled callbacks hold a shared
// reference and a token, so one that fires after it was superseded or after the backend has
// gone does nothing. FarEnd calls are made outside the lock from the runtime's callback
// context: ByteArrived from the callback that ends the byte, the others from a callback
// scheduled at the instant of the change.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/serial/SimLine.h"
#include "platform/serial/SimTiming.h"
#include "platform/serial/SimTransfer.h"

namespace serial {

class SimPort final : public SimLine, public std::enable_shared_from_this<SimPort> {
 public:
  SimPort(int number, WireTrace* trace);

  // SimLine: any thread, scheduled callbacks included; never block.
  void Send(std::uint8_t byte) override;
  using SimLine::Send;
  void SetCts(bool on) override;
  void SetDsr(bool on) override;
  void SetDcd(bool on) override;
  void SetRing(bool on) override;
  void SendBreak(rt::Micros duration) override;
  void InjectLineError(std::uint32_t ce_flags) override;
  void Unplug() override;
  void Plug() override;
  bool IsOpen() const override;
  bool Dtr() const override;
  bool Rts() const override;
  ControlBlock Settings() const override;
  rt::Micros ByteTime() const override;
  int Number() const override { return number_; }

  // The backend's side.
  void SetPeer(std::shared_ptr<FarEnd> peer);
  bool HasPeer() const;
  FarEnd* Peer() const;
  void SetOpenable(bool openable);
  // The backend is going away: pending transfers fail, nothing more is scheduled or told.
  void Shutdown();

  // The program's side, for the Device of generation `gen` (returned by Open, 0 on failure).
  // Each returns 0 or the error code. Transfers that complete are signalled before returning.
  std::uint64_t Open(std::uint32_t* error);
  void Close(std::uint64_t gen);
  std::uint32_t SetupQueues(std::uint64_t gen, std::uint32_t in_size, std::uint32_t out_size);
  std::uint32_t Check(std::uint64_t gen) const;
  std::uint32_t GetControlBlock(std::uint64_t gen, ControlBlock* block) const;
  std::uint32_t SetControlBlock(std::uint64_t gen, const ControlBlock& block);
  std::uint32_t SetEventMask(std::uint64_t gen, std::uint32_t mask);
  // Starts `t`: it is done at once or left pending.
  std::uint32_t WaitEvent(std::uint64_t gen, const std::shared_ptr<SimTransfer>& t);
  std::uint32_t Write(std::uint64_t gen, const std::shared_ptr<SimTransfer>& t);
  std::uint32_t Read(std::uint64_t gen, std::uint8_t* buffer, std::uint32_t count,
                     std::uint32_t* moved);
  std::uint32_t ClearErrors(std::uint64_t gen, std::uint32_t* errors, ComStat* stat);
  std::uint32_t Purge(std::uint64_t gen, std::uint32_t flags);
  std::uint32_t EscapeLine(std::uint64_t gen, Escape function);
  std::uint32_t ModemStatus(std::uint64_t gen, std::uint32_t* status) const;

 private:
  // What travels on one direction of the wire: a byte, or a break of the given length.
  struct Item {
    std::uint8_t byte = 0;
    rt::Micros break_length = 0;
  };
  struct Wire {
    std::deque<Item> queue;  // not yet started
    bool busy = false;       // `current` is on the wire until `end`
    Item current;
    rt::Micros end = 0;
    SimTrain train;
    std::uint64_t token = 0;  // of the callback that ends `current`
    rt::CallbackId callback = 0;
  };

  // Runs `body(finished)` under the runtime lock when `gen` is the open handle, then signals the
  // transfers it finished. Returns kErrorInvalidHandle for any other handle, else what `body`
  // returned (0: done).
  template <class Body>
  std::uint32_t OnHandle(std::uint64_t gen, Body&& body) {
    std::uint32_t error = 0;
    SimTransfers finished;
    SimLocked([&] {
      error = !Mine(gen) ? kErrorInvalidHandle : removed_ ? kErrorDeviceRemoved : body(finished);
    });
    SimSignal(finished);
    return error;
  }
  template <class Body>
  std::uint32_t OnHandle(std::uint64_t gen, Body&& body) const {
    std::uint32_t error = 0;
    SimLocked([&] {
      error = !Mine(gen) ? kErrorInvalidHandle : removed_ ? kErrorDeviceRemoved : body();
    });
    return error;
  }

  // All below: under the lock.
  bool Mine(std::uint64_t gen) const { return alive_ && open_ && gen == gen_; }
  bool FlowHeld() const;
  void Trace(rt::Micros at, std::string text);
  void Notice(void (*call)(FarEnd&, SimLine&, bool, bool), bool a = false, bool b = false);
  void SetLines(bool dtr, bool rts);
  void SetBreak(bool on);
  void Raise(std::uint32_t events, SimTransfers& finished);
  void PumpTx(rt::Micros at, bool follows, SimTransfers& finished);
  void TakeWrites(SimTransfers& finished);
  void PumpFar(rt::Micros at, bool follows, SimTransfers& finished);
  void Begin(Wire& wire, rt::Micros at, bool follows, SimTransfers& finished);
  void Receive(std::uint8_t byte, SimTransfers& finished);
  void AbortTransfers(bool wait, bool writes, SimTransfers& finished,
                      std::uint32_t error = kErrorOperationAborted);
  void SetFarLine(bool SimPort::*line, bool on, const char* name, std::uint32_t event);

  // The callback at the end of the item on a wire.
  void WireEnded(bool program, std::uint64_t token);

  const int number_;
  const std::string name_;
  WireTrace* const trace_;

  bool alive_ = true;
  bool openable_ = true;
  bool removed_ = false;  // unplugged: the open handle fails, the number cannot be opened
  bool open_ = false;
  std::uint64_t gen_ = 0;
  std::uint64_t tokens_ = 0;
  std::shared_ptr<FarEnd> peer_;

  ControlBlock block_;  // kept across opens, as a driver keeps its settings
  std::uint32_t in_size_ = 0;
  std::uint32_t out_size_ = 0;

  bool dtr_ = false, rts_ = false, break_ = false;               // the program's outputs
  bool cts_ = false, dsr_ = false, dcd_ = false, ring_ = false;  // the far end's outputs

  std::uint32_t mask_ = 0;
  std::uint32_t latched_ = 0;
  std::uint32_t errors_ = 0;
  std::shared_ptr<SimTransfer> wait_;
  std::deque<std::shared_ptr<SimTransfer>> writes_;  // pending, oldest first
  std::deque<std::uint8_t> rx_;                      // the driver's receive queue

  Wire tx_;   // program to far end; `queue` is the driver's transmit queue
  Wire far_;  // far end to program
};

}  // namespace serial
