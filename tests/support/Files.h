// SPDX-License-Identifier: GPL-3.0-or-later
// A file's bytes as a test reads them back.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace test {

// Everything in the file at `path`, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
