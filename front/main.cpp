// Program entry: operator codes, command line, banner, start-up, the loop.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "front/cmdline.h"
#include "front/loop.h"
#include "front/startup.h"
#include "front/system.h"

namespace {

int session(int argc, char **argv) {
  exchange_addressnames();
  int status = commandline(argc, argv);
  if (status >= 0) return status;
  if (!quiet) {
    char *banner = version();
    std::printf("%s", banner ? banner : "");
    std::free(banner);
  }
  if (startup() != 0) return EXIT_FAILURE;
  return readcompileexecute();
}

// The session runs on a thread of its own whose stack holds the deepest
// chain of nested runs the machine allows, with the room of the deepest
// nested value on top: a nested call then ends with the data stack's 806,
// never with an overflow of the native stack. The guard area below it
// catches a frame that would still pass its end.
constexpr size_t GUARD_BYTES = 64 * 1024;
// Native stack bytes a run takes in the deepest chain of nested runs, with
// a margin of two at least: measured at most 1.7 KB a run in an optimised
// build, 1.2 KB in an optimised one with ThreadSanitizer, and 2.2 KB in the
// unoptimised one with AddressSanitizer. A sanitizer's frames are larger:
// its builds take the larger figure, whichever compiler made them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALMET_SANITIZED_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KALMET_SANITIZED_FRAMES 1
#endif
#endif
#if defined(KALMET_SANITIZED_FRAMES) || !defined(__OPTIMIZE__)
constexpr size_t RUN_STACK_BYTES = 8 * 1024;
#else
constexpr size_t RUN_STACK_BYTES = 4 * 1024;
#endif

struct session_start {
  int argc;
  char **argv;
  sigset_t mask;  // the signal mask the program started with
};

// The session ends the process itself, as main would by returning: its
// thread is never torn down, so nothing of it outlives its stack.
void *session_thread(void *p) {
  auto *s = static_cast<session_start *>(p);
  pthread_sigmask(SIG_SETMASK, &s->mask, nullptr);
  std::exit(session(s->argc, s->argv));
}

bool start_session(session_start *s, size_t size) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, size + GUARD_BYTES) == 0 &&
                 pthread_attr_setguardsize(&attr, GUARD_BYTES) == 0 &&
                 pthread_create(&thread, &attr, session_thread, s) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

// Where the address space is limited, the calls keep their room and the
// nested values get what a thread has by default.
bool run_on_own_stack(session_start *s) {
  constexpr size_t DEFAULT_ROOM = size_t(8) << 20;
  size_t calls = size_t(MAXRUNDEPTH) * RUN_STACK_BYTES;
  size_t room = nesting_stack_size();
  return start_session(s, calls + room) ||
         (room > DEFAULT_ROOM && start_session(s, calls + DEFAULT_ROOM));
}

}  // namespace

int main(int argc, char **argv) {
  session_start s{argc, argv, {}};
  // Signals, the user's interrupt among them, go to the session's thread
  // (the workers block them all); this one only waits for it to end.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &s.mask);
  if (run_on_own_stack(&s)) return EXIT_FAILURE;  // the session exits itself
  // No thread of that size: the session runs here, as deep as this stack goes.
  pthread_sigmask(SIG_SETMASK, &s.mask, nullptr);
  return session(argc, argv);
}
