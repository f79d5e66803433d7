// The frame REDUCE and REDUCELASTAXIS share: checks, routing, the new
// shape, and the common exit. The operand keeps its record until the
// result is complete, so an error during a fold leaves it as it was.
#include <csetjmp>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "structural/reduction.h"
#include "structural/structural.h"

namespace {

enum path { PATH_NONE, PATH_INLINE, PATH_MIXED, PATH_STACK };

struct route {
  bool refuses_characters;
  bool left_to_right;
  path how;
};

route route_of(u16 f, u32 flags) {
  switch (f) {
    case OP_ADD:
      // A file is no kind the folds know: ADD itself refuses it.
      return {true, true, (flags & (STRUCTURED | HASFILE)) ? PATH_STACK : (flags & COMPLEXED) ? PATH_MIXED : PATH_INLINE};
    case OP_SUBTRACT:
    case OP_MULTIPLY:
    case OP_DIVIDE:
      return {true, false, (flags & BYITEM) ? PATH_STACK : PATH_INLINE};
    case OP_RESIDUE:
    case OP_POWER:
    case OP_LOGARITHM:
    case OP_CIRCULAR:
    case OP_BINOMIAL:
      return {true, false, PATH_STACK};
    case OP_MINIMUM:
    case OP_MAXIMUM:
      return {false, false, PATH_STACK};
    case OP_AND:
    case OP_OR:
    case OP_STRONGAND:
    case OP_STRONGOR:
    case OP_STRONGNAND:
    case OP_STRONGNOR:
      return {true, true, PATH_STACK};
    case OP_GREATER:
      return {false, true, PATH_STACK};
    case OP_IDENTICAL:
    case OP_NOTIDENTICAL:
    case OP_LESS:
    case OP_NOTGREATER:
    case OP_EQUIVALENT:
    case OP_NOTLESS:
    case OP_NOTEQUIVALENT:
      return {false, false, PATH_STACK};
    default:
      return {false, false, PATH_NONE};
  }
}

// Items in polar form: the dyadic primitives convert them to components,
// the inline loops would add magnitudes and angles.
bool holds_polar(const space &v) {
  if (!(v.flags & (HASCOMPLEX | HASQUATERNION | HASOCTONION))) return false;
  const element *e = items(v);
  for (u32 k = 0; k < v.elements; ++k)
    if (e[k].kind >= COMPLEX && e[k].kind <= OCTONION && e[k].representation == REPR_POLAR)
      return true;
  return false;
}

u32 shape_bits(i32 rank, u32 n) {
  if (rank == 0) return ISSCALAR;
  return (rank == 1 ? u32(ISVECTOR) : u32(ISARRAY)) | (n == 1 ? u32(ISONEELEMENT) : 0u);
}

// State a failing stack fold leaves for its clean-up.
struct fold_state {
  element *out;
  element *shape;
  u32 N;
  space *base;  // the fold's two slots lie above it
};
fold_state failing{};

}  // namespace

void reduction(space **spp, space *pc, space *quads, bool lastaxis) {
  space *top = *spp;
  if (!top->data_pointer || top->elements == 0) return;
  if (top->flags & ISADDRESS) structural_fail(145, spp, pc);
  if (top->rank <= 0) return;  // a scalar, or a record with no axes

  u16 f = pc->operand;
  route r = route_of(f, top->flags);
  if (r.how == PATH_NONE) structural_fail(79, spp, pc);
  if (r.refuses_characters && (top->flags & (HASASCII | HASUNICODE))) structural_fail(75, spp, pc);
  if (r.how != PATH_STACK && holds_polar(*top)) r.how = PATH_STACK;
  if (r.how == PATH_STACK && top + 2 > stacktop) structural_fail(806, spp, pc);

  const element *oldshape = shape(*top);
  i32 rank = top->rank;
  u32 L = u32(oldshape[lastaxis ? rank - 1 : 0].i);
  u32 N = top->elements / L;
  i32 newrank = rank - 1;
  element *newshape = nullptr;
  if (newrank > 0) {
    newshape = newitems(u64(newrank));
    for (i32 a = 0; a < newrank; ++a) newshape[a] = oldshape[lastaxis ? a : a + 1];
  }
  if (from_coprocessor) from_coprocessor[0].flops = 0;
  operations += u64(N) * L;
  element *out = newitems(N);

  fold_lines lines{items(*top), out, L, N, lastaxis, f};
  u32 flags = top->flags & ~(u32(SHAPEFLAGS) | u32(ISSTRUCTURE));
  u32 merged = 0;
  int code = 0;
  switch (r.how) {
    case PATH_INLINE: code = fold_inline(lines); break;
    case PATH_MIXED: code = fold_mixed_sum(lines); break;
    default: {
      // A step's error jumps out of the fold: release what the fold made,
      // then go on to the top-level recovery point.
      sigjmp_buf here;
      sigjmp_buf *const previous = recovery_point;
      failing = {out, newshape, N, top};
      recovery_point = &here;
      int jumped = sigsetjmp(here, 1);
      if (jumped) {
        recovery_point = previous;
        if (processors > 1) collect_coprocessors(true);
        for (int k = 1; k <= 2; ++k) {
          dereferencepoint(failing.base + k);
          failing.base[k] = space{};
        }
        fold_stack_abandon(failing.out, failing.N);
        if (failing.shape) dropref(failing.shape);
        failing = {};
        error_jump(jumped);
      }
      merged = fold_stack(lines, top, pc, quads, r.left_to_right);
      recovery_point = previous;
      failing = {};
      break;
    }
  }
  if (code) {
    fold_stack_abandon(out, N);
    if (newshape) dropref(newshape);
    structural_fail(code, spp, pc);
  }

  // Common exit: the kind bits describe the items made, exactly.
  flags &= ~(u32(KINDBITS_FILE) | u32(COMPLEXED) | u32(STRUCTURED));
  flags |= kindsof(out, N) | (merged & ISPROBABLE);
  if (flags & STRUCTURED) flags |= ISSTRUCTURE;
  flags = withcomplexed(flags, N) | shape_bits(newrank, N);
  replace_items(top, out);
  dropref(top->shape_pointer);
  top->shape_pointer = newshape;
  top->rank = newrank;
  top->flags = flags;
  top->elements = N;
  top->last_index = N - 1;
  top->depth = newrank == 0 ? 0 : flags & STRUCTURED ? itemsdepth(out, N) : 1;
}
