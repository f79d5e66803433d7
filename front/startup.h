// Start-up of the run-time, after the command line and the banner.
#pragma once

// Lays out the processing units, raises the resource limits, prints the
// machine lines, makes the global symbol table and the system variables,
// clears the stack and the timing rows, greets, starts the workers and
// seeds the main random stream. Returns 0, or 1 when storage ran out (the
// report has been written).
int startup();

// The number of slots the command line asks for: 1 without -c, else
// processors x thrds + 1, capped at MAXSLOTS. Resets thrds to 1 without -c.
unsigned slotcount();

// The global table `memory`, its root scope `variables`, and the system
// variables #IO (integer 1) and #CT (real 1e-15) in `quads`, their names
// bound to the fixed entries.
void makesystemvariables();
