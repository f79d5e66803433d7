// MINIMUM, MAXIMUM, RESIDUE and IDENTICAL on large integer and real
// vectors, serial and split over every core, next to a plain loop that
// takes the minimum of the same 40-byte items. Run by hand through
// bench/dyadic_minmax.sh.
#include "bench/bench_harness.h"

namespace {

using namespace bench;

double time_plain(space &left, const space &right, bool real, int reps) {
  return time_plain_in_place(
      left, right, real, reps, [](double a, double b) { return b < a ? b : a; },
      [](i32 a, i32 b) { return b < a ? b : a; });
}

void body(const args &a) {
  u32 n = a.n, units = a.units;
  int reps = a.reps;
  const function fns[] = {{"MINIMUM", minimum, OP_MINIMUM},
                          {"MAXIMUM", maximum, OP_MAXIMUM},
                          {"RESIDUE", residue, OP_RESIDUE},
                          {"IDENTICAL", identical, OP_IDENTICAL}};
  const table t{"function", 10, true, false};
  t.header();
  for (int real = 0; real < 2; ++real) {
    for (const function &f : fns) {
      space left = make_vector(n, real, 1), right = make_vector(n, real, 2);
      double plain = time_plain(left, right, real, reps);
      // Results overwrite the left operand: start each function afresh.
      serial_split s = serial_and_split(units, [&] {
        dereferencepoint(&left);
        left = make_vector(n, real, 1);
        return time_call(f.fn, f.op, left, right, reps);
      });
      t.row(f.name, real ? "real" : "int", {plain, NAN, s.serial, s.split});
      dereferencepoint(&left);
      dereferencepoint(&right);
    }
  }
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
