// Calls of user functions: the table push, the frame, the nested run, the
// call's timing, and the frame clean-up at the end of a call.
#include <cstring>

#include "core/globals.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/timing.h"
#include "front/symtab.h"

namespace {

struct run_hold {
  run_hold_kind kind;
  space value;
  void *block;
};

// Calls, EXECUTE and the like nest at most MAXRUNDEPTH deep, each with a
// few holds; one past the table is not registered.
constexpr u32 RUN_HOLDS = 4 * MAXRUNDEPTH + 16;
run_hold run_holds[RUN_HOLDS];
u32 run_holds_used = 0;
u32 run_holds_lost = 0;  // taken while the table was full

}  // namespace

void take_run_hold(run_hold_kind kind, const space *value, void *block) {
  if (run_holds_used == RUN_HOLDS) {
    ++run_holds_lost;
    return;
  }
  run_hold &h = run_holds[run_holds_used++];
  h.kind = kind;
  h.value = value ? *value : space{};
  h.block = block;
}

// A slot let go of keeps no pointer: a leak shows to a leak checker.
void drop_run_hold() {
  if (run_holds_lost) --run_holds_lost;
  else if (run_holds_used) run_holds[--run_holds_used] = run_hold{};
}

u32 run_hold_mark() { return run_holds_used; }

void release_run_holds(u32 mark) {
  run_holds_lost = 0;
  while (run_holds_used > mark) {
    run_hold &h = run_holds[--run_holds_used];
    switch (h.kind) {
      case HOLD_VALUE:
        dereferencepoint(&h.value);
        break;
      case HOLD_CODE:
        cleanup(static_cast<space *>(h.block));
        dropref(h.block);
        break;
      case HOLD_BLOCK:
        dropref(h.block);
        break;
    }
    h = run_hold{};
  }
}

int callfunction(machine_run *run, space *starter) {
  double start = tval;
  space fn = *sp;
  space *body = static_cast<space *>(fn.data_pointer);
  if (!body || fn.elements < 2) return machine_error(run, 991);

  --sp;  // F is released once the callee is done with its body
  if (run->run_depth + 1 > MAXRUNDEPTH) {
    dereferencepoint(&fn);
    return machine_error(run, 806);
  }

  i32 arguments = fn.depth;
  u32 locals = locals_of(fn);
  space *frame_base, *work_base;
  if (arguments < 0) {
    // n-adic: no frame of its own, and no local slots either.
    frame_base = run->frame_base;
    work_base = run->work_base;
  } else {
    if (workcount(run) < arguments) {
      dereferencepoint(&fn);
      return machine_error(run, 800);
    }
    if (!roomfor(run, locals)) {
      dereferencepoint(&fn);
      return STEP_ERROR;
    }
    frame_base = sp - arguments + 1;
    if (locals > 0) {
      std::memmove(static_cast<void *>(frame_base + locals), frame_base,
                   size_t(arguments) * sizeof(space));
      space placeholder{};
      placeholder.rank = VARIABLE;
      for (u32 k = 0; k < locals; ++k) frame_base[k] = placeholder;
      sp += locals;
    }
    work_base = frame_base + locals;
  }

  // The table of the function's definition level, pushed only once the
  // call is sure, since a refused call releases F, which may hold the last
  // count of that table.
  call_push push = call_of(body, run->scope, run->callee);
  bucket *table = push.table;
  if (push.replaces) {
    run->scope = pop_level(run->callee);
    run->callee = nullptr;
  }
  scope_rec *caller = run->scope;
  if (table) run->scope = pushtable(run->scope, table);
  if (run->scope != caller) run->callee = run->scope;
  // A table already innermost only had its level's use count raised: the
  // call lets go of that count when it returns, and the level stays the
  // caller's, as the first push left it.
  bool counted = table && run->scope == caller && caller->use_count > 0;

  take_run_hold(HOLD_VALUE, &fn, nullptr);
  runbody(body, run->scope, frame_base, work_base, sp, run->quads, run->run_depth + 1,
          run->process);
  drop_run_hold();
  if (counted && run->scope == caller && caller->use_count > 0) --caller->use_count;

  if (opstime) {
    tval = readclock();
    u64 fl = flopos;
    if (starter) {
      u32 row = starter->rank == OPERATOR ? opcode_of(*starter) : u16(starter->depth);
      entertiming(row, tval - (start + duration), 0, fl);
    }
  }
  dereferencepoint(&fn);
  return STEP_UNTIMED;
}

int endcall(machine_run *run) {
  if (run->scope != run->start_scope) run->scope = popsymtabs(run->scope);
  if (run->run_depth == 0) return STEP_END;
  bool nadic = run->header && run->header->depth < 0;
  if (!nadic) {
    space *fb = run->frame_base, *wb = run->work_base;
    for (space *s = fb; s < wb && s <= sp; ++s) dereferencepoint(s);
    long left = long(sp - wb) + 1;
    if (left > 0 && fb != wb) std::memmove(static_cast<void *>(fb), wb, size_t(left) * sizeof(space));
    sp = fb + (sp - wb);
  }
  return STEP_RETURN;
}
