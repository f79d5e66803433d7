// Definitions of the shared state declared in globals.h.
#include "core/globals.h"

volatile int endprocess = 0;
volatile int A_Problem = 0;
volatile int PrintOut = 0;
volatile int stepping = 0;

int quiet = 0;
unsigned char constraindirectories = 1;
unsigned char timing = 0;
unsigned char performance = 0;
unsigned char processor_performance = 0;
u32 MHz = 0;
unsigned char opstime = 0;
unsigned char flops = 0;
unsigned char terse_ops = 0;
unsigned char just_summary = 0;
i32 thrds = 1;

space stack[2 * STACKREGION];
space *sp = stack;
// The instructions test sp > stacktop before ++sp, so with sp at slot 16583 one more push still
// lands, in slot 16584, the first of the second region.
space *stacktop = stack + STACKREGION - 1;

space quads[QUADS];
space instructions[CODEBLOCK];
space summation;

// A new thread starts with 0, the main thread's number, until it stores its own.
thread_local u32 current_unit = 0;

u64 operators = 0;
u64 operations = 0;
u64 flopos = 0;
u64 verbs = 0;

// A name can have at most 31 characters, since its closing NUL must fit the row too.
const char Ranks[12][32] = {"END",      "LOCAL VARIABLE", "LOCAL ADDRESS", "ADDRESS",
                            "OPERATOR", "FUNCTION",       "VARIABLE",      "LABEL",
                            "UNUSED",   "INVALID",        "SCALAR",        "ARRAY"};
