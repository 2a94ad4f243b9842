#include "platform/serial/WireTrace.h"

namespace serial {

std::string WireTrace::Format(const Line& line) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%08.3f] ", static_cast<double>(line.at / 1000) / 1000.0);
  return stamp + line.text;
}

void WireTrace::Add(rt::Micros at, std::string text, int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(Line{at, std::move(text), port});
  if (file_ != nullptr) {
    Line shown = lines_.back();
    if (auto it = names_.find(port); it != names_.end()) shown.text = it->second + " " + shown.text;
    std::fputs((Format(shown) + "\n").c_str(), file_);
    std::fflush(file_);
  }
}

void WireTrace::NamePort(int port, std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  names_[port] = std::move(name);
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
  std::string text;
  for (const Line& l : Lines(port)) text += Format(l) + "\n";
  return text;
}

void WireTrace::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace serial
