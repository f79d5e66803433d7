// Weak stand-ins for what the scanner calls in modules not yet written.
// Each real definition replaces its stand-in.
#include "core/exception.h"
#include "core/primitives.h"
#include "front/fill.h"
#include "front/symtab.h"

#define WEAK __attribute__((weak))

WEAK bucket *checkmeaning(scope_rec *, const char *) { return nullptr; }

WEAK int reshape(space *, space *, space *pc) {
  exception(993, nullptr, pc);
  return 1;
}

// Without function definitions the chunk simply returns to top level.
WEAK void force_finish_definition(const char *) {
  write_slot = returnstack[1].code_slot;
  pcsp = 1;
  pctop = returnstack[0].limit;
  current_scope = returnstack[0].saved_scope;
  code_start = returnstack[0].body_pc;
}

WEAK void close_nested_string() {}
