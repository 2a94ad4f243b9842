// SPDX-License-Identifier: GPL-3.0-or-later
// The message box and the beep of the window: modal Qt message boxes over the main window and the
// desktop's bell. Main thread only.
#pragma once

#include <functional>

class QWidget;

namespace ui {

// Installs the handlers of Dialogs.h; `parent` gives the window a box is centred on (may return
// null). RemoveQtDialogs restores the recording defaults.
void InstallQtDialogs(std::function<QWidget*()> parent);
void RemoveQtDialogs();

}  // namespace ui
