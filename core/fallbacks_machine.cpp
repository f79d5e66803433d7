// Weak stand-ins for what the machine and the loop call in modules not yet
// written. Each real definition replaces its stand-in.
#include <cstdio>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/machine.h"
#include "core/timing.h"
#include "front/fill.h"
#include "front/symtab.h"

#define WEAK __attribute__((weak))

// Trace and step inspector.
WEAK void trace_record(machine_run *, space *) {}
WEAK void step_record(machine_run *, space *) {}

// Symbol tables.
WEAK bucket *checkmeaning(scope_rec *, const char *) { return nullptr; }
WEAK bucket *checkhash(bucket *, const char *) { return nullptr; }
WEAK bucket *checksmallhash(bucket *, const char *) { return nullptr; }
WEAK bucket *hashtab(bucket *, char *) { return nullptr; }
WEAK bucket *smallhashtab(bucket *, char *) { return nullptr; }
WEAK scope_rec *pushtable(scope_rec *scope, bucket *) { return scope; }
WEAK scope_rec *popsymtabs(scope_rec *scope) { return scope; }
WEAK void forgethash(bucket *) {}

// The compiler: until it exists every chunk is the end of input.
WEAK int fill(space *code, scope_rec *, space *, FILE *, char **, int) {
  code[0] = space{};
  code[0].rank = OPERATOR;
  code[0].flags = ISOPERATOR;
  opcode_of(code[0]) = 255;
  code[1] = space{};
  return 2;
}
