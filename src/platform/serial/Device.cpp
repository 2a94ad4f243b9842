// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/Device.h"

#include "platform/rt/Runtime.h"

namespace serial {
namespace {
Backend* g_backend = nullptr;
}  // namespace

// Per thread, and per simulated thread in virtual time.
std::uint32_t LastError() {
  return rt::ThisThread().last_error;
}
void SetLastError(std::uint32_t code) {
  rt::ThisThread().last_error = code;
}

void SetBackend(Backend* backend) {
  g_backend = backend;
}

std::unique_ptr<Device> OpenPort(int number) {
  if (g_backend == nullptr) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  return g_backend->Open(number);
}

}  // namespace serial
