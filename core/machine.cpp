// The record loop of the stack machine: record kinds, the CONDITIONAL rule,
// the end of a run, its error exit and the recovery point of a top-level run.
#include "core/machine.h"

#include <csetjmp>
#include <cstdio>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "core/support.h"
#include "core/timing.h"
#include "front/symtab.h"

namespace {

// The body whose run machine() is about to start (set by runbody).
space *entering_body = nullptr;

// The error exit of a run.
space *errorexit(machine_run *run) {
  if (PrintOut) {
    PrintOut = 0;
    return sp;
  }
  if (endprocess || run->run_depth > 0) return sp;
  // Nothing a worker may still write is released before it is collected.
  if (processors > 1) collect_coprocessors(true);
  if (A_Problem == 1 && sp >= run->work_base) {
    std::fputs("\n-- - Discarding the bad TOS value...\n", stdout);
    u32 ascii = sp->flags & HASASCII;
    dereferencepoint(sp);
    *sp = emptyvector();
    sp->flags |= ascii;
    A_Problem = 0;
  }
  return sp;
}

// A run that ends as at its END record.
space *endrun(machine_run *run) {
  if (run->run_depth > 0) {
    tval = readclock();
    duration = tval - run->start_time;
    return sp;
  }
  endreport(run);
  return sp;
}

// A record's pointers are counted once for every holder of the block it
// lies in (walk_body): a function body is walked by every holder of its
// block, whichever path runs it. The cache moves that many references from
// what it held to what it now holds, so the counts stay balanced however
// often it runs; a code block that is no body has one holder.
i32 holders(const machine_run *run) {
  if (!run->header) return 1;
  i32 n = refcount(run->header);
  return n > 1 ? n : 1;
}

void recache(machine_run *run, space *pc, bucket *current, space *binding) {
  if (!binding) current = nullptr;
  if (pc->table == current && pc->data_pointer == binding) return;
  i32 n = holders(run);
  space old{};
  old.rank = pc->rank;
  old.table = pc->table;
  old.data_pointer = pc->data_pointer;
  pc->table = current;
  pc->data_pointer = binding;
  count_shares(pc, n, true);
  count_shares(&old, n, false);
}

bucket *current_table(const machine_run *run) { return run->scope ? run->scope->table : nullptr; }

// A cached binding serves where the lookup along the run's chain would find
// it: no name has forgotten it, its table lies on the chain, and no table
// before that one binds the name (for a read, with a set binding). So a
// binding that an ended run's context, call or pass left is never reached
// through the cache, nor one that two chains sharing their innermost table
// find apart.
bool cache_serves(const machine_run *run, const space *pc, const space *held, bool reading) {
  if (!held || (reading && held->flags == 0)) return false;
  if (!is_binding_block(held)) return true;  // a system variable
  const auto *b = reinterpret_cast<const binding_block *>(held);
  if (b->forgotten) return false;
  const bucket *home = b->home;
  if (home == current_table(run) || !home) return true;
  const char *name = static_cast<const char *>(pc->shape_pointer);
  // The common case of a global: no table on a chain binds its name.
  if (home == root_table(run->scope) && bound_only_globally(b, name)) return true;
  bool serves = false;
  each_chain_table(run->scope, [&](bucket *table) {
    if (table == home) return serves = true;
    const bucket *e = checkhash(table, name);
    return e && e->value && (!reading || e->value->flags != 0);
  });
  return serves;
}

// Past the cache: what the record's name reaches now, as a first use
// would (reached_binding); only what the run's chain gives is cached. Kept
// out of resolve, whose cached path then needs no frame of its own.
[[gnu::noinline]] space *reach_anew(machine_run *run, space *pc, bool reading) {
  bool cacheable = false;
  space *b = reached_binding(run->scope, definition_of(run->header), lookup_tag(*pc),
                             static_cast<const char *>(pc->shape_pointer), reading, &cacheable);
  if (cacheable)
    recache(run, pc, current_table(run), b);
  else
    recache(run, pc, nullptr, nullptr);  // looked up again next time
  return b;
}

// Resolves a VARIABLE or ADDRESS record; returns the bound space or null.
// A plain name's binding is the global table's: the one it holds serves
// while it is live. Any other name's cache serves as cache_serves says.
space *resolve(machine_run *run, space *pc, bool reading) {
  auto *held = static_cast<space *>(pc->data_pointer);
  if (fresh_lookups) [[unlikely]]
    return reach_anew(run, pc, reading);
  if (scope_tag_of(*pc) == TAG_SGIG && !(pc->flags & CHAINWORD)) {
    if (held && binding_live(held)) return held;
  } else if (pc->table && pc->table == current_table(run) && cache_serves(run, pc, held, reading)) {
    return held;
  }
  return reach_anew(run, pc, reading);
}

int push_copy(machine_run *run, const space &v) {
  if (!pushspace(run, v)) return STEP_ERROR;
  referencepoint(sp);
  return STEP_UNTIMED;
}

int do_value(machine_run *run, space *pc) { return push_copy(run, *pc); }

// Slot n of the frame's local slots, or null when n lies beyond them.
space *localslot(machine_run *run, space *pc) {
  element *e = items(*pc);
  if (!e) return nullptr;
  i64 n = e->i;
  if (n < 0 || run->frame_base + n >= run->work_base) return nullptr;
  return run->frame_base + n;
}

int do_localvariable(machine_run *run, space *pc) {
  if (sp > stacktop) return machine_error(run, 806);
  space *slot = localslot(run, pc);
  if (!slot || slot->rank == VARIABLE) return machine_error(run, 23);
  return push_copy(run, *slot);
}

int do_localaddress(machine_run *run, space *pc) {
  if (sp > stacktop) return machine_error(run, 806);
  space *slot = localslot(run, pc);
  if (!slot) return machine_error(run, 23);
  space a{};
  a.rank = ADDRESS;
  a.flags = ISLOCAL | ISADDRESS;
  a.elements = 1;
  a.data_pointer = slot;
  pushspace(run, a);
  return STEP_UNTIMED;
}

int do_address(machine_run *run, space *pc) {
  space *value = resolve(run, pc, false);
  u16 tag = scope_tag_of(*pc);
  if (!value && run->scope && pc->shape_pointer) {
    // The table takes a reference of its own on the name.
    addref(pc->shape_pointer);
    bucket *b = bind_anew(run->scope, tag, static_cast<char *>(pc->shape_pointer));
    if (b && b->value) recache(run, pc, current_table(run), b->value);
  }
  if ((tag == TAG_SGIG || tag == TAG_SAIG) && run->header) run->header->flags |= GLOBALCHANGE;
  // The address carries what it resolved to, the definition's binding too,
  // which the record does not cache.
  space a = *pc;
  if (value && value != pc->data_pointer) {
    a.table = nullptr;
    a.data_pointer = value;
  }
  return push_copy(run, a);
}

int do_variable(machine_run *run, space *pc) {
  space *value = resolve(run, pc, true);
  if (!value || value->flags == 0) return machine_error(run, 23);
  if (push_copy(run, *value) == STEP_ERROR) return STEP_ERROR;
  if (sp->rank == FUNCTION && sp->data_pointer) {
    sp->flags = static_cast<space *>(sp->data_pointer)->flags;
    if (sp->flags & ISOPERATOR) return callfunction(run, nullptr);
  }
  return STEP_UNTIMED;
}

int do_label(machine_run *run, space *pc) {
  space *value = static_cast<space *>(pc->data_pointer);
  // A label that a WIPE or FORGET took out of its table is looked up again.
  if (!binding_live(value))
    value = reached_binding(run->scope, definition_of(run->header), TAG_SLIL,
                            static_cast<const char *>(pc->shape_pointer), true);
  if (!value || value->flags == 0) return machine_error(run, 23);
  return push_copy(run, *value);
}

int do_function(machine_run *run, space *pc) {
  if (push_copy(run, *pc) == STEP_ERROR) return STEP_ERROR;
  if (pc->flags & ISOPERATOR) return callfunction(run, pc);
  return STEP_UNTIMED;
}

int do_record(machine_run *run, space *pc) {
  switch (pc->rank) {
    case OPERATOR: return run_operator(run, pc);
    case FUNCTION: return do_function(run, pc);
    default: break;
  }
  // Every other kind honours CONDITIONAL.
  int c = conditional_test(run, pc);
  if (c < 0) return STEP_ERROR;
  if (c == 0) return STEP_UNTIMED;
  switch (pc->rank) {
    case LOCALVARIABLE: return do_localvariable(run, pc);
    case LOCALADDRESS: return do_localaddress(run, pc);
    case ADDRESS: return do_address(run, pc);
    case VARIABLE: return do_variable(run, pc);
    case LABEL: return do_label(run, pc);
    case UNUSED: std::fputs(" Unused type:", stderr); return STEP_ERROR;
    default:
      if (pc->rank >= 0) return do_value(run, pc);
      std::fputs(" Unusable symbol:", stderr);
      return STEP_ERROR;
  }
}

// The record loop; returns the top.
space *runloop(machine_run *run) {
  for (;;) {
    // Every value on the stack is whole here: a held interrupt jumps now.
    if (pending_signal) take_pending_signal();
    space *pc = run->pc = run->next;
    run->next = pc + 1;
    if (isend(*pc)) return endrun(run);
    flopos = 0;
    if ((run->run_trace || Trace) && stepping) trace_record(run, pc);
    if ((run->run_step || Step) && stepping && !endprocess) step_record(run, pc);
    operators += 1;
    int outcome = do_record(run, pc);
    if (outcome == STEP_REEXECUTE) {
      run->next = pc;
      continue;
    }
    if (run->wrapper_opcode) {
      run->wrapper_opcode = 0;
      run->pc = pc;
    }
    switch (outcome) {
      case STEP_ERROR: return errorexit(run);
      case STEP_RETURN:
        if (run->run_depth > 0) {
          tval = readclock();
          duration = tval - run->start_time;
        }
        return sp;
      case STEP_END: return endrun(run);
      default:
        if (opstime) tval = readclock();
        break;
    }
  }
}

}  // namespace

bool fresh_lookups = false;

unsigned char Trace __attribute__((weak)) = 0;
unsigned char Step __attribute__((weak)) = 0;

space emptyvector() {
  space v{};
  v.rank = 1;
  v.flags = ISVECTOR | ISEMPTY;
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->representation = REPR_NUMBER;
  s->i = 0;
  v.shape_pointer = s;
  return v;
}

bool pushspace(machine_run *run, const space &v) {
  if (sp > stacktop) {
    machine_error(run, 806);
    return false;
  }
  *++sp = v;
  return true;
}

bool roomfor(machine_run *run, long n) {
  if (n <= 0 || sp + (n - 1) <= stacktop) return true;
  machine_error(run, 806);
  return false;
}

int machine_error(machine_run *run, int code) {
  exception(code, &sp, run->pc);
  return STEP_ERROR;
}

int conditional_test(machine_run *run, space *pc) {
  if (!(pc->flags & CONDITIONAL)) return 1;
  bool yes = pc->flags & YES;
  if (run->condition_register == -1) {
    machine_error(run, yes ? 147 : 148);
    return -1;
  }
  return yes ? run->condition_register != 0 : run->condition_register != 1;
}

void endreport(machine_run *run) {
  if (processors > 1) wait_for_coprocessors();
  if (performance || processor_performance) {
    tval = readclock();
    duration = tval - prevtime;
    writeperformance();
  }
  if (timing) writetime(OPERATOR, -1);
  if (sp < run->work_base)
    std::fputs("\n-\n", stdout);
  else
    dump(stdout, "\n\n", sp);
}

// CONTEXT changes the scope for the rest of a run only: levels it pushed
// and left open go when the run ends.
static void unwind_scopes(machine_run *run) {
  for (;;) {
    scope_rec *s = run->scope;
    if (!s || s == run->start_scope || !s->parent) return;
    run->scope = popsymtabs(s);
  }
}

// A jump out of nested runs leaves the levels they pushed (a call's, a
// CONTEXT inside the body) above this run's own: the innermost is reached
// through the children, never into `outside`, a level that was already
// there when the run began and is not the run's to pop.
static void reach_innermost(machine_run *run, const scope_rec *outside) {
  run->scope = innermost_from(run->scope, outside);
}

space *runbody(space *body, scope_rec *scope, space *frame_base, space *work_base, space *top,
               space *quads, int run_depth, u32 process) {
  entering_body = body;
  return machine(body + 1, scope, frame_base, work_base, top, quads, run_depth, process);
}

space *machine(space *code, scope_rec *scope, space *frame_base, space *work_base, space *top,
               space *quads, int run_depth, u32 process) {
  machine_run run{};
  run.code = code;
  run.next = code;
  run.header = entering_body && code == entering_body + 1 ? entering_body : nullptr;
  entering_body = nullptr;
  run.start_scope = run.scope = scope;
  run.frame_base = frame_base;
  run.work_base = work_base;
  run.quads = quads;
  run.run_depth = run_depth;
  run.process = process;
  run.condition_register = -1;
  sp = top;
  if (opstime || timing) tval = readclock();
  if (run_depth != 0) {
    run.start_time = tval;
    space *result = runloop(&run);
    unwind_scopes(&run);
    return result;
  }

  // A top-level run: errors of primitives and signals land here.
  sigjmp_buf here;
  sigjmp_buf *const previous = recovery_point;
  const u32 holds = run_hold_mark();
  const scope_rec *volatile outside =
      run.start_scope && run.start_scope->child != run.start_scope ? run.start_scope->child : nullptr;
  recovery_point = &here;
  if (sigsetjmp(here, 1)) {
    recovery_point = previous;
    if (processors > 1) collect_coprocessors(true);
    release_run_holds(holds);
    reach_innermost(&run, outside);
    unwind_scopes(&run);
    if (endprocess || PrintOut) {
      PrintOut = 0;
      return sp;
    }
    std::fputs("\nException processing:...", stdout);
    machine_run again{};
    again.work_base = work_base;
    return errorexit(&again);
  }
  // An interrupt that came after the last run's recovery began has no run
  // left to stop.
  pending_signal = 0;
  if (timing || performance || processor_performance) prevtime = tval = readclock();
  run.start_time = tval;
  space *result = runloop(&run);
  if (pending_signal) {
    // It came while the run's end was reported (the top of the stack
    // displayed): the run ends as when a print is interrupted.
    PrintOut = 1;
    take_pending_signal();
    PrintOut = 0;
  }
  recovery_point = previous;
  unwind_scopes(&run);
  return result;
}
