// Clocks, the per-instruction timing rows and the reports built on them.
#pragma once

#include <atomic>
#include <cstdio>

#include "core/records.h"

constexpr int TIMINGROWS = 270;

// One row per opcode: elapsed seconds, their squares, element operations
// (at least 1 per execution), floating-point operations. Written by the
// main thread only; atomic so that a report never reads a torn figure.
struct timing_row {
  std::atomic<double> t, t2, n, f;
};
extern timing_row InstructionTiming[TIMINGROWS];

// Start mark of the current top-level run, and the time of the last nested
// run (or of the top-level run, for its report).
extern double prevtime;
extern double duration;

// The time of day in seconds (microsecond resolution).
double readclock();

// Clears every timing row.
void cleartiming();

// Enters one execution into row `row` (rows beyond the table are ignored):
// `seconds` elapsed, `ops` element operations (1 when 0), `fl` flops.
void entertiming(u32 row, double seconds, u64 ops, u64 fl);

// The lines of -p and -pp after a top-level run (tval already read).
void writeperformance();

// The instruction timing report of -i, -if, -it and -is.
void timingreport(FILE *out);

// The "Spent" line for `seconds` since start-up.
void writespent(FILE *out, double seconds);
