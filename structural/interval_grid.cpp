// INTERVAL of complex, quaternion and octonion operands: index grids with
// one axis per significant component, axis 0 (the real part) fastest.
#include <cmath>
#include <cstring>

#include "core/globals.h"
#include "core/math.h"
#include "core/refderef.h"
#include "structural/interval_parts.h"
#include "structural/structural.h"

namespace {

int components_of(i32 kind) { return kind == COMPLEX ? 2 : kind == QUATERNION ? 4 : 8; }

// All eight components are set whatever the kind, with zeros for the absent ones, so callers can
// compare operands without regard to their length.
void read_components(const element &e, double *out) {
  std::memset(out, 0, 8 * sizeof(double));
  switch (e.kind) {
    case COMPLEX: std::memcpy(out, e.c, 2 * sizeof(double)); break;
    case QUATERNION: std::memcpy(out, e.q, 4 * sizeof(double)); break;
    default:
      if (e.o) std::memcpy(out, e.o, 8 * sizeof(double));
      break;
  }
}

void to_polar(i32 kind, double *c) {
  if (kind == COMPLEX) polarcomplex(c, c);
  else if (kind == QUATERNION) polarquat(c, c);
  else polarocto(c, c);
}

// Three axes still need a QUATERNION and five to seven an OCTONION; the components beyond the last
// axis stay zero.
i32 kind_of_rank(int r) { return r == 2 ? COMPLEX : r <= 4 ? QUATERNION : OCTONION; }

// Unbounded lengths fail the size test.
double length_of(double q) {
  if (!std::isfinite(q)) return HUGE_VAL;
  return std::fabs(std::trunc(q)) + 1;
}

}  // namespace

// Copies the components out, settles start, step and length for each axis, checks the size, then
// replaces the operand and fills. Operands with at most a real part go to interval_numeric
// instead.
void interval_grid(space **spp, space *pc, i64 io, double ct) {
  space *top = *spp;
  const element *e = items(*top);
  int count = int(top->elements);
  i32 kind = e[0].kind;
  int nc = components_of(kind);
  for (int k = 1; k < count; ++k)
    if (e[k].kind != kind || (top->flags & COMPLEXED)) structural_fail(157, spp, pc);

  double c[3][8];
  for (int k = 0; k < count; ++k) read_components(e[k], c[k]);
  u16 repr = e[0].representation;
  // Start, end and step must share one representation to be compared by component. If one of them
  // is polar, cartesian partners are converted and the grid is marked polar; a single operand
  // keeps its own.
  if (count > 1) {
    bool polar[3] = {};
    bool any = false;
    for (int k = 0; k < count; ++k) any |= polar[k] = e[k].representation == REPR_POLAR;
    bool convert[3] = {};
    if (count == 3) {
      for (int k = 0; k < 3; ++k) convert[k] = any && e[k].representation == REPR_CARTESIAN;
    } else if (polar[0]) {
      convert[1] = !polar[1];
    } else if (polar[1]) {
      convert[0] = e[0].representation == REPR_CARTESIAN;
    }
    bool result_polar = false;
    for (int k = 0; k < count; ++k) {
      if (convert[k]) to_polar(kind, c[k]);
      result_polar |= polar[k] || convert[k];
    }
    repr = result_polar ? REPR_POLAR : REPR_CARTESIAN;
  }

  double start[8] = {}, step[8] = {}, length[8] = {};
  int r = 0;
  if (count == 1) {
    double v[8];
    // Negated so that NaN fails too. It bounds every component before any length is derived from
    // it.
    for (int a = 0; a < nc; ++a)
      if (!(std::fabs(c[0][a]) < 2147483647.0)) structural_fail(153, spp, pc);
    for (int a = 0; a < nc; ++a) {
      i64 t;
      v[a] = tolerant_integer(c[0][a], ct, &t) ? double(t) : c[0][a];
      // r ends one past the last nonzero component. Zeros before it keep their axis: 2 0 3 0 gives
      // three axes, the middle one of length 0, and so an empty grid.
      if (v[a] != 0) r = a + 1;
    }
    if (r <= 1) {
      // The fraction is cut off first and the value passed as an integer, so a real part of 3.7
      // gives the run of 3 items.
      number_in in{true, std::trunc(v[0])};
      interval_numeric(spp, pc, &in, 1, io, ct);
      return;
    }
    for (int a = 0; a < r; ++a) {
      // With origin 1, a complex operand with components 2 and -3 gives lengths 2 and 3, starts 1
      // and -1, steps 1 and -1: six items.
      length[a] = std::fabs(std::trunc(v[a]));
      start[a] = double(v[a] < 0 ? -io : io);
      step[a] = v[a] < 0 ? -1.0 : 1.0;
    }
  } else {
    // The step operand takes part as well, so a nonzero component in it alone is enough to add an
    // axis.
    for (int k = 0; k < count; ++k)
      for (int a = 0; a < nc; ++a)
        if (c[k][a] != 0 && a + 1 > r) r = a + 1;
    if (r <= 1) {
      number_in in[3];
      // Passed as untested reals, so interval_numeric applies the tolerance and decides between an
      // integer and a real run.
      for (int k = 0; k < count; ++k) in[k] = {false, c[k][0]};
      interval_numeric(spp, pc, in, count, io, ct);
      return;
    }
    for (int a = 0; a < r; ++a) {
      start[a] = c[0][a];
      if (count == 2) {
        step[a] = c[0][a] <= c[1][a] ? 1.0 : -1.0;
        // From components 1 2 to 3 1 the steps are 1 and -1 and the lengths 3 and 2.
        length[a] = length_of(c[1][a] - c[0][a]);
      } else {
        step[a] = c[2][a];
        // A zero step divides to infinity or NaN, which length_of turns into an unbounded length;
        // it therefore ends in 146 before the direction test is reached.
        length[a] = length_of((c[1][a] - c[0][a]) / c[2][a]);
      }
    }
  }

  double n = 1;
  // Multiplied in double, so a product beyond 32 bits is caught by the test below before anything
  // is narrowed.
  for (int a = 0; a < r; ++a) n *= length[a];
  if (!(n <= 2147483647.0)) structural_fail(146, spp, pc);
  if (count == 3) {
    for (int a = 0; a < r; ++a) {
      bool rising = c[0][a] <= c[1][a];
      if (rising ? !(step[a] > 0) : !(step[a] < 0)) structural_fail(158, spp, pc);
    }
  }

  i32 rk = kind_of_rank(r);
  u32 lengths[8];
  for (int a = 0; a < r; ++a) lengths[a] = u32(length[a]);
  u32 items_n = u32(n);
  u32 flags = ISARRAY | kindbit(rk) | (items_n == 1 ? u32(ISONEELEMENT) : 0u);
  // An empty grid keeps its rank and lengths but carries no kind flag, as it has no items.
  if (items_n == 0) flags = u32(ISARRAY) | u32(ISEMPTY);
  interval_result(top, r, lengths, items_n, flags);
  if (items_n == 0) {
    interval_done(top, 0);
    return;
  }
  element *out = items(*top);
  if (items_n == 1) {
    out[0].kind = rk;
    out[0].representation = REPR_NUMBER;
    if (rk == COMPLEX) {
      std::memcpy(out[0].c, start, 2 * sizeof(double));
    } else if (rk == QUATERNION) {
      std::memcpy(out[0].q, start, 4 * sizeof(double));
    } else {
      out[0].o = static_cast<double *>(newblock(8 * sizeof(double)));
      std::memcpy(out[0].o, start, 8 * sizeof(double));
    }
    addflops(u64(r));
    interval_done(top, 1);
    return;
  }

  coprocessor_job local{};
  local.kind = u32(rk);
  local.representation = repr;
  if (rk == OCTONION) {
    // Four groups of eight doubles: start at 0, step at 16, length at 24, with the group at 8 left
    // zero. Plain doubles serve here because an octonion item holds only a pointer to its
    // components.
    double p[32] = {};
    for (int a = 0; a < 8; ++a) {
      p[a] = start[a];
      p[16 + a] = step[a];
      p[24 + a] = length[a];
    }
    interval_fill_all(top, pc, local, p, sizeof p);
  } else {
    element p[4];
    std::memset(p, 0, sizeof p);
    // Components past the last axis are copied too; their start, step and length are all zero from
    // the initialisation.
    for (int a = 0; a < (rk == COMPLEX ? 2 : 4); ++a) {
      double *s = rk == COMPLEX ? p[0].c : p[0].q;
      double *d = rk == COMPLEX ? p[2].c : p[2].q;
      double *l = rk == COMPLEX ? p[3].c : p[3].q;
      s[a] = start[a];
      d[a] = step[a];
      l[a] = length[a];
    }
    interval_fill_all(top, pc, local, p, sizeof p);
  }
  interval_done(top, items_n);
}
