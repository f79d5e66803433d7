// Services shared by the file, output and editor instructions.
#pragma once

#include <cstdio>

#include "core/machine.h"
#include "core/records.h"

// A text value of n bytes: a vector, a character scalar for one byte, the
// empty vector (with HASASCII) for none.
space text_value(const unsigned char *bytes, u64 n);

// Reads the rest of `f` into a new counted block; *n gets its length.
unsigned char *read_all(FILE *f, u64 *n);

// Compiles `f` chunk by chunk and runs each as a nested run of `run`,
// up to the end of the file (READ, LOAD, EDIT).
void run_file(machine_run *run, FILE *f);

// Resources that an error jump out of a nested run would strand: held
// under the frame of the instruction that owns them, and released by the
// next instruction that finds that frame gone. `frame` is the owner's
// __builtin_frame_address(0).
int hold(void *frame, FILE *f, space *code, const char *path);
void hold_file(int h, FILE *f);
// The file entry h removes when released (a counted copy; null: none).
void hold_path(int h, const char *path);
// Closes the stream (not standard output), releases the code block and
// removes the file of the entry.
void release_held(int h);
