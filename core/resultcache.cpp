// RESULT and REEVALUATE: function results cached in the global table under
// the key texts of the arguments followed by the function's own.
#include <cstring>

#include "core/globals.h"
#include "core/instr_values.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/symtab.h"

namespace {

// The key of a call: the arguments' key texts, first to last, then the
// function's. A new counted string.
char *callkey(space *fn, i32 n) {
  char *key = stringdup("");
  for (i32 k = n; k >= 1; --k) {
    space *arg = fn - k;
    arg->flags &= ~u32(ISPROBABLE);
    char *part = TOAddr(*arg, 0);
    char *joined = stringcat(key, part);
    dropref(part);
    dropref(key);
    key = joined;
  }
  char *part = TOAddr(*fn, 0);
  char *joined = stringcat(key, part);
  dropref(part);
  dropref(key);
  return joined;
}

// Runs the body on its arguments in the current scope (its own table is not
// pushed); the results lie from the first argument's slot up.
int runcached(machine_run *run, space &fn) {
  space *body = static_cast<space *>(fn.data_pointer);
  i32 arguments = fn.depth;
  u32 locals = locals_of(fn);
  if (run->run_depth + 1 > MAXRUNDEPTH) return machine_error(run, 806);
  if (!roomfor(run, locals)) return STEP_ERROR;
  space *frame_base = sp - arguments + 1;
  if (locals > 0) {
    std::memmove(static_cast<void *>(frame_base + locals), frame_base, size_t(arguments) * sizeof(space));
    space placeholder{};
    placeholder.rank = VARIABLE;
    for (u32 k = 0; k < locals; ++k) frame_base[k] = placeholder;
    sp += locals;
  }
  runbody(body, run->scope, frame_base, frame_base + locals, sp, run->quads, run->run_depth + 1,
          run->process);
  return STEP_NEXT;
}

int cachedcall(machine_run *run, space *pc, bool reuse) {
  if (sp->rank != FUNCTION || !sp->data_pointer) return machine_error(run, 975);
  space *body = static_cast<space *>(sp->data_pointer);
  i32 n = sp->depth;
  if (n >= 0 && workcount(run) - 1 < n) return machine_error(run, 800);
  if ((body[0].flags & (INOUT | ISPROBABLE)) || n < 0) return callfunction(run, pc);

  char *key = callkey(sp, n);
  bucket *table = root_table(run->scope);
  addref(key);
  bucket *b = hashtab(table, key);
  if (reuse && b && b->value && b->value->flags) {
    space cached = *b->value;
    referencepoint(&cached);
    for (space *s = sp - n; s <= sp; ++s) dereferencepoint(s);
    sp -= n;
    *sp = cached;
    dropref(key);
    return STEP_NEXT;
  }

  space fn = *sp--;
  space *below = sp - n;
  take_run_hold(HOLD_BLOCK, nullptr, key);
  take_run_hold(HOLD_VALUE, &fn, nullptr);
  int outcome = runcached(run, fn);
  drop_run_hold();
  drop_run_hold();
  if (outcome == STEP_NEXT) {
    // The call may have bound names in the global table: look the key up
    // again rather than trust the entry found before it.
    long left = long(sp - below);
    if (left > 1 || (left == 1 && (sp->flags & ISPROBABLE))) {
      if (bucket *e = checkhash(table, key)) forgethash(e);
      body[0].flags |= left > 1 ? GLOBALCHANGE : ISPROBABLE;
    } else if (left == 1) {
      addref(key);
      if (bucket *e = hashtab(table, key); e && e->value) {
        dereferencepoint(e->value);
        *e->value = *sp;
        referencepoint(e->value);
      }
    }
    // A call that leaves nothing caches nothing.
  }
  dropref(key);
  dereferencepoint(&fn);
  return outcome;
}

}  // namespace

int op_RESULT(machine_run *run, space *pc) { return cachedcall(run, pc, true); }
int op_REEVALUATE(machine_run *run, space *pc) { return cachedcall(run, pc, false); }
