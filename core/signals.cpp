// The handlers of the trapped signals and the dispositions of the loop.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"

namespace {

// A segmentation fault from a stack overflow needs a stack to be reported on.
alignas(16) char altstack[1 << 16];

void say(const char *text) {
  ssize_t n = write(STDERR_FILENO, text, std::strlen(text));
  (void)n;
}

// A fault raised by the instruction that was interrupted: returning from
// the handler would only repeat it.
bool synchronous_fault(int signo, const siginfo_t *info) {
  return (signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE || signo == SIGILL) && info &&
         info->si_code > 0;
}

// A fault that cannot be reported by the jump: on a worker thread (the
// recovery point belongs to the main thread), inside a count change or an
// allocation (the lock or the heap may be half updated), or with no
// recovery point armed. The process ends as after the third violation.
[[noreturn]] void fatal_fault(int signo) {
  if (signo == SIGFPE)
    say("\nFloating point exception.\n");
  else if (signo == SIGSEGV || signo == SIGBUS)
    say("\nSEGMENTATION VIOLATION\n");
  else
    say("\nUNKNOWN SIGNAL CAUGHT\n");
  say("\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n");
  _exit(-1000 - signo);
}

// Set while a chunk runs (signals_for_run), clear while one is read.
volatile sig_atomic_t running = 0;

void on_signal(int signo, siginfo_t *info, void *) {
  int saved_errno = errno;
  if (synchronous_fault(signo, info)) {
    if (current_unit != 0 || in_critical || !recovery_point) fatal_fault(signo);
    signalexception(signo);
  }
  // Workers block every signal; one sent to a worker alone is dropped.
  if (current_unit == 0) {
    // While a chunk runs, anything else (an interrupt, a signal another
    // process sent) may come in the middle of an instruction, with a
    // value half made or already released: it waits for the next record
    // boundary, where every value on the stack is whole.
    if (running)
      pending_signal = signo;
    else
      signalexception(signo);
  }
  errno = saved_errno;
}

void trap(int signo, int flags = 0) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | flags;
  sigemptyset(&sa.sa_mask);
  sigaction(signo, &sa, nullptr);
}

void set(int signo, void (*disposition)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = disposition;
  sigemptyset(&sa.sa_mask);
  sigaction(signo, &sa, nullptr);
}

void prepare_altstack() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = altstack;
  ss.ss_size = sizeof altstack;
  sigaltstack(&ss, nullptr);
  note_signal_stack();
}

}  // namespace

void signalexception(int signo) {
  // Between a run and the next compilation there is nothing to abandon.
  if (!recovery_point) return;
  exception(-1000 - signo, nullptr, nullptr);
}

bool signals_deferred() { return running; }

// A write past the file size limit then fails with EFBIG, which the
// writing instruction reports, instead of ending the session.
void signals_at_startup() { set(SIGXFSZ, SIG_IGN); }

void take_pending_signal() {
  int s = pending_signal;
  if (!s || current_unit != 0 || in_critical) return;
  pending_signal = 0;
  signalexception(s);
}

bool print_interruptible() {
  int s = pending_signal;
  return (s == SIGINT || s == SIGQUIT) && PrintOut && current_unit == 0 && !in_critical &&
         recovery_point;
}

void signals_for_print(bool printing) {
  if (!running) return;
  // stdio drops the text of a write that an interrupt cut short: while a
  // print is under way the write resumes, and the print stops at its next
  // look at the held interrupt.
  int flags = printing ? SA_RESTART : 0;
  trap(SIGINT, flags);
  trap(SIGQUIT, flags);
}

void signals_for_run() {
  prepare_altstack();
  running = 1;
  trap(SIGINT);
  trap(SIGQUIT);
  trap(SIGBUS);
  trap(SIGFPE);
  trap(SIGSEGV);
}

void signals_for_read() {
  prepare_altstack();
  running = 0;
  set(SIGINT, SIG_IGN);
  set(SIGQUIT, SIG_IGN);
  set(SIGBUS, SIG_DFL);
  trap(SIGSEGV);
}
