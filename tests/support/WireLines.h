// SPDX-License-Identifier: GPL-3.0-or-later
// A wire trace as the tests compare it.
#pragma once

#include <string>
#include <vector>

#include "platform/serial/WireTrace.h"

namespace test {

// Every line as "[SSSS.SSS] tx 0xEE".
inline std::vector<std::string> WireLines(const serial::WireTrace& trace) {
  std::vector<std::string> lines;
  for (const auto& l : trace.Lines()) lines.push_back(serial::WireTrace::Format(l));
  return lines;
}

// Only the bytes of one direction ("tx" or "rx"), without their times.
inline std::vector<std::string> WireBytes(const serial::WireTrace& trace, const char* direction) {
  std::vector<std::string> bytes;
  for (const auto& l : trace.Lines())
    if (l.text.rfind(direction, 0) == 0) bytes.push_back(l.text.substr(3));
  return bytes;
}

}  // namespace test
