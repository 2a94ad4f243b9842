// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rt/Fiber.h"

#include <cxxabi.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#define ZRPOV_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define ZRPOV_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZRPOV_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define ZRPOV_TSAN 1
#endif
#endif

#ifdef ZRPOV_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef ZRPOV_TSAN
#include <sanitizer/tsan_interface.h>
#endif

// ZRPOV_FIBER_UCONTEXT switches with swapcontext instead (a system call per switch, for its
// signal mask); other machines than x86-64 always do.
#if defined(__x86_64__) && !defined(ZRPOV_FIBER_UCONTEXT)
#define ZRPOV_FIBER_X86_64 1
#else
#include <ucontext.h>
#endif

namespace rt {

#ifdef ZRPOV_FIBER_X86_64
// zrpov_fiber_switch(void** save_sp, void* load_sp): pushes what the x86-64 System V ABI says a
// called function must preserve (rbx, rbp, r12 to r15, the SSE and x87 control words) on the
// running stack, stores the stack pointer in *save_sp, loads load_sp and pops the same from
// there. Every other register the caller already expects to be clobbered by a call.
//
// zrpov_fiber_start: where a new stack "returns" to at its first switch (see the Fiber
// constructor): calls r13 (Fiber::Start) with r12 (the fiber). The return address is undefined
// in its call frame, so a debugger's backtrace ends there.
extern "C" void zrpov_fiber_switch(void** save_sp, void* load_sp);
extern "C" void zrpov_fiber_start();
asm(R"(
  .pushsection .text
  .globl zrpov_fiber_switch
  .hidden zrpov_fiber_switch
  .type zrpov_fiber_switch, @function
zrpov_fiber_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size zrpov_fiber_switch, .-zrpov_fiber_switch

  .globl zrpov_fiber_start
  .hidden zrpov_fiber_start
  .type zrpov_fiber_start, @function
zrpov_fiber_start:
  .cfi_startproc
  .cfi_undefined rip
  movq %r12, %rdi
  callq *%r13
  ud2
  .cfi_endproc
  .size zrpov_fiber_start, .-zrpov_fiber_start
  .popsection
)");
#else
namespace {
thread_local Fiber* t_starting = nullptr;  // for Start, which makecontext cannot pass a pointer
}  // namespace
#endif

namespace {
// The state that libstdc++ and libc++abi keep per thread for exception handling, which begins
// with the two words that Fiber::EhGlobals copies.
void* EhGlobalsOfThisThread() {
  return abi::__cxa_get_globals();
}

std::size_t PageBytes() {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}
}  // namespace

Fiber::Fiber() {
#ifdef ZRPOV_ASAN
  // ASan needs the bounds of the stack that it is switching to.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* bottom = nullptr;
    pthread_attr_getstack(&attr, &bottom, &stack_bytes_);
    stack_bottom_ = bottom;
    pthread_attr_destroy(&attr);
  }
#endif
#ifdef ZRPOV_TSAN
  tsan_fiber_ = __tsan_get_current_fiber();
#endif
#ifndef ZRPOV_FIBER_X86_64
  sp_ = new ucontext_t{};
#endif
}

Fiber::Fiber(std::size_t stack_bytes, Entry entry, void* arg, FiberStackPool* pool)
    : pool_(pool), entry_(entry), arg_(arg) {
  const std::size_t page = PageBytes();
  stack_bytes = (stack_bytes + page - 1) / page * page;
  map_bytes_ = kGuardBytes + stack_bytes;
  if (pool_ != nullptr) map_ = pool_->Take(map_bytes_).map;
  if (map_ == nullptr) {
    void* map = ::mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "fiber stack");
    map_ = static_cast<char*>(map);
    if (::mprotect(map_, kGuardBytes, PROT_NONE) != 0) {
      const int error = errno;
      ::munmap(map_, map_bytes_);
      throw std::system_error(error, std::generic_category(), "fiber guard");
    }
  }
  stack_bottom_ = map_ + kGuardBytes;
  stack_bytes_ = stack_bytes;
#ifdef ZRPOV_TSAN
  tsan_fiber_ = __tsan_create_fiber(0);
#endif

#ifdef ZRPOV_FIBER_X86_64
  // The stack as zrpov_fiber_switch leaves it, so that the first switch here pops these values
  // and "returns" to zrpov_fiber_start with the stack pointer 16-byte aligned, as at a call.
  auto* top = reinterpret_cast<std::uint64_t*>(map_ + map_bytes_);
  std::uint64_t* sp = top - 8;
  sp[7] = reinterpret_cast<std::uint64_t>(&zrpov_fiber_start);  // return address
  sp[6] = 0;                                                    // rbp
  sp[5] = 0;                                                    // rbx
  sp[4] = reinterpret_cast<std::uint64_t>(this);                // r12
  sp[3] = reinterpret_cast<std::uint64_t>(&Fiber::Start);       // r13
  sp[2] = 0;                                                    // r14
  sp[1] = 0;                                                    // r15
  sp[0] = 0x1F80 | (std::uint64_t{0x037F} << 32);  // MXCSR and x87 control word at power-on
  sp_ = sp;
#else
  auto* context = new ucontext_t{};
  getcontext(context);
  context->uc_stack.ss_sp = map_ + kGuardBytes;
  context->uc_stack.ss_size = stack_bytes;
  context->uc_link = nullptr;
  makecontext(context, reinterpret_cast<void (*)()>(&Fiber::Start), 0);
  sp_ = context;
#endif
}

Fiber::~Fiber() {
#ifndef ZRPOV_FIBER_X86_64
  delete static_cast<ucontext_t*>(sp_);
#endif
  if (map_ == nullptr) return;
#ifdef ZRPOV_TSAN
  __tsan_destroy_fiber(tsan_fiber_);
#endif
#ifdef ZRPOV_ASAN
  // The frames that never returned left their poison behind; the next mapping here would see it.
  __asan_unpoison_memory_region(map_ + kGuardBytes, stack_bytes_);
#endif
  if (pool_ == nullptr || !pool_->Give({map_, map_bytes_})) ::munmap(map_, map_bytes_);
}

FiberStackPool::~FiberStackPool() {
  for (const Stack& stack : stacks_) ::munmap(stack.map, stack.bytes);
}

FiberStackPool::Stack FiberStackPool::Take(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = stacks_.rbegin(); it != stacks_.rend(); ++it) {
    if (it->bytes != bytes) continue;
    Stack stack = *it;
    stacks_.erase(std::next(it).base());
    return stack;
  }
  return {};
}

bool FiberStackPool::Give(Stack stack) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stacks_.size() >= kKept) return false;
  stacks_.push_back(stack);
  return true;
}

bool Fiber::InGuard(const void* address) const {
  auto* a = static_cast<const char*>(address);
  return map_ != nullptr && a >= map_ && a < map_ + kGuardBytes;
}

void Fiber::Leave(Fiber& to, bool for_good) {
  void* globals = EhGlobalsOfThisThread();
  std::memcpy(&eh_, globals, sizeof eh_);
  std::memcpy(globals, &to.eh_, sizeof eh_);
  errno_ = errno;
  errno = to.errno_;
#ifdef ZRPOV_ASAN
  // A fiber that leaves for good passes null: ASan frees its fake stack.
  __sanitizer_start_switch_fiber(for_good ? nullptr : &asan_fake_stack_, to.stack_bottom_,
                                 to.stack_bytes_);
#else
  (void)for_good;
#endif
#ifdef ZRPOV_TSAN
  __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#endif
#ifndef ZRPOV_FIBER_X86_64
  t_starting = &to;
#endif
}

void Fiber::Arrive() {
#ifdef ZRPOV_ASAN
  __sanitizer_finish_switch_fiber(asan_fake_stack_, nullptr, nullptr);
#endif
}

void Fiber::Start(Fiber* self) {
#ifndef ZRPOV_FIBER_X86_64
  self = t_starting;
#endif
  self->Arrive();
  self->entry_(self->arg_);
  std::abort();  // the entry ends with SwitchForGood
}

void Fiber::Switch(Fiber& from, Fiber& to) {
  from.Leave(to, false);
#ifdef ZRPOV_FIBER_X86_64
  zrpov_fiber_switch(&from.sp_, to.sp_);
#else
  swapcontext(static_cast<ucontext_t*>(from.sp_), static_cast<ucontext_t*>(to.sp_));
#endif
  from.Arrive();
}

void Fiber::SwitchForGood(Fiber& from, Fiber& to) {
  from.Leave(to, true);
#ifdef ZRPOV_FIBER_X86_64
  zrpov_fiber_switch(&from.sp_, to.sp_);
#else
  swapcontext(static_cast<ucontext_t*>(from.sp_), static_cast<ucontext_t*>(to.sp_));
#endif
  std::abort();  // nothing switches back to a fiber that has ended
}

}  // namespace rt
