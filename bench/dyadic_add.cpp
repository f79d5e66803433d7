// ADD and SUBTRACT on large integer and real vectors, serial and split over
// every core, next to a plain loop over the same 40-byte items. Run by hand
// through bench/dyadic_add.sh.
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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
      e[i].r = base + i * 0.5;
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

double time_plain(space &left, const space &right, bool real, bool sub, int reps) {
  double best = 1e30;
  element *a = items(left);
  const element *b = items(right);
  u32 n = left.elements;
  for (int k = 0; k < reps; ++k) {
    double t0 = now();
    if (real) {
      for (u32 i = 0; i < n; ++i) {
        a[i].kind = REAL;
        a[i].r = sub ? a[i].r - b[i].r : a[i].r + b[i].r;
      }
    } else {
      for (u32 i = 0; i < n; ++i) {
        a[i].kind = INTEGER;
        a[i].i = i32(sub ? i64(a[i].i) - b[i].i : i64(a[i].i) + b[i].i);
      }
    }
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
}

// The plain loop on every core: the memory system's ceiling.
double time_plain_threads(space &left, const space &right, bool real, bool sub, int reps,
                          u32 threads) {
  double best = 1e30;
  u32 n = left.elements;
  for (int k = 0; k < reps; ++k) {
    double t0 = now();
    std::vector<std::thread> pool;
    for (u32 u = 0; u < threads; ++u) {
      pool.emplace_back([&, u] {
        u32 lo = u64(n) * u / threads, hi = u64(n) * (u + 1) / threads;
        space l = left, r = right;
        l.data_pointer = items(left) + lo;
        r.data_pointer = items(right) + lo;
        l.elements = hi - lo;
        time_plain(l, r, real, sub, 1);
      });
    }
    for (auto &t : pool) t.join();
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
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
  double best = 1e30;
  element *a = items(left);
  const element *b = items(right);
  for (int k = 0; k < reps; ++k) {
    double t0 = now();
    for (u32 i = 0; i < left.elements; ++i) {
      a[i].kind = INTEGER;
      a[i].i = (a[i].i > 0) & (b[i].i > 0);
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
  std::printf("%-10s %-5s %10s %10s %10s %10s %8s %8s\n", "function", "kind", "plain s",
              "plain*N s", "serial s", "split s", "ser/pl", "ser/spl");
  for (int real = 0; real < 2; ++real) {
    for (int sub = 0; sub < 2; ++sub) {
      auto fn = sub ? subtract : add;
      u16 op = sub ? OP_SUBTRACT : OP_ADD;
      space left = make_vector(n, real, 1), right = make_vector(n, real, 2);
      double plain = time_plain(left, right, real, sub, reps);
      double plain_all = time_plain_threads(left, right, real, sub, reps, units);
      processors = 1;
      double serial = time_call(fn, op, left, right, reps);
      processors = units;
      MIN_PARALLEL = 1001 * units;
      double split = time_call(fn, op, left, right, reps);
      std::printf("%-10s %-5s %10.4f %10.4f %10.4f %10.4f %8.2f %8.2f\n", sub ? "SUBTRACT" : "ADD",
                  real ? "real" : "int", plain, plain_all, serial, split, serial / plain,
                  serial / split);
      dereferencepoint(&left);
      dereferencepoint(&right);
    }
  }
  // The logic functions on two boolean vectors.
  struct logic_row {
    const char *name;
    void (*fn)(space **, space *, space *, int);
    u16 op;
  };
  for (const logic_row &f : {logic_row{"AND", and_, OP_AND}, logic_row{"NAND", nand, OP_NAND},
                              logic_row{"STRONGAND", strongand, OP_STRONGAND},
                              logic_row{"STRONGNAND", strongnand, OP_STRONGNAND}}) {
    space left = make_booleans(n, 3), right = make_booleans(n, 5);
    double plain = time_plain_and(left, right, reps);
    processors = 1;
    double serial = time_call(f.fn, f.op, left, right, reps);
    processors = units;
    MIN_PARALLEL = 1001 * units;
    double split = time_call(f.fn, f.op, left, right, reps);
    std::printf("%-10s %-5s %10.4f %10s %10.4f %10.4f %8.2f %8.2f\n", f.name, "bool", plain, "-",
                serial, split, serial / plain, serial / split);
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
  // Small vectors: never split, so the same speed with every unit started.
  const u32 small = 1000;
  const int calls = 20000;
  for (u32 p : {1u, units}) {
    processors = p;
    MIN_PARALLEL = 1001 * units;
    space left = make_vector(small, false, 1), right = make_vector(small, false, 2);
    space pc = record(OP_ADD);
    double t0 = now();
    for (int k = 0; k < calls; ++k) {
      addref(right.data_pointer);
      addref(right.shape_pointer);
      sp = stack;
      *++sp = left;
      *++sp = right;
      (k & 1 ? subtract : add)(&sp, &pc, quads, 0);
      left = *sp;
      *sp-- = space{};
    }
    double t = now() - t0;
    std::printf("small vectors (%u items), %u units: %.3f us per call\n", small, p,
                t / calls * 1e6);
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
  processors = units;
  stopworkers();
  return 0;
}
