#include "platform/serial/PosixBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

#include "platform/serial/PosixDevice.h"
#include "platform/serial/PosixErrors.h"
#include "platform/serial/PosixTermios.h"

namespace serial {

std::string PosixBackend::DevicePath(int number) {
  std::string name = "ZRPOV_COM" + std::to_string(number);
  if (const char* mapped = std::getenv(name.c_str())) return mapped;
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::vector<std::string> PosixBackend::EmptyMappings() {
  constexpr std::string_view kPrefix = "ZRPOV_COM";
  std::vector<std::string> names;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    if (entry.substr(0, kPrefix.size()) != kPrefix || entry.back() != '=') continue;
    std::string_view digits = entry.substr(kPrefix.size(), entry.size() - kPrefix.size() - 1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
      names.emplace_back(entry.substr(0, entry.size() - 1));
  }
  return names;
}

namespace {
std::unique_ptr<Device> Refuse(int fd, std::uint32_t error) {
  if (fd >= 0) ::close(fd);
  SetLastError(error);
  return nullptr;
}
}  // namespace

std::unique_ptr<Device> PosixBackend::Open(int number) {
  if (number < 1) return Refuse(-1, kErrorFileNotFound);
  const std::string path = DevicePath(number);
  if (path.empty()) return Refuse(-1, kErrorFileNotFound);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refuse(-1, posix::FromOpenErrno(errno));
  if (!::isatty(fd)) return Refuse(fd, kErrorFileNotFound);
  // TIOCEXCL keeps other opens out, but not root's; the lock keeps out every program that takes
  // it, root included. Taken before the lines are touched: they may be another holder's.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return Refuse(fd, errno == EWOULDBLOCK ? kErrorAccessDenied : kErrorGenFailure);
  ::ioctl(fd, TIOCEXCL);
  // Opening raised DTR and RTS; an RTS pulse can wake the meter. Both go low at once and the
  // program sets its own levels. A pty has no lines to lower.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);
  const posix::SavedTermios original = posix::SaveTermios(fd);
  std::uint32_t error = 0;
  if (!posix::ApplyControlBlock(fd, ControlBlock{}, &error)) {
    ::ioctl(fd, TIOCNXCL);
    return Refuse(fd, error);
  }
  auto device = posix::PosixDevice::Create(fd, "COM" + std::to_string(number), trace_, original);
  if (!device) {
    SetLastError(kErrorGenFailure);
    return nullptr;
  }
  return device;
}

}  // namespace serial
