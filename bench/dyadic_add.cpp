// ADD and SUBTRACT on large integer and real vectors, serial and split over
// every core, next to a plain loop over the same 40-byte items. Run by hand
// through bench/dyadic_add.sh.
#include "bench/bench_harness.h"

namespace {

using namespace bench;

double time_plain(space &left, const space &right, bool real, bool sub, int reps) {
  return time_plain_in_place(
      left, right, real, reps, [=](double a, double b) { return sub ? a - b : a + b; },
      [=](i32 a, i32 b) { return i32(sub ? i64(a) - b : i64(a) + b); });
}

// Booleans 0 and 1 alternating in runs, for the logic functions.
space make_booleans(u32 n, u32 run) {
  space v = make_vector(n, false, 0);
  element *e = items(v);
  for (u32 i = 0; i < n; ++i) {
    e[i].i = i32((i / run) & 1);
    e[i].representation = REPR_BOOLEAN;
  }
  return v;
}

double time_plain_and(space &left, const space &right, int reps) {
  element *a = items(left);
  const element *b = items(right);
  return best_of(reps, [&] {
    for (u32 i = 0; i < left.elements; ++i) {
      a[i].kind = INTEGER;
      a[i].i = (a[i].i > 0) & (b[i].i > 0);
    }
  });
}

void body(const args &a) {
  u32 n = a.n, units = a.units;
  int reps = a.reps;
  const table t{"function", 10, true, true};
  t.header();
  for (int real = 0; real < 2; ++real) {
    for (int sub = 0; sub < 2; ++sub) {
      const function f =
          sub ? function{"SUBTRACT", subtract, OP_SUBTRACT} : function{"ADD", add, OP_ADD};
      space left = make_vector(n, real, 1), right = make_vector(n, real, 2);
      in_place_row(t, f, real ? "real" : "int", left, right, units, reps,
                   [&](space &l, const space &r, int k) { return time_plain(l, r, real, sub, k); });
      dereferencepoint(&left);
      dereferencepoint(&right);
    }
  }
  // The logic functions on two boolean vectors.
  for (const function &f : {function{"AND", and_, OP_AND}, function{"NAND", nand, OP_NAND},
                            function{"STRONGAND", strongand, OP_STRONGAND},
                            function{"STRONGNAND", strongnand, OP_STRONGNAND}}) {
    space left = make_booleans(n, 3), right = make_booleans(n, 5);
    double plain = time_plain_and(left, right, reps);
    serial_split s =
        serial_and_split(units, [&] { return time_call(f.fn, f.op, left, right, reps); });
    t.row(f.name, "bool", {plain, NAN, s.serial, s.split});
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
  small_vectors(
      units, add, subtract, OP_ADD, [](u32 m) { return make_vector(m, false, 1); },
      [](u32 m) { return make_vector(m, false, 2); });
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
