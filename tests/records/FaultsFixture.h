// SPDX-License-Identifier: GPL-3.0-or-later
// zrpov as a process whose records meet a fault: another program that holds the SQLite file's
// write lock, and the checks of what `zrpov records list` shows afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/ProgramFixture.h"
#include "support/Child.h"

namespace records_test {

// Another program holds the SQLite file's write lock (records_locker) until Release().
class WriteLock {
 public:
  explicit WriteLock(const std::string& file)
      : locker_({ZRPOV_RECORDS_LOCKER, file}, {.input = true}) {}
  bool Held() { return locker_.AwaitOutputLine("locked", std::chrono::seconds(15)) == "locked"; }
  void Release() {
    locker_.Write("\n");
    locker_.Wait();
  }

 private:
  test::Child locker_;
};

class Faults : public Program {
 protected:
  // "id result" of every line that `zrpov records list` (with `args`) prints, newest first. The
  // same database must pass `zrpov records verify`: whatever the fault did, every record it
  // finished is in the chain, unchanged.
  std::vector<std::string> Listed(const std::string& args = "") {
    test::ProgramOutcome o = Zrpov("records list " + args);
    EXPECT_EQ(o.status, 0) << o.err;
    if (args.find("--serial") == std::string::npos && args.find("--from") == std::string::npos &&
        args.find("--to") == std::string::npos) {
      const test::ProgramOutcome verified = Zrpov("records verify " + args);
      EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    }
    std::vector<std::string> listed;
    for (const std::string& line : Lines(o.out)) {
      if (line.rfind("id\t", 0) == 0) continue;
      listed.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1));
    }
    return listed;
  }
  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(folder_.File("config/zrpov"));
    std::ofstream(folder_.File("config/zrpov/zrpov.conf"), std::ios::binary) << text;
  }
  std::string Database() const { return folder_.File("data/zrpov/records.sqlite"); }
};

}  // namespace records_test
