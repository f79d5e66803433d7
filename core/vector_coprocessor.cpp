// The worker side of the coprocessor engine: the thread's loop, the dispatch
// of a job to its slice function, and the INTERVAL grid fill.
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "core/coprocessor.h"
#include "core/dispatch.h"
#include "core/exception.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/refderef.h"

namespace {

// Where an abandoned slice returns to; armed around each slice.
thread_local sigjmp_buf *slice_point = nullptr;

void run_slice(const coprocessor_job &job, u32 unit, i32 *stream, space *area) {
  sigjmp_buf point;
  if (sigsetjmp(point, 0)) {
    slice_point = nullptr;
    return;
  }
  slice_point = &point;
  // The twin's operand is the worker's own copy of the job's stack value.
  area[0] = space{};
  area[1] = job.operand;
  space *wsp = area + 1;
  space *pc = const_cast<space *>(&job.record);
  space *q = job.quads;
  u16 op = job.opcode;
  if (job.request && job.request_handler) {
    job.request_handler(job, unit, stream);
  } else if (job.record.rank != OPERATOR) {
    // nothing to run
  } else if (monadic_twin_fn m = monadic_twin(op)) {
    m(area + 1, pc, q, unit);
  } else if (random_twin_fn r = random_twin(op)) {
    r(area + 1, pc, q, unit, stream);
  } else if (dyadic_twin_fn d = dyadic_twin(op)) {
    d(&wsp, pc, q, unit);
  } else if (op == OP_SEED) {
    SEED_PRNGS(int(unit), stream, job.seed);
  } else if (op == OP_RANDOMISE) {
    SEED_PRNGS(int(unit), stream, -1);
  } else if (op == OP_INTERVAL) {
    interval_fill(job, LOWER(job.elements, job.units, unit), UPPER(job.elements, job.units, unit));
  } else if (!posts_no_job(op)) {
    worker_error(993);
  }
  slice_point = nullptr;
}

}  // namespace

void worker_error(int code) {
  if (current_unit == 0 || !from_coprocessor) return;
  coprocessor_job &me = from_coprocessor[current_unit];
  if (!me.error) me.error = code;
}

sigjmp_buf *swap_slice_point(sigjmp_buf *point) {
  sigjmp_buf *old = slice_point;
  slice_point = point;
  return old;
}

void worker_abandon() {
  if (slice_point) jump_to(slice_point, 1);
  std::abort();  // a worker outside any slice has nothing to abandon
}

void *vector_coprocessor_thread(void *unit) {
  vector_coprocessor(quads, 0, *static_cast<u32 *>(unit));
  return nullptr;
}

void vector_coprocessor(space *, int, u32 unit) {
  current_unit = unit;
  i32 stream = 0;
  SEED_PRNGS(int(unit), &stream, -1);
  coprocessor_job &me = from_coprocessor[unit];
  space *area = unit_stack[unit];
  u32 seen = 0;
  for (;;) {
    me.busy = 0;
    seen = wait_for_job(unit, seen);
    const coprocessor_job &job = to_coprocessors;
    me.instruction = job.instruction;
    me.error = 0;
    me.result_flags = 0;
    me.flops = 0;
    // A wake-up without a job is answered too, so no collection hangs.
    if (me.instruction) {
      me.busy = 1;
      me.stack = job.stack;
      if (job.opcode == OP_ENDPROCESS) {
        me.busy = 0;
        finish_job();
        return;
      }
      run_slice(job, unit, &stream, area);
      me.flops_total += me.flops;
    }
    finish_job();
  }
}

// ---- INTERVAL grid fill.

namespace {

struct grid {
  int r;           // grid axes
  int components;  // components written (the rest are 0)
  double start[8], step[8];
  i64 length[8];
};

i64 length_of(double l) { return l >= 1 ? i64(l) : 1; }

grid grid_of(const coprocessor_job &job) {
  grid g{};
  const element *p = static_cast<const element *>(job.parameters);
  switch (job.kind) {
    case REAL:
      g.r = g.components = 1;
      g.start[0] = p[0].r;
      g.step[0] = p[2].r;
      break;
    case COMPLEX:
      g.r = g.components = 2;
      for (int a = 0; a < 2; ++a) {
        g.start[a] = p[0].c[a];
        g.step[a] = p[2].c[a];
      }
      g.length[0] = length_of(p[3].c[0]);
      break;
    case QUATERNION:
      g.r = g.components = job.grid_rank == 3 ? 3 : 4;
      for (int a = 0; a < 4; ++a) {
        g.start[a] = p[0].q[a];
        g.step[a] = p[2].q[a];
      }
      for (int a = 0; a < 3; ++a) g.length[a] = length_of(p[3].q[a]);
      break;
    case OCTONION: {
      const double *d = static_cast<const double *>(job.parameters);
      g.r = g.components = job.grid_rank >= 1 && job.grid_rank <= 8 ? job.grid_rank : 8;
      for (int a = 0; a < 8; ++a) {
        g.start[a] = d[a];
        g.step[a] = d[16 + a];
      }
      for (int a = 0; a < 7; ++a) g.length[a] = length_of(d[24 + a]);
      break;
    }
    default:
      break;
  }
  return g;
}

}  // namespace

void interval_fill(const coprocessor_job &job, i64 first, i64 last) {
  if (last < first || !job.parameters || !job.result_data) return;
  element *out = job.result_data;
  if (job.kind == INTEGER) {
    // 32-bit wrap-around, exact in any slice: start + j * step mod 2^32.
    const element *p = static_cast<const element *>(job.parameters);
    u32 step = u32(p[2].i);
    u32 v = u32(p[0].i) + u32(first) * step;
    for (i64 j = first; j <= last; ++j, v += step) {
      element &e = out[j];
      std::memset(&e, 0, sizeof e);
      e.kind = INTEGER;
      e.representation = job.representation;
      e.i = i32(v);
    }
    return;
  }
  grid g = grid_of(job);
  if (!g.r) return;
  // Coordinates of the first item; the last axis is unbounded.
  i64 d[8] = {};
  i64 rest = first;
  for (int a = 0; a < g.r - 1; ++a) {
    d[a] = rest % g.length[a];
    rest /= g.length[a];
  }
  d[g.r - 1] = rest;
  for (i64 j = first; j <= last; ++j) {
    // Each component from its coordinate, so a slice gives the same
    // numbers as the whole run.
    double c[8] = {};
    for (int a = 0; a < g.components; ++a) c[a] = g.start[a] + double(d[a]) * g.step[a];
    element &e = out[j];
    std::memset(&e, 0, sizeof e);
    e.kind = job.kind;
    e.representation = job.representation;
    switch (job.kind) {
      case REAL:
        e.r = c[0];
        break;
      case COMPLEX:
        e.c[0] = c[0];
        e.c[1] = c[1];
        break;
      case QUATERNION:
        std::memcpy(e.q, c, sizeof e.q);
        break;
      default: {
        double *o = static_cast<double *>(newblock(8 * sizeof(double)));
        std::memcpy(o, c, 8 * sizeof(double));
        e.o = o;
        break;
      }
    }
    for (int a = 0; a < g.r - 1; ++a) {
      if (++d[a] < g.length[a]) break;
      d[a] = 0;
      if (a == g.r - 2) ++d[g.r - 1];
    }
    if (g.r == 1) ++d[0];
  }
  addflops(u64(last - first + 1) * u64(g.r));
}
