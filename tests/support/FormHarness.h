// SPDX-License-Identifier: GPL-3.0-or-later
// A TForm1 on the simulated runtime and the simulated serial device, in a fresh working
// directory of its own (for "COMData"), with the wire trace and a transcript of what the window
// shows. Construct it in the test's main thread.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/rt/SimRuntime.h"
#include "platform/serial/SimLine.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Transcript.h"
#include "shell/window/ZRpovMain.h"
#include "support/ScratchDir.h"
#include "support/WireLines.h"

namespace test {

class FormHarness {
 public:
  explicit FormHarness(rt::SimRuntime::Options options = {}) : sim_(options) {
    serial::SetBackend(&backend_);
    ui::ClearRecorded();
  }
  ~FormHarness() {
    DestroyForm();
    serial::SetBackend(nullptr);
    std::fclose(out_);
    std::free(buffer_);
  }

  // Creates the window (OnCreate runs); `Show` then runs OnShow and OnActivate.
  TForm1& Create() {
    form_ = ui::TComponent::Make<TForm1>(root_.get());
    front_end_.Attach(*form_);
    return *form_;
  }
  TForm1& Show() {
    if (form_ == nullptr) Create();
    front_end_.Show(*form_);
    return *form_;
  }
  void DestroyForm() {
    root_.reset();
    form_ = nullptr;
  }

  TForm1& Form() { return *form_; }
  serial::SimBackend& Backend() { return backend_; }
  serial::WireTrace& Trace() { return trace_; }
  ui::RtLoop& Loop() { return front_end_.Rt(); }
  ui::TranscriptFrontEnd& FrontEnd() { return front_end_; }
  const std::filesystem::path& Dir() const { return dir_.Path(); }

  // A click as the user makes it: through the loop, never nested in a handler; done once the
  // session has carried out what it asked.
  void Click(ui::TControl* control) {
    bool done = false;
    Loop().Post([&] {
      control->Click();
      done = true;
    });
    Loop().RunUntil([&] { return done && form_->SessionIdle(); }, rt::kForever);
  }
  // A click that does not wait for the session (a command given while it is busy).
  void ClickNow(ui::TControl* control) {
    bool done = false;
    Loop().Post([&] {
      control->Click();
      done = true;
    });
    Loop().RunUntil([&] { return done; }, rt::kForever);
  }
  // Closes the window as the user does and runs until it has closed (the meter released).
  void Close() {
    form_->Close();
    Loop().RunUntil([this] { return form_->Closed(); }, rt::kForever);
  }
  void RunFor(rt::Micros duration) { Loop().RunFor(duration); }
  // Runs until the verification run is idle and the session has carried out every command;
  // false if that is still not so after `limit`.
  bool RunUntilIdle(rt::Micros limit) {
    return Loop().RunUntil([this] { return form_->RunIdle() && form_->SessionIdle(); }, limit);
  }

  // The wire as "[SSSS.SSS] tx 0xEE" lines.
  std::vector<std::string> Wire() const { return WireLines(trace_); }
  std::vector<std::string> Bytes(const char* direction = "tx") const {
    return WireBytes(trace_, direction);
  }
  std::string Transcript() {
    std::fflush(out_);
    return std::string(buffer_, size_);
  }

 private:
  ScratchDir dir_;
  rt::SimRuntime sim_;
  serial::WireTrace trace_;
  serial::SimBackend backend_{&trace_};
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* out_ = open_memstream(&buffer_, &size_);
  ui::TranscriptFrontEnd front_end_{
      out_, {{"ListBox1", "log"}, {"ListBox2", "data"}, {"ListBox3", "pulses"}}};
  std::unique_ptr<ui::TComponent> root_ = std::make_unique<ui::TComponent>(nullptr, "root");
  TForm1* form_ = nullptr;
};

}  // namespace test
