// Control instructions: CHECK, IF, the IF_YES/IF_NO wrappers, JUMP, LOOP
// and REPEAT, YIELD and YIELDTO. RETURN, FUNCTIONEND, ENDPROCESS and NOOP
// are the machine's own (core/machine_defaults.cpp).
#include <csetjmp>
#include <cmath>

#include "core/control_util.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/math.h"
#include "core/refderef.h"

namespace {

// A truth of probability p, drawn from the main thread's stream.
int draw(double p) {
  double r;
  do {
    r = prngs_real(PRNGS(&prngs_seed));
  } while (r == p);
  return p > r ? 1 : 0;
}

double limited(double p) {
  if (p < 0.0) return 0.0;
  if (p > 1.0) return 1.0;
  return p;
}

int control_error(machine_run *run, int code) { return machine_error(run, code); }

}  // namespace

int op_CHECK(machine_run *run, space *) {
  space *v = sp;
  if (v->rank < 0) return control_error(run, 804);
  int outcome = 0;
  if (v->flags & SINGLEITEM) {
    element *e = items(*v);
    if (!e) return control_error(run, 804);
    double p;
    switch (e->kind) {
      case INTEGER: p = -1.0; outcome = e->i > 0; break;
      case REAL: p = limited(e->r); break;
      case COMPLEX: p = limited(1.0 - contradict_c(e)); break;
      case QUATERNION: p = limited(1.0 - contradict_q(e)); break;
      case OCTONION: p = limited(1.0 - contradict_o(e)); break;
      default: return control_error(run, 804);
    }
    if (e->kind != INTEGER) {
      if (run->header) run->header->flags |= ISPROBABLE;
      outcome = draw(p);
    }
  } else if (v->flags & ISEMPTY) {
    // An empty operand holds no truth at all: false.
    outcome = 0;
  } else {
    return control_error(run, 805);
  }
  run->condition_register = outcome;
  dereferencepoint(sp);
  --sp;
  return STEP_NEXT;
}

int op_IF(machine_run *run, space *) {
  space *a = sp - 1;
  if (a->rank < 0 || !(a->flags & SINGLEITEM)) return control_error(run, 801);
  element *e = items(*a);
  if (!e) return control_error(run, 802);
  bool truth;
  if ((a->flags & HASINTEGER) && e->kind == INTEGER) {
    truth = e->i > 0;
  } else if (e->kind == REAL) {
    double v = e->r;
    if (v >= 1.0)
      truth = true;
    else if (v <= 0.0)
      truth = false;
    else if (v > 0.0 && v < 1.0)
      truth = draw(v);
    else
      truth = false;  // NaN
  } else {
    return control_error(run, 802);
  }
  dereferencepoint(a);
  *a = *sp;
  --sp;
  if (truth) return STEP_NEXT;

  // False: the value becomes an empty vector, keeping its shape block when
  // it alone holds it.
  space b = *sp;
  void *kept = b.shape_pointer;
  bool reuse = kept && b.rank > 0 && refcount(kept) == 1 && blocksize(kept) >= sizeof(element);
  if (reuse) addref(kept);
  dereferencepoint(&b);
  space empty{};
  empty.rank = 1;
  empty.depth = 1;
  empty.flags = ISVECTOR | ISEMPTY;
  if (reuse) {
    element *s = static_cast<element *>(kept);
    s->kind = INTEGER;
    s->representation = REPR_NUMBER;
    s->attributes = 0;
    s->i = 0;
    empty.shape_pointer = kept;
  } else {
    empty.shape_pointer = emptyvector().shape_pointer;
  }
  *sp = empty;
  return STEP_NEXT;
}

namespace {

// The wrapped instruction runs from a rewritten copy of the record, never
// from the record itself: a call it makes may run the same body again and
// must meet the record as compiled. A recovery point of its own ends the
// wrapped run even when an error jumps out of it.
int run_wrapped(machine_run *run, space *compiled, u16 wrapper) {
  run->wrapped = *compiled;
  run->wrapper_at = compiled;
  run->wrapper_opcode = wrapper;
  space *pc = run->pc = &run->wrapped;
  opcode_of(*pc) = compiled->operand;
  pc->operand = u16(compiled->elements & 0xFFFF);

  sigjmp_buf here;
  sigjmp_buf *const previous = recovery_point;
  recovery_point = &here;
  // The jump goes on to the recovery point before this one, which
  // restores the signal mask: none needs saving here.
  int jumped = sigsetjmp(here, 0);
  if (jumped) {
    recovery_point = previous;
    restore_wrapper(run, pc);
    error_jump(jumped);
  }
  flopos = 0;
  if ((run->run_trace || Trace) && stepping) trace_record(run, pc);
  if ((run->run_step || Step) && stepping && !endprocess) step_record(run, pc);
  operators += 1;
  int outcome = run_operator(run, pc);
  recovery_point = previous;
  restore_wrapper(run, pc);
  // The wrapped instruction took its own timing step.
  return outcome == STEP_NEXT ? STEP_UNTIMED : outcome;
}

int wrapper_record(machine_run *run, space *pc, bool yes) {
  if (run->condition_register == -1) return control_error(run, yes ? 147 : 148);
  bool runs = yes ? run->condition_register != 0 : run->condition_register != 1;
  if (pc->operand == MARK_WRAPPED_FUNCTION) {
    if (runs) {
      if (workcount(run) < 1) return control_error(run, 800);
      if (sp->rank != FUNCTION) return control_error(run, 995);
      return callfunction(run, pc);
    }
    if (workcount(run) >= 1 && sp->rank == FUNCTION) {
      dereferencepoint(sp);
      --sp;
    }
    return STEP_NEXT;
  }
  if (!runs) return STEP_NEXT;
  return run_wrapped(run, pc, yes ? OP_IF_YES : OP_IF_NO);
}

// Records of the running block, END excluded.
long block_records(const machine_run *run) {
  long n = 0;
  while (!isend(run->code[n])) ++n;
  return n;
}

}  // namespace

int op_IF_YES(machine_run *run, space *pc) { return wrapper_record(run, pc, true); }
int op_IF_NO(machine_run *run, space *pc) { return wrapper_record(run, pc, false); }

int op_JUMP(machine_run *run, space *pc) {
  space *t = sp;
  if ((t->flags & (ISVECTOR | ISEMPTY)) == (ISVECTOR | ISEMPTY)) {
    dereferencepoint(sp);
    --sp;
    return STEP_NEXT;
  }
  bool usable = t->rank == 0 || (t->rank > 0 && shape(*t) && shape(*t)->i > 0);
  element *e = t->rank >= 0 ? items(*t) : nullptr;
  if (!usable || !e || e->kind != INTEGER || e->i < 0) return control_error(run, 138);
  i64 n = e->i;
  // A target beyond the END record would run whatever follows the block.
  if (n > block_records(run) + 1) return control_error(run, 138);
  pc = restore_wrapper(run, pc);
  dereferencepoint(sp);
  --sp;
  if (n == 0) return endcall(run);
  run->next = run->code + (n - 1);
  return STEP_NEXT;
}

namespace {

// The n runs of LOOP (the count pushed for each) or REPEAT (the caller's
// values, no count). Gives STEP_NEXT when all ran, else the error's step.
int loop_runs(machine_run *run, own_time *t, const space &fn, i64 n, bool repeat) {
  i32 arguments = fn.depth;
  space *body = static_cast<space *>(fn.data_pointer);
  for (i64 i = 1; i <= n; ++i) {
    int code = 0;
    if (fn.operand > 0)
      code = 988;
    else if (arguments > 0 && workcount(run) < arguments - 1)
      code = 800;
    else if (!repeat && arguments < 0)
      code = 979;
    if (code) return control_error(run, code);
    if (repeat) {
      // The caller's values, but a frame without local slots: the body's
      // FUNCTIONEND must not release the caller's locals.
      nested_run(run, t, body, true, run->work_base, run->work_base);
      continue;
    }
    space *top = sp;
    if (arguments > 0 && !pushspace(run, make_count(i))) return STEP_ERROR;
    if (!run_function_here(run, t, fn)) return STEP_ERROR;
    if (sp != top) {
      while (sp > top) {
        dereferencepoint(sp);
        --sp;
      }
      return control_error(run, 978);
    }
  }
  return STEP_NEXT;
}

}  // namespace

int op_LOOP(machine_run *run, space *pc) {
  own_time t = own_time_start();
  if (sp->rank != FUNCTION) return control_error(run, 976);
  space *count = sp - 1;
  element *ce = count->rank == 0 ? items(*count) : nullptr;
  if (!ce || ce->kind != INTEGER || ce->i < 0) return control_error(run, 977);
  i64 n = ce->i;
  space fn = *sp;
  sp -= 2;
  dereferencepoint(sp + 1);
  if (n == 0) {
    dereferencepoint(&fn);
    return STEP_NEXT;
  }
  // The function is off the stack while the body runs: an error that jumps
  // out of a run (or an interrupt) leaves it to the recovery to release.
  take_run_hold(HOLD_VALUE, &fn, nullptr);
  int outcome = loop_runs(run, &t, fn, n, pc->operand == OP_DISCARD);
  drop_run_hold();
  dereferencepoint(&fn);
  if (outcome != STEP_NEXT) return outcome;
  operations += u64(n);
  return own_time_end(&t, OP_LOOP);
}

int op_YIELD(machine_run *run, space *pc) {
  pc = restore_wrapper(run, pc);
  if (workcount(run) < 1) return control_error(run, 800);
  if (sp->rank != FUNCTION || !sp->data_pointer) return control_error(run, 950);

  // A private body, so that other holders of the old one are untouched. No
  // copy of the frame is kept with it: nothing reads one, and its slots
  // would be pointers to what the run lets go of.
  own_body(sp);
  return endcall(run);
}

int op_YIELDTO(machine_run *run, space *pc) {
  if (sp->rank != FUNCTION) return control_error(run, 950);
  pc = restore_wrapper(run, pc);
  return callfunction(run, pc);
}
