// The slice kernel frame of the monadic scalar functions.
#include "core/coprocessor.h"
#include "monadic/monadic_frame.h"

void monadic_kernel(const monadic_desc &D, space *operand, space *pc, space *quads, u32 unit,
                    i32 *stream) {
  // The job's fields were fixed before the post and stay so until the
  // collection; the operand space is the worker's own copy of the slot.
  const coprocessor_job &j = to_coprocessors;
  // A draw marks this record, never the shared operand; the mark reaches
  // the operand through the kind bits at collection.
  space mark{};
  mark.flags = j.flags & ISPROBABLE;
  monadic_ctx c{};
  c.desc = &D;
  c.top = operand;
  c.pc = pc;
  c.quads = quads;
  c.stream = stream;
  c.marked = &mark;
  c.fresh = j.fresh_result;
  c.scalar = j.operand.rank == 0;
  c.nested_mode = int(c.fresh) - 2;
  c.ct = j.ct;
  monadic_enter(c, true);
  i64 lo = LOWER(j.elements, j.units, unit), hi = UPPER(j.elements, j.units, unit);
  if (hi >= lo)
    monadic_items(c, !(j.flags & BYITEM), j.second_data, j.result_data, u64(lo), u64(hi - lo + 1));
  monadic_leave(c);
  coprocessor_job &me = from_coprocessor[unit];
  me.flops += c.flops;
  me.result_flags = c.kinds | (mark.flags & ISPROBABLE);
}
