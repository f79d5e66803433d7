// The inline folds of ADD, SUBTRACT, MULTIPLY and DIVIDE over values of a
// single item kind, and ADD's sum over several simple kinds. ADD folds
// left to right, ((x0 + x1) + x2) ...; the others right to left,
// x0 - (x1 - (x2 ...)).
#include <cmath>
#include <cstring>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "structural/reduction.h"
#include "structural/structural.h"

namespace {

// e_p * e_q for p, q = 1..7: the sign times (index + 1) of the unit.
constexpr int UNIT[7][7] = {
    {-1, 4, -3, 6, -5, -8, 7},  {-4, -1, 2, 7, 8, -5, -6}, {3, -2, -1, 8, -7, 6, -5},
    {-6, -7, -8, -1, 2, 3, 4},  {5, -8, 7, -2, -1, -4, 3}, {8, 5, -6, -3, 4, -1, -2},
    {-7, 6, 5, -4, -3, 2, -1},
};

// Both folds check that a kind lies between INTEGER and OCTONION before asking, so the default
// case can only mean OCTONION.
int components(i32 kind) {
  switch (kind) {
    case INTEGER:
    case REAL: return 1;
    case COMPLEX: return 2;
    case QUATERNION: return 4;
    default: return 8;
  }
}

// Writes just the components the kind has and leaves the rest of c alone, so callers pass a zeroed
// array of eight.
void load(const element &e, double *c) {
  switch (e.kind) {
    case INTEGER: c[0] = e.i; break;
    case REAL: c[0] = e.r; break;
    case COMPLEX: std::memcpy(c, e.c, 2 * sizeof(double)); break;
    case QUATERNION: std::memcpy(c, e.q, 4 * sizeof(double)); break;
    default: std::memcpy(c, e.o, 8 * sizeof(double)); break;
  }
}

void complex_product(double *acc, const double *x) {
  double a = acc[0], b = acc[1], c = x[0], d = x[1];
  // A zero imaginary part on either side takes a shorter path, which also keeps infinities clean:
  // infinity times 2 with both imaginary parts 0 gives imaginary 0, where the full formula would
  // compute infinity * 0, a NaN.
  if (d == 0 && b == 0) {
    acc[0] = a * c;
    acc[1] = 0;
    addflops(1);
  } else if (d == 0) {
    acc[0] = a * c;
    acc[1] = b * c;
    addflops(2);
  } else if (b == 0) {
    acc[0] = c * a;
    acc[1] = d * a;
    addflops(2);
  } else {
    double re = c * a - b * d, im = a * d + c * b;
    // In the full product a NaN component is replaced by positive infinity.
    acc[0] = std::isnan(re) ? HUGE_VAL : re;
    acc[1] = std::isnan(im) ? HUGE_VAL : im;
    addflops(6);
  }
}

}  // namespace

void quaternion_product(double *r, const double *x, const double *a) {
  // All four sums are finished before r is written, because step passes the accumulator as both a
  // and r. The order of the factors matters: i * j gives k, j * i gives -k.
  double r0 = x[0] * a[0] - x[1] * a[1] - x[2] * a[2] - x[3] * a[3];
  double r1 = x[0] * a[1] + x[1] * a[0] + x[2] * a[3] - x[3] * a[2];
  double r2 = x[0] * a[2] - x[1] * a[3] + x[2] * a[0] + x[3] * a[1];
  double r3 = x[0] * a[3] + x[1] * a[2] - x[2] * a[1] + x[3] * a[0];
  r[0] = r0;
  r[1] = r1;
  r[2] = r2;
  r[3] = r3;
}

namespace {

// acc = x OP acc (right to left) or acc OP x (ADD, left to right).
void step(u16 f, int nc, double *acc, const double *x) {
  switch (f) {
    case OP_ADD:
      for (int c = 0; c < nc; ++c) acc[c] += x[c];
      if (nc > 1) addflops(u64(nc));
      return;
    case OP_SUBTRACT:
      for (int c = 0; c < nc; ++c) acc[c] = x[c] - acc[c];
      if (nc > 1) addflops(u64(nc));
      return;
    case OP_MULTIPLY:
      if (nc == 1) {
        acc[0] = x[0] * acc[0];
      } else if (nc == 2) {
        complex_product(acc, x);
      } else if (nc == 4) {
        quaternion_product(acc, x, acc);
        addflops(28);
      } else {
        octonion_product(acc, x, acc);
        addflops(120);
      }
      return;
    default: {  // DIVIDE
      if (nc == 1) {
        acc[0] = x[0] / acc[0];
        return;
      }
      // Each step is DIVIDE's quotient of the pair; a complex step counts
      // what DIVIDE counts (1, 5, 7 or 11), the others their fixed weights.
      double q[8];
      u64 flops = divide_components(nc == 2 ? COMPLEX : nc == 4 ? QUATERNION : OCTONION, q, x, acc);
      // The quotient is built in q because acc is still being read as the divisor.
      std::memcpy(acc, q, size_t(nc) * sizeof(double));
      addflops(nc == 2 ? flops : nc == 4 ? 42 : 150);
      return;
    }
  }
}

void store(element &out, i32 kind, u16 f, const double *acc) {
  // Clears the whole item first, so no stale bytes remain beside the member that the kind uses.
  std::memset(&out, 0, sizeof out);
  out.representation = REPR_NUMBER;
  switch (kind) {
    case INTEGER:
      // Integers are folded as doubles, so only the final value has to fit: 2147483647 + 1 is
      // stored as REAL, but adding -1 after that gives an INTEGER again. A quotient is REAL even
      // when whole, as 6 / 3.
      if (f != OP_DIVIDE && fits_i32(acc[0])) {
        out.kind = INTEGER;
        out.i = i32(acc[0]);
      } else {
        out.kind = REAL;
        out.r = acc[0];
      }
      return;
    case REAL:
      out.kind = REAL;
      out.r = acc[0];
      return;
    case COMPLEX:
      out.kind = COMPLEX;
      std::memcpy(out.c, acc, 2 * sizeof(double));
      return;
    case QUATERNION:
      out.kind = QUATERNION;
      std::memcpy(out.q, acc, 4 * sizeof(double));
      return;
    default:
      out.kind = OCTONION;
      // An octonion item points to a block of its own, which must be released along with the item.
      out.o = static_cast<double *>(newblock(8 * sizeof(double)));
      std::memcpy(out.o, acc, 8 * sizeof(double));
      return;
  }
}

}  // namespace

void octonion_product(double *r, const double *x, const double *y) {
  // Sums collect in s, so r may be the same array as x or y.
  double s[8] = {};
  for (int p = 0; p < 8; ++p) {
    for (int q = 0; q < 8; ++q) {
      double t = x[p] * y[q];
      // Index 0 is the real unit, so the product keeps the other factor's index, p + q.
      if (p == 0 || q == 0) {
        s[p + q] += t;
      } else {
        // For e1 * e2 the entry is 4, so t is added to s[3]; for e2 * e1 it is -4, so t is
        // subtracted there. The entry -1 for e1 * e1 subtracts from the real part.
        int u = UNIT[p - 1][q - 1];
        if (u > 0) s[u - 1] += t;
        else s[-u - 1] -= t;
      }
    }
  }
  std::memcpy(r, s, sizeof s);
}

int fold_inline(const fold_lines &f) {
  bool ltr = f.function == OP_ADD;
  // Reads the kind of the item the fold loads first, and takes it for all the others. N and L must
  // be at least 1; reduction returns early on an empty operand.
  i32 kind = f.in[ltr ? 0 : u64(f.N) * f.L - 1].kind;
  if (kind == SUBARRAY) return 991;
  if (kind < INTEGER || kind > OCTONION) return 994;
  int nc = components(kind);
  for (u32 n = 0; n < f.N; ++n) {
    u32 j = ltr ? n : f.N - 1 - n;
    double acc[8] = {}, x[8] = {};
    if (ltr) {
      load(f.in[f.at(j, 0)], acc);
      for (u32 k = 1; k < f.L; ++k) {
        load(f.in[f.at(j, k)], x);
        step(f.function, nc, acc, x);
      }
    } else {
      load(f.in[f.at(j, f.L - 1)], acc);
      // With items 10, 4, 3 the accumulator starts at 3, becomes 4 - 3 = 1, then 10 - 1 = 9. When
      // L is 1 the loop does not run and the single item is the result.
      for (u32 k = f.L - 1; k-- > 0;) {
        load(f.in[f.at(j, k)], x);
        step(f.function, nc, acc, x);
      }
    }
    store(f.out[j], kind, f.function, acc);
  }
  return 0;
}

int fold_mixed_sum(const fold_lines &f) {
  for (u32 j = 0; j < f.N; ++j) {
    double c[8] = {};
    for (u32 k = 0; k < f.L; ++k) {
      const element &e = f.in[f.at(j, k)];
      // Lines before j may already be stored when this returns; the caller releases them on a
      // nonzero code.
      if (e.kind == SUBARRAY) return 991;
      if (e.kind < INTEGER || e.kind > OCTONION) return 994;
      double x[8] = {};
      load(e, x);
      for (int a = 0; a < components(e.kind); ++a) c[a] += x[a];
    }
    auto nonzero = [&](int from, int to) {
      for (int a = from; a < to; ++a)
        if (c[a] != 0) return true;
      return false;
    };
    // The highest nonzero component picks the narrowest kind: 3, 1+2i and 0-2i sum to 4 with no
    // imaginary part left, so the result is INTEGER 4. A NaN component counts as nonzero.
    i32 kind = nonzero(4, 8) ? OCTONION : nonzero(2, 4) ? QUATERNION : nonzero(1, 2) ? COMPLEX
               : fits_i32(c[0]) ? INTEGER : REAL;
    store(f.out[j], kind, OP_ADD, c);
  }
  return 0;
}
