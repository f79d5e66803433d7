// The frame every monadic scalar function runs on: the main-thread driver
// (split decision, block choice, hand-off, loops, nested items, tail) and
// the item runner it shares with the slice kernels. A function supplies a
// descriptor built by make_monadic<Rules>() in monadic/monadic_rules.h.
#pragma once

#include "core/records.h"

// Rule tables are indexed by element kind, 0 .. OCTONION.
constexpr int MONADIC_KINDS = OCTONION + 1;

struct monadic_desc;

// Per-call state shared by the loops, the rules, the nested items and the
// errors. One per call, linked to the call that made it, so that an error
// can give back what the unfinished calls hold.
struct monadic_ctx {
  const monadic_desc *desc;
  space *top;         // the operand slot; nested items use the slots above
  space *pc;
  space *quads;
  i32 *stream;        // the random members' stream
  space *marked;      // what a draw marks ISPROBABLE (the operand, or a kernel's own record)
  int nested_mode;    // work_mode of nested calls: fresh - 2
  bool fresh;         // the results go to a new block
  bool scalar;        // rank 0: every holder counts the item's name
  bool posted;        // this call posted a job
  int depth;          // nesting level below the call the machine or a kernel made
  u32 kinds;
  u64 flops;
  double ct;
  monadic_ctx *outer;
  element *pending;   // a new block not yet installed (freed on error)
  space *held;        // a nested copy holding references of its own (released on error)
};

// One item: s is the source, d the destination, which is s itself in place
// (rules read before they write). A destination in a new block arrives
// zero-filled.
using monadic_item_fn = void (*)(const element &s, element &d, monadic_ctx &c);
using monadic_loop_fn = void (*)(const element *s, element *d, u64 n, monadic_ctx &c);
using monadic_fn = void (*)(space *top, space *pc, space *quads, int work_mode);
using monadic_random_fn = void (*)(space *top, space *pc, space *quads, int work_mode, i32 *stream);

struct monadic_desc {
  u16 opcode;
  monadic_fn self;                 // the member itself, for nested items
  monadic_random_fn self_random;   // the same for members that draw
  bool repairs_ct;                 // #CT is repaired and read first (FLOOR, CEILING, FACTORIAL)
  u32 homogeneous_991;             // kind bits the homogeneous loop treats as impossible
  u32 refuses;                     // kind bits whose items the rule may refuse by value
  monadic_item_fn items[MONADIC_KINDS];  // null: refused with 994
  monadic_loop_fn loops[MONADIC_KINDS];
};

// The main-thread primitive: the call form of every monadic scalar function.
void monadic_frame(const monadic_desc &d, space *top, space *pc, space *quads, int work_mode,
                   i32 *stream);

// Nesting deeper than this is refused with 806 rather than risking the
// thread's own stack (each level is a few frames of C++ recursion).
constexpr int MONADIC_NESTING = 1000;

// The slice kernel: this unit's items of the broadcast job.
void monadic_kernel(const monadic_desc &d, space *operand, space *pc, space *quads, u32 unit,
                    i32 *stream);

// Items lo .. lo + count - 1 of s into d; shared by the main thread and the
// kernels, so that a split run computes what a serial one does.
void monadic_items(monadic_ctx &c, bool homogeneous, const element *s, element *d, u64 lo,
                   u64 count);

// Reports `code` and ends the call, giving back what unfinished calls hold:
// on the main thread through exception and the jump; on a worker the slice
// is abandoned and the code left for the collector.
[[noreturn]] void monadic_fail(const monadic_ctx &c, int code);

// An item whose name or octonion block is counted: the rule, with the
// holds settled around it.
void monadic_held_step(monadic_item_fn f, const element &s, element &d, monadic_ctx &c);

// Makes c the innermost unfinished call of this thread (a chain starts
// afresh from a call of the machine or a kernel), and takes it off again.
void monadic_enter(monadic_ctx &c, bool chain_start);
void monadic_leave(monadic_ctx &c);

// Brings #CT (quads entry 6) into a real in [0, 1] and returns it. Writes
// only what must change, into a block of #CT's own.
double repair_comparison_tolerance(space *quads);
