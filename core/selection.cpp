// Inline selection and reordering instructions: FIRST, REST, REVERSE,
// MIRROR, TRANSPOSE, COMPRESS, COMPRESSLASTAXIS, REPLICATE and DEAL.
#include <algorithm>
#include <cmath>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/math.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "front/symtab.h"

namespace {

constexpr u16 FIRST_ITEM = 93;     // FIRSTONE, FIRSTELEMENT
constexpr u16 REDUCING_REST = 196;  // RREST, REDUCINGREST

bool has_bad_item(const space &v) { return items(v) && !items_known(items(v), v.elements); }

// The first item of an empty value: a blank for text, else 0.
space emptyfirst(const space &v) {
  if (!(v.flags & HASASCII)) return intscalar(0, REPR_NUMBER);
  space r = intscalar(0, REPR_NUMBER);
  element *e = items(r);
  e->kind = ASCII;
  e->representation = REPR_TEXT;
  e->a = ' ';
  r.flags = ISSCALAR | HASASCII;
  return r;
}

// The value v as the scalar of its first item.
int firstscalar(machine_run *run, space &v) {
  if (!v.data_pointer || v.elements == 0) {
    space r = emptyfirst(v);
    release(v);
    v = r;
    return STEP_NEXT;
  }
  const element &e = items(v)[0];
  if (!item_known(e.kind)) return machine_error(run, 994);
  makescalar(v, e);
  return STEP_NEXT;
}

// A new block of n items copied (with their own references) from cells at
// pick(0) .. pick(n - 1).
template <class Pick>
element *gather(const element *cells, u32 flags, u64 n, Pick pick) {
  if (!n) return nullptr;
  element *out = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u64 i = 0; i < n; ++i) copyitems(out + i, cells + pick(i), 1, flags);
  return out;
}

// Rewrites v with new items (its old items and data block released).
void replaceitems(space &v, element *cells, u32 n) {
  replace_items(&v, cells);
  setelements(v, n);
}

// A shape block of the shape of v, private to v.
element *ownshape(space &v) {
  element *sh = shape(v);
  if (refcount(sh) == 1) return sh;
  element *copy = newshape(u32(v.rank), 0);
  for (i32 k = 0; k < v.rank; ++k) copy[k].i = sh[k].i;
  dropref(sh);
  v.shape_pointer = copy;
  return copy;
}

void setshapeclass(space &v) {
  v.flags = (v.flags & ~u32(SHAPEFLAGS)) | shapeclass(v.rank, v.elements);
}

// REST's empty result: same rank (or 1), every axis 0, no items.
void restempty(space &v, u16 operand) {
  i32 rank = v.rank <= 0 || operand == REDUCING_REST ? 1 : v.rank;
  u32 keep = v.flags & (COMPLEXED | STRUCTURED | HASASCII);
  u32 f = v.flags & ~u32(KINDBITS_FILE | SHAPEFLAGS | ISSTRUCTURE | MIXED);
  release(v);
  v.rank = rank;
  v.shape_pointer = newshape(u32(rank), 0);
  v.flags = f | keep | shapeclass(rank, 0);
}

// Draws for DEAL, kept in an open-addressed set of the values drawn.
struct drawnset {
  u32 *slots;
  u64 mask;
};

bool insert(drawnset &s, u32 value) {
  u64 h = (u64(value) * 0x9E3779B97F4A7C15ull) >> 20;
  for (;; ++h) {
    u32 &slot = s.slots[h & s.mask];
    if (slot == value + 1) return false;
    if (!slot) {
      slot = value + 1;
      return true;
    }
  }
}

// A DEAL operand's item as a count: 0, or the error code.
int dealcount(const element *e, double ct, i64 *out) {
  if (e->kind == INTEGER) {
    if (e->i < 0) return 42;
    *out = e->i;
    return 0;
  }
  if (e->kind != REAL) return 144;
  double x = e->r;
  if (!(x >= 0) || x > 2147483647.0) return 42;
  if (std::floor(x) == std::ceil(x - ct))
    *out = i64(std::floor(x));
  else if (std::ceil(x) == std::floor(x + ct))
    *out = i64(std::ceil(x));
  else
    return 42;
  return 0;
}

}  // namespace

int op_FIRST(machine_run *run, space *pc) {
  space &v = *sp;
  if (v.rank <= 0) return STEP_NEXT;
  if (pc->operand == FIRST_ITEM) {
    element *e = items(v);
    if ((v.flags & STRUCTURED) && e && v.elements && e->kind == SUBARRAY) {
      space inner = item_to_value(*e);
      release(v);
      v = inner;
      return STEP_NEXT;
    }
    return firstscalar(run, v);
  }
  if (v.rank == 1 || !v.data_pointer || v.elements == 0) return firstscalar(run, v);
  u32 last = u32(axis(v, u32(v.rank - 1)));
  u32 cell = last ? v.elements / last : 0;
  if (has_bad_item(v)) return machine_error(run, 994);
  element *cells = gather(items(v), v.flags, cell, [](u64 i) { return i; });
  replaceitems(v, cells, cell);
  ownshape(v);
  v.rank -= 1;
  v.depth = 1;
  selectedkinds(v);
  setshapeclass(v);
  return STEP_NEXT;
}

int op_REST(machine_run *run, space *pc) {
  space &v = *sp;
  u16 operand = pc->operand;
  if (v.rank <= 0 || !v.data_pointer || v.elements <= 1) {
    restempty(v, operand);
    return STEP_NEXT;
  }
  if (has_bad_item(v)) return machine_error(run, 994);
  u32 n = v.elements;
  u32 last = u32(axis(v, u32(v.rank - 1)));
  if (last <= 1) {
    restempty(v, operand);
    return STEP_NEXT;
  }
  u32 cell = n / last;
  if (operand == REDUCING_REST && v.rank == 1 && last == 2) {
    // The last axis goes: the scalar of the last item.
    makescalar(v, items(v)[1]);
    operations += 1;
    return STEP_NEXT;
  }
  u32 kept = n - cell;
  element *cells = gather(items(v), v.flags, kept, [cell](u64 i) { return i + cell; });
  replaceitems(v, cells, kept);
  element *sh = ownshape(v);
  sh[v.rank - 1].i = i32(last - 1);
  if (operand == REDUCING_REST && last - 1 == 1) v.rank -= 1;
  selectedkinds(v);
  setshapeclass(v);
  operations += kept;
  return STEP_NEXT;
}

int op_REVERSE(machine_run *run, space *) {
  space &v = *sp;
  element *e = items(v);
  if (!e || v.rank < 0) return STEP_NEXT;
  u32 n = v.elements;
  if (has_bad_item(v)) return machine_error(run, 994);
  if (refcount(e) == 1) {
    std::reverse(e, e + n);
  } else if (n > 1) {
    element *cells = gather(e, v.flags, n, [n](u64 i) { return n - 1 - i; });
    replaceitems(v, cells, n);
  }
  operations += n;
  return STEP_NEXT;
}

int op_MIRROR(machine_run *run, space *pc) { return op_REVERSE(run, pc); }

int op_TRANSPOSE(machine_run *run, space *) {
  space &v = *sp;
  if (!v.data_pointer) return STEP_NEXT;
  if (v.flags & ISADDRESS) return machine_error(run, 159);
  if (v.rank <= 1) return STEP_NEXT;
  if (v.rank > 8) return machine_error(run, 970);
  u32 r = u32(v.rank), n = v.elements;
  u64 dim[8], stride[8], index[8] = {};
  u64 s = 1;
  for (u32 k = 0; k < r; ++k) {
    dim[k] = u64(axis(v, k));
    stride[k] = s;
    s *= dim[k];
  }
  // Result axis k is operand axis r-1-k.
  element *out = n ? static_cast<element *>(newblock_n(n, sizeof(element))) : nullptr;
  element *in = items(v);
  u64 at = 0;
  for (u32 i = 0; i < n; ++i) {
    copyitems(out + i, in + at, 1, v.flags);
    for (u32 k = 0; k < r; ++k) {
      u32 from = r - 1 - k;
      if (++index[k] < dim[from]) {
        at += stride[from];
        break;
      }
      at -= stride[from] * (dim[from] - 1);
      index[k] = 0;
    }
  }
  element *sh = newshape(r, 0);
  for (u32 k = 0; k < r; ++k) sh[k].i = i32(dim[r - 1 - k]);
  replaceitems(v, out, n);
  dropref(v.shape_pointer);
  v.shape_pointer = sh;
  operations += n;
  return STEP_NEXT;
}

namespace {

int compress(machine_run *run, bool lastaxis) {
  space &v = sp[-1], &s = sp[0];
  operations += v.elements;
  // An empty selector has no items to read: it is a vector like any other.
  if ((s.flags & (KINDBITS_FILE | MIXED)) != HASINTEGER || (!s.data_pointer && s.elements))
    return machine_error(run, 4);
  const element *sel = items(s);
  if (s.elements == 1) {
    if (sel->i > 0) {
      release(s);
    } else {
      release(s);
      release(v);
      v = emptyvector();
    }
    --sp;
    return STEP_NEXT;
  }
  if (s.rank != 1) return machine_error(run, 4);
  if (v.rank < 1) return machine_error(run, 31);
  u32 ax = lastaxis ? u32(v.rank - 1) : 0;
  u64 len = u64(axis(v, ax));
  if (s.elements != len) return machine_error(run, 31);
  u64 kept_along = 0;
  for (u64 j = 0; j < len; ++j) kept_along += sel[j].i > 0;
  u32 n = v.elements;
  u64 cell = len ? n / len : 0;  // items per index of the selected axis
  u64 m = kept_along * cell;
  element *out = m ? static_cast<element *>(newblock_n(m, sizeof(element))) : nullptr;
  const element *in = items(v);
  u64 w = 0;
  if (lastaxis) {
    for (u64 j = 0; j < len; ++j)
      if (sel[j].i > 0) {
        copyitems(out + w, in + j * cell, cell, v.flags);
        w += cell;
      }
  } else {
    for (u32 i = 0; i < n; ++i)
      if (sel[i % len].i > 0) copyitems(out + w++, in + i, 1, v.flags);
  }
  replaceitems(v, out, u32(m));
  ownshape(v)[ax].i = i32(kept_along);
  // The items left out may have been the only nested, file or other-kind ones.
  selectedkinds(v);
  setshapeclass(v);
  release(s);
  --sp;
  return STEP_NEXT;
}

}  // namespace

int op_COMPRESS(machine_run *run, space *) { return compress(run, false); }
int op_COMPRESSLASTAXIS(machine_run *run, space *) { return compress(run, true); }

int op_REPLICATE(machine_run *run, space *pc) {
  space &v = sp[-1], &c = sp[0];
  const element *e = items(c);
  bool countform = (c.flags & SINGLEITEM) || (c.flags & (KINDBITS | MIXED)) == HASINTEGER;
  if (!countform || !e) return machine_error(run, 994);
  i64 k;
  if (e->kind == INTEGER)
    k = e->i;
  else if (e->kind == REAL && std::floor(e->r) == e->r && std::fabs(e->r) < 2147483648.0)
    k = i64(e->r);
  else
    return machine_error(run, 994);
  if (k < 0) return machine_error(run, 994);
  if (k == 0) {
    release(c);
    release(v);
    v = emptyvector();
    v.depth = 1;
    --sp;
    return STEP_NEXT;
  }
  if (k == 1) {
    release(c);
    --sp;
    return STEP_NEXT;
  }
  u64 total = u64(k) * v.elements;
  if (total > 2147483647u) exceptionjump(27);
  // The count becomes the shape argument of reshape.
  i32 rank = c.rank + 1;
  release(c);
  c.rank = rank;
  c.flags = (rank == 1 ? ISVECTOR : ISARRAY) | ISONEELEMENT | HASINTEGER;
  c.depth = 1;
  c.shape_pointer = newshape(u32(rank), 1);
  setelements(c, 1);
  space n = intscalar(i32(total), REPR_NUMBER);
  c.data_pointer = n.data_pointer;
  if (reshape(&v, &c, pc)) return STEP_ERROR;
  // reshape took the count's item block; its shape block is ours.
  dropref(c.shape_pointer);
  --sp;
  operations += total;
  return STEP_NEXT;
}

int op_DEAL(machine_run *run, space *) {
  std::swap(sp[-1], sp[0]);
  space &y = sp[-1], &x = sp[0];
  if (!(x.flags & SINGLEITEM) || !(y.flags & SINGLEITEM)) return machine_error(run, 42);
  double ct = comparison_tolerance(run->quads);
  i64 X, Y;
  const element *xe = items(x), *ye = items(y);
  if (!xe || !ye) return machine_error(run, 42);
  // Counts that are not both non-negative integers go by X's kind, and an
  // integer X has no other form to be read in. A real Y after an integer X
  // is still read as a real.
  if (xe->kind == INTEGER && (xe->i < 0 || (ye->kind == INTEGER && ye->i < 0) ||
                              (ye->kind != INTEGER && ye->kind != REAL)))
    return machine_error(run, 144);
  if (int code = dealcount(xe, ct, &X)) return machine_error(run, code);
  if (int code = dealcount(ye, ct, &Y)) return machine_error(run, code == 144 ? 42 : code);
  if (Y > X) return machine_error(run, 43);
  i64 io = index_origin(run->quads);
  double divisor = 2147483647.0 + double(io);
  // The draws must be able to give Y distinct values, or the loop below
  // would never end.
  if (divisor <= 0) return machine_error(run, 42);
  double lo = std::trunc(double(X) / divisor), hi = std::trunc(double(X) * 2147483646.0 / divisor);
  double reachable = double(X) < divisor ? hi - lo + 1 : 2147483646.0;
  if (Y > 0 && reachable < double(Y)) return machine_error(run, 42);
  release(x);
  release(y);
  y.rank = 1;
  y.depth = 1;
  y.shape_pointer = newshape(1, Y);
  setelements(y, u32(Y));
  y.flags = shapeclass(1, u32(Y)) | ISPROBABLE | (Y ? u32(HASINTEGER) : 0u);
  --sp;
  if (Y == 0) return STEP_NEXT;
  element *out = static_cast<element *>(newblock_n(u64(Y), sizeof(element)));
  u64 cap = 1;
  while (cap < u64(Y) * 2) cap <<= 1;
  drawnset seen{static_cast<u32 *>(newblock_n(cap, sizeof(u32))), cap - 1};
  for (i64 i = 0; i < Y;) {
    double r = double(static_cast<u32>(PRNGS(&prngs_seed)));
    double d = std::trunc(double(X) * r / divisor);
    if (!insert(seen, u32(i64(d) & 0xFFFFFFFF))) continue;
    out[i].kind = INTEGER;
    out[i].representation = REPR_NUMBER;
    out[i].i = i32(i64(d) + io);
    ++i;
  }
  dropref(seen.slots);
  y.data_pointer = out;
  operations += u64(Y);
  return STEP_NEXT;
}
