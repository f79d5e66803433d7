// CIRCULAR with selectors 1 (sine) and -3 (arctangent) on a large real
// vector, serial and split over every core, next to a plain loop calling
// std::sin and std::atan over the same 40-byte items. Both write over
// their argument in place, refilled before each run. Run by hand through
// bench/circular.sh.
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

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

void fill(element *e, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    e[i].kind = REAL;
    e[i].representation = REPR_NUMBER;
    e[i].r = (i % 100000) * 0.0001 - 5.0;
  }
}

space make_reals(u32 n) {
  space v{};
  v.rank = 1;
  v.flags = ISVECTOR | HASREAL;
  v.elements = n;
  v.depth = 1;
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->i = i32(n);
  v.shape_pointer = s;
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  fill(e, n);
  v.data_pointer = e;
  return v;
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

space record(u16 op) {
  space r{};
  r.rank = OPERATOR;
  r.flags = ISOPERATOR;
  opcode_of(r) = op;
  return r;
}

double time_call(space &left, const space &right, int reps) {
  space pc = record(OP_CIRCULAR);
  double best = 1e30;
  for (int k = 0; k < reps; ++k) {
    fill(items(left), left.elements);
    addref(right.data_pointer);
    sp = stack;
    *++sp = left;
    *++sp = right;
    double t0 = now();
    circular(&sp, &pc, quads, 0);
    wait_for_coprocessors();
    double t = now() - t0;
    left = *sp;
    *sp-- = space{};
    if (t < best) best = t;
  }
  return best;
}

double time_plain(int s, u32 n, int reps) {
  element *a = static_cast<element *>(newblock_n(n, sizeof(element)));
  element *d = a;
  double best = 1e30;
  for (int k = 0; k < reps; ++k) {
    fill(a, n);
    double t0 = now();
    for (u32 i = 0; i < n; ++i) {
      d[i].kind = REAL;
      d[i].representation = a[i].representation;
      d[i].r = s == 1 ? std::sin(a[i].r) : std::atan(a[i].r);
    }
    double t = now() - t0;
    if (t < best) best = t;
  }
  dropref(d);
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
  std::printf("%-9s %10s %10s %10s %8s %8s\n", "selector", "plain s", "serial s", "split s",
              "ser/pl", "ser/spl");
  space left = make_reals(n);
  for (int s : {1, -3}) {
    space right = make_selector(s);
    double plain = time_plain(s, n, reps);
    processors = 1;
    double serial = time_call(left, right, reps);
    processors = units;
    MIN_PARALLEL = 1001 * units;
    double split = time_call(left, right, reps);
    std::printf("%-9d %10.4f %10.4f %10.4f %8.2f %8.2f\n", s, plain, serial, split,
                serial / plain, serial / split);
    dereferencepoint(&right);
  }
  dereferencepoint(&left);
  processors = units;
  stopworkers();
  return 0;
}
