// Function definitions: the header opens a body block, ";" or FUNCTIONEND
// closes it and hangs it on the FUNCTION record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {

// The body's room: its header copy and 1024 records. 807 is reported from
// the slot of the 1024th instruction on, so that FUNCTIONEND and END
// always lie within the room; the block has HARD_MARGIN records more, and
// a body that reaches them abandons the chunk.
constexpr int BODYROOM = 1025;
constexpr int BODYBLOCK = BODYROOM + HARD_MARGIN;

// The number written after `keyword` in a header ("ARGS", "VARS").
long count_after(const char *text, const char *keyword) {
  const char *p = std::strstr(text, keyword);
  if (!p) return 0;
  p += std::strlen(keyword);
  while (*p && *p != '-' && (*p < '0' || *p > '9')) ++p;
  return std::strtol(p, nullptr, 10);
}

bool ends_with(const char *text, const char *word) {
  size_t n = std::strlen(text), m = std::strlen(word);
  return n >= m && std::strcmp(text + n - m, word) == 0;
}

// The innermost frame, which must be a definition's.
bool definition_pending() { return pcsp > 1 && returnstack[pcsp - 1].kind == FRAME_FUNCTION; }

}  // namespace

void function_header(const char *text, i16 arguments, u16 locals, bool keep_sign) {
  if (keep_sign) fixsign();
  space *fn = write_slot;
  std::memset(fn, 0, sizeof(space));
  fn->rank = FUNCTION;
  fn->flags = ISFUNCTION;
  fn->shape_pointer = stringdup(text);
  fn->depth = arguments;
  locals_of(*fn) = locals;
  if (pcsp >= RETURNSTACK) {
    // No frame is left for it: the definitions would no longer match
    // their ends, so the chunk is given up.
    exception(807, nullptr, fn);
    dropref(fn->shape_pointer);
    std::memset(fn, 0, sizeof(space));
    error_jump(-1);
  }
  compile_frame &f = returnstack[pcsp];
  f = {fn, pctop, funcvars, current_scope, nullptr, FRAME_FUNCTION, code_block, code_block_end};
  funcvars = locals;
  space *body = static_cast<space *>(newblock_n(BODYBLOCK, sizeof(space)));
  fn->data_pointer = body;
  body[0] = *fn;
  f.body_pc = body + 1;
  ++pcsp;
  write_slot = body + 1;
  code_start = body + 1;
  pctop = body + BODYROOM - 1;
  code_block = body;
  code_block_end = body + BODYBLOCK;
}

void counted_header(const char *text) {
  bool args = std::strstr(text, "ARGS") != nullptr;
  bool vars = std::strstr(text, "VARS") != nullptr;
  if (vars && !args && ends_with(text, "NEADIC")) {
    if (!reports_muted) std::fputs("Warning, a NEADIC can not have local VARS!", stderr);
    function_header(text, -1, 0, false);
    return;
  }
  fixsign();
  i16 arguments = 0;
  if (args)
    arguments = static_cast<i16>(static_cast<u16>(count_after(text, "ARGS") & 0xFFFF));
  else if (ends_with(text, "MONADIC"))
    arguments = 1;
  else if (ends_with(text, "DYADIC"))
    arguments = 2;
  else if (ends_with(text, "TRIADIC"))
    arguments = 3;
  u16 locals = vars ? static_cast<u16>(count_after(text, "VARS") & 0xFFFF) : 0;
  function_header(text, arguments, locals, false);
}

void function_end(const char *word) {
  if (!definition_pending()) {
    if (!reports_muted) std::fputs("[Ordex] error: No FUNCTION pending!\n", stderr);
    return;
  }
  compile_frame &f = returnstack[pcsp - 1];
  space *fn = f.code_slot;
  space *body = f.body_pc - 1;
  u32 n = static_cast<u32>(write_slot - f.body_pc);

  space *e = write_slot;
  std::memset(e, 0, sizeof(space));
  e->rank = OPERATOR;
  e->flags = ISOPERATOR;
  opcode_of(*e) = OP_FUNCTIONEND;
  e->shape_pointer = stringdup(word);
  // The record holds the level the definition ended in: a chunk's or a
  // call's level may go long before the function does. A level made for
  // the body's local names leaves the chain and is handed over with the
  // compiler's count; the record holds its table as its value as well,
  // and keeps it for collection: a function bound in its own table holds
  // itself.
  scope_rec *s = current_scope;
  e->scope = s;
  if (current_scope == f.saved_scope && s) addref(s);
  if (current_scope != f.saved_scope) {
    // The enclosing code goes on in its own scope.
    popsymtabs(current_scope);
    detach_level(current_scope);
    e->data_pointer = current_scope->table;
    if (bucket *own = current_scope->table) {
      addref(own);
      keep_table(own);
    }
    current_scope = f.saved_scope;
  }
  storage_check(e);
  write_end(e + 1);

  body = static_cast<space *>(Reallocate(body, u64(n + 3) * sizeof(space)));
  --pcsp;
  body[0].data_pointer = body;
  body[0].elements = n + 1;
  fn->elements = n + 2;
  fn->data_pointer = body;
  u32 merged = fn->flags | body[0].flags;
  fn->flags = merged;
  body[0].flags = merged;

  funcvars = f.saved_funcvars;
  pctop = f.limit;
  code_block = f.saved_block;
  code_block_end = f.saved_block_end;
  write_slot = fn;
  code_start = returnstack[pcsp - 1].body_pc;
  storage_check(fn);
  write_slot = fn + 1;
}

void force_finish_definition(const char *word) {
  // Every pending definition is finished, so that the chunk's END lands in
  // its top-level block.
  while (definition_pending()) {
    if (!reports_muted) {
      std::fputs("\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n", stderr);
      std::fflush(stderr);
    }
    nofend = 1;
    function_end(word);
    nofend = 0;
  }
}

void finish_all_definitions() { force_finish_definition(""); }

void release_pending_definitions() {
  while (definition_pending()) {
    compile_frame &f = returnstack[pcsp - 1];
    for (space *r = f.body_pc; r < write_slot; ++r) dereferencepoint(r);
    space *fn = f.code_slot;
    if (fn->shape_pointer) dropref(fn->shape_pointer);
    if (fn->data_pointer) dropref(fn->data_pointer);
    std::memset(fn, 0, sizeof(space));
    if (current_scope != f.saved_scope) {
      scope_rec *local = current_scope;
      popsymtabs(local);
      release_level(local);
    }
    current_scope = f.saved_scope;
    funcvars = f.saved_funcvars;
    pctop = f.limit;
    code_block = f.saved_block;
    code_block_end = f.saved_block_end;
    --pcsp;
    write_slot = fn;
    code_start = returnstack[pcsp - 1].body_pc;
  }
}
