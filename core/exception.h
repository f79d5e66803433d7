// Numbered errors, warnings, signals and the recovery point.
#pragma once

#include <csetjmp>
#include <csignal>

#include "core/records.h"

// Writes the report of `code` (see the message table) and returns, except
// for 999 and the signal codes (-1000 - signo), which jump.
void exception(int code, space **sp_ref, space *pc);

// Set while the compiler reads through the rest of a chunk that will not
// run: the numbered reports (but 27's) and the scanner's own warnings are
// not shown.
extern int reports_muted;

// Out-of-storage reports (27) of the main thread so far: the compiler tells
// by it a chunk that ran out of storage from one that BREAK gave up.
extern unsigned storage_failures;

// exception(code, null, null), then the jump with -1.
[[noreturn]] void exceptionjump(int code);

// Reports signal `signo` (-1000 - signo) and jumps.
void signalexception(int signo);

// Acts on a signal the handler held back (see signals_for_run): reports
// it and jumps. Called only where every value on the stack is whole: the
// machine calls it between records.
void take_pending_signal();

// Whether a print may stop now for the interrupt the handler holds: it
// prints with PrintOut set, on the main thread, outside a count change.
// Printing changes no value, so between two items nothing is half made.
bool print_interruptible();

// Brackets a print to standard output while a chunk runs (true at its
// start, false at its end): meanwhile an interrupted write resumes. A
// print that stops leaves it so until the next chunk's signals_for_run.
void signals_for_print(bool printing);

// The text of a code; codes without one, and any outside 0..1102, give 999's.
const char *errors(int code);

// The recovery point in force, owned by the main thread. A top-level run
// and each compilation arm their own and give the previous one back.
extern sigjmp_buf *recovery_point;

// Jumps to the recovery point in force with `value`.
[[noreturn]] void error_jump(int value);

// siglongjmp(*point, value), for every jump out of nested calls (the
// recovery point's, a worker's slice point). `point` must be armed in a
// frame of this thread's stack above the caller's, as a local of the
// function that armed it. Under AddressSanitizer the shadow of the frames
// the jump leaves, from this function's frame up to the buffer, is
// cleared first: the sanitizer clears it itself (__asan_handle_no_return)
// only while the stack is less than 64 MiB deep, and a frame skipped
// deeper than that would leave its redzones poisoned for whatever code
// later runs there, a false report. From a signal's handler, which runs
// on a stack of its own, all of the thread's stack below the buffer is
// cleared, within the bounds that note_signal_stack() noted (nothing
// without them). Other builds only jump.
[[noreturn]] void jump_to(sigjmp_buf *point, int value);
// Notes the bounds of this thread's stack for jump_to; called where the
// signals' own stack is set up, outside any handler (it is not safe in one).
void note_signal_stack();

// Segmentation faults and bus errors seen so far; the third ends the process.
extern int violations;

// Signal dispositions of the loop. While a chunk runs: interrupt, quit,
// bus error, segmentation fault and floating-point exception are reported
// and jump to the recovery point. While a chunk is read: interrupt and quit
// are ignored, a bus error takes the default action, a segmentation fault
// is reported, a floating-point exception keeps its disposition. A fault
// that the interrupted instruction raised itself is reported at once (the
// process ends when it comes inside a count change or an allocation);
// any other signal that comes while a chunk runs is held in
// `pending_signal` (core/refderef.h) until the machine reaches the next
// record boundary.
// Recovery points must be armed with sigsetjmp(buf, 1), so that a jump out
// of a handler leaves the signal deliverable again.
void signals_for_run();
void signals_for_read();
// Once, before the first chunk: a file size limit fails a write.
void signals_at_startup();
// Whether an interrupt now waits for the next record boundary (a chunk
// runs), so that nothing needs to hold it back.
bool signals_deferred();
