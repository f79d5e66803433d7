// Actions of the keyword rules.
#include "front/keywords.h"

#include <cstring>

#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

void set_header_flag(u32 header_flag) {
  if (!header_flag || pcsp <= 1) return;
  // The innermost frame's code slot is the definition's FUNCTION record;
  // its body starts with the header copy.
  space *fn = returnstack[pcsp - 1].code_slot;
  if (fn && fn->rank == FUNCTION && fn->data_pointer)
    static_cast<space *>(fn->data_pointer)[0].flags |= header_flag;
}

void keyword(u16 opcode, u16 operand, u32 header_flag) {
  space *r = write_slot;
  if (!oper(&write_slot, current_scope, yytext, opcode)) return;
  r->operand = operand;
  set_header_flag(header_flag);
}

void keyword_assign(u16 opcode) {
  if (!oper(&write_slot, current_scope, yytext, opcode)) return;
  if (varsp == 0) return;
  if (varstack[--varsp] == 1) set_header_flag(GLOBALCHANGE);
}

namespace {
// RUN and BREAK act only as the built-in words.
bool builtin_word() { return kalmet_op || !checkmeaning(current_scope, yytext); }
}  // namespace

void kw_run(u16 opcode) {
  if (!builtin_word()) {
    // The user's RUN: a reference to the binding, as for every keyword.
    oper(&write_slot, current_scope, yytext, opcode);
    return;
  }
  if (stepping) {
    stepping = 0;
    return;
  }
  oper(&write_slot, current_scope, yytext, opcode);
}

void kw_break(u16 opcode) {
  if (!builtin_word()) {
    // The user's BREAK: a reference to the binding, as for every keyword.
    oper(&write_slot, current_scope, yytext, opcode);
    return;
  }
  stepping = 0;
  error_jump(-1);
}

void keyword_constant(i32 kind, double value, u16 opcode, u16 operand, u32 header_flag) {
  space *s = write_slot;
  std::memset(s, 0, sizeof(space));
  s->flags = ISSCALAR | kindbit(kind);
  constant(s, kind);
  element *e = items(*s);
  e->representation = REPR_PARAMETER;
  e->attributes = ATTR_HIDDEN;
  if (kind == REAL)
    e->r = value;
  else
    e->i = static_cast<i32>(value);
  storage_check(s);
  ++write_slot;
  keyword(opcode, operand, header_flag);
}

void keyword_then(u16 first, u16 second) {
  if (oper(&write_slot, current_scope, yytext, first)) oper(&write_slot, current_scope, "", second);
}

namespace {

// The record before the write slot; none at the first slot of the
// top-level block (a body's first slot has its header copy before it).
space *record_before() { return write_slot > code_block ? write_slot - 1 : nullptr; }

// "old name" + blank + the word just matched, as a new counted string.
void rename_joined(space *r) {
  const char *old = r->shape_pointer ? static_cast<const char *>(r->shape_pointer) : "";
  char *spaced = stringcat(old, " ");
  char *joined = stringcat(spaced, yytext);
  dropref(spaced);
  if (r->shape_pointer) dropref(r->shape_pointer);
  r->shape_pointer = joined;
}

unsigned char wrap_pending = 0;

}  // namespace

void kw_rewrite(u16 opcode) {
  space *r = record_before();
  if (!r || r->rank != OPERATOR) {
    exception(opcode == OP_OUTERPRODUCT ? 74 : 79, nullptr, r);
    return;
  }
  rename_joined(r);
  r->operand = opcode_of(*r);
  opcode_of(*r) = opcode;
}

void kw_conditional(u16 opcode) {
  space *r = record_before();
  if (!r) return;  // nothing to make conditional
  u32 yes = opcode == OP_IF_YES ? u32(YES) : 0u;
  if (r->rank == FUNCTION) {
    space *w = write_slot;
    std::memset(w, 0, sizeof(space));
    w->rank = OPERATOR;
    w->flags = ISFUNCTION;
    opcode_of(*w) = opcode;
    w->operand = MARK_WRAPPED_FUNCTION;
    w->shape_pointer = stringdup(yytext);
    storage_check(w);
    ++write_slot;
    return;
  }
  if (r->rank == OPERATOR) {
    r->elements = r->operand;
    r->operand = opcode_of(*r);
    opcode_of(*r) = opcode;
    rename_joined(r);
  }
  r->flags |= CONDITIONAL | yes;
}

void kw_wrap(u16 opcode) {
  // The pending record is a whole MASK record from the start, so that a
  // refusal reports and releases what was really written.
  space *r = write_slot;
  std::memset(r, 0, sizeof(space));
  r->rank = OPERATOR;
  r->flags = ISOPERATOR;
  opcode_of(*r) = OP_MASK;
  r->operand = opcode;
  r->shape_pointer = stringdup(yytext);
  wrap_pending = 1;
}

void mask_after_wrap() {
  space *r = write_slot;
  u16 operand = r->operand;
  char *joined = stringcat(static_cast<const char *>(r->shape_pointer), " MASK");
  dropref(r->shape_pointer);
  wrap_pending = 0;
  if (oper(&write_slot, current_scope, joined, OP_MASK)) r->operand = operand;
  dropref(joined);
}

void wrap_refused() {
  space *r = write_slot;
  r->operand = 0;
  exception(982, nullptr, r);
  wrap_abandon();
}

void wrap_abandon() {
  if (!wrap_pending) return;
  wrap_pending = 0;
  space *r = write_slot;
  if (r->shape_pointer) dropref(r->shape_pointer);
  std::memset(r, 0, sizeof(space));
}
