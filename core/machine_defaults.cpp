// What every instruction does until the file that implements it is linked:
// each handler here is weak and is replaced by the real one.
#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"

namespace {

// A NOOP carries a text when it stands for a comment (operand 216) or a
// label (its text length in `elements`), or holds data.
bool noop_with_text(const space &pc) {
  return pc.data_pointer || pc.operand == 216 || pc.elements > 0;
}

}  // namespace

int inspecting = 0;

int default_instruction(machine_run *run, space *pc) {
  switch (opcode_of(*pc)) {
    case OP_NOOP:
      if (noop_with_text(*pc)) {
        operators -= 1;
        return STEP_UNTIMED;
      }
      operations += 1;
      return STEP_NEXT;
    case OP_RETURN:
    case OP_FUNCTIONEND:
      return endcall(run);
    case OP_ENDPROCESS:
      if (run->run_depth > 0 || inspecting) return STEP_RETURN;
      post_stop(pc);
      // 999 marks the end and jumps to the recovery point of this run.
      exception(999, &sp, pc);
      endprocess = 1;
      return STEP_RETURN;
    case OP_PARALLEL: return do_parallel(&sp, pc) ? STEP_ERROR : STEP_NEXT;
    case OP_SERIAL: return do_serial(&sp, pc) ? STEP_ERROR : STEP_NEXT;
    case OP_SEED: return do_seed(&sp, pc) ? STEP_ERROR : STEP_NEXT;
    case OP_RANDOMISE: return do_randomise(&sp, pc) ? STEP_ERROR : STEP_NEXT;
    default:
      return machine_error(run, 993);
  }
}

#define INSTR(id, name, cat, c0, c1) \
  __attribute__((weak)) int op_##id(machine_run *run, space *pc) { return default_instruction(run, pc); }
#include "core/instructions.def"
#undef INSTR
