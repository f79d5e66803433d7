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
