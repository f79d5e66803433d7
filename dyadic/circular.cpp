// CIRCULAR: the circle function that the right item (-7 .. 7) selects,
// applied to the left item. The result item takes the argument's kind
// (integers give reals), its representation and its attributes without
// ATTR_NAMED; a quaternion or octonion is taken as the complex number of
// its components 0 and 1 and keeps its other components.
#include <utility>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "dyadic/circle_functions.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_rules.h"

namespace {

constexpr circle::hyper_kind hyper_of(i32 k) {
  return k == COMPLEX ? circle::HK_COMPLEX : k == QUATERNION ? circle::HK_QUATERNION : circle::HK_OCTONION;
}

struct circular_rules {
  static constexpr bool single_first = false;
  // Every call, nested or not, counts from 1; the caller goes on from
  // what a nested call leaves.
  static constexpr bool restarts_flops = true;
  static constexpr u64 restart_flops_at = 1;
  static constexpr bool takes(i32 lk, i32 rk) { return numeric_kind(lk) && rk == INTEGER; }

  template <i32 LK, i32 RK>
  static void item(const element &l, const element &r, element &d, dyadic_tally &t) {
    // The selector and the argument are read before d, which may be
    // either item, is written.
    int s = r.i;
    u16 rep = l.representation, att = u16(l.attributes & ~ATTR_NAMED);
    if constexpr (LK == INTEGER || LK == REAL) {
      double x = LK == INTEGER ? double(l.i) : l.r;
      d.kind = REAL;
      d.r = circle::real_fn(s, x);
      t.kinds |= HASREAL;
      t.flops += u64(circle::real_flops(s));
    } else {
      double v[8];
      load_components<LK>(l, v);
      circle::pair p = circle::complex_fn(s, v[0], v[1], hyper_of(LK), t.flops);
      v[0] = p.re;
      v[1] = p.im;
      store_components<LK>(d, v);
      t.kinds |= kindbit(LK);
    }
    d.representation = rep;
    d.attributes = att;
  }
};

constexpr bool argument_kind(i32 k) { return numeric_kind(k) || k == SUBARRAY; }

[[noreturn]] void refuse(const dyadic_ctx &c, int code) { dyadic_fail(c, code); }

// A selector item: an integer from -7 to 7, or where `nested` a nested
// value of selectors (checked by the nested call).
void check_selector(const dyadic_ctx &c, const element &s, bool nested) {
  if (s.kind == INTEGER ? !circle::valid_selector(s.i) : !(nested && s.kind == SUBARRAY))
    refuse(c, 85);
}

// An argument item without a circle function: 994 against an integer
// selector, 162 against a nested one.
void check_argument(const dyadic_ctx &c, const element &a, const element &s) {
  if (!argument_kind(a.kind)) refuse(c, s.kind == SUBARRAY ? 162 : 994);
}

// Every selector first, then the arguments, before anything changes. What
// the checks accept follows the operand shapes: a simple left array against
// a selector array takes integer selectors only; every other shape also
// takes nested selectors. A left operand of one kind is judged by its first
// item.
void circular_check(const dyadic_ctx &c, const space &L, const space &R, const element *l,
                    const element *r, u64 count) {
  u32 comb = L.flags | R.flags;
  switch (c.form) {
    case FORM_RIGHT:
      check_selector(c, r[0], true);
      if (!(comb & BYITEM)) {
        if (!numeric_kind(l[0].kind)) refuse(c, 994);
      } else {
        for (u64 i = 0; i < count; ++i) check_argument(c, l[i], r[0]);
      }
      break;
    case FORM_LEFT:
      for (u64 i = 0; i < count; ++i) check_selector(c, r[i], true);
      check_argument(c, l[0], r[0]);
      break;
    default:
      if (!(L.flags & BYITEM)) {
        for (u64 i = 0; i < count; ++i) check_selector(c, r[i], false);
        if (!numeric_kind(l[0].kind)) refuse(c, 994);
      } else {
        for (u64 i = 0; i < count; ++i) check_selector(c, r[i], true);
        for (u64 i = 0; i < count; ++i) check_argument(c, l[i], r[i]);
      }
      break;
  }
}

// The right single form over integers or reals: the selector is the same
// for every item, so it is dispatched once and each selector gets its own
// loop of the same item rule.
template <i32 LK, int S>
void real_run(const element *l, element *d, u64 n, dyadic_ctx &c) {
  for (u64 i = 0; i < n; ++i) {
    unname_overwritten(d[i], c.scalar_dest);
    u16 rep = l[i].representation, att = u16(l[i].attributes & ~ATTR_NAMED);
    double x = LK == INTEGER ? double(l[i].i) : l[i].r;
    d[i].kind = REAL;
    d[i].r = circle::real_fn(S, x);
    d[i].representation = rep;
    d[i].attributes = att;
  }
}

template <i32 LK, int... S>
void real_dispatch(int s, const element *l, element *d, u64 n, dyadic_ctx &c,
                   std::integer_sequence<int, S...>) {
  ((s == S - 7 ? real_run<LK, S - 7>(l, d, n, c) : void()), ...);
}

template <i32 LK>
void real_right_loop(const element *l, const element *r, element *d, u64 n, dyadic_ctx &c) {
  int s = r[0].i;
  real_dispatch<LK>(s, l, d, n, c, std::make_integer_sequence<int, 15>{});
  c.kinds |= HASREAL;
  c.flops += n * u64(circle::real_flops(s));
}

constexpr dyadic_desc make_circular() {
  dyadic_desc d = make_dyadic<circular_rules>(
      OP_CIRCULAR, circular, HASASCII | HASUNICODE, HASREAL | HASCOMPLEX | HASQUATERNION | HASOCTONION,
      false);
  d.loops[FORM_RIGHT][kind_index(INTEGER)][kind_index(INTEGER)] = &real_right_loop<INTEGER>;
  d.loops[FORM_RIGHT][kind_index(REAL)][kind_index(INTEGER)] = &real_right_loop<REAL>;
  d.whole_records = false;  // the selector loops write the real's fields only
  d.check = &circular_check;
  return d;
}

}  // namespace

constinit const dyadic_desc circular_desc = make_circular();

void circular(space **spp, space *pc, space *quads, int work_mode) {
  dyadic_frame(circular_desc, spp, pc, quads, work_mode);
}
