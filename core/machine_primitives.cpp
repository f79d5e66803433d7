// The instructions that call primitive functions (through the dispatch of
// core/dispatch.h, which also does the machine's part of each call form),
// and POSITION, OPTIMISED and DECODE, which the machine answers itself.
#include "core/dispatch.h"
#include "core/globals.h"
#include "core/machine.h"

namespace {

// Shared body of the handlers below. The opcode comes from the record itself, so one function
// serves them all, and the dispatch's three-way answer is turned into the step code that
// run_operator hands on.
int primitive(machine_run *run, space *pc) {
  // The dispatch gets the address of sp, not its value, so it can move the machine's stack top
  // itself; nothing here adjusts sp afterwards.
  switch (dispatch_primitive(opcode_of(*pc), &sp, pc, run->quads)) {
    // STEP_NEXT is also what lets run_operator enter the timing row for this opcode when opstime
    // is set.
    case 0: return STEP_NEXT;
    // A 1 ends the step without a call of machine_error, unlike the default case.
    case 1: return STEP_ERROR;
    // Any other answer raises 993, the code run_operator gives for an opcode past the handler
    // table.
    default: return machine_error(run, 993);
  }
}

}  // namespace

// Each expansion is a strong definition that replaces the weak op_ handler of the same name at
// link time. The second argument is not used in the expansion: PRIMITIVE(ADD, add) yields op_ADD,
// which calls primitive.
#define PRIMITIVE(op, name) \
  int op_##op(machine_run *run, space *pc) { return primitive(run, pc); }
// Opcodes may share a name, as POW2, POWE, POW10 and POWER do; the dispatch tells them apart by
// opcode alone.
PRIMITIVE(CONJUGATE, conjugate)
PRIMITIVE(NEGATIVE, negative)
PRIMITIVE(SIGNUM, signum)
PRIMITIVE(DIRECTION, direction)
PRIMITIVE(RECIPROCAL, reciprocal)
PRIMITIVE(MAGNITUDE, magnitude)
PRIMITIVE(BINARY, binary)
PRIMITIVE(NUMBER, number)
PRIMITIVE(POLAR, polar)
PRIMITIVE(DEG, deg)
PRIMITIVE(RAD, rad)
PRIMITIVE(CARTESIAN, cartesian)
PRIMITIVE(FLOOR, flooring)
PRIMITIVE(CEILING, ceiling)
PRIMITIVE(TRUNCATE, Truncate)
PRIMITIVE(EXPONENTIAL, exponential)
PRIMITIVE(NATURALLOG, naturallog)
PRIMITIVE(PITIMES, pitimes)
PRIMITIVE(FACTORIAL, factorial)
PRIMITIVE(NOT, not_)
PRIMITIVE(BOOLEAN, boolean)
PRIMITIVE(LOGICAL, logical)
PRIMITIVE(PROBABLY, probably)
PRIMITIVE(CONTRADICTION, contradiction)
PRIMITIVE(ISBOOLEAN, isboolean)
PRIMITIVE(ISLOGICAL, islogical)
PRIMITIVE(ISBINARY, isbinary)
PRIMITIVE(ISNUMBER, isnumber)
PRIMITIVE(ISCARTESIAN, iscartesian)
PRIMITIVE(ISPOLAR, ispolar)
PRIMITIVE(ROLL, roll)
PRIMITIVE(RANDOM, Random)
PRIMITIVE(POW2, power)
PRIMITIVE(POWE, power)
PRIMITIVE(POW10, power)
PRIMITIVE(LD, logarithm)
PRIMITIVE(LOG10, logarithm)
PRIMITIVE(ENASCII, enascii)
PRIMITIVE(ENCAPSULATE, encapsulate)
PRIMITIVE(DEASCII, deascii)
PRIMITIVE(DECAPSULATE, decapsulate)
PRIMITIVE(INTERVAL, interval)
PRIMITIVE(GROUP, group)
PRIMITIVE(ADD, add)
PRIMITIVE(SUBTRACT, subtract)
PRIMITIVE(MULTIPLY, multiply)
PRIMITIVE(DIVIDE, divide)
PRIMITIVE(RESIDUE, residue)
PRIMITIVE(MINIMUM, minimum)
PRIMITIVE(MAXIMUM, maximum)
PRIMITIVE(POWER, power)
PRIMITIVE(LOGARITHM, logarithm)
PRIMITIVE(CIRCULAR, circular)
PRIMITIVE(BINOMIAL, binomial)
PRIMITIVE(AND, and_)
PRIMITIVE(OR, or_)
PRIMITIVE(NAND, nand)
PRIMITIVE(NOR, nor)
PRIMITIVE(STRONGAND, strongand)
PRIMITIVE(STRONGOR, strongor)
PRIMITIVE(STRONGNAND, strongnand)
PRIMITIVE(STRONGNOR, strongnor)
PRIMITIVE(IDENTICAL, identical)
PRIMITIVE(NOTIDENTICAL, notidentical)
PRIMITIVE(LESS, less)
PRIMITIVE(NOTGREATER, notgreater)
PRIMITIVE(EQUIVALENT, equivalent)
PRIMITIVE(NOTLESS, notless)
PRIMITIVE(GREATER, greater)
PRIMITIVE(NOTEQUIVALENT, notequivalent)
PRIMITIVE(RESHAPE, reshape)
PRIMITIVE(REDUCE, reduce)
PRIMITIVE(REDUCELASTAXIS, reducelastaxis)

int op_POSITION(machine_run *run, space *) { return machine_error(run, 994); }

// A decoding hint for the compiler: nothing to do.
int op_OPTIMISED(machine_run *, space *) { return STEP_NEXT; }

// DECODE repeats the one-operand test of its category before it reports.
int op_DECODE(machine_run *run, space *) {
  // An empty work stack gives 800; with one value or more the result is 993.
  if (workcount(run) < 1) return machine_error(run, 800);
  return machine_error(run, 993);
}
