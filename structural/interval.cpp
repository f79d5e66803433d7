// INTERVAL: index vectors, runs between two numbers, character runs and
// (interval_grid.cpp) hypercomplex index grids. Numeric fills of more than
// one item go through interval_fill, the same code the workers run, so a
// split result equals a serial one item for item.
#include <cmath>
#include <cstring>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "structural/interval_parts.h"
#include "structural/structural.h"

// Tries the whole number below x, then the one above. With ct 0.001, 3.0004 gives floor 3 and
// ceil(2.9994... + 0.001) is not needed, as ceil(3.0004 - 0.001) is already 3; 2.9996 fails that
// but passes upwards, also as 3. 2.5 fails both, and out is then left unwritten.
bool tolerant_integer(double x, double ct, i64 *out) {
  if (!(std::fabs(x) <= 2147483647.0)) return false;
  double f = std::floor(x);
  if (f == std::ceil(x - ct)) {
    *out = i64(f);
    return true;
  }
  double c = std::ceil(x);
  if (c == std::floor(x + ct)) {
    *out = i64(c);
    return true;
  }
  return false;
}

// The operand gives up its blocks; the record names none of them after.
void interval_release(space *top) {
  dereferencepoint(top);
  top->shape_pointer = nullptr;
  top->data_pointer = nullptr;
  top->elements = 0;
}

// The operand is released before the lengths are read, so lengths must not point into its shape,
// and callers must have copied out whatever values they still need. With n 0 the data pointer
// stays null from the release.
void interval_result(space *top, i32 rank, const u32 *lengths, u64 n, u32 flags) {
  interval_release(top);
  element *s = newitems(u64(rank));
  for (i32 a = 0; a < rank; ++a) s[a] = intitem(i32(lengths[a]));
  top->shape_pointer = s;
  top->rank = rank;
  top->depth = 1;
  top->flags = flags;
  top->first_index = 0;
  top->last_index = n ? u32(n - 1) : 0;
  if (n) top->data_pointer = newitems(n);
  top->elements = u32(n);
}

// Expects interval_result to have run, as the count, rank and item block are taken from top. Both
// paths use the same fill routine; they differ in whether the range is shared out.
void interval_fill_all(space *top, space *pc, coprocessor_job &local, const void *params,
                       size_t params_bytes) {
  u32 n = top->elements;
  if (split_work(n, 0)) {
    coprocessor_job *job = begin_job();
    // The split job gets its own copy of the parameters, while the serial path below lends the
    // caller's memory for the length of the call.
    void *block = newblock(params_bytes);
    std::memcpy(block, params, params_bytes);
    job->stack = top;
    job->parameters = block;
    job->kind = local.kind;
    job->representation = local.representation;
    job->elements = n;
    job->result_data = items(*top);
    job->grid_rank = top->rank;
    // The job is posted only once its fields are complete. This unit then fills its own share,
    // starting at item 0, while the others work.
    post_job(pc, OP_INTERVAL);
    interval_fill(*job, 0, UPPER(n, processors, 0));
    // Collected before the call ends, as the scalar frames do: what runs
    // next may release or reshape the value without waiting.
    collect_coprocessors(true);
    return;
  }
  local.parameters = const_cast<void *>(params);
  local.elements = n;
  local.result_data = items(*top);
  local.grid_rank = top->rank;
  interval_fill(local, 0, i64(n) - 1);
}

namespace {

// One item of a numeric operand, after the tolerant test.
struct tested {
  // When integral is set, i holds the whole number and r the same value rounded; otherwise only r
  // counts, as the raw operand.
  bool integral;
  i64 i;
  double r;
};

// flopos reports the flops of this call alone, which holds because interval zeroes the counter at
// its start; the running total grows by the same amount.
void finish(u64 ops) {
  operations += ops;
  if (from_coprocessor) {
    flopos = from_coprocessor[0].flops;
    from_coprocessor[0].flops_total += from_coprocessor[0].flops;
  }
}

// A run of no items: the vector of length 0, whatever the operand's shape.
void empty_run(space *top) {
  u32 none = 0;
  interval_result(top, 1, &none, 0, ISVECTOR | ISEMPTY);
}

// One character gives the run from blank up to it, two give the run between them in either
// direction: C (67) yields 67 - 32 + 1 = 36 items, and d a yields d c b a.
void char_run(space **spp, space *pc) {
  space *top = *spp;
  const element *e = items(*top);
  if (top->elements == 3) structural_fail(155, spp, pc);
  int from, to;
  if (top->elements == 1) {
    if (e[0].a <= 31) structural_fail(158, spp, pc);
    from = 32;
    to = e[0].a;
  } else {
    if (e[1].kind != ASCII) structural_fail(156, spp, pc);
    from = e[0].a;
    to = e[1].a;
  }
  int step = to >= from ? 1 : -1;
  u32 n = u32(std::abs(to - from) + 1);
  u32 flags = ISVECTOR | HASASCII | (n == 1 ? u32(ISONEELEMENT) : 0u);
  // from and to were copied out above because this call releases the operand's items.
  interval_result(top, 1, &n, n, flags);
  element *out = items(*top);
  for (u32 k = 0; k < n; ++k) {
    out[k].kind = ASCII;
    out[k].a = static_cast<unsigned char>(from + int(k) * step);
  }
  finish(n);
}

}  // namespace

// Derives start, step and item count as doubles, checks them, and only then replaces the operand.
// Also serves interval_grid when nothing beyond the real components is significant.
void interval_numeric(space **spp, space *pc, const number_in *in, int count, i64 io, double ct) {
  space *top = *spp;
  tested v[3] = {};
  bool integral = true;
  for (int k = 0; k < count; ++k) {
    v[k] = {false, 0, in[k].value};
    // One item that fails the integer test makes the whole run REAL, and later reals are then no
    // longer tested. Items that passed before it still contribute their rounded values.
    if (in[k].is_integer) {
      v[k] = {true, i64(in[k].value), in[k].value};
    } else if (integral && tolerant_integer(in[k].value, ct, &v[k].i)) {
      v[k].integral = true;
    }
    if (v[k].integral) v[k].r = double(v[k].i);
    if (!v[k].integral) integral = false;
  }

  double start, step, n;
  if (count == 1) {
    if (!integral) structural_fail(153, spp, pc);
    i64 k = v[0].i;
    if (k == 0) {
      empty_run(top);
      finish(0);
      return;
    }
    // With origin 1, the operand 3 gives 1 2 3 and -3 gives -1 -2 -3.
    start = double(k > 0 ? io : -io);
    step = k > 0 ? 1 : -1;
    n = double(k > 0 ? k : -k);
    // The last index must stay an integer (a large #IO).
    double last = start + (n - 1) * step;
    // Computed in double, so the overflow shows instead of wrapping: origin 2147483647 with 2
    // items would end at 2147483648 and fails.
    if (std::fabs(start) > 2147483647.0 || std::fabs(last) > 2147483647.0)
      structural_fail(146, spp, pc);
  } else if (integral) {
    i64 from = v[0].i, to = v[1].i;
    start = double(from);
    if (count == 2) {
      step = to >= from ? 1 : -1;
      n = double((to >= from ? to - from : from - to) + 1);
    } else {
      i64 st = v[2].i;
      // Has to come before the division below.
      if (st == 0) structural_fail(158, spp, pc);
      if (to >= from ? st < 0 : st > 0) structural_fail(158, spp, pc);
      // Integer division truncates, so the run stops at or before the end: 1 to 10 by 4 gives q =
      // 2 and the three items 1 5 9.
      i64 q = (to - from) / st;
      n = double((q < 0 ? -q : q) + 1);
      step = double(st);
    }
  } else {
    double from = v[0].r, to = v[1].r;
    start = from;
    if (count == 2) {
      step = from <= to ? 1.0 : -1.0;
      // The end is reached only when it lies whole steps away: 1.5 to 4 truncates 2.5 to 2 and
      // gives 1.5 2.5 3.5.
      n = std::fabs(std::trunc(to - from)) + 1;
    } else {
      step = v[2].r;
      // The negated comparisons also refuse a NaN step. Equal ends count as rising and so need a
      // positive step.
      if (from <= to && !(step > 0)) structural_fail(158, spp, pc);
      if (from > to && !(step < 0)) structural_fail(158, spp, pc);
      n = std::fabs(std::trunc((to - from) / step)) + 1;
    }
  }
  // Guards the cast to u32 below; written negated so that a NaN count fails as well.
  if (!(n <= 2147483647.0)) structural_fail(146, spp, pc);

  u32 count_items = u32(n);
  u32 kindflag = integral ? u32(HASINTEGER) : u32(HASREAL);
  u32 flags = ISVECTOR | kindflag | (count_items == 1 ? u32(ISONEELEMENT) : 0u);
  interval_result(top, 1, &count_items, count_items, flags);
  element *out = items(*top);
  if (count_items == 1) {
    out[0].representation = REPR_NUMBER;
    if (integral) {
      out[0].kind = INTEGER;
      out[0].i = i32(start);
    } else {
      out[0].kind = REAL;
      out[0].r = start;
      addflops(1);
    }
    finish(1);
    return;
  }
  // Slot 0 carries the start and slot 2 the step, the same places interval_grid uses; slot 1 stays
  // zero.
  element params[3];
  std::memset(params, 0, sizeof params);
  coprocessor_job local{};
  local.representation = REPR_CARTESIAN;
  if (integral) {
    local.kind = INTEGER;
    params[0].i = i32(start);
    params[2].i = i32(step);
  } else {
    local.kind = REAL;
    params[0].r = start;
    params[2].r = step;
  }
  interval_fill_all(top, pc, local, params, sizeof params);
  finish(count_items);
}

void interval_done(space *, u64 ops) { finish(ops); }

void interval(space **spp, space *pc, space *quads) {
  // A split job may still be writing the operand's items.
  wait_for_coprocessors();
  space *top = *spp;
  i64 io = index_origin(quads);
  double ct = comparison_tolerance(quads);
  if (from_coprocessor) from_coprocessor[0].flops = 0;

  // An empty operand yields the integer scalar 0. This precedes the checks below, which would
  // refuse an operand without items.
  if (top->rank >= 0 && (top->flags & ISEMPTY)) {
    interval_release(top);
    element *e = newitems(1);
    *e = intitem(0);
    top->data_pointer = e;
    top->rank = 0;
    top->flags = ISSCALAR | HASINTEGER;
    top->depth = 0;
    top->elements = 1;
    top->first_index = 0;
    top->last_index = 0;
    finish(1);
    return;
  }
  // The limit of 3 items also bounds the fixed arrays in[3] here and v[3] in interval_numeric.
  if (top->elements > 3 || (top->flags & STRUCTURED)) structural_fail(154, spp, pc);
  const element *e = items(*top);
  if (top->rank < 0 || !e || top->elements == 0) structural_fail(142, spp, pc);
  switch (e[0].kind) {
    case ASCII:
      char_run(spp, pc);
      return;
    case INTEGER:
    case REAL: {
      int count = int(top->elements);
      if (count > 1 && (top->flags & (HASCOMPLEX | HASQUATERNION | HASOCTONION)))
        structural_fail(157, spp, pc);
      number_in in[3];
      for (int k = 0; k < count; ++k) {
        if (e[k].kind == INTEGER) {
          in[k] = {true, double(e[k].i)};
        } else if (e[k].kind == REAL) {
          in[k] = {false, e[k].r};
        } else if (e[k].kind >= COMPLEX && e[k].kind <= OCTONION) {
          structural_fail(157, spp, pc);
        } else {
          // Characters or files after a number have no numeric value.
          structural_fail(142, spp, pc);
        }
      }
      interval_numeric(spp, pc, in, count, io, ct);
      return;
    }
    case COMPLEX:
    case QUATERNION:
    case OCTONION:
      interval_grid(spp, pc, io, ct);
      return;
    default:
      structural_fail(142, spp, pc);
  }
}
