// SPDX-License-Identifier: GPL-3.0-or-later
// The port choice: the "Порт" menu, PortNumber and its file "COMData" in the working directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "shell/window/ZRpovMain.h"

namespace {

constexpr const char* kPortFile = "COMData";

// One decimal integer as the file holds it: white space, an optional sign, the longest run of
// digits; whatever follows is ignored. Nothing when there is no digit or the number does not fit
// in 32 bits.
std::optional<std::int32_t> ParsePortNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Writes `text` to a new file beside "COMData" (beside its target, when it is a link) and
// renames it over the old one, keeping the old file's permissions. False when any step fails;
// the old file is then untouched and the new one removed.
bool ReplacePortFile(const std::string& text) {
  std::string target = kPortFile;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  struct stat link {};
  if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(target.c_str(), nullptr);
    if (resolved == nullptr) return false;
    target = resolved;
    std::free(resolved);
  }
  static int serial = 0;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = !exists || !S_ISREG(st.st_mode) || ::fchmod(fd, st.st_mode & 07777) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // On the disk before the name moves, so that a power loss cannot leave an empty file either.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

void TForm1::COM11Click(ui::TObject*) {
  SelectPort(1);
}
void TForm1::COM21Click(ui::TObject*) {
  SelectPort(2);
}
void TForm1::COM31Click(ui::TObject*) {
  SelectPort(3);
}
void TForm1::COM41Click(ui::TObject*) {
  SelectPort(4);
}

void TForm1::SelectPort(int n) {
  ui::TMenuItem* items[] = {COM11, COM21, COM31, COM41};
  items[n - 1]->SetChecked(true);
  for (int k = 1; k <= 4; ++k)
    if (k != n) items[k - 1]->SetChecked(false);
  PortNumber = n;
  host_->SetPortNumber(PortNumber);
  SavePortNumber();
}

// Failures are ignored: the choice holds for the running program either way. The file is
// replaced, never rewritten in place, so that a program killed meanwhile leaves either the old
// number or the new one, never an empty file.
void TForm1::SavePortNumber() {
  ReplacePortFile(std::to_string(PortNumber));
}

void TForm1::RestorePort() {
  // Non-blocking, so that a FIFO with no writer cannot hold the window; only a regular file is
  // read. A missing file gives port 1 and is created; any other file without a usable number
  // gives port 1 too and is left as it is.
  const int fd = ::open(kPortFile, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    PortNumber = 1;
    if (errno == ENOENT) SavePortNumber();
  } else {
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      char buffer[256];
      ssize_t n;
      while (text.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    PortNumber = ParsePortNumber(text).value_or(1);
  }
  host_->SetPortNumber(PortNumber);
  ui::TMenuItem* items[] = {COM11, COM21, COM31, COM41};
  for (int k = 1; k <= 4; ++k) items[k - 1]->SetChecked(k == PortNumber);
}
