// SPDX-License-Identifier: GPL-3.0-or-later
#include "meter/MeterProfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace meter {
namespace {

// Turns profile text into a MeterProfile and explains what is wrong when it cannot. LoadProfile
// reads a bounded regular file and passes its text to ParseProfile, which gives each line to a
// fresh LineParser that writes straight into the one profile being built. The first bad line
// throws a ProfileError that names the line and key, and LoadProfile puts the file name in front.
// One table of faults serves the lookups in both directions and the list of names in the error
// message.
struct FaultEntry {
  Fault fault;
  std::string_view name;
};

// A new Fault needs a row here: without one its name is not accepted in a profile, and FaultName
// gives "none" for it.
constexpr FaultEntry kFaults[] = {
    {Fault::kNone, "none"},
    {Fault::kSilent, "silent"},
    {Fault::kWrongLinkByte, "wrong_link_byte"},
    {Fault::kShortAnswer, "short_answer"},
    {Fault::kExtraAnswerByte, "extra_answer_byte"},
    {Fault::kLateAnswer, "late_answer"},
    {Fault::kNoStream, "no_stream"},
    {Fault::kMisalignedStream, "misaligned_stream"},
    {Fault::kGarbage, "garbage"},
    {Fault::kWrongEcho, "wrong_echo"},
};

// The result is a view into the argument, not a copy. Stripping the carriage return is what lets
// files with CRLF line ends parse.
std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\f\v";
  std::size_t first = s.find_first_not_of(kSpace);
  // Blank text has to leave here, since substr would throw for a start of npos.
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// Decimal with an optional minus sign, or 0x followed by hex digits; nullopt when the text is
// anything else or does not fit.
std::optional<std::int64_t> ParseInteger(std::string_view s) {
  int base = 10;
  bool negative = false;
  // from_chars does not take the 0x prefix itself, so it is removed first. A bare "0x" stays
  // decimal and is refused below, where parsing stops at the x; "-0x10" fails the same way.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // Parsing into an unsigned type makes from_chars refuse a further minus, as in "--5" or "0x-5".
  std::uint64_t magnitude = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // Comparing the end refuses trailing text: "12a" parses as 12 but stops one character early.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Keeps both the cast and the negation below within range; the lowest int64 value is therefore
  // refused too.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

// Covers the full 64-bit range, which a seed may use and ParseInteger cannot hold. A minus sign is
// refused because from_chars does not accept one for an unsigned type.
std::optional<std::uint64_t> ParseUnsigned(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  std::uint64_t value = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A finite decimal number ("-2.5", "1e3"); no infinities, no NaN.
std::optional<double> ParseReal(std::string_view s) {
  double value = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars accepts "inf" and "nan", hence the isfinite test; a number too large for a double,
  // such as "1e999", is caught by ec.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Whether `c` continues a UTF-8 sequence.
bool Continues(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of a printable character at the start of `s`
// (no C0 or C1 control, no DEL, no line or paragraph separator), or 0.
std::size_t PrintableCharacter(std::string_view s) {
  // The text must not be empty; QuoteProfileText calls this only while some is left.
  const auto c = static_cast<unsigned char>(s[0]);
  if (c >= 0x20 && c < 0x7F) return 1;
  std::size_t n = 0;
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 would pass
  // U+10FFFF, so n stays 0 for them, as for controls and stray continuation bytes.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4;
  // The size test also keeps the reads of s[1] and s[2] below inside the text when a sequence is
  // cut off at its end.
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if (!Continues(static_cast<unsigned char>(s[i]))) return 0;
  const auto c1 = static_cast<unsigned char>(s[1]);
  // C1 controls, overlong forms, surrogates, past U+10FFFF; U+2028 and U+2029 break lines in
  // some viewers.
  if (c == 0xC2 && c1 < 0xA0) return 0;
  // The first character that needs three bytes is U+0800, encoded E0 A0 80; a smaller second byte
  // would be an overlong form.
  if (c == 0xE0 && c1 < 0xA0) return 0;
  if (c == 0xED && c1 >= 0xA0) return 0;
  if (c == 0xF0 && c1 < 0x90) return 0;
  if (c == 0xF4 && c1 >= 0x90) return 0;
  if (c == 0xE2 && c1 == 0x80 && (s[2] == '\xA8' || s[2] == '\xA9')) return 0;
  return n;
}

}  // namespace

std::string QuoteProfileText(std::string_view text, std::size_t max_characters) {
  std::string out;
  std::size_t shown = 0;
  while (!text.empty()) {
    // Tested only while text remains, so exactly max_characters characters come out whole and
    // "..." means that something was left out. An escaped byte counts as one character although it
    // prints as four.
    if (shown == max_characters) return out + "...";
    std::size_t n = PrintableCharacter(text);
    if (n == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[0]));
      out += escaped;
      // Only the first byte of a bad sequence is consumed, so decoding resumes at the very next
      // byte: 0xE2 followed by "a" gives \xE2a.
      n = 1;
    } else if (text[0] == '\\') {
      // Doubling keeps a backslash typed in the profile distinct from the start of an escaped
      // byte.
      out += "\\\\";
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
    ++shown;
  }
  return out;
}

namespace {

// "settings[12]" with prefix "settings": the text between the brackets, or nullopt when the key
// is not of that form.
std::optional<std::string_view> Indexed(std::string_view key, std::string_view prefix) {
  // The two extra characters are the brackets. "settings[]" passes with an empty index, which
  // Address then refuses.
  if (key.size() < prefix.size() + 2 || key.substr(0, prefix.size()) != prefix ||
      key[prefix.size()] != '[' || key.back() != ']')
    return std::nullopt;
  // For "settings[12]", 12 characters with a prefix of 8, this takes 12 - 8 - 2 = 2 characters
  // from position 9.
  return key.substr(prefix.size() + 1, key.size() - prefix.size() - 2);
}

// Handles a single line. It keeps a reference to the profile and a view of the key, so both the
// profile and the text must outlive it.
class LineParser {
 public:
  LineParser(MeterProfile& profile, int line_number) : p_(profile), line_(line_number) {}

  void Parse(std::string_view text) {
    // The cut comes before anything else is examined, so no key or value can contain a '#'.
    std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) text = text.substr(0, hash);
    text = Trim(text);
    if (text.empty()) return;
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || Trim(text.substr(0, eq)).empty()) {
      // There is no key to name here, so the error quotes the whole trimmed line.
      key_ = text;
      Fail("expected key=value");
    }
    // Set before any value is examined, because Fail reads key_ for its message.
    key_ = Trim(text.substr(0, eq));
    std::string_view value = Trim(text.substr(eq + 1));

    if (auto index = Indexed(key_, "settings")) {
      // The right side of an assignment is evaluated first, so if both the value and the address
      // are bad, the value is the one reported.
      p_.settings[Address(*index)] = Byte(value);
    } else if (auto index2 = Indexed(key_, "counter")) {
      p_.counters[Address(*index2)] = Byte(value);
    } else if (key_ == "zero_offset") {
      p_.zero_offset = Real(value, -kMaxZeroOffset, kMaxZeroOffset, "-1000000..1000000");
    } else if (key_ == "zero_noise") {
      p_.zero_noise = Real(value, 0, kMaxZeroNoise, "0..1000000");
    } else if (key_ == "counter_period") {
      p_.counter_period = Real(value, kMinCounterPeriod, kMaxCounterPeriod, "0.000001..1000000");
    } else if (key_ == "stream_stops_after") {
      std::optional<std::uint64_t> frames = ParseUnsigned(value);
      if (!frames) Fail("value must be a whole number of frames");
      p_.stream_stops_after = *frames;
    } else if (key_ == "answer_delay_ms") {
      std::optional<std::uint64_t> ms = ParseUnsigned(value);
      // The limit is checked on the 64-bit number, before the cast, so a huge value cannot wrap
      // round into the accepted range.
      if (!ms || *ms > kMaxAnswerDelayMs) Fail("value must be a whole number 0..60000");
      p_.answer_delay_ms = static_cast<std::uint32_t>(*ms);
    } else if (key_ == "sleeps_through") {
      std::optional<std::uint64_t> pulses = ParseUnsigned(value);
      if (!pulses || *pulses > 1000000) Fail("value must be a whole number 0..1000000");
      p_.sleeps_through = static_cast<std::uint32_t>(*pulses);
    } else if (key_ == "seed") {
      std::optional<std::uint64_t> seed = ParseUnsigned(value);
      if (!seed) Fail("value must be a whole number 0..0xFFFFFFFFFFFFFFFF");
      p_.seed = *seed;
    } else if (key_ == "fault") {
      std::optional<Fault> fault = FaultFromName(value);
      if (!fault) {
        std::string names;
        for (const FaultEntry& f : kFaults)
          names += (names.empty() ? "" : ", ") + std::string(f.name);
        Fail("value must be one of " + names);
      }
      p_.fault = *fault;
    } else {
      Fail("unknown key");
    }
  }

 private:
  // Being noreturn, it lets callers dereference their optional right after the check.
  [[noreturn]] void Fail(const std::string& problem) const {
    throw ProfileError("line " + std::to_string(line_) + ": " + QuoteProfileText(key_) + ": " +
                       problem);
  }

  // Trims inside the brackets, so "settings[ 12 ]" is accepted. The range matches the 256-byte
  // arrays that the result indexes.
  std::size_t Address(std::string_view text) const {
    std::optional<std::int64_t> n = ParseInteger(Trim(text));
    if (!n || *n < 0 || *n > 255) Fail("address must be a number 0..255");
    return static_cast<std::size_t>(*n);
  }

  std::uint8_t Byte(std::string_view text) const {
    std::optional<std::int64_t> v = ParseInteger(text);
    if (!v || *v < 0 || *v > 255) Fail("value must be a number 0..255");
    return static_cast<std::uint8_t>(*v);
  }

  // Both bounds are included. The range text is only for the message and must be kept in step with
  // min and max by hand.
  double Real(std::string_view text, double min, double max, const char* range) const {
    std::optional<double> v = ParseReal(text);
    if (!v || *v < min || *v > max) Fail(std::string("value must be a number ") + range);
    return *v;
  }

  MeterProfile& p_;
  int line_;
  std::string_view key_;
};

}  // namespace

std::string_view FaultName(Fault fault) {
  for (const FaultEntry& f : kFaults)
    if (f.fault == fault) return f.name;
  return "none";
}

std::optional<Fault> FaultFromName(std::string_view name) {
  for (const FaultEntry& f : kFaults)
    if (f.name == name) return f.fault;
  return std::nullopt;
}

MeterProfile ParseProfile(std::string_view text) {
  // Editors that save "UTF-8 with BOM" put the mark before the first key.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  MeterProfile profile;
  int line_number = 0;
  // The loop ends when no text is left, so a final newline adds no extra line: "seed=1\n" is one
  // line.
  while (!text.empty() || line_number == 0) {
    ++line_number;
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // An exception from here abandons the local profile, so a caller never receives a partly
    // filled one.
    LineParser(profile, line_number).Parse(line);
  }
  return profile;
}

MeterProfile LoadProfile(const std::string& path) {
  // With the byte length as its limit the quoted path is never shortened, as it cannot have more
  // characters than bytes.
  const std::string name = QuoteProfileText(path, path.size());
  auto refuse = [&name](const std::string& reason) {
    return ProfileError(name + ": cannot read the profile: " + reason);
  };
  // Non-blocking, so that a FIFO with no writer cannot hold the open; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw refuse(std::strerror(errno));
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw refuse(std::strerror(errno));
  // A directory can be opened read-only without an error, so it has to be recognised here.
  if (S_ISDIR(st.st_mode)) throw refuse(std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) throw refuse("not a regular file");
  const auto too_large = [&name] {
    return ProfileError(name + ": the profile is larger than " + std::to_string(kMaxProfileBytes) +
                        " bytes");
  };
  if (st.st_size > static_cast<off_t>(kMaxProfileBytes)) throw too_large();
  // The file may grow while it is read: one byte past the limit is enough to refuse it.
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw refuse(std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxProfileBytes) throw too_large();
  }
  try {
    return ParseProfile(text);
  } catch (const ProfileError& e) {
    throw ProfileError(name + ": " + e.what());
  }
}

MeterProfile DefaultProfile() {
  MeterProfile p;
  auto& s = p.settings;
  s[0] = 0x87;  // DN 50, display, pulse output
  // Weight coefficient 100000, big-endian.
  s[1] = 0x00;
  // 0x000186A0 is 100000.
  s[2] = 0x01;
  s[3] = 0x86;
  s[4] = 0xA0;
  s[10] = kLinkCheckValue;
  s[11] = 0;  // no zero-time correction
  // SimulatedMeter starts a stream only when this byte is 128 or 64, so with 8 the end byte leaves
  // the meter quiet until a write changes the mode.
  s[17] = 8;  // the mode a DN 50 meter with a display is released into
  // Serial number 12345678, big-endian.
  s[24] = 0x00;
  // 0x00BC614E is 12345678.
  s[25] = 0xBC;
  s[26] = 0x61;
  s[27] = 0x4E;
  s[29] = 23;  // 2023
  s[30] = 5;
  s[31] = 17;
  s[35] = 10;  // pulse weight: 10 volume quanta
  auto& c = p.counters;
  // 1234567 volume units, little-endian, no high part.
  c[50] = 0;
  // Lowest byte first: 0x0012D687 is 1234567.
  c[124] = 0x87;
  c[125] = 0xD6;
  c[126] = 0x12;
  c[127] = 0x00;
  // 12345 tenths of an hour, little-endian.
  c[164] = 0x39;
  // 0x003039 is 12345. SimulatedMeter starts the counter of a time stream from these three bytes
  // and stores the advanced value back when the stream stops.
  c[165] = 0x30;
  c[166] = 0x00;
  p.zero_offset = 0;
  p.counter_period = 360;
  return p;
}

}  // namespace meter
