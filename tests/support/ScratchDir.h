// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary folder that is the test's working directory while it lives. The programs the test
// runs, in the process or as children, keep their records and settings in it too
// (XDG_DATA_HOME, XDG_CONFIG_HOME), never in the user's. Make it on the test's main thread, with
// no other thread running: it changes the process's working directory and environment.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/TempFolder.h"

namespace test {

class ScratchDir {
 public:
  ScratchDir() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.Path());
    for (auto& [name, folder, old] : variables_) {
      if (const char* v = std::getenv(name)) old = v;
      ::setenv(name, (folder_.Path() / folder).c_str(), 1);
    }
  }
  // Gives back the working directory and the variables as they were; the folder goes.
  ~ScratchDir() {
    for (auto& [name, folder, old] : variables_) {
      if (old)
        ::setenv(name, old->c_str(), 1);
      else
        ::unsetenv(name);
    }
    std::filesystem::current_path(old_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  struct Variable {
    const char* name;
    const char* folder;
    std::optional<std::string> old;
  };
  TempFolder folder_;  // made first, removed last
  std::filesystem::path old_;
  Variable variables_[2] = {{"XDG_DATA_HOME", "data", {}}, {"XDG_CONFIG_HOME", "config", {}}};
};

}  // namespace test
