/*
 * Records timed line events as text, either in a vector or straight to a stream. Byte builds the
 * text for one byte and passes it to Add, which stores or writes it; reading back formats the
 * stored lines with the same Format, so both modes give the same text. One non-recursive mutex
 * guards the lines and the write error, so code that holds it must not call a method that locks it
 * again.
 */
#include "platform/serial/WireTrace.h"

#include <cerrno>

namespace serial {

std::string WireTrace::Format(const Line& line) {
  // Integers only: a floating-point format would take the decimal separator of the locale the
  // window runs under.
  const long long ms = line.at / 1000;
  // A time of 12345678 us becomes 12345 ms and then "[0012.345] "; the microseconds below are cut
  // off, not rounded.
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "[%04lld.%03lld] ", ms / 1000, ms % 1000);
  return stamp + line.text;
}

void WireTrace::Add(rt::Micros at, std::string text, int port) {
  Line line{at, std::move(text), port};
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) {
    lines_.push_back(std::move(line));
    return;
  }
  if (write_error_ != 0) return;
  // Flushed line by line: someone may be watching the file grow.
  const std::string formatted = Format(line) + "\n";
  // Cleared so that an old errno is not taken for this failure; EIO stands in when none is set,
  // because 0 would let later writes go on.
  errno = 0;
  if (std::fputs(formatted.c_str(), file_) == EOF || std::fflush(file_) == EOF)
    write_error_ = errno != 0 ? errno : EIO;
}

void WireTrace::Byte(rt::Micros at, bool from_program, std::uint8_t byte, int port) {
  char text[16];
  std::snprintf(text, sizeof text, "%s 0x%02X", from_program ? "tx" : "rx", byte);
  Add(at, text, port);
}

std::vector<WireTrace::Line> WireTrace::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<WireTrace::Line> WireTrace::Lines(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Line> lines;
  for (const Line& l : lines_)
    if (l.port == port) lines.push_back(l);
  return lines;
}

std::string WireTrace::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const Line& l : lines_) text += Format(l) + "\n";
  return text;
}

std::string WireTrace::Text(int port) const {
  // Takes no lock here: Lines(port) locks for itself and returns a copy.
  std::string text;
  for (const Line& l : Lines(port)) text += Format(l) + "\n";
  return text;
}

int WireTrace::WriteError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return write_error_;
}

void WireTrace::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace serial
