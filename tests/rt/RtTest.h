// SPDX-License-Identifier: GPL-3.0-or-later
// What the runtime's tests share: the simulated runtime's two hand-overs as a test parameter (a
// suite derived from OnBothHandovers and instantiated with ZRPOV_ON_BOTH_HANDOVERS runs each
// case on fibers and on threads), and a thread that runs a lambda.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/rt/SimRuntime.h"
#include "platform/rt/Thread.h"

namespace test {

// A thread running a lambda; destroyed after it has ended.
class FnThread : public rt::TThread {
 public:
  FnThread(std::string name, std::function<void(FnThread&)> body)
      : TThread(std::move(name)), body_(std::move(body)) {}
  ~FnThread() override { WaitFor(); }
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(FnThread&)> body_;
};

inline std::unique_ptr<FnThread> Start(std::string name, std::function<void(FnThread&)> body) {
  return rt::TThread::Create<FnThread>(std::move(name), std::move(body));
}

using Handover = rt::SimRuntime::Handover;

inline std::string HandoverName(Handover h) {
  return h == Handover::Fibers ? "Fibers" : "Threads";
}

inline rt::SimRuntime::Options WithHandover(Handover h) {
  rt::SimRuntime::Options o;
  o.handover = h;
  return o;
}

class OnBothHandovers : public ::testing::TestWithParam<Handover> {
 protected:
  rt::SimRuntime::Options Options() const { return WithHandover(GetParam()); }
};

}  // namespace test

namespace rt {
inline void PrintTo(SimRuntime::Handover h, std::ostream* os) {
  *os << test::HandoverName(h);
}
}  // namespace rt

#define ZRPOV_ON_BOTH_HANDOVERS(suite)                                                         \
  INSTANTIATE_TEST_SUITE_P(Handover, suite,                                                    \
                           ::testing::Values(test::Handover::Fibers, test::Handover::Threads), \
                           [](const auto& p) { return test::HandoverName(p.param); })
