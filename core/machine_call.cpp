// Calls of user functions: the table push, the frame, the nested run, the
// call's timing, and the frame clean-up at the end of a call.
#include <cstring>

#include "core/globals.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/timing.h"
#include "front/symtab.h"

int callfunction(machine_run *run, space *starter) {
  double start = tval;
  space fn = *sp;
  space *body = static_cast<space *>(fn.data_pointer);
  if (!body || fn.elements < 2) return machine_error(run, 991);

  // The function's own table, from the scope its definition ended in.
  scope_rec *defined = body[fn.elements - 1].scope;
  if (defined && defined->table) run->scope = pushtable(run->scope, defined->table);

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

  runbody(body, run->scope, frame_base, work_base, sp, run->quads, run->run_depth + 1,
          run->process);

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
