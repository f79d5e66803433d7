// One run of a user function's body for EACH and MASK.
#include "structural/apply.h"

#include <cstring>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "structural/structural.h"

namespace {

// The scopes pushed for one run go again. A level of its own goes whole:
// calls in the body that pushed the same table again only counted it.
void pop_run_scope(scope_rec *scope, scope_rec *inner) {
  if (inner == scope) {
    popsymtabs(scope);
  } else {
    while (inner != scope && inner->parent) inner = popsymtabs(inner);
  }
}

}  // namespace

void apply_arm(apply_guard *guard, space *fn, element *cells) {
  guard->fn = fn;
  guard->cells = cells;
  guard->done = 0;
  guard->held[0] = guard->held[1] = space{};
  guard->shape_hold = nullptr;
  guard->outer = nullptr;
  guard->inner = nullptr;
  guard->restore = nullptr;
  guard->g = gathered{};
  guard->previous = recovery_point;
  recovery_point = &guard->here;
}

void apply_disarm(apply_guard *guard) { recovery_point = guard->previous; }

void apply_abandon(apply_guard *guard, int jumped) {
  recovery_point = guard->previous;
  // Nothing a worker may still write is released before it is collected.
  if (processors > 1) collect_coprocessors(true);
  if (scope_rec *inner = guard->inner) {
    // The runs the jump left pushed their levels above the body's (a call
    // inside it keeps its level until its caller's run ends): they go
    // first. None of them was there before the body ran.
    scope_rec *s = innermost_from(inner, nullptr);
    while (s != inner && s->parent) s = popsymtabs(s);
    pop_run_scope(guard->outer, inner);
  }
  letgo_written(guard->cells, guard->done);
  if (space *base = guard->restore) {
    // What the runs left above the operands goes, and the operands and the
    // function are put back as they were before the instruction.
    for (space *v = sp; v >= base; --v) {
      dereferencepoint(v);
      *v = space{};
    }
    base[0] = guard->held[0];
    base[1] = *guard->fn;
    sp = base + 1;
    guard->held[0] = space{};
  }
  for (space &v : guard->held)
    if (v.data_pointer || v.shape_pointer) dereferencepoint(&v);
  if (guard->shape_hold) dropref(guard->shape_hold);
  // The machine's copy of the function gives up its hold on the body, as
  // EACH and MASK do when they return.
  if (!guard->restore) dereferencepoint(guard->fn);
  error_jump(jumped);
}

space *apply_once(space *fn, scope_rec *scope, space *s, space *pc, space *quads, int run_depth,
                  u32 unit, apply_guard *guard) {
  space *body = static_cast<space *>(fn->data_pointer);
  u32 locals = locals_of(*fn);
  if (s + locals > stacktop || run_depth + 1 > MAXRUNDEPTH) {
    space *ref = s;
    structural_fail(806, &ref, pc);
  }
  // The call's rule, with no level of an earlier call to replace: what
  // is pushed here goes again when the run ends.
  call_push push = call_of(body, scope, nullptr);
  scope_rec *inner = scope;
  if (push.table) {
    inner = pushtable(scope, push.table);
    guard->outer = scope;
    guard->inner = inner;
  }

  space *frame_base = s, *work_base = s, *top = s;
  if (locals > 0) {
    s[locals] = s[0];
    space placeholder{};
    placeholder.rank = VARIABLE;
    for (u32 k = 0; k < locals; ++k) s[k] = placeholder;
    work_base = top = s + locals;
  }
  space *r = runbody(body, inner, frame_base, work_base, top, quads, run_depth + 1, unit);
  if (guard->inner) {
    guard->inner = nullptr;
    pop_run_scope(scope, inner);
  }

  gathered *g = &guard->g;
  element e;
  std::memset(&e, 0, sizeof e);
  if (r < s) {
    r = s;
    *r = emptyvec_value();
  }
  // Deeper results could not be walked again (released, printed, matched).
  if (r->rank >= 0 && r->depth >= MAXNESTING) {
    sp = r;
    structural_fail(994, &r, pc);
  }
  g->flags |= r->flags;
  // Arrays, empty results and records become nested items; a scalar that
  // holds a nested value gives a nested item as well.
  e = value_to_item(r);
  guard->cells[guard->done] = e;
  guard->done = guard->done + 1;
  sp = r;
  return r;
}

void apply_result(space *r, const space &operand, element *cells, const gathered &g) {
  u32 n = operand.elements;
  constexpr u32 CLASS = u32(SHAPEFLAGS) | u32(ISSTRUCTURE);
  constexpr u32 KINDS = u32(KINDBITS_FILE) | u32(COMPLEXED) | u32(STRUCTURED);
  u32 flags = operand.flags & ~(KINDS | u32(ISSTRUCTURE));
  flags |= g.flags & ~(CLASS | KINDS);
  flags |= kindsof(cells, n);
  // An enclosed scalar whose item comes back simple is a one-item array.
  if (operand.rank >= 1 && flags & ISSCALAR && !(flags & STRUCTURED))
    flags = (flags & ~u32(SHAPEFLAGS)) | (operand.rank == 1 ? ISVECTOR : ISARRAY) | ISONEELEMENT;
  if (flags & STRUCTURED) flags |= ISSTRUCTURE;
  flags = withcomplexed(flags, n);
  space v = operand;
  v.flags = flags;
  v.data_pointer = cells;
  v.depth = operand.rank == 0 ? i16(item_depth(cells[0])) : itemsdepth(cells, n);
  *r = v;
  sp = r;
}
