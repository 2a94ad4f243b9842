// The wire trace: every byte and line change on a port with its time, one line each:
//   [0012.345] tx 0xEE      a byte from the program starts on the wire
//   [0012.365] rx 0x0C      a byte from the far end starts on the wire
//   [0000.000] dtr 1 / rts 0 / brk 1
//   [0000.000] open COM1 / close COM1
// Times are seconds since the runtime started (virtual in virtual time), with a dot in every
// locale. On a real device, bytes are traced when handed to or taken from the driver.
// Thread-safe.
//
// Two modes: kept in memory (for tests, which read Lines() and Text()), or written to a file as
// the lines come, keeping none of them, so that a run of any length needs the same memory.
#pragma once

#include <cstdint>
#include <cstdio>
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

  // Keeps every line in memory.
  WireTrace() = default;
  // Writes each line to `file` (not owned) as it comes and flushes it, keeping none. After the
  // first write that fails, nothing more is written (the trace has a gap from there on) and
  // WriteError() tells the error. Add blocks while the file does (a pipe that is not read).
  explicit WireTrace(std::FILE* file) : file_(file) {}

  void Add(rt::Micros at, std::string text, int port = 0);
  void Byte(rt::Micros at, bool from_program, std::uint8_t byte, int port = 0);
  // The kept lines, all or one port's; none when writing to a file.
  std::vector<Line> Lines() const;
  std::vector<Line> Lines(int port) const;
  // The kept lines (all or one port's) formatted as above, each ending in '\n'.
  std::string Text() const;
  std::string Text(int port) const;
  void Clear();
  // The errno of the first write to the file that failed; 0 while every write went through.
  int WriteError() const;

  static std::string Format(const Line& line);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  std::FILE* file_ = nullptr;
  int write_error_ = 0;
};

}  // namespace serial
