// What monadic item rules share, and the generator of a member's tables.
//
// A member writes a rules record:
//   struct my_rules {
//     static constexpr bool takes(i32 kind);   // has a rule for the kind
//     static constexpr u32 refuses = ...;      // optional: kind bits of items
//                                              // the rule may refuse by value
//     template <i32 K>
//     static void item(const element &s, element &d, monadic_ctx &c);
//   };
// and gets its descriptor from make_monadic<my_rules>(...). The tight loop
// of each kind is generated from the one item rule, so the homogeneous path,
// the per-item path and the kernels apply the same rule.
#pragma once

#include <cmath>
#include <cstring>
#include <utility>

#include "core/math.h"
#include "dyadic/dyadic_rules.h"  // components, octonion blocks, is_polar
#include "monadic/monadic_frame.h"

constexpr u16 MASK_3EFF = 0x3EFF;  // also without ATTR_R

constexpr double PI = 3.141592653589793;

// ---- Writing results (kind bit included).

inline void put_int(element &d, i32 v, u16 rep, u16 att, monadic_ctx &c) {
  d.kind = INTEGER;
  d.representation = rep;
  d.attributes = att;
  d.i = v;
  c.kinds |= HASINTEGER;
}

inline void put_real(element &d, double v, u16 rep, u16 att, monadic_ctx &c) {
  d.kind = REAL;
  d.representation = rep;
  d.attributes = att;
  d.r = v;
  c.kinds |= HASREAL;
}

template <i32 K>
inline void put(element &d, const double *v, u16 rep, u16 att, monadic_ctx &c) {
  if constexpr (K == REAL) {
    put_real(d, v[0], rep, att, c);
  } else {
    store_components<K>(d, v);
    d.representation = rep;
    d.attributes = att;
    c.kinds |= kindbit(K);
  }
}

// The item copied whole (in place it is already there).
inline void keep(const element &s, element &d, monadic_ctx &c) {
  if (&d != &s) d = s;
  c.kinds |= kindbit(s.kind);
}

// An integral real as an integer when |r| <= 2147483647, else the real.
inline void put_rounded(element &d, double r, u16 rep, u16 att, monadic_ctx &c) {
  if (std::fabs(r) <= 2147483647.0)
    put_int(d, i32(r), rep, att, c);
  else
    put_real(d, r, rep, att, c);
}

// ---- Numbers.

constexpr bool hypercomplex(i32 k) { return k >= COMPLEX && k <= OCTONION; }

// A sine or cosine below 1e-15 in magnitude is taken as 0.
inline double negligible(double x) { return std::fabs(x) < 1e-15 ? 0.0 : x; }

// ---- Table generation.

template <class R, i32 K>
void monadic_item_thunk(const element &s, element &d, monadic_ctx &c) {
  R::template item<K>(s, d, c);
}

template <class R, i32 K>
void monadic_loop(const element *s, element *d, u64 n, monadic_ctx &c) {
  for (u64 i = 0; i < n; ++i) {
    // Names that a holder counts and octonion blocks overwritten in place
    // need their holds settled; every other item takes the plain rule.
    if (rewrite_settles(K, s[i].attributes, !c.fresh)) [[unlikely]]
      monadic_held_step(&monadic_item_thunk<R, K>, s[i], d[i], c);
    else
      R::template item<K>(s[i], d[i], c);
  }
}

template <class R, size_t K>
constexpr void monadic_fill_kind(monadic_desc &d) {
  if constexpr (R::takes(i32(K))) {
    d.items[K] = &monadic_item_thunk<R, i32(K)>;
    d.loops[K] = &monadic_loop<R, i32(K)>;
  }
}

template <class R, size_t... I>
constexpr void monadic_fill(monadic_desc &d, std::index_sequence<I...>) {
  (monadic_fill_kind<R, I>(d), ...);
}

template <class R>
constexpr monadic_desc make_monadic(u16 opcode, monadic_fn self, monadic_random_fn self_random,
                                    bool repairs_ct, u32 homogeneous_991 = 0) {
  monadic_desc d{};
  d.opcode = opcode;
  d.self = self;
  d.self_random = self_random;
  d.repairs_ct = repairs_ct;
  d.homogeneous_991 = homogeneous_991;
  if constexpr (requires { R::refuses; }) d.refuses = R::refuses;
  monadic_fill<R>(d, std::make_index_sequence<MONADIC_KINDS>{});
  return d;
}
