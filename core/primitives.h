// Call forms of the primitive functions and their coprocessor twins.
// `work_mode`: 0 may split and may overwrite an operand held once, 1 may
// split but makes a new block, -2 must not split and may overwrite, -1 must
// not split and makes a new block.
#pragma once

#include "core/records.h"

struct scope_rec;

// Monadic scalar functions: the result replaces the operand in its slot.
#define KALMET_MONADIC(name) \
  void name(space *top, space *pc, space *quads, int work_mode); \
  void vec_##name(space *operand, space *pc, space *quads, u32 unit);
// Monadic functions that draw from a random stream.
#define KALMET_MONADIC_RANDOM(name) \
  void name(space *top, space *pc, space *quads, int work_mode, i32 *stream); \
  void vec_##name(space *operand, space *pc, space *quads, u32 unit, i32 *stream);
// Dyadic scalar functions: the result replaces the left operand, the stack
// drops by one.
#define KALMET_DYADIC(name) \
  void name(space **spp, space *pc, space *quads, int work_mode); \
  void vec_##name(space **spp, space *pc, space *quads, u32 unit);

KALMET_MONADIC(conjugate)
KALMET_MONADIC(negative)
KALMET_MONADIC(signum)
KALMET_MONADIC(direction)
KALMET_MONADIC(reciprocal)
KALMET_MONADIC(magnitude)
KALMET_MONADIC(binary)
KALMET_MONADIC(number)
KALMET_MONADIC(polar)
KALMET_MONADIC(deg)
KALMET_MONADIC(rad)
KALMET_MONADIC(cartesian)
KALMET_MONADIC(flooring)
KALMET_MONADIC(ceiling)
KALMET_MONADIC(Truncate)
KALMET_MONADIC(exponential)
KALMET_MONADIC(naturallog)
KALMET_MONADIC(pitimes)
KALMET_MONADIC(factorial)
KALMET_MONADIC(not_)
KALMET_MONADIC(logical)
KALMET_MONADIC(contradiction)
KALMET_MONADIC(isboolean)
KALMET_MONADIC(islogical)
KALMET_MONADIC(isbinary)
KALMET_MONADIC(isnumber)
KALMET_MONADIC(iscartesian)
KALMET_MONADIC(ispolar)

KALMET_MONADIC_RANDOM(boolean)
KALMET_MONADIC_RANDOM(probably)
KALMET_MONADIC_RANDOM(roll)
KALMET_MONADIC_RANDOM(Random)

KALMET_DYADIC(add)
KALMET_DYADIC(subtract)
KALMET_DYADIC(multiply)
KALMET_DYADIC(divide)
KALMET_DYADIC(residue)
KALMET_DYADIC(minimum)
KALMET_DYADIC(maximum)
KALMET_DYADIC(power)
KALMET_DYADIC(logarithm)
KALMET_DYADIC(circular)
KALMET_DYADIC(binomial)
KALMET_DYADIC(and_)
KALMET_DYADIC(or_)
KALMET_DYADIC(nand)
KALMET_DYADIC(nor)
KALMET_DYADIC(strongand)
KALMET_DYADIC(strongor)
KALMET_DYADIC(strongnand)
KALMET_DYADIC(strongnor)
KALMET_DYADIC(identical)
KALMET_DYADIC(notidentical)
KALMET_DYADIC(less)
KALMET_DYADIC(notgreater)
KALMET_DYADIC(equivalent)
KALMET_DYADIC(notless)
KALMET_DYADIC(greater)
KALMET_DYADIC(notequivalent)

// Structural functions.
void interval(space **spp, space *pc, space *quads);
void reduce(space **spp, space *pc, space *quads);
void reducelastaxis(space **spp, space *pc, space *quads);
void enascii(space **spp, space *pc, space *quads, int work_mode);
void encapsulate(space **spp, space *pc, space *quads, int work_mode);
void deascii(space **spp, space *pc, space *quads, int work_mode);
void decapsulate(space **spp, space *pc, space *quads, int work_mode);
void group(space **spp, space *pc, space *quads, int work_mode);
// Returns 0, or 1 after reporting an error (operands left as they were).
int reshape(space *data, space *shape, space *pc);
// EACH and MASK run a user function through nested machine runs and return
// the new stack top.
space *monadiceach(space *fn, scope_rec *scope, space *frame_base, space *work_base, space *top,
                   space *pc, space *quads, int run_depth, u32 unit);
space *mask(space *fn, scope_rec *scope, space *frame_base, space *work_base, space *top,
            space *pc, space *quads, int run_depth, u32 unit);
// DIVIDE's quotient l / r of two items of one kind (COMPLEX, QUATERNION or
// OCTONION) by their components, as the item rule forms it; returns the
// rule's flop count.
u64 divide_components(i32 kind, double *v, const double *l, const double *r);
// MATCH: low half the maximum score, high half the achieved score.
u64 match(space *left, space *right);
int exactmatch(space *left, space *right);
// ENLIST: count the leaves, then copy them depth-first.
u32 enlist1(space *work, space *v, u32 n);
element *enlist2(element *out, element *cells, u32 n);
