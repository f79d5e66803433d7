// The vector coprocessors: worker threads that compute slices of a job.
//
// Protocol (main thread only): call begin_job(), which collects the previous
// job and clears the broadcast record; fill the fields the job needs; call
// post_job(), which fixes the job's inputs and wakes the workers; compute
// slice 0 and return without waiting. Whatever reads the result later calls
// wait_for_coprocessors() first.
#pragma once

#include <pthread.h>

#include <csetjmp>

#include "core/globals.h"
#include "core/records.h"

// Slots laid out at start-up (unit 0 is the main thread), slots in use, and
// the bound for PARALLEL (the slots whose threads started).
extern u32 processors;
extern u32 started_processors;
extern u32 MIN_PARALLEL;

struct coprocessor_job;
// A slice function handed over in `request_handler` (used in place of the
// opcode's own twin when `request` is not 0).
using slice_handler = void (*)(const coprocessor_job &job, u32 unit, i32 *stream);

// One parallel job (the broadcast record) or one unit's record. The fields up
// to `busy` are those of the 32-bit layout, pointers widened, but for the
// parked operand: a splitting primitive keeps its operands on the stack
// until it has collected its job. The ones after it fix the job's inputs at
// posting so that no worker reads a stack slot, an instruction record or a
// system variable that the main thread may rewrite.
struct alignas(64) coprocessor_job {
  space *instruction;  // the posting OPERATOR record; null means no job
  space *stack;        // the slot that receives the result (SEED: the seed)
  uint8_t fresh_result;     // 1: result items go to a new block
  uint8_t right_single;     // dyadic: the right operand is the single item
  u32 flags;           // dyadic: left | right flags
  union {
    u32 kind;          // INTERVAL: the element kind to generate
    u32 result_flags;  // unit record: kind bits the unit produced
  };
  u16 representation;  // INTERVAL: representation of the items
  u32 elements;        // n, the items split over the units
  void *parameters;    // INTERVAL: counted parameter block, dropped at collection
  element *first_data;
  element *second_data;
  element *result_data;
  space *quads;        // the system variables the twins read (the job's copy)
  u64 spare_statistics[2];
  u64 flops;           // unit: floating-point operations of the current job
  u64 flops_total;     // unit: all jobs
  u32 request;         // not 0: run request_handler instead of the twin
  slice_handler request_handler;
  uint8_t collected;        // unit: 1 when its part of the last job was collected
  uint8_t busy;             // unit: 1 while the worker runs a job

  // Fixed at posting.
  u16 opcode;          // effective opcode: the primitive that posted
  u32 units;           // processing units that share the job (processors)
  u32 min_parallel;    // MIN_PARALLEL when posted
  i32 grid_rank;       // INTERVAL: rank of the result value
  i32 seed;            // SEED: the workers' seed
  double ct;           // #CT as a real
  // Slots the main thread has above the slot its nested calls push above
  // (-1: no bound but the worker's area), so that a worker's nested call
  // finds the room the serial run would.
  i64 stack_room;
  space record;        // copy of the posting instruction record
  space operand;       // copy of the job's stack value as posted
  space quads_copy[QUADS];
  element io_item;     // #IO's item, pointed to by quads_copy[QUAD_IO]
  element ct_item;     // #CT's item, pointed to by quads_copy[QUAD_CT]

  // Unit record: the first error the unit met in the current job (0: none).
  i32 error;
  // Unit record: element operations of the unit's nested calls not yet
  // added to `operations` (which only the main thread writes).
  u64 operations;
};

// The broadcast job, one record per slot, and the permanent scratch blocks.
extern coprocessor_job to_coprocessors;
extern coprocessor_job *from_coprocessor;
extern element **scalaricus;
// Thread handles (entries 1 and up).
extern pthread_t *threads;
extern u32 *unit_numbers;

// Each worker's own stack area for the nested calls of its twins; slot 0 is
// the empty slot, slot 1 holds the worker's copy of the job's stack value.
// As large as the main thread's region, so that a value nested as deep as
// the main thread can take is taken by a worker too.
constexpr u32 WORKER_STACK = STACKREGION;
extern space **unit_stack;
// The push limit of the running unit's stack (unit 0: stacktop). A
// worker's limit lies the job's `stack_room` above slot 1 of its area.
space *unit_stacktop(u32 unit);
// The native stack a thread needs for the recursion of the deepest nested
// value: every worker gets it, and the machine's thread gets it on top of
// the room of its nested calls (front/main.cpp).
size_t nesting_stack_size();

// Lays out `slots` processing units: job records, scratch blocks, wake flags.
void makeslots(u32 slots);
// Creates the worker threads 1 .. processors - 1 in unit order with every
// signal blocked and a thread stack as large as the main thread's may grow;
// stops at the first failure and returns the number of slots whose threads
// started (unit 0 included).
u32 startworkers();
// ENDPROCESS: posts the stop job to every started worker without waiting.
void post_stop(space *pc);
// Posts the stop job to every started worker not yet stopped, joins them in
// unit order.
void stopworkers();
// After the session's release, with every worker joined: the job copies,
// the units' records and stacks and the scratch blocks keep no pointer to
// what the session let go of, so that a leak checker sees every lost block.
void forget_unit_copies();

// Collects every uncollected worker: merges the result flags and releases
// the parameters. When a worker met an error, the half-written result is
// replaced by an empty vector, the error is reported once against the
// posting instruction and the main thread jumps to its recovery point.
void wait_for_coprocessors();
// The same collection for the error path and the recovery point: reports
// the worker's error only when `report` is set, never jumps. Returns the
// error code (0 for none).
int collect_coprocessors(bool report);

// The end of a split call's job, collected before the call returns so that
// a failed slice ends the run at this instruction with the operands as they
// were, as a serial run does. The workers' kind bits join `kinds`. After an
// error, the call's new block `fresh` (null: the result went in place) is
// released with the items written so far, the error is reported at *spp
// against `pc` and the call jumps to its recovery point; `walk` as below.
void settle_split_job(u32 &kinds, element *fresh, space **spp, space *pc, bool walk = true);
// A call's new block of items that no unit writes any more: the items
// written so far (the rest are still zero), then the block. Without `walk`
// the block holds no references (it was not cleared: nothing of it is read).
void release_fresh_block(element *block, bool walk = true);

// Whether a job of n items with this work_mode is split.
bool split_work(u64 n, int work_mode);
// Collects the previous job and returns the broadcast record with its
// per-job fields cleared (the caller then fills it and calls post_job).
coprocessor_job *begin_job();
// Fixes the job's inputs (a copy of *pc, of the stack value, of #IO and #CT,
// the effective opcode: `opcode`, or derived from *pc when 0), sets
// `instruction` last and posts units `processors` - 1 down to 1.
void post_job(space *pc, u16 opcode);

// Inclusive first and last item of unit i's share of n items over p units.
// An empty share has its last index below its first; a unit whose share
// starts at n or beyond gets first n, last n - 1.
i64 LOWER(u32 n, u32 p, u32 i);
i64 UPPER(u32 n, u32 p, u32 i);

// The opcode of the primitive a record runs: POW2.. LOG10, MASK and the
// REDUCE family run another primitive.
u16 effective_opcode(const space &pc);

// Worker-side error handling. exception() on a worker records the code here
// instead of printing; error_jump() and exceptionjump() on a worker call
// worker_abandon(), which ends the slice and goes back to the worker loop.
void worker_error(int code);
[[noreturn]] void worker_abandon();
// Makes `point` the place an abandoned slice of this worker returns to and
// gives back the one in force before; code that holds blocks while it runs
// a nested call arms its own point, releases them and abandons again.
sigjmp_buf *swap_slice_point(sigjmp_buf *point);

// Adds element operations to the running unit's count: `operations` on the
// main thread, the unit record's on a worker, added in at collection.
void addoperations(u64 n);

// The workers' floating-point count of a collected job, for the instruction
// timing row of `opcode` (main thread; defined where InstructionTiming is).
void enter_job_flops(u16 opcode, u64 flops);

// The INTERVAL grid fill of items first .. last of the job (shared by the
// workers and the main thread's slice); adds the flops to the running unit.
void interval_fill(const coprocessor_job &job, i64 first, i64 last);

// The worker's side of the wake-up: returns the first job word after
// `seen` that unit `unit` takes part in, spinning briefly before it sleeps.
u32 wait_for_job(u32 unit, u32 seen);
// The worker's part of a job is written: counts it done, waking the main
// thread if it sleeps on the last one.
void finish_job();

// Worker threads.
void *vector_coprocessor_thread(void *unit);
void vector_coprocessor(space *quads, int run_depth, u32 unit);

// The instructions that steer the engine. Each reports its own errors with
// exception and returns 0 on success, non-zero after an error.
int do_parallel(space **spp, space *pc);
int do_serial(space **spp, space *pc);
int do_seed(space **spp, space *pc);
int do_randomise(space **spp, space *pc);
