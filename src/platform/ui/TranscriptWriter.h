// SPDX-License-Identifier: GPL-3.0-or-later
// Where the headless front ends write: one transcript line at a time,
//   [SSSS.SSS] PREFIXKIND: TEXT
// seconds since the runtime started (virtual in virtual time), PREFIX empty or a port's name and
// a space ("COM2 "), flushed line by line (someone may be watching). A line that cannot be
// written is remembered, never fatal: the lines after it are tried all the same.
// Main thread only.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace ui {

class TranscriptWriter {
 public:
  explicit TranscriptWriter(std::FILE* out) : out_(out) {}

  void Line(const std::string& prefix, const std::string& kind, const std::string& text);
  // A line without a time stamp (the closing result lines).
  void Plain(const std::string& text);

  // The errno of the first line that could not be written (a full disk, a closed pipe); 0
  // while every line went through.
  int WriteError() const { return write_error_; }
  // `handler` hears of the first failed write once, from inside the write (so it must not
  // write lines itself).
  void OnWriteError(std::function<void(int)> handler) { on_write_error_ = std::move(handler); }

 private:
  void CheckWritten();

  std::FILE* out_;
  int write_error_ = 0;
  std::function<void(int)> on_write_error_;
};

}  // namespace ui
