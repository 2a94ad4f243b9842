// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/model/LabText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace records {

namespace {

// Decodes the UTF-8 character at `at`; false for a byte sequence that is not UTF-8.
bool Next(const std::string& s, std::size_t& at, std::uint32_t& c) {
  // Needs `at` inside the text. On success `at` moves past the character; on failure it stays, and
  // the caller decides how to go on.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(at);
  int extra = 0;
  std::uint32_t min = 0;
  if (b < 0x80) {
    c = b;
  } else if ((b & 0xE0) == 0xC0) {
    // The lead byte gives the high bits and the number of bytes that follow. "°" is C2 B0: 0xC2 &
    // 0x1F is 2, and 2 << 6 | 0x30 gives 0xB0.
    c = b & 0x1F, extra = 1, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F, extra = 2, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  // A character cut off by the end of the text is refused before its missing bytes are read.
  if (at + static_cast<std::size_t>(extra) >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  // Refuses a character spelt with more bytes than it needs (C0 80 would decode to 0, below the
  // minimum 0x80), values past the end of Unicode, and surrogates.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += static_cast<std::size_t>(extra) + 1;
  return true;
}

// Spaces and marks that show nothing: trimmed at a text's ends.
bool Blank(std::uint32_t c) {
  // Overlaps with Control on purpose of the trim: tabs, line breaks and isolates vanish at the
  // ends but are refused inside a text. The embeddings and overrides 0x202A to 0x202E are not
  // blank, so they are refused at the ends too.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x3000 || c == 0xFEFF;
}

// Control characters, and the direction embeddings, overrides and isolates, which show a text
// in another order than it is stored.
bool Control(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string Number(double v) {
  char text[40];
  // Six significant digits, with an exponent for large values, so even -1e+308 fits the buffer.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::string TrimLabText(const std::string& text) {
  // `first` equal to the size means that nothing has been kept yet; a real start is always
  // smaller.
  std::size_t first = text.size(), last = 0;  // the first and one past the last kept byte
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    std::uint32_t c = 0;
    if (!Next(text, at, c)) {
      c = 0xFFFD;  // not UTF-8: kept, and refused by LabTextAcceptable
      // Steps over a single byte, so that decoding can pick up again at the next valid character.
      at = start + 1;
    }
    if (Blank(c)) continue;
    if (first == text.size()) first = start;
    // Moves only on visible characters, so blanks between them are kept and those after the last
    // are cut: "  AB " gives first 2 and last 4.
    last = at;
  }
  return first == text.size() ? std::string() : text.substr(first, last - first);
}

// The first bad character in the text decides the fault. Length is judged only after the whole
// text was read, so a text both too long and with a control character reports Control. Exactly
// `max_chars` characters pass.
LabTextFault CheckLabText(const std::string& text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++chars) {
    std::uint32_t c = 0;
    if (!Next(text, at, c)) return LabTextFault::NotUtf8;
    if (Control(c)) return LabTextFault::Control;
  }
  return chars > max_chars ? LabTextFault::TooLong : LabTextFault::None;
}

// `error` is a phrase without a subject, for the caller to complete, and is left untouched when
// the text passes.
bool LabTextAcceptable(const std::string& text, std::size_t max_chars, std::string& error) {
  switch (CheckLabText(text, max_chars)) {
    case LabTextFault::None:
      return true;
    case LabTextFault::NotUtf8:
      error = "is not UTF-8 text";
      break;
    case LabTextFault::Control:
      error = "holds a control character";
      break;
    case LabTextFault::TooLong:
      error = "is longer than " + std::to_string(max_chars) + " characters";
      break;
  }
  return false;
}

// Both bounds are excluded; NaN and the infinities are refused, as in the two tests below.
bool TemperatureFits(double celsius) {
  return std::isfinite(celsius) && celsius > -100 && celsius < 100;
}
bool PressureFits(double kpa) {
  return std::isfinite(kpa) && kpa > 0 && kpa <= 200;
}
bool HumidityFits(double percent) {
  return std::isfinite(percent) && percent >= 0 && percent <= 100;
}

// Works on its own copy, so the caller's data stay as they were. Reference means that are blank
// after trimming are dropped, which can shorten the list.
LabData TrimLabData(LabData lab) {
  for (std::string* text : {&lab.organisation, &lab.verifier, &lab.owner, &lab.methodology})
    *text = TrimLabText(*text);
  std::vector<std::string> means;
  for (const std::string& m : lab.means)
    if (std::string t = TrimLabText(m); !t.empty()) means.push_back(std::move(t));
  lab.means = std::move(means);
  return lab;
}

std::string LabDataProblem(const LabData& lab) {
  std::string error;
  // The entries refer to the texts of `lab` without copying them. Their order decides which
  // problem is reported first.
  const struct {
    const char* name;
    const std::string& text;
    std::size_t max;
  } texts[] = {{"organisation", lab.organisation, kMaxOrganisation},
               {"verifier", lab.verifier, kMaxVerifier},
               {"owner", lab.owner, kMaxOwner},
               {"methodology", lab.methodology, kMaxMethodology}};
  for (const auto& t : texts)
    if (!LabTextAcceptable(t.text, t.max, error)) return std::string(t.name) + ": " + error;
  // The count is tested before the lines, so an overlong list is refused without reading its
  // texts.
  if (lab.means.size() > kMaxMeansCount)
    return "means: more than " + std::to_string(kMaxMeansCount) + " reference means";
  for (const std::string& m : lab.means)
    if (!LabTextAcceptable(m, kMaxMeans, error)) return "means: a line " + error;
  const Conditions& c = lab.conditions;
  // A condition not given is no problem here; only a value that is present must lie within its
  // bounds.
  if (c.temperature_c && !TemperatureFits(*c.temperature_c))
    return "temperature: " + Number(*c.temperature_c) + " °C is out of range (-100 to 100)";
  if (c.pressure_kpa && !PressureFits(*c.pressure_kpa))
    return "pressure: " + Number(*c.pressure_kpa) + " kPa is out of range (0 to 200)";
  if (c.humidity_percent && !HumidityFits(*c.humidity_percent))
    return "humidity: " + Number(*c.humidity_percent) + " % is out of range (0 to 100)";
  return "";
}

}  // namespace records
