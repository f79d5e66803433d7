// The compile driver: compiles one chunk of program text into a code block,
// and the compile state and record emitters that the scanner's actions share.
#pragma once

#include <cstdio>

#include "core/records.h"

struct scope_rec;
struct bucket;

// Compiles the next chunk into `code`; returns the records written up to and
// including END, or 0 when the compilation was abandoned (out of storage,
// BREAK, a signal, or a chunk that would overflow its block). `code` must
// have room for CODEBLOCK records. When `text` points to a string, the chunk
// is read from it and *text is advanced past every byte consumed; else it
// is read from `in` (standard input when null). An abandoned chunk has
// already released what it wrote: callers neither run nor clean it up.
int fill(space *code, scope_rec *scope, space *quads, FILE *in, char **text, int newline_mode);
// Releases the local table the last chunk made current at top level (fill
// does so itself before the next chunk; call it once the last chunk has
// been run and cleaned up).
void fill_release();
// The level the last chunk made for its local names, while the compiler
// keeps it (a root of the table collection), or null.
scope_rec *compiler_level();

// What the scanner has read so far: its reads of input, the bytes of
// unfinished tokens it moved before them, and its looks at bytes (all grow
// with the input, not with the square of a token's length).
struct scanner_counts {
  unsigned long reads;
  unsigned long moved;
  unsigned long looks;
};
scanner_counts scanner_reads();

// ---- Start conditions (the flex numbering follows this order).
enum : int {
  SC_INITIAL = 0,
  SC_ADDRESS = 1,
  SC_VECTOR = 2,
  SC_SHAPE = 3,
  SC_SUBSHAPE = 4,
  SC_STRING = 5,
  SC_COMMENT = 6,
  SC_MASK = 7,
  SC_NAME = 8,
  SC_ADDRESS_NAME = 9,
  SC_QUOTED = 10,
};

// ---- Compile state, reset by fill for every chunk (except kalmet_op).

// One open function definition, or one open nested vector or string.
struct compile_frame {
  space *code_slot;       // where compilation resumes in the enclosing code
  space *limit;           // the enclosing pctop
  u16 saved_funcvars;
  scope_rec *saved_scope;  // scope in force when the frame was pushed
  space *body_pc;          // first slot of the body, or the nested value
  unsigned char kind;      // FRAME_FUNCTION or FRAME_NESTED
  space *saved_block;      // the enclosing code block and its end
  space *saved_block_end;
};
enum : unsigned char { FRAME_CHUNK = 0, FRAME_FUNCTION = 1, FRAME_NESTED = 2 };

constexpr int RETURNSTACK = 16584;
extern compile_frame returnstack[RETURNSTACK];
extern u16 pcsp;           // frames in use; 1 at top level
extern space *pctop;       // 807 is reported for records at or beyond it
extern u16 funcvars;       // locals declared by the definition being compiled
extern int nofend;         // set while a period forces a definition to end
extern unsigned char kalmet_op;  // "::": next keyword is the built-in one
extern int flag;           // newline mode 0, 1 or 2
extern char *string;       // position in the string source, or null
extern i16 depth;          // deepest nesting reached in the vector constant
extern u16 subvector;      // vectors and strings open inside it

constexpr int VARSTACK = 512;
extern u16 varsp;
extern unsigned char varstack[VARSTACK];

// The name being collected: a growing data block.
struct name_buffer {
  char *text;
  u32 length;
  u32 capacity;
};
extern name_buffer operat;

// Scratch copy of a token. The number rules parse the token in place and do
// not use it; whoever copies into it must bound the copy (QSIZE - 1 bytes).
constexpr int QSIZE = 256;
extern char q[QSIZE];

// Scanner working values: the slot that receives the next record, the first
// slot of the code being compiled, and the scope names are bound in.
extern space *write_slot;
extern space *code_start;
extern scope_rec *current_scope;
// The first slot of the chunk's top-level block (for the block's hard end).
extern space *chunk_base;
// The code block records are being written into (the top-level block or a
// function body) and its end: a record may not come within HARD_MARGIN
// records of that end.
extern space *code_block;
extern space *code_block_end;
constexpr int HARD_MARGIN = 4;

// ---- The input step and the current token (defined with the rules).
extern char *yytext;
extern int yyleng;

// ---- Emitters.

// Replaces every high minus (0xAF) of the current token by "-".
void fixsign();
// The same for any NUL-terminated text.
void fixsign_text(char *text);

// Writes an OPERATOR record (1) or a VARIABLE record referring to the user's
// binding of `word` (0) at *pc_ref, checks it and advances *pc_ref.
int oper(space **pc_ref, scope_rec *scope, const char *word, u16 opcode);

// A scalar constant of one item of `kind` with REPR_NUMBER; the caller sets
// the flags and the value.
void constant(space *s, i32 kind);
// The shared, permanent name block of a named item's spelling (the
// spellings are the named constants': a few dozen).
char *constant_name(const char *name);
// As constant, with the item's representation, attributes and the shared
// name of `name`.
void named_constant(space *s, i32 kind, u16 representation, u16 attributes, const char *name);
// Appends one named item to the vector constant v; returns the new item
// for the caller to store the value into.
element *named_vector_constant(space *v, u32 kind_bit, i32 kind, u16 representation,
                                u16 attributes, const char *name);

// Gives the chunk up: `code` is reported once, the rest of the chunk is read
// through unseen and none of it runs (a chunk too long for its block, a
// constant nested deeper than values may be).
[[noreturn]] void refuse_chunk(int code);

// The program-storage check of a record just written (807 from pctop on).
// A record so near the end of the top-level block that the chunk's closing
// records would not fit abandons the chunk.
void storage_check(space *record);

// Writes the END record at *pc_ref (not advanced).
void write_end(space *r);

// A period, END or a line end in modes 1 and 2: ends the chunk (finishing a
// pending definition by force first); returns the END record.
space *chunk_end(const char *word);
// End of input in any start condition; returns the END record.
space *input_end(int start_condition);

// A pending function definition finished by force before the chunk ends
// (function definitions provide it).
void force_finish_definition(const char *word);
// Unfinished constructs at the end of input: afterwards write_slot lies in
// the top-level block.
void abandon_open_constructs(int start_condition);

// ---- Literals (front/literals.cpp).

// Fills `e` with the integer or real of number text (integer_form: the
// token is an integer literal).
void number_item(element *e, const char *text, bool integer_form);
// Fills `e` with a cartesian (polar false) or polar hypercomplex literal
// of `kind`; an octonion gets its own block of components.
void hyper_item(element *e, const char *text, i32 kind, bool polar);
// The value of a bit literal's digits (after "0#"), the count of digits
// written, and whether more than `maxbits` remain after the leading zeros.
u32 bit_value(const char *digits, u32 *written, bool *too_long, int maxbits);

// Named constants.
struct named_value {
  const char *spelling;
  i32 kind;  // INTEGER or REAL
  u16 representation;
  double value;
  bool minus;  // may be written with a leading "-"
};
// The entry of a spelling (a leading "-" is taken off and reported).
const named_value *find_named_constant(const char *spelling, bool *negated);

// The SC_INITIAL literal actions: each writes one record at write_slot,
// checks it and advances write_slot.
void emit_number(const char *text, bool integer_form);
void emit_hyper(const char *text, i32 kind, bool polar);
void emit_bits(const char *text);
void emit_binary_character(const char *text);
void emit_named_constant(const char *text);
void emit_nil();

// Strings: the opening quote writes the empty string record at write_slot;
// each character appends one item; closing finishes it.
void string_open(space *s);
void string_append(space *s, unsigned char c, u16 representation);
// One more item at the end of the string or vector constant s, zeroed but
// for what the caller writes; the block grows by doubling, and fit_items
// gives it back its exact size when the record closes.
element *append_item(space *s);
void fit_items(space *s);
// The byte of a binary character `0#...` (810 beyond 8 significant digits).
unsigned char binary_character(const char *text, space *record);
void string_close(space *s);
// The closing quote of a string followed by "[": the shape is dropped and
// the entries of the suffix follow.
void string_close_for_shape(space *s);

// The closing quote of a string nested in a vector constant hangs it into
// the enclosing vector (vector constants provide it).
void close_nested_string();

// ---- Vector constants (front/vectors.cpp).
void vector_open(bool enclosed);
void vector_nested_open();
void vector_string_open();
void vector_number(const char *text, bool integer_form);
void vector_hyper(const char *text, i32 kind);
void vector_bits(const char *text);
void vector_named(const char *text);
void vector_character(unsigned char c);
// ")" (with_shape: ")" then "["); returns the start condition to enter.
int vector_close(bool with_shape);
void shape_entry(const char *text);
// "]": returns the start condition to enter.
int shape_close();
bool vector_is_open();
// Gives up every open constant from the innermost out (end of input, a
// jump); afterwards write_slot is the outermost constant's slot, empty.
void vector_abandon();
// True while the innermost frame is a nested vector or string.
bool in_nested_frame();

// ---- Names, addresses, labels and local variables (front/names.cpp).
void name_start(const char *bytes, int n);
void name_append(const char *bytes, int n);
void name_finish(bool address);
void prefixed_name(const char *text, bool address);
// A quoted name: the opener (STX and an optional prefix), then its bytes
// as the scanner reads them (name_append), then the ETX.
void quoted_name_open(const char *opener, bool address);
void quoted_name_close();
void label_define(const char *text);
void label_address(const char *text);
void local_variable(const char *text, bool address);
// The innermost pending definition's FUNCTION record, or null.
space *pending_function();

// ---- Function definitions (front/functions.cpp).
void function_header(const char *text, i16 arguments, u16 locals, bool keep_sign);
// A header with counts: reads them from the text (ARGS n, VARS m).
void counted_header(const char *text);
void function_end(const char *word);
// End of input with definitions pending: each is finished by force.
void finish_all_definitions();
// Releases every pending definition (a jump abandons the chunk).
void release_pending_definitions();
