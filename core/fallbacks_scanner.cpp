// Weak stand-ins for what the scanner calls in modules not yet written.
// Each real definition replaces its stand-in.
#include "core/exception.h"
#include "core/primitives.h"

#define WEAK __attribute__((weak))

WEAK int reshape(space *, space *, space *pc) {
  exception(993, nullptr, pc);
  return 1;
}
