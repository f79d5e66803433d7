// Actions of the keyword rules.
#include "front/keywords.h"

#include "core/exception.h"
#include "core/globals.h"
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
