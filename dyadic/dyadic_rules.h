// What item rules share, and the generator of a function's tables.
//
// A function writes a rules record:
//   struct my_rules {
//     static constexpr bool single_first = false;      // see dyadic_desc
//     static constexpr bool takes(i32 lk, i32 rk);     // has a rule for the pair
//     template <i32 LK, i32 RK>
//     static void item(const element &l, const element &r, element &d, dyadic_tally &t);
//     static constexpr u32 checked = 0;                // optional: see dyadic_desc
//     static int value_check(const element &l, const element &r, double ct);
//     static constexpr bool restarts_flops = true;     // optional: see dyadic_desc
//     static constexpr u64 restart_flops_at = 1;       // optional, with restarts_flops
//   };
// and gets its descriptor from make_dyadic<my_rules>(...), whose last argument
// may name the function's own kind codes (a dyadic_refusal_fn). The tight loop of
// each kind pair and form is generated from the one item rule, so the
// homogeneous path, the per-item path and the kernels apply the same rule.
#pragma once

#include <cstring>
#include <utility>

#include "core/refderef.h"
#include "dyadic/dyadic_frame.h"

// ---- Components of the numeric kinds.

template <i32 K>
constexpr int width_of = K == COMPLEX ? 2 : K == QUATERNION ? 4 : K == OCTONION ? 8 : 1;

constexpr bool numeric_kind(i32 k) { return k >= INTEGER && k <= OCTONION; }
constexpr i32 wider_kind(i32 a, i32 b) { return a > b ? a : b; }

template <i32 K>
inline void load_components(const element &e, double *v) {
  if constexpr (K == INTEGER) {
    v[0] = double(e.i);
  } else if constexpr (K == REAL) {
    v[0] = e.r;
  } else if constexpr (K == COMPLEX) {
    v[0] = e.c[0];
    v[1] = e.c[1];
  } else if constexpr (K == QUATERNION) {
    for (int k = 0; k < 4; ++k) v[k] = e.q[k];
  } else {
    static_assert(K == OCTONION);
    for (int k = 0; k < 8; ++k) v[k] = e.o[k];
  }
}

// Kind and payload of a real, complex, quaternion or octonion result.
template <i32 K>
inline void store_components(element &d, const double *v) {
  if constexpr (K == REAL) {
    d.kind = REAL;
    d.r = v[0];
  } else if constexpr (K == COMPLEX) {
    d.kind = COMPLEX;
    d.c[0] = v[0];
    d.c[1] = v[1];
  } else if constexpr (K == QUATERNION) {
    d.kind = QUATERNION;
    for (int k = 0; k < 4; ++k) d.q[k] = v[k];
  } else {
    static_assert(K == OCTONION);
    store_octonion(d, v);
  }
}

// A complex item is polar only when its representation is exactly POLAR.
inline bool is_polar(const element &e) { return e.representation == REPR_POLAR; }

// Form of an integer or real sum or quotient: written in place it keeps the
// representation and attributes of the item it replaces, but it is no truth
// value, so T and F forms become numbers.
inline void arithmetic_form(element &d, bool fresh) {
  if (fresh || (d.representation & (REPR_BOOLEAN | REPR_LOGICAL))) {
    d.representation = REPR_NUMBER;
    d.attributes = 0;
  }
}

constexpr u16 MASK_3FFF = 0x3FFF;  // every attribute but ATTR_NAMED and ATTR_HIDDEN

// ---- Table generation.

template <class R, i32 LK, i32 RK>
void dyadic_item_thunk(const element &l, const element &r, element &d, dyadic_tally &t) {
  R::template item<LK, RK>(l, r, d, t);
}

// Items of a new block, which may not be cleared: each is cleared with wide
// stores where it lies and the rule writes into it there, so that nothing
// of the block is read before it is written. (Made in a local and copied,
// each item would stall on forwarding the rule's narrow stores to the
// copy's wide loads.)
template <class R, int F, i32 LK, i32 RK>
inline void dyadic_make_items(const element *l, const element *r, element *d, u64 n,
                              dyadic_tally &t) {
  for (u64 i = 0; i < n; ++i) {
    const element &li = l[F == FORM_LEFT ? 0 : i];
    const element &ri = r[F == FORM_RIGHT ? 0 : i];
    element &di = d[i];
    std::memset(&di, 0, sizeof di);
    if constexpr (R::single_first && F == FORM_RIGHT)
      R::template item<RK, LK>(ri, li, di, t);
    else
      R::template item<LK, RK>(li, ri, di, t);
  }
}

// The tight loop of one kind pair in one form. LK and RK are the kinds of
// the left and the right operand's items.
template <class R, int F, i32 LK, i32 RK>
void dyadic_loop(const element *l, const element *r, element *d, u64 n, dyadic_ctx &c) {
  dyadic_tally t{0, 0, c.ct, uint8_t(F)};
  if (c.fresh_dest) {
    dyadic_make_items<R, F, LK, RK>(l, r, d, n, t);
    c.kinds |= t.kinds;
    c.flops += t.flops;
    return;
  }
#pragma GCC unroll 4
  for (u64 i = 0; i < n; ++i) {
    const element &li = l[F == FORM_LEFT ? 0 : i];
    const element &ri = r[F == FORM_RIGHT ? 0 : i];
    element &di = d[i];
    unname_overwritten(di, c.scalar_dest);
    if constexpr (R::single_first && F == FORM_RIGHT)
      R::template item<RK, LK>(ri, li, di, t);
    else
      R::template item<LK, RK>(li, ri, di, t);
  }
  c.kinds |= t.kinds;
  c.flops += t.flops;
}

template <class R, int F, i32 LK, i32 RK>
constexpr dyadic_loop_fn dyadic_loop_entry() {
  constexpr bool swapped = R::single_first && F == FORM_RIGHT;
  if constexpr (swapped ? R::takes(RK, LK) : R::takes(LK, RK))
    return &dyadic_loop<R, F, LK, RK>;
  else
    return nullptr;
}

template <class R, size_t A, size_t B>
constexpr void dyadic_fill_pair(dyadic_desc &d) {
  constexpr i32 LK = ASCII + i32(A), RK = ASCII + i32(B);
  if constexpr (R::takes(LK, RK)) d.items[A][B] = &dyadic_item_thunk<R, LK, RK>;
  d.loops[FORM_PAIR][A][B] = dyadic_loop_entry<R, FORM_PAIR, LK, RK>();
  d.loops[FORM_RIGHT][A][B] = dyadic_loop_entry<R, FORM_RIGHT, LK, RK>();
  d.loops[FORM_LEFT][A][B] = dyadic_loop_entry<R, FORM_LEFT, LK, RK>();
}

template <class R, size_t... I>
constexpr void dyadic_fill(dyadic_desc &d, std::index_sequence<I...>) {
  (dyadic_fill_pair<R, I / DYADIC_KINDS, I % DYADIC_KINDS>(d), ...);
}

template <class R>
constexpr dyadic_desc make_dyadic(u16 opcode, void (*self)(space **, space *, space *, int),
                                  u32 refuse, u32 counted, bool reads_ct,
                                  dyadic_refusal_fn refusal = nullptr) {
  dyadic_desc d{};
  d.opcode = opcode;
  d.self = self;
  d.refuse = refuse;
  d.counted = counted;
  d.reads_ct = reads_ct;
  d.single_first = R::single_first;
  if constexpr (requires { R::checked; }) {
    d.checked = R::checked;
    d.value_check = &R::value_check;
  }
  d.refusal = refusal;
  d.whole_records = true;
  if constexpr (requires { R::restarts_flops; }) d.restarts_flops = R::restarts_flops;
  if constexpr (requires { R::restart_flops_at; }) d.restart_flops_at = R::restart_flops_at;
  dyadic_fill<R>(d, std::make_index_sequence<DYADIC_KINDS * DYADIC_KINDS>{});
  return d;
}
