// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated ZR-100 meter: the far end of a simulated serial line, in place of the meter.
//
// Asleep until woken on the modem lines: with DTR on, RTS raised and lowered again after at
// least 500 ms (the program holds it 2500 ms), DTR staying on throughout. Awake, it is in its
// service exchange:
//   0x88 A    read settings byte A   answer 0x88 A value, starting 10 ms after A arrived
//   0x99 A    read counter byte A    answer 0x99 A value, likewise
//   0xEE A V  write settings byte A  no answer
//   0xFF      end of the exchange: the meter goes on in the mode of its mode register
//             (settings 17): 128 streams zero-time frames, 64 streams time frames, any other
//             value leaves it quiet. Either way it answers nothing more until woken again.
// A stream's first frame leaves 600 ms after the end byte arrived, then one every 1000 ms.
// Zero-time frames (7 bytes) carry the profile's offset in their differences (MeterFrames.h);
// time frames (3 bytes) carry the operating-time counter (counter bytes 164 to 166), which
// steps 2.5 s after the end byte and then every counter period, and keeps its steps.
// On a line without modem lines (a pseudo-terminal) the meter is made with Wake::kOnFirstByte:
// then a byte that arrives while it is not in its service exchange also wakes it, and is taken
// as the first byte of a request.
// Closing the port, DTR off, or a new wake-up ends whatever was going on. Settings writes
// last as long as the object, across opens of the port. The profile's fault, if any, changes
// one of these behaviours (MeterProfile.h).
//
// Everything the meter does later goes through rt::Runtime::ScheduleAt, so it runs on either
// runtime; its callbacks never block.
#pragma once

#include <cstdint>
#include <memory>

#include "meter/MeterProfile.h"
#include "platform/serial/SimLine.h"

namespace meter {

class SimulatedMeter final : public serial::FarEnd {
 public:
  enum class State {
    kAsleep,          // answers nothing, sends nothing
    kService,         // woken: takes requests
    kZeroTimeStream,  // after the end byte with 128 in the mode register
    kTimeStream,      // after the end byte with 64
    kQuiet,           // after the end byte with any other mode
  };

  enum class Wake {
    kOnLines,      // only the DTR/RTS pulse wakes the meter
    kOnFirstByte,  // the pulse, or any byte outside the service exchange
  };

  explicit SimulatedMeter(MeterProfile profile, Wake wake = Wake::kOnLines);
  // Cancels everything the meter has scheduled; a callback already under way finishes first.
  ~SimulatedMeter() override;
  SimulatedMeter(const SimulatedMeter&) = delete;
  SimulatedMeter& operator=(const SimulatedMeter&) = delete;

  // FarEnd: from the runtime's callback context, one at a time. Never block.
  void Closed(serial::SimLine& line) override;
  void ByteArrived(serial::SimLine& line, std::uint8_t byte) override;
  void LinesChanged(serial::SimLine& line, bool dtr, bool rts) override;

  // For tests and diagnostics: any thread; they wait only for a meter callback under way. Counter
  // bytes 164 to 166 take the time stream's steps when the stream ends.
  State CurrentState() const;
  std::uint8_t Setting(int address) const;
  std::uint8_t Counter(int address) const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

// For serial::SimBackend::AttachAll: every port number gets a meter of its own, each with a
// copy of `profile`.
serial::SimBackend::FarEndFactory MeterFactory(
    MeterProfile profile, SimulatedMeter::Wake wake = SimulatedMeter::Wake::kOnLines);

}  // namespace meter
