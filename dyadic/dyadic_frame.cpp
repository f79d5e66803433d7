// The main-thread driver of the dyadic scalar functions and the item runner
// it shares with the slice kernels.
#include "dyadic/dyadic_frame.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/refderef.h"
#include "dyadic/dyadic_rules.h"
#include "front/symtab.h"

namespace {

coprocessor_job *unit_record() { return from_coprocessor ? &from_coprocessor[current_unit] : nullptr; }

// The block that wraps a simple item meeting a nested one: the unit's
// permanent scratch block. Its count is negative, so no call takes it as a
// destination and no release frees it. Every wrap made while a nested pair
// is computed copies the same item (the simple side of the outermost pair),
// so one block per unit serves every level.
element *wrapper_block() {
  if (scalaricus && scalaricus[current_unit]) return scalaricus[current_unit];
  thread_local element *own = nullptr;
  if (!own) {
    own = static_cast<element *>(newblock(sizeof(element)));
    setcount(own, -1);
  }
  return own;
}

// One operand of a nested call, built in `slot`.
void nested_operand(const dyadic_ctx &c, const element &e, space *slot) {
  if (e.kind == SUBARRAY) {
    if (!e.sub) dyadic_fail(c, 991);
    *slot = item_to_value(e);
    return;
  }
  element *w = wrapper_block();
  lend_item(w, e);
  *slot = summation;
  slot->rank = 0;
  slot->flags = ISSCALAR | kindbit(e.kind);
  slot->elements = 1;
  slot->shape_pointer = nullptr;
  slot->data_pointer = w;
}

// The call's new destination block, once no unit writes it any more, with
// the items written so far.
void release_fresh(dyadic_ctx &c) {
  element *block = c.fresh_block;
  if (!block) return;
  c.fresh_block = nullptr;
  if (c.split) collect_coprocessors(false);
  release_fresh_block(block);
}

// After an error in a nested call: its operands leave the stack, and the
// call's new block goes.
void unwind_nested(dyadic_ctx &c, space *base, space *holder) {
  for (space *v = base + 1; v <= base + 2; ++v) {
    dereferencepoint(v);
    *v = space{};
  }
  *c.spp = base;
  dropref(holder);
  release_fresh(c);
}

// A nested pair refused before its call: this call's new block goes now, on
// any unit (a slice kernel has none of its own: the job's block is released
// by the main thread when it collects the job).
[[noreturn]] void refuse_pair(dyadic_ctx &c, int code) {
  release_fresh(c);
  dyadic_fail(c, code);
}

// A pair with a subarray item: the function applied to the two values, on
// the stack above the call's own slots; the result goes to a new one-space
// block in d.
void nested_pair(dyadic_ctx &c, const element &li, const element &ri, element &d) {
  space *base = *c.spp;
  if (base + 2 > unit_stacktop(current_unit)) refuse_pair(c, 806);
  const element *first = &li, *second = &ri;
  if (c.desc->single_first && c.form == FORM_RIGHT) std::swap(first, second);
  if (!in_tables(first->kind) && first->kind != SUBARRAY) refuse_pair(c, 162);
  if (!in_tables(second->kind) && second->kind != SUBARRAY) refuse_pair(c, 162);
  bool in_place = d.kind != KIND_NONE;
  // The result's block, made first: nothing fails once the call is through.
  space *holder = static_cast<space *>(newblock(sizeof(space)));
  nested_operand(c, *first, base + 1);
  nested_operand(c, *second, base + 2);
  *c.spp = base + 2;
  // An error in the nested call passes through here on its way to the
  // recovery point (on a worker: to the end of its slice), so that the
  // stack and the blocks are as they were.
  sigjmp_buf here;
  bool on_main = current_unit == 0;
  sigjmp_buf *previous = on_main ? recovery_point : swap_slice_point(&here);
  if (sigsetjmp(here, 0)) {
    if (on_main)
      recovery_point = previous;
    else
      swap_slice_point(previous);
    unwind_nested(c, base, holder);
    error_jump(-1);
  }
  if (on_main) recovery_point = &here;
  c.desc->self(c.spp, c.pc, c.quads, c.nested_mode);
  if (on_main)
    recovery_point = previous;
  else
    swap_slice_point(previous);
  *c.spp = base;
  element result = nest_value(base + 1, holder);
  // In place the item's own references go with the value it held; its
  // representation and attributes go too, as a nested item has none.
  if (in_place) letgo_overwritten(&d, c.scalar_dest);
  d = result;
  c.kinds |= STRUCTURED;
}

// Whether any rule takes items of `kind`.
bool takes_kind(const dyadic_desc &D, i32 kind) {
  for (int k = 0; k < DYADIC_KINDS; ++k)
    if (D.items[kind_index(kind)][k] || D.items[k][kind_index(kind)]) return true;
  return false;
}

// The one dispatch of the homogeneous path; the codes differ between the
// main thread and the kernels only for flags that are not exact.
dyadic_loop_fn homogeneous_loop(const dyadic_ctx &c, i32 lk, i32 rk) {
  const dyadic_desc &D = *c.desc;
  dyadic_loop_fn f = in_tables(lk) && in_tables(rk) ? D.loops[c.form][kind_index(lk)][kind_index(rk)]
                                                    : nullptr;
  // R is looked at first with two arrays, else the array.
  dyadic_view v{};
  v.look = c.form == FORM_PAIR ? LOOK_HOMOGENEOUS_PAIR : LOOK_HOMOGENEOUS_SINGLE;
  v.first = c.form == FORM_RIGHT ? lk : rk;
  v.second = c.form == FORM_RIGHT ? rk : lk;
  v.lk = lk;
  v.rk = rk;
  v.has_rule = f != nullptr;
  v.worker = c.worker;
  int code = D.refusal ? D.refusal(v) : dyadic_default_refusal(v);
  if (code) dyadic_fail(c, code);
  if (!f) dyadic_fail(c, 162);
  return f;
}

// Kinds of every pair, and the values a pair refuses, before anything is
// written: an error of the per-item path leaves both operands as they were.
void check_items(const dyadic_ctx &c, bool homogeneous, bool values, const element *l,
                 const element *r, u64 count, u32 lflags, u32 rflags) {
  const dyadic_desc &D = *c.desc;
  u64 ls = c.form == FORM_LEFT ? 0 : 1, rs = c.form == FORM_RIGHT ? 0 : 1;
  bool swapped = D.single_first && c.form == FORM_RIGHT;
  auto check_value = [&](const element &li, const element &ri) {
    const element &a = swapped ? ri : li, &b = swapped ? li : ri;
    int code = D.value_check(a, b, c.ct);
    if (code) dyadic_fail(c, code);
  };
  if (homogeneous) {
    homogeneous_loop(c, l[0].kind, r[0].kind);
    if (values)
      for (u64 i = 0; i < count; ++i) check_value(l[i * ls], r[i * rs]);
    return;
  }
  if (!D.refusal && c.form != FORM_PAIR) {
    i32 single = (c.form == FORM_RIGHT ? r : l)[0].kind;
    if (single == UNICODE && !takes_kind(D, UNICODE)) dyadic_fail(c, 994);
    if (single != SUBARRAY && !in_tables(single)) dyadic_fail(c, 162);
  }
  // Each pair as the loop that meets it looks at it, in item order, so
  // that the first refused pair gives the code a run item by item gives.
  dyadic_view v{};
  v.look = c.form != FORM_PAIR   ? LOOK_MIXED_SINGLE
           : !(rflags & BYITEM) ? LOOK_MIXED_RIGHT_ONE
           : !(lflags & BYITEM) ? LOOK_MIXED_LEFT_ONE
                               : LOOK_MIXED_PAIR;
  v.worker = c.worker;
  for (u64 i = 0; i < count; ++i) {
    const element &li = l[i * ls], &ri = r[i * rs];
    i32 lk = li.kind, rk = ri.kind;
    bool nested = lk == SUBARRAY || rk == SUBARRAY;
    if (D.refusal) {
      v.lk = lk;
      v.rk = rk;
      bool right_first = v.look == LOOK_MIXED_RIGHT_ONE || c.form == FORM_RIGHT;
      v.first = v.look == LOOK_MIXED_RIGHT_ONE ? r[0].kind : v.look == LOOK_MIXED_LEFT_ONE ? l[0].kind
                : right_first                    ? rk
                                                 : lk;
      v.second = right_first ? lk : rk;
      v.has_rule = nested ? (lk == SUBARRAY || in_tables(lk)) && (rk == SUBARRAY || in_tables(rk))
                          : (swapped ? dyadic_rule(D, rk, lk) : dyadic_rule(D, lk, rk)) != nullptr;
      if (int code = D.refusal(v)) dyadic_fail(c, code);
    }
    if (nested) {
      if ((lk != SUBARRAY && !in_tables(lk)) || (rk != SUBARRAY && !in_tables(rk)))
        dyadic_fail(c, 162);
      continue;
    }
    if (!(swapped ? dyadic_rule(D, rk, lk) : dyadic_rule(D, lk, rk))) dyadic_fail(c, 162);
    if (values) check_value(li, ri);
  }
}

// As every reader of #CT reads it (a complex number by its real part).
double read_ct(const space *quads) { return quads ? comparison_tolerance(quads) : 0; }

}  // namespace

int dyadic_default_refusal(const dyadic_view &v) {
  bool lok = in_tables(v.lk), rok = in_tables(v.rk);
  switch (v.look) {
    case LOOK_HOMOGENEOUS_PAIR:
      if (!rok) return v.worker ? 994 : 162;
      if (!lok) return v.worker ? 991 : 162;
      return v.has_rule ? 0 : 162;
    case LOOK_HOMOGENEOUS_SINGLE:
      if (v.lk == SUBARRAY || v.rk == SUBARRAY) return 991;
      if (!lok || !rok) return 162;
      return v.has_rule ? 0 : 162;
    default:
      return v.has_rule ? 0 : 162;
  }
}

int dyadic_character_refusal(const dyadic_view &v) {
  if (int code = dyadic_default_refusal(v)) {
    if (v.has_rule || v.lk == SUBARRAY || v.rk == SUBARRAY || !in_tables(v.lk) || !in_tables(v.rk))
      return code;
    if (v.first == UNICODE) return 994;
    bool characters = (v.first == ASCII && v.second == UNICODE) || (v.first == UNICODE && v.second == ASCII);
    if (characters && v.look != LOOK_HOMOGENEOUS_SINGLE) return 994;
    return code;
  }
  return 0;
}

void dyadic_fail(const dyadic_ctx &c, int code) {
  if (current_unit != 0) {
    worker_error(code);
    worker_abandon();
  }
  exception(code, c.spp, c.pc);
  error_jump(-1);
}

void dyadic_items(dyadic_ctx &c, bool homogeneous, const element *l, const element *r,
                  element *d, u64 lo, u64 count) {
  if (!count) return;
  u64 ls = c.form == FORM_LEFT ? 0 : 1, rs = c.form == FORM_RIGHT ? 0 : 1;
  const element *lp = l + lo * ls, *rp = r + lo * rs;
  element *dp = d + lo;
  if (homogeneous) {
    homogeneous_loop(c, lp->kind, rp->kind)(lp, rp, dp, count, c);
    return;
  }
  const dyadic_desc &D = *c.desc;
  bool swapped = D.single_first && c.form == FORM_RIGHT;
  if (!D.refusal && c.form != FORM_PAIR && (c.form == FORM_RIGHT ? rp : lp)->kind == UNICODE &&
      !takes_kind(D, UNICODE))
    dyadic_fail(c, 994);
  dyadic_tally t{0, 0, c.ct, c.form};
  for (u64 i = 0; i < count; ++i) {
    const element &li = lp[i * ls], &ri = rp[i * rs];
    element &di = dp[i];
    unname_overwritten(di, c.scalar_dest);
    if (li.kind == SUBARRAY || ri.kind == SUBARRAY) {
      nested_pair(c, li, ri, di);
      // The nested call restarted the unit's count: what came before is
      // not in it.
      if (D.restarts_flops) t.flops = c.flops = 0;
      continue;
    }
    dyadic_item_fn f = swapped ? dyadic_rule(D, ri.kind, li.kind) : dyadic_rule(D, li.kind, ri.kind);
    if (!f) dyadic_fail(c, 162);
    if (swapped)
      f(ri, li, di, t);
    else
      f(li, ri, di, t);
  }
  c.kinds |= t.kinds;
  c.flops += t.flops;
}

void dyadic_frame(const dyadic_desc &D, space **spp, space *pc, space *quads, int work_mode) {
  bool top = work_mode >= 0;
  int w = top ? work_mode : work_mode + 2;
  space *R = *spp, *L = R - 1;
  u64 n = std::max(L->elements, R->elements);
  bool split = top && split_work(n, w);
  if (split) wait_for_coprocessors();
  coprocessor_job *me = unit_record();
  // A nested call adds to the count of the call that made it.
  if (top && me && current_unit == 0) me->flops = 1;
  if (!top && me && D.restarts_flops) me->flops = D.restart_flops_at;

  dyadic_ctx c{};
  c.desc = &D;
  c.spp = spp;
  c.pc = pc;
  c.quads = quads;
  c.worker = false;

  // Records that are not values (addresses, functions) are refused first.
  if (L->rank < 0 || R->rank < 0 || ((L->flags | R->flags) & ISADDRESS)) {
    exception(17, spp, pc);
    error_jump(-1);
  }
  if (R->elements == 0 || L->elements == 0) {
    // As the machine does for empty operands: the other one is the result.
    if (R->elements == 0) {
      dereferencepoint(R);
    } else {
      dereferencepoint(L);
      *L = *R;
    }
    *R = space{};
    *spp = L;
    // A simple item of a nested pair arrives in the unit's scratch block,
    // which every pair reuses: the result gets a block of its own.
    element *w = items(*L);
    if (w && w == wrapper_block()) {
      element *own = static_cast<element *>(newblock(sizeof(element)));
      *own = *w;
      hold_block_contents(own);
      L->data_pointer = own;
    }
    return;
  }

  u32 comb = L->flags | R->flags;
  bool lsingle = L->flags & SINGLEITEM, rsingle = R->flags & SINGLEITEM;
  c.form = rsingle ? FORM_RIGHT : lsingle ? FORM_LEFT : FORM_PAIR;
  bool conform = !(comb & D.refuse);
  if (c.form == FORM_PAIR) {
    conform = conform && L->rank == R->rank && L->elements == R->elements;
    const element *ls = shape(*L), *rs = shape(*R);
    for (i32 k = L->rank - 1; conform && k >= 0; --k)
      conform = ls && rs && ls[k].i == rs[k].i;
  }
  if (!conform) {
    exception(17, spp, pc);
    error_jump(-1);
  }

  u64 count = c.form == FORM_RIGHT ? L->elements : R->elements;
  bool homogeneous = !(comb & BYITEM);
  element *litems = items(*L), *ritems = items(*R);
  if (!litems || !ritems) dyadic_fail(c, 991);
  if (D.reads_ct) c.ct = read_ct(quads);
  if (D.check)
    D.check(c, *L, *R, litems, ritems, count);
  else
    check_items(c, homogeneous, D.value_check && (comb & D.checked), litems,
                ritems, count, L->flags, R->flags);

  // The destination: an operand block held once (or the one block both
  // operands share), else a new block. Values with nested items always get
  // a new block, so that an error in a nested pair leaves both operands.
  void *Ld = L->data_pointer, *Rd = R->data_pointer;
  lock_mp1();
  i32 cL = refcount(Ld), cR = refcount(Rd);
  unlock_mp1();
  void *dest = nullptr;
  bool shared = false;
  if (!(comb & STRUCTURED)) {
    switch (c.form) {
      case FORM_PAIR:
        if (cL == 1 && w != 0)
          dest = nullptr;
        else if (cL == 1 && cR == 1 && items_may_hold(R->flags))
          dest = Rd;
        else if (cL == 1)
          dest = Ld;
        else if (cR == 1 && w == 0)
          dest = Rd;
        else if (Ld == Rd && cL == 2 && !items_may_hold(comb))
          dest = Ld, shared = true;
        break;
      case FORM_RIGHT:
        if (w == 0 && lsingle && cR == 1)
          dest = Rd;
        else if (w == 0 && cL == 1)
          dest = Ld;
        break;
      default:
        if (w == 0 && cR == 1) dest = Rd;
        break;
    }
  }
  bool fresh = dest == nullptr;
  // A new block that the homogeneous loops fill whole is not cleared first;
  // one whose items may own references is, as a failed split releases the
  // items it finds written.
  bool unset = fresh && homogeneous && D.whole_records && !items_may_hold(comb);
  if (fresh) dest = unset ? newblock_unset(count, sizeof(element)) : newblock_n(count, sizeof(element));
  c.fresh_dest = fresh;
  c.scalar_dest = !fresh && (dest == Ld ? L->rank == 0 : R->rank == 0);
  c.nested_mode = int(fresh) - 2;

  // The result takes the fields of R (array pair, left single) or of L.
  space res = c.form == FORM_RIGHT ? *L : *R;
  void *drop_shape = c.form == FORM_RIGHT ? R->shape_pointer : L->shape_pointer;
  if (c.form == FORM_RIGHT && (R->flags & ISONEELEMENT) && (L->flags & ISSCALAR)) {
    res.rank = 1;
    res.flags = (res.flags & ~u32(ISSCALAR)) | ISONEELEMENT | ISVECTOR;
    res.depth = 1;
    res.shape_pointer = R->shape_pointer;
    drop_shape = L->shape_pointer;
  }
  // The holds on data blocks that the result does not take over.
  space holds[2];
  int nholds = 0;
  if (shared) {
    // One of the two holds on the shared block goes now; the block stays
    // alive through the other, which the result takes over.
    letgo_block(*R);
  } else {
    if (Ld != dest) holds[nholds++] = *L;
    if (Rd != dest) holds[nholds++] = *R;
  }

  const element *l = litems, *r = ritems;
  u64 mine = count;
  if (split) {
    coprocessor_job *j = begin_job();
    j->stack = L;  // where the result lies when the job is collected
    j->fresh_result = fresh;
    j->right_single = c.form == FORM_RIGHT ? 1 : c.form == FORM_LEFT ? 0 : dest == Rd;
    j->flags = comb;
    j->elements = u32(count);
    j->first_data = c.form == FORM_RIGHT ? ritems : litems;
    j->second_data = c.form == FORM_RIGHT ? litems : ritems;
    j->result_data = static_cast<element *>(dest);
    j->quads = quads;
    j->stack_room = std::max<i64>(stacktop - R, 0);  // the nested calls push above R
    post_job(pc, D.opcode);
    i64 upper = UPPER(u32(count), processors, 0);
    mine = upper < 0 ? 0 : u64(upper) + 1;
  }
  c.split = split;
  if (fresh) c.fresh_block = static_cast<element *>(dest);
  dyadic_items(c, homogeneous, l, r, static_cast<element *>(dest), 0, mine);
  if (split)
    settle_split_job(c.kinds, fresh ? static_cast<element *>(dest) : nullptr, spp, pc, !unset);
  c.fresh_block = nullptr;

  // Tail.
  u32 flags = (res.flags & RESULTKEEP) | (comb & ISPROBABLE) | c.kinds;
  if (res.elements > 1 && std::popcount(c.kinds & D.counted) >= 2) flags |= COMPLEXED;
  // ISSTRUCTURE, like the depth below, follows the items rather than the
  // operand whose header the result took.
  flags &= ~u32(ISSTRUCTURE);
  if (flags & STRUCTURED) flags |= ISSTRUCTURE;
  res.flags = flags;
  // The header came from one operand, which may be the simple one: an
  // array with nested items takes its depth from them.
  if (!(res.flags & ISSCALAR) && (c.kinds & STRUCTURED))
    res.depth = itemsdepth(static_cast<const element *>(dest), count);
  res.data_pointer = dest;
  *L = res;
  *R = space{};
  *spp = L;
  if (drop_shape) dropref(drop_shape);
  for (int k = 0; k < nholds; ++k) letgo_block(holds[k]);

  if (me) me->flops += c.flops;
  if (current_unit == 0 && (top || (D.restarts_flops && me))) {
    flopos = me ? me->flops : 1 + c.flops;
    if (me) me->flops_total += me->flops;
  }
  addoperations(count);
}
