// Run-state flags, the data stack, the system variables and the counters
// that the whole interpreter shares.
#pragma once

#include <csignal>

#include "core/records.h"

// Run-state flags (main thread).
extern volatile int endprocess;
extern volatile int A_Problem;
extern volatile int PrintOut;
extern volatile int stepping;

// Command-line switches.
extern int quiet;          // -q
extern int unconstrained;  // -u
extern int timing;         // -t
extern int performance;    // -p / -pp
extern long mhz;           // -pp<MHz>
extern int instrtiming;    // -i, -if, -it, -is: 0 off, else the report kind

// The data stack: two regions of STACKREGION slots.
constexpr int STACKREGION = 16584;
extern space stack[2 * STACKREGION];
extern space *sp;        // top value; slot 0 is the empty slot below the first
extern space *stacktop;  // push limit

// System variables of region 0; index 2 is #IO, index 6 is #CT.
constexpr int QUADS = 8;
constexpr int QUAD_IO = 2;
constexpr int QUAD_CT = 6;
extern space quads[QUADS];

// The top-level code block.
constexpr int CODEBLOCK = 2048;
constexpr int CHUNKLIMIT = 1024;
extern space instructions[CODEBLOCK];

// The scalar template copied wherever a scalar is made at run time.
extern space summation;

// The unit number of the running thread: 0 is the main thread.
extern thread_local u32 current_unit;

// Statistics.
extern u64 operators;   // records executed in the current run
extern u64 operations;  // element operations (main thread)
extern u64 flopos;      // floating-point operations of the current instruction
extern u64 verbs;       // instructions executed since start-up

// Adds floating-point operations to the running unit's count.
void addflops(u64 n);
