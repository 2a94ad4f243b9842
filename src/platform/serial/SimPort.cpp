/*
 * Simulates one serial port as two timed wires, a receive queue, modem lines, latched events and
 * pending transfers, with its state changed under SimLocked. Program data goes from writes_
 * through the transmit queue onto tx_; a callback scheduled for the end of each byte, WireEnded,
 * starts the next one and hands the byte to the peer. far_ works the same way in the other
 * direction and ends in rx_. Transfers finished under the lock are gathered in `finished` and
 * signalled after it is released, and peers are likewise called outside it, so both may call back
 * into the port.
 */
#include "platform/serial/SimPort.h"

#include <algorithm>

namespace serial {
namespace {

// Both queues get this size at each Open, until SetupQueues changes it.
constexpr std::uint32_t kDefaultQueueSize = 4096;
// The errors that raise kEvErr when injected; other flags are only recorded.
constexpr std::uint32_t kLineStatusErrors = kCeFrame | kCeRxParity | kCeOverrun;

// What a driver refuses in a control block; it then keeps the old one.
bool Valid(const ControlBlock& b) {
  if (b.BaudRate == 0 || b.ByteSize < 5 || b.ByteSize > 8) return false;
  if (b.Parity > kSpaceParity || b.StopBits > kTwoStopBits) return false;
  // 5 data bits take 1 or 1.5 stop bits, 6 to 8 take 1 or 2: 8 bits with 1.5 is refused, and so is
  // 5 with 2. ComposeTermios keeps the same rule for a real tty.
  if (b.ByteSize == 5 && b.StopBits == kTwoStopBits) return false;
  if (b.ByteSize > 5 && b.StopBits == kOne5StopBits) return false;
  return b.XonChar != b.XoffChar;
}

// DTR and RTS follow their control mode when it changes: disabled is low, anything else high.
// (Handshake modes would lower them when the receive queue fills; not modelled.)
bool DtrHigh(const ControlBlock& b) {
  return (b.Flags & kDtrControlMask) != 0;
}
bool RtsHigh(const ControlBlock& b) {
  return (b.Flags & kRtsControlMask) != 0;
}

std::string Level(const char* line, bool on) {
  return std::string(line) + (on ? " 1" : " 0");
}

}  // namespace

SimPort::SimPort(int number, WireTrace* trace)
    : number_(number), name_("COM" + std::to_string(number)), trace_(trace) {}

void SimPort::Trace(rt::Micros at, std::string text) {
  if (trace_ != nullptr) trace_->Add(at, std::move(text), number_);
}

// Far-end notices go through the callback context so that a peer is called one call at a time
// in both runtimes, in the order things happened on the line.
void SimPort::Notice(void (*call)(FarEnd&, SimLine&, bool, bool), bool a, bool b) {
  // With no peer at this moment nothing is scheduled, so a peer attached later does not hear of
  // the change.
  if (!peer_) return;
  auto self = shared_from_this();
  rt::Current().ScheduleAt(rt::Now(), [self, call, a, b] {
    // The peer is looked up when the callback runs, so one swapped in meanwhile gets the notice,
    // and after Shutdown nobody does. The shared pointer keeps it alive through the call even if
    // it is replaced during it.
    std::shared_ptr<FarEnd> peer;
    SimLocked([&] {
      if (self->alive_) peer = self->peer_;
    });
    if (peer) call(*peer, *self, a, b);
  });
}

// A low CTS or DSR holds the transmitter only if the block asks for that line's flow control. The
// hold stops new bytes from being accepted or started; a byte on the wire still ends.
bool SimPort::FlowHeld() const {
  return ((block_.Flags & kOutxCtsFlow) != 0 && !cts_) ||
         ((block_.Flags & kOutxDsrFlow) != 0 && !dsr_);
}

// One notice covers both lines. The levels are passed by value, so the peer sees those of this
// change even if the lines move again before the callback runs.
void SimPort::SetLines(bool dtr, bool rts) {
  if (dtr == dtr_ && rts == rts_) return;
  rt::Micros now = rt::Now();
  if (dtr != dtr_) Trace(now, Level("dtr", dtr));
  if (rts != rts_) Trace(now, Level("rts", rts));
  dtr_ = dtr;
  rts_ = rts;
  Notice([](FarEnd& f, SimLine& l, bool d, bool r) { f.LinesChanged(l, d, r); }, dtr, rts);
}

void SimPort::SetBreak(bool on) {
  if (on == break_) return;
  break_ = on;
  Trace(rt::Now(), Level("brk", on));
  Notice([](FarEnd& f, SimLine& l, bool o, bool) { f.BreakChanged(l, o); }, on);
}

// Latches the events the mask asks for and completes a pending wait with all that has gathered.
// Events outside the mask are lost, as are those on a closed port. Clearing latched_ on delivery
// keeps an event from being reported twice: if kEvCts and kEvRxChar were latched before the wait,
// it returns both and the next wait starts from nothing.
void SimPort::Raise(std::uint32_t events, SimTransfers& finished) {
  if (!open_) return;
  latched_ |= events & mask_;
  if (wait_ && latched_ != 0) {
    if (wait_->events != nullptr) *wait_->events = latched_;
    latched_ = 0;
    SimFinish(wait_, true, 0, finished);
    wait_.reset();
  }
}

// Moves pending write data into the transmit queue while it has room and flow control lets
// the driver accept; a write completes once all its bytes are queued.
void SimPort::TakeWrites(SimTransfers& finished) {
  if (FlowHeld()) return;
  while (!writes_.empty()) {
    SimTransfer& w = *writes_.front();
    // SetupQueues can shrink out_size_ below what is queued, and the unsigned difference would
    // then wrap to a huge room; with 4096 queued and a new size of 1024 the room is 0.
    std::size_t room = out_size_ > tx_.queue.size() ? out_size_ - tx_.queue.size() : 0;
    std::size_t n = std::min(room, w.data.size() - w.taken);
    for (std::size_t i = 0; i < n; ++i) tx_.queue.push_back(Item{w.data[w.taken + i], 0});
    w.taken += n;
    w.moved = static_cast<std::uint32_t>(w.taken);
    // The write stays at the front until its last byte is taken, which keeps later writes behind
    // it. An empty write passes here and completes as soon as it is at the front.
    if (w.taken < w.data.size()) return;
    SimFinish(writes_.front(), true, 0, finished);
    writes_.pop_front();
  }
}

// Starts the next program byte if the wire is idle and neither flow control nor the program's
// break holds it. `at` is the line time to start from, and `follows` is true when the byte comes
// straight after the one before. Data is taken in first because the queue may be empty while a
// write is pending. A 5000-byte write into an empty 4096-byte queue thus gets 4096 bytes in, then
// one more as the first byte leaves, and completes after 903 further bytes have started.
void SimPort::PumpTx(rt::Micros at, bool follows, SimTransfers& finished) {
  TakeWrites(finished);
  if (tx_.busy || tx_.queue.empty() || FlowHeld() || break_) return;
  Begin(tx_, at, follows, finished);
  TakeWrites(finished);  // the byte left the queue: room for one more
}

// The far transmitter ignores flow control and the program's break; only its own busy wire delays
// it.
void SimPort::PumpFar(rt::Micros at, bool follows, SimTransfers& finished) {
  if (!far_.busy && !far_.queue.empty()) Begin(far_, at, follows, finished);
}

void SimPort::Begin(Wire& wire, rt::Micros at, bool follows, SimTransfers& finished) {
  bool program = &wire == &tx_;
  wire.current = wire.queue.front();
  wire.queue.pop_front();
  wire.busy = true;
  // Only SendBreak queues an item with a length, so a break is always the far end's here.
  if (wire.current.break_length > 0) {
    wire.end = at + wire.current.break_length;
    wire.train.Reset();
    Trace(at, "far brk 1");
    if (open_) errors_ |= kCeBreak;
    Raise(kEvBreak, finished);
  } else {
    // Cuts the byte to the data bits on the line: at 7 bits the mask is 0x7F and 0xC1 goes out as
    // 0x41. The settings are read as the byte starts, so a new control block does not change the
    // end of a byte already under way.
    wire.current.byte &= static_cast<std::uint8_t>((1u << block_.ByteSize) - 1);
    wire.end = wire.train.Next(at, follows, SimByteTime::Of(block_));
    if (trace_ != nullptr) trace_->Byte(at, program, wire.current.byte, number_);
  }
  // Marks this use of the wire. A callback that still runs after its wire was stopped or restarted
  // carries an old token, and WireEnded drops it.
  std::uint64_t token = ++tokens_;
  wire.token = token;
  auto self = shared_from_this();
  wire.callback = rt::Current().ScheduleAt(
      wire.end, [self, program, token] { self->WireEnded(program, token); });
}

void SimPort::Receive(std::uint8_t byte, SimTransfers& finished) {
  if (!open_ || removed_) return;  // nobody listens: the byte is lost
  // The newest byte is the one dropped; it raises no event, and only the error flag tells of it.
  if (rx_.size() >= in_size_) {
    errors_ |= kCeRxOver;
    return;
  }
  rx_.push_back(byte);
  Raise(byte == block_.EvtChar ? kEvRxChar | kEvRxFlag : kEvRxChar, finished);
}

void SimPort::WireEnded(bool program, std::uint64_t token) {
  SimTransfers finished;
  std::shared_ptr<FarEnd> peer;
  bool arrived = false;
  std::uint8_t byte = 0;
  SimLocked([&] {
    Wire& wire = program ? tx_ : far_;
    if (!alive_ || !wire.busy || wire.token != token) return;
    wire.busy = false;
    // The next byte starts from the planned end, not from the current time, so a callback that
    // runs late does not stretch the byte train.
    rt::Micros at = wire.end;
    if (program) {
      arrived = true;
      byte = wire.current.byte;
      peer = peer_;
      // The next byte is under way before the peer hears of this one, so a slow peer does not open
      // a gap on the line.
      PumpTx(at, true, finished);
      // Empty means nothing on the wire, in the queue or in pending writes; data held back by flow
      // control keeps the event from being raised.
      if (!tx_.busy && tx_.queue.empty() && writes_.empty()) Raise(kEvTxEmpty, finished);
    } else {
      if (wire.current.break_length > 0) {
        Trace(at, "far brk 0");
      } else {
        Receive(wire.current.byte, finished);
      }
      PumpFar(at, true, finished);
    }
  });
  SimSignal(finished);
  if (arrived && peer) peer->ByteArrived(*this, byte);
}

// Fails the pending wait, the pending writes or both, and forgets them so that no later pump
// touches a finished transfer. Bytes already taken into the transmit queue stay there.
void SimPort::AbortTransfers(bool wait, bool writes, SimTransfers& finished, std::uint32_t error) {
  if (wait && wait_) {
    SimFinish(wait_, false, error, finished);
    wait_.reset();
  }
  if (writes) {
    for (auto& w : writes_) SimFinish(w, false, error, finished);
    writes_.clear();
  }
}

// ---- far end ----

void SimPort::Send(std::uint8_t byte) {
  SimTransfers finished;
  SimLocked([&] {
    if (!alive_) return;
    // Queued even while the port is closed, since Receive decides on arrival whether anyone
    // listens. If the wire is busy this pump does nothing, and WireEnded starts the byte in its
    // turn.
    far_.queue.push_back(Item{byte, 0});
    PumpFar(rt::Now(), false, finished);
  });
  SimSignal(finished);
}

void SimPort::SendBreak(rt::Micros duration) {
  // A length above 0 is what tells a break from a byte in the queue, so an item without one would
  // go out as a 0 byte.
  if (duration <= 0) return;
  SimTransfers finished;
  SimLocked([&] {
    if (!alive_) return;
    far_.queue.push_back(Item{0, duration});
    PumpFar(rt::Now(), false, finished);
  });
  SimSignal(finished);
}

// Shared by the four modem lines, with the level named by a member pointer. An unchanged level
// does nothing; a change either way, up or down, raises the event.
void SimPort::SetFarLine(bool SimPort::*line, bool on, const char* name, std::uint32_t event) {
  SimTransfers finished;
  SimLocked([&] {
    if (!alive_ || this->*line == on) return;
    this->*line = on;
    Trace(rt::Now(), Level(name, on));
    Raise(event, finished);
    PumpTx(rt::Now(), false, finished);  // flow control may let the driver send again
  });
  SimSignal(finished);
}

void SimPort::SetCts(bool on) {
  SetFarLine(&SimPort::cts_, on, "cts", kEvCts);
}
void SimPort::SetDsr(bool on) {
  SetFarLine(&SimPort::dsr_, on, "dsr", kEvDsr);
}
void SimPort::SetDcd(bool on) {
  SetFarLine(&SimPort::dcd_, on, "dcd", kEvRlsd);
}
void SimPort::SetRing(bool on) {
  SetFarLine(&SimPort::ring_, on, "ring", kEvRing);
}

void SimPort::InjectLineError(std::uint32_t ce_flags) {
  SimTransfers finished;
  SimLocked([&] {
    if (!alive_ || !open_) return;
    // The flags add up until ClearErrors reads and resets them.
    errors_ |= ce_flags;
    if ((ce_flags & kLineStatusErrors) != 0) Raise(kEvErr, finished);
  });
  SimSignal(finished);
}

bool SimPort::IsOpen() const {
  bool open = false;
  SimLocked([&] { open = open_; });
  return open;
}

bool SimPort::Dtr() const {
  bool on = false;
  SimLocked([&] { on = dtr_; });
  return on;
}

bool SimPort::Rts() const {
  bool on = false;
  SimLocked([&] { on = rts_; });
  return on;
}

ControlBlock SimPort::Settings() const {
  ControlBlock block;
  SimLocked([&] { block = block_; });
  return block;
}

rt::Micros SimPort::ByteTime() const {
  return SimByteTime::Of(Settings()).Of(1);
}

// ---- backend ----

void SimPort::SetPeer(std::shared_ptr<FarEnd> peer) {
  // After Shutdown the swap is skipped, and the new peer is simply destroyed on return.
  SimLocked([&] {
    if (alive_) peer_.swap(peer);
  });
  // The old peer (now in `peer`) goes outside the lock: its destructor may use the runtime.
}

bool SimPort::HasPeer() const {
  return Peer() != nullptr;
}

// The bare pointer is good only until the peer is replaced or the port shut down.
FarEnd* SimPort::Peer() const {
  FarEnd* peer = nullptr;
  SimLocked([&] { peer = peer_.get(); });
  return peer;
}

void SimPort::Unplug() {
  SimTransfers finished;
  SimLocked([&] {
    if (!alive_ || removed_) return;
    removed_ = true;
    Trace(rt::Now(), "unplug " + name_);
    // A closed port only becomes unopenable; bytes still draining from an earlier Close go on. On
    // an open one, open_ stays set, so even after Plug a new Open is refused until the old handle
    // is closed.
    if (!open_) return;
    AbortTransfers(true, true, finished, kErrorDeviceRemoved);
    rx_.clear();
    for (Wire* wire : {&tx_, &far_}) {
      if (wire->busy) rt::Current().Cancel(wire->callback);
      wire->busy = false;
      wire->queue.clear();
    }
    Notice([](FarEnd& f, SimLine& l, bool, bool) { f.Closed(l); });
  });
  SimSignal(finished);
}

void SimPort::Plug() {
  SimLocked([&] {
    if (!removed_) return;
    removed_ = false;
    Trace(rt::Now(), "plug " + name_);
  });
}

void SimPort::SetOpenable(bool openable) {
  SimLocked([&] { openable_ = openable; });
}

void SimPort::Shutdown() {
  SimTransfers finished;
  std::shared_ptr<FarEnd> peer;
  SimLocked([&] {
    if (!alive_) return;
    AbortTransfers(true, true, finished);
    // From here on sends, line changes and scheduled callbacks find the port dead and do nothing.
    // The peer is moved to a local so that its destructor runs outside the lock.
    alive_ = false;
    open_ = false;
    for (Wire* wire : {&tx_, &far_}) {
      if (wire->busy) rt::Current().Cancel(wire->callback);
      wire->busy = false;
      wire->queue.clear();
    }
    peer_.swap(peer);
  });
  SimSignal(finished);
}

// ---- program ----

std::uint64_t SimPort::Open(std::uint32_t* error) {
  // Stays 0 on failure, which is how SimBackend::Open recognises it.
  std::uint64_t gen = 0;
  SimLocked([&] {
    if (!alive_ || !openable_ || removed_) {
      *error = kErrorFileNotFound;
      return;
    }
    if (open_) {
      *error = kErrorAccessDenied;
      return;
    }
    open_ = true;
    gen = ++gen_;
    // The receive side and the event state start afresh, but block_, the modem lines and bytes
    // still in the transmit queue carry over from the previous open.
    in_size_ = out_size_ = kDefaultQueueSize;
    mask_ = latched_ = errors_ = 0;
    rx_.clear();
    Trace(rt::Now(), "open " + name_);
    // Scheduled before SetLines so that the peer hears Opened ahead of the first line change.
    Notice([](FarEnd& f, SimLine& l, bool, bool) { f.Opened(l); });
    SetLines(DtrHigh(block_), RtsHigh(block_));
  });
  return gen;
}

// Pending transfers fail and received bytes are dropped; the bytes the driver has accepted
// still go out, as a driver drains its transmitter before the port is released.
void SimPort::Close(std::uint64_t gen) {
  SimTransfers finished;
  SimLocked([&] {
    if (!Mine(gen)) return;
    AbortTransfers(true, true, finished);
    rx_.clear();
    // Break and lines go down before the Closed notice, the order FarEnd promises its peers.
    // Lifting the break also frees the transmitter, and the pump at the end restarts it, as an
    // idle wire has no callback due to do so.
    SetBreak(false);
    SetLines(false, false);
    Trace(rt::Now(), "close " + name_);
    Notice([](FarEnd& f, SimLine& l, bool, bool) { f.Closed(l); });
    open_ = false;
    PumpTx(rt::Now(), false, finished);
  });
  SimSignal(finished);
}

std::uint32_t SimPort::Check(std::uint64_t gen) const {
  return OnHandle(gen, [] { return 0u; });
}

std::uint32_t SimPort::SetupQueues(std::uint64_t gen, std::uint32_t in_size,
                                   std::uint32_t out_size) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    if (in_size == 0 || out_size == 0) return kErrorInvalidParameter;
    // Only the limits change and queued bytes stay; a larger transmit queue may let a pending
    // write in at once.
    in_size_ = in_size;
    out_size_ = out_size;
    PumpTx(rt::Now(), false, finished);
    return 0;
  });
}

std::uint32_t SimPort::GetControlBlock(std::uint64_t gen, ControlBlock* block) const {
  return OnHandle(gen, [&]() -> std::uint32_t {
    *block = block_;
    return 0;
  });
}

std::uint32_t SimPort::SetControlBlock(std::uint64_t gen, const ControlBlock& block) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    if (!Valid(block)) return kErrorInvalidParameter;
    ControlBlock old = block_;
    block_ = block;
    // A line moves only if its control mode went between low and high. If the program raised RTS
    // with EscapeLine while the mode is disabled, a block that changes just the baud rate leaves
    // RTS high.
    SetLines(DtrHigh(block) != DtrHigh(old) ? DtrHigh(block) : dtr_,
             RtsHigh(block) != RtsHigh(old) ? RtsHigh(block) : rts_);
    PumpTx(rt::Now(), false, finished);  // flow control may have been lifted
    return 0;
  });
}

std::uint32_t SimPort::SetEventMask(std::uint64_t gen, std::uint32_t mask) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    mask_ = mask;
    latched_ &= mask;  // forget only what is no longer asked for
    // Any new mask, even an equal one, ends a pending wait successfully with no events.
    if (wait_) {
      if (wait_->events != nullptr) *wait_->events = 0;
      SimFinish(wait_, true, 0, finished);
      wait_.reset();
    }
    return 0;
  });
}

std::uint32_t SimPort::WaitEvent(std::uint64_t gen, const std::shared_ptr<SimTransfer>& t) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    if (wait_ || mask_ == 0) return kErrorInvalidParameter;  // one wait at a time, for something
    wait_ = t;
    Raise(0, finished);  // completes at once with what is latched
    return 0;
  });
}

std::uint32_t SimPort::Write(std::uint64_t gen, const std::shared_ptr<SimTransfer>& t) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    writes_.push_back(t);
    // A write that fits completes during this pump, before the call returns.
    PumpTx(rt::Now(), false, finished);
    return 0;
  });
}

std::uint32_t SimPort::Read(std::uint64_t gen, std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t* moved) {
  return OnHandle(gen, [&](SimTransfers&) -> std::uint32_t {
    // An empty queue gives 0 bytes and success, and a short one gives what it has.
    std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(rx_.size()));
    std::copy_n(rx_.begin(), n, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + n);
    *moved = n;
    return 0;
  });
}

std::uint32_t SimPort::ClearErrors(std::uint64_t gen, std::uint32_t* errors, ComStat* stat) {
  return OnHandle(gen, [&](SimTransfers&) -> std::uint32_t {
    if (errors != nullptr) *errors = errors_;
    errors_ = 0;
    if (stat != nullptr) {
      // Counts each byte not yet fully sent. Right after the 5000-byte write traced at PumpTx that
      // is 4096 queued, 1 on the wire and 903 not yet taken: 5000 again.
      std::size_t out = tx_.queue.size() + (tx_.busy ? 1 : 0);
      for (const auto& w : writes_) out += w->data.size() - w->taken;
      stat->InQue = static_cast<std::uint32_t>(rx_.size());
      stat->OutQue = static_cast<std::uint32_t>(out);
    }
    return 0;
  });
}

std::uint32_t SimPort::Purge(std::uint64_t gen, std::uint32_t flags) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    // Reads never pend (zero time-outs), so the receive abort has nothing to abort.
    AbortTransfers(false, (flags & kPurgeTxAbort) != 0, finished);
    if ((flags & kPurgeTxClear) != 0) tx_.queue.clear();  // a byte on the wire still ends
    if ((flags & kPurgeRxClear) != 0) rx_.clear();
    // Clearing the queue makes room, so writes that were not aborted move up and go on.
    PumpTx(rt::Now(), false, finished);
    return 0;
  });
}

std::uint32_t SimPort::EscapeLine(std::uint64_t gen, Escape function) {
  return OnHandle(gen, [&](SimTransfers& finished) -> std::uint32_t {
    // Each case passes the other line's present level, so only the one named moves.
    switch (function) {
      case Escape::SetDtr:
        SetLines(true, rts_);
        break;
      case Escape::ClrDtr:
        SetLines(false, rts_);
        break;
      case Escape::SetRts:
        SetLines(dtr_, true);
        break;
      case Escape::ClrRts:
        SetLines(dtr_, false);
        break;
      case Escape::SetBreak:
        SetBreak(true);
        break;
      case Escape::ClrBreak:
        SetBreak(false);
        PumpTx(rt::Now(), false, finished);  // the transmitter was held by the break
        break;
    }
    return 0;
  });
}

std::uint32_t SimPort::ModemStatus(std::uint64_t gen, std::uint32_t* status) const {
  return OnHandle(gen, [&]() -> std::uint32_t {
    *status = (cts_ ? kMsCtsOn : 0) | (dsr_ ? kMsDsrOn : 0) | (ring_ ? kMsRingOn : 0) |
              (dcd_ ? kMsRlsdOn : 0);
    return 0;
  });
}

}  // namespace serial
