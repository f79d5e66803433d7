// Small services shared by the control, stack and input/execution
// instructions.
#pragma once

#include "core/machine.h"
#include "core/records.h"

// An integer scalar made by the machine (counts, loop counters):
// REPR_NUMBER, no attributes, no name, a new one-item block.
space make_count(i64 n);

// Ends the run of a wrapped instruction (YIELD, YIELDTO and JUMP do it
// before acting): the current record is the wrapper record again, which
// is returned; any other record is returned as it is.
space *restore_wrapper(machine_run *run, space *pc);

// The own time of an instruction that runs nested runs (LOOP, INPUT,
// EXECUTE): the nested runs' time is left out of its row.
struct own_time {
  double start;
  u64 operations;
  double nested;
};
own_time own_time_start();
// Runs `code` as a nested run of `run` on the given frame, adding its time
// to `t`; returns the new top.
space *nested_run(machine_run *run, own_time *t, space *code, bool body, space *frame_base,
                  space *work_base);
// Enters the instruction into the row of `opcode`; returns STEP_UNTIMED.
int own_time_end(const own_time *t, u16 opcode);

// Runs the body of the FUNCTION value `fn` (already off the stack) as DIP
// and LOOP do: frame by its locals and arguments, the current scope, no
// table push. 800/806 are reported (nothing run) and give false.
bool run_function_here(machine_run *run, own_time *t, const space &fn);
