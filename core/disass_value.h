// What the printer (core/disass.cpp) and the exact forms of values
// (core/disass_value.cpp) take from each other.
#pragma once

#include <cstdio>

#include "core/records.h"

struct scope_rec;

namespace disassembly {

// Deeper nesting than this is shown as " ???" rather than risking the stack.
constexpr int MAXLEVEL = 3000;

// The printer.
void disass_(FILE *out, const char *prefix, const space *v, int level, int readable, bool invector);
// A name with its scope prefix, quoted where it would not read back bare.
void writename(FILE *out, const char *sigil, const char *name);
void item(FILE *out, const element &e, const space &v, int level, int readable, bool invector,
          bool &run);
void realnumber(FILE *out, double x);
void bits(FILE *out, u32 v, int n);
bool stringbinary(const element *cells, u32 i, u32 n);

// A print to standard output looks at a held interrupt now and then and
// stops there; print_start and print_end bracket a whole print.
void printed_item(FILE *out);
void print_start(FILE *out, const space *v);
void print_end(FILE *out);
// Set while disass_value lends keyword_scope the session's bindings, so
// that a stopped print gives them back.
extern bool lent_keywords;

// The exact forms.
bool vector_constant_name(const char *name);
// Whether the string form of a nested text starts, in a vector constant,
// with what the scanner reads there as one character.
bool string_read_as_character(const space &v);

// The forms of an empty value and what each reads back as: "#NIL" (depth
// 0, no kind, not inside a vector), "()" (integers) and "''" (characters)
// of depth 1, and "()" with its shape suffix (depth 1, no kind: the suffix
// reshapes, which leaves no kind). An empty value of any other kind or
// depth has no form.
enum empty_form { EMPTY_NONE, EMPTY_NIL, EMPTY_PLAIN, EMPTY_SHAPED };
empty_form emptyform(const space &v, bool invector);
void emptyvalue(FILE *out, const space &v);
bool needs_expression(const space &v, int level);
void expression(FILE *out, const space &v, int level);

// Whether a value reads back as itself (rereadable, at a depth).
bool rereadable_(const space *v, int level, const scope_rec *seen);
// Whether the constants in a function's body read back.
bool rereadable_body_constants(const space *fn, int level, const scope_rec *seen);
// A SAVE's judgement starts: what the judgement remembered of the last one
// (the verdicts, the levels it pushed) is let go of, as the session has
// changed since.
void judgement_begin();
// Whether the values judged since share no table that their texts make
// each again and a judged record may change (a table held by two written
// bindings: one function under two names, a maker and what it made).
bool judgement_end();
// Of two bindings of one table to the same function, the later one is
// written as the earlier one's value, so that both hold its one table:
// the earlier one's name, once note_written has noted it, or null.
const char *written_as(const space *v);
void note_written(const space *v, const char *name);
// Bindings of one table to functions written in a context of their own
// that was one table, a few short ones: one maker makes that table for
// them all, as it was one before. That table, for a binding that is one of
// them (null otherwise).
const bucket *made_with_others(const space *fn, const scope_rec *seen);
// The most functions one maker makes so, and the most records they hold.
constexpr u32 MADE_TOGETHER = 8, MADE_TOGETHER_RECORDS = 512;
// Whether two bindings hold one function (written_as writes the later).
bool same_function(const space *a, const space *b);
// SAVE's judgement of a function (core/save_judgement.cpp): whether its
// text reads back as a function whose calls reach what this one's reach.
// `standalone`: bound or on the stack, where a function whose call
// pushes a table neither global nor its own is written in a context.
bool function_reads_back(const space *fn, int level, const scope_rec *seen, bool standalone);
// Whether a function's text was compiled in a table that is neither the
// global one nor its own (its maker's, a context's): it is written in a
// context of its own.
bool in_own_context(const space *fn, const scope_rec *seen);
// The names its records look up along the chain that the global table
// binds, bound there before its text is read back, so that they are found
// again as they are now.
// Each is given once from the start of a judgement on, as the file it is
// written into binds it from there on; beside them the $ names its compile
// found that the global table does not bind, which are forgotten again
// after the text (forgotten_after).
void prebound_names(const space *fn, void (*write)(const char *name, void *data), void *data);
void forgotten_after(const space *fn, void (*write)(const char *name, void *data), void *data);
// The names the global table binds that a function's text must not find
// when it is read back (a $ name that made its own table): forgotten before
// the text and bound again after it.
void unbound_for_text(const space *fn, const scope_rec *seen, void (*visit)(const char *name, void *data),
                      void *data);
// The names a value's text binds in the global table when it is read back:
// its plain names and addresses.
void created_names(const space *v, void (*visit)(const char *name, void *data), void *data, int level = 0);
// What a text written in a context of its own finds in the table it was
// compiled in: each name bound in the context again, with its value where
// it is set (null where unset), at most CONTEXT_NAMES of them (SAVE
// refuses a text that needs more, or a value no constant carries).
constexpr u32 CONTEXT_NAMES = 64;
// Such names, each once; `full` once more were offered than it holds.
struct context_names {
  const char *at[CONTEXT_NAMES];
  const space *value[CONTEXT_NAMES];
  u32 n;
  bool full, unwritable;
};
// Adds a name to the context_names at `data`.
void gather_context_name(const char *name, void *data);
// The label that makes the own table of the maker such functions are
// written in: a name no record of their texts looks up.
const char *maker_label(const space *const *fns, u32 n);
// Those of a function written in a context of its own (none otherwise).
void context_bindings(const space *fn, const scope_rec *seen, context_names &words);
// Whether the text being written reads back where such a word is bound.
bool reproduced_word(const char *name);

// A word of the text the writer makes around values (MARK, COLLECT,
// RESHAPE, SET, ...): "::" first where, written bare, it would read back
// as a binding, so that it reads back as the instruction whatever the
// workspace binds.
void word(FILE *out, const char *w);
// The scope a workspace is written from, while it is (null after): the
// writer's words are looked up there once each.
void writing_from(const scope_rec *scope);
// The names a chunk of the text binds as it is read back, each value's
// gathered before the chunk is written (chunk_binds), forgotten where it
// ends: a word among them is escaped too. chunk_open: whether they are
// being gathered.
void chunk_binds(const space *v);
void chunk_ends();
bool chunk_open();
// The word that compiles the hidden parameter constant that item e is
// (ATAN, SQRT, ...), written as the word whose instruction does not run;
// null for any other item.
const char *hidden_word(const element &e);
// The condition a conditional value is pushed under.
void condition(FILE *out, const space &v);
// A long value in a workspace or stack file is written in chunks that LOAD
// compiles one at a time (workspace_value sets this); never inside a
// function's body, which is one record of its chunk.
bool pause_splitting();
void resume_splitting(bool was);
// The file's own "." ended a chunk.
void chunk_ended();
// Before a value of a stack file: a chunk that has no room left for one
// more is ended.
void room_for_value(FILE *out);

}  // namespace disassembly
