// The handler of every opcode, in opcode order.
#include "core/machine.h"

const inline_instruction machine_instructions[270] = {
#define INSTR(id, name, cat, c0, c1) op_##id,
#include "core/instructions.def"
#undef INSTR
};
