// The comparisons on large integer and real vectors, serial and split over
// every core, next to a plain loop over the same 40-byte items. Each call
// overwrites a fresh copy of the left operand, made outside the timing.
// Run by hand through bench/dyadic_compare.sh.
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

space make_vector(u32 n, bool real, double base) {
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
      e[i].r = base + (i % 1000) * 0.5;
    else
      e[i].i = i32(i % 1000) + i32(base);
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

using dyadic_fn = void (*)(space **, space *, space *, int);

// Seconds per call of fn on a fresh copy of `source` (overwritten in place)
// and right (kept).
double time_call(dyadic_fn fn, u16 op, const space &source, const space &right, int reps) {
  space pc = record(op);
  double best = 1e30;
  u32 n = source.elements;
  for (int k = 0; k < reps; ++k) {
    space left = source;
    left.data_pointer = newblock_n(n, sizeof(element));
    std::memcpy(left.data_pointer, source.data_pointer, u64(n) * sizeof(element));
    addref(left.shape_pointer);
    addref(right.data_pointer);
    addref(right.shape_pointer);
    sp = stack;
    *++sp = left;
    *++sp = right;
    double t0 = now();
    fn(&sp, &pc, quads, 0);
    wait_for_coprocessors();
    double t = now() - t0;
    dereferencepoint(sp);
    *sp-- = space{};
    if (t < best) best = t;
  }
  return best;
}

// The same work as a plain loop: a boolean from two items, with a test.
double time_plain(const space &left, const space &right, bool real, int reps, element *out) {
  double best = 1e30;
  const element *a = items(left), *b = items(right);
  u32 n = left.elements;
  for (int k = 0; k < reps; ++k) {
    double t0 = now();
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
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
}

double time_plain_threads(const space &left, const space &right, bool real, int reps, u32 threads,
                          element *out) {
  double best = 1e30;
  u32 n = left.elements;
  for (int k = 0; k < reps; ++k) {
    double t0 = now();
    std::vector<std::thread> pool;
    for (u32 u = 0; u < threads; ++u) {
      pool.emplace_back([&, u] {
        u32 lo = u32(u64(n) * u / threads), hi = u32(u64(n) * (u + 1) / threads);
        space l = left, r = right;
        l.data_pointer = items(left) + lo;
        r.data_pointer = items(right) + lo;
        l.elements = hi - lo;
        time_plain(l, r, real, 1, out + lo);
      });
    }
    for (auto &t : pool) t.join();
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
}

struct function {
  const char *name;
  dyadic_fn fn;
  u16 op;
};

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
  std::printf("items %u, units %u, best of %d\n", n, units, reps);
  std::printf("%-12s %-5s %10s %10s %10s %10s %8s %8s\n", "function", "kind", "plain s",
              "plain*N s", "serial s", "split s", "ser/pl", "ser/spl");
  for (int real = 0; real < 2; ++real) {
    space left = make_vector(n, real, 1), right = make_vector(n, real, 2);
    double plain = time_plain(left, right, real, reps, out.data());
    double plain_all = time_plain_threads(left, right, real, reps, units, out.data());
    for (const function &f : functions) {
      processors = 1;
      double serial = time_call(f.fn, f.op, left, right, reps);
      processors = units;
      MIN_PARALLEL = 1001 * units;
      double split = time_call(f.fn, f.op, left, right, reps);
      std::printf("%-12s %-5s %10.4f %10.4f %10.4f %10.4f %8.2f %8.2f\n", f.name,
                  real ? "real" : "int", plain, plain_all, serial, split, serial / plain,
                  serial / split);
    }
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
  processors = units;
  stopworkers();
  return 0;
}
