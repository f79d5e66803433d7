// RESHAPE: a value takes the axis lengths of a shape vector, its items
// repeated from the start or cut off. Errors are reported and returned
// (1), not jumped: the machine and the scanner decide what follows. Out of
// storage (27) is the exception: it abandons the chunk, as every 27 does.
#include <cmath>
#include <cstring>

#include "core/exception.h"
#include "core/instr_values.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "structural/structural.h"

namespace {

int refuse(int code, space *data, space *pc) {
  space *ref = data;
  exception(code, &ref, pc);
  return 1;
}

bool whole(double x) { return x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x); }

// Shape items that are whole numbers in another form become integers.
int convert_shape(space *shape, space *data, space *pc) {
  element *cells = items(*shape);
  if (refcount(cells) != 1) {
    if (shape->rank == 0) scalar_block_to_array(shape);
    cells = private_items(shape);
  }
  for (u32 k = 0; k < shape->elements; ++k) {
    element &e = cells[k];
    double re;
    bool zero_imag;
    switch (e.kind) {
      case ASCII: return refuse(1102, data, pc);
      case REAL: re = e.r; zero_imag = !std::isnan(e.r); break;
      case COMPLEX: re = e.c[0]; zero_imag = e.c[1] == 0; break;
      case QUATERNION: re = e.q[0]; zero_imag = e.q[1] + e.q[2] + e.q[3] == 0; break;
      case OCTONION: {
        re = e.o[0];
        double s = 0;
        for (int c = 1; c < 8; ++c) s += e.o[c];
        zero_imag = s == 0;
        break;
      }
      default: continue;
    }
    if (!zero_imag || !whole(re)) continue;
    // A plain integer holds nothing, and no name that an array counts.
    letgo_overwritten(&e, false);
    e.kind = INTEGER;
    e.i = i32(re);
  }
  return 0;
}

}  // namespace

int reshape(space *data, space *shape, space *pc) {
  // A record (a FUNCTION value, an address, a name) holds no axis lengths.
  if (shape->rank < 0) return refuse(113, data, pc);
  if (shape->rank > 1) return refuse(10, data, pc);
  if (shape->flags & ISEMPTY) {
    dereferencepoint(shape);
    *shape = space{};
    if ((data->flags & ISFUNCTION) || data->rank < 0 || !data->data_pointer) return 0;
    if (refcount(data->data_pointer) == 1) {
      data->flags |= INOUT;
    } else if (data->rank == 0) {
      scalar_block_to_array(data);
      // Still a scalar: its block, held once, owns what its item points to.
    } else {
      private_items(data);
    }
    return 0;
  }
  if (shape->flags & STRUCTURED) return refuse(1101, data, pc);
  if (!shape->data_pointer) return refuse(113, data, pc);
  if ((shape->flags & KINDBITS_FILE) != HASINTEGER)
    if (convert_shape(shape, data, pc)) return 1;
  const element *sh = items(*shape);
  u32 axes = shape->elements;
  u64 c = 1;
  bool zero = false;
  for (u32 k = 0; k < axes; ++k) {
    if (sh[k].kind != INTEGER || sh[k].i < 0) return refuse(113, data, pc);
    if (sh[k].i == 0) zero = true;
  }
  for (u32 k = 0; k < axes && !zero; ++k) {
    c *= u64(sh[k].i);
    if (c > 2147483647u) exceptionjump(27);  // no count of 32 bits holds it
  }
  if (zero) c = 0;
  // A record (a FUNCTION value, a name) has no items to lay out.
  if (data->rank < 0) return refuse(994, data, pc);
  u32 n = data->elements;
  if (c > 0 && (n == 0 || !data->data_pointer)) return refuse(11, data, pc);
  if (c != n) {
    const element *cells = items(*data);
    u32 copied = c > n ? n : (refcount(cells) == 1 ? 0 : u32(c));
    if (!items_known(cells, copied))
      return refuse(c > n && !(data->flags & MIXED) ? 991 : 994, data, pc);
  }

  // The larger or private items block is made before the value changes,
  // so that an allocation that fails (27) leaves the value as it was.
  element *spare = nullptr;
  if (c > 0 && c != n) {
    element *cells = items(*data);
    if (refcount(cells) != 1)
      spare = newitems(c);
    else if (c > n)
      data->data_pointer = Reallocate(cells, c * sizeof(element));
  }

  // The shape is adopted as a block of plain integers of its own.
  element *newshape = newitems(axes);
  for (u32 k = 0; k < axes; ++k) newshape[k] = intitem(sh[k].i);
  dropref(data->shape_pointer);
  dereferencepoint(shape);
  *shape = space{};
  // A scalar's depth is not the depth of the array its item makes.
  i16 depth = arraydepth(*data);
  if (data->rank == 0 && data->data_pointer) scalar_block_to_array(data);
  data->shape_pointer = newshape;
  data->rank = i32(axes);

  if (c == 0) {
    replace_items(data, nullptr);
    data->depth = 1;
    data->elements = 0;
    data->first_index = 0;
    data->last_index = 0;
    data->flags = u32(ISEMPTY) | (axes == 1 ? u32(ISVECTOR) : u32(ISARRAY));
    return 0;
  }
  data->depth = depth;
  data->flags &= ~(u32(SHAPEFLAGS) | u32(ISSTRUCTURE));
  data->flags |= (axes == 1 ? u32(ISVECTOR) : u32(ISARRAY)) | (c == 1 ? u32(ISONEELEMENT) : 0u);
  // An array of nested items is ISSTRUCTURE, as its constant is.
  if (data->flags & STRUCTURED) data->flags |= ISSTRUCTURE;
  data->first_index = 0;
  data->elements = u32(c);
  data->last_index = u32(c - 1);
  if (c == n) return 0;

  element *cells = items(*data);
  if (spare) {
    // The kept items move to the private block, which gives up its holds.
    copyitems(spare, cells, u32(c < n ? c : n), data->flags);
    space old = *data;
    old.elements = n;
    letgo_block(old);
    data->data_pointer = cells = spare;
  } else if (c < n) {
    letgoitems(cells + c, n - c, data->flags);
    data->data_pointer = Reallocate(cells, c * sizeof(element));
  }
  if (c < n) {
    // The items cut off may have held the only nested or other-kind items.
    recomputekinds(*data);
    return 0;
  }
  for (u64 at = n; at < c;) {
    u32 run = u32(c - at < n ? c - at : n);
    copyitems(cells + at, cells, run, data->flags);
    at += run;
  }
  return 0;
}
