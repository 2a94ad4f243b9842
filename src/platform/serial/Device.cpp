// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/Device.h"

namespace serial {
namespace {
thread_local std::uint32_t t_last_error = 0;
Backend* g_backend = nullptr;
}  // namespace

std::uint32_t LastError() { return t_last_error; }
void SetLastError(std::uint32_t code) { t_last_error = code; }

void SetBackend(Backend* backend) { g_backend = backend; }

std::unique_ptr<Device> OpenPort(int number) {
  if (g_backend == nullptr) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  return g_backend->Open(number);
}

}  // namespace serial
