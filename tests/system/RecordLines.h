// SPDX-License-Identifier: GPL-3.0-or-later
// A headless run that keeps a record says so on standard error ("record: ID started", then
// "record: ID"; on the bench each port's lines begin with it: "COM2 record: ID"), among the
// program's own lines there. Tests about those other lines take the record's lines out and
// count them.
#pragma once

#include <sstream>
#include <string>

namespace test {

// `text` without its record lines; `count` becomes how many there were.
inline std::string WithoutRecordLines(const std::string& text, int& count) {
  count = 0;
  std::string kept;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    if (line.rfind("record: ", 0) == 0 ||
        (space != std::string::npos && line.compare(space + 1, 8, "record: ") == 0))
      ++count;
    else
      kept += line + "\n";
  }
  return kept;
}

// How many record lines a headless run of `meters` meters that went to its end writes: none in
// a build without records.
inline int RecordLinesOfARun(int meters = 1) {
#ifdef ZRPOV_WITH_RECORDS
  return 2 * meters;
#else
  (void)meters;
  return 0;
#endif
}

}  // namespace test
