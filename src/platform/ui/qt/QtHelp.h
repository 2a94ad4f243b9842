// SPDX-License-Identifier: GPL-3.0-or-later
// Our stand-in for the external help viewer: an independent window that shows one topic of an
// HTML help file. The topic of context number N starts at the anchor "context-N" of the file
// (<a name="context-N"></a>); an unknown context shows the file from its beginning. A file that
// is missing or cannot be read is reported in the window itself, and the program goes on.
// Main thread only.
#pragma once

#include <memory>
#include <string>

class QTextBrowser;

namespace ui {

class QtHelpWindow {
 public:
  QtHelpWindow();
  ~QtHelpWindow();
  QtHelpWindow(const QtHelpWindow&) = delete;
  QtHelpWindow& operator=(const QtHelpWindow&) = delete;

  // Loads `file` afresh, scrolls to the topic of `context`, and shows and raises the window.
  void Show(const std::string& file, int context);
  QTextBrowser* Browser() const { return browser_.get(); }

 private:
  std::unique_ptr<QTextBrowser> browser_;
};

}  // namespace ui
