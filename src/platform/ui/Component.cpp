#include "platform/ui/Component.h"

namespace ui {

TComponent::TComponent(TComponent* owner, std::string name)
    : owner_(owner), name_(std::move(name)) {}

TComponent::~TComponent() {
  DestroyOwned();
}

void TComponent::DestroyOwned() {
  while (!owned_.empty()) owned_.pop_back();
}

}  // namespace ui
