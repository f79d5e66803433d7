// One OPERATOR record: the checks of its category, the handler of its
// opcode, and its timing row.
#include <algorithm>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/timing.h"

namespace {

// Dyadic scalar functions are not called on an empty operand: the other
// operand is the result (two empties leave the left one).
void dropempty() {
  if (sp->flags & ISEMPTY) {
    dereferencepoint(sp);
    --sp;
  } else {
    dereferencepoint(sp - 1);
    sp[-1] = sp[0];
    --sp;
  }
}

}  // namespace

int run_operator(machine_run *run, space *pc) {
  double start = tval;
  u64 operations_before = operations;
  u16 op = opcode_of(*pc);
  u16 category = category_of(op);
  if (from_coprocessor) from_coprocessor[0].flops = 0;

  if (category_checked(category)) {
    wait_rule wait = category_wait(category);
    if (wait == WAIT_ALWAYS && processors > 1) wait_for_coprocessors();
    if (workcount(run) < category_operands(category)) return machine_error(run, 800);
    for (int k = 0; k < category_scalar_operands(category); ++k)
      if (sp[-k].rank == OPERATOR) return machine_error(run, 200);
    if (wait == WAIT_WHEN_LARGE && processors > 1) {
      u32 larger = std::max(sp[0].elements, sp[-1].elements);
      if (larger >= processors && larger > MIN_PARALLEL) wait_for_coprocessors();
    }
    if (category_drops_empty(category) && ((sp->flags | sp[-1].flags) & ISEMPTY)) {
      dropempty();
      if (opstime) {
        tval = readclock();
        entertiming(op, tval - start, operations - operations_before, flopos);
      }
      return STEP_NEXT;
    }
  }

  int outcome = op < NINSTRUCTIONS ? machine_instructions[op](run, pc) : machine_error(run, 993);
  if (outcome == STEP_NEXT && opstime) {
    tval = readclock();
    entertiming(op, tval - start, operations - operations_before, flopos);
  }
  return outcome;
}
