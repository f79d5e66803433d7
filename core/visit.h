// The release walks in visiting mode: every count a walk would change is
// reported to a visitor as a hold instead, and nothing changes. The walks
// that let go of what a record, a level or a table holds (walk_record,
// walk_body, walk_items, count_field; let_go_level, releasebinding,
// subwipe, hashwipe and kept_blocks::release) so stay the one definition
// of "holds" for whoever must know it without letting go: the count audit,
// which checks every block's count against its holders, and the collection
// of kept tables, which subtracts the holds that candidates have on each
// other.
#pragma once

#include "core/records.h"

struct bucket;
struct scope_rec;

// What a block holds once, whoever holds it (its last holder lets go of
// it), or what every holder of it walks once more.
enum contents_kind : int {
  CONTENTS_PLAIN,    // holds nothing the walks count
  CONTENTS_BINDING,  // one space: its value's contents (once)
  CONTENTS_ITEM,     // a scalar's item: what the item points to (once)
  CONTENTS_COPY,     // a private copy of a body: its header's hold (once)
  CONTENTS_LEVEL,    // a scope_rec: its parent and its own table (once)
  CONTENTS_TABLE,    // a bucket array: entries, chains, names, bindings (once)
  CONTENTS_CHAIN,    // one bucket of a chain (once)
  CONTENTS_BODY,     // a body's records (walked by every holder)
  CONTENTS_ITEMS,    // a value's items (walked by every holder)
  CONTENTS_SUB       // a nested item's record (walked by every holder)
};

struct holds_visitor {
  // A count: `field` is where the pointer lies, `block` what it designates.
  void (*hold)(const void *field, const void *block);
  // The block's once-held contents are to be walked, the first time it is
  // met (with visit_contents).
  void (*once)(const void *block, contents_kind kind);
  // A block whose contents every holder walks: true when they are to be
  // walked now (leave follows), false when they have been already (the
  // walk counts once more).
  bool (*enter)(const void *block, contents_kind kind);
  void (*leave)();
  // The audit's own checks, null for a visitor that has none: a pointer
  // that holds no count but must designate a live block; an item of an
  // unknown kind; an array whose items the walk is about to trust its
  // flags for.
  void (*designates)(const void *field, const void *block);
  void (*bad_item)(const void *item);
  void (*items_flags)(const space *v);
};

// The visitor of this thread's walks, null while they change counts
// (workers never visit).
extern thread_local const holds_visitor *visitor;
inline bool visiting() { return visitor != nullptr; }

inline void visit_hold(const void *field, const void *block) { visitor->hold(field, block); }
inline void visit_once(const void *block, contents_kind kind) {
  if (block) visitor->once(block, kind);
}
inline bool visit_enter(const void *block, contents_kind kind) { return visitor->enter(block, kind); }
inline void visit_leave() { visitor->leave(); }
inline void visit_designates(const void *field, const void *block) {
  if (visitor->designates) visitor->designates(field, block);
}

// Runs `walks` with `v` as the visitor; visitors do not nest.
template <class F>
void visit_with(const holds_visitor &v, F walks) {
  const holds_visitor *was = visitor;
  visitor = &v;
  walks();
  visitor = was;
}

// The once-held contents of `block`, of `kind`, walked for the visitor
// in force: what its last holder would let go of.
void visit_contents(void *block, contents_kind kind);

// The walks of one record (what each holder of it holds), of a scalar's
// item, of a copy's header (core/refderef.cpp), and the rules of levels,
// tables and chains (front/symtab.cpp), each for the visitor in force.
void visit_record(space *v);
void visit_item(element *e);
void visit_copy(space *body);
void visit_level(scope_rec *s);
void visit_table(bucket *t);
void visit_chain(bucket *b);
