// The stack machine.
#pragma once

#include "core/records.h"

struct scope_rec;

// Runs `code` until its END record; returns the slot of the new top.
space *machine(space *code, scope_rec *scope, space *frame_base, space *work_base, space *sp,
               space *quads, int run_depth, u32 process);
