// Services shared by the control, stack and input/execution instructions.
#include "core/control_util.h"

#include <cstring>

#include "core/globals.h"
#include "core/refderef.h"
#include "core/timing.h"

space make_count(i64 n) {
  space v = summation;
  v.rank = 0;
  v.flags = ISSCALAR | HASINTEGER;
  v.elements = 1;
  v.depth = 0;
  v.shape_pointer = nullptr;
  v.first_index = v.last_index = 0;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = INTEGER;
  e->representation = REPR_NUMBER;
  // The item keeps 32 bits, so a larger n would be cut here.
  e->i = i32(n);
  v.data_pointer = e;
  return v;
}

space *restore_wrapper(machine_run *run, space *pc) {
  // Clearing the opcode makes a second call harmless: after YIELD has restored the record itself,
  // the call in run_wrapped changes nothing.
  if (!run->wrapper_opcode || pc != &run->wrapped) return pc;
  run->wrapper_opcode = 0;
  run->pc = run->wrapper_at;
  return run->wrapper_at;
}

// The start is the last clock reading held in tval, not a new one.
own_time own_time_start() { return own_time{tval, operations, 0.0}; }

space *nested_run(machine_run *run, own_time *t, space *code, bool body, space *frame_base,
                  space *work_base) {
  double before = opstime ? readclock() : 0.0;
  if (body)
    runbody(code, run->scope, frame_base, work_base, sp, run->quads, run->run_depth + 1,
            run->process);
  else
    machine(code, run->scope, frame_base, work_base, sp, run->quads, run->run_depth + 1,
            run->process);
  // Adds up over repeated runs, so LOOP can subtract all its passes at once.
  if (opstime) t->nested += readclock() - before;
  return sp;
}

int own_time_end(const own_time *t, u16 opcode) {
  if (opstime) {
    tval = readclock();
    // With 10 units elapsed and 7 spent in nested runs, the row gets 3.
    entertiming(opcode, tval - t->start - t->nested, operations - t->operations, flopos);
  }
  return STEP_UNTIMED;
}

bool run_function_here(machine_run *run, own_time *t, const space &fn) {
  space *body = static_cast<space *>(fn.data_pointer);
  if (!body) {
    machine_error(run, 991);
    return false;
  }
  if (run->run_depth + 1 > MAXRUNDEPTH) {
    machine_error(run, 806);
    return false;
  }
  i32 arguments = fn.depth;
  u32 locals = fn.operand;
  if (arguments < 0) {
    // n-adic: the caller's frame; such a function has no local slots.
    nested_run(run, t, body, true, run->frame_base, run->work_base);
    return true;
  }
  // Checked before the frame is laid out, which would otherwise reach below the caller's work
  // base.
  if (workcount(run) < arguments) {
    machine_error(run, 800);
    return false;
  }
  if (!roomfor(run, locals)) return false;
  space *frame_base = sp - arguments + 1;
  if (locals > 0) {
    // The ranges overlap when arguments outnumber locals, hence memmove. With 2 arguments in slots
    // 8 and 9 and 3 locals, the arguments move to 11 and 12, placeholders fill 8 to 10, and sp
    // becomes 12. The records move with their references, so no count changes.
    std::memmove(static_cast<void *>(frame_base + locals), frame_base,
                 size_t(arguments) * sizeof(space));
    space placeholder{};
    placeholder.rank = VARIABLE;
    for (u32 k = 0; k < locals; ++k) frame_base[k] = placeholder;
    sp += locals;
  }
  nested_run(run, t, body, true, frame_base, frame_base + locals);
  return true;
}
