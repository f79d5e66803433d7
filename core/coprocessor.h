// The vector coprocessors: worker threads that compute slices of a job.
#pragma once

#include "core/records.h"

// Slots laid out at start-up (unit 0 is the main thread), slots in use, and
// the bound for PARALLEL (the slots whose threads started).
extern u32 processors;
extern u32 started_processors;
extern u32 MIN_PARALLEL;

// Lays out `slots` processing units: job records, scratch blocks, semaphores.
void makeslots(u32 slots);
// Creates the worker threads in unit order; stops at the first failure and
// returns the number of slots whose threads started (unit 0 included).
u32 startworkers();
// Posts the stop job to every worker in use, joins them in unit order and
// destroys their semaphores.
void stopworkers();

// Collects every uncollected worker (arguments are ignored).
void wait_for_coprocessors();

// Inclusive first and last item of unit i's share of n items over p units.
u32 LOWER(u32 n, u32 p, u32 i);
u32 UPPER(u32 n, u32 p, u32 i);

// The instructions that steer the engine. Each reports its own errors with
// exception and returns 0 on success, non-zero after an error.
int do_parallel(space **spp, space *pc);
int do_serial(space **spp, space *pc);
int do_seed(space **spp, space *pc);
int do_randomise(space **spp, space *pc);
