// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar of the window: one QMenu per item with sub-items, one QAction per command item.
// A check mark shows only what the program set: choosing an item never changes it. Main thread
// only. Internal to the Qt front end.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/Forms.h"

class QAction;
class QMenuBar;

namespace ui {

class QtLoop;

// Fills `bar` from `menu`, installs a peer on every item (kept in `peers`), records each item's
// action in `actions` and the item in `attached`.
void BuildMenuBar(TMainMenu& menu, QMenuBar* bar, const TFont& font, QtLoop& loop,
                  std::vector<std::unique_ptr<ControlPeer>>& peers,
                  std::map<const TMenuItem*, QAction*>& actions, std::vector<TControl*>& attached);

}  // namespace ui
