// One run of a user function's body for EACH and MASK.
#include "structural/apply.h"

#include <cstring>

#include "core/exception.h"
#include "core/globals.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "structural/structural.h"

space *apply_once(space *fn, scope_rec *scope, space *s, space *pc, space *quads, int run_depth,
                  u32 unit, element *out, gathered *g) {
  space *body = static_cast<space *>(fn->data_pointer);
  u32 locals = locals_of(*fn);
  if (s + locals > stacktop || run_depth + 1 > MAXRUNDEPTH) {
    space *ref = s;
    structural_fail(806, &ref, pc);
  }
  scope_rec *defined = fn->elements >= 1 ? body[fn->elements - 1].scope : nullptr;
  scope_rec *inner = scope;
  if (defined && defined->table) inner = pushtable(scope, defined->table);

  space *frame_base = s, *work_base = s, *top = s;
  if (locals > 0) {
    s[locals] = s[0];
    space placeholder{};
    placeholder.rank = VARIABLE;
    for (u32 k = 0; k < locals; ++k) s[k] = placeholder;
    work_base = top = s + locals;
  }
  space *r = runbody(body, inner, frame_base, work_base, top, quads, run_depth + 1, unit);

  // The scopes pushed for this run go again.
  if (inner == scope && defined && defined->table) {
    popsymtabs(scope);
  } else {
    for (int k = 0; k < 2 && inner != scope; ++k) inner = popsymtabs(inner);
  }

  element e;
  std::memset(&e, 0, sizeof e);
  if (r < s) {
    r = s;
    *r = emptyvec_value();
  }
  g->flags |= r->flags;
  if (r->rank == 0 && r->data_pointer) {
    e = take_scalar_item(r);
  } else {
    // Arrays, empty results and records become nested items.
    e.kind = SUBARRAY;
    e.representation = REPR_NUMBER;
    space *held = static_cast<space *>(newblock(sizeof(space)));
    *held = *r;
    e.sub = held;
    g->nested = true;
    if (held->depth > g->depth) g->depth = held->depth;
  }
  *r = space{};
  *out = e;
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
  if (flags & STRUCTURED) flags |= ISSTRUCTURE;
  flags = withcomplexed(flags, n);
  space v = operand;
  v.flags = flags;
  v.data_pointer = cells;
  v.depth = g.nested ? i16(g.depth + 1) : operand.rank == 0 ? 0 : 1;
  *r = v;
  sp = r;
}
