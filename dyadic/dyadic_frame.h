// The frame every dyadic scalar function runs on: the main-thread driver
// (conformability, block choice, split and hand-off, loops, nested
// recursion, tail) and the item runner it shares with the slice kernels.
// A function supplies a descriptor built by make_dyadic<Rules>() in
// dyadic/dyadic_rules.h; everything else is here, once.
#pragma once

#include "core/records.h"

// The operand forms.
enum dyadic_form : uint8_t {
  FORM_PAIR = 0,   // neither operand single; the shapes agree
  FORM_RIGHT = 1,  // R is single (L may be too)
  FORM_LEFT = 2,   // L is single, R is not
};

// Item kinds the rule tables cover: ASCII .. OCTONION.
constexpr int DYADIC_KINDS = OCTONION - ASCII + 1;
constexpr int kind_index(i32 kind) { return kind - ASCII; }
constexpr bool in_tables(i32 kind) { return kind >= ASCII && kind <= OCTONION; }

// What an item rule adds to its caller: kind bits of the items written and
// floating-point operations. Kept in locals by the loops.
struct dyadic_tally {
  u32 kinds;
  u64 flops;
  double ct;     // #CT for the functions that read it
  uint8_t form;  // the operand form: which item is the single one
};

struct dyadic_desc;

// Per-call state shared by the loops, the nested recursion and the errors.
struct dyadic_ctx {
  const dyadic_desc *desc;
  space **spp;       // the stack pointer the nested calls push above
  space *pc;
  space *quads;
  int nested_mode;   // work_mode of nested calls: fresh - 2
  uint8_t form;
  bool worker;       // running a slice on a coprocessor
  bool scalar_dest;  // the destination block is a rank-0 value's (its item names are counted)
  bool split;        // the call posted a job that may still write `fresh_block`
  bool fresh_dest;   // the destination is a new block (cleared or not): no item is read
  element *fresh_block;  // the new destination block, while it is being filled
  u32 kinds;
  u64 flops;
  double ct;
};

// One item: l and r are the left and right items, d the destination, which
// may be the same record as l or r (in place): rules read before they write.
// A destination in a new block arrives zero-filled (kind 0): the tight loops
// clear each item of a block that was not cleared before the rule sees it.
using dyadic_item_fn = void (*)(const element &l, const element &r, element &d, dyadic_tally &t);
// A run of n items of one kind pair; l or r does not advance when single.
using dyadic_loop_fn = void (*)(const element *l, const element *r, element *d, u64 n,
                                dyadic_ctx &c);

// The loops of the per-item and homogeneous paths, each of which looks at
// the kind of one item of a pair first and at the other's second.
enum dyadic_loop_kind : uint8_t {
  LOOK_HOMOGENEOUS_PAIR,    // R's first item, then L's first item
  LOOK_HOMOGENEOUS_SINGLE,  // the array's first item, then the single item
  LOOK_MIXED_PAIR,          // both operands mixed: each L item, then its R item
  LOOK_MIXED_RIGHT_ONE,     // R of one kind: R's first item, then each L item
  LOOK_MIXED_LEFT_ONE,      // L of one kind: L's first item, then each R item
  LOOK_MIXED_SINGLE,        // the single item, then each array item
};

// A pair as the loop that meets it sees it, for a function's own refusal
// codes: `first` and `second` are the kinds in the order that loop looks
// at them; `has_rule` when an item rule (or the nested recursion) takes it.
struct dyadic_view {
  dyadic_loop_kind look;
  i32 first, second;
  i32 lk, rk;  // the left and the right item's kinds
  bool has_rule;
  bool worker;
};
// The code for a pair the function refuses, else 0. On the homogeneous
// path it replaces the frame's own kind checks; on the per-item path it is
// asked before them, for every pair.
using dyadic_refusal_fn = int (*)(const dyadic_view &v);

// The frame's own codes on the homogeneous path (null hook): kinds outside
// the tables, a subarray where a single form cannot take one, no rule.
int dyadic_default_refusal(const dyadic_view &v);
// The same with characters restricted: a pair without a rule whose item
// looked at first is unicode, or that pairs ascii with unicode outside the
// homogeneous single path, is 994.
int dyadic_character_refusal(const dyadic_view &v);

struct dyadic_desc {
  u16 opcode;
  void (*self)(space **spp, space *pc, space *quads, int work_mode);
  u32 refuse;          // flags refused with 17 (ISADDRESS is always refused)
  u32 counted;         // kind bits of which two make a result COMPLEXED
  bool reads_ct;       // the rules read #CT (dyadic_tally::ct)
  bool single_first;   // in the single forms the single item is the rules' first item
  // Values a kind pair refuses, tested over every pair before anything is
  // written when the operands' flags hold one of `checked`: the error code,
  // or 0; `ct` is #CT where the function reads it. Null for the functions
  // that refuse no value.
  u32 checked;
  int (*value_check)(const element &l, const element &r, double ct);
  dyadic_refusal_fn refusal;  // the function's own kind codes; null: the frame's
  // When set, replaces the frame's kind checks of the items: called once
  // per call, before any block or slot changes, with both operands.
  void (*check)(const dyadic_ctx &c, const space &L, const space &R, const element *l,
                const element *r, u64 count);
  dyadic_loop_fn loops[3][DYADIC_KINDS][DYADIC_KINDS];  // by form; null: no rule
  dyadic_item_fn items[DYADIC_KINDS][DYADIC_KINDS];
  // The homogeneous loops write every byte of each item of a new block, so
  // that a block only they fill needs no clearing first.
  bool whole_records;
  // A nested call starts the unit's count again at `restart_flops_at` and
  // reports it as a call of its own; the caller goes on from there.
  // Otherwise a nested call adds to its caller's count.
  bool restarts_flops;
  u64 restart_flops_at;
};

// The main-thread primitive: the call form of every dyadic scalar function.
void dyadic_frame(const dyadic_desc &d, space **spp, space *pc, space *quads, int work_mode);

// Items lo .. lo + count - 1 of a call or job. For the single forms the
// single's pointer is used at index 0 for every item. Shared by the
// main thread and the kernels, so that a split run computes what a serial
// one does.
void dyadic_items(dyadic_ctx &c, bool homogeneous, const element *l, const element *r,
                  element *d, u64 lo, u64 count);

// Reports `code` and ends the call: on the main thread through exception
// and the jump; on a worker the slice is abandoned and the code left for
// the collector.
[[noreturn]] void dyadic_fail(const dyadic_ctx &c, int code);

// The item rule of a pair of kinds, or null.
inline dyadic_item_fn dyadic_rule(const dyadic_desc &d, i32 lk, i32 rk) {
  if (!in_tables(lk) || !in_tables(rk)) return nullptr;
  return d.items[kind_index(lk)][kind_index(rk)];
}
