// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/PcClock.h"

#include <sys/timex.h>

#include "platform/rt/Runtime.h"

namespace rt {

ClockDiscipline PcClockDiscipline() {
  if (const Runtime* runtime = CurrentOrNull(); runtime != nullptr && runtime->Simulated())
    return {true, 0, 0};
  timex t{};  // modes 0: read only, allowed to any user
  const int state = ::ntp_adjtime(&t);
  if (state == -1) return {};
  return {state != TIME_ERROR && (t.status & STA_UNSYNC) == 0,
          static_cast<std::int64_t>(t.esterror), static_cast<std::int64_t>(t.maxerror)};
}

}  // namespace rt
