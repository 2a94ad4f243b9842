// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/TranscriptWriter.h"

#include <cerrno>

#include "platform/rt/Runtime.h"

namespace ui {

void TranscriptWriter::Line(const std::string& prefix, const std::string& kind,
                            const std::string& text) {
  const long long ms = rt::Now() / 1000;
  errno = 0;
  std::fprintf(out_, "[%04lld.%03lld] %s%s: %s\n", ms / 1000, ms % 1000, prefix.c_str(),
               kind.c_str(), text.c_str());
  CheckWritten();
}

void TranscriptWriter::Plain(const std::string& text) {
  errno = 0;
  std::fprintf(out_, "%s\n", text.c_str());
  CheckWritten();
}

void TranscriptWriter::CheckWritten() {
  if (std::fflush(out_) != EOF && std::ferror(out_) == 0) return;
  const int error = errno != 0 ? errno : EIO;
  // A stream in error stays so; later lines are tried again all the same.
  std::clearerr(out_);
  if (write_error_ != 0) return;
  write_error_ = error;
  if (on_write_error_) on_write_error_(error);
}

}  // namespace ui
