// CIRCULAR with selectors 1 (sine) and -3 (arctangent) on a large real
// vector, serial and split over every core, next to a plain loop calling
// std::sin and std::atan over the same 40-byte items. Both write over
// their argument in place, refilled before each run. Run by hand through
// bench/circular.sh.
#include <cmath>

#include "bench/bench_harness.h"

namespace {

using namespace bench;

void fill(element *e, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    e[i].kind = REAL;
    e[i].representation = REPR_NUMBER;
    e[i].r = (i % 100000) * 0.0001 - 5.0;
  }
}

space make_selector(int s) {
  space v{};
  v.flags = ISSCALAR | HASINTEGER;
  v.elements = 1;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = INTEGER;
  e->i = s;
  v.data_pointer = e;
  return v;
}

double time_plain(int s, u32 n, int reps) {
  element *a = static_cast<element *>(newblock_n(n, sizeof(element)));
  element *d = a;
  double best = best_of(
      reps,
      [&] {
        for (u32 i = 0; i < n; ++i) {
          d[i].kind = REAL;
          d[i].representation = a[i].representation;
          d[i].r = s == 1 ? std::sin(a[i].r) : std::atan(a[i].r);
        }
      },
      [&] { fill(a, n); });
  dropref(d);
  return best;
}

void body(const args &a) {
  u32 n = a.n, units = a.units;
  int reps = a.reps;
  const table t{"selector", 9, false, false};
  t.header();
  space left = make_vector_with(n, HASREAL, fill);
  for (int s : {1, -3}) {
    space right = make_selector(s);
    double plain = time_plain(s, n, reps);
    serial_split r = serial_and_split(units, [&] {
      return time_call(circular, OP_CIRCULAR, left, right, reps,
                       [&] { fill(items(left), left.elements); });
    });
    char name[16];
    std::snprintf(name, sizeof name, "%d", s);
    t.row(name, "", {plain, NAN, r.serial, r.split});
    dereferencepoint(&right);
  }
  dereferencepoint(&left);
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv, body); }
