// The call-form table of the primitives and the twin tables of the workers.
#include "core/dispatch.h"

#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "core/refderef.h"

namespace {

// Connects opcodes to primitives along two paths that expand the same KALMET lists. The machine
// calls dispatch_primitive, which prepares the operand where an opcode needs it and then switches
// to a direct call with a last work argument of 0. Workers instead look up a vec_ twin in tables
// filled once and only read afterwards. Opcodes that take other arguments or rearrange the stack
// have handwritten cases, and those get no twin here.
struct twin_tables {
  monadic_twin_fn monadic[NINSTRUCTIONS];
  random_twin_fn random[NINSTRUCTIONS];
  dyadic_twin_fn dyadic[NINSTRUCTIONS];
};

twin_tables make_twin_tables() {
  // The empty braces null the whole table first, so an opcode that no list names reads back as
  // having no twin.
  twin_tables t{};
#define PRIM_M(op, name) t.monadic[op] = vec_##name;
#define PRIM_R(op, name) t.random[op] = vec_##name;
#define PRIM_D(op, name) t.dyadic[op] = vec_##name;
  KALMET_MONADIC_PRIMITIVES(PRIM_M)
  KALMET_RANDOM_PRIMITIVES(PRIM_R)
  KALMET_DYADIC_PRIMITIVES(PRIM_D)
#undef PRIM_M
#undef PRIM_R
#undef PRIM_D
  return t;
}

// Made before main runs, so before any worker reads it.
const twin_tables twins = make_twin_tables();

// The real scalar constant that POW2 .. LOG10 supply as the base.
space real_constant(double value) {
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = REAL;
  e->representation = REPR_NUMBER;
  e->r = value;
  // Copying the global summation gives the fields not set below their values; only the rank,
  // flags, count and data are replaced.
  space v = summation;
  v.rank = 0;
  v.flags = ISSCALAR | HASREAL;
  v.elements = 1;
  v.data_pointer = e;
  return v;
}

// Pushes the base below (POW2 ..) or above (LD, LOG10) the operand.
int with_base(space **spp, space *pc, double base, bool below) {
  space *top = *spp;
  // Tested before any slot is written, so a full stack leaves the operand and *spp as they were.
  if (top > stacktop) {
    exception(806, spp, pc);
    return 1;
  }
  // For POW2 on 3 the stack becomes 2, 3 with the operand on top; for LD on 8 it becomes 8, 2 with
  // the base on top.
  if (below) {
    top[1] = top[0];
    top[0] = real_constant(base);
  } else {
    top[1] = real_constant(base);
  }
  *spp = top + 1;
  return 0;
}

}  // namespace

// The bound check keeps an opcode past the tables from reading beyond them; the two lookups below
// do the same.
monadic_twin_fn monadic_twin(u16 op) { return op < NINSTRUCTIONS ? twins.monadic[op] : nullptr; }
random_twin_fn random_twin(u16 op) { return op < NINSTRUCTIONS ? twins.random[op] : nullptr; }
dyadic_twin_fn dyadic_twin(u16 op) { return op < NINSTRUCTIONS ? twins.dyadic[op] : nullptr; }

bool posts_no_job(u16 op) {
  // The gaps between the ranges count: 94 and 96 give true, 95 gives false.
  return (op >= 86 && op <= 94) || op == 96 || (op >= 98 && op <= 101) ||
         (op >= 105 && op <= 111) || op == 114 || (op >= 160 && op <= 190) || op == 192 ||
         (op >= 205 && op <= 211) || op == 217 || op == 218 || op == 220 ||
         (op >= 222 && op <= 224) || (op >= 235 && op <= 237) || op == 239 || op == 240 ||
         op == 247 || op == 259 || op == 260;
}

int dispatch_primitive(u16 op, space **spp, space *pc, space *q) {
  space *top = *spp;
  // This switch only prepares: it either returns early with the operand untouched or falls through
  // to the call below.
  switch (op) {
    case OP_FLOOR:
    case OP_CEILING:
    case OP_TRUNCATE:
      // Integers are their own floor, ceiling and truncation; nested reals
      // still have to be reached.
      if ((top->flags & HASINTEGER) && !(top->flags & BYITEM)) return 0;
      break;
    case OP_PROBABLY:
    case OP_ROLL:
    case OP_RANDOM:
      top->flags |= ISPROBABLE;
      break;
    default:
      break;
  }
  switch (op) {
#define PRIM_M(o, name) \
  case o:                \
    name(top, pc, q, 0); \
    return 0;
#define PRIM_R(o, name)               \
  case o:                             \
    name(top, pc, q, 0, &prngs_seed); \
    return 0;
#define PRIM_D(o, name)  \
  case o:                \
    name(spp, pc, q, 0); \
    return 0;
    KALMET_MONADIC_PRIMITIVES(PRIM_M)
    KALMET_RANDOM_PRIMITIVES(PRIM_R)
    KALMET_DYADIC_PRIMITIVES(PRIM_D)
#undef PRIM_M
#undef PRIM_R
#undef PRIM_D
    case OP_INTERVAL:
      interval(spp, pc, q);
      return 0;
    case OP_REDUCE:
      reduce(spp, pc, q);
      return 0;
    case OP_REDUCELASTAXIS:
      reducelastaxis(spp, pc, q);
      return 0;
    case OP_ENASCII:
      enascii(spp, pc, q, 0);
      return 0;
    case OP_ENCAPSULATE:
      encapsulate(spp, pc, q, 0);
      return 0;
    case OP_DEASCII:
      deascii(spp, pc, q, 0);
      return 0;
    case OP_DECAPSULATE:
      decapsulate(spp, pc, q, 0);
      return 0;
    case OP_GROUP:
      group(spp, pc, q, 0);
      return 0;
    case OP_RESHAPE:
      // The stack pointer moves only after reshape succeeds, so the count added below is that of
      // the result, not of the shape.
      if (reshape(top - 1, top, pc)) return 1;
      --*spp;
      operations += (*spp)->elements;
      return 0;
    case OP_POW2:
    case OP_POWE:
    case OP_POW10: {
      double base = op == OP_POW2 ? 2.0 : op == OP_POWE ? 2.718281828459045 : 10.0;
      if (with_base(spp, pc, base, true)) return 1;
      power(spp, pc, q, 0);
      return 0;
    }
    case OP_LD:
    case OP_LOG10:
      if (with_base(spp, pc, op == OP_LD ? 2.0 : 10.0, false)) return 1;
      logarithm(spp, pc, q, 0);
      return 0;
    default:
      return -1;
  }
}
