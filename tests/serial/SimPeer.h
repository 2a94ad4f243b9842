// SPDX-License-Identifier: GPL-3.0-or-later
// A far end for the simulated-device tests: records what the program did on the line, with the
// time it was told, and can answer each byte.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rt/Runtime.h"
#include "platform/serial/SimLine.h"

namespace serial::testing {

class SimPeer : public FarEnd {
 public:
  struct Note {
    rt::Micros at;
    std::string what;
    bool operator==(const Note&) const = default;
  };

  void Opened(SimLine&) override { Add("opened"); }
  void Closed(SimLine&) override { Add("closed"); }
  void ByteArrived(SimLine& line, std::uint8_t byte) override {
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    Add(text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.push_back(byte);
    }
    if (answer_) answer_(line, byte);
  }
  void LinesChanged(SimLine&, bool dtr, bool rts) override {
    Add(std::string("dtr ") + (dtr ? "1" : "0") + " rts " + (rts ? "1" : "0"));
  }
  void BreakChanged(SimLine&, bool on) override { Add(on ? "brk 1" : "brk 0"); }

  // Called from ByteArrived (the callback context).
  void Answer(std::function<void(SimLine&, std::uint8_t)> answer) { answer_ = std::move(answer); }

  std::vector<Note> Notes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }
  std::vector<std::uint8_t> Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  // When each byte arrived.
  std::vector<rt::Micros> ByteTimes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<rt::Micros> times;
    for (const Note& n : notes_)
      if (n.what.rfind("byte", 0) == 0) times.push_back(n.at);
    return times;
  }

 private:
  void Add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(Note{rt::Now(), std::move(what)});
  }

  mutable std::mutex mutex_;
  std::vector<Note> notes_;
  std::vector<std::uint8_t> bytes_;
  std::function<void(SimLine&, std::uint8_t)> answer_;
};

inline void PrintTo(const SimPeer::Note& n, std::ostream* os) {
  *os << n.at << " " << n.what;
}

}  // namespace serial::testing
