// SPDX-License-Identifier: GPL-3.0-or-later
// TObject and TComponent: the base of every control and component. A component is owned by its
// owner, which destroys the components it owns in reverse order of creation when it is
// destroyed. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

class TObject {
 public:
  virtual ~TObject() = default;
};

class TComponent : public TObject {
 public:
  // Records `owner` (may be null). Create owned components with Make, which hands them over.
  explicit TComponent(TComponent* owner, std::string name = {});
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  // The owned component of that name, or null.
  TComponent* FindComponent(const std::string& name) const;
  const std::string& Name() const { return name_; }

  // Creates a component owned by `owner`; returns a plain pointer, the owner holds it.
  template <class T, class... Args>
  static T* Make(TComponent* owner, Args&&... args) {
    auto c = std::make_unique<T>(owner, std::forward<Args>(args)...);
    T* raw = c.get();
    owner->owned_.push_back(std::move(c));
    return raw;
  }

 protected:
  // Destroys the owned components now, newest first (a derived destructor that must see them
  // gone before its own members go calls this).
  void DestroyOwned();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

}  // namespace ui
