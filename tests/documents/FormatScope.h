// The process-wide number and date formats set for a scope, and the ones before it restored after
// it: tests of one process do not hand their formats on to the next.
#pragma once

#include "platform/format/FormatSettings.h"

namespace test {

class FormatScope {
 public:
  explicit FormatScope(const format::FormatSettings& settings)
      : before_(format::GetFormatSettings()) {
    format::SetFormatSettings(settings);
  }
  ~FormatScope() { format::SetFormatSettings(before_); }
  FormatScope(const FormatScope&) = delete;
  FormatScope& operator=(const FormatScope&) = delete;

 private:
  format::FormatSettings before_;
};

}  // namespace test
