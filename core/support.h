// Printing of values, dumps and stack files, and key texts.
#pragma once

#include <cstdio>

#include "core/records.h"

// Prints any space recursively: re-readable (readable 1) or inspection form.
void disass(FILE *out, const char *prefix, space *v, int level, int readable);

// A value as re-readable source that leaves it on the stack as it is, its
// condition included (SAVE, WRITE, EDIT, stack files).
void disass_value(FILE *out, space *v);
// The same in a workspace or stack file, which LOAD reads back among the
// session's bindings: a function made where its calls push a table of
// its maker's or a context's is written so that they push one of its own.
// `bound` says which names LOAD has bound in the global table by then
// (null: those the global table binds with a set value).
void workspace_value(FILE *out, space *v, bool (*bound)(const char *name, void *data) = nullptr,
                     void *data = nullptr);
// Functions made in one table, which one maker written once makes again
// (disassembly::made_with_others), left on the stack in turn.
void workspace_made_together(FILE *out, space *const *vs, u32 n, bool (*bound)(const char *name, void *data),
                             void *data);

// Where set, the re-readable form writes a word that this scope binds with
// "::", so that it reads back as the instruction.
extern scope_rec *keyword_scope;

// Whether v has a re-readable form: no file items, no hidden selector, and
// for a function, no name whose binding the text cannot give back when it
// is read at the top level; its names are looked up as they would be from
// `seen`, the chain that SAVE runs in.
bool rereadable(const space *v, const scope_rec *seen);

// Set at start-up when KALMET_SAVE_JUDGEMENT=0: SAVE writes whatever its
// writer writes and refuses nothing it could write, so that the tests can
// LOAD what it would have refused and see whether it comes back.
extern bool save_unjudged;

// Title, then v in the inspection form; PrintOut is set meanwhile.
void dump(FILE *out, const char *title, space *v);

// The stack file of the slots from..to inclusive, then ".".
void dumpstack(FILE *out, space *from, space *to);

// Key text of a value, instruction, function or name: a new counted string.
char *TOAddr(space v, int depth);
int TOAddr1(space v, int depth, char **buffer, int capacity, int pos);
int realtox(char *out, double v);
int rtox(char *out, double v);
int itox(char *out, int n);

// The -t timing line.
void writetime(int rank, int opcode);
