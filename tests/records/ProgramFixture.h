// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov as a process, in a folder of the test's own: the working directory ("COMData"), the
// records ($XDG_DATA_HOME), the settings ($XDG_CONFIG_HOME) and Qt's runtime folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace records_test {

inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    ::mkdir(folder_.File("runtime").c_str(), 0700);
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  // The C locale unless `locale` names another; the time zone UTC.
  std::vector<std::string> Env(const std::string& locale = "C") const {
    return {"XDG_DATA_HOME=" + folder_.File("data"), "XDG_CONFIG_HOME=" + folder_.File("config"),
            "XDG_RUNTIME_DIR=" + folder_.File("runtime"), "LC_ALL=" + locale, "TZ=UTC"};
  }
  // zrpov with `args` (separated by spaces; `extra` holds one that may contain spaces).
  test::ProgramOutcome Zrpov(const std::string& args, const std::string& extra = "",
                             const std::string& locale = "C") {
    std::vector<std::string> argv = {ZRPOV_BINARY};
    for (const std::string& w : Words(args)) argv.push_back(w);
    if (!extra.empty()) argv.push_back(extra);
    test::ProgramOutcome o = test::RunProgram(argv, {.env = Env(locale)});
    EXPECT_TRUE(o.started);
    return o;
  }

  test::TempFolder folder_;
  std::filesystem::path old_;
};

}  // namespace records_test
