// MASK: for every data position a neighbourhood of the mask's shape, each
// neighbour weighted by its mask item, is handed to a user function; the
// border rule (zero, WRAP, REFLECT) supplies neighbours beyond the edges.
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "structural/apply.h"
#include "structural/reduction.h"
#include "structural/structural.h"

namespace {

constexpr u16 WRAP_MODE = 256;

element blank() {
  element e;
  std::memset(&e, 0, sizeof e);
  e.kind = ASCII;
  e.a = ' ';
  return e;
}

element zero_of(i32 kind) {
  element e;
  std::memset(&e, 0, sizeof e);
  e.kind = kind;
  e.representation = REPR_NUMBER;
  if (kind == OCTONION) e.o = static_cast<double *>(newblock(8 * sizeof(double)));
  return e;
}

int ncomp(i32 kind) { return kind == COMPLEX ? 2 : kind == QUATERNION ? 4 : kind == OCTONION ? 8 : 1; }

void comps(const element &e, double *c) {
  std::memset(c, 0, 8 * sizeof(double));
  switch (e.kind) {
    case INTEGER: c[0] = e.i; break;
    case REAL: c[0] = e.r; break;
    case COMPLEX: std::memcpy(c, e.c, 2 * sizeof(double)); break;
    case QUATERNION: std::memcpy(c, e.q, 4 * sizeof(double)); break;
    case OCTONION: std::memcpy(c, e.o, 8 * sizeof(double)); break;
    default: break;
  }
}

element of_comps(i32 kind, const double *c) {
  element e = zero_of(kind);
  switch (kind) {
    case REAL: e.r = c[0]; break;
    case COMPLEX: std::memcpy(e.c, c, 2 * sizeof(double)); break;
    case QUATERNION: std::memcpy(e.q, c, 4 * sizeof(double)); break;
    default: std::memcpy(e.o, c, 8 * sizeof(double)); break;
  }
  return e;
}

bool allzero(const double *c, int n) {
  for (int k = 0; k < n; ++k)
    if (c[k] != 0) return false;
  return true;
}

// Each component of the hypercomplex h times the real x.
element scaled(const element &h, double x) {
  double c[8];
  comps(h, c);
  int n = ncomp(h.kind);
  for (int k = 0; k < n; ++k) c[k] *= x;
  addflops(u64(n));
  return of_comps(h.kind, c);
}

element complex_times(const element &d, const element &w) {
  double dr = d.c[0], di = d.c[1], wr = w.c[0], wi = w.c[1], c[2];
  if (wr == 0 && wi == 0) return zero_of(COMPLEX);
  if (di == 0 && wi == 0) {
    c[0] = wr * dr;
    c[1] = 0;
    addflops(1);
  } else if (di == 0) {
    c[0] = wr * dr;
    c[1] = wi * dr;
    addflops(2);
  } else if (wi == 0) {
    c[0] = dr * wr;
    c[1] = wr * di;
    addflops(2);
  } else {
    c[0] = dr * wr - di * wi;
    c[1] = dr * wi + di * wr;
    for (double &x : c)
      if (std::isnan(x)) x = HUGE_VAL;
    addflops(6);
  }
  return of_comps(COMPLEX, c);
}

element quaternion_times(const element &d, const element &w, u64 flops) {
  double a[8], b[8], r[4];
  comps(d, a);
  comps(w, b);
  quaternion_product(r, a, b);
  addflops(flops);
  return of_comps(QUATERNION, r);
}

enum { PRODUCT_OK = 0, PRODUCT_MULTIPLY = 1 };

// The weighted neighbour d * w by the rules of the item kinds; 994 for a
// pair without a rule, PRODUCT_MULTIPLY where MULTIPLY computes it.
int product(const element &d, const element &w, element *out) {
  auto bad = [](i32 k) { return !(k == SUBARRAY || (k >= ASCII && k <= OCTONION)) || k == UNICODE; };
  if (bad(d.kind) || bad(w.kind)) return 994;
  if (w.kind == SUBARRAY) return PRODUCT_MULTIPLY;
  if (d.kind == SUBARRAY) return w.kind == ASCII ? 994 : PRODUCT_MULTIPLY;
  double wc[8], dc[8];
  comps(w, wc);
  comps(d, dc);
  switch (w.kind) {
    case ASCII:
      switch (d.kind) {
        case ASCII: *out = w.a > ' ' ? d : blank(); return 0;
        case INTEGER: *out = d.i != 0 ? w : blank(); return 0;
        case REAL: *out = d.r > 0.5 ? w : blank(); return 0;
        default: return 994;
      }
    case INTEGER:
    case REAL: {
      bool integer_w = w.kind == INTEGER;
      double x = wc[0];
      if (d.kind == ASCII) {
        *out = (integer_w ? w.i != 0 : x > 0.5) ? d : blank();
        return 0;
      }
      if (d.kind == INTEGER && integer_w) {
        i64 p = i64(w.i) * i64(d.i);  // exact before the range rule
        if (p >= -2147483647 && p <= 2147483647) {
          *out = intitem(i32(p));
        } else {
          *out = zero_of(REAL);
          out->r = double(p);
        }
        return 0;
      }
      if (d.kind == INTEGER || d.kind == REAL) {
        *out = zero_of(REAL);
        out->r = x == 0 ? 0.0 : dc[0] * x;
        return 0;
      }
      *out = x == 0 ? zero_of(d.kind) : scaled(d, x);
      return 0;
    }
    case COMPLEX:
      switch (d.kind) {
        case ASCII: return 994;
        case INTEGER:
        case REAL: *out = allzero(wc, 2) ? zero_of(COMPLEX) : scaled(w, dc[0]); return 0;
        case COMPLEX: *out = complex_times(d, w); return 0;
        case QUATERNION: *out = quaternion_times(d, w, 12); return 0;
        default: return PRODUCT_MULTIPLY;
      }
    case QUATERNION:
      switch (d.kind) {
        case ASCII: return 994;
        case INTEGER:
        case REAL: *out = scaled(w, dc[0]); return 0;
        case COMPLEX: *out = quaternion_times(d, w, 12); return 0;
        case QUATERNION: *out = quaternion_times(d, w, 28); return 0;
        default: return PRODUCT_MULTIPLY;
      }
    default:  // OCTONION
      if (d.kind == INTEGER || d.kind == REAL) {
        *out = scaled(w, dc[0]);
        return 0;
      }
      return 994;
  }
}

// d * w through MULTIPLY on the stack slots above `at`.
element multiplied(const element &d, const element &w, space *at, space *pc, space *quads) {
  if (at + 2 > stacktop) {
    space *ref = at;
    structural_fail(806, &ref, pc);
  }
  at[1] = item_to_value(d);
  at[2] = item_to_value(w);
  // On the stack while MULTIPLY runs: what an error leaves stays reachable.
  space *local = at + 2;
  sp = local;
  multiply(&local, pc, quads, 0);
  wait_for_coprocessors();
  sp = at;
  element e = value_to_item(at + 1);
  at[2] = space{};
  return e;
}

// Refused before any run: the operands stay, the function above them.
[[noreturn]] void refuse(int code, space *fn, space *top, space *pc) {
  top[1] = *fn;
  sp = top + 1;
  structural_fail(code, &sp, pc);
}

}  // namespace

space *mask(space *fn, scope_rec *scope, space *, space *, space *top, space *pc, space *quads,
            int run_depth, u32 unit) {
  wait_for_coprocessors();
  space data = top[-1];
  space weights = *top;
  i32 R = data.rank;
  // A neighbourhood needs axes to find its neighbours and items to weigh.
  if (R <= 0 || !data.data_pointer || !weights.data_pointer || data.elements == 0 ||
      weights.elements == 0)
    refuse(994, fn, top, pc);
  if (from_coprocessor) from_coprocessor[0].flops = 0;
  const element *dshape = shape(data), *mshape = shape(weights);
  i64 n[8], m[8], h[8], stride[8];
  if (R > 8) refuse(994, fn, top, pc);
  for (i32 a = 0; a < R; ++a) {
    n[a] = dshape[a].i;
    m[a] = mshape[a].i;
    h[a] = m[a] / 2;
    stride[a] = a ? stride[a - 1] * n[a - 1] : 1;
  }
  const element *din = items(data), *win = items(weights);
  u32 count = data.elements, mcount = weights.elements;
  apply_guard guard;
  apply_arm(&guard, fn, newitems(count));
  // The slot takes the neighbourhoods: the weights' hold passes to the
  // guard, which puts them back after an error.
  guard.held[0] = weights;
  *top = space{};
  guard.restore = top;
  if (int jumped = sigsetjmp(guard.here, 1)) apply_abandon(&guard, jumped);
  addref(data.shape_pointer);  // the result's shape
  guard.shape_hold = data.shape_pointer;
  space *s = top;
  i64 p[8] = {};
  for (u32 pos = 0; pos < count; ++pos) {
    if (s + 1 > stacktop) structural_fail(806, &top, pc);
    element *nb = newitems(mcount);
    // Until every item is made, what an error releases is what is made.
    for (u32 j = 0; j < mcount; ++j) nb[j] = intitem(0);
    space N = weights;
    N.flags &= ~u32(OWNSREFS);
    N.data_pointer = nb;
    addref(N.shape_pointer);
    *s = N;  // the neighbourhood is on the stack while its items are made
    sp = s;
    bool nested = false;
    i64 o[8];
    for (i32 a = 0; a < R; ++a) o[a] = -h[a];
    for (u32 j = 0; j < mcount; ++j) {
      i64 index = 0;
      bool outside = false;
      for (i32 a = 0; a < R; ++a) {
        i64 q = p[a] + o[a];
        if (pc->operand == 0) {
          if (q < 0 || q >= n[a]) outside = true;
        } else if (pc->operand == WRAP_MODE) {
          if (q < 0) q += n[a];
          else if (q >= n[a]) q -= n[a];
        } else {
          if (q < 0) q = -q;
          else if (q >= n[a]) q = 2 * n[a] - 2 - q;
        }
        if (q < 0 || q >= n[a]) outside = true;
        index += q * stride[a];
      }
      if (outside) {
        nb[j] = intitem(0);
      } else {
        int code = product(din[index], win[j], nb + j);
        if (code == PRODUCT_MULTIPLY) nb[j] = multiplied(din[index], win[j], s, pc, quads);
        else if (code) structural_fail(code, &s, pc);
      }
      if (nb[j].kind == SUBARRAY) nested = true;
      s->flags |= kindbit(nb[j].kind);  // an error now releases what it holds
      for (i32 a = 0; a < R; ++a) {
        if (++o[a] <= h[a]) break;
        o[a] = -h[a];
      }
    }
    u32 kinds = kindsof(nb, mcount);
    u32 f = (weights.flags & ~(u32(COMPLEXED) | u32(KINDBITS_FILE) | u32(STRUCTURED))) | kinds;
    if (mcount >= 2) f &= ~u32(SINGLEITEM);
    if (nested) f |= ISSTRUCTURE;
    s->flags = withcomplexed(f, mcount);
    // The neighbourhood has the mask's shape but the depth of its own items.
    s->depth = nested ? itemsdepth(nb, mcount) : 1;
    operations += mcount;
    s = apply_once(fn, scope, s, pc, quads, run_depth, unit, &guard);
    for (i32 a = 0; a < R; ++a) {
      if (++p[a] < n[a]) break;
      p[a] = 0;
    }
  }
  apply_disarm(&guard);
  operations += count;
  dereferencepoint(&weights);
  space result = data;
  apply_result(s, result, guard.cells, guard.g);
  return s;
}
