// Weak stand-ins for what the coprocessor engine calls in modules not yet
// written. Each real definition replaces its stand-in.
#include "core/coprocessor.h"

#define WEAK __attribute__((weak))

// The instruction timing rows belong to the machine.
WEAK void enter_job_flops(u16, u64) {}
