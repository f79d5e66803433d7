// ADD: L + R item by item.
#include <climits>

#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"

namespace {

struct add_rules {
  static constexpr bool single_first = false;
  static constexpr bool takes(i32 lk, i32 rk) { return numeric_kind(lk) && numeric_kind(rk); }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    constexpr i32 K = wider_kind(LK, RK);
    if constexpr (LK == INTEGER && RK == INTEGER) {
      // Exact in 64 bits; past +-2147483647 the sum is a real.
      i64 s = i64(l.i) + i64(r.i);
      bool fresh = d.kind == KIND_NONE;
      if (s >= -i64(INT_MAX) && s <= i64(INT_MAX)) {
        d.kind = INTEGER;
        d.i = i32(s);
        t.kinds |= HASINTEGER;
      } else {
        d.kind = REAL;
        d.r = double(s);
        t.kinds |= HASREAL;
        t.flops += 1;
      }
      arithmetic_form(d, fresh);
    } else if constexpr (K == REAL) {
      double x = LK == INTEGER ? double(l.i) : l.r, y = RK == INTEGER ? double(r.i) : r.r;
      d.kind = REAL;
      d.r = x + y;
      d.representation = REPR_NUMBER;
      d.attributes = 0;
      t.kinds |= HASREAL;
      t.flops += 1;
    } else if constexpr (K == COMPLEX && LK == COMPLEX && RK == COMPLEX) {
      complex_pair(l, r, d);
      t.kinds |= HASCOMPLEX;
      t.flops += 2;
    } else if constexpr (K == COMPLEX) {
      constexpr bool left_complex = LK == COMPLEX;
      const element &z = left_complex ? l : r;
      const element &o = left_complex ? r : l;
      double x = (left_complex ? RK : LK) == INTEGER ? double(o.i) : o.r;
      u16 rep = z.representation, att = u16(z.attributes & ~ATTR_NAMED);
      double v[2] = {z.c[0], z.c[1]};
      v[0] = left_complex ? v[0] + x : x + v[0];
      store_components<COMPLEX>(d, v);
      d.representation = rep;
      d.attributes = att;
      t.kinds |= HASCOMPLEX;
      t.flops += 1;
    } else {
      // Quaternion and octonion results: stored components, polar or not.
      double a[8], b[8], v[8];
      load_components<LK>(l, a);
      load_components<RK>(r, b);
      constexpr int wl = width_of<LK>, wr = width_of<RK>;
      constexpr int lo = wl < wr ? wl : wr;
      for (int k = 0; k < lo; ++k) v[k] = a[k] + b[k];
      for (int k = lo; k < wl; ++k) v[k] = a[k];
      for (int k = lo; k < wr; ++k) v[k] = b[k];
      store_components<K>(d, v);
      d.representation = REPR_NUMBER;
      d.attributes = 0;
      t.kinds |= kindbit(K);
      t.flops += lo;
    }
  }

  // Two complex items: the left one is the base, whose form the sum takes.
  static void complex_pair(const element &l, const element &r, element &d) {
    // Polar items store their components too: only the form is carried.
    // Everything is read before d, which may be l or r, is written.
    double v[2] = {l.c[0] + r.c[0], l.c[1] + r.c[1]};
    u16 rep = l.representation, att = u16(l.attributes & MASK_3FFF);
    store_components<COMPLEX>(d, v);
    d.representation = rep;
    d.attributes = att;
  }
};

}  // namespace

constinit const dyadic_desc add_desc = make_dyadic<add_rules>(
    OP_ADD, add, HASASCII | HASUNICODE,
    HASINTEGER | HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION, false);

void add(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(add_desc, spp, pc, quads, work_mode);
}
