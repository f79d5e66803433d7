// Value-building helpers shared by the inline structural, selection and
// name instructions.
#include "core/instr_values.h"

#include <algorithm>
#include <cstring>

#include "core/refderef.h"

element *newshape(u32 rank, i64 fill) {
  // Rank 0 still gets a block of one element, so the allocation is never for zero elements; the
  // loop then leaves that element unfilled.
  element *s = static_cast<element *>(newblock_n(rank ? rank : 1, sizeof(element)));
  for (u32 k = 0; k < rank; ++k) {
    s[k].kind = INTEGER;
    s[k].representation = REPR_NUMBER;
    s[k].i = i32(fill);
  }
  return s;
}

void setelements(space &v, u32 n) {
  v.elements = n;
  v.first_index = 0;
  // Without the test, n = 0 would wrap to the largest u32. Zero and one items therefore both give
  // 0, and only `elements` tells them apart.
  v.last_index = n ? n - 1 : 0;
}

u32 shapeclass(i32 rank, u32 n) {
  u32 f = rank == 0 ? ISSCALAR : rank == 1 ? ISVECTOR : ISARRAY;
  if (n == 1) f |= ISONEELEMENT;
  if (n == 0) f |= ISEMPTY;
  return f;
}

namespace {

space scalar_of(i32 kind, u16 representation, u32 flag) {
  space v{};
  v.flags = ISSCALAR | flag;
  setelements(v, 1);
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = kind;
  e->representation = representation;
  v.data_pointer = e;
  return v;
}

}  // namespace

space intscalar(i32 value, u16 representation) {
  space v = scalar_of(INTEGER, representation, HASINTEGER);
  items(v)->i = value;
  return v;
}

space realscalar(double value, u16 representation) {
  space v = scalar_of(REAL, representation, HASREAL);
  items(v)->r = value;
  return v;
}

i16 itemsdepth(const element *e, u64 n) {
  i32 d = 1;
  // A null e skips the loop and gives depth 1, as n = 0 does.
  for (u64 i = 0; e && i < n; ++i) d = std::max(d, item_depth(e[i]));
  return i16(d);
}

i16 arraydepth(const space &v) {
  // An array whose stored depth is still 0, such as the one emptyvector makes, counts as 1.
  if (v.rank != 0 && !(v.flags & ISSCALAR)) return std::max<i16>(v.depth, 1);
  return itemsdepth(items(v), v.data_pointer ? 1 : 0);
}

void recomputekinds(space &v) {
  // Old kind marks must go first, since the loop only adds bits; the shape-class flags stay.
  u32 f = v.flags & ~u32(KINDBITS_FILE | MIXED | ISSTRUCTURE);
  element *e = items(v);
  for (u32 i = 0; e && i < v.elements; ++i) f |= kindbit(e[i].kind);
  // As a constant of the same items has them: nested items make the value
  // STRUCTURED and ISSTRUCTURE but no kind of COMPLEXED's count.
  if (f & STRUCTURED) f |= ISSTRUCTURE;
  v.flags = withcomplexed(f, v.elements);
  v.depth = itemsdepth(e, v.elements);
}

void selectedkinds(space &v) {
  if (selection_recomputes(v.flags)) recomputekinds(v);
}

void makescalar(space &v, const element &src) {
  // src may lie in a block that v holds, so the item is copied and held before release(v) gives
  // that block up.
  element *e = static_cast<element *>(newblock(sizeof(element)));
  *e = src;
  hold_as_scalar_item(e);
  release(v);
  v.rank = 0;
  v.flags = ISSCALAR | kindbit(e->kind);
  v.depth = i16(item_depth(*e));
  if (e->kind == SUBARRAY) v.flags |= ISSTRUCTURE;
  setelements(v, 1);
  v.data_pointer = e;
}

void release(space &v) {
  // This needs the old pointers, so it comes before the zeroing.
  dereferencepoint(&v);
  v = space{};
}
