// The comparisons on large integer and real vectors, serial and split over
// every core, next to a plain loop over the same 40-byte items. Each call
// overwrites a fresh copy of the left operand, made outside the timing.
// Run by hand through bench/dyadic_compare.sh.
#include "bench/bench_harness.h"

namespace {

using namespace bench;

// Integers base + i mod 1000, or reals base + (i mod 1000)/2: the same
// pattern of less, equal and greater for both kinds.
space make_cyclic(u32 n, bool real, double base) {
  return make_numbers(n, real,
                      [&](u32 i) { return real ? base + (i % 1000) * 0.5 : (i % 1000) + base; });
}

// The same work as a plain loop: a boolean from two items, with a test.
double time_plain(const space &left, const space &right, bool real, int reps, element *out) {
  const element *a = items(left), *b = items(right);
  u32 n = left.elements;
  return best_of(reps, [&] {
    if (real) {
      for (u32 i = 0; i < n; ++i) {
        double d = a[i].r - b[i].r;
        out[i].kind = INTEGER;
        out[i].representation = REPR_BOOLEAN;
        out[i].i = d < 0 && -d > 1e-15;
      }
    } else {
      for (u32 i = 0; i < n; ++i) {
        out[i].kind = INTEGER;
        out[i].representation = REPR_BOOLEAN;
        out[i].i = a[i].i < b[i].i;
      }
    }
  });
}

void body(const args &a) {
  u32 n = a.n, units = a.units;
  int reps = a.reps;
  // #CT as start-up makes it.
  element *ct = static_cast<element *>(newblock(sizeof(element)));
  ct->kind = REAL;
  ct->representation = REPR_LOGICAL;
  ct->r = 1e-15;
  quads[QUAD_CT] = space{};
  quads[QUAD_CT].flags = ISSCALAR | HASREAL;
  quads[QUAD_CT].elements = 1;
  quads[QUAD_CT].data_pointer = ct;

  const function functions[] = {{"LESS", less, OP_LESS},
                                {"NOTGREATER", notgreater, OP_NOTGREATER},
                                {"NOTLESS", notless, OP_NOTLESS},
                                {"GREATER", greater, OP_GREATER},
                                {"EQUIVALENT", equivalent, OP_EQUIVALENT}};
  std::vector<element> out(n);
  const table t{"function", 12, true, true};
  t.header();
  for (int real = 0; real < 2; ++real) {
    space left = make_cyclic(n, real, 1), right = make_cyclic(n, real, 2);
    double plain = time_plain(left, right, real, reps, out.data());
    double plain_all = time_plain_threads(n, units, reps, [&](u32 lo, u32 hi) {
      space l, r;
      slice(left, right, lo, hi, l, r);
      time_plain(l, r, real, 1, out.data() + lo);
    });
    for (const function &f : functions) {
      serial_split s =
          serial_and_split(units, [&] { return time_call_fresh(f.fn, f.op, left, right, reps); });
      t.row(f.name, real ? "real" : "int", {plain, plain_all, s.serial, s.split});
    }
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
