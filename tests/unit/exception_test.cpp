// The message table, the error and warning reports, the signal reports
// and the jump to the recovery point.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "core/support.h"

// AddressSanitizer's shadow, for the deep jumps' tests.
#if defined(__SANITIZE_ADDRESS__)
#define DEEP_JUMP_SHADOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEP_JUMP_SHADOW 1
#endif
#endif
#ifdef DEEP_JUMP_SHADOW
#include <sanitizer/asan_interface.h>
#endif

// Segmentation faults, real or sent: the sanitizers take them over, so
// these run in plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_REAL_FAULTS() GTEST_SKIP() << "the sanitizer handles segmentation faults"
#else
#define SKIP_REAL_FAULTS() (void)0
#endif

namespace {

const char *const goodbye = "--- Good bye. (999) ---";

// Collects what is written to a file descriptor while it is redirected.
struct capture {
  int fd;
  int saved;
  FILE *tmp;
};

capture begin_capture(int fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  capture c{fd, dup(fd), std::tmpfile()};
  dup2(fileno(c.tmp), fd);
  return c;
}

std::string end_capture(capture c) {
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(c.saved, c.fd);
  close(c.saved);
  std::string text;
  std::rewind(c.tmp);
  for (int ch; (ch = std::fgetc(c.tmp)) != EOF;) text.push_back(static_cast<char>(ch));
  std::fclose(c.tmp);
  return text;
}

// Runs `f` with a recovery point armed; the value of the jump, or 0 when
// `f` returned.
int with_recovery(void (*f)()) {
  sigjmp_buf here;
  sigjmp_buf *previous = recovery_point;
  recovery_point = &here;
  int value = sigsetjmp(here, 1);
  if (value == 0) f();
  recovery_point = previous;
  return value;
}

// The code of the report under test (the lambdas take no context).
int code_under_test;

class TablesException : public ::testing::Test {
 protected:
  void SetUp() override {
    endprocess = 0;
    A_Problem = 0;
    PrintOut = 0;
    stepping = 0;
    violations = 0;
    pending_signal = 0;
    instr = space{};
    instr.rank = OPERATOR;
    instr.flags = ISOPERATOR;
    opcode_of(instr) = 122;
    element *e = static_cast<element *>(newblock(sizeof(element)));
    e->kind = INTEGER;
    e->representation = REPR_NUMBER;
    e->i = 5;
    top = space{};
    top.rank = 0;
    top.flags = ISSCALAR | HASINTEGER;
    top.elements = 1;
    top.data_pointer = e;
    top_slot = &top;
  }
  void TearDown() override {
    for (int s : {SIGINT, SIGQUIT, SIGBUS, SIGFPE, SIGSEGV}) signal(s, SIG_DFL);
    dropref(top.data_pointer);
    A_Problem = 0;
    stepping = 0;
    endprocess = 0;
    violations = 0;
  }

  // What `dump` writes for a title and a record.
  static std::string dumped(const char *title, space *v) {
    capture c = begin_capture(2);
    dump(stderr, title, v);
    return end_capture(c);
  }

  // stderr of exception(code, sp_ref, pc).
  static std::string report(int code, space **sp_ref, space *pc) {
    capture c = begin_capture(2);
    exception(code, sp_ref, pc);
    return end_capture(c);
  }

  space instr;
  space top;
  space *top_slot;
};

}  // namespace

TEST(TablesMessages, Texts) {
  struct row {
    int code;
    const char *text;
  };
  const row rows[] = {
      {0, "--- Hello. (0) ---"},
      {1, "1 - non empty variables of dissimilar type are invalid to dyadic."},
      {9, "9 - invalid axis value"},
      {17, "17 - dyadic function arguments are not conformable."},
      {22, "22 - ivalue has been passed an empty variable."},
      {27, "27 - out of main storage."},
      {34, "34 - index out of range."},
      {108, "108 - )save where?."},
      {152, "152 - local variable number greater then the number of local variables declared "
            "for this function."},
      {200, "200 - Scalar operations can not be executed on OPERATORs"},
      {204, " PARALLEL will cap the number of processors/threads to this amount"},
      {205, "204 - the regular expression can only be defined by character data."},
      {206, "205 - the regular expression must be a vector or scalar."},
      {207, "207 - ATOMs can not contain structured data."},
      {208, "207 - numeric ATOMs can have up to 8 elements."},
      {700, "700 - Warning: INPUT returned more than 1 result on stack.\n      Discarding all "
            "but the last (topmost) element."},
      {800, "800 - not enough arguments on stack for the reqested operation."},
      {949, "949 - Presently time can not be reversed. For a time machine, please address us "
            "before several billenia."},
      {991, "991 - an impossible case occured -- something is not as it should be."},
      {993, "993 - instruction ignored -- not implemented yet."},
      {999, goodbye},
      {1003, "1003 - Warning: ENCAPSULATE can not work on COMLPLEXED STRUCTURED spaces. The "
             "data will not be converted."},
      {1102, "1102 - Reshape can not make spaces in the form of characters!"},
  };
  for (const row &r : rows) EXPECT_STREQ(errors(r.code), r.text) << r.code;
}

TEST(TablesMessages, CodesWithoutTextGiveTheGoodBye) {
  for (int code : {45, 160, 165, 199, 209, 500, 998, 1000, 1005, 1103, 5000, INT_MAX, -1, -5,
                   -999, -1000, INT_MIN})
    EXPECT_STREQ(errors(code), goodbye) << code;
}

TEST(TablesMessages, EveryTextCarriesItsNumber) {
  int own = 0;
  for (int code = 1; code <= 1102; ++code) {
    std::string text = errors(code);
    if (text == goodbye) continue;
    ++own;
    if (code >= 204 && code <= 208) continue;
    EXPECT_EQ(text.rfind(std::to_string(code) + " - ", 0), 0u) << code;
  }
  EXPECT_EQ(own, 248);  // and the greeting: 249 texts of their own
}

TEST_F(TablesException, ErrorWithoutInstruction) {
  EXPECT_EQ(report(34, nullptr, nullptr), "\n34 - index out of range.\n\n");
  EXPECT_EQ(stepping, 1);
  EXPECT_EQ(A_Problem, 0);
}

TEST_F(TablesException, ErrorWithInstruction) {
  std::string want = "\n34 - index out of range.\n\n" + dumped("Instruction:\n", &instr);
  EXPECT_EQ(report(34, &top_slot, &instr), want);
  EXPECT_EQ(stepping, 1);
}

TEST_F(TablesException, TopOfStackOnlyWhileAProblemIsSet) {
  A_Problem = 1;
  std::string want = "\n17 - dyadic function arguments are not conformable.\n\n" +
                     dumped("Instruction:\n", &instr) + dumped("Top of stack:\n", &top);
  EXPECT_EQ(report(17, &top_slot, &instr), want);
  // Without a stack reference there is no top to show.
  EXPECT_EQ(report(17, nullptr, nullptr),
            "\n17 - dyadic function arguments are not conformable.\n\n");
}

TEST_F(TablesException, OutOfStorageIsTheMessageAlone) {
  EXPECT_EQ(report(27, &top_slot, &instr), "\n27 - out of main storage.\n");
  EXPECT_EQ(A_Problem, 1);
  EXPECT_EQ(stepping, 1);
}

TEST_F(TablesException, GreetingAndWarnings) {
  EXPECT_EQ(report(0, nullptr, nullptr), "\n--- Hello. (0) ---");
  EXPECT_EQ(report(-5, &top_slot, &instr),
            "\n5 - arguments to matrix divide must have ranks <= 2.");
  EXPECT_EQ(report(-204, nullptr, nullptr),
            "\n PARALLEL will cap the number of processors/threads to this amount");
  EXPECT_EQ(report(-45, nullptr, nullptr), std::string("\n") + goodbye);
  EXPECT_EQ(stepping, 0);
}

TEST_F(TablesException, CodesWithoutTextReportTheGoodBye) {
  std::string want = std::string("\n") + goodbye + "\n\n" + dumped("Instruction:\n", &instr);
  EXPECT_EQ(report(45, nullptr, &instr), want);
  EXPECT_EQ(report(1103, nullptr, &instr), want);
}

TEST_F(TablesException, EndProcessJumpsSilently) {
  capture c = begin_capture(2);
  int value = with_recovery([] { exception(999, nullptr, nullptr); });
  EXPECT_EQ(end_capture(c), "");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(endprocess, 1);
  EXPECT_EQ(stepping, 0);
}

TEST_F(TablesException, ExceptionJumpReportsAndJumps) {
  capture c = begin_capture(2);
  int value = with_recovery([] { exceptionjump(27); });
  EXPECT_EQ(end_capture(c), "\n27 - out of main storage.\n");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(A_Problem, 1);
}

TEST_F(TablesException, SignalReports) {
  struct row {
    int signo;
    const char *err;
    const char *out;
  };
  const row rows[] = {
      {SIGFPE, "\nFloating point exception.\n", ""},
      {SIGSEGV, "\nSEGMENTATION VIOLATION\n", ""},
      {SIGUSR1, "\nUNKNOWN SIGNAL CAUGHT\n", ""},
      {SIGINT, "", "\n** User interrupt. **\n"},
      {SIGQUIT, "", "\n** User interrupt. **\n"},
  };
  for (const row &r : rows) {
    A_Problem = 0;
    code_under_test = -1000 - r.signo;
    capture err = begin_capture(2);
    capture out = begin_capture(1);
    int value = with_recovery([] { exception(code_under_test, nullptr, nullptr); });
    std::string o = end_capture(out), e = end_capture(err);
    EXPECT_EQ(value, -1000 - r.signo);
    EXPECT_EQ(e, r.err) << r.signo;
    EXPECT_EQ(o, r.out) << r.signo;
    EXPECT_EQ(A_Problem, r.signo == SIGINT || r.signo == SIGQUIT) << r.signo;
  }
  EXPECT_EQ(violations, 1);
  EXPECT_EQ(stepping, 0);
}

TEST_F(TablesException, InterruptWhilePrintingStartsAFreshLine) {
  PrintOut = 1;
  capture out = begin_capture(1);
  int value = with_recovery([] { exception(-1000 - SIGINT, nullptr, nullptr); });
  EXPECT_EQ(end_capture(out), "\n\n** User interrupt. **\n");
  EXPECT_EQ(value, -1000 - SIGINT);
  PrintOut = 0;
}

TEST_F(TablesException, ThirdViolationEndsTheProcess) {
  capture err = begin_capture(2);
  EXPECT_EQ(with_recovery([] { exception(-1000 - SIGBUS, nullptr, nullptr); }), -1000 - SIGBUS);
  EXPECT_EQ(with_recovery([] { exception(-1000 - SIGSEGV, nullptr, nullptr); }), -1000 - SIGSEGV);
  end_capture(err);
  EXPECT_EQ(violations, 2);
  EXPECT_EXIT(
      {
        sigjmp_buf here;
        recovery_point = &here;
        if (sigsetjmp(here, 1) == 0) exception(-1000 - SIGSEGV, nullptr, nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode((-1000 - SIGSEGV) & 0xFF),
      "\nSEGMENTATION VIOLATION\n\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n");
}

TEST_F(TablesException, TrappedSignalsAreHeldThenJumpAndStayDeliverable) {
  signals_for_run();
  capture err = begin_capture(2);
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(with_recovery([] {
                raise(SIGFPE);  // sent, not raised by an instruction: held
                if (pending_signal == SIGFPE) take_pending_signal();
              }),
              -1000 - SIGFPE)
        << round;
  EXPECT_EQ(end_capture(err), "\nFloating point exception.\n\nFloating point exception.\n");

  capture out = begin_capture(1);
  // The handler only notes the interrupt: nothing is written, nothing jumps.
  EXPECT_EQ(with_recovery([] { raise(SIGINT); }), 0);
  EXPECT_EQ(pending_signal, SIGINT);
  EXPECT_EQ(A_Problem, 0);
  EXPECT_EQ(with_recovery(take_pending_signal), -1000 - SIGINT);
  EXPECT_EQ(end_capture(out), "\n** User interrupt. **\n");
  EXPECT_EQ(A_Problem, 1);
  EXPECT_EQ(pending_signal, 0);
  // Nothing held: taking is a no-op.
  EXPECT_EQ(with_recovery(take_pending_signal), 0);
}

TEST_F(TablesException, SignalInsideACriticalSectionIsHeld) {
  signals_for_run();
  capture out = begin_capture(1);
  int value = with_recovery([] {
    in_critical = 1;
    raise(SIGINT);          // held: the handler returns
    take_pending_signal();  // not inside the section
    in_critical = 0;
    if (pending_signal != SIGINT) return;
    take_pending_signal();  // what the machine does at the next record
  });
  EXPECT_EQ(end_capture(out), "\n** User interrupt. **\n");
  EXPECT_EQ(value, -1000 - SIGINT);
}

TEST_F(TablesException, ReadingIgnoresInterrupts) {
  signals_for_read();
  capture out = begin_capture(1);
  EXPECT_EQ(with_recovery([] { raise(SIGINT); raise(SIGQUIT); }), 0);
  EXPECT_EQ(end_capture(out), "");
  EXPECT_EQ(A_Problem, 0);
}

TEST_F(TablesException, FaultReportedWhileReading) {
  SKIP_REAL_FAULTS();
  signals_for_read();
  capture err = begin_capture(2);
  EXPECT_EQ(with_recovery([] { raise(SIGSEGV); }), -1000 - SIGSEGV);
  EXPECT_EQ(end_capture(err), "\nSEGMENTATION VIOLATION\n");
  EXPECT_EQ(violations, 1);
}

namespace {

int *volatile nowhere = nullptr;

void fault() { *nowhere = 1; }

// Deep enough to overflow any stack.
volatile int depth_limit = INT_MAX;

int overflow(int n) {
  volatile char pad[512];
  pad[0] = static_cast<char>(n);
  if (n >= depth_limit) return 0;
  return overflow(n + 1) + pad[0];
}

}  // namespace


TEST_F(TablesException, RealFaultsAreCountedAndTheThirdEndsTheProcess) {
  SKIP_REAL_FAULTS();
  signals_for_run();
  capture err = begin_capture(2);
  EXPECT_EQ(with_recovery(fault), -1000 - SIGSEGV);
  EXPECT_EQ(with_recovery([] { overflow(0); }), -1000 - SIGSEGV);
  EXPECT_EQ(end_capture(err), "\nSEGMENTATION VIOLATION\n\nSEGMENTATION VIOLATION\n");
  EXPECT_EQ(violations, 2);
  EXPECT_EXIT(
      {
        sigjmp_buf here;
        recovery_point = &here;
        if (sigsetjmp(here, 1) == 0) fault();
        std::exit(0);
      },
      ::testing::ExitedWithCode((-1000 - SIGSEGV) & 0xFF), "PROCESSING STOPPED");
}

TEST_F(TablesException, RealFaultInsideACriticalSectionEndsTheProcess) {
  SKIP_REAL_FAULTS();
  signals_for_run();
  EXPECT_EXIT(
      {
        sigjmp_buf here;
        recovery_point = &here;
        if (sigsetjmp(here, 1) == 0) {
          in_critical = 1;
          fault();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode((-1000 - SIGSEGV) & 0xFF),
      "\nSEGMENTATION VIOLATION\n\n--- SERIOUS INTERNAL ERROR ---");
}

namespace {

// Calls nested past the 64 MiB of stack beyond which AddressSanitizer
// leaves the clearing of the frames a jump skips undone: each frame has a
// buffer of N bytes between redzones and fills it on the way in. The
// outermost and the deepest frame's addresses are noted.
constexpr size_t DEEP_BYTES = size_t(96) << 20;
char *outermost_frame = nullptr;
char *deepest_frame = nullptr;

template <size_t N>
[[gnu::noinline]] void nested_frames(size_t room, void (*deepest)()) {
  char buffer[N];
  std::memset(buffer, int(room & 0x7F), N);
  asm volatile("" : : "r"(buffer) : "memory");
  if (room == DEEP_BYTES) outermost_frame = static_cast<char *>(__builtin_frame_address(0));
  if (room > N) {
    nested_frames<N>(room - N, deepest);
  } else {
    deepest_frame = static_cast<char *>(__builtin_frame_address(0));
    deepest();
  }
  asm volatile("" : : "r"(buffer) : "memory");
}

void nothing() {}
[[noreturn]] void jump_from_deep() { error_jump(7); }
[[noreturn]] void abandon_from_deep() { worker_abandon(); }

struct deep_jump {
  bool slice;        // the worker's jump to its slice point, or the recovery point's
  int value;         // what the jump gave
  bool left_poison;  // poisoned shadow left in the frames the jump left
};

// On a thread of its own with room for the calls: the jump out of the
// deepest of them (through error_jump or worker_abandon and jump_to);
// then, under AddressSanitizer, a look at the shadow of every frame left,
// the jump's own ones below the deepest included; then calls over the same
// stretch of stack laid out otherwise, whose buffers cover the left
// frames' redzones, as later code would.
void *jump_and_nest_again(void *p) {
  auto *t = static_cast<deep_jump *>(p);
  sigjmp_buf here;
  sigjmp_buf *previous = t->slice ? swap_slice_point(&here) : recovery_point;
  if (!t->slice) recovery_point = &here;
  int jumped = sigsetjmp(here, 0);
  if (jumped == 0) nested_frames<16384>(DEEP_BYTES, t->slice ? abandon_from_deep : jump_from_deep);
  if (t->slice)
    swap_slice_point(previous);
  else
    recovery_point = previous;
  t->value = jumped;
#ifdef DEEP_JUMP_SHADOW
  char *low = deepest_frame - (size_t(64) << 10);
  t->left_poison = __asan_region_is_poisoned(low, size_t(outermost_frame - low)) != nullptr;
#endif
  nested_frames<12288 + 48>(DEEP_BYTES + (size_t(1) << 20), nothing);
  return nullptr;
}

deep_jump jump_on_deep_thread(bool slice) {
  deep_jump t{slice, -1, false};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 2 * DEEP_BYTES) != 0 ||
      pthread_create(&thread, &attr, jump_and_nest_again, &t) != 0)
    return t;
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return t;
}

}  // namespace

// Under AddressSanitizer a false report of the second calls would end
// these too.
TEST(TablesDeepJump, ErrorJumpClearsTheFramesItLeaves) {
  deep_jump t = jump_on_deep_thread(false);
  EXPECT_EQ(t.value, 7);
  EXPECT_FALSE(t.left_poison);
}

TEST(TablesDeepJump, WorkerAbandonClearsTheFramesItLeaves) {
  deep_jump t = jump_on_deep_thread(true);
  EXPECT_EQ(t.value, 1);
  EXPECT_FALSE(t.left_poison);
}
