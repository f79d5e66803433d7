// Stack instructions: they rearrange, count and group whole values of the
// work area, never the slots below it.
#include "core/control_util.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/refderef.h"

namespace {

bool ismark(const space &v) { return v.rank == OPERATOR && opcode_of(v) == OP_MARK; }

// The nearest mark in the work area, or null; *above gets the number of
// values above it (all of the work area when there is none).
space *findmark(const machine_run *run, long *above) {
  for (space *s = sp; s >= run->work_base; --s) {
    if (ismark(*s)) {
      *above = long(sp - s);
      return s;
    }
  }
  *above = workcount(run) > 0 ? workcount(run) : 0;
  return nullptr;
}

// Gathers the k values from `first` up into one vector (deepest first).
space gather(space *first, long k) {
  space v{};
  v.rank = 1;
  v.elements = u32(k);
  v.first_index = 0;
  v.last_index = u32(k - 1);
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->representation = REPR_NUMBER;
  s->i = i32(k);
  v.shape_pointer = s;
  element *cells = static_cast<element *>(newblock_n(u64(k), sizeof(element)));
  v.data_pointer = cells;
  u32 marks = 0;
  for (long i = 0; i < k; ++i) {
    space *x = first + i;
    element *e = cells + i;
    // A scalar gives its item; an array, or a record value, becomes a
    // nested item, whose kinds are its own value's, not the vector's.
    if (x->rank == 0 && items(*x)) marks |= x->flags & KINDBITS_FILE;
    *e = value_to_item(x);
    if (e->kind == SUBARRAY) marks |= STRUCTURED;
  }
  v.depth = itemsdepth(cells, u64(k));
  // The flags a vector constant of the same items has: nested items do not
  // count towards COMPLEXED.
  v.flags = withcomplexed(ISVECTOR | marks, u32(k));
  if (marks & STRUCTURED) v.flags |= ISSTRUCTURE;
  return v;
}

// A count pushed by COUNTSTACK and COUNTTOMARK.
int pushcount(machine_run *run, long n) {
  if (sp > stacktop) return machine_error(run, 806);
  *++sp = make_count(n);
  return STEP_NEXT;
}

}  // namespace

int op_CLEAR(machine_run *run, space *) {
  while (sp >= run->work_base) {
    dereferencepoint(sp);
    --sp;
  }
  return STEP_NEXT;
}

int op_DISCARD(machine_run *run, space *) {
  if (workcount(run) >= 1) {
    dereferencepoint(sp);
    --sp;
  }
  return STEP_NEXT;
}

int op_RIGHT(machine_run *run, space *) {
  if (workcount(run) >= 2) {
    dereferencepoint(sp - 1);
    sp[-1] = sp[0];
    --sp;
  }
  return STEP_NEXT;
}

int op_SWAP(machine_run *run, space *) {
  if (workcount(run) >= 2) {
    space t = sp[0];
    sp[0] = sp[-1];
    sp[-1] = t;
  }
  return STEP_NEXT;
}

int op_DUPLICATE(machine_run *run, space *) {
  if (!pushspace(run, *sp)) return STEP_ERROR;
  referencepoint(sp);
  return STEP_NEXT;
}

int op_MARK(machine_run *run, space *pc) {
  if (!pushspace(run, *pc)) return STEP_ERROR;
  referencepoint(sp);
  return STEP_NEXT;
}

int op_COLLECT(machine_run *run, space *pc) {
  long k;
  space *mark = findmark(run, &k);
  if (mark) {
    dereferencepoint(mark);
    if (k == 0) {
      *mark = emptyvector();
    } else if (k >= 2) {
      *mark = gather(mark + 1, k);
    } else {
      *mark = mark[1];
    }
    sp = mark;
    return STEP_NEXT;
  }
  if (pc->operand == OP_MARK && k >= 1) return machine_error(run, 201);
  if (k == 0) return pushspace(run, emptyvector()) ? STEP_NEXT : STEP_ERROR;
  if (k >= 2) {
    space v = gather(run->work_base, k);
    sp = run->work_base;
    *sp = v;
  }
  return STEP_NEXT;
}

int op_COUNTSTACK(machine_run *run, space *) {
  long n = workcount(run);
  return pushcount(run, n > 0 ? n : 0);
}

int op_COUNTTOMARK(machine_run *run, space *) {
  long k;
  findmark(run, &k);
  return pushcount(run, k);
}

int op_CLEARTOMARK(machine_run *run, space *) {
  while (sp >= run->work_base && !ismark(*sp)) {
    dereferencepoint(sp);
    --sp;
  }
  return STEP_NEXT;
}

namespace {

int dip(machine_run *run) {
  own_time t = own_time_start();
  space x = sp[-1];
  sp[-1] = sp[0];
  --sp;
  if (sp->rank != FUNCTION) {
    dereferencepoint(&x);
    return machine_error(run, 995);
  }
  space fn = *sp;
  --sp;
  take_run_hold(HOLD_VALUE, &x, nullptr);
  take_run_hold(HOLD_VALUE, &fn, nullptr);
  bool ran = run_function_here(run, &t, fn);
  drop_run_hold();
  drop_run_hold();
  if (!ran) {
    // Nothing ran: both values go back as they were.
    *++sp = x;
    *++sp = fn;
    return STEP_ERROR;
  }
  dereferencepoint(&fn);
  if (!pushspace(run, x)) {
    dereferencepoint(&x);
    return STEP_ERROR;
  }
  return STEP_NEXT;
}

}  // namespace

int op_DIP(machine_run *run, space *) { return dip(run); }
int op_DEEP(machine_run *run, space *) { return dip(run); }
