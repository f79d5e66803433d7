// The slice kernel frame: what a coprocessor runs for its unit's share of
// a job posted by a dyadic scalar function.
#pragma once

#include "dyadic/dyadic_frame.h"

// Computes this unit's items of the broadcast job by the descriptor's
// rules, and leaves the kind bits in the unit's result_flags. Never posts,
// never waits, never jumps to the main thread's recovery point.
void dyadic_kernel(const dyadic_desc &d, space **spp, space *pc, space *quads, u32 unit);
