// The stack machine.
#pragma once

#include "core/globals.h"
#include "core/records.h"

struct scope_rec;

// Runs `code` until its END record; returns the slot of the new top.
// The machine works on the global `sp` (core/globals.h): every run, nested
// or not, moves that one stack pointer, so the recovery point of a
// top-level run always sees the top as the innermost run left it.
space *machine(space *code, scope_rec *scope, space *frame_base, space *work_base, space *sp,
               space *quads, int run_depth, u32 process);

// Runs the body of a FUNCTION value (`body` is its header record) as a
// nested run. Use this, not machine(body + 1, ...), whenever a function
// body is run: the run then knows it is a body (n-adic frame, GLOBALCHANGE
// marks, frame clean-up at FUNCTIONEND).
space *runbody(space *body, scope_rec *scope, space *frame_base, space *work_base, space *sp,
               space *quads, int run_depth, u32 process);

// Set at start-up when KALMET_NAME_CACHE=0: every name record is looked up
// along the chain at every use, as its first use would be, and no cached
// binding serves. What the cache gives must be what this gives: the tests
// compare the two on the same build.
extern bool fresh_lookups;

// Deepest nesting of runs: two for every slot of the data stack (EACH and
// MASK nest two runs for each call), so that calls that each hold a value
// on the data stack end with its 806 when it is full, never here. A chain
// that holds nothing there is refused with 806 at this depth. The machine
// runs on a thread whose stack is sized for it (front/main.cpp).
constexpr int MAXRUNDEPTH = 2 * STACKREGION;

// The state of one run (one call of `machine`). Inline instructions get a
// pointer to it.
struct machine_run {
  space *code;            // first record of the run
  space *pc;              // current record
  space *next;            // the record the loop runs next (JUMP rewrites it)
  space *header;          // the body's header record when running a body, else null
  scope_rec *start_scope; // the scope the run started with
  scope_rec *scope;       // the current scope
  scope_rec *callee;      // the level this run pushed for its last call
  space *frame_base;      // local slot 0
  space *work_base;       // lowest slot an instruction may consume
  space *quads;
  int run_depth;
  u32 process;
  int condition_register;  // -1 no CHECK yet, 0 false, 1 true
  u16 wrapper_opcode;      // IF_YES/IF_NO while its wrapped instruction runs, else 0
  // The wrapped instruction runs from this copy of its wrapper record,
  // rewritten: the compiled record stays as it is for any nested run of
  // the same body. `wrapper_at` is that record.
  space wrapped;
  space *wrapper_at;
  unsigned char run_trace;
  unsigned char run_step;
  double start_time;          // clock at the start of the run
  double instruction_start;   // clock at the start of the current instruction
  u64 instruction_operations; // `operations` at the start of the current instruction
};

// What an instruction tells the record loop.
enum step_outcome : int {
  STEP_NEXT = 0,    // completed: timing step, then the next record
  STEP_UNTIMED,     // completed, not timed (TRACE, STEP, RUN, NOOP with text)
  STEP_ERROR,       // reported an error: the run leaves through its error exit
  STEP_RETURN,      // the run ends here and returns the top (nested runs)
  STEP_END,         // the run ends as at its END record
  STEP_REEXECUTE,   // run the (rewritten) current record again, from the loop top
};

// An inline instruction: the record is `pc` (run->pc).
using inline_instruction = int (*)(machine_run *run, space *pc);

// Services for the inline instructions.

// Values in the run's work area.
inline long workcount(const machine_run *run) { return long(sp - run->work_base) + 1; }
// Pushes a copy of v (references are the caller's): 806 and false when full.
bool pushspace(machine_run *run, const space &v);
// True when n more values may be pushed; else reports 806 against pc.
bool roomfor(machine_run *run, long n);
// Reports `code` against the current record, for an error exit.
int machine_error(machine_run *run, int code);
// The empty vector that the machine makes (shape [0], depth 0).
space emptyvector();
// Calls the FUNCTION value on top of the stack: `starter` is the record
// that started the call (selects the timing row; null when a VARIABLE
// started it). The call enters its own timing row, so a handler that calls
// returns STEP_UNTIMED. Returns STEP_UNTIMED, or STEP_ERROR after 800/806.
int callfunction(machine_run *run, space *starter);
// What a run in progress holds for a run it starts (the called function,
// a compiled code block, a text): a jump to a top-level run's recovery
// point abandons those runs, and that recovery gives their holds up. Each
// hold is taken and given back in nesting order.
enum run_hold_kind : uint8_t { HOLD_VALUE, HOLD_CODE, HOLD_BLOCK };
// Registers a hold; the caller gives it back with drop_run_hold (and then
// releases it itself) once the run it started has returned.
void take_run_hold(run_hold_kind kind, const space *value, void *block);
void drop_run_hold();
// The holds registered so far, and the release of those above a mark.
u32 run_hold_mark();
void release_run_holds(u32 mark);
// The end of a call (RETURN, FUNCTIONEND, JUMP 0): scope pop, frame
// clean-up. Returns STEP_RETURN for a nested run, STEP_END at top level.
int endcall(machine_run *run);
// The top-level END processing without the return: collection, run report,
// top-of-stack display.
void endreport(machine_run *run);

// Runs one OPERATOR record (categories, dispatch, timing).
int run_operator(machine_run *run, space *pc);

// The CONDITIONAL rule for `pc` (also used by IF_YES and IF_NO): 1 the
// record runs, 0 it is skipped, -1 error 147/148 was reported.
int conditional_test(machine_run *run, space *pc);

// Set while a chunk typed at the step inspector runs: ENDPROCESS then ends
// only that chunk.
extern int inspecting;

// Trace and step switches of every run (TRACE ALL, STEP ALL).
extern unsigned char Trace;
extern unsigned char Step;
// The trace line and the step inspection of a record, called by the loop
// while stepping is armed.
void trace_record(machine_run *run, space *pc);
// The compiled record that `pc` stands for: a wrapped instruction's copy
// stands for its wrapper record.
inline const space *compiled_record(const machine_run *run, const space *pc) {
  return run->wrapper_opcode && pc == &run->wrapped ? run->wrapper_at : pc;
}
void step_record(machine_run *run, space *pc);

// ---- Instructions by opcode.
// Every opcode has a handler `op_<NAME>` (op_CHECK, op_IF_YES, ...). Each
// has a weak default that reports 993 (core/machine_defaults.cpp); the file
// that implements an instruction defines its handler, which replaces it.
// Primitive instructions are defined in core/machine_primitives.cpp.
#define INSTR(id, name, cat, c0, c1) int op_##id(machine_run *run, space *pc);
#include "core/instructions.def"
#undef INSTR

// The handler table, indexed by opcode.
extern const inline_instruction machine_instructions[270];

// What an instruction without an implementation does: 993, except the few
// that the machine itself needs (NOOP, RETURN, FUNCTIONEND, ENDPROCESS,
// PARALLEL, SERIAL, SEED, RANDOMISE).
int default_instruction(machine_run *run, space *pc);
