// Definitions of the shared state declared in globals.h.
#include "core/globals.h"

volatile int endprocess = 0;
volatile int A_Problem = 0;
volatile int PrintOut = 0;
volatile int stepping = 0;

int quiet = 0;
int unconstrained = 0;
int timing = 0;
int performance = 0;
long mhz = 0;
int instrtiming = 0;

space stack[2 * STACKREGION];
space *sp = stack;
space *stacktop = stack + STACKREGION - 1;

space quads[QUADS];
space instructions[CODEBLOCK];
space summation;

thread_local u32 current_unit = 0;

u64 operators = 0;
u64 operations = 0;
u64 flopos = 0;
u64 verbs = 0;

const char Ranks[12][32] = {"END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS",
                            "OPERATOR", "FUNCTION",       "VARIABLE",      "LABEL",
                            "UNUSED",   "INVALID",        "SCALAR",        "ARRAY"};
