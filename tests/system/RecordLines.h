// A headless run that keeps a record says so on standard error ("record: ID started", then
// "record: ID"), among the program's own lines there. Tests about those other lines take the
// record's lines out and count them.
#pragma once

#include <sstream>
#include <string>

namespace test {

// `text` without its lines that begin with "record: "; `count` becomes how many there were.
inline std::string WithoutRecordLines(const std::string& text, int& count) {
  count = 0;
  std::string kept;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("record: ", 0) == 0)
      ++count;
    else
      kept += line + "\n";
  }
  return kept;
}

// How many record lines a headless run that went to its end writes: none in a build without
// records.
inline int RecordLinesOfARun() {
#ifdef ZRPOV_WITH_RECORDS
  return 2;
#else
  return 0;
#endif
}

}  // namespace test
