// SPDX-License-Identifier: GPL-3.0-or-later
#include <map>
#include <mutex>
#include <vector>

#include "platform/serial/SimDevice.h"
#include "platform/serial/SimLine.h"
#include "platform/serial/SimPort.h"

namespace serial {
namespace {
// The port numbers a program can name, as on the desktop platform: COM1 to COM256.
constexpr int kFirstPort = 1;
constexpr int kLastPort = 256;
}  // namespace

struct SimBackend::Impl {
  struct Entry {
    std::shared_ptr<SimPort> port;
    std::once_flag peer_made;  // the factory's peer, made on first use after AttachAll
  };

  WireTrace* trace = nullptr;
  // Guards the map and the factory; nothing else is called while it is held.
  std::mutex mutex;
  std::map<int, std::unique_ptr<Entry>> ports;
  FarEndFactory factory;

  std::shared_ptr<SimPort> Port(int number) {
    Entry* entry = nullptr;
    FarEndFactory make;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto& slot = ports[number];
      if (!slot) {
        slot = std::make_unique<Entry>();
        slot->port = std::make_shared<SimPort>(number, trace);
      }
      entry = slot.get();
      make = factory;
    }
    if (make) {
      std::call_once(entry->peer_made, [&] {
        if (!entry->port->HasPeer()) entry->port->SetPeer(make(number));
      });
    }
    return entry->port;
  }
};

SimBackend::SimBackend(WireTrace* trace) : impl_(std::make_unique<Impl>()) {
  impl_->trace = trace;
}

SimBackend::~SimBackend() {
  std::vector<std::shared_ptr<SimPort>> ports;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto& [number, entry] : impl_->ports) ports.push_back(entry->port);
  }
  for (auto& port : ports) port->Shutdown();
}

SimLine& SimBackend::Line(int number) {
  return *impl_->Port(number);
}

void SimBackend::Attach(int number, std::unique_ptr<FarEnd> far_end) {
  impl_->Port(number)->SetPeer(std::move(far_end));
}

// Lines already in use get their peer the next time they are asked for.
void SimBackend::AttachAll(FarEndFactory factory) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->factory = std::move(factory);
}

FarEnd* SimBackend::Peer(int number) {
  return impl_->Port(number)->Peer();
}

void SimBackend::SetOpenable(int number, bool openable) {
  impl_->Port(number)->SetOpenable(openable);
}

std::unique_ptr<Device> SimBackend::Open(int number) {
  if (number < kFirstPort || number > kLastPort) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  std::shared_ptr<SimPort> port = impl_->Port(number);
  std::uint32_t error = 0;
  std::uint64_t gen = port->Open(&error);
  if (gen == 0) {
    SetLastError(error);
    return nullptr;
  }
  return std::make_unique<SimDevice>(std::move(port), gen);
}

}  // namespace serial
