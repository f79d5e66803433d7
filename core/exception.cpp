// Reporting of numbered errors, warnings and signals, and the jump to the
// recovery point.
#include "core/exception.h"

#include <cstdio>
#include <cstdlib>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/support.h"

#if defined(__SANITIZE_ADDRESS__)
#define KALMET_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALMET_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef KALMET_ADDRESS_SANITIZER
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#endif

sigjmp_buf *recovery_point = nullptr;
int violations = 0;
int reports_muted = 0;
unsigned storage_failures = 0;

#ifdef KALMET_ADDRESS_SANITIZER
namespace {

// The lowest and highest address of the stack of the thread that takes
// the signals, as note_signal_stack() found them. A process's first
// thread under an unlimited stack limit reaches down to the next mapping,
// far below any stack in use: bounds wider than this are not taken.
thread_local char *stack_low = nullptr;
thread_local char *stack_high = nullptr;
constexpr size_t WIDEST_STACK = size_t(4) << 30;

}  // namespace
#endif

void note_signal_stack() {
#ifdef KALMET_ADDRESS_SANITIZER
  if (stack_high) return;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void *base = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0 && size <= WIDEST_STACK) {
    stack_low = static_cast<char *>(base);
    stack_high = stack_low + size;
  }
  pthread_attr_destroy(&attr);
#endif
}

#ifdef KALMET_ADDRESS_SANITIZER
namespace {

// Clears the shadow of the frames between the caller's and `top`, the
// caller's own included: this function's frame lies below them, and its
// own locals are cleared as it returns.
[[gnu::noinline]] void clear_frames_below(char *top) {
  // The stack grows down: the frames left lie between this one and the
  // point's buffer.
  auto *bottom = static_cast<char *>(__builtin_frame_address(0));
  // From a signal's handler, on the signal's own stack, they reach from
  // the buffer down to where the signal came, which is not known here:
  // all of the thread's stack below the buffer is left. Without the
  // stack's bounds nothing is cleared.
  stack_t alternate;
  if (sigaltstack(nullptr, &alternate) == 0 && alternate.ss_flags & SS_ONSTACK)
    bottom = stack_low < top && top < stack_high ? stack_low : top;
  if (top > bottom && size_t(top - bottom) <= WIDEST_STACK)
    __asan_unpoison_memory_region(bottom, size_t(top - bottom));
}

}  // namespace
#endif

void jump_to(sigjmp_buf *point, int value) {
#ifdef KALMET_ADDRESS_SANITIZER
  clear_frames_below(reinterpret_cast<char *>(point));
#endif
  siglongjmp(*point, value);
}

void error_jump(int value) {
  // A worker never reaches the main thread's recovery point: it abandons
  // its slice and the collector reports for it.
  if (current_unit != 0) worker_abandon();
  if (recovery_point) jump_to(recovery_point, value);
  // Nothing armed (start-up, or a caller outside any run or compilation):
  // there is no work to abandon, so the program cannot go on.
  std::fflush(stdout);
  std::exit(3);
}

namespace {

// The report of signal `signo`, then the jump with `code`.
[[noreturn]] void signal_report(int signo, int code) {
  switch (signo) {
    case SIGINT:
    case SIGQUIT:
      if (PrintOut) std::fputs("\n", stdout);
      std::fputs("\n** User interrupt. **\n", stdout);
      std::fflush(stdout);
      A_Problem = 1;
      break;
    case SIGFPE:
      std::fputs("\nFloating point exception.\n", stderr);
      break;
    case SIGSEGV:
    case SIGBUS:
      std::fputs("\nSEGMENTATION VIOLATION\n", stderr);
      if (++violations > 2) {
        std::fputs("\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n", stderr);
        std::exit(code);
      }
      break;
    default:
      std::fputs("\nUNKNOWN SIGNAL CAUGHT\n", stderr);
      break;
  }
  error_jump(code);
}

}  // namespace

void exception(int code, space **sp_ref, space *pc) {
  if (current_unit != 0) {
    // Recorded for the main thread, which reports it once at collection.
    if (code > 0) worker_error(code);
    return;
  }
  if (code <= -1000) signal_report(-1000 - code, code);
  if (code == 999) {
    endprocess = 1;
    error_jump(-1);
  }
  if (reports_muted && code != 27) return;
  if (code <= 0) {
    // The greeting, or a warning that shows the positive code's text.
    std::fprintf(stderr, "\n%s", errors(-code));
    return;
  }
  stepping = 1;
  std::fprintf(stderr, "\n%s\n", errors(code));
  if (code == 27) {
    // What is on top may be incomplete: the recovery discards it.
    A_Problem = 1;
    ++storage_failures;
    return;
  }
  std::fputs("\n", stderr);
  if (pc) dump(stderr, "Instruction:\n", pc);
  if (sp_ref && A_Problem) dump(stderr, "Top of stack:\n", *sp_ref);
}

void exceptionjump(int code) {
  exception(code, nullptr, nullptr);
  error_jump(-1);
}
