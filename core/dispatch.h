// From opcode to primitive: the machine's call of a primitive and the
// workers' call of a coprocessor twin.
#pragma once

#include "core/records.h"

// The scalar primitives with their opcodes, in opcode order. X(opcode, name).
#define KALMET_MONADIC_PRIMITIVES(X)                                                         \
  X(7, conjugate) X(8, negative) X(9, signum) X(10, direction) X(11, reciprocal)            \
  X(12, magnitude) X(13, binary) X(14, number) X(15, polar) X(16, deg) X(17, rad)           \
  X(18, cartesian) X(19, flooring) X(20, ceiling) X(21, Truncate) X(22, exponential)        \
  X(23, naturallog) X(24, pitimes) X(25, factorial) X(26, not_) X(28, logical)              \
  X(30, contradiction) X(31, isboolean) X(32, islogical) X(33, isbinary) X(34, isnumber)    \
  X(35, iscartesian) X(36, ispolar)
// Monadic primitives that draw from a random stream.
#define KALMET_RANDOM_PRIMITIVES(X) X(27, boolean) X(29, probably) X(39, roll) X(40, Random)
#define KALMET_DYADIC_PRIMITIVES(X)                                                          \
  X(122, add) X(123, subtract) X(124, multiply) X(125, divide) X(126, residue)              \
  X(127, minimum) X(128, maximum) X(129, power) X(130, logarithm) X(131, circular)          \
  X(132, binomial) X(133, and_) X(134, or_) X(135, nand) X(136, nor) X(137, strongand)      \
  X(138, strongor) X(139, strongnand) X(140, strongnor) X(141, identical)                   \
  X(142, notidentical) X(143, less) X(144, notgreater) X(145, equivalent) X(146, notless)   \
  X(147, greater) X(148, notequivalent)

// Runs the primitive of `opcode` with the machine's call form (work_mode 0),
// after the machine's category checks. Also does the machine's part of the
// call: ISPROBABLE before PROBABLY, ROLL and RANDOM; FLOOR, CEILING and
// TRUNCATE leave integers untouched; POW2, POWE, POW10, LD and LOG10 insert
// their base and run POWER or LOGARITHM; RESHAPE drops the consumed shape.
// Returns -1 when the opcode has no primitive (the machine runs it), 0 when
// the primitive ran, 1 when an error was reported without a jump (the run
// leaves through its error exit; operands stay on the stack). A primitive
// that fails jumps to the recovery point instead of returning.
int dispatch_primitive(u16 opcode, space **spp, space *pc, space *quads);

// The twins the workers call, by effective opcode (null: none).
using monadic_twin_fn = void (*)(space *operand, space *pc, space *quads, u32 unit);
using random_twin_fn = void (*)(space *operand, space *pc, space *quads, u32 unit, i32 *stream);
using dyadic_twin_fn = void (*)(space **spp, space *pc, space *quads, u32 unit);
monadic_twin_fn monadic_twin(u16 opcode);
random_twin_fn random_twin(u16 opcode);
dyadic_twin_fn dyadic_twin(u16 opcode);

// Instructions that post no job of their own: a worker woken with one does
// nothing and posts done.
bool posts_no_job(u16 opcode);
