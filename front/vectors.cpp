// Vector constants: the whole value is built at compile time in the record
// at the write slot; nested vectors and strings are built in blocks of
// their own and hung into the enclosing record when they close.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/instr_values.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "front/fill.h"

namespace {

// Set from the outermost "(" to its completion.
unsigned char vector_pending = 0;

// The entries of a shape suffix while they reshape the constant: an error
// that jumps out of it (27) leaves them to vector_abandon.
space suffix_entries{};

element *shape_entry_block(i32 n) {
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->representation = REPR_NUMBER;
  s->i = n;
  return s;
}

void open_record(space *v, u32 flags) {
  std::memset(v, 0, sizeof(space));
  v->rank = 1;
  v->flags = flags;
  v->shape_pointer = shape_entry_block(0);
  v->depth = 1;
  v->last_index = u32(-1);
}

void add_kindbit(space *v, u32 bit) {
  if (v->flags & KINDBITS_FILE & ~bit) v->flags |= COMPLEXED;
  v->flags |= bit;
}

element *append(space *v, i32 kind) {
  element *e = append_item(v);
  std::memset(e, 0, sizeof(element));
  e->kind = kind;
  e->representation = REPR_NUMBER;
  return e;
}

void finish_record(space *v) {
  fit_items(v);
  if (v->elements == 0) {
    v->flags |= ISEMPTY | HASINTEGER;
    v->last_index = 0;
  } else if (v->elements == 1 && !(v->flags & ISSCALAR)) {
    v->flags |= ISONEELEMENT;
  }
}

// The outermost constant (or enclosing scalar) is complete.
int complete(space *v) {
  vector_pending = 0;
  code_start = returnstack[pcsp - 1].body_pc;
  storage_check(v);
  ++write_slot;
  return SC_INITIAL;
}

// The nested record v is complete: it becomes an item of the enclosing one.
int hang(space *v) {
  compile_frame &f = returnstack[--pcsp];
  --subvector;
  space *enc = f.code_slot;
  element *e = append(enc, SUBARRAY);
  e->representation = 0;
  e->sub = v;
  if (v->depth + 1 > enc->depth) enc->depth = static_cast<i16>(v->depth + 1);
  write_slot = enc;
  code_start = subvector ? enc : returnstack[pcsp - 1].body_pc;
  if (subvector == 0 && (enc->flags & ISSCALAR)) {
    enc->depth = 0;
    return complete(enc);
  }
  return SC_VECTOR;
}

void push_nested(bool string_item, bool count_depth) {
  space *enc = write_slot;
  // A constant holds no deeper nesting than the values the machine builds
  // (the outermost bracket is a level of its own).
  if (subvector + 1 >= MAXNESTING) refuse_chunk(994);
  // Nesting deeper than the frames would leave the closes unmatched.
  if (pcsp >= RETURNSTACK) refuse_chunk(807);
  // A string item is nested like any other: the vector is ISSTRUCTURE, as
  // the same items gathered or reshaped are.
  enc->flags |= STRUCTURED | ISSTRUCTURE;
  space *rec = static_cast<space *>(newblock(sizeof(space)));
  returnstack[pcsp] = {enc, pctop, funcvars, current_scope, rec, FRAME_NESTED, code_block, code_block_end};
  ++pcsp;
  ++subvector;
  if (count_depth && subvector > depth) depth = subvector;
  if (string_item)
    string_open(rec);
  else
    open_record(rec, ISVECTOR);
  write_slot = rec;
  code_start = rec;
}

// A record under construction, released whole.
void release_open(space *v) {
  if (v->rank == 0 && v->elements != 1) {
    // Inside a shape suffix: the entries are its shape block meanwhile.
    v->rank = 1;
  }
  dereferencepoint(v);
}

}  // namespace

bool in_nested_frame() { return pcsp > 1 && returnstack[pcsp - 1].kind == FRAME_NESTED; }

void vector_open(bool enclosed) {
  open_record(write_slot, enclosed ? ISSCALAR : ISVECTOR);
  depth = 0;
  vector_pending = 1;
  if (enclosed) push_nested(false, false);
}

void vector_nested_open() { push_nested(false, true); }

void vector_string_open() { push_nested(true, true); }

void vector_number(const char *, bool integer_form) {
  fixsign();
  space *v = write_slot;
  element *e = append(v, INTEGER);
  number_item(e, yytext, integer_form);
  add_kindbit(v, kindbit(e->kind));
}

void vector_hyper(const char *, i32 kind) {
  fixsign();
  space *v = write_slot;
  element *e = append(v, kind);
  hyper_item(e, yytext, kind, false);
  add_kindbit(v, kindbit(e->kind));
}

void vector_bits(const char *text) {
  u32 written = 0;
  bool too_long = false;
  u32 value = bit_value(text + 2, &written, &too_long, 32);
  space *v = write_slot;
  element *e = append(v, INTEGER);
  e->representation = REPR_BINARY;
  e->i = static_cast<i32>(value);
  add_kindbit(v, HASINTEGER);
  if (too_long) exception(809, nullptr, v);
}

void vector_named(const char *text) {
  bool negated = false;
  const named_value *nv = find_named_constant(text, &negated);
  if (!nv) return;
  element *e = named_vector_constant(write_slot, kindbit(nv->kind), nv->kind, nv->representation,
                                     ATTR_NAMED, text);
  if (nv->kind == REAL)
    e->r = negated ? -nv->value : nv->value;
  else
    e->i = static_cast<i32>(nv->value);
}

void vector_character(unsigned char c) {
  space *v = write_slot;
  element *e = append(v, ASCII);
  e->representation = REPR_TEXT;
  e->a = c;
  add_kindbit(v, HASASCII);
}

int vector_close(bool with_shape) {
  space *v = write_slot;
  if (with_shape) {
    dropref(v->shape_pointer);
    v->shape_pointer = nullptr;
    v->rank = 0;
    return subvector ? SC_SUBSHAPE : SC_SHAPE;
  }
  finish_record(v);
  if (subvector == 0) return complete(v);
  return hang(v);
}

void close_nested_string() { hang(write_slot); }

void shape_entry(const char *) {
  fixsign();
  space *v = write_slot;
  // A string shaped at top level is open as a constant is, so that an error
  // that jumps out of its suffix releases it.
  if (subvector == 0) vector_pending = 1;
  double x = std::strtod(yytext, nullptr);
  if (std::fabs(x) > 2147483647.0) {
    exception(1100, nullptr, v);
    return;
  }
  i32 n = v->rank + 1;
  v->shape_pointer = Reallocate(v->shape_pointer, u64(n) * sizeof(element));
  element *e = shape(*v) + (n - 1);
  std::memset(e, 0, sizeof(element));
  e->kind = INTEGER;
  e->representation = REPR_NUMBER;
  e->i = static_cast<i32>(std::trunc(x));
  v->rank = n;
}

int shape_close() {
  space *v = write_slot;
  if (subvector == 0) vector_pending = 1;
  bool shaped = false;
  fit_items(v);
  if (v->elements > 0 || v->rank > 0) {
    space &entries = suffix_entries;
    entries = space{};
    entries.rank = 1;
    entries.flags = HASINTEGER | (v->rank == 0 ? u32(ISEMPTY) : 0u);
    entries.elements = static_cast<u32>(v->rank);
    entries.data_pointer = v->shape_pointer;
    // The entries reach the constant through the shape argument only.
    v->shape_pointer = nullptr;
    if (v->rank == 0 && v->elements > 1) {
      // No entries: the constant keeps its items, as the vector they make
      // (a record of rank 0 holds one item).
      v->rank = 1;
      v->shape_pointer = shape_entry_block(static_cast<i32>(v->elements));
    }
    shaped = reshape(v, &entries, v) == 0;
    if (!shaped && entries.data_pointer) dropref(entries.data_pointer);
    if (shaped && v->rank == 0 && entries.data_pointer) dropref(entries.data_pointer);
    entries = space{};
  }
  if (!shaped) {
    // An empty constant with no entries, or one that reshape refused: the
    // constant stays the vector its items make.
    if (v->shape_pointer) dropref(v->shape_pointer);
    v->rank = 1;
    v->shape_pointer = shape_entry_block(static_cast<i32>(v->elements));
    v->last_index = v->elements ? v->elements - 1 : 0;
    finish_record(v);
  }
  if (subvector == 0) return complete(v);
  return hang(v);
}

bool vector_is_open() { return vector_pending != 0; }

void vector_abandon() {
  if (suffix_entries.data_pointer) dropref(suffix_entries.data_pointer);
  suffix_entries = space{};
  while (in_nested_frame()) {
    compile_frame &f = returnstack[pcsp - 1];
    space *rec = f.body_pc;
    release_open(rec);
    dropref(rec);
    write_slot = f.code_slot;
    --pcsp;
  }
  subvector = 0;
  if (vector_pending) {
    release_open(write_slot);
    std::memset(write_slot, 0, sizeof(space));
    vector_pending = 0;
  }
  code_start = returnstack[pcsp - 1].body_pc;
}
