// POWER of two large real vectors, serial and split over every core, next
// to a plain loop calling std::pow over the same 40-byte items. Run by hand
// through bench/dyadic_power.sh. The bases lie in [1, 2) and the exponents
// are 1.0000001, so that repeated powers written in place stay finite and
// take pow's general path.
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"

namespace {

double now() {
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec + t.tv_usec * 1e-6;
}

space make_vector(u32 n, bool real, double base, bool constant = false) {
  space v{};
  v.rank = 1;
  v.flags = ISVECTOR | (real ? HASREAL : HASINTEGER);
  v.elements = n;
  v.depth = 1;
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->i = i32(n);
  v.shape_pointer = s;
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 i = 0; i < n; ++i) {
    e[i].kind = real ? REAL : INTEGER;
    e[i].representation = REPR_NUMBER;
    if (real)
      e[i].r = constant ? base : base + (i % 1000) * 0.001;
    else
      e[i].i = constant ? i32(base) : i32(i % 1000) + i32(base);
  }
  v.data_pointer = e;
  return v;
}

space record(u16 op) {
  space r{};
  r.rank = OPERATOR;
  r.flags = ISOPERATOR;
  opcode_of(r) = op;
  return r;
}

// Seconds per call of fn on left (overwritten in place) and right (kept).
double time_call(void (*fn)(space **, space *, space *, int), u16 op, space &left,
                 const space &right, int reps) {
  space pc = record(op);
  double best = 1e30;
  for (int k = 0; k < reps; ++k) {
    addref(right.data_pointer);
    addref(right.shape_pointer);
    sp = stack;
    *++sp = left;
    *++sp = right;
    double t0 = now();
    fn(&sp, &pc, quads, 0);
    wait_for_coprocessors();
    double t = now() - t0;
    left = *sp;
    *sp-- = space{};
    if (t < best) best = t;
  }
  return best;
}

double time_plain(space &left, const space &right, int reps) {
  double best = 1e30;
  element *a = items(left);
  const element *b = items(right);
  u32 n = left.elements;
  for (int k = 0; k < reps; ++k) {
    double t0 = now();
    for (u32 i = 0; i < n; ++i) {
      a[i].kind = REAL;
      a[i].r = std::pow(a[i].r, b[i].r);
    }
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  u32 n = argc > 1 ? u32(std::atol(argv[1])) : 10000000u;
  int reps = argc > 2 ? std::atoi(argv[2]) : 5;
  u32 cores = u32(sysconf(_SC_NPROCESSORS_ONLN));
  processors = started_processors = cores;
  makeslots(cores);
  u32 units = startworkers();
  sigjmp_buf here;
  recovery_point = &here;
  if (sigsetjmp(here, 1)) {
    std::fprintf(stderr, "error\n");
    return 1;
  }
  std::printf("items %u, units %u, best of %d\n", n, units, reps);
  std::printf("%-10s %10s %10s %10s %8s %8s\n", "function", "plain s", "serial s", "split s",
              "ser/pl", "ser/spl");
  space left = make_vector(n, true, 1), right = make_vector(n, true, 1.0000001, true);
  double plain = time_plain(left, right, reps);
  processors = 1;
  double serial = time_call(power, OP_POWER, left, right, reps);
  processors = units;
  MIN_PARALLEL = 1001 * units;
  double split = time_call(power, OP_POWER, left, right, reps);
  std::printf("%-10s %10.4f %10.4f %10.4f %8.2f %8.2f\n", "POWER", plain, serial, split,
              serial / plain, serial / split);
  dereferencepoint(&left);
  dereferencepoint(&right);
  stopworkers();
  return 0;
}
