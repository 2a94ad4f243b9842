// SPDX-License-Identifier: GPL-3.0-or-later
// Where the help file lies: one absolute path fixed when the program is built (the build tree's
// copy, or the installed one for packages). It does not follow the executable or the working
// directory.
#pragma once

inline constexpr const char* HelpFilePath = ZRPOV_HELP_FILE_PATH;
