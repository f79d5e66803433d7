// Helpers shared by the structural functions.
#include "structural/structural.h"

#include <cstring>

#include "core/exception.h"
#include "core/instr_values.h"
#include "core/refderef.h"

// Builds small fresh values and checks items for the structural functions. The constructors stack:
// emptyvec_value takes its shape from shape1, which fills a newitems block through intitem.
// check_nesting passes a failed depth test to structural_fail, which does not return.
void structural_fail(int code, space **spp, space *pc) {
  exception(code, spp, pc);
  error_jump(-1);
}

element *newitems(u64 n) { return static_cast<element *>(newblock_n(n, sizeof(element))); }

element intitem(i32 v) {
  element e;
  std::memset(&e, 0, sizeof e);
  e.kind = INTEGER;
  e.representation = REPR_NUMBER;
  e.i = v;
  return e;
}

element *shape1(u32 n) {
  element *s = newitems(1);
  s[0] = intitem(i32(n));
  return s;
}

u32 kindsof(const element *cells, u32 n) {
  u32 k = 0;
  for (u32 i = 0; i < n; ++i) k |= kindbit(cells[i].kind);
  return k;
}

// The range tests run first, so NaN and huge values never reach the i64 cast; 2.5 truncates to 2
// and fails, while -0.0 passes.
bool fits_i32(double x) { return x >= -2147483647.0 && x <= 2147483647.0 && x == double(i64(x)); }

space emptyvec_value() {
  space v{};
  v.rank = 1;
  v.flags = ISEMPTY | ISVECTOR;
  v.shape_pointer = shape1(0);
  return v;
}


namespace {

bool within(const space *v, i32 levels) {
  // Tested before any item is read, which bounds the recursion: with levels 1 a flat value passes,
  // but one holding a SUBARRAY fails.
  if (levels <= 0) return false;
  const element *e = items(*v);
  // Without STRUCTURED the items are not scanned.
  if (!e || v->rank < 0 || !(v->flags & STRUCTURED)) return true;
  for (u32 k = 0; k < v->elements; ++k)
    if (e[k].kind == SUBARRAY && !within(e[k].sub, levels - 1)) return false;
  return true;
}

}  // namespace

void check_nesting(space *v, space **spp, space *pc) {
  if (!within(v, MAXNESTING)) structural_fail(994, spp, pc);
}
