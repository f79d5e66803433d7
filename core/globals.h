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

// Command-line switches (processors and the started count are in
// core/coprocessor.h).
extern int quiet;                            // -q
extern unsigned char constraindirectories;  // starts at 1; -u or a bare u clears it
extern unsigned char timing;                 // -t: timing line after every run
extern unsigned char performance;            // -p: performance lines after every run
extern unsigned char processor_performance;  // -pp: per-MHz line, cycle columns
extern u32 MHz;                              // -pp<MHz>
extern unsigned char opstime;                // -i, -if, -it, -is: time every instruction
extern unsigned char flops;                  // -if, -it: floating-point columns
extern unsigned char terse_ops;              // -it: terse rows
extern unsigned char just_summary;           // -is: only the summary
extern i32 thrds;                            // -th<n>: threads per processor, starts at 1

// The data stack: two regions of STACKREGION slots.
constexpr int STACKREGION = 16584;
extern space stack[2 * STACKREGION];
extern space *sp;        // top value; slot 0 is the empty slot below the first
extern space *stacktop;  // push limit

// Start-up figures, set by the start-up sequence (front/startup.cpp).
extern double physmem;    // physical memory in bytes; 16777216.0 when not reported
extern double starttime;  // time of day at start-up, in seconds
extern double tval;       // time of day of the last reading, in seconds
extern space *stacktops;  // slot STACKREGION - 1: stacktop is reset to it before every run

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
