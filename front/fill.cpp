// The compile driver, the compile state and the record emitters.
#include "front/fill.h"

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "core/audit.h"
#include "core/visit.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/keywords.h"
#include "front/symtab.h"

compile_frame returnstack[RETURNSTACK];
u16 pcsp = 1;
space *pctop = nullptr;
u16 funcvars = 0;
int nofend = 0;
unsigned char kalmet_op = 0;
int flag = 0;
char *string = nullptr;
i16 depth = 0;
u16 subvector = 0;
u16 varsp = 0;
unsigned char varstack[VARSTACK];
name_buffer operat = {nullptr, 0, 0};
char q[QSIZE];

space *write_slot = nullptr;
space *code_start = nullptr;
scope_rec *current_scope = nullptr;
space *chunk_base = nullptr;
space *code_block = nullptr;
space *code_block_end = nullptr;

// The scanner proper (front/fill.l).
void scanner_restart(FILE *in);
space *scanner_run();
void scanner_release_buffer();
void scanner_resume();
void scanner_give_back();

namespace {

// HARD_MARGIN: records a chunk may not reach at the end of its block: room
// stays for a token's two records and the closing ENDPROCESS and END (in a
// body, FUNCTIONEND and END).

bool in_block(const space *r) {
  auto p = reinterpret_cast<std::uintptr_t>(r);
  auto b = reinterpret_cast<std::uintptr_t>(code_block);
  auto e = reinterpret_cast<std::uintptr_t>(code_block_end);
  return p >= b && p < e;
}

bool in_top_block(const space *r) {
  auto p = reinterpret_cast<std::uintptr_t>(r);
  auto b = reinterpret_cast<std::uintptr_t>(chunk_base);
  return p >= b && p < b + CODEBLOCK * sizeof(space);
}

// What an abandoned chunk leaves in its top-level block: the complete
// records before the first open construct.
void release_abandoned(space *code) {
  wrap_abandon();
  vector_abandon();
  release_pending_definitions();
  pcsp = 1;
  space *upto = write_slot;
  if (!in_top_block(upto)) return;
  for (space *r = code; r < upto; ++r) dereferencepoint(r);
}

// The local table a chunk made current at top level: its records use it
// while the chunk runs, so it is released when the next chunk starts.
scope_rec *chunk_local = nullptr;

// The code a refused chunk is reported with; 0 while none is refused.
int chunk_refused = 0;

void keep_chunk_local(scope_rec *given) {
  if (current_scope && current_scope != given) chunk_local = current_scope;
}

}  // namespace

void fill_release() {
  // The chunk's records hold its table; the level was the compiler's.
  if (scope_rec *s = chunk_local) {
    chunk_local = nullptr;
    unlink_child(s->parent, s);
    let_go_pushed_level(s);
  }
}

scope_rec *compiler_level() { return chunk_local; }

void fixsign_text(char *text) {
  for (char *p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) == 0xAF) *p = '-';
}

void fixsign() {
  for (int i = 0; i < yyleng; ++i)
    if (static_cast<unsigned char>(yytext[i]) == 0xAF) yytext[i] = '-';
}

void storage_check(space *record) {
  if (reinterpret_cast<std::uintptr_t>(record) >= reinterpret_cast<std::uintptr_t>(pctop))
    exception(807, nullptr, record);
  if (in_block(record) && record >= code_block_end - HARD_MARGIN) {
    // The block cannot take the chunk: give the record back and abandon.
    dereferencepoint(record);
    std::memset(record, 0, sizeof(space));
    refuse_chunk(812);
  }
}

void refuse_chunk(int code) {
  chunk_refused = code;
  error_jump(-1);
}

int oper(space **pc_ref, scope_rec *scope, const char *word, u16 opcode) {
  space *r = *pc_ref;
  bucket *b = word[0] ? checkmeaning(scope, word) : nullptr;
  int wrote_operator;
  std::memset(r, 0, sizeof(space));
  if (b && !kalmet_op) {
    r->rank = VARIABLE;
    r->flags = ISOPERATOR | ISVARIABLE;
    addref(b->name);
    hold_binding(b->value);
    r->shape_pointer = b->name;
    r->data_pointer = b->value;
    r->depth = 1;
    scope_tag_of(*r) = TAG_SGIG;
    if (binding_home(b->value) != root_table(scope)) r->flags |= CHAINWORD;
    r->elements = static_cast<u32>(std::strlen(b->name));
    r->table = scope ? scope->table : nullptr;
    if (r->table) addref(r->table);
    wrote_operator = 0;
  } else {
    kalmet_op = 0;
    r->rank = OPERATOR;
    r->flags = ISOPERATOR;
    r->shape_pointer = stringdup(word);
    opcode_of(*r) = opcode;
    wrote_operator = 1;
  }
  storage_check(r);
  *pc_ref = r + 1;
  return wrote_operator;
}

void constant(space *s, i32 kind) {
  s->rank = 0;
  s->shape_pointer = nullptr;
  s->depth = 0;
  s->operand = 0;
  s->scope = nullptr;
  s->elements = 1;
  s->data_pointer = nullptr;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = kind;
  e->representation = REPR_NUMBER;
  e->attributes = 0;
  s->data_pointer = e;
}

// The names of named items: arrays hold them uncounted, so each spelling
// is made once, permanent, and shared by every item that shows it.
char *constant_name(const char *name) {
  constexpr int MAXNAMES = 512;
  static char *made[MAXNAMES];
  static int count = 0;
  for (int k = 0; k < count; ++k)
    if (std::strcmp(made[k], name) == 0) return made[k];
  char *n = stringdup(name);
  setcount(n, -1);
  if (count < MAXNAMES) made[count++] = n;
  return n;
}

void named_constant(space *s, i32 kind, u16 representation, u16 attributes, const char *name) {
  constant(s, kind);
  element *e = items(*s);
  e->representation = representation;
  e->attributes = attributes;
  e->name = constant_name(name);
}

element *named_vector_constant(space *v, u32 kind_bit, i32 kind, u16 representation,
                                u16 attributes, const char *name) {
  if (v->flags & KINDBITS_FILE & ~kind_bit) v->flags |= COMPLEXED;
  v->flags |= kind_bit;
  element *e = append_item(v);
  e->kind = kind;
  e->representation = representation;
  e->attributes = attributes;
  e->name = constant_name(name);
  return e;
}

void write_end(space *r) {
  std::memset(r, 0, sizeof(space));
}

space *chunk_end(const char *word) {
  if (pcsp > 1) force_finish_definition(word);
  write_end(write_slot);
  return write_slot;
}

space *input_end(int start_condition) {
  abandon_open_constructs(start_condition);
  kalmet_op = 1;
  oper(&write_slot, current_scope, "", OP_ENDPROCESS);
  write_end(write_slot);
  return write_slot;
}

void abandon_open_constructs(int start_condition) {
  // An unfinished constant or WRAP is given up; pending definitions are
  // finished, so that what they hold is kept and the END record lands in
  // the top-level block.
  wrap_abandon();
  if (vector_is_open()) {
    vector_abandon();
  } else if (start_condition == SC_STRING || start_condition == SC_SHAPE) {
    // A string, or one waiting for the rest of its shape suffix.
    dereferencepoint(write_slot);
    std::memset(write_slot, 0, sizeof(space));
  }
  if (pcsp > 1) finish_all_definitions();
}

namespace {

// Compiles up to the chunk's end into `code`: returns its END record, or
// null when the compilation was abandoned (what it wrote is released).
space *compile_chunk(space *code, scope_rec *scope, int newline_mode) {
  sigjmp_buf here;
  sigjmp_buf *volatile saved = recovery_point;
  space *volatile base = code;

  funcvars = 0;
  flag = newline_mode;
  returnstack[0] = {code, code + CHUNKLIMIT, 0, scope, code, FRAME_CHUNK, code, code + CODEBLOCK};
  pcsp = 1;
  pctop = code + CHUNKLIMIT;
  varsp = 0;
  subvector = 0;
  depth = 0;
  nofend = 0;
  write_slot = code;
  code_start = code;
  current_scope = scope;
  chunk_base = code;
  code_block = code;
  code_block_end = code + CODEBLOCK;

  if (sigsetjmp(here, 1)) {
    recovery_point = saved;
    release_abandoned(base);
    keep_chunk_local(returnstack[0].saved_scope);
    return nullptr;
  }
  recovery_point = &here;
  space *end = scanner_run();
  keep_chunk_local(scope);
  recovery_point = saved;
  return end;
}

}  // namespace

int fill(space *code, scope_rec *scope, space *, FILE *in, char **text, int newline_mode) {
  fill_release();
  scanner_restart(in ? in : stdin);
  string = (text && *text) ? *text : nullptr;
  chunk_refused = 0;

  unsigned failures = storage_failures;
  space *end = compile_chunk(code, scope, newline_mode);
  // None of a refused chunk, or of one that ran out of storage, runs, and
  // the rest of it is read through to its end unseen, so that its tail is
  // not taken for a chunk of its own. (BREAK gives up only what stands
  // before it.)
  auto given_up = [&] { return !end && (chunk_refused || storage_failures != failures); };
  bool skipped = given_up();
  if (skipped) {
    if (chunk_refused) exception(chunk_refused, nullptr, nullptr);
    reports_muted = 1;
    do {
      failures = storage_failures;
      chunk_refused = 0;
      fill_release();
      scanner_resume();
      end = compile_chunk(code, scope, newline_mode);
    } while (given_up());
    reports_muted = 0;
  }
  // What the scanner read beyond the bytes it took goes back to the source.
  scanner_give_back();
  // A text source goes on after an abandoned chunk too, where it stopped.
  if (string && text && *text) *text = string;
  if (!end) return 0;
  if (end > code && end[-1].rank == OPERATOR && opcode_of(end[-1]) == OP_ENDPROCESS)
    scanner_release_buffer();
  if (skipped) {
    cleanup(code);
    return 0;
  }
  return static_cast<int>(end - code) + 1;
}

// What the compiler keeps from one chunk to the next, for the count audit.
void audit_fill_roots() {
  audit_root("chunk level", &chunk_local, sizeof chunk_local, 0);
  if (chunk_local) {
    visit_hold(&chunk_local, chunk_local);
    visit_once(chunk_local, CONTENTS_LEVEL);
  }
  audit_root("name buffer", &operat.text, sizeof operat.text, 0);
  if (operat.text) visit_hold(&operat.text, operat.text);
}
