// MULTIPLY and DIVIDE on large integer and real vectors, serial and split
// over every core, next to a plain loop over the same 40-byte items. Run by
// hand through bench/dyadic_muldiv.sh. The right operand is a vector of
// ones (integers) or of 1.0000001 (reals), so that repeated products and
// quotients written in place keep their kind and stay finite.
#include "bench/bench_harness.h"

namespace {

using namespace bench;

// Every item `value`.
space make_constant(u32 n, bool real, double value) {
  return make_numbers(n, real, [=](u32) { return value; });
}

double time_plain(space &left, const space &right, bool real, bool div, int reps) {
  return time_plain_in_place(
      left, right, real, reps, [=](double a, double b) { return div ? a / b : a * b; },
      [=](i32 a, i32 b) { return div ? i32(double(a) / double(b)) : i32(i64(a) * b); });
}

void body(const args &a) {
  u32 n = a.n, units = a.units;
  int reps = a.reps;
  const table t{"function", 10, true, true};
  t.header();
  for (int real = 0; real < 2; ++real) {
    for (int div = 0; div < 2; ++div) {
      const function f =
          div ? function{"DIVIDE", divide, OP_DIVIDE} : function{"MULTIPLY", multiply, OP_MULTIPLY};
      space left = make_vector(n, real, 1), right = make_constant(n, real, real ? 1.0000001 : 1);
      in_place_row(t, f, real ? "real" : "int", left, right, units, reps,
                   [&](space &l, const space &r, int k) { return time_plain(l, r, real, div, k); });
      dereferencepoint(&left);
      dereferencepoint(&right);
    }
  }
  small_vectors(
      units, multiply, divide, OP_MULTIPLY, [](u32 m) { return make_vector(m, false, 1); },
      [](u32 m) { return make_constant(m, false, 1); });
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
