// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/store/Process.h"

#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <fstream>
#include <sstream>

namespace records {

namespace {

// Makes a token that names one run of a process and later tells whether that run still goes on;
// small reads of the host name, user and clock stand beside it. ThisProcess joins boot id, pid and
// start time with colons, and ProcessRunning splits at the first two colons and compares with what
// /proc says now. Both use the same helpers, so the parts compare as plain text.
std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return id;
}

// Field 22 of /proc/<pid>/stat; empty when there is no such process. The command name (field 2)
// may hold spaces and parentheses: the fields after it start after its last ')'.
std::string StartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return "";
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The text after ')' begins at field 3, so twenty reads end with field 22.
  for (int n = 3; n <= 22; ++n)
    if (!(fields >> field)) return "";
  return field;
}

}  // namespace

std::string ThisProcess() {
  const long pid = static_cast<long>(::getpid());
  return BootId() + ":" + std::to_string(pid) + ":" + StartTime(pid);
}

bool ProcessRunning(const std::string& token) {
  std::size_t first = token.find(':');
  std::size_t second = token.find(':', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  // Pids and start ticks begin anew at each boot, so they mean nothing under another boot id.
  if (token.substr(0, first) != BootId()) return false;
  long pid = 0;
  try {
    pid = std::stol(token.substr(first + 1, second - first - 1));
  } catch (...) {
    return false;
  }
  const std::string start = StartTime(pid);
  return pid > 0 && !start.empty() && start == token.substr(second + 1);
}

std::string ThisHost() {
  char name[256] = {};
  // The last byte is held back and stays zero, which ends even a name that was cut short.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

Stamp NowStamp() {
  const QDateTime now = QDateTime::currentDateTime();
  return {now.toMSecsSinceEpoch(), now.offsetFromUtc()};
}

std::string ThisUser() {
  const uid_t uid = ::geteuid();
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

}  // namespace records
