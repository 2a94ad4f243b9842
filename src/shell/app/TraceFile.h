// SPDX-License-Identifier: GPL-3.0-or-later
// The file behind --trace: never one of the program's inputs, never waited for.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class TraceFile {
 public:
  TraceFile() = default;
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Opens `path` for the trace. Refuses it when it is the same file as an input — one of the
  // profiles `profile_paths` (empty ones are skipped; they must have been read already) or
  // "COMData" in the working directory, whether or not that exists yet —, also through links.
  // Opens without blocking (a FIFO with no reader is refused, not waited for) and empties a
  // regular file only once it is known to be none of the inputs. Empty on success; else a
  // one-line message, and nothing has been changed. Main thread, before the run.
  std::string Open(const std::string& path, const std::vector<std::string>& profile_paths);

  // The open file, or null.
  std::FILE* File() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
};
