// Inline structural instructions: RAVEL, ENLIST, ENCLOSE, DISCLOSE, SHAPE,
// RANK, DEPTH, CATENATE, MATCH, and the checks before EACH and MASK.
#include <algorithm>
#include <cstring>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/primitives.h"
#include "core/refderef.h"

namespace {

constexpr u16 ENCLOSE_ATOM = 14;  // the ATOM and SCALAR spellings

void ravel(space &v) {
  if (v.rank == 1 || v.rank < 0) return;
  if (v.rank == 0) {
    scalar_block_to_array(&v);
    v.depth = arraydepth(v);
    v.rank = 1;
    v.shape_pointer = newshape(1, 1);
    v.flags = (v.flags & ~u32(ISSCALAR)) | ISVECTOR | ISONEELEMENT;
    setelements(v, 1);
    return;
  }
  element *old = shape(v);
  v.shape_pointer = newshape(1, v.elements);
  dropref(old);
  v.rank = 1;
  v.flags = (v.flags & ~u32(ISARRAY | ISONEELEMENT)) | ISVECTOR;
  if (v.elements == 1) v.flags |= ISONEELEMENT;
}

// A one-item vector holding the whole record v, which is left empty.
space enclosed(space &v, i16 depth, u32 flags) {
  element *e = static_cast<element *>(newblock(sizeof(element)));
  *e = nest_value(&v);
  space r{};
  r.rank = 1;
  r.flags = flags;
  r.shape_pointer = newshape(1, 1);
  r.depth = depth;
  setelements(r, 1);
  r.data_pointer = e;
  return r;
}

// The name of an address made by AT, as a character vector.
space namevector(const space &a) {
  const char *name = static_cast<const char *>(a.shape_pointer);
  u32 n = name ? u32(std::strlen(name)) : 0;
  if (a.elements < n) n = a.elements;
  space r{};
  r.rank = 1;
  r.depth = 1;
  r.flags = ISVECTOR | HASASCII | (n == 1 ? u32(ISONEELEMENT) : 0u) | (n == 0 ? u32(ISEMPTY) : 0u);
  r.shape_pointer = newshape(1, n);
  setelements(r, n);
  if (n) {
    element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
    for (u32 i = 0; i < n; ++i) {
      e[i].kind = ASCII;
      e[i].a = static_cast<unsigned char>(name[i]);
    }
    r.data_pointer = e;
  }
  operations += n;
  return r;
}

bool sameaxes(const space &l, const space &r, i32 upto) {
  for (i32 k = 0; k < upto; ++k)
    if (axis(l, u32(k)) != axis(r, u32(k))) return false;
  return true;
}

}  // namespace

int op_RAVEL(machine_run *, space *) {
  ravel(*sp);
  return STEP_NEXT;
}

int op_ENLIST(machine_run *, space *) {
  space &v = *sp;
  if (!(v.flags & STRUCTURED) || !v.data_pointer) {
    ravel(v);
    return STEP_NEXT;
  }
  space work = v;
  u32 n = enlist1(&work, &v, v.elements);
  element *cells = nullptr;
  // The kinds of the leaves, an empty value's none among them; those that
  // stay nested are records gathered as items.
  u32 kinds = 0;
  if (n) {
    cells = static_cast<element *>(newblock_n(n, sizeof(element)));
    enlist2(cells, items(v), v.elements);
    for (u32 i = 0; i < n; ++i) {
      kinds |= kindbit(cells[i].kind);
      holditem(cells + i);
    }
  }
  u32 f = work.flags & ~(u32(KINDBITS_FILE) | u32(STRUCTURED) | COMPLEXED | SHAPEFLAGS | ISSTRUCTURE);
  f |= kinds;
  if (f & STRUCTURED) f |= ISSTRUCTURE;
  f |= shapeclass(1, n);
  if (n > 1 && mixedkinds(f)) f |= COMPLEXED;
  release(v);
  v.rank = 1;
  v.depth = 1;
  v.flags = f;
  v.shape_pointer = newshape(1, n);
  setelements(v, n);
  v.data_pointer = cells;
  operations += n;
  return STEP_NEXT;
}

int op_ENCLOSE(machine_run *run, space *pc) {
  space &v = *sp;
  if (pc->operand == ENCLOSE_ATOM) {
    // The nesting grows even though the depth stays.
    if (v.depth >= MAXNESTING) return machine_error(run, 994);
    v = enclosed(v, i16(held_depth(v)), ISSCALAR | ISSTRUCTURE | STRUCTURED);
    return STEP_NEXT;
  }
  if (v.flags & ISSCALAR) return STEP_NEXT;
  if (v.depth >= MAXNESTING) return machine_error(run, 994);
  v = enclosed(v, i16(held_depth(v) + 1), ISVECTOR | ISONEELEMENT | ISSTRUCTURE | STRUCTURED);
  return STEP_NEXT;
}

int op_DISCLOSE(machine_run *run, space *) {
  space &v = *sp;
  if (!(v.flags & STRUCTURED)) return STEP_NEXT;
  if (v.elements > 1) return machine_error(run, 973);
  element *e = items(v);
  if (!e || e->kind != SUBARRAY || !e->sub) return STEP_NEXT;
  space inner = item_to_value(*e);
  release(v);
  v = inner;
  return STEP_NEXT;
}

int op_SHAPE(machine_run *, space *) {
  space &v = *sp;
  if (v.rank == ADDRESS && v.flags == ISADDRESS) {
    space r = namevector(v);
    release(v);
    v = r;
    return STEP_NEXT;
  }
  if (v.rank <= 0) {
    // No axes: the empty vector, a vector of depth 1 as every shape is.
    release(v);
    v = emptyvector();
    v.depth = 1;
    return STEP_NEXT;
  }
  i32 rank = v.rank;
  void *axes = v.shape_pointer;
  v.shape_pointer = nullptr;
  release(v);
  v.rank = 1;
  v.depth = 1;
  v.flags = ISVECTOR | HASINTEGER | (rank == 1 ? u32(ISONEELEMENT) : 0u);
  v.shape_pointer = newshape(1, rank);
  setelements(v, u32(rank));
  v.data_pointer = axes;
  return STEP_NEXT;
}

int op_RANK(machine_run *, space *) {
  i32 rank = sp->rank;
  release(*sp);
  *sp = intscalar(rank, REPR_NUMBER);
  return STEP_NEXT;
}

int op_DEPTH(machine_run *, space *) {
  i16 depth = sp->depth;
  release(*sp);
  *sp = intscalar(depth, REPR_NUMBER);
  return STEP_NEXT;
}

int op_CATENATE(machine_run *run, space *) {
  space &l = sp[-1], &r = sp[0];
  if (!l.data_pointer) {
    if (!r.data_pointer) {
      release(r);
    } else {
      release(l);
      l = r;
    }
    --sp;
    return STEP_NEXT;
  }
  if (l.rank < 0 || l.rank > 1 || r.rank < 0 || r.rank > 1) return machine_error(run, 994);
  if (l.rank == 1 && r.rank == 1 && r.elements == 0) {
    release(r);
    --sp;
    return STEP_NEXT;
  }
  u32 nl = l.elements, nr = r.data_pointer ? r.elements : 0;
  u64 n = u64(nl) + nr;
  if (n > 0xFFFFFFFFull) exceptionjump(27);
  // Every item must be one the walks know, before anything is rewritten.
  for (const space *v : {&l, &r}) {
    const element *e = items(*v);
    u32 count = v == &l ? nl : nr;
    if (v->flags & BYITEM) {
      if (!items_known(e, count)) return machine_error(run, 994);
    } else if (count && !(item_known(e[0].kind) && e[0].kind != SUBARRAY)) {
      return machine_error(run, 991);
    }
  }
  // Taken while a scalar operand is still a scalar.
  i16 depth = std::max(arraydepth(l), arraydepth(r));
  if (l.rank == 0) {
    scalar_block_to_array(&l);
    l.rank = 1;
    l.shape_pointer = newshape(1, 1);
  }
  element *cells = private_items(&l, n);
  // The array takes its own holds; r lets go of its own with it below. A
  // scalar's item moves as any scalar's item joins an array.
  if (r.rank == 0 && nr)
    cells[nl] = take_scalar_item(&r);
  else
    copyitems(cells + nl, items(r), nr, r.flags);
  element *sh = shape(l);
  if (refcount(sh) != 1) {
    dropref(sh);
    sh = newshape(1, 0);
    l.shape_pointer = sh;
  }
  sh->i = i32(n);
  setelements(l, u32(n));
  l.depth = depth;
  // The kinds of both, counted as a constant of the same items counts them:
  // an operand with no items brings none.
  constexpr u32 KINDS = u32(KINDBITS_FILE) | STRUCTURED;
  u32 f = (l.flags & ~(u32(SHAPEFLAGS) | COMPLEXED | KINDS)) | (nl ? l.flags & KINDS : 0) | (nr ? r.flags & KINDS : 0);
  f |= ISVECTOR | (n == 1 ? u32(ISONEELEMENT) : 0u);
  if (f & STRUCTURED) f |= ISSTRUCTURE;
  l.flags = withcomplexed(f, u32(n));
  release(r);
  --sp;
  operations += n;
  return STEP_NEXT;
}

int op_MATCH(machine_run *run, space *pc) {
  space &l = sp[-1], &r = sp[0];
  // A record (an address, a FUNCTION value) has no items to compare.
  if (l.rank < 0 || r.rank < 0) return machine_error(run, 994);
  space result;
  if (pc->operand == MARK_EXACT) {
    operations += std::max(l.elements, r.elements);
    bool same = l.elements == r.elements && l.depth == r.depth && l.rank == r.rank &&
                sameaxes(l, r, l.rank) && exactmatch(&l, &r);
    result = intscalar(same ? 1 : 0, REPR_BOOLEAN);
  } else {
    u64 scores = match(&l, &r);
    u64 m = scores & 0xFFFFFFFFu, a = scores >> 32;
    operations += u64(double(m) * 0.5);
    i32 rl = std::max(l.rank, 0), rr = std::max(r.rank, 0);
    double maximum = double(m) + std::max(rl, rr) + 2;
    double achieved = double(a) + (l.depth == r.depth) + (rl == rr);
    for (i32 k = 0; k < std::min(rl, rr); ++k) achieved += axis(l, u32(k)) == axis(r, u32(k));
    result = realscalar(achieved / maximum, REPR_LOGICAL);
  }
  release(r);
  release(l);
  l = result;
  --sp;
  return STEP_NEXT;
}

int op_EACH(machine_run *run, space *pc) {
  if ((sp[0].flags | sp[-1].flags) & ISEMPTY) {
    release(*sp);
    --sp;
    return STEP_NEXT;
  }
  if (sp->rank != FUNCTION) return machine_error(run, 990);
  if (sp->depth != 1 && sp->depth != 2) return machine_error(run, 989);
  // Applying a dyadic function item by item is not built.
  if (sp->depth == 2) return machine_error(run, 993);
  space fn = *sp--;
  sp = monadiceach(&fn, run->scope, run->frame_base, run->work_base, sp, pc, run->quads,
                   run->run_depth + 1, run->process);
  dereferencepoint(&fn);
  return STEP_NEXT;
}

int op_MASK(machine_run *run, space *pc) {
  if (sp->rank != FUNCTION) return machine_error(run, 986);
  if (sp->depth != 1) return machine_error(run, 987);
  if (sp[-1].rank != sp[-2].rank) return machine_error(run, 985);
  space fn = *sp--;
  for (i32 k = 0; k < sp->rank; ++k)
    if (!(axis(*sp, u32(k)) & 1)) {
      dereferencepoint(&fn);
      return machine_error(run, 984);
    }
  for (i32 k = 0; k < sp->rank; ++k)
    if (axis(*sp, u32(k)) > axis(sp[-1], u32(k)) + 1) {
      dereferencepoint(&fn);
      return machine_error(run, 983);
    }
  sp = mask(&fn, run->scope, run->frame_base, run->work_base, sp, pc, run->quads,
            run->run_depth + 1, run->process);
  dereferencepoint(&fn);
  return STEP_NEXT;
}
