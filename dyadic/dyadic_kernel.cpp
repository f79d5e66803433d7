// The slice kernel frame of the dyadic scalar functions.
#include "dyadic/dyadic_kernel.h"

#include "core/coprocessor.h"

void dyadic_kernel(const dyadic_desc &D, space **spp, space *pc, space *quads, u32 unit) {
  // The job's fields were fixed before the post and stay so until the
  // collection; nothing else of the main thread's state is read.
  const coprocessor_job &j = to_coprocessors;
  dyadic_ctx c{};
  c.desc = &D;
  c.spp = spp;
  c.pc = pc;
  c.quads = quads;
  c.nested_mode = int(j.fresh_result) - 2;
  c.fresh_dest = j.fresh_result;
  c.worker = true;
  c.ct = j.ct;
  c.form = !(j.flags & SINGLEITEM) ? FORM_PAIR : j.right_single ? FORM_RIGHT : FORM_LEFT;
  // The right single form carries the single item first.
  const element *l = c.form == FORM_RIGHT ? j.second_data : j.first_data;
  const element *r = c.form == FORM_RIGHT ? j.first_data : j.second_data;
  i64 lo = LOWER(j.elements, j.units, unit), hi = UPPER(j.elements, j.units, unit);
  if (hi >= lo) dyadic_items(c, !(j.flags & BYITEM), l, r, j.result_data, u64(lo), u64(hi - lo + 1));
  coprocessor_job &me = from_coprocessor[unit];
  me.flops += c.flops;
  me.result_flags = c.kinds;
}
