// SPDX-License-Identifier: GPL-3.0-or-later
#include "meter/SimulatedMeter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "meter/MeterFrames.h"
#include "platform/rt/Runtime.h"

namespace meter {
namespace {

constexpr std::uint8_t kReadSettings = 0x88;
constexpr std::uint8_t kReadCounters = 0x99;
constexpr std::uint8_t kWrite = 0xEE;
constexpr std::uint8_t kEnd = 0xFF;

constexpr int kModeRegister = 17;
constexpr std::uint8_t kModeZeroTime = 128;
constexpr std::uint8_t kModeTime = 64;
constexpr std::size_t kOperatingTime = 164;  // counter bytes 164 to 166, little-endian

constexpr std::uint8_t kWrongLinkByte = 11;
constexpr std::uint8_t kExtraAnswerByte = 0x00;
constexpr std::uint8_t kStrayByte = 0x00;

// An RTS pulse shorter than this is not a wake-up. The program holds RTS for 2500 ms; an open
// that re-applies old line levels makes a glitch of no length at all.
constexpr rt::Micros kWakePulse = rt::Ms(500);
constexpr rt::Micros kLateAnswerDelay = rt::Ms(150);
constexpr rt::Micros kFirstFrame = rt::Ms(600);
constexpr rt::Micros kFramePeriod = rt::Ms(1000);

}  // namespace

// The meter's state, shared with its scheduled callbacks so that one still queued after the
// meter has gone finds `gone` and does nothing.
//
// Every entry holds a Guard for its whole work, sends and scheduling included. In real time the
// runtime runs callbacks on its timer thread without any lock, so the Guard's mutex is what
// keeps the inspection calls and the destructor from running beside a callback (the destructor
// thereby waits for one that is sending, whose line may go right after the meter). In virtual
// time the baton already lets one caller in at a time, and callbacks run under the runtime
// lock: a lock of our own held across a send would take the runtime lock inside it, the reverse
// of the order in which the callbacks take ours, so the Guard takes none.
struct SimulatedMeter::Core : std::enable_shared_from_this<Core> {
  enum class Expect { kRequest, kReadAddress, kWriteAddress, kWriteValue };

  class Guard {
   public:
    explicit Guard(const Core& core) : lock_(core.mutex, std::defer_lock) {
      if (!rt::Current().Simulated()) lock_.lock();
    }

   private:
    std::unique_lock<std::mutex> lock_;
  };

  Core(MeterProfile p, Wake w) : profile(std::move(p)), wake(w), random(profile.seed) {}

  mutable std::mutex mutex;
  bool gone = false;
  MeterProfile profile;  // the memory lives here
  const Wake wake;
  serial::SimLine* line = nullptr;

  State state = State::kAsleep;
  bool dtr = false, rts = false;
  std::optional<rt::Micros> rts_raised;  // with DTR on: a wake-up pulse may be under way
  std::uint32_t pulses_slept = 0;        // since the port was last closed

  Expect expect = Expect::kRequest;
  std::uint8_t request = 0;
  std::uint8_t write_address = 0;

  rt::Micros stream_start = 0;  // the end byte's arrival
  std::int64_t frames = 0;      // frames sent since then
  Random random;
  std::uint32_t counter_base = 0;

  std::uint64_t next_key = 0;
  std::map<std::uint64_t, std::pair<rt::CallbackId, std::function<void()>>> scheduled;

  void Schedule(rt::Micros at, std::function<void()> fn) {
    std::uint64_t key = ++next_key;
    auto self = shared_from_this();
    rt::CallbackId id = rt::Current().ScheduleAt(at, [self, key] { self->Run(key); });
    scheduled.emplace(key, std::make_pair(id, std::move(fn)));
  }

  void Run(std::uint64_t key) {
    Guard guard(*this);
    auto it = scheduled.find(key);
    if (gone || it == scheduled.end()) return;  // cancelled while already due
    std::function<void()> fn = std::move(it->second.second);
    scheduled.erase(it);
    fn();
  }

  void CancelAll() {
    for (auto& [key, entry] : scheduled) rt::Current().Cancel(entry.first);
    scheduled.clear();
  }

  void Send(const std::vector<std::uint8_t>& bytes) {
    if (line != nullptr) line->Send(bytes);
  }

  std::uint32_t StoredCounter() const {
    const auto& c = profile.counters;
    return c[kOperatingTime] | c[kOperatingTime + 1] << 8 | c[kOperatingTime + 2] << 16;
  }

  rt::Micros CounterPeriod() const {
    return std::max<rt::Micros>(1, std::llround(profile.counter_period * 1e6));
  }

  std::uint32_t CounterNow(rt::Micros now) const {
    auto steps = static_cast<std::uint32_t>(CounterSteps(now - stream_start, CounterPeriod()));
    return (counter_base + steps) & 0xFFFFFF;
  }

  // Ends the service exchange or a stream; the operating-time counter keeps its steps.
  void Stop(State next) {
    if (state == State::kTimeStream) {
      std::vector<std::uint8_t> kept = TimeFrame(CounterNow(rt::Now()));
      for (std::size_t i = 0; i < kept.size(); ++i) profile.counters[kOperatingTime + i] = kept[i];
    }
    CancelAll();
    state = next;
    expect = Expect::kRequest;
  }

  void WakeUp() {
    if (profile.fault == Fault::kSilent) return;
    if (pulses_slept < profile.sleeps_through) {
      ++pulses_slept;
      return;
    }
    Stop(State::kService);
  }

  void LinesChanged(bool new_dtr, bool new_rts) {
    bool rts_rose = new_rts && !rts;
    bool rts_fell = !new_rts && rts;
    dtr = new_dtr;
    rts = new_rts;
    if (!dtr) {
      rts_raised.reset();
      Stop(State::kAsleep);
      return;
    }
    rt::Micros now = rt::Now();
    if (rts_rose) {
      rts_raised = now;
    } else if (rts_fell) {
      if (rts_raised && now - *rts_raised >= kWakePulse) WakeUp();
      rts_raised.reset();
    }
  }

  void Take(std::uint8_t byte) {
    if (state != State::kService && wake == Wake::kOnFirstByte) WakeUp();
    if (state != State::kService) return;
    switch (expect) {
      case Expect::kRequest:
        if (byte == kReadSettings || byte == kReadCounters) {
          request = byte;
          expect = Expect::kReadAddress;
        } else if (byte == kWrite) {
          expect = Expect::kWriteAddress;
        } else if (byte == kEnd) {
          EndExchange();
        }
        // Anything else is not a request: the meter waits for one.
        break;
      case Expect::kReadAddress:
        Answer(request, byte);
        expect = Expect::kRequest;
        break;
      case Expect::kWriteAddress:
        write_address = byte;
        expect = Expect::kWriteValue;
        break;
      case Expect::kWriteValue:
        profile.settings[write_address] = byte;
        expect = Expect::kRequest;
        break;
    }
  }

  void Answer(std::uint8_t req, std::uint8_t address) {
    std::uint8_t value =
        req == kReadSettings ? profile.settings[address] : profile.counters[address];
    if (profile.fault == Fault::kWrongLinkByte && req == kReadSettings &&
        address == kLinkCheckAddress)
      value = kWrongLinkByte;
    std::vector<std::uint8_t> answer{req, address, value};
    if (profile.fault == Fault::kWrongEcho) answer[1] = static_cast<std::uint8_t>(address + 1);
    if (profile.fault == Fault::kShortAnswer) answer.pop_back();
    if (profile.fault == Fault::kExtraAnswerByte) answer.push_back(kExtraAnswerByte);
    rt::Micros delay = profile.fault == Fault::kLateAnswer ? kLateAnswerDelay
                                                            : rt::Ms(profile.answer_delay_ms);
    Schedule(rt::Now() + delay, [this, answer] { Send(answer); });
  }

  void EndExchange() {
    std::uint8_t mode = profile.settings[kModeRegister];
    State next = mode == kModeZeroTime ? State::kZeroTimeStream
                 : mode == kModeTime   ? State::kTimeStream
                                       : State::kQuiet;
    Stop(next);
    stream_start = rt::Now();
    frames = 0;
    random = Random(profile.seed);  // every stream of a profile is the same
    counter_base = StoredCounter();
    if (next != State::kQuiet && profile.fault != Fault::kNoStream)
      Schedule(stream_start + kFirstFrame, [this] { SendFrame(); });
  }

  // Frame k leaves at 600 ms + (k - 1) s after the end byte, by the clock, not by the previous
  // frame, so a late callback in real time does not shift the ones after it.
  void SendFrame() {
    rt::Micros at = stream_start + kFirstFrame + frames * kFramePeriod;
    if (profile.stream_stops_after > 0 &&
        static_cast<std::uint64_t>(frames) >= profile.stream_stops_after)
      return;  // gone quiet
    std::int64_t k = ++frames;
    std::vector<std::uint8_t> bytes;
    if (state == State::kZeroTimeStream) {
      bytes =
          ZeroTimeFrame(k, ZeroTimeDifference(OffsetMillionths(profile.zero_offset), k) + Noise());
    } else {
      bytes = TimeFrame(CounterNow(at));
    }
    if (profile.fault == Fault::kGarbage) {
      for (std::uint8_t& b : bytes) b = random.Byte();
    }
    if (profile.fault == Fault::kMisalignedStream && k == 1)
      bytes.insert(bytes.begin(), kStrayByte);
    Send(bytes);
    Schedule(at + kFramePeriod, [this] { SendFrame(); });
  }

  std::int64_t Noise() {
    auto peak = static_cast<std::int64_t>(std::floor(profile.zero_noise));
    return peak > 0 ? random.Between(-peak, peak) : 0;
  }
};

SimulatedMeter::SimulatedMeter(MeterProfile profile, Wake wake)
    : core_(std::make_shared<Core>(std::move(profile), wake)) {}

SimulatedMeter::~SimulatedMeter() {
  Core::Guard guard(*core_);
  core_->gone = true;
  core_->CancelAll();
}

void SimulatedMeter::Closed(serial::SimLine& line) {
  Core::Guard guard(*core_);
  core_->line = &line;
  core_->dtr = core_->rts = false;
  core_->rts_raised.reset();
  core_->pulses_slept = 0;
  core_->Stop(State::kAsleep);
}

void SimulatedMeter::ByteArrived(serial::SimLine& line, std::uint8_t byte) {
  Core::Guard guard(*core_);
  core_->line = &line;
  core_->Take(byte);
}

void SimulatedMeter::LinesChanged(serial::SimLine& line, bool dtr, bool rts) {
  Core::Guard guard(*core_);
  core_->line = &line;
  core_->LinesChanged(dtr, rts);
}

SimulatedMeter::State SimulatedMeter::CurrentState() const {
  Core::Guard guard(*core_);
  return core_->state;
}

std::uint8_t SimulatedMeter::Setting(int address) const {
  Core::Guard guard(*core_);
  return core_->profile.settings[static_cast<std::uint8_t>(address)];
}

std::uint8_t SimulatedMeter::Counter(int address) const {
  Core::Guard guard(*core_);
  return core_->profile.counters[static_cast<std::uint8_t>(address)];
}

serial::SimBackend::FarEndFactory MeterFactory(MeterProfile profile, SimulatedMeter::Wake wake) {
  return [profile = std::move(profile), wake](int) -> std::unique_ptr<serial::FarEnd> {
    return std::make_unique<SimulatedMeter>(profile, wake);
  };
}

}  // namespace meter
