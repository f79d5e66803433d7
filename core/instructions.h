// The instruction set: opcodes, names, categories and operator codes, all
// indexed by the `opcode` of an OPERATOR record.
#pragma once

#include "core/records.h"

// Every opcode, OP_<name>. Entry 269 has no name: OP_UNNAMED_269.
enum : u16 {
#define INSTR(id, name, cat, c0, c1) OP_##id,
#include "core/instructions.def"
#undef INSTR
  NINSTRUCTIONS  // 270
};

static_assert(NINSTRUCTIONS == 270, "270 opcodes");
static_assert(OP_INPUT == 1 && OP_ADD == 122 && OP_FUNCTIONEND == 243 && OP_ENDPROCESS == 255);
static_assert(OP_WRAP == 256 && OP_IF_YES == 259 && OP_LARGE == 264 && OP_SLIL == 268);

// Values of the `operand` field that are markers rather than instructions.
// WRAP/REFLECT select MASK's border rule, EXACT makes MATCH exact, BASIC,
// PREVIOUS, SMALL and LARGE select CONTEXT's operation (SMALL also OPEN's
// LSB form); SGIG..SLIL are `scope_tag` values of name records only.
constexpr u16 MARK_WRAP = OP_WRAP;        // 256
constexpr u16 MARK_REFLECT = OP_REFLECT;  // 257
constexpr u16 MARK_EXACT = OP_EXACT;      // 258
constexpr u16 MARK_BASIC = OP_BASIC;      // 261
constexpr u16 MARK_PREVIOUS = OP_PREVIOUS;  // 262
constexpr u16 MARK_SMALL = OP_SMALL;      // 263
constexpr u16 MARK_LARGE = OP_LARGE;      // 264
constexpr u16 TAG_SGIG = OP_SGIG;         // 265
constexpr u16 TAG_SAIG = OP_SAIG;         // 266
constexpr u16 TAG_SAIL = OP_SAIL;         // 267
constexpr u16 TAG_SLIL = OP_SLIL;         // 268
// The operand of an IF_YES/IF_NO wrapper that follows a FUNCTION record:
// the 16-bit pattern of -5.
constexpr u16 MARK_WRAPPED_FUNCTION = 65531;

// Names: upper case, NUL-padded to 32 bytes; entry 269 is empty.
extern const char Instructions[NINSTRUCTIONS][32];

// Category of each opcode; entries 265 to 271 are 0.
constexpr int NTYPES = 272;
inline constexpr u16 Types[NTYPES] = {
#define INSTR(id, name, cat, c0, c1) cat,
#include "core/instructions.def"
#undef INSTR
};

// Operator codes. Defined with the first character in the high byte;
// after exchange_addressnames() the two bytes of entry k in memory order
// are the code of opcode k in reading order. Only the key text reads it.
extern u16 Addressnames[NINSTRUCTIONS];
// The table as defined, before the exchange.
extern const u16 Addressnames_defined[NINSTRUCTIONS];
// The start-up exchange; main calls it first. Later calls do nothing.
void exchange_addressnames();

// Name length plus one for opcodes 0..268, 0 for 269; set by initinstrlens().
extern unsigned char Instructionlengths[NINSTRUCTIONS];
void initinstrlens();

// Categories.
enum : u16 {
  category_niladic = 0,
  category_niladic_sync = 1,
  category_niladic_debug = 2,
  category_niladic_debug_step = 3,
  category_niladic_source = 4,
  category_niladic_control = 6,
  category_niladic_control_sync = 7,
  category_monadic_scalar = 10,
  category_monadic = 12,
  category_monadic_sync = 13,
  category_monadic_control = 14,
  category_monadic_control_sync = 15,
  category_dyadic_scalar = 18,
  category_dyadic = 20,
  category_dyadic_wait = 21,
  category_dyadic_control = 22,
  category_dyadic_control_wait = 23,
  category_triadic = 28,
  category_triadic_control = 30,
  category_optimised = 35,
  category_modifier = 36,
};

// Categories above 31 pass no check at all, not even the operand count.
constexpr bool category_checked(u16 category) { return category <= 31; }

// Values the category needs on the stack (else 800).
constexpr int category_operands(u16 category) {
  return category_checked(category) ? category / 8 : 0;
}

// When the machine collects the coprocessors before the instruction
// (only while more than one processing unit is in use).
enum wait_rule : uint8_t {
  WAIT_NEVER = 0,
  WAIT_ALWAYS,      // before the operand count is tested
  WAIT_WHEN_LARGE,  // after it, when the larger operand has at least
                    // `processors` items and more than MIN_PARALLEL
};

constexpr wait_rule category_wait(u16 category) {
  switch (category) {
    case category_niladic_sync:
    case category_niladic_control_sync:
    case category_monadic_sync:
    case category_monadic_control_sync:
      return WAIT_ALWAYS;
    case category_dyadic_wait:
    case category_dyadic_control_wait:
      return WAIT_WHEN_LARGE;
    default:
      return WAIT_NEVER;
  }
}

// How many of the top operands may not be OPERATOR records (else 200):
// the top for monadic scalar primitives, both for dyadic ones.
constexpr int category_scalar_operands(u16 category) {
  return category == category_monadic_scalar ? 1 : category == category_dyadic_scalar ? 2 : 0;
}

// Dyadic scalar functions drop an empty operand instead of being called.
constexpr bool category_drops_empty(u16 category) { return category == category_dyadic_scalar; }

// After a job of these categories the collector merges the workers'
// element-kind flags into the result.
constexpr bool category_merges_flags(u16 category) {
  return category == category_monadic_scalar || category == category_dyadic_scalar;
}

// The category of an opcode; anything beyond the table is 0 (no checks).
constexpr u16 category_of(u16 opcode) { return opcode < NTYPES ? Types[opcode] : 0; }

static_assert(category_of(OP_ADD) == category_dyadic_scalar);
static_assert(category_of(OP_OPTIMISED) == category_optimised);
static_assert(category_of(269) == 0 && category_of(270) == 0 && category_of(271) == 0);
