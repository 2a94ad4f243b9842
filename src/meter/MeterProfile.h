// SPDX-License-Identifier: GPL-3.0-or-later
// The profile of a simulated meter: its memory and behaviour, read from a small text format of
// `key=value` lines (`#` starts a comment; blank lines are skipped):
//
//   settings[N]=V      one byte of settings memory; N and V decimal or 0x.., 0..255
//   counter[N]=V       one byte of counter memory
//   zero_offset=U      mean difference of a zero-time frame in time units, -1000000..1000000,
//                      fractional to a millionth
//   zero_noise=U       peak of the uniform noise added to each difference, 0..1000000; the noise
//                      is a whole number of units, so the peak is taken down to one
//   counter_period=S   seconds between steps of the time stream's counter, 0.000001..1000000
//   seed=N             seed of the noise and of the garbage bytes, decimal or 0x..
//   stream_stops_after=N  each stream goes quiet after its first N frames (0: never), as a
//                      meter unplugged in the middle of a stage
//   answer_delay_ms=MS  milliseconds from a request's address byte to its answer, 0..60000
//                      (10 unless set; the late_answer fault takes 150)
//   sleeps_through=N   the meter sleeps through the first N wake-up pulses of each open of
//                      its port, as a meter that wakes late
//   fault=NAME         none | silent | wrong_link_byte | short_answer | extra_answer_byte |
//                      late_answer | no_stream | misaligned_stream | garbage | wrong_echo
//
// A parsed profile starts from an empty meter (see MeterProfile), not from DefaultProfile(); a
// key given twice takes its last value. Pure functions: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace meter {

enum class Fault {
  kNone,
  kSilent,            // never wakes: no answers, no streams
  kWrongLinkByte,     // a settings read of address 10 answers 11
  kShortAnswer,       // answers carry the request byte and the address only
  kExtraAnswerByte,   // answers carry a fourth byte
  kLateAnswer,        // answers start 150 ms after the address byte
  kNoStream,          // the end byte starts no stream
  kMisalignedStream,  // one stray byte goes before a stream's first frame
  kGarbage,           // streams send random bytes in place of frames
  kWrongEcho,         // answers echo the address plus one
};

// The profile's name of a fault ("wrong_link_byte"), and back (nullopt for an unknown name).
std::string_view FaultName(Fault fault);
std::optional<Fault> FaultFromName(std::string_view name);

inline constexpr int kLinkCheckAddress = 10;
inline constexpr std::uint8_t kLinkCheckValue = 12;
inline constexpr double kMaxZeroOffset = 1e6;
inline constexpr double kMaxZeroNoise = 1e6;
inline constexpr double kMinCounterPeriod = 1e-6;
inline constexpr double kMaxCounterPeriod = 1e6;
inline constexpr std::uint32_t kMaxAnswerDelayMs = 60000;

struct MeterProfile {
  // Settings memory (big-endian values); the link-check byte reads 12 unless set.
  std::array<std::uint8_t, 256> settings = [] {
    std::array<std::uint8_t, 256> s{};
    s[kLinkCheckAddress] = kLinkCheckValue;
    return s;
  }();
  // Counter memory (little-endian values).
  std::array<std::uint8_t, 256> counters{};
  double zero_offset = 0;
  double zero_noise = 0;
  double counter_period = 360;
  std::uint64_t seed = 1;
  std::uint64_t stream_stops_after = 0;  // frames per stream; 0: the stream never stops
  std::uint32_t answer_delay_ms = 10;
  std::uint32_t sleeps_through = 0;  // wake-up pulses ignored after each open
  Fault fault = Fault::kNone;
};

// A profile that cannot be used. what() is one line: "line 3: settings[300]: address must be a
// number 0..255", prefixed with the file name by LoadProfile. The key (or the line) at fault is
// quoted as QuoteProfileText gives it.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text of a profile (or its file name) as an error message quotes it: at most `max_characters`
// characters (then "..."), printable UTF-8 as it is, a backslash doubled, every other byte
// (controls, NUL, bytes that are not UTF-8) as \xNN. Never holds a NUL or a line break.
inline constexpr std::size_t kMaxQuotedCharacters = 40;
std::string QuoteProfileText(std::string_view text,
                             std::size_t max_characters = kMaxQuotedCharacters);

// Throws ProfileError at the first bad line. A UTF-8 byte-order mark at the start is skipped.
MeterProfile ParseProfile(std::string_view text);

// The largest profile file LoadProfile reads: 1 MB.
inline constexpr std::size_t kMaxProfileBytes = 1 << 20;

// Reads and parses a profile file: a regular file of at most kMaxProfileBytes. Throws
// ProfileError ("PATH: cannot read the profile: REASON" — "not a regular file" for a FIFO, a
// device or a socket —, "PATH: the profile is larger than 1048576 bytes", or "PATH: " followed
// by the parse error; PATH quoted whole). Never blocks on the open, even on a FIFO.
MeterProfile LoadProfile(const std::string& path);

// A healthy DN 50 meter with a display and a pulse output: serial number 12345678, made on
// 17.05.2023, weight coefficient 100000, 1234567 volume units, 1234.5 operating hours, pulse
// weight index 10, no zero-time offset, a counter period of 360 s.
MeterProfile DefaultProfile();

}  // namespace meter
