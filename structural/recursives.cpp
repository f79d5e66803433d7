// ENLIST's leaf count and copy, MATCH's score and the exact match.
#include <cmath>
#include <cstring>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/instr_values.h"
#include "core/globals.h"
#include "core/primitives.h"
#include "core/refderef.h"

namespace {

// Doubles match when equal, or both NaN, whichever side each one is on.
bool same(double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); }

bool same_items(const element &a, const element &b, bool count_flops) {
  int n = 0;
  const double *x = nullptr, *y = nullptr;
  switch (a.kind) {
    case ASCII: return a.a == b.a;
    case UNICODE: return a.u == b.u;
    case INTEGER: return a.i == b.i;
    case REAL:
      if (count_flops && from_coprocessor) from_coprocessor[0].flops += 1;
      return same(a.r, b.r);
    case COMPLEX: n = 2; x = a.c; y = b.c; break;
    case QUATERNION: n = 4; x = a.q; y = b.q; break;
    case OCTONION: n = 8; x = a.o; y = b.o; break;
    default: return false;
  }
  for (int c = 0; c < n; ++c)
    if (!same(x[c], y[c])) return false;
  return true;
}

bool plain_kind(i32 k) { return k >= ASCII && k <= OCTONION; }

// Records gathered as items (addresses, FUNCTION values) have no items:
// one is the same as another that names the same binding by the same name.
bool same_record(const element &a, const element &b) {
  const space *x = a.sub, *y = b.sub;
  if (x == y) return true;
  return x && y && x->rank == y->rank && x->shape_pointer == y->shape_pointer &&
         x->data_pointer == y->data_pointer;
}

// The walks recurse once per level of nesting; deeper values are refused
// before the stack runs out (nothing has been changed or allocated yet).
void bound(int level) {
  if (level > MAXNESTING) exceptionjump(994);
}

// Leaf counts are summed wide: shared nested blocks can make far more
// leaves than a count of 32 bits holds.
u64 leaves_of(space *acc, space *v, u64 n, int level) {
  const element *e = items(*v);
  if (!e) return n;
  for (u32 k = 0; k < v->elements; ++k) {
    // A record gathered as an item (a name, an address, a function) has
    // no items: it stays one leaf.
    space *sub = nested_array(e[k]);
    if (!sub) continue;
    bound(level);
    acc->flags |= sub->flags;
    // Descends as enlist2 does, item by item, whatever the flags say.
    u64 leaves = sub->data_pointer ? leaves_of(acc, sub, sub->elements, level + 1) : 0;
    n = n + leaves - 1;
    if (n > 2147483647u) exceptionjump(27);
  }
  return n;
}

}  // namespace

u32 enlist1(space *acc, space *v, u32 n) { return u32(leaves_of(acc, v, n, 0)); }

element *enlist2(element *out, element *cells, u32 n) {
  if (!cells) return out;
  for (u32 k = 0; k < n; ++k) {
    if (space *sub = nested_array(cells[k])) {
      out = enlist2(out, items(*sub), sub->data_pointer ? sub->elements : 0);
    } else {
      *out++ = cells[k];
    }
  }
  return out;
}

namespace {

u64 match_at(space *left, space *right, int level) {
  bound(level);
  if (from_coprocessor) from_coprocessor[0].flops = 1;
  u32 nl = left->data_pointer ? left->elements : 0, nr = right->data_pointer ? right->elements : 0;
  u64 m = 2 * u64(nl > nr ? nl : nr), s = 0;
  if (!nl || !nr) return m;
  const element *a = items(*left), *b = items(*right);
  u32 common = nl < nr ? nl : nr;
  for (u32 k = 0; k < common; ++k) {
    // A record gathered as an item is a leaf: it has no items to match.
    space *la = nested_array(a[k]), *lb = nested_array(b[k]);
    if (la && lb) {
      u64 sub = match_at(la, lb, level + 1);
      s += sub >> 32;
      m += (sub & 0xFFFFFFFFu) - 2;
    } else if (lb) {
      m += 2 * u64(lb->elements);
    } else if (la) {
      m += 2 * u64(la->elements);
    } else if (a[k].kind == b[k].kind) {
      s += 1;
      if (a[k].kind == SUBARRAY ? same_record(a[k], b[k]) : same_items(a[k], b[k], true)) s += 1;
    }
  }
  return (s << 32) | (m & 0xFFFFFFFFu);
}

int exact_at(space *left, space *right, int level);

}  // namespace

u64 match(space *left, space *right) { return match_at(left, right, 0); }

// Counts, depths, ranks and axis lengths of two values are the same.
bool same_frame(const space *l, const space *r) {
  if (l->elements != r->elements || l->depth != r->depth || l->rank != r->rank) return false;
  if (l->rank > 0) {
    const element *a = shape(*l), *b = shape(*r);
    if (!a || !b) return a == b;
    for (i32 k = 0; k < l->rank; ++k)
      if (a[k].i != b[k].i) return false;
  }
  return true;
}

int exactmatch(space *left, space *right) { return exact_at(left, right, 0); }

namespace {

int exact_at(space *left, space *right, int level) {
  bound(level);
  if (from_coprocessor) from_coprocessor[0].flops = 0;
  u32 nl = left->data_pointer ? left->elements : 0, nr = right->data_pointer ? right->elements : 0;
  if (nl != nr) return 0;
  const element *a = items(*left), *b = items(*right);
  for (u32 k = 0; k < nl; ++k) {
    if (a[k].kind == SUBARRAY) {
      space *la = nested_array(a[k]), *lb = nested_array(b[k]);
      if (!la || !lb) {
        if (la || lb || b[k].kind != SUBARRAY || !same_record(a[k], b[k])) return 0;
        continue;
      }
      if (!same_frame(la, lb) || !exact_at(la, lb, level + 1)) return 0;
      continue;
    }
    if (a[k].kind != b[k].kind || !plain_kind(a[k].kind) || !same_items(a[k], b[k], true)) return 0;
  }
  return 1;
}

}  // namespace
