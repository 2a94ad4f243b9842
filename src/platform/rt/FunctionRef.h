// SPDX-License-Identifier: GPL-3.0-or-later
// A callable lent for the length of one call: the callee may call it until it returns and must
// not keep it. Nothing is copied and nothing allocated, whatever the callable captures (a
// std::function allocates once its captures pass two pointers' worth, and the runtime's waits
// and notifies are made hundreds of thousands of times a run). Empty when default-constructed,
// made from nullptr or from an empty std::function.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace rt {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  FunctionRef() = default;
  FunctionRef(std::nullptr_t) {}

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  FunctionRef(F&& f)
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          return std::invoke(*static_cast<std::remove_reference_t<F>*>(object),
                             std::forward<Args>(args)...);
        }) {
    // An empty std::function (or a null function pointer) lends nothing.
    if constexpr (std::is_constructible_v<bool, F&>)
      if (!static_cast<bool>(f)) call_ = nullptr;
  }

  explicit operator bool() const { return call_ != nullptr; }
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_ = nullptr;
  R (*call_)(void*, Args...) = nullptr;
};

}  // namespace rt
