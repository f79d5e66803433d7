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
// cycle it was weighed last, and whether as found live by the full one
// or as become old since): at a promotion, what the promoted candidates
// reach; after it, what a store binds into an old table and the bindings
// made there (weigh_bound, weigh_old): what the bindings of an old table
// stored into hold at the chunk's end, once however many stores there
// were, walked by the marks alone, with no record per block and nothing
// allocated. What became old and is let go
// of (a value a store replaced, freed by its count) is taken off again as
// its block goes. A full collection weighs what it finds live and starts
// a new cycle; its trial gives no record to a block that one count holds
// from inside what it walks (a large value one binding holds), which goes
// with its holder. It is due once what became old since the last one
// weighs what that one found live, and at least 8 MB (before the first,
// what the first promotion found live stands for it), or once the bytes in
// use have doubled since the last one left them (from 8 MB at least),
// whatever grew them: so full collections are logarithmic in a session's
// growth, and old garbage never waits while other data grows the heap.
// Plain data that a root shares with the old (a global's value) is
// weighed with them, as it may be left to them alone, but is no part of
// what paces them, on either side of that comparison. An old table that
// loses a holder it had when a collection last saw it (its count falls
// below that one's: a global let go of the function that held it) is
// loose: the next young collection walks it with the young, and empties
// it if only its cycle holds it, while holders that come and go (a
// call's) leave it old. So garbage
// beside many live functions waits a bounded number of chunks, old
// garbage waits for no more than what the old held, or than the heap
// doubling, and the live ones are walked again only as the old generation
// grows or the heap doubles. A chunk's end that kept no candidate, with
// nothing due and nothing loose, does nothing. A collection that cannot
// allocate says so once and is tried again at the next chunk's end. Under
// the count audit the schedule is the same, scaled down (collect_often);
// the audit weighs the garbage that waits at every chunk's end against
// those bounds, and after a full collection checks that every candidate
// left is reached from the roots. At the session's end every candidate is
// emptied.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audit.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "core/visit.h"
#include "front/symtab.h"

namespace {

// Old tables listed for a later chunk's end, each with `mark` set while
// it is listed. The kept list holds them: one it lets go of leaves the
// list first.
struct marked_tables {
  bucket **at;
  u32 count, room;
  u64 mark;

  // False when there is no room for one more.
  bool add(bucket *t) {
    if (count == room) {
      u32 more = room ? 2 * room : 16;
      void *n = std::realloc(at, more * sizeof(bucket *));
      if (!n) return false;
      at = static_cast<bucket **>(n);
      room = more;
    }
    table_marks(t) |= mark;
    at[count++] = t;
    return true;
  }
  void remove(bucket *t) {
    table_marks(t) &= ~mark;
    for (u32 k = 0; k < count; ++k)
      if (at[k] == t) {
        at[k] = at[--count];
        return;
      }
  }
  // Every table leaves the list at once.
  void clear() {
    for (u32 k = 0; k < count; ++k) table_marks(at[k]) &= ~mark;
    count = 0;
  }
  void release() {
    std::free(at);
    at = nullptr;
    count = room = 0;
  }
};

// Old tables that have lost a holder since a collection last saw them,
// for the next young collection.
marked_tables loose{nullptr, 0, 0, TABLE_LOOSE};
// Old tables stored into since the last chunk's end: what their bindings
// hold then is weighed, once however many stores there were, and what the
// stores replaced, never weighed, went with its count.
marked_tables stored{nullptr, 0, 0, TABLE_STORED};
// A full collection weighs anew what it finds live, the stores' values
// with it: before one the stores are only forgotten.
void weigh_stored(bool weighing = true);

void let_go_kept_table(bucket *const &held) {
  if (visited(held, CONTENTS_TABLE)) return;
  if (table_marks(held) & TABLE_LOOSE) loose.remove(held);
  if (table_marks(held) & TABLE_STORED) stored.remove(held);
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
  i64 least_heap;      // the floor of the level that a full one's doubling is measured from
};
schedule due{16, i64(4) << 20, i64(8) << 20, i64(4) << 20, i64(8) << 20};

u64 young_weight = 0;      // of the young candidates
i64 in_use_then = 0;       // bytes_in_use() after the last collection
i64 full_left = 0;         // bytes_in_use() after the last full collection
i64 became_old = 0;        // bytes weighed as old since the last full collection
i64 became_own = 0;        // of those, what paces the next one: what no root shares
i64 found_live = 0;        // bytes the last full collection found live
i64 found_own = 0;         // of those, what no root or block outside them holds
i64 promoted_now = 0;      // bytes the collection at this chunk's end promoted
u32 cycle = 1;             // of full collections: the mark of what a full one found live
bool live_known = false;   // a full collection, or a promotion, has weighed the old
bool settled = true;       // a full collection at this chunk's end, and no candidate kept since
bool failing = false;      // the last collection could not allocate
bool young_only = false;   // the collection under way takes the old as live
u64 holds_visited = 0;     // by all collections, for the tests
u64 trial_records = 0;     // the nodes of the last collection's trial, for the tests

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
  i64 extra;      // bytes of the blocks it alone holds, which have no node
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
  const void *within;  // a block walked as part of `at`, or null
};

struct queued_walk {
  u32 at;
  const void *block;  // at's own, or one walked as part of it
  contents_kind kind;
};

struct queued_block {
  const void *block;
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
  // A full collection's trial walks a block that one count holds, from
  // inside what the candidates reach, as part of its holder: it has no
  // node, its holds are its holder's, it is live when its holder is
  // (`within` of the context). So a large value that one binding holds
  // costs the trial no record per item. `once` is such a hold, settled at
  // the next step, which may show that it is a table, a chain, a level or
  // a binding (those have nodes of their own).
  bool within;
  const void *once;
  context once_from;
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

// The node of a block, or LISTS when it has none.
u32 find_node(const void *block) {
  if (!trial.slots.room) return LISTS;
  u64 mask = trial.slots.room - 1;
  for (u64 i = hash_of(block) & mask; trial.slots.at[i]; i = (i + 1) & mask)
    if (trial.nodes.at[trial.slots.at[i] - 1].block == block) return trial.slots.at[i] - 1;
  return LISTS;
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

const context &walking() { return trial.stack.at[trial.stack.count - 1]; }

// Whether a block met from `c` is walked as part of c's block: one count
// holds it, which is c's, and it has no node yet.
bool held_within(const context &c, const void *block) {
  return trial.within && c.at != LISTS && refcount(block) == 1 && find_node(block) == LISTS;
}

// The hold of `block` from `c`, on its node.
void hold_node(const context &c, const void *block) {
  u32 n = node_of(block);
  if (n == LISTS) return;
  // The holds inside a block that every holder walks count once per walk,
  // when the walks are known.
  if (!c.every) at(n).inside += 1;
  add_edge(c, n, false);
}

// The last hold taken as part of its holder: its bytes are the holder's,
// and it is marked as weighed with them (it is found live when they are;
// garbage, it goes with them).
void settle_once() {
  const void *b = trial.once;
  if (!b) return;
  trial.once = nullptr;
  at(trial.once_from.at).extra += i64(blocksize(b));
  set_old_mark(b, cycle);
}

void trial_hold(const void *, const void *block) {
  if (trial.failed || !block || in_quads(block)) return;
  settle_once();
  ++holds_visited;
  const context &c = walking();
  if (held_within(c, block)) {
    trial.once = block;
    trial.once_from = c;
    return;
  }
  hold_node(c, block);
}

binding_block *as_binding(const void *b) {
  return const_cast<binding_block *>(reinterpret_cast<const binding_block *>(b));
}

bool old_table(const bucket *t) {
  return young_only && t && (table_marks(t) & (TABLE_OLD | TABLE_LOOSE)) == TABLE_OLD;
}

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
  bool item = kind == CONTENTS_ITEM || kind == CONTENTS_COPY;
  if (trial.once == block) {
    if (item) {
      // A scalar's item block held once: its contents are its holder's.
      settle_once();
      if (!trial.queue.push(queued_walk{trial.once_from.at, block, kind})) trial.failed = true;
      return;
    }
    trial.once = nullptr;
    hold_node(trial.once_from, block);
  }
  settle_once();
  if (kind == CONTENTS_COPY && walking().within == block) {
    // A copy's header, walked as part of the copy's holder.
    if (!trial.queue.push(queued_walk{walking().at, block, kind})) trial.failed = true;
    return;
  }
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
  if (!trial.queue.push(queued_walk{n, block, kind})) trial.failed = true;
}

bool trial_enter(const void *block, contents_kind kind) {
  if (trial.failed) return false;
  const context c = walking();
  // A nested record or items that one count holds (met by their hold just
  // now), or a body that one count holds (its hold comes after it).
  bool within = trial.once == block || (kind == CONTENTS_BODY && held_within(c, block));
  settle_once();
  if (within) {
    if (trial.stack.push(context{c.at, c.every, block})) return true;
    trial.failed = true;
    return false;
  }
  u32 n = node_of(block);
  if (n == LISTS) return false;
  if (!c.every) at(n).walks += 1;
  add_edge(c, n, true);
  if (trial.failed || at(n).walk_state != 0) return false;
  if (!trial.stack.push(context{n, true, nullptr})) {
    trial.failed = true;
    return false;
  }
  at(n).walk_state = 1;
  return true;
}

void trial_leave() {
  settle_once();
  const context c = trial.stack.at[--trial.stack.count];
  if (c.within) return;
  at(c.at).walk_state = 2;
  if (!trial.postorder.push(c.at)) trial.failed = true;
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
  trial.once = nullptr;
}

bool garbage(const void *block) {
  u32 n = node_of(block);
  return n != LISTS && !at(n).live;
}

bool rooted(const node &b) { return b.root || b.count < 0; }

// A cycle of full collections marks its blocks with two marks: what the
// full collection that starts it found live (`cycle`), and what became
// old after it (`cycle + 1`), which is taken off again when it is let go
// of. Each block is weighed once in a cycle, however many promotions or
// stores reach it.
u32 became_old_mark() { return cycle + 1; }
[[maybe_unused]] const bool let_go_counted = (count_let_go(became_old_mark()), true);
bool weighed_mark(u32 mark) { return mark == cycle || mark == cycle + 1; }
void next_cycle() {
  cycle = cycle + 3 <= OLD_MARK_CYCLES ? cycle + 2 : 1;
  count_let_go(became_old_mark());
  take_let_go();
}

// What became old since the last full collection, less what of it was
// let go of since.
i64 old_since() {
  i64 gone = take_let_go();
  became_old -= gone;
  became_own = std::max<i64>(0, became_own - gone);
  return became_old;
}

// Of that, what paces the full collections, weighed as what a full one
// found live paces them: data that a root shares with the old (the
// tables of global functions) is no more part of what became old than
// of what was found live, or every few megabytes of such tables would
// bring a full collection that walks them all.
i64 own_since() {
  old_since();
  return became_own;
}

// Whether a block weighs in what a full collection finds live: the first
// time this cycle meets it.
bool weigh(const void *block) {
  if (weighed_mark(old_mark(block))) return false;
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
    all += bytes + b.extra;
    own += b.extra;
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
// `mark` says so: as what became old, or, before any full collection, as
// what stands for what one would have found live.
weight unweighed(const grown<u32> &listed, bool mark) {
  weight w{};
  u32 as = live_known ? became_old_mark() : cycle;
  for (u64 k = 0; k < listed.count; ++k) {
    const node &b = at(listed.at[k]);
    if (weighed_mark(old_mark(b.block))) continue;
    w.add(b);
    if (mark) set_old_mark(b.block, as);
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
    if (!trial.stack.push(context{LISTS, false, nullptr})) trial.failed = true;
    // The lists' own counts are holds from inside; a young collection
    // walks the loose old tables with the young.
    tables.release(young_only ? tables.old : 0);
    orphans.release(young_only ? orphans.old : 0);
    if (young_only)
      for (u32 k = 0; k < loose.count; ++k) visited(loose.at[k], CONTENTS_TABLE);
    while (trial.queue.count && !trial.failed) {
      queued_walk w = trial.queue.at[--trial.queue.count];
      if (!trial.stack.push(context{w.at, false, nullptr})) {
        trial.failed = true;
        break;
      }
      visit_contents(const_cast<void *>(w.block), w.kind);
      settle_once();
      --trial.stack.count;
    }
    settle_once();
  });
  if (!trial.failed) propagate();
  if (!trial.failed) mark_live();
}

// The trial, then what it found empty; the weight of what it found live
// (in a young collection, what the candidates it makes old hold), or
// false when it could not allocate.
bool collect(weight &live) {
  trial.within = !young_only;
  run_trial();
  trial.within = false;
  trial_records = trial.nodes.count;
  live = young_only ? promoted_bytes() : live_bytes();
  if (trial.failed) live = weight{};
  return empty_garbage();
}

// A candidate's age: a table's in its marks, an orphan's in its block.
bool aged(const bucket *t) { return table_marks(t) & TABLE_AGED; }
void age(bucket *t) { table_marks(t) |= TABLE_AGED; }
void make_old(bucket *t) {
  table_marks(t) |= TABLE_OLD;
  set_seen_count(t, refcount(t));
}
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

// The loose tables that a young collection emptied, left to the list
// alone: it lets go of them now, found by their addresses, not by a look
// at every table's count. The last made old come last, so those let go
// of soon after are found first.
void let_go_emptied(bucket **emptied, u32 n) {
  for (u32 k = tables.old; n && k-- > 0;) {
    bucket *t = tables.at[k];
    u32 e = 0;
    while (e < n && emptied[e] != t) ++e;
    if (e == n) continue;
    emptied[e] = emptied[--n];
    tables.at[k] = tables.at[--tables.old];
    tables.at[tables.old] = tables.at[--tables.count];
    let_go_kept_table(t);
  }
}

// After a collection, the old tables it saw are seen with the counts they
// have now (all of them after a full one, the first `walked` loose ones
// after a young one), and those are no longer loose; those that became
// loose while it emptied garbage stay so, for the next one.
void settle_loose(bool full, u32 walked) {
  u32 emptied = 0;
  for (u32 k = 0; k < walked; ++k) {
    bucket *t = loose.at[k];
    table_marks(t) &= ~TABLE_LOOSE;
    set_seen_count(t, refcount(t));
    if (refcount(t) == 1) loose.at[emptied++] = t;
  }
  if (full) {
    for (u32 k = 0; k < tables.old; ++k) set_seen_count(tables.at[k], refcount(tables.at[k]));
    emptied = 0;  // the full sweep lets go of them
  }
  let_go_emptied(loose.at, emptied);
  if (walked == 0) return;
  std::memmove(loose.at, loose.at + walked, (loose.count - walked) * sizeof(bucket *));
  loose.count -= walked;
}

// A collection of the young, or of all; false when it was put off.
// Emptying garbage lets go of bindings that records hold, which keeps new
// orphans (and may keep tables): while the trial's results are read, the
// lists only grow.
bool collection(bool full) {
  weigh_stored(!full);
  young_only = !full;
  promote_all = false;  // a young one that was put off may have set it
  // A full collection weighs anew: what it finds live, then what becomes
  // old after it.
  if (full) next_cycle();
  sweep(tables, full);
  sweep(orphans, full);
  weight live{};
  u32 walked_loose = loose.count;
  bool ok = tables.count + orphans.count == (full ? 0 : tables.old + orphans.old) && !loose.count;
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
  settle_loose(full, walked_loose);
  sweep(tables, full);
  sweep(orphans, full);
  promote();
  in_use_then = bytes_in_use();
  if (full) {
    full_left = in_use_then;
    found_live = live.all;
    found_own = live.own;
    became_old = became_own = 0;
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
    became_own += live.own;
    promoted_now = live.all;
  }
  return true;
}

// A full collection is due once what became old weighs what the last one
// found live (at least the floor), or once the heap has doubled since the
// last one left it (from the floor at least): old garbage waits for
// neither, whatever else grows the heap.
bool heap_doubled() { return bytes_in_use() > 2 * std::max(full_left, due.least_heap); }
bool full_due() { return own_since() >= std::max(found_own, due.least_old) || heap_doubled(); }

bool young_candidates() { return tables.count > tables.old || orphans.count > orphans.old || loose.count; }

// Adds a block to what became old, once this cycle.
bool weigh_block(const void *block) {
  if (!block || in_quads(block) || refcount(block) < 0 || weighed_mark(old_mark(block))) return false;
  set_old_mark(block, became_old_mark());
  became_old += i64(blocksize(block));
  became_own += i64(blocksize(block));
  return true;
}

// What a store into an old table binds is walked as the release would
// walk it, each block weighed when it is first met, its mark telling
// whether it was met before: a block weighed already this cycle was
// weighed with all it holds, and is not walked again. The walk goes no
// further than the tables, levels' roots and bindings the value names:
// those are candidates, roots or homes of their own, weighed as such. A
// hold is weighed when the walk's next step shows it is none of those
// (a table's, a chain's and a level's hold come just before their
// contents; a name record's binding comes just after its contents). The
// walk's list of contents to visit is kept from one store to the next,
// so that a store allocates nothing.
struct weigh_walk {
  const void *pending;  // held, not weighed yet
  const void *fresh;    // just entered and weighed: its once-held header follows
  const void *skip;     // a binding named whole, whose hold is yet to come
  bool failed;
};
weigh_walk walk{};
grown<queued_block> to_visit{};

bool named_whole(const void *block, contents_kind kind) {
  return kind == CONTENTS_TABLE || kind == CONTENTS_CHAIN || kind == CONTENTS_BINDING ||
         (kind == CONTENTS_LEVEL && static_cast<const scope_rec *>(block)->use_count < 0);
}

// Weighs the pending hold; true when it was weighed now.
bool weigh_pending() {
  const void *b = walk.pending;
  walk.pending = nullptr;
  return b && weigh_block(b);
}

void weigh_hold(const void *, const void *block) {
  weigh_pending();
  if (!block || in_quads(block)) return;
  if (block == walk.skip) {
    walk.skip = nullptr;
    return;
  }
  walk.pending = block;
}

void weigh_contents(const void *block, contents_kind kind) {
  if (in_quads(block)) return;
  if (named_whole(block, kind)) {
    if (walk.pending == block)
      walk.pending = nullptr;
    else
      walk.skip = block;
    return;
  }
  bool now = walk.pending == block ? weigh_pending() : (weigh_pending(), kind == CONTENTS_COPY && walk.fresh == block);
  if (now && !to_visit.push(queued_block{block, kind})) walk.failed = true;
}

bool weigh_enter(const void *block, contents_kind) {
  bool now = walk.pending == block ? weigh_pending() : (weigh_pending(), weigh_block(block));
  walk.fresh = now ? block : nullptr;
  return now;
}

void weigh_leave() {}

const holds_visitor weigh_visitor = {weigh_hold, weigh_contents, weigh_enter, weigh_leave, nullptr, nullptr, nullptr};

// What a binding of an old table holds now, weighed.
void weigh_value(space *binding) {
  const space &v = *binding;
  if (v.rank >= 0 && !items_may_hold(v.flags)) {
    // Plain data: its blocks are all it holds.
    weigh_block(v.data_pointer);
    weigh_block(v.shape_pointer);
    if (v.rank == 0 && v.data_pointer) weigh_block(counted_name(*items(v), true));
    return;
  }
  if (visiting()) return;
  walk = weigh_walk{};
  to_visit.count = 0;
  visit_with(weigh_visitor, [binding] {
    visit_contents(binding, CONTENTS_BINDING);
    while (to_visit.count && !walk.failed) {
      queued_block w = to_visit.at[--to_visit.count];
      weigh_pending();
      visit_contents(const_cast<void *>(w.block), w.kind);
    }
    weigh_pending();
  });
}

void weigh_stored(bool weighing) {
  for (u32 k = 0; k < stored.count; ++k) {
    bucket *t = stored.at[k];
    table_marks(t) &= ~TABLE_STORED;
    if (weighing) each_binding(t, [](const bucket *e) { weigh_value(e->value); });
  }
  stored.count = 0;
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

// Set while the session's release lets go of everything: no table is
// loose for a collection that never comes, and each let go of would
// leave the list by a walk of it.
bool releasing = false;

void table_let_go(bucket *table) {
  if (!visiting() && !releasing) loose.add(table);  // with no room, left to the bounds
}

void weigh_bound(space *binding) {
  bucket *t = binding_home(binding);
  if (!t || (table_marks(t) & TABLE_STORED)) return;
  if (!stored.add(t)) weigh_value(binding);  // no room: weighed now, then
}

void collect_tables() {
  settled = false;
  promoted_now = 0;
  // What stores and promotions made old is weighed as it happens: once it
  // is due, the full collection runs, whatever was kept this chunk.
  if (heap_doubled() || (weigh_stored(), full_due())) {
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
  due = schedule{1, 0, 4096, 16384, 16384};
  kept_first_room = 1;
}

void collect_young() { collection(false); }

void collect_now() { collection(true); }

u64 collection_holds_visited() { return holds_visited; }

u64 collection_trial_records() { return trial_records; }

void release_kept() {
  releasing = true;
  loose.clear();
  stored.clear();
  for (u32 k = 0; k < tables.count; ++k) hashwipe(tables.at[k]);
  tables.sweep();
  tables.release();
  orphans.release();
  to_visit.release();
  loose.release();
  stored.release();
  young_weight = 0;
  found_live = found_own = became_old = became_own = promoted_now = 0;
  next_cycle();
  live_known = false;
  in_use_then = full_left = bytes_in_use();
  settled = true;
  failing = false;
  releasing = false;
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
// at this chunk's end has just made old; and none waits once the bytes in
// use have doubled since the last full collection left them.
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
  i64 weighed = found_live + old_since();
  // What a root shared when it became old paces nothing: it may wait
  // beside the rest, up to the heap's doubling.
  i64 shared = old_since() - own_since();
  i64 bound = found_live + std::max(found_own, due.least_old) + shared + promoted_now;
  bool doubled = waiting > 0 && heap_doubled();
  if (!doubled && waiting <= weighed && waiting <= bound) return;
  char what[200];
  if (doubled)
    std::snprintf(what, sizeof what,
                  "old garbage of %lld bytes waits with %lld bytes in use, the last full collection left %lld",
                  (long long)waiting, (long long)bytes_in_use(), (long long)full_left);
  else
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
