// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ServiceLink.h"

#include "platform/rt/Runtime.h"

namespace {
constexpr char kReadSettings = static_cast<char>(0x88);
constexpr char kReadCounters = static_cast<char>(0x99);
constexpr char kWrite = static_cast<char>(0xEE);
// The meter ends its service exchange and carries on in the mode of its mode register.
constexpr char kEnd = static_cast<char>(0xFF);

char LowByte(int value) {
  return static_cast<char>(static_cast<unsigned>(value) & 0xFF);
}
}  // namespace

// The pauses are counted from one instant to the next, so that the small lateness of each real
// sleep does not add up over an exchange (the run start's 22 reads are 66 pauses). A wake-up
// starts the count afresh once the port is open; a read or write that follows the previous
// operation at once goes on counting, one that comes later starts afresh. In virtual time every
// pause is exact either way.
void ServiceLink::Begin(bool afresh) {
  const rt::Micros now = rt::Now();
  if (afresh || now - next_ > kFollowsAtOnce) next_ = now;
}

void ServiceLink::Step(std::uint32_t milliseconds) {
  next_ += rt::Ms(milliseconds);
  rt::Current().SleepUntil(next_, "Sleep");
}

void ServiceLink::OpenLink(int port) {
  answered_reads_ = 0;
  port_.SetComNumber(port);
  if (!port_.Open()) port_.SetOpen(true);
  port_.SetDTR(true);
  port_.SetRTS(false);
  Begin(true);
  Step(200);
  port_.SetRTS(true);
  Step(2500);
  port_.SetRTS(false);
  Step(1500);
}

// The meter answers a read with three bytes within 100 ms: the request byte, the address, the
// value. What came by then is judged once the pause is over; bytes of an earlier answer that came
// late were flushed, or fail the echo. The answer buffer starts zeroed, so a meter that sends
// fewer than three bytes reads as 0.
Reading ServiceLink::Read(char request, int address) {
  if (!port_.Open()) return {};
  port_.FlushInBuffer();
  Begin(false);
  Step(20);
  port_.PutChar(request);
  Step(20);
  port_.PutChar(LowByte(address));
  Step(100);
  // The receive thread may not have run since the answer arrived (a loaded machine); what the
  // driver holds counts all the same.
  if (port_.InBuffUsed() < 3) port_.CollectReceived();
  char answer[3] = {0, 0, 0};
  const unsigned long got = port_.GetBlock(answer, 3);
  if (got > 0) ++answered_reads_;
  Reading reading{static_cast<std::uint8_t>(answer[2]), Answer::kWhole};
  if (got < 3)
    reading.answer = Answer::kMissing;
  else if (answer[0] != request || answer[1] != LowByte(address))
    reading.answer = Answer::kGarbled;
  return reading;
}

Reading ServiceLink::ReadSetting(int address) {
  return Read(kReadSettings, address);
}

Reading ServiceLink::ReadCounter(int address) {
  return Read(kReadCounters, address);
}

void ServiceLink::WriteSetting(int address, int value) {
  if (!port_.Open()) return;
  port_.PutChar(kWrite);
  Begin(false);
  Step(50);
  port_.PutChar(LowByte(address));
  Step(50);
  port_.PutChar(LowByte(value));
  Step(200);
}

void ServiceLink::StartStream(int mode) {
  if (!port_.Open()) return;
  WriteSetting(settings::kModeRegister, mode);
  port_.PutChar(kEnd);
}

// The release writes the mode register as WriteSetting does, but waits 500 ms after the value.
void ServiceLink::CloseLink(int port, int release_value) {
  OpenLink(port);
  port_.PutChar(kWrite);
  Step(50);
  port_.PutChar(LowByte(settings::kModeRegister));
  Step(50);
  port_.PutChar(LowByte(release_value));
  Step(500);
  port_.PutChar(kEnd);
  port_.SetOpen(false);
}

DeviceReadout ServiceLink::ReadDeviceRecord(const std::function<void(int)>& step) {
  struct Request {
    bool counter;
    int address;
  };
  static constexpr Request kOrder[kDeviceRecordReads] = {
      {false, settings::kConfigByte},
      {false, settings::kWeightCoefficient},
      {false, settings::kWeightCoefficient + 1},
      {false, settings::kWeightCoefficient + 2},
      {false, settings::kWeightCoefficient + 3},
      {false, settings::kSerialNumber},
      {false, settings::kSerialNumber + 1},
      {false, settings::kSerialNumber + 2},
      {false, settings::kSerialNumber + 3},
      {false, settings::kProductionYear},
      {false, settings::kProductionMonth},
      {false, settings::kProductionDay},
      {false, settings::kLinkCheckByte},
      {true, counters::kVolumeHigh},
      {true, counters::kVolumeLow},
      {true, counters::kVolumeLow + 1},
      {true, counters::kVolumeLow + 2},
      {true, counters::kVolumeLow + 3},
      {true, counters::kOperatingTime},
      {true, counters::kOperatingTime + 1},
      {true, counters::kOperatingTime + 2},
      {false, settings::kPulseWeightIndex},
  };
  DeviceReadout readout;
  for (int k = 0; k < kDeviceRecordReads; ++k) {
    const Reading r =
        kOrder[k].counter ? ReadCounter(kOrder[k].address) : ReadSetting(kOrder[k].address);
    readout.raw[k] = r.value;
    if (readout.answer == Answer::kWhole) readout.answer = r.answer;
    if (step) step(k + 1);
  }
  return readout;
}
