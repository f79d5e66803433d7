// The main-thread driver of the monadic scalar functions and the item
// runner it shares with the slice kernels.
#include "monadic/monadic_frame.h"

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"

namespace {

// The innermost unfinished call of this thread.
thread_local monadic_ctx *active = nullptr;

// A subarray item: the function applied to the nested value in the slot
// above the operand; the result goes to a new one-space block.
void nested_item(monadic_ctx &c, const element &s, element &d) {
  space *slot = c.top + 1;
  if (slot > unit_stacktop(current_unit)) monadic_fail(c, 806);
  if (!s.sub) monadic_fail(c, 991);
  // The slot holds the value on its own: the operand keeps its item until
  // the call is through.
  *slot = item_to_value(s);
  c.held = slot;
  if (c.desc->self_random)
    c.desc->self_random(slot, c.pc, c.quads, c.nested_mode, c.stream);
  else
    c.desc->self(slot, c.pc, c.quads, c.nested_mode);
  c.held = nullptr;
  element result = nest_value(slot);
  if (!c.fresh) {
    unname_item(&d, c.scalar);
    letgo_overwritten(&d, c.scalar);
  }
  d = result;
  c.kinds |= STRUCTURED;
}

monadic_loop_fn homogeneous_loop(const monadic_ctx &c, i32 k) {
  const monadic_desc &D = *c.desc;
  if (k == SUBARRAY || (D.homogeneous_991 & kindbit(k))) monadic_fail(c, 991);
  monadic_loop_fn f = k >= 0 && k < MONADIC_KINDS ? D.loops[k] : nullptr;
  if (!f) monadic_fail(c, 994);
  return f;
}

}  // namespace

void monadic_enter(monadic_ctx &c, bool chain_start) {
  // What an earlier jump left in the chain is gone.
  if (chain_start) active = nullptr;
  c.outer = active;
  c.depth = active ? active->depth + 1 : 0;
  active = &c;
}

void monadic_leave(monadic_ctx &c) { active = c.outer; }

void monadic_held_step(monadic_item_fn f, const element &s, element &d, monadic_ctx &c) {
  item_rewrite r = rewrite_begin(s, c.scalar, !c.fresh);
  f(s, d, c);
  rewrite_end(r, d, c.scalar, !c.fresh);
}

void monadic_items(monadic_ctx &c, bool homogeneous, const element *s, element *d, u64 lo,
                   u64 count) {
  if (!count) return;
  const element *sp0 = s + lo;
  element *dp = d + lo;
  if (homogeneous) {
    homogeneous_loop(c, sp0->kind)(sp0, dp, count, c);
    return;
  }
  const monadic_desc &D = *c.desc;
  for (u64 i = 0; i < count; ++i) {
    const element &si = sp0[i];
    element &di = dp[i];
    i32 k = si.kind;
    if (k == SUBARRAY) {
      nested_item(c, si, di);
      continue;
    }
    monadic_item_fn f = k >= 0 && k < MONADIC_KINDS ? D.items[k] : nullptr;
    if (!f) monadic_fail(c, 994);
    if (rewrite_settles(k, si.attributes, !c.fresh))
      monadic_held_step(f, si, di, c);
    else
      f(si, di, c);
  }
}

void monadic_fail(const monadic_ctx &c, int code) {
  bool posted = false;
  for (const monadic_ctx *x = &c; x; x = x->outer) posted = posted || x->posted;
  // A job of ours is out: its slices are settled before anything they
  // write is given back, and the first error in item order is ours.
  if (posted) {
    collect_coprocessors(false);
  }
  for (const monadic_ctx *x = &c; x; x = x->outer) {
    if (x->held) dereferencepoint(x->held);
    if (x->pending) release_fresh_block(x->pending);
  }
  active = nullptr;
  if (current_unit != 0) {
    worker_error(code);
    worker_abandon();
  }
  space *slot = c.top;
  exception(code, &slot, c.pc);
  error_jump(-1);
}

void monadic_frame(const monadic_desc &D, space *top, space *pc, space *quads, int work_mode,
                   i32 *stream) {
  bool outer = work_mode >= 0;
  monadic_ctx c{};
  c.desc = &D;
  c.top = top;
  c.pc = pc;
  c.quads = quads;
  c.stream = stream;
  c.marked = top;
  monadic_enter(c, outer);
  if (c.depth > MONADIC_NESTING) monadic_fail(c, 806);
  if (D.repairs_ct) c.ct = repair_comparison_tolerance(quads);
  if (top->rank < 0) monadic_fail(c, 994);
  u32 n = top->elements;
  if (n == 0) {  // nothing to compute: the value stays as it is
    monadic_leave(c);
    return;
  }
  int w = outer ? work_mode : work_mode + 2;
  bool split = outer && split_work(n, w);
  // A job still writing this value is collected before it is read (nested
  // calls run inside this call's own slice).
  if (outer && processors > 1 && current_unit == 0) wait_for_coprocessors();
  element *src = items(*top);
  if (!src) monadic_fail(c, 991);
  lock_mp1();
  bool sole = refcount(src) == 1;
  unlock_mp1();
  u32 entry_flags = top->flags;
  // File items never count for COMPLEXED: a value holding one is walked
  // item by item, so that the file is refused.
  bool homogeneous = !(entry_flags & BYITEM);
  // A walk that may stop at an item never writes over the operand: a
  // failed call leaves it as it was.
  bool may_stop = !homogeneous || (D.refuses & kindbit(src->kind));
  c.fresh = !(sole && w == 0 && !may_stop);
  c.scalar = top->rank == 0;
  c.nested_mode = int(c.fresh) - 2;
  // The kind is refused before any unit starts.
  if (homogeneous) homogeneous_loop(c, src->kind);
  element *dest = src;
  if (c.fresh) {
    dest = static_cast<element *>(newblock_n(n, sizeof(element)));
    c.pending = dest;
  }

  u64 mine = n;
  if (split) {
    coprocessor_job *j = begin_job();
    j->stack = top;
    j->fresh_result = c.fresh;
    j->elements = n;
    j->flags = entry_flags;
    j->second_data = src;
    j->result_data = dest;
    j->quads = quads;
    j->stack_room = stacktop - top > 0 ? stacktop - top : 0;  // the nested calls push above top
    c.posted = true;
    post_job(pc, D.opcode);
    i64 upper = UPPER(n, processors, 0);
    mine = upper < 0 ? 0 : u64(upper) + 1;
  }
  monadic_items(c, homogeneous, src, dest, 0, mine);
  // Every item of this unit is written: the call leaves the chain, and a
  // failed slice's error releases the new block itself.
  c.pending = nullptr;
  monadic_leave(c);
  if (split) {
    space *slot = top;
    settle_split_job(c.kinds, c.fresh ? dest : nullptr, &slot, pc);
  }

  // Tail: the draws of this call have marked top->flags already.
  u32 flags = (top->flags & RESULTKEEP) | c.kinds;
  if (n > 1 && mixedkinds(c.kinds)) flags |= COMPLEXED;
  top->flags = flags;
  top->data_pointer = dest;
  if (c.fresh) {
    // The operand's hold on its own items, as it came.
    space operand = *top;
    operand.flags = entry_flags;
    operand.data_pointer = src;
    letgo_block(operand);
  }

  coprocessor_job *me = from_coprocessor ? &from_coprocessor[current_unit] : nullptr;
  if (me) me->flops += c.flops;
  if (current_unit == 0 && outer) {
    flopos = me ? me->flops : c.flops;
    if (me) me->flops_total += me->flops;
  }
  addoperations(n);
}
