// The banner, the build description and the internals listing.
#include "front/system.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/records.h"

namespace {

// Fixes the program's identity and build settings at compile time and turns them into text. The
// KALMET_ macros each expand to a string literal, so that system_architecture() can join them by
// plain adjacency. It and version() hand their pieces to formatted(), whose malloc'd result passes
// to the caller, null included when the allocation fails. internals() allocates nothing and prints
// straight to standard output, taking its record sizes from the layout of element through
// variant().
constexpr const char *PROGRAM = "Kalmet 0.8";
constexpr const char *RELEASE = "n0.0 smp0.7";
constexpr int BUILD = 4;
constexpr const char *NOTICE =
    "A stack-oriented array interpreter with the primitive functions of APL.\n"
    "Provided as is, without warranty of any kind.";

#if defined(__linux__)
#define KALMET_OS "Linux"
#else
#define KALMET_OS "POSIX"
#endif
#if defined(__x86_64__)
#define KALMET_CPU "x86_64"
#elif defined(__aarch64__)
#define KALMET_CPU "aarch64"
#elif defined(__i386__)
#define KALMET_CPU "i386"
#else
#define KALMET_CPU "unknown processor"
#endif

#if defined(__clang__)
// Clang is tested first because it defines __GNUC__ as well and would otherwise be reported as
// g++.
#define KALMET_CC "clang++ " __clang_version__
#elif defined(__GNUC__)
#define KALMET_CC "g++ " __VERSION__
#else
#define KALMET_CC "c++"
#endif
#if defined(__OPTIMIZE__)
// Any optimisation level shows as -O, since the macro does not tell which one was used.
#define KALMET_OPT " -O"
#else
#define KALMET_OPT " -O0"
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KALMET_SAN " -fsanitize=address"
#elif defined(__SANITIZE_THREAD__)
#define KALMET_SAN " -fsanitize=thread"
#else
#define KALMET_SAN ""
#endif
#if __cplusplus > 202002L
// C++20 sets __cplusplus to exactly 202002L, so the strict comparison leaves it to the other
// branch.
#define KALMET_STD " -std=c++23"
#else
#define KALMET_STD " -std=c++20"
#endif

// printf into a new malloc'd buffer of the exact size.
char *formatted(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *formatted(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // With a null buffer and size 0 this only measures: it returns the length without the
  // terminator.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  // A negative result would become a huge size_t in the allocation below.
  if (n < 0) n = 0;
  char *buf = static_cast<char *>(std::malloc(size_t(n) + 1));
  if (!buf) return nullptr;
  // The measuring pass used up the argument list, so it has to be started again.
  va_start(ap, fmt);
  std::vsnprintf(buf, size_t(n) + 1, fmt, ap);
  va_end(ap);
  return buf;
}

// Size of an element variant whose payload is `bytes` bytes at `offset`,
// padded as the element is.
constexpr int variant(size_t offset, size_t bytes) {
  size_t a = alignof(element);
  // Rounds up to a multiple of the alignment by integer division: with offset 8, 1 byte and
  // alignment 8, (8 + 1 + 7) / 8 * 8 gives 16.
  return int((offset + bytes + a - 1) / a * a);
}
constexpr size_t VALUE = offsetof(element, a);  // after the name slot

}  // namespace

char *version() {
  return formatted("\n\n-- %s version %s [build %d] %s --\n\n%s\n\n", PROGRAM, RELEASE, BUILD, "",
                   NOTICE);
}

char *system_architecture() {
  // The time and date are those of compiling this source file, so they stay the same until it is
  // compiled again.
  return formatted("%s at %s with\n %s", KALMET_OS " " KALMET_CPU, __TIME__ " " __DATE__,
                   KALMET_CC KALMET_STD KALMET_OPT KALMET_SAN);
}

void internals() {
  // Serves only as an operand of sizeof, to name the members' types.
  element e{};
  std::puts("Structure sizes:\n");
  std::printf("\t data element (common size): %d\n", int(sizeof(element)));
  std::printf("\t ascii: %d\n", variant(VALUE, sizeof e.a));
  std::printf("\t unicode: %d\n", variant(VALUE, sizeof e.u));
  std::printf("\t integer: %d\n", variant(VALUE, sizeof e.i));
  std::printf("\t real: %d\n", variant(VALUE, sizeof e.r));
  std::printf("\t complex: %d\n", variant(VALUE, sizeof e.c));
  // Measured from q's own offset, not from VALUE.
  std::printf("\t quaternion: %d\n", variant(offsetof(element, q), sizeof e.q));
  std::printf("\t octonion: %d\n", variant(VALUE, sizeof e.o));
  std::printf("\t file: %d\n", variant(VALUE, sizeof e.f));
  // A continuation fills the whole payload; a filler carries a name only.
  std::printf("\t continuation: %d\n", int(sizeof(element) - offsetof(element, q)));
  std::printf("\t subarray: %d\n", variant(VALUE, sizeof e.sub));
  std::printf("\t filler: %d\n", variant(offsetof(element, name), sizeof e.name));
  std::puts("\nIndividual element sizes (precisions):\n");
  std::printf("\t character: %d\n", int(sizeof(char)));
  std::printf("\t integer: %d\n", int(sizeof(i32)));
  std::printf("\t real: %d\n", int(sizeof(double)));
  std::printf("\t complex: %d\n", int(2 * sizeof(double)));
  std::printf("\t quaternion: %d\n", int(sizeof e.q));
  std::printf("\t octonion: %d\n", int(8 * sizeof(double)));
  std::putchar('\n');
  std::puts("Computer internal integer sizes:\n");
  std::printf("\t unsigned char: %d\n", int(sizeof(unsigned char)));
  std::printf("\t unsigned short int: %d\n", int(sizeof(unsigned short)));
  std::printf("\t unsigned int: %d\n", int(sizeof(unsigned int)));
  std::printf("\t unsigned long int: %ld\n", long(sizeof(unsigned long)));
  std::puts("\n(All sizes are in bytes.)");
  std::putchar('\n');
  std::puts("Computer implementation precision data:\n");
  std::printf("\tGreatest INTEGER value = %ld\n\n", 2147483647L);
  // This is 2^53 - 1; its 16 digits need the .16 precision, as the default of 6 would round it.
  std::printf("\tGreatest integer REAL value = %.16lg\n", 9007199254740991.0);
  std::printf("\tREAL value precision = %.16lg\n", 1e-15);
  std::printf("\t\tprecision in decimal numbers = %lg digits\n", 15.59);
  // This is 2^-53, half of DBL_EPSILON, and prints as 1.11022e-16.
  std::printf("\t\teps = %lg\n", 1.110223025e-16);
  std::printf("\t\tomega = %lg\n", DBL_MAX);
  std::puts("\n");
}
