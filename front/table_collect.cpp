// The candidates of the collection, and their collection.
//
// Counts cannot free a cycle: a function bound in its own table, a maker's
// table holding the function made there, a context's table binding a
// function compiled in it, a forgotten binding set to a function that holds
// it. Every such cycle passes through a table that outlived the run which
// made it current, or through a binding that records held when its table
// forgot it (an orphan): those are the candidates, each kept once with a
// count of its list's own.
//
// The collection is trial deletion over the candidates, as the cycle
// collectors of reference-counted heaps do:
// - the release walks, visiting (core/visit.h), find every block that the
//   candidates reach and every hold among those blocks; a block whose
//   contents every holder walks (a body, a value's items, a nested record)
//   passes the holds it contains on as many times as it is walked from
//   inside, in topological order, so that a block shared along many paths
//   is walked once;
// - a block whose count is more than the holds found inside is held from
//   outside: it is live, and so is everything it reaches;
// - the tables and orphans left are held by cycles alone: they are
//   emptied, which breaks the cycles, and their counts free them.
// The walks stop where a root is known to hold a block without walking the
// roots: the global table and the root level, a binding of the global
// table that no name has forgotten (the table holds it), and, in a young
// collection, the old candidates and the bindings they hold. What such a
// block holds shows as a count from outside, so a collection costs what
// the candidates reach without a root, never the session's data; and
// stopping early can only keep a cycle, never free a live block. What the
// collection subtracts is what a release would let go of, and the count
// audit checks those holds against the counts.
//
// Candidates come in two generations, as in generational collectors: a
// candidate is young until it has survived two collections, then old (or
// one, when the young that survive hold 4 MB: walking large live young
// again and again is what the generations are there to spare). A
// young collection walks the young alone and runs at a chunk's end once
// they weigh 16 small tables (a large one weighs as many as it is larger),
// or, while there are young candidates, once the live blocks have grown by
// 4 MB since the last collection. A full one walks both generations.
//
// What becomes old is weighed wherever it does, each block once in a
// cycle of full collections (a mark in the block's header says in which
// cycle it was weighed last): at a promotion, what the promoted candidates
// reach; after it, what a store binds into an old table and the bindings
// made there (weigh_bound, weigh_old). A full collection weighs what it
// finds live and starts a new cycle. It is due once what became old since
// the last one weighs what that one found live, and at least 8 MB; before
// the first, what the first promotion found live stands for it. Plain data
// that a root shares with the old (a global's value) is weighed with them,
// as it may be left to them alone, but is no part of what paces them. So
// garbage beside many live functions waits a bounded number of chunks, old
// garbage, however it became old, waits for no more than what the old
// held, the live ones are walked again only as the old generation grows,
// and neither the session's other data nor a level of the heap since let
// go of brings on a full collection. A chunk's end that kept no candidate,
// with nothing due, does nothing. A collection that cannot allocate says
// so once and is tried again at the next chunk's end. Under the count
// audit the schedule is the same, scaled down (collect_often); the audit
// weighs the garbage that waits at every chunk's end against that bound,
// and after a full collection checks that every candidate left is reached
// from the roots. At the session's end every candidate is emptied.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/audit.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "core/visit.h"
#include "front/symtab.h"

namespace {

void let_go_kept_table(bucket *const &held) {
  if (visited(held, CONTENTS_TABLE)) return;
  table_marks(held) &= ~(TABLE_KEPT | TABLE_AGED | TABLE_OLD);
  drop_table(held);
}

kept_blocks<bucket, let_go_kept_table> tables{};
kept_blocks<space, empty_orphan> orphans{};

// When collections are due; collect_often() scales them down.
struct schedule {
  u64 least_added;     // young weight that brings on a young collection
  i64 least_grown;     // growth of the live blocks that does too
  i64 least_old;       // the floor of what became old for a full one
  i64 large_survivors; // what the young that survive hold to be old at once
};
schedule due{16, i64(4) << 20, i64(8) << 20, i64(4) << 20};

u64 young_weight = 0;      // of the young candidates
i64 in_use_then = 0;       // bytes_in_use() after the last collection
i64 became_old = 0;        // bytes weighed as old since the last full collection
i64 found_live = 0;        // bytes the last full collection found live
i64 found_own = 0;         // of those, what no root or block outside them holds
i64 promoted_now = 0;      // bytes the collection at this chunk's end promoted
u32 cycle = 1;             // of full collections: the mark of what is weighed in it
bool live_known = false;   // a full collection, or a promotion, has weighed the old
bool settled = true;       // a full collection at this chunk's end, and no candidate kept since
bool failing = false;      // the last collection could not allocate
bool young_only = false;   // the collection under way takes the old as live
u64 holds_visited = 0;     // by all collections, for the tests

u64 weight_of(const bucket *t) { return t->table_kind == TABLE_SMALL ? 1 : LARGETABLE / SMALLTABLE; }

// An array that grows with malloc; a failed allocation makes the trial
// give up, as a collection may be put off but must not end the process.
template <class T>
struct grown {
  T *at;
  u64 count, room;

  bool push(const T &x) {
    if (count == room) {
      u64 more = room ? 2 * room : 256;
      void *n = std::realloc(at, more * sizeof(T));
      if (!n) return false;
      at = static_cast<T *>(n);
      room = more;
    }
    at[count++] = x;
    return true;
  }
  void release() {
    std::free(at);
    *this = grown{};
  }
};

struct node {
  const void *block;
  i64 count;   // the block's own count
  i64 inside;  // holds found from inside what the candidates reach
  i64 walks;   // walks of its contents from inside, for a block every holder walks
  u32 edges;   // the first of its holds and walks, as 1 + index; 0 for none
  uint8_t walk_state;  // 0 not walked, 1 being walked, 2 walked
  bool queued, copy_queued;
  bool table;  // a table, by its once-held contents
  bool binding;  // a binding, by its once-held contents
  bool root;     // what a root holds: the walks stopped there
  bool live;
  bool promoted;  // reached from a candidate this collection makes old
};

// A hold or walk that a block's contents make: of `to`, listed from the
// block whose contents hold it; `every` when those contents are walked by
// every holder of the block, so that it counts once per walk.
struct edge {
  u32 to, next;
  bool walk, every;
};

// Whose contents are being walked: a node, or the lists themselves; and
// whether every holder of the node walks them (a copy's header, held
// once, is walked in a context of its own).
constexpr u32 LISTS = ~u32(0);
struct context {
  u32 at;
  bool every;
};

struct queued_walk {
  u32 at;
  contents_kind kind;
};

struct trial_state {
  grown<node> nodes;
  grown<u32> slots;  // open addressing: 1 + node index, 0 for a free slot
  grown<edge> edges;
  grown<context> stack;
  grown<queued_walk> queue;
  grown<u32> postorder;
  bool failed;
};
trial_state trial{};

bool in_quads(const void *p) {
  auto a = reinterpret_cast<const char *>(p);
  auto q = reinterpret_cast<const char *>(quads);
  return a >= q && a < q + sizeof(quads);
}

u64 hash_of(const void *p) { return (reinterpret_cast<u64>(p) >> 4) * 0x9E3779B97F4A7C15ull; }

bool rehash(u64 room) {
  u32 *s = static_cast<u32 *>(std::calloc(room, sizeof(u32)));
  if (!s) return false;
  for (u64 n = 0; n < trial.nodes.count; ++n) {
    u64 i = hash_of(trial.nodes.at[n].block) & (room - 1);
    while (s[i]) i = (i + 1) & (room - 1);
    s[i] = u32(n + 1);
  }
  std::free(trial.slots.at);
  trial.slots.at = s;
  trial.slots.room = room;
  return true;
}

// The node of a block, made the first time it is met; LISTS on failure.
u32 node_of(const void *block) {
  if (trial.failed) return LISTS;
  if (2 * (trial.nodes.count + 1) > trial.slots.room && !rehash(trial.slots.room ? 2 * trial.slots.room : 1024)) {
    trial.failed = true;
    return LISTS;
  }
  u64 mask = trial.slots.room - 1;
  u64 i = hash_of(block) & mask;
  for (; trial.slots.at[i]; i = (i + 1) & mask)
    if (trial.nodes.at[trial.slots.at[i] - 1].block == block) return trial.slots.at[i] - 1;
  node n{};
  n.block = block;
  n.count = refcount(block);
  if (!trial.nodes.push(n)) {
    trial.failed = true;
    return LISTS;
  }
  trial.slots.at[i] = u32(trial.nodes.count);
  return u32(trial.nodes.count - 1);
}

node &at(u32 n) { return trial.nodes.at[n]; }

void add_edge(const context &from, u32 to, bool walk) {
  if (from.at == LISTS) return;
  if (!trial.edges.push(edge{to, at(from.at).edges, walk, from.every})) {
    trial.failed = true;
    return;
  }
  at(from.at).edges = u32(trial.edges.count);
}

void trial_hold(const void *, const void *block) {
  if (trial.failed || !block || in_quads(block)) return;
  ++holds_visited;
  u32 n = node_of(block);
  if (n == LISTS) return;
  const context c = trial.stack.at[trial.stack.count - 1];
  // The holds inside a block that every holder walks count once per walk,
  // when the walks are known.
  if (!c.every) at(n).inside += 1;
  add_edge(c, n, false);
}

binding_block *as_binding(const void *b) {
  return const_cast<binding_block *>(reinterpret_cast<const binding_block *>(b));
}

bool old_table(const bucket *t) { return young_only && t && (table_marks(t) & TABLE_OLD); }

// What a root is known to hold, without walking the roots: the walks go
// no further.
bool stops_at(const void *block, contents_kind kind) {
  if (block == memory || block == variables) return true;
  if (kind == CONTENTS_TABLE) return old_table(static_cast<const bucket *>(block));
  if (kind != CONTENTS_BINDING || !is_binding_block(static_cast<const space *>(block))) return false;
  const binding_block *b = as_binding(block);
  if (b->forgotten) return young_only && b->old;
  return b->home == memory || old_table(b->home);
}

void trial_once(const void *block, contents_kind kind) {
  if (trial.failed || in_quads(block)) return;
  u32 n = node_of(block);
  if (n == LISTS) return;
  node &b = at(n);
  if (b.count < 0 || stops_at(block, kind)) {
    b.live = b.root = true;
    return;
  }
  if (kind == CONTENTS_BINDING) b.binding = true;
  if (kind == CONTENTS_COPY) {
    if (b.copy_queued) return;
    b.copy_queued = true;
  } else {
    if (b.queued) return;
    b.queued = true;
    b.table = kind == CONTENTS_TABLE;
  }
  if (!trial.queue.push(queued_walk{n, kind})) trial.failed = true;
}

bool trial_enter(const void *block, contents_kind) {
  if (trial.failed) return false;
  u32 n = node_of(block);
  if (n == LISTS) return false;
  const context c = trial.stack.at[trial.stack.count - 1];
  if (!c.every) at(n).walks += 1;
  add_edge(c, n, true);
  if (trial.failed || at(n).walk_state != 0) return false;
  if (!trial.stack.push(context{n, true})) {
    trial.failed = true;
    return false;
  }
  at(n).walk_state = 1;
  return true;
}

void trial_leave() {
  u32 n = trial.stack.at[--trial.stack.count].at;
  at(n).walk_state = 2;
  if (!trial.postorder.push(n)) trial.failed = true;
}

const holds_visitor trial_visitor = {trial_hold, trial_once, trial_enter, trial_leave, nullptr, nullptr, nullptr};

// The holds that the blocks every holder walks contain, as many times as
// each is walked: in reverse postorder a block comes before those it walks.
void propagate() {
  for (u64 k = trial.postorder.count; k-- > 0;) {
    const node &x = at(trial.postorder.at[k]);
    for (u32 e = x.edges; e; e = trial.edges.at[e - 1].next) {
      const edge &h = trial.edges.at[e - 1];
      if (!h.every) continue;  // counted when it was found
      if (h.walk)
        at(h.to).walks += x.walks;
      else
        at(h.to).inside += x.walks;
    }
  }
}

// What is held from outside, and all it reaches, is live. A count below
// the holds found is no proof of anything: that block is kept too.
void mark_live() {
  grown<u32> work{};
  for (u32 n = 0; n < trial.nodes.count; ++n) {
    node &b = at(n);
    if (b.live || b.count != b.inside) {
      b.live = true;
      if (!work.push(n)) trial.failed = true;
    }
  }
  while (work.count && !trial.failed) {
    u32 n = work.at[--work.count];
    for (u32 e = at(n).edges; e; e = trial.edges.at[e - 1].next) {
      node &t = at(trial.edges.at[e - 1].to);
      if (t.live) continue;
      t.live = true;
      if (!work.push(trial.edges.at[e - 1].to)) trial.failed = true;
    }
  }
  work.release();
}

void end_trial() {
  trial.nodes.release();
  trial.slots.release();
  trial.edges.release();
  trial.stack.release();
  trial.queue.release();
  trial.postorder.release();
  trial.failed = false;
}

bool garbage(const void *block) {
  u32 n = node_of(block);
  return n != LISTS && !at(n).live;
}

bool rooted(const node &b) { return b.root || b.count < 0; }

// Whether a block weighs in what became old: the first time this cycle of
// full collections meets it, however many promotions or stores reach it.
bool weigh(const void *block) {
  if (old_mark(block) == cycle) return false;
  set_old_mark(block, cycle);
  return true;
}

// Bytes weighed: all of them, and those that pace the full collections.
// Plain data that something outside the candidates holds as well (a
// global's value) is weighed with the old, since it may be left to them
// alone, but paces nothing: the old do not hold it, they share it.
struct weight {
  i64 all, own;
  void add(const node &b) {
    i64 bytes = i64(blocksize(b.block));
    all += bytes;
    if (b.count == b.inside || b.edges) own += bytes;
  }
};

// What a full collection found live, each block marked as weighed in the
// cycle that it starts: what roots hold apart, every live block the
// candidates reach.
weight live_bytes() {
  weight w{};
  for (u32 k = 0; k < trial.nodes.count; ++k)
    if (at(k).live && !rooted(at(k)) && weigh(at(k).block)) w.add(at(k));
  return w;
}

bool aged(const bucket *t);
bool aged(space *b);

// What the young candidates that this collection makes old hold, in bytes:
// the live ones that survived a collection before, and all they reach but
// what roots hold, each block once in a cycle of full collections. The
// live young that survive for the first time are made old with them when
// all the survivors hold that much: walking a large live young again in
// every young collection is what the generations are there to spare.
template <class T, auto let_go>
bool push_promoted(const kept_blocks<T, let_go> &list, grown<u32> &work, bool survived_before) {
  for (u32 k = list.old; k < list.count; ++k) {
    if (aged(list.at[k]) != survived_before) continue;
    u32 n = node_of(list.at[k]);
    if (n == LISTS || !at(n).live || at(n).promoted) continue;
    at(n).promoted = true;
    if (!work.push(n)) return false;
  }
  return true;
}

// Every node reached from those in `work` (marked promoted), never past
// what a root holds, listed in `reached`.
void reach(grown<u32> &work, grown<u32> &reached) {
  while (work.count && !trial.failed) {
    u32 n = work.at[--work.count];
    if (!reached.push(n)) trial.failed = true;
    for (u32 e = at(n).edges; e; e = trial.edges.at[e - 1].next) {
      node &t = at(trial.edges.at[e - 1].to);
      if (t.promoted || rooted(t)) continue;
      t.promoted = true;
      if (!work.push(trial.edges.at[e - 1].to)) trial.failed = true;
    }
  }
}

// The weight of the listed blocks not weighed yet this cycle; marked when
// `mark` says so.
weight unweighed(const grown<u32> &listed, bool mark) {
  weight w{};
  for (u64 k = 0; k < listed.count; ++k) {
    const node &b = at(listed.at[k]);
    if (old_mark(b.block) == cycle) continue;
    w.add(b);
    if (mark) set_old_mark(b.block, cycle);
  }
  return w;
}

bool promote_all = false;  // every young survivor of this collection is old

weight promoted_bytes() {
  grown<u32> work{}, survived{}, first{};
  if (!push_promoted(tables, work, true) || !push_promoted(orphans, work, true)) trial.failed = true;
  reach(work, survived);
  if (!push_promoted(tables, work, false) || !push_promoted(orphans, work, false)) trial.failed = true;
  reach(work, first);
  // The two lists share no block: what survived is marked as it is
  // weighed, the first survivors only when they are made old too.
  weight w = unweighed(survived, !trial.failed), more = unweighed(first, false);
  promote_all = w.all + more.all >= due.large_survivors;
  if (promote_all && !trial.failed) unweighed(first, true);
  work.release();
  survived.release();
  first.release();
  if (promote_all) {
    w.all += more.all;
    w.own += more.own;
  }
  return w;
}

// The tables (kept or not) and orphans that only cycles hold, each held
// here while they are emptied, since emptying one may let go of another.
// False when the collection could not allocate what it needed.
bool empty_garbage() {
  grown<bucket *> lost_tables{};
  grown<space *> lost_orphans{};
  bool ok = !trial.failed;
  for (u32 n = 0; n < trial.nodes.count && ok; ++n)
    if (at(n).table && !at(n).live) ok = lost_tables.push(static_cast<bucket *>(const_cast<void *>(at(n).block)));
  for (u32 k = young_only ? orphans.old : 0; k < orphans.count && ok; ++k)
    if (garbage(orphans.at[k])) ok = lost_orphans.push(orphans.at[k]);
  end_trial();
  if (ok) {
    for (u64 k = 0; k < lost_tables.count; ++k) addref(lost_tables.at[k]);
    for (u64 k = 0; k < lost_orphans.count; ++k) addref(lost_orphans.at[k]);
    for (u64 k = 0; k < lost_tables.count; ++k) hashwipe(lost_tables.at[k]);
    for (u64 k = 0; k < lost_orphans.count; ++k) empty_binding(lost_orphans.at[k]);
    for (u64 k = 0; k < lost_orphans.count; ++k) dropref(lost_orphans.at[k]);
    for (u64 k = 0; k < lost_tables.count; ++k) drop_table(lost_tables.at[k]);
  }
  lost_tables.release();
  lost_orphans.release();
  return ok;
}

// The trial over the young candidates, or over all: what they reach, and
// which of it is live.
void run_trial() {
  end_trial();
  visit_with(trial_visitor, [] {
    if (!trial.stack.push(context{LISTS, false})) trial.failed = true;
    // The lists' own counts are holds from inside.
    tables.release(young_only ? tables.old : 0);
    orphans.release(young_only ? orphans.old : 0);
    while (trial.queue.count && !trial.failed) {
      queued_walk w = trial.queue.at[--trial.queue.count];
      if (!trial.stack.push(context{w.at, false})) {
        trial.failed = true;
        break;
      }
      visit_contents(const_cast<void *>(at(w.at).block), w.kind);
      --trial.stack.count;
    }
  });
  if (!trial.failed) propagate();
  if (!trial.failed) mark_live();
}

// The trial, then what it found empty; the weight of what it found live
// (in a young collection, what the candidates it makes old hold), or
// false when it could not allocate.
bool collect(weight &live) {
  run_trial();
  live = young_only ? promoted_bytes() : live_bytes();
  if (trial.failed) live = weight{};
  return empty_garbage();
}

// A candidate's age: a table's in its marks, an orphan's in its block.
bool aged(const bucket *t) { return table_marks(t) & TABLE_AGED; }
void age(bucket *t) { table_marks(t) |= TABLE_AGED; }
void make_old(bucket *t) { table_marks(t) |= TABLE_OLD; }
bool aged(space *b) { return as_binding(b)->aged; }
void age(space *b) { as_binding(b)->aged = true; }
void make_old(space *b) { as_binding(b)->old = true; }

// The young that survived a collection before this one are old from now
// on, and move to the old part of their list; the others have survived
// one. Two, not one: a function that the next chunk replaces has often
// just been made when a collection comes.
template <class T, auto let_go>
void promote(kept_blocks<T, let_go> &list) {
  if (promote_all)
    for (u32 k = list.old; k < list.count; ++k) age(list.at[k]);
  for (u32 k = list.old; k < list.count; ++k) {
    T *b = list.at[k];
    if (!aged(b)) continue;
    make_old(b);
    list.at[k] = list.at[list.old];
    list.at[list.old++] = b;
  }
  for (u32 k = list.old; k < list.count; ++k) age(list.at[k]);
}

void promote() {
  promote(tables);
  promote(orphans);
  promote_all = false;
  young_weight = 0;
}

// Sweeps a list from its young, or whole, as it stands now.
template <class T, auto let_go>
void sweep(kept_blocks<T, let_go> &list, bool full) {
  list.sweep(full ? 0 : list.old);
}

// A collection of the young, or of all; false when it was put off.
// Emptying garbage lets go of bindings that records hold, which keeps new
// orphans (and may keep tables): while the trial's results are read, the
// lists only grow.
bool collection(bool full) {
  young_only = !full;
  promote_all = false;  // a young one that was put off may have set it
  // A full collection weighs anew: what it finds live, then what becomes
  // old after it.
  if (full) cycle = cycle % OLD_MARK_CYCLES + 1;
  sweep(tables, full);
  sweep(orphans, full);
  weight live{};
  bool ok = tables.count + orphans.count == (full ? 0 : tables.old + orphans.old);
  if (!ok) {
    tables.reading = orphans.reading = true;
    ok = collect(live);
    tables.reading = orphans.reading = false;
  }
  young_only = false;
  if (!ok) {
    // Put off: the candidates stay, and so does what makes it due.
    if (!failing) std::fprintf(stderr, "\n%s\n", errors(27));
    failing = true;
    return false;
  }
  failing = false;
  sweep(tables, full);
  sweep(orphans, full);
  promote();
  in_use_then = bytes_in_use();
  if (full) {
    found_live = live.all;
    found_own = live.own;
    became_old = 0;
    live_known = true;
    settled = true;
  } else if (!live_known && live.all > 0) {
    // Before any full collection, what the first promotion found live
    // stands for what a full one would have found.
    found_live = live.all;
    found_own = live.own;
    live_known = true;
  } else {
    became_old += live.all;
    promoted_now = live.all;
  }
  return true;
}

bool full_due() { return became_old >= std::max(found_own, due.least_old); }

bool young_candidates() { return tables.count > tables.old || orphans.count > orphans.old; }

// What a store into an old table binds is walked as a promotion's trial
// walks what it reaches, but no further than the tables, levels' roots
// and bindings it names: those are candidates, roots or homes of their
// own, weighed as such. The trial's nodes keep what the walk met; a
// block weighed already this cycle was weighed with all it holds.
bool weighed_already(const node &b) { return b.count < 0 || old_mark(b.block) == cycle; }

void weigh_hold(const void *, const void *block) {
  if (block && !in_quads(block)) node_of(block);
}

void weigh_contents(const void *block, contents_kind kind) {
  if (in_quads(block)) return;
  u32 n = node_of(block);
  if (n == LISTS) return;
  node &b = at(n);
  bool named_whole = kind == CONTENTS_TABLE || kind == CONTENTS_CHAIN || kind == CONTENTS_BINDING ||
                     (kind == CONTENTS_LEVEL && static_cast<const scope_rec *>(block)->use_count < 0);
  if (named_whole) b.root = true;
  // A copy's header is walked apart from its records, as the trial walks it.
  bool &queued = kind == CONTENTS_COPY ? b.copy_queued : b.queued;
  if (b.root || queued || weighed_already(b)) return;
  queued = true;
  if (!trial.queue.push(queued_walk{n, kind})) trial.failed = true;
}

bool weigh_enter(const void *block, contents_kind) {
  u32 n = node_of(block);
  if (n == LISTS) return false;
  node &b = at(n);
  if (b.queued || weighed_already(b)) return false;
  b.queued = true;
  return true;
}

void weigh_leave() {}

const holds_visitor weigh_visitor = {weigh_hold, weigh_contents, weigh_enter, weigh_leave, nullptr, nullptr, nullptr};

// Adds a block to what became old, once this cycle.
void weigh_block(const void *block) {
  if (block && !in_quads(block) && refcount(block) >= 0 && weigh(block)) became_old += i64(blocksize(block));
}

}  // namespace

u32 kept_first_room = 16;

void keep_table(bucket *table) {
  if (!table || table == memory || visiting() || (table_marks(table) & TABLE_KEPT)) return;
  table_marks(table) |= TABLE_KEPT;
  tables.keep(table);
  young_weight += weight_of(table);
  settled = false;
}

void keep_orphan(space *binding) {
  orphans.keep(binding);
  young_weight += 1;
  settled = false;
}

void weigh_old(const void *block) { weigh_block(block); }

void weigh_bound(space *binding) {
  const space &v = *binding;
  if (v.rank >= 0 && !items_may_hold(v.flags)) {
    // Plain data: its blocks are all it holds.
    weigh_block(v.data_pointer);
    weigh_block(v.shape_pointer);
    if (v.rank == 0 && v.data_pointer) weigh_block(counted_name(*items(v), true));
    return;
  }
  if (trial.nodes.count) return;  // a collection's trial is under way
  visit_with(weigh_visitor, [binding] {
    visit_contents(binding, CONTENTS_BINDING);
    while (trial.queue.count && !trial.failed) {
      queued_walk w = trial.queue.at[--trial.queue.count];
      visit_contents(const_cast<void *>(at(w.at).block), w.kind);
    }
  });
  if (!trial.failed)
    for (u32 k = 0; k < trial.nodes.count; ++k)
      if (!at(k).root && at(k).block != variables && at(k).block != memory) weigh_block(at(k).block);
  end_trial();
}

void collect_tables() {
  settled = false;
  promoted_now = 0;
  // What stores and promotions made old is weighed as it happens: once it
  // is due, the full collection runs, whatever was kept this chunk.
  if (full_due()) {
    collection(true);
    return;
  }
  // Young garbage waits for new candidates, or for growth while there are
  // young ones: one that survived a collection may be let go of later.
  if (!young_candidates()) return;
  if (young_weight < due.least_added && bytes_in_use() - in_use_then < due.least_grown) return;
  collection(false);
}

void collect_often() {
  due = schedule{1, 0, 4096, 16384};
  kept_first_room = 1;
}

void collect_young() { collection(false); }

void collect_now() { collection(true); }

u64 collection_holds_visited() { return holds_visited; }

void release_kept() {
  for (u32 k = 0; k < tables.count; ++k) hashwipe(tables.at[k]);
  tables.sweep();
  tables.release();
  orphans.release();
  young_weight = 0;
  found_live = found_own = became_old = promoted_now = 0;
  cycle = cycle % OLD_MARK_CYCLES + 1;
  live_known = false;
  in_use_then = bytes_in_use();
  settled = true;
  failing = false;
}

#if KALMET_AUDIT
void audit_kept_roots() {
  audit_root("kept tables", tables.at, tables.count * sizeof(bucket *), sizeof(bucket *));
  tables.release();
  audit_root("orphans", orphans.at, orphans.count * sizeof(space *), sizeof(space *));
  orphans.release();
}

namespace {

// Whether a binding's value is old: it lives in an old table, or, gone
// from its table, it is an old orphan.
bool old_binding(const void *block) {
  const binding_block *b = as_binding(block);
  return b->forgotten ? b->old : b->home && (table_marks(b->home) & TABLE_OLD);
}

// The garbage that waits, weighed by a trial over every candidate that
// frees nothing. What young candidates reach, and bindings whose value is
// not old, waits for the young collections; the rest is old garbage. All
// of it was weighed as old: it is within what the last full collection
// found live and what became old since. And it waits for no more than
// the bound that brings on a full collection, but for what the collection
// at this chunk's end has just made old.
void audit_waiting_garbage() {
  if (failing || trial.nodes.count) return;
  young_only = false;
  run_trial();
  grown<u32> work{}, young{};
  auto push_young = [&](const void *block) {
    u32 n = node_of(block);
    if (n == LISTS || at(n).promoted || rooted(at(n))) return;
    at(n).promoted = true;
    if (!work.push(n)) trial.failed = true;
  };
  for (u32 k = tables.old; k < tables.count; ++k) push_young(tables.at[k]);
  for (u32 k = orphans.old; k < orphans.count; ++k) push_young(orphans.at[k]);
  for (u32 n = 0; n < trial.nodes.count; ++n)
    if (at(n).binding && !old_binding(at(n).block)) push_young(at(n).block);
  reach(work, young);
  i64 waiting = 0;
  for (u32 n = 0; n < trial.nodes.count; ++n) {
    const node &b = at(n);
    // The lists' own blocks are no garbage.
    if (b.live || rooted(b) || b.promoted || b.block == tables.at || b.block == orphans.at) continue;
    waiting += i64(blocksize(b.block));
  }
  bool failed = trial.failed;
  work.release();
  young.release();
  end_trial();
  if (failed) return;
  i64 weighed = found_live + became_old;
  i64 bound = found_live + std::max(found_own, due.least_old) + promoted_now;
  if (waiting <= weighed && waiting <= bound) return;
  char what[160];
  std::snprintf(what, sizeof what, "old garbage of %lld bytes waits, weighed %lld, bound %lld", (long long)waiting,
                (long long)weighed, (long long)bound);
  audit_scope_fault(what, nullptr);
}

}  // namespace

void audit_kept_reached(bool (*reached)(const void *block)) {
  audit_waiting_garbage();
  // Only a full collection makes every candidate left one that a root
  // reaches, until a holder of one is let go of.
  if (!settled) return;
  for (u32 k = 0; k < tables.count; ++k)
    if (!reached(tables.at[k])) audit_scope_fault("a kept table that no root reaches", tables.at[k]);
  for (u32 k = 0; k < orphans.count; ++k)
    if (!reached(orphans.at[k])) audit_scope_fault("an orphan that no root reaches", orphans.at[k]);
}
#else
void audit_kept_roots() {}
void audit_kept_reached(bool (*)(const void *)) {}
#endif
