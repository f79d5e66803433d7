// ENASCII and DEASCII (numbers and characters), ENCAPSULATE and
// DECAPSULATE (short real vectors and hypercomplex scalars), GROUP.
#include <cmath>
#include <cstring>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "front/symtab.h"
#include "structural/structural.h"

namespace {

// Gives v items of its own, nested values included, so they can be rewritten.
element *own_items(space *v) {
  // Null tells the caller there are no items to rewrite. convert_chars then leaves the whole
  // record as it is, flags and depth included.
  if (!v->data_pointer) return nullptr;
  if (v->rank == 0) scalar_block_to_array(v);
  return private_items(v);
}

// A converted item that came back a scalar is stored as its one item. A
// record (a FUNCTION, an address) is no scalar: its blocks are not an
// item's, so it stays nested.
bool unnests(const space *sub) { return sub->rank == SCALAR && sub->data_pointer; }

// Rebuilds the kind flags, COMPLEXED and the depth from the items, since rewriting them leaves the
// old values stale. Call it last, after nested values have been settled themselves, because the
// depth here is built on theirs.
void settle(space *v) {
  const element *e = items(*v);
  u32 k = kindsof(e, v->elements);
  v->flags = (v->flags & ~(u32(KINDBITS_FILE) | u32(STRUCTURED) | u32(COMPLEXED))) | k;
  if (v->elements > 1) {
    u32 kinds = k & (u32(KINDBITS_FILE) | u32(STRUCTURED));
    // x & (x - 1) clears the lowest set bit, so anything left means at least two kinds are
    // present: bits 0110 give 0100, a single bit 0100 gives 0.
    if (kinds & (kinds - 1)) v->flags |= COMPLEXED;
  }
  v->depth = v->rank != 0 ? itemsdepth(e, v->elements) : e && v->elements ? i16(item_depth(e[0])) : 0;
}

// Works depth first: nested values are converted and settled by the recursive call before this
// level settles. The callback sees neither nested items nor files, and may leave an item
// unchanged.
template <class F>
void convert_chars(space *v, F &&item) {
  if ((v->flags & ISEMPTY) || v->rank < 0) return;
  element *e = own_items(v);
  if (!e) return;
  for (u32 i = 0; i < v->elements; ++i) {
    if (e[i].kind == SUBARRAY) {
      convert_chars(own_nested(&e[i]), item);
      continue;
    }
    if (e[i].kind == KIND_FILE) continue;  // keeps its name and stream
    unname_item(&e[i], v->rank == 0);
    // Done before the callback, so an item that the callback declines to convert loses its hidden
    // mark too.
    e[i].attributes &= u16(~ATTR_HIDDEN);
    item(e[i]);
  }
  settle(v);
  // Each level adds its own length: a vector of 3 items, one of them a nested vector of 4, counts
  // 4 and then 3.
  operations += v->elements;
}

element real_item(double x) {
  element e = intitem(0);
  e.kind = REAL;
  e.r = x;
  return e;
}

// Replaces v by a scalar holding e. The old blocks are released first, so e must not point into
// them; callers pass copied numbers or a freshly allocated octonion block, which the new scalar
// takes over.
void pack_scalar(space *v, element e) {
  dereferencepoint(v);
  space r{};
  r.rank = 0;
  r.flags = ISSCALAR | kindbit(e.kind);
  r.elements = 1;
  element *cell = newitems(1);
  *cell = e;
  r.data_pointer = cell;
  *v = r;
  operations += 1;
}

// A simple numeric vector becomes one scalar by its length: 2 items give COMPLEX, 3 or 4
// QUATERNION, 5 to 8 OCTONION. A purely nested value is handled item by item through recursion.
void encapsulate_value(space *v, space **spp, space *pc) {
  if ((v->flags & ISEMPTY) || v->rank < 0 || !v->data_pointer) return;
  const element *e = items(*v);
  if (!(v->flags & STRUCTURED)) {
    if (v->rank == 0) return;
    // The rank is tested before the kinds, so a character matrix raises 1004 while a character
    // vector is left unchanged.
    if (v->rank != 1) {
      exception(1004, spp, pc);
      return;
    }
    // Past this test the items are INTEGER or REAL, which the two-way conversion to double below
    // relies on.
    if (v->flags & (HASASCII | HASUNICODE | HASCOMPLEX | HASQUATERNION | HASOCTONION | HASFILE))
      return;
    u32 n = v->elements;
    if (n > 8) {
      exception(1002, spp, pc);
      return;
    }
    if (n == 1) {
      // 7.0 becomes the integer scalar 7, while 7.5 stays a one-item vector. The range test has to
      // precede the narrowing cast.
      if (e[0].kind == REAL && e[0].r == std::floor(e[0].r) && fits_i32(e[0].r))
        pack_scalar(v, intitem(i32(e[0].r)));
      return;
    }
    // The zeros pad short vectors: 3 4 5 becomes the quaternion with components 3 4 5 0.
    double c[8] = {};
    for (u32 k = 0; k < n; ++k) c[k] = e[k].kind == INTEGER ? double(e[k].i) : e[k].r;
    element r = intitem(0);
    if (n == 2) {
      r.kind = COMPLEX;
      std::memcpy(r.c, c, 2 * sizeof(double));
    } else if (n <= 4) {
      r.kind = QUATERNION;
      std::memcpy(r.q, c, 4 * sizeof(double));
    } else {
      r.kind = OCTONION;
      r.o = static_cast<double *>(newblock(8 * sizeof(double)));
      std::memcpy(r.o, c, 8 * sizeof(double));
    }
    pack_scalar(v, r);
    return;
  }
  // Items of another kind beside the nested ones make the value complexed,
  // whatever its flags say.
  bool only_nested = true;
  for (u32 k = 0; k < v->elements && only_nested; ++k) only_nested = e[k].kind == SUBARRAY;
  if ((v->flags & COMPLEXED) || !only_nested) {
    exception(1003, spp, pc);
    return;
  }
  element *cells = own_items(v);
  for (u32 k = 0; k < v->elements; ++k) {
    space *sub = own_nested(&cells[k]);
    encapsulate_value(sub, spp, pc);
    if (unnests(sub)) unnest_scalar(&cells[k]);
  }
  settle(v);
}

// A simple scalar becomes the vector of its components without trailing zeros. In any other value
// each item is treated this way and nested in place.
void decapsulate_value(space *v) {
  if ((v->flags & ISEMPTY) || v->rank < 0 || !v->data_pointer) return;
  element *e = items(*v);
  if (v->rank == 0 && !(v->flags & STRUCTURED)) {
    double c[8] = {};
    u32 n = 1;
    element only = e[0];
    switch (only.kind) {
      case INTEGER: break;
      case REAL: c[0] = only.r; break;
      case COMPLEX:
        std::memcpy(c, only.c, 2 * sizeof(double));
        n = c[1] != 0 ? 2 : 1;
        break;
      case QUATERNION:
      case OCTONION: {
        int nc = only.kind == QUATERNION ? 4 : 8;
        std::memcpy(c, only.kind == QUATERNION ? only.q : only.o, size_t(nc) * sizeof(double));
        // n ends one past the last nonzero component, so inner zeros are kept: 1 0 2 0 gives the
        // three items 1 0 2. All zeros leave n at 1, a single item 0.
        for (int k = 0; k < nc; ++k)
          if (c[k] != 0) n = u32(k + 1);
        break;
      }
      default: break;
    }
    element *cells = newitems(n);
    u32 flags = ISVECTOR | (n == 1 ? u32(ISONEELEMENT) : 0u);
    if (only.kind == INTEGER) {
      cells[0] = intitem(only.i);
      flags |= HASINTEGER;
    } else if (only.kind >= REAL && only.kind <= OCTONION) {
      for (u32 k = 0; k < n; ++k) cells[k] = real_item(c[k]);
      flags |= HASREAL;
    } else {
      cells[0] = take_scalar_item(v);
      flags |= kindbit(only.kind);
    }
    // Released only now: the octonion components and the item taken from v were still read from
    // these blocks above.
    dereferencepoint(v);
    space r{};
    r.rank = 1;
    r.flags = flags;
    r.shape_pointer = shape1(n);
    r.depth = 1;
    r.elements = n;
    r.last_index = n - 1;
    r.data_pointer = cells;
    *v = r;
    operations += n;
    return;
  }
  element *cells = own_items(v);
  for (u32 k = 0; k < v->elements; ++k) {
    if (cells[k].kind == SUBARRAY) {
      space *sub = own_nested(&cells[k]);
      decapsulate_value(sub);
      if (unnests(sub)) unnest_scalar(&cells[k]);
    } else {
      // A plain item goes through the scalar case as a temporary record, whose resulting vector is
      // then nested in the item's place.
      space scalar = item_to_scalar(cells[k]);
      decapsulate_value(&scalar);
      cells[k] = nest_value(&scalar);
    }
  }
  settle(v);
  if (v->elements >= 1) v->flags |= ISSTRUCTURE;
}

}  // namespace

void enascii(space **spp, space *pc, space *quads, int) {
  check_nesting(*spp, spp, pc);
  double ct = comparison_tolerance(quads);
  // The tolerance works upwards only: with ct 0.01, 65.005 becomes character 65, but 64.995 lies
  // 0.995 above its floor and stays a number.
  convert_chars(*spp, [ct](element &e) {
    double x;
    if (e.kind == INTEGER) x = e.i;
    else if (e.kind == REAL && e.r >= 0 && e.r <= 255 && e.r - std::floor(e.r) < ct) x = std::floor(e.r);
    else return;
    if (!(x >= 0 && x <= 255)) return;
    // Clears the whole item first, so no bytes of the number or old attributes remain beside the
    // character.
    std::memset(&e, 0, sizeof e);
    e.kind = ASCII;
    e.a = static_cast<unsigned char>(x);
  });
}

void deascii(space **spp, space *pc, space *, int) {
  check_nesting(*spp, spp, pc);
  convert_chars(*spp, [](element &e) {
    if (e.kind != ASCII) return;
    e = intitem(e.a);
  });
}

void encapsulate(space **spp, space *pc, space *, int) {
  check_nesting(*spp, spp, pc);
  encapsulate_value(*spp, spp, pc);
}

void decapsulate(space **spp, space *pc, space *, int) {
  check_nesting(*spp, spp, pc);
  decapsulate_value(*spp);
}

void group(space **spp, space *pc, space *, int) { structural_fail(994, spp, pc); }
