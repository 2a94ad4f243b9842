// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Component.h"

namespace ui {

TComponent::TComponent(TComponent* owner, std::string name)
    : owner_(owner), name_(std::move(name)) {}

TComponent::~TComponent() {
  DestroyOwned();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (const auto& c : owned_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// Popping from the back one at a time guarantees newest first, which clear() does not promise. A
// repeated call, as from the base destructor, finds nothing left.
void TComponent::DestroyOwned() {
  while (!owned_.empty()) owned_.pop_back();
}

}  // namespace ui
