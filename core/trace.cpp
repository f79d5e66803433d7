// TRACE, STEP and RUN, the trace line and the step inspector.
#include <cstdio>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/fill.h"

unsigned char Trace = 0;
unsigned char Step = 0;

namespace {

long values_in_work_area(const machine_run *run) {
  long n = workcount(run);
  return n > 0 ? n : 0;
}

bool is_endprocess(const space &r) {
  return r.rank == OPERATOR && opcode_of(r) == OP_ENDPROCESS;
}

}  // namespace

int op_TRACE(machine_run *run, space *pc) {
  if (pc->operand == OP_REST) Trace = 1;
  stepping = 1;
  run->run_trace = 1;
  return STEP_UNTIMED;
}

int op_STEP(machine_run *run, space *pc) {
  if (pc->operand == OP_REST) Trace = Step = 1;
  stepping = 1;
  run->run_step = 1;
  run->run_trace = 1;
  return STEP_UNTIMED;
}

int op_RUN(machine_run *run, space *pc) {
  if (pc->operand == OP_REST) Trace = Step = 0;
  stepping = 0;
  run->run_step = 0;
  run->run_trace = 0;
  return STEP_UNTIMED;
}

void trace_record(machine_run *run, space *pc) {
  if (isend(*pc)) return;
  std::printf("\nTrace (%2d:%3ld)", run->run_depth, long(compiled_record(run, pc) - run->code) + 1);
  if (!run->run_step) std::printf(" [%2ld]", values_in_work_area(run));
  if (pc->rank == SCALAR) {
    dump(stdout, ":\t . SCALAR:\t\t", pc);
  } else if (pc->rank == FUNCTION) {
    dump(stdout, ":\t . FUNCTION:\t\t", pc);
  } else if (pc->rank < 0) {
    dump(stdout, ":\t", pc);
  } else {
    PrintOut = 1;
    disass(stdout, ":\t . SPACE:\t\t", pc, 0, 1);
    PrintOut = 0;
  }
  if (pc->rank == OPERATOR && (opcode_of(*pc) == OP_INPUT || opcode_of(*pc) == OP_QUOTEDIN))
    std::fputs("\n-> ", stdout);
  std::fflush(stdout);
}

void step_record(machine_run *run, space *) {
  for (;;) {
    std::printf("\nInspect [%ld]: ", values_in_work_area(run));
    std::fflush(stdout);
    space *code = static_cast<space *>(newblock_n(CODEBLOCK, sizeof(space)));
    signals_for_read();
    int n = fill(code, run->scope, run->quads, stdin, nullptr, 2);
    signals_for_run();
    if (!stepping) {
      // RUN or BREAK: the record runs, and the program on without stops.
      if (n > 0) cleanup(code);
      dropref(code);
      return;
    }
    // An empty line (or the end of input) compiles to ENDPROCESS alone: it
    // lets the record run. Running it would end the whole program.
    bool next = n > 0 && is_endprocess(code[0]);
    // Any other line ends in the ENDPROCESS of its newline: the line's own
    // run ends at END instead, shows its top, and the prompt returns.
    if (n > 1 && !next && is_endprocess(code[n - 2])) {
      dereferencepoint(&code[n - 2]);
      code[n - 2] = space{};
    }
    if (n > 0 && !next) {
      stepping = 0;
      ++inspecting;
      machine(code, run->scope, run->frame_base, run->work_base, sp, run->quads, 0, run->process);
      --inspecting;
      stepping = 1;
    }
    if (n > 0) cleanup(code);
    dropref(code);
    if (next || endprocess) {
      endprocess = 0;
      return;
    }
  }
}
