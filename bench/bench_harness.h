// The harness the benchmark programs share: a clock, vector builders, an
// instruction record, timing a primitive serially and split, a plain loop
// on every core and the table of results. Each program keeps only its own
// workloads and plain loops. Header-only: the programs are built by hand
// by their bench/*.sh scripts.
#ifndef KALMET_BENCH_HARNESS_H
#define KALMET_BENCH_HARNESS_H

#include <sched.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"

namespace bench {

using dyadic_fn = void (*)(space **, space *, space *, int);

struct function {
  const char *name;
  dyadic_fn fn;
  u16 op;
};

inline double now() {
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec + t.tv_usec * 1e-6;
}

// Best time of reps runs of body; setup runs before each, outside the timing.
template <class Body, class Setup>
double best_of(int reps, Body body, Setup setup) {
  double best = 1e30;
  for (int k = 0; k < reps; ++k) {
    setup();
    double t0 = now();
    body();
    double t = now() - t0;
    if (t < best) best = t;
  }
  return best;
}

template <class Body>
double best_of(int reps, Body body) {
  return best_of(reps, body, [] {});
}

// A vector of n items of the one kind in `kind_flag`; fill(e, n) writes them.
template <class Fill>
space make_vector_with(u32 n, u32 kind_flag, Fill fill) {
  space v{};
  v.rank = 1;
  v.flags = ISVECTOR | kind_flag;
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

// A vector of numbers, reals or integers, item i being value(i).
template <class Value>
space make_numbers(u32 n, bool real, Value value) {
  return make_vector_with(n, real ? HASREAL : HASINTEGER, [&](element *e, u32 m) {
    for (u32 i = 0; i < m; ++i) {
      e[i].kind = real ? REAL : INTEGER;
      e[i].representation = REPR_NUMBER;
      if (real)
        e[i].r = value(i);
      else
        e[i].i = i32(value(i));
    }
  });
}

// Integers base + i mod 1000, or reals base + i/2.
inline space make_vector(u32 n, bool real, double base) {
  return make_numbers(n, real, [&](u32 i) { return real ? base + i * 0.5 : (i % 1000) + base; });
}

// A plain loop writing over the left items: real_item(a, b) or
// int_item(a, b) gives each result from the two items.
template <class RealItem, class IntItem>
double time_plain_in_place(space &left, const space &right, bool real, int reps, RealItem real_item,
                           IntItem int_item) {
  element *a = items(left);
  const element *b = items(right);
  u32 n = left.elements;
  return best_of(reps, [&] {
    if (real) {
      for (u32 i = 0; i < n; ++i) {
        a[i].kind = REAL;
        a[i].r = real_item(a[i].r, b[i].r);
      }
    } else {
      for (u32 i = 0; i < n; ++i) {
        a[i].kind = INTEGER;
        a[i].i = int_item(a[i].i, b[i].i);
      }
    }
  });
}

inline space record(u16 op) {
  space r{};
  r.rank = OPERATOR;
  r.flags = ISOPERATOR;
  opcode_of(r) = op;
  return r;
}

// Pushes left and right (right kept: one more reference), runs fn, waits for
// the units and pops the result into left. Returns the seconds fn took.
inline double timed_call(dyadic_fn fn, space &pc, space &left, const space &right) {
  addref(right.data_pointer);
  if (right.shape_pointer) addref(right.shape_pointer);
  sp = stack;
  *++sp = left;
  *++sp = right;
  double t0 = now();
  fn(&sp, &pc, quads, 0);
  wait_for_coprocessors();
  double t = now() - t0;
  left = *sp;
  *sp-- = space{};
  return t;
}

// Seconds per call of fn on left (overwritten in place) and right (kept);
// setup runs before each call, outside the timing.
template <class Setup>
double time_call(dyadic_fn fn, u16 op, space &left, const space &right, int reps, Setup setup) {
  space pc = record(op);
  double best = 1e30;
  for (int k = 0; k < reps; ++k) {
    setup();
    double t = timed_call(fn, pc, left, right);
    if (t < best) best = t;
  }
  return best;
}

inline double time_call(dyadic_fn fn, u16 op, space &left, const space &right, int reps) {
  return time_call(fn, op, left, right, reps, [] {});
}

// Seconds per call of fn on a fresh copy of `source` (overwritten in place,
// then dropped) and right (kept); the copy is made outside the timing.
inline double time_call_fresh(dyadic_fn fn, u16 op, const space &source, const space &right,
                              int reps) {
  space pc = record(op);
  double best = 1e30;
  u32 n = source.elements;
  for (int k = 0; k < reps; ++k) {
    space left = source;
    left.data_pointer = newblock_n(n, sizeof(element));
    std::memcpy(left.data_pointer, source.data_pointer, u64(n) * sizeof(element));
    addref(left.shape_pointer);
    double t = timed_call(fn, pc, left, right);
    dereferencepoint(&left);
    if (t < best) best = t;
  }
  return best;
}

struct serial_split {
  double serial, split;
};

// time() once on one unit, once split over every unit.
template <class Time>
serial_split serial_and_split(u32 units, Time time) {
  serial_split r;
  processors = 1;
  r.serial = time();
  processors = units;
  MIN_PARALLEL = 1001 * units;
  r.split = time();
  return r;
}

// A plain loop on every core, the memory system's ceiling: body(lo, hi) on
// each thread's share of n items.
template <class Body>
double time_plain_threads(u32 n, u32 threads, int reps, Body body) {
  return best_of(reps, [&] {
    std::vector<std::thread> pool;
    for (u32 u = 0; u < threads; ++u) {
      pool.emplace_back([&, u] {
        u32 lo = u32(u64(n) * u / threads), hi = u32(u64(n) * (u + 1) / threads);
        body(lo, hi);
      });
    }
    for (auto &t : pool) t.join();
  });
}

// Left and right with their data moved to item lo and cut to hi - lo items.
inline void slice(const space &left, const space &right, u32 lo, u32 hi, space &l, space &r) {
  l = left;
  r = right;
  l.data_pointer = items(left) + lo;
  r.data_pointer = items(right) + lo;
  l.elements = hi - lo;
}

// Small vectors never split: the same speed whether one unit runs or all.
// even and odd alternate over the calls, writing over the left operand.
template <class MakeLeft, class MakeRight>
void small_vectors(u32 units, dyadic_fn even, dyadic_fn odd, u16 op, MakeLeft make_left,
                   MakeRight make_right) {
  const u32 small = 1000;
  const int calls = 20000;
  for (u32 p : {1u, units}) {
    processors = p;
    MIN_PARALLEL = 1001 * units;
    space left = make_left(small), right = make_right(small);
    space pc = record(op);
    double t0 = now();
    for (int k = 0; k < calls; ++k) {
      addref(right.data_pointer);
      addref(right.shape_pointer);
      sp = stack;
      *++sp = left;
      *++sp = right;
      (k & 1 ? odd : even)(&sp, &pc, quads, 0);
      left = *sp;
      *sp-- = space{};
    }
    double t = now() - t0;
    std::printf("small vectors (%u items), %u units: %.3f us per call\n", small, p,
                t / calls * 1e6);
    dereferencepoint(&left);
    dereferencepoint(&right);
  }
}

// The table: a name column, an optional kind column, the plain time, an
// optional plain-on-every-core time, serial and split times and two ratios.
struct times {
  double plain;
  double plain_all;  // NAN prints as "-"
  double serial, split;
};

struct table {
  const char *first;  // heading of the name column
  int name_width;
  bool kind;
  bool all_cores;

  void header() const {
    std::printf("%-*s", name_width, first);
    if (kind) std::printf(" %-5s", "kind");
    std::printf(" %10s", "plain s");
    if (all_cores) std::printf(" %10s", "plain*N s");
    std::printf(" %10s %10s %8s %8s\n", "serial s", "split s", "ser/pl", "ser/spl");
  }

  void row(const char *name, const char *kind_name, const times &t) const {
    std::printf("%-*s", name_width, name);
    if (kind) std::printf(" %-5s", kind_name);
    std::printf(" %10.4f", t.plain);
    if (all_cores) {
      if (std::isnan(t.plain_all))
        std::printf(" %10s", "-");
      else
        std::printf(" %10.4f", t.plain_all);
    }
    std::printf(" %10.4f %10.4f %8.2f %8.2f\n", t.serial, t.split, t.serial / t.plain,
                t.serial / t.split);
  }
};

// One row for fn writing over left: plain(l, r, reps) once, then on every
// core, then fn serial and split.
template <class Plain>
void in_place_row(const table &t, const function &f, const char *kind, space &left,
                  const space &right, u32 units, int reps, Plain plain) {
  double alone = plain(left, right, reps);
  double all = time_plain_threads(left.elements, units, reps, [&](u32 lo, u32 hi) {
    space l, r;
    slice(left, right, lo, hi, l, r);
    plain(l, r, 1);
  });
  serial_split s =
      serial_and_split(units, [&] { return time_call(f.fn, f.op, left, right, reps); });
  t.row(f.name, kind, {alone, all, s.serial, s.split});
}

struct args {
  u32 n;     // items
  int reps;  // best of
  u32 units;
};

// The processors this process may run on (taskset narrows them): as many
// units are started, so that no unit outside a job takes a turn from one
// inside it.
inline u32 usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return u32(CPU_COUNT(&set));
  return u32(sysconf(_SC_NPROCESSORS_ONLN));
}

// Reads [items] [repetitions], starts a unit per usable processor, prints the first line,
// runs body with a recovery point set and stops the units again.
inline int run(int argc, char **argv, void (*body)(const args &)) {
  args a;
  a.n = argc > 1 ? u32(std::atol(argv[1])) : 10000000u;
  a.reps = argc > 2 ? std::atoi(argv[2]) : 5;
  u32 cores = usable_processors();
  processors = started_processors = cores;
  makeslots(cores);
  a.units = startworkers();
  sigjmp_buf here;
  recovery_point = &here;
  // As while the interpreter runs a chunk: an interrupt waits for the
  // next record boundary.
  signals_for_run();
  if (sigsetjmp(here, 1)) {
    std::fprintf(stderr, "error\n");
    return 1;
  }
  std::printf("items %u, units %u, best of %d\n", a.n, a.units, a.reps);
  body(a);
  processors = a.units;
  stopworkers();
  return 0;
}

}  // namespace bench

#endif
