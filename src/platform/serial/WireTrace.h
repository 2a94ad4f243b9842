// The wire trace: every byte and line change on a port with its time, one line each:
//   [0012.345] tx 0xEE      a byte from the program starts on the wire
//   [0012.365] rx 0x0C      a byte from the far end starts on the wire
//   [0000.000] dtr 1 / rts 0 / brk 1
//   [0000.000] open COM1 / close COM1
// Times are seconds since the runtime started (virtual in virtual time). On a real device, bytes
// are traced when handed to or taken from the driver. Thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rt/Runtime.h"

namespace serial {

class WireTrace {
 public:
  struct Line {
    rt::Micros at;
    std::string text;
    int port = 0;  // the port number, where the device knows it (0: not told)
  };

  WireTrace() = default;
  // Also writes each line to `file` as it comes (not owned; may be null).
  explicit WireTrace(std::FILE* file) : file_(file) {}

  // Lines of `port` written to the file read "[SSSS.SSS] NAME text" (several ports in one
  // file); Lines, Text and Format are not affected. Call before the port's first line.
  void NamePort(int port, std::string name);

  void Add(rt::Micros at, std::string text, int port = 0);
  void Byte(rt::Micros at, bool from_program, std::uint8_t byte, int port = 0);
  std::vector<Line> Lines() const;
  // The lines of one port.
  std::vector<Line> Lines(int port) const;
  // All lines (or one port's) formatted as above, each ending in '\n'.
  std::string Text() const;
  std::string Text(int port) const;
  void Clear();

  static std::string Format(const Line& line);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  std::FILE* file_ = nullptr;
  std::map<int, std::string> names_;
};

}  // namespace serial
