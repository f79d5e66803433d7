// Actions of the keyword rules generated from keywords.tab.
#pragma once

#include "core/records.h"

// A plain keyword: the instruction through oper, then its operand and the
// header flag of the definition being compiled.
void keyword(u16 opcode, u16 operand, u32 header_flag);
// ASSIGN and SET: as keyword, then one name marker is popped.
void keyword_assign(u16 opcode);
// RUN ends the stepping instead while the inspector steps.
void kw_run(u16 opcode);
// BREAK ends the stepping and abandons the chunk.
void kw_break(u16 opcode);
// Sets `flag` in the header copy of the innermost definition, if any.
void set_header_flag(u32 flag);
// A hidden parameter constant (an integer selector or a real exponent),
// then the instruction as keyword does.
void keyword_constant(i32 kind, double value, u16 opcode, u16 operand, u32 header_flag);
// The instruction, then (when it was an OPERATOR record) a second one with
// an empty name.
void keyword_then(u16 first, u16 second);
// The reduction, scan and product symbols rewrite the OPERATOR record
// before them (74 or 79 when there is none).
void kw_rewrite(u16 opcode);
// ?Y, ?N, IF_YES and IF_NO make the record before them conditional.
void kw_conditional(u16 opcode);
// WRAP and REFLECT: the pending MASK record at the write slot; the scanner
// enters SC_MASK.
void kw_wrap(u16 opcode);
// In SC_MASK: MASK completes the pending record; any other byte refuses it
// with 982.
void mask_after_wrap();
void wrap_refused();
// Gives back a pending WRAP or REFLECT record (end of input, a jump).
void wrap_abandon();
