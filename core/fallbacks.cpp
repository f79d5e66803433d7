// Weak stand-ins for services whose modules are not in the tree yet, so
// that every step links. Each real definition replaces its stand-in.
#include <cstdio>
#include <cstdlib>

#include "core/exception.h"
#include "core/globals.h"
#include "core/support.h"
#include "front/symtab.h"

#define WEAK __attribute__((weak))

WEAK void exception(int code, space **, space *) { std::fprintf(stderr, "\nerror %d\n", code); }
WEAK void exceptionjump(int code) {
  std::fprintf(stderr, "\nerror %d\n", code);
  std::exit(3);
}
WEAK void error_jump(int) { std::exit(3); }
WEAK void signalexception(int) { std::_Exit(3); }
WEAK void hashwipe(bucket *) {}
WEAK void dump(FILE *out, const char *title, space *) { std::fputs(title, out); }
WEAK void addflops(u64 n) { flopos += n; }
