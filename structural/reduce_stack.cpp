// The stack fold: the dyadic primitive itself combines each pair of a
// line on the data stack, in the two slots above the operand (slot +1 the
// accumulator, slot +2 the item that joins it). Nested lines thus fold by
// the primitive's own recursion.
#include <cstring>

#include "core/coprocessor.h"
#include "core/dispatch.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "structural/reduction.h"
#include "structural/structural.h"

namespace {

using dyadic_fn = void (*)(space **, space *, space *, int);

dyadic_fn primitive_of(u16 op) {
  switch (op) {
#define PRIM_D(o, name) \
  case o:               \
    return name;
    KALMET_DYADIC_PRIMITIVES(PRIM_D)
#undef PRIM_D
    default: return nullptr;
  }
}

// One stable record per function: a posted job keeps pointing at it.
space step_records[NINSTRUCTIONS];

space *step_record(space *pc, u16 f) {
  space &r = step_records[f];
  r = *pc;
  opcode_of(r) = f;
  r.operand = 0;
  return &r;
}

// An item as a value of its own: a nested one as its space, with one more
// reference on it; a simple one as a scalar with its own holds.
space pushed(const element &e) { return item_to_value(e); }

void combine(space *base, space *rec, space *quads, dyadic_fn prim) {
  space *acc = base + 1, *item = base + 2;
  if ((acc->flags | item->flags) & ISEMPTY) {
    if (item->flags & ISEMPTY) {
      dereferencepoint(item);
    } else {
      dereferencepoint(acc);
      *acc = *item;
    }
    *item = space{};
    return;
  }
  space *local = item;
  prim(&local, rec, quads, 0);
  // Flags the workers merge land in the accumulator before it is read.
  wait_for_coprocessors();
  if (from_coprocessor) from_coprocessor[0].flops = 0;
  *item = space{};
}

// The accumulator becomes result item j.
element result_item(space *acc) { return value_to_item(acc); }

}  // namespace

u32 fold_stack(const fold_lines &f, space *base, space *pc, space *quads, bool left_to_right) {
  dyadic_fn prim = primitive_of(f.function);
  space *rec = step_record(pc, f.function);
  u32 merged = 0;
  // A failing step leaves these two slots to the frame's clean-up: they
  // hold only what the fold has pushed and not yet handed on.
  base[1] = space{};
  base[2] = space{};
  for (u32 n = 0; n < f.N; ++n) {
    u32 j = left_to_right ? n : f.N - 1 - n;
    if (left_to_right) {
      base[1] = pushed(f.in[f.at(j, 0)]);
      for (u32 k = 1; k < f.L; ++k) {
        base[2] = pushed(f.in[f.at(j, k)]);
        combine(base, rec, quads, prim);
      }
    } else {
      base[1] = pushed(f.in[f.at(j, f.L - 1)]);
      for (u32 k = f.L - 1; k-- > 0;) {
        base[2] = base[1];
        base[1] = space{};
        base[1] = pushed(f.in[f.at(j, k)]);
        combine(base, rec, quads, prim);
      }
    }
    merged |= base[1].flags & ~(u32(SHAPEFLAGS) | u32(ISSTRUCTURE));
    f.out[j] = result_item(base + 1);
  }
  // Every step's job is collected: the copy keeps no pointer of the code.
  *rec = space{};
  return merged;
}

void fold_stack_abandon(element *out, u32 N) {
  letgo_written(out, N);
  // A failed step's jobs are collected before this: its record goes too.
  std::memset(static_cast<void *>(step_records), 0, sizeof step_records);
}
