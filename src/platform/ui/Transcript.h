// SPDX-License-Identifier: GPL-3.0-or-later
// The headless front end: every visible change of the window becomes one transcript line
//   [SSSS.SSS] KIND: TEXT
// seconds since the runtime started (virtual in virtual time), TEXT exactly as the window shows
// it. Kinds: log / data (a line added to a list, by the list's role), pulses (a list rebuilt:
// "<lines> <selected>"), status, label, color ("CheckBox2 clLime"), enabled ("Button4 1"),
// checked ("COM11 1"), progress ("ProgressBar1 5/22"), caption, message (a message box), help.
// Showing the form first writes the state of every control a technician reads (label, status,
// lists, progress, check boxes with their colours, enabled states, the checks of checkable menu
// items), then what changes as it shows.
// The loop is the runtime's (RtLoop). Main thread only.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/RtLoop.h"
#include "platform/ui/TranscriptWriter.h"

namespace ui {

class TranscriptFrontEnd final : public FrontEnd, private ControlPeer {
 public:
  // `roles` names the kind of line each list box writes ("ListBox1" -> "log"); a list whose
  // role is "pulses" is reported as a whole when it settles. Lines go to `out` (not owned).
  TranscriptFrontEnd(std::FILE* out, std::map<std::string, std::string> roles);
  ~TranscriptFrontEnd() override;

  void Attach(TForm& form) override;
  // Shows the form (OnShow, then OnActivate) and runs the loop until the form closes.
  void Run(TForm& form) override;
  // Shows the form without running the loop (the headless driver runs it).
  void Show(TForm& form);
  MessageLoop& Loop() override { return loop_; }
  RtLoop& Rt() { return loop_; }
  void ShowHelp(const std::string& file, int context) override;

  // Writes one line now (the driver's own lines).
  void Line(const std::string& kind, const std::string& text);
  // Writes a line without a time stamp (the closing result line).
  void Plain(const std::string& text);
  // Reports lists that changed since their last report.
  void Flush();

  // Where the lines go: its write errors, and lines of the driver's own.
  TranscriptWriter& Writer() { return writer_; }
  int WriteError() const { return writer_.WriteError(); }
  void OnWriteError(std::function<void(int)> handler) { writer_.OnWriteError(std::move(handler)); }

 private:
  void Changed(TControl& control, Aspect aspect) override;
  void Repaint(TControl& control) override;
  void AttachTree(TControl& control);
  void Snapshot(TControl& control);
  static std::string Flag(bool on);
  void Write(const std::string& kind, const std::string& text) { writer_.Line("", kind, text); }

  TranscriptWriter writer_;
  std::map<std::string, std::string> roles_;
  std::set<TListBox*> dirty_;
  RtLoop loop_;
};

}  // namespace ui
