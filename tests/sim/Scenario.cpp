// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Scenario.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace sim {
namespace {

// splitmix64: small, fast, and the same on every machine.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed) {}
  // Each call moves the state on by one step, so a draw's value depends on how many came before
  // it. Adding, dropping or reordering draws changes the scenario that a seed stands for.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // low..high, both included.
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    // Needs low <= high. Between(1, 100) takes the remainder by 100, 0..99, and adds 1.
    return low + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }
  // Uses up one draw whatever the answer.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  double Real(double low, double high) {
    // The shift keeps 53 bits, as many as a double holds exactly, and the divisor is 2 to the
    // 53rd, so the fraction is at least 0 and below 1.
    return low + (high - low) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
  }
  // An index drawn by weight.
  template <std::size_t N>
  std::size_t Weighted(const int (&weights)[N]) {
    int total = 0;
    for (int w : weights) total += w;
    // Walks the weights until the pick is used up. With {60, 15, 15, 10} a pick of 61 leaves 1
    // after the first and -14 after the second, so index 1 is drawn for 61..75. An entry of weight
    // 0 is never drawn.
    std::int64_t pick = Between(1, total);
    for (std::size_t i = 0; i < N; ++i) {
      pick -= weights[i];
      if (pick <= 0) return i;
    }
    return N - 1;
  }

 private:
  std::uint64_t state_;
};

// A zero offset to a thousandth of a time unit (about 0,39 ps): the transcript shows it exactly.
double Offset(Draw& d, double low, double high) {
  // Rounded before the sign is drawn: 1.23456 becomes 1.235, then plus or minus.
  const double magnitude = std::round(d.Real(low, high) * 1000) / 1000;
  return d.Chance(50) ? magnitude : -magnitude;
}

// Starts from the default profile and changes only what the drawn kind needs, so each meter has
// one kind of trouble, which `kind` names for Text().
MeterPlan DrawMeter(Draw& d, int port) {
  MeterPlan m;
  m.port = port;
  m.profile = meter::DefaultProfile();
  m.profile.seed = d.Between(1, 1000000);
  meter::MeterProfile& p = m.profile;
  enum Kind {
    kHealthy,
    kInside,
    kOutside,
    kBeyondCorrection,
    kNoise,
    kGarbage,
    kStreamStops,
    kSilent,
    kDelayWithin,
    kDelayBeyond,
    kUnplugged,
    kWakesLate,
    kOtherFault,
    kSlowCounter
  };
  // In the order of Kind, one weight for each. They add up to 108, not 100, so a healthy meter
  // comes up 25 times in 108.
  static constexpr int kWeights[] = {25, 10, 10, 5, 8, 5, 8, 4, 5, 5, 8, 5, 7, 3};
  switch (static_cast<Kind>(d.Weighted(kWeights))) {
    case kHealthy:
      m.kind = "healthy";
      break;
    case kInside:
      m.kind = "zero error inside the limits";
      p.zero_offset = Offset(d, 0.001, 2.5);
      break;
    case kOutside:
      m.kind = "zero error outside the limits";
      // The three offset kinds leave gaps between 2.5 and 2.7 and between 120 and 140, so that
      // none of them draws a borderline value.
      p.zero_offset = Offset(d, 2.7, 120);
      break;
    case kBeyondCorrection:
      m.kind = "zero error beyond the correction's range";
      p.zero_offset = Offset(d, 140, 5000);
      break;
    case kNoise:
      m.kind = "noise";
      p.zero_offset = Offset(d, 0, 2);
      p.zero_noise = static_cast<double>(d.Between(1, 400));
      break;
    case kGarbage:
      m.kind = "garbage";
      p.fault = meter::Fault::kGarbage;
      break;
    case kStreamStops:
      m.kind = "stream stops";
      // Starts at 1, because Healthy() reads 0 as a stream that does not stop.
      p.stream_stops_after = static_cast<std::uint64_t>(d.Between(1, 130));
      break;
    case kSilent:
      m.kind = "silent";
      p.fault = meter::Fault::kSilent;
      break;
    case kDelayWithin:
      m.kind = "answers late within the limit";
      // A draw equal to the default delay leaves the meter healthy by Healthy(), whatever its kind
      // says.
      p.answer_delay_ms = static_cast<std::uint32_t>(d.Between(0, 90));
      break;
    case kDelayBeyond:
      m.kind = "answers late beyond the limit";
      if (d.Chance(30))
        p.fault = meter::Fault::kLateAnswer;
      else
        p.answer_delay_ms = static_cast<std::uint32_t>(d.Between(101, 3000));
      break;
    case kUnplugged:
      m.kind = "unplugged";
      m.unplug_at = rt::Ms(d.Between(0, 420000));
      // Counted from the unplugging and at least 1 ms, so the line is back strictly later. In the
      // other 30 % of cases it stays out.
      if (d.Chance(70)) m.plug_at = *m.unplug_at + rt::Ms(d.Between(1, 120000));
      break;
    case kWakesLate:
      m.kind = "wakes late";
      p.sleeps_through = static_cast<std::uint32_t>(d.Between(1, 2));
      break;
    case kOtherFault: {
      static constexpr meter::Fault kOthers[] = {
          meter::Fault::kWrongLinkByte,    meter::Fault::kShortAnswer,
          meter::Fault::kExtraAnswerByte,  meter::Fault::kNoStream,
          meter::Fault::kMisalignedStream, meter::Fault::kWrongEcho};
      // The bounds are the first and last index of kOthers; a fault added there needs a higher
      // upper bound.
      p.fault = kOthers[d.Between(0, 5)];
      m.kind = std::string(meter::FaultName(p.fault));
      break;
    }
    case kSlowCounter:
      m.kind = "counter period";
      p.counter_period = static_cast<double>(d.Between(1, 2000));
      break;
  }
  return m;
}

std::string Seconds(rt::Micros t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(t) / 1e6);
  return text;
}

}  // namespace

// Looks at faults and timing only. A meter with a zero offset, noise or another counter period
// still counts as healthy, so its wire is compared with its run alone.
bool MeterPlan::Healthy() const {
  return profile.fault == meter::Fault::kNone && profile.stream_stops_after == 0 &&
         profile.answer_delay_ms == meter::DefaultProfile().answer_delay_ms &&
         profile.sleeps_through == 0 && !unplug_at;
}

const char* ButtonName(Press::Button button) {
  switch (button) {
    case Press::Button::Verify:
      return "Поверка";
    case Press::Button::Cancel:
      return "Отмена";
    case Press::Button::Correction:
      return "Коррекция";
  }
  return "?";
}

const char* DatabaseFaultName(DatabaseFault::Kind kind) {
  switch (kind) {
    case DatabaseFault::Kind::None:
      return "none";
    case DatabaseFault::Kind::Locked:
      return "locked";
    case DatabaseFault::Kind::Full:
      return "disk full";
    case DatabaseFault::Kind::Away:
      return "database away";
  }
  return "?";
}

// Makes every choice from one Draw in a fixed order. Some draws happen only after others succeed,
// such as the re-measurement after a correction, so changing one chance can shift all that
// follows. A new choice belongs at the end if kept seeds are to keep their scenarios.
Scenario DrawScenario(std::uint64_t seed) {
  Draw d(seed);
  Scenario s;
  s.seed = seed;
  s.classic = d.Chance(35);
  const int meters = s.classic ? 1 : static_cast<int>(d.Between(1, 8));
  for (int port = 1; port <= meters; ++port) s.meters.push_back(DrawMeter(d, port));

  Options& o = s.options;
  o.headless = o.simulate = o.fast = true;
  static constexpr int kStageWeights[] = {60, 15, 15, 10};
  // Out of 100: 60 leave the stages as the options have them, 15 turn off time, 15 turn off zero
  // and 10 turn off both.
  switch (d.Weighted(kStageWeights)) {
    case 0:
      break;
    case 1:
      o.time_stage = false;
      break;
    case 2:
      o.zero_stage = false;
      break;
    default:
      o.zero_stage = o.time_stage = false;
      break;
  }
  o.extended_range = d.Chance(80);
  if (d.Chance(15)) o.cancel_after = static_cast<double>(d.Between(0, 500000)) / 1000;
  o.write_correction = d.Chance(35);
  o.recheck = o.write_correction && d.Chance(50);
  if (d.Chance(20)) o.write_pulse_weight = static_cast<int>(d.Between(0, 5));
  if (d.Chance(30)) o.stage_limit = static_cast<double>(d.Between(60, 900));
  // One in five starts in the day's last ten minutes, 85800..86399. A quarter of the others start
  // at any second, and the rest leave the clock unset.
  if (d.Chance(20))
    o.clock_start = static_cast<int>(d.Between(86400 - 600, 86399));  // just before midnight
  else if (d.Chance(25))
    o.clock_start = static_cast<int>(d.Between(0, 86399));
  if (d.Chance(10)) s.close_at = rt::Ms(d.Between(0, 600000));

  if (d.Chance(40)) {
    // Starts at 1 to pass over None, which is 0; a new kind must raise the upper bound.
    s.database.kind = static_cast<DatabaseFault::Kind>(d.Between(1, 3));
    s.database.from = static_cast<int>(d.Between(1, 2 * meters + 2));
    // One time in five the count stays 0, which means every write from `from` on.
    if (!d.Chance(20))
      s.database.count = static_cast<int>(s.database.kind == DatabaseFault::Kind::Locked
                                              ? d.Between(1, 300)
                                              : d.Between(1, 2 * meters));
  }
  // Drawn last: the seeds kept as tests draw what they drew before presses were drawn.
  if (d.Chance(25))
    for (std::int64_t n = d.Between(1, 3); n > 0; --n)
      s.presses.push_back({rt::Ms(d.Between(0, 600000)),
                           static_cast<Press::Button>(d.Between(0, 2)),
                           static_cast<int>(d.Between(1, meters))});
  return s;
}

// The meter keeps its port number, so the one at index 2 of a bench still runs as COM3 and its
// presses still match. The options, seed and closing time are kept too. `index` must be below the
// number of meters.
Scenario Alone(const Scenario& scenario, std::size_t index) {
  Scenario alone = scenario;
  alone.meters = {scenario.meters[index]};
  alone.database = {};
  std::erase_if(alone.presses,
                [&](const Press& p) { return p.port != scenario.meters[index].port; });
  return alone;
}

// Printed by a replay and also used as part of the key under which runs alone are kept. A new
// field that changes a run must be printed here or added to that key, or different runs would
// share an outcome.
std::string Scenario::Text() const {
  std::ostringstream out;
  out << "seed " << seed << ": " << (classic ? "the window's run" : "the bench") << ", "
      << meters.size() << (meters.size() == 1 ? " meter" : " meters") << "\n";
  for (const MeterPlan& m : meters) {
    out << "  COM" << m.port << ": " << m.kind;
    if (m.profile.zero_offset != 0) out << ", zero_offset=" << m.profile.zero_offset;
    if (m.profile.zero_noise != 0) out << ", zero_noise=" << m.profile.zero_noise;
    if (m.unplug_at) out << ", unplugged at " << Seconds(*m.unplug_at);
    if (m.plug_at) out << ", back at " << Seconds(*m.plug_at);
    out << "\n";
  }
  const Options& o = options;
  out << "  stages: " << (o.zero_stage ? "zero " : "") << (o.time_stage ? "time " : "")
      << (o.extended_range ? "extended range" : "normal range");
  if (o.cancel_after) out << ", cancel after " << *o.cancel_after << " s";
  if (o.write_correction) out << ", correction";
  if (o.recheck) out << " and re-measurement";
  if (o.write_pulse_weight) out << ", pulse weight " << *o.write_pulse_weight;
  out << ", stage limit " << o.stage_limit << " s";
  // An unset clock start is shown as 36000, that is 10:00.
  out << ", clock start " << (o.clock_start ? *o.clock_start : 36000) << " s";
  if (close_at) out << ", closed at " << Seconds(*close_at);
  for (const Press& p : presses)
    out << ", \"" << ButtonName(p.button) << "\" on COM" << p.port << " at " << Seconds(p.at);
  out << "\n  database: " << DatabaseFaultName(database.kind);
  if (database.kind != DatabaseFault::Kind::None)
    out << " from write " << database.from << " for "
        << (database.count == 0 ? std::string("the rest") : std::to_string(database.count));
  out << "\n";
  return out.str();
}

}  // namespace sim
