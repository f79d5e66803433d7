// Data blocks and the reference walks over what each record owns.
#include "core/refderef.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#if KALMET_AUDIT
#include <unordered_set>
#endif

#include "core/audit.h"
#include "core/visit.h"
#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "front/symtab.h"

namespace {

// The header keeps the payload size so that a shared block can be copied;
// 16 bytes keep the payload aligned for doubles. `huge_pages` is 0 for a
// block from malloc, else the length of the block's own mapping in units
// of HUGE bytes. A size is at most 2^46, which leaves the bits above it
// for the collection's mark.
struct header {
  u64 size : 47;
  u64 old_mark : 17;
  i32 reference_count;
  u32 huge_pages;
};
static_assert(OLD_MARK_CYCLES == (u64(1) << 17) - 1, "the mark's width");
static_assert(sizeof(header) == 16, "block header");

// Large blocks. Every 4 KiB page of a fresh block faults on first touch, and
// malloc hands each freed large block back to the system, so that a big
// value cost about as much to make as to fill. A block of LARGE bytes or
// more gets a mapping of its own, aligned and advised for transparent huge
// pages, and the last large block freed is kept to be given again (zeroed)
// to the next request it fits. The sanitizer builds keep malloc throughout,
// as their allocator checks every block.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KALMET_LARGE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KALMET_LARGE_BLOCKS 0
#endif
#endif
#ifndef KALMET_LARGE_BLOCKS
#define KALMET_LARGE_BLOCKS 1
#endif

constexpr size_t HUGE = size_t(1) << 21;   // a transparent huge page
constexpr size_t LARGE = size_t(4) << 20;  // payloads from 4 MiB on

header *map_large(size_t bytes) {
  size_t length = (sizeof(header) + bytes + HUGE - 1) & ~(HUGE - 1);
  // One huge page more, so that the block can start on a huge page.
  size_t span = length + HUGE;
  void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto at = reinterpret_cast<std::uintptr_t>(m);
  std::uintptr_t start = (at + HUGE - 1) & ~std::uintptr_t(HUGE - 1);
  if (start > at) munmap(m, start - at);
  if (start + length < at + span) munmap(reinterpret_cast<void *>(start + length), at + span - start - length);
  void *block = reinterpret_cast<void *>(start);
  madvise(block, length, MADV_HUGEPAGE);
  auto *h = static_cast<header *>(block);
  h->huge_pages = u32(length / HUGE);
  return h;
}

size_t mapped_length(const header *h) { return size_t(h->huge_pages) * HUGE; }

// The last large block freed, kept for the next request that fits it.
pthread_mutex_t kept_lock = PTHREAD_MUTEX_INITIALIZER;
header *kept = nullptr;

// A kept block is cleared before it is given again. When the coprocessors
// will fill it, one thread per unit clears a part, as the units would each
// fault in their slice of a new mapping: the main thread alone would take
// as long as their whole job. The pages stay the session's: given back to
// the system, they can cost far more to fault in again than to clear.
constexpr size_t SPLIT_CLEAR = size_t(64) << 20;
constexpr u32 MAX_CLEARERS = 16;

struct clear_part {
  char *at;
  size_t n;
};

void *clear_one(void *part) {
  auto *c = static_cast<clear_part *>(part);
  std::memset(c->at, 0, c->n);
  return nullptr;
}

void clear_kept(void *block, size_t n, bool split) {
  u32 parts = split && n >= SPLIT_CLEAR ? processors : 1;
  if (parts > MAX_CLEARERS) parts = MAX_CLEARERS;
  if (parts < 2) {
    std::memset(block, 0, n);
    return;
  }
  clear_part part[MAX_CLEARERS];
  pthread_t thread[MAX_CLEARERS];
  bool started[MAX_CLEARERS] = {};
  size_t each = (n / parts + 63) & ~size_t(63);
  for (u32 k = 0; k < parts; ++k) {
    size_t from = each * k < n ? each * k : n;
    size_t to = from + each < n ? from + each : n;
    part[k] = {static_cast<char *>(block) + from, to - from};
  }
  // The clearing threads take no signals: the main thread keeps them all.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  for (u32 k = 1; k < parts; ++k) started[k] = pthread_create(&thread[k], nullptr, clear_one, &part[k]) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  for (u32 k = 0; k < parts; ++k)
    if (!started[k]) clear_one(&part[k]);
  for (u32 k = 1; k < parts; ++k)
    if (started[k]) pthread_join(thread[k], nullptr);
}

header *take_kept(size_t bytes, bool clear) {
  pthread_mutex_lock(&kept_lock);
  header *h = kept;
  kept = nullptr;
  pthread_mutex_unlock(&kept_lock);
  if (!h) return nullptr;
  size_t length = mapped_length(h);
  // A block much larger than asked for is not kept busy for it; neither is
  // one too small. Given back first, so that what a session holds never
  // grows past what it asks for.
  if (sizeof(header) + bytes > length || length - bytes > length / 4 + HUGE) {
    munmap(h, length);
    return nullptr;
  }
  if (clear) clear_kept(h, sizeof(header) + bytes, split_work(bytes / sizeof(element), 0));
  h->huge_pages = u32(length / HUGE);
  return h;
}

void free_large(header *h) {
  pthread_mutex_lock(&kept_lock);
  header *old = kept;
  kept = h;
  pthread_mutex_unlock(&kept_lock);
  if (old) munmap(old, mapped_length(old));
}

// The registry of live blocks that the count audit checks: every block
// from block_of and Reallocate, until release_block. Workers allocate
// too, so it has a lock of its own. It keeps each block's address
// disguised, so that LeakSanitizer sees a block no one else holds as lost.
#if KALMET_AUDIT
pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;
std::unordered_set<std::uintptr_t> *registry = nullptr;  // never destroyed: blocks outlive exit

std::uintptr_t disguised(const header *h) { return ~reinterpret_cast<std::uintptr_t>(h); }

void register_block(const header *h) {
  if (!audit_on()) return;
  pthread_mutex_lock(&registry_lock);
  if (!registry) registry = new std::unordered_set<std::uintptr_t>();
  registry->insert(disguised(h));
  pthread_mutex_unlock(&registry_lock);
}

void unregister_block(const header *h) {
  if (!audit_on()) return;
  pthread_mutex_lock(&registry_lock);
  if (registry) registry->erase(disguised(h));
  pthread_mutex_unlock(&registry_lock);
}

#else
inline void register_block(const header *) {}
inline void unregister_block(const header *) {}
#endif

header *allocate(size_t bytes, bool clear = true) {
  if (KALMET_LARGE_BLOCKS && bytes >= LARGE) {
    if (header *h = take_kept(bytes, clear)) return h;
    return map_large(bytes);
  }
  if (clear) return static_cast<header *>(std::calloc(1, sizeof(header) + bytes));
  // malloc leaves the header as it finds it: a stale huge_pages would send
  // the block to the large-block path when it is freed.
  auto *h = static_cast<header *>(std::malloc(sizeof(header) + bytes));
  if (h) h->huge_pages = 0;
  return h;
}

// The payload bytes of the live blocks, for the schedule of the
// collection of kept tables: the main thread's changes in a plain count,
// the other units' in a shared one.
i64 main_in_use = 0;
std::atomic<i64> units_in_use{0};

void note_in_use(i64 change) {
  if (current_unit == 0)
    main_in_use += change;
  else
    units_in_use.fetch_add(change, std::memory_order_relaxed);
}

// Blocks whose weight was added to what became old since the last full
// collection carry its mark: one let go of (or resized) is taken off
// again, counted as note_in_use counts.
std::atomic<u32> let_go_mark{0};
i64 main_let_go = 0;
std::atomic<i64> units_let_go{0};

void note_let_go(const header *h) {
  u32 m = let_go_mark.load(std::memory_order_relaxed);
  if (!m || h->old_mark != m) return;
  if (current_unit == 0)
    main_let_go += i64(h->size);
  else
    units_let_go.fetch_add(i64(h->size), std::memory_order_relaxed);
}

void release_block(header *h) {
  note_let_go(h);
  note_in_use(-i64(h->size));
  unregister_block(h);
  if (h->huge_pages)
    free_large(h);
  else
    std::free(h);
}

pthread_mutex_t mp1 = PTHREAD_MUTEX_INITIALIZER;

header *head(const void *payload) {
  return reinterpret_cast<header *>(const_cast<char *>(static_cast<const char *>(payload)) -
                                    sizeof(header));
}

void *payload_of(header *h) { return reinterpret_cast<char *>(h) + sizeof(header); }

// Counts change under mp1 only; a reader without the lock (a test for a
// sole holder, the walks) sees either side of a change, never a torn one.
i32 count_of(header *h) { return std::atomic_ref<i32>(h->reference_count).load(std::memory_order_relaxed); }
void set_count(header *h, i32 c) {
  std::atomic_ref<i32>(h->reference_count).store(c, std::memory_order_relaxed);
}

// The main thread marks its critical sections: a fault raised inside one
// cannot be recovered by a jump (the lock or the heap is half updated).
// They nest (an allocation inside a walk's hold), so they are counted.
thread_local u32 critical_depth = 0;

void enter_critical() {
  if (current_unit != 0) return;
  ++critical_depth;
  in_critical = 1;
}

void leave_critical() {
  if (current_unit != 0 || !critical_depth) return;
  if (--critical_depth == 0) in_critical = 0;
}

// The walks keep mp1 from their first count change on, rather than taking
// it per block: with more than one thread alive every take of the lock is
// an atomic exchange, and a deep value's walk makes millions of changes.
// The hold is given up and taken again every WALK_BATCH changes (a unit
// waiting for the lock may take it there), and given up before anything
// that leaves the walk (the tables a name record takes with it, which lock,
// allocate and may jump), before an error, and at the end of each walk.
// Nothing in between jumps, waits for another unit or takes the lock
// again. A signal meanwhile is held for the next record boundary, as
// during any count change; a fault ends the process, as in one.
constexpr u32 WALK_BATCH = 1024;
thread_local bool walk_holds = false;
thread_local u32 walk_changes = 0;

void walk_hold() {
  if (!walk_holds) {
    lock_mp1();
    walk_holds = true;
    walk_changes = 0;
  } else if (++walk_changes == WALK_BATCH) {
    unlock_mp1();
    lock_mp1();
    walk_changes = 0;
  }
}

void walk_let_go() {
  if (!walk_holds) return;
  walk_holds = false;
  unlock_mp1();
}

// The walks come in two forms: V false changes the counts, V true reports
// each count it would change to the visitor in force (core/visit.h) and
// changes nothing. The release path so pays nothing for the visits.
template <bool V = false>
void walk_items(element *cells, u32 n, bool add);
template <bool V = false>
void walk_record(space *v, bool add);
template <bool V = false>
void walk_body(space *body, bool add);

// One reference less; true when it was the last one. The block is then
// left at count 0 for the caller, who releases what it owns and then the
// block with free_dropped: no other holder can see it any more.
bool drop_last(void *payload) {
  walk_hold();
  header *h = head(payload);
  i32 c = count_of(h);
  if (c > 0) set_count(h, c - 1);
  return c == 1;
}

void free_dropped(void *payload) {
  enter_critical();
  release_block(head(payload));
  leave_critical();
}

// A walk's count change, under its hold: one reference more (counts 0 and
// up), or one less, freeing the block at 0 and clearing the field.
template <bool V = false, class T>
void count_field(T *&field, bool add) {
  if (!field) return;
  if constexpr (V) {
    visit_hold(&field, field);
    return;
  }
  walk_hold();
  header *h = head(field);
  i32 c = count_of(h);
  if (add) {
    if (c >= 0) set_count(h, c + 1);
    return;
  }
  if (c > 0) set_count(h, c - 1);
  if (c == 1) {
    release_block(h);
    field = nullptr;
  }
}

// The last count of a level or a table takes what it holds with it (a
// level its parent's count and its table, a table its bindings), by the
// table rules' own `let_go`, true when it was the last: the walk's hold is
// given up first, as before any table a record takes with it.
template <bool V, class T, bool (*let_go)(T *const &), contents_kind kind>
void count_holder(T *&field, bool add) {
  if (!field) return;
  if constexpr (V) {
    visit_hold(&field, field);
    visit_once(field, kind);
    return;
  }
  if (add) {
    count_field<false, T>(field, true);
    return;
  }
  walk_let_go();
  if (let_go(field)) field = nullptr;
}

template <bool V = false>
void count_field(scope_rec *&field, bool add) {
  count_holder<V, scope_rec, let_go_level, CONTENTS_LEVEL>(field, add);
}
template <bool V = false>
void count_field(bucket *&field, bool add) {
  count_holder<V, bucket, let_go_table, CONTENTS_TABLE>(field, add);
}

// n count changes of a walk's kind at once: the cache of a record moves
// one share per holder of its body. The last reference, when these hold
// it, goes through count_field as any walk's would.
template <class T>
void count_field_n(T *&field, i32 n, bool add) {
  if (!field || n <= 0) return;
  walk_hold();
  header *h = head(field);
  i32 c = count_of(h);
  if (c < 0) return;  // permanent
  if (add) {
    set_count(h, c + n);
    return;
  }
  if (c == 0) return;
  if (c > n) {
    set_count(h, c - n);
    return;
  }
  set_count(h, 1);
  count_field(field, false);
}

// A nested record in a block of its own: every holder walks it and counts
// the block.
template <bool V = false>
void walk_nested(space *&sub, bool add) {
  if constexpr (V) {
    // The hold first, so that what the walk reports has its path.
    space *held = sub;
    count_field<V>(sub, add);
    if (held && visit_enter(held, CONTENTS_SUB)) {
      walk_record<V>(held, add);
      visit_leave();
    }
    return;
  }
  walk_record<V>(sub, add);
  count_field<V>(sub, add);
}

// What an item points to, its name apart: in a scalar each holder counts
// the name and the item block holds the rest once; in an array every
// holder walks both.
template <bool V = false>
void item_contents(element *e, bool add) {
  switch (e->kind) {
    case SUBARRAY:
      walk_nested<V>(e->sub, add);
      break;
    case OCTONION:
      count_field<V>(e->o, add);
      break;
    case KIND_FILE:
      // Like a nested item: every holder counts the block as well.
      walk_nested<V>(e->f.open_operand, add);
      break;
    default:
      break;
  }
}

// A private copy's header: the body it was copied from and its name.
template <bool V = false>
void walk_header(space *body, bool add) {
  walk_body<V>(static_cast<space *>(body[0].data_pointer), add);
  count_field<V>(body[0].shape_pointer, add);
  count_field<V>(body[0].data_pointer, add);
}

// The holders of a body block: every count on the block is one holder,
// and every holder walks the block's records once, so that what a record
// holds (its name, its cached scope and binding, a nested body) is counted
// exactly refcount(body) times; the machine's name cache moves that many.
// A nested FUNCTION record is a record like any other: each walk of the
// body around it counts the nested block and walks its records. A private
// copy's header designates, and holds, the body it was copied from and its
// name: that hold is one more holder of that body, taken when the copy is
// made and let go with the copy's last holder; a compiled body's header
// points at itself.
template <bool V>
void walk_body(space *body, bool add) {
  if (!body) return;
  if constexpr (V) {
    if (!visit_enter(body, CONTENTS_BODY)) return;
    if (body[0].data_pointer != body) visit_once(body, CONTENTS_COPY);
    visit_hold(&body[0].scope, body[0].scope);
  } else {
    // The header's scope field holds no level: null, or the frame a
    // suspended call left (counted with the body).
    void *snapshot = body[0].scope;
    count_field<V>(snapshot, add);
    body[0].scope = static_cast<scope_rec *>(snapshot);
  }
  if (!add && refcount(body) == 1 && body[0].data_pointer != body) walk_header<V>(body, false);
  for (space *r = body + 1; !isend(*r); ++r) walk_record<V>(r, add);
  if constexpr (V) visit_leave();
}

// What a name record holds of the scopes (scope_hold): the binding it
// caches with the binding's home, and the table current where it was
// found. The binding goes first: a table that goes after it finds it let
// go of, not orphaned.
template <bool V = false>
void walk_name(space *v, bool add) {
  auto *binding = static_cast<space *>(v->data_pointer);
  // A table that lets go of a binding empties it first; one that a
  // record still designates after that may have been set again, and its
  // last holder takes that value with it.
  if (!add && refcount(binding) == 1) empty_binding(binding);
  if constexpr (V) visit_once(binding, CONTENTS_BINDING);
  bucket **slot = binding_home_slot(binding);
  bucket *home = slot ? *slot : nullptr;
  count_field<V>(v->shape_pointer, add);
  count_field<V>(v->data_pointer, add);
  count_field<V>(V && slot ? *slot : home, add);
  count_field<V>(v->table, add);
}

template <bool V>
void walk_record(space *v, bool add) {
  if (!v) return;
  if (!v->data_pointer) {
    // A FUNCTIONEND holds the level its definition ended in, with or
    // without a local table of its own.
    if (scope_hold(*v) == HOLDS_DEFINITION) count_field<V>(v->scope, add);
    count_field<V>(v->shape_pointer, add);
    return;
  }
  switch (scope_hold(*v)) {
    case HOLDS_BINDING:
      walk_name<V>(v, add);
      return;
    case HOLDS_DEFINITION:
      // The definition's own table, and the level it ended in.
      count_field<V>(reinterpret_cast<bucket *&>(v->data_pointer), add);
      count_field<V>(v->scope, add);
      count_field<V>(v->shape_pointer, add);
      return;
    case HOLDS_NO_SCOPE:
      break;
  }
  switch (v->rank) {
    case LOCALVARIABLE:
    case LOCALADDRESS:
    case ADDRESS:
    case OPERATOR:
      if (v->rank == ADDRESS && (v->flags & ISLOCAL)) return;  // designates a stack slot
      count_field<V>(v->scope, add);
      count_field<V>(v->shape_pointer, add);
      count_field<V>(v->data_pointer, add);
      return;
    case FUNCTION:
      walk_body<V>(static_cast<space *>(v->data_pointer), add);
      count_field<V>(v->scope, add);
      count_field<V>(v->shape_pointer, add);
      count_field<V>(v->data_pointer, add);
      return;
    case SCALAR: {
      element *e = items(*v);
      if (item_named(*e)) count_field<V>(e->name, add);
      count_field<V>(v->shape_pointer, add);
      if constexpr (V) {
        visit_hold(&v->data_pointer, e);
        visit_once(e, CONTENTS_ITEM);
        return;
      }
      if (add) {
        count_field<V>(e, true);
        return;
      }
      // Copies of a scalar share its item block, which holds the one
      // reference to what the item points to: that goes with the block, so
      // the holder that lets go of it last (decided under the lock) takes it.
      if (drop_last(e)) {
        item_contents<V>(e, false);
        free_dropped(e);
        v->data_pointer = nullptr;
      }
      return;
    }
    default:
      // Every holder of the record walks the items.
      if constexpr (V) {
        // The holds first, so that what the walk reports has its path;
        // the flags that gate the walk must say what the items hold.
        count_field<V>(v->shape_pointer, add);
        count_field<V>(v->data_pointer, add);
        if (v->data_pointer && v->elements && visitor->items_flags) visitor->items_flags(v);
        if ((v->flags & OWNSREFS) && v->data_pointer && visit_enter(v->data_pointer, CONTENTS_ITEMS)) {
          walk_items<V>(items(*v), v->elements, add);
          visit_leave();
        }
        return;
      }
      if (v->flags & OWNSREFS) walk_items<V>(items(*v), v->elements, add);
      count_field<V>(v->shape_pointer, add);
      count_field<V>(v->data_pointer, add);
      return;
  }
}

template <bool V>
void walk_items(element *cells, u32 n, bool add) {
  for (u32 i = 0; i < n; ++i) {
    element *e = cells + i;
    if (!item_holds(e->kind)) {
      if (item_known(e->kind)) continue;
      if constexpr (V) {
        if (visitor->bad_item) visitor->bad_item(e);
        continue;
      }
      walk_let_go();
      exception(991, nullptr, nullptr);
      error_jump(-1);
    }
    if (array_counts_name(*e)) count_field<V>(e->name, add);
    item_contents<V>(e, add);
  }
}

}  // namespace

volatile sig_atomic_t in_critical = 0;
volatile sig_atomic_t pending_signal = 0;

void lock_mp1() {
  enter_critical();
  pthread_mutex_lock(&mp1);
}

void unlock_mp1() {
  pthread_mutex_unlock(&mp1);
  leave_critical();
}

namespace {

void *block_of(size_t bytes, bool clear) {
  if (bytes > (size_t(1) << 46)) exceptionjump(27);
  enter_critical();
  header *h = allocate(bytes, clear);
  leave_critical();
  if (!h) exceptionjump(27);
  h->size = bytes;
  h->old_mark = 0;
  note_in_use(i64(bytes));
  h->reference_count = 1;
  register_block(h);
  return payload_of(h);
}

}  // namespace

void *newblock(size_t bytes) { return block_of(bytes, true); }

i64 bytes_in_use() { return main_in_use + units_in_use.load(std::memory_order_relaxed); }

void count_let_go(u32 mark) { let_go_mark.store(mark & OLD_MARK_CYCLES, std::memory_order_relaxed); }

i64 take_let_go() {
  i64 n = main_let_go + units_let_go.exchange(0, std::memory_order_relaxed);
  main_let_go = 0;
  return n;
}

void *newblock_n(u64 n, size_t each) {
  if (each && n > (u64(1) << 46) / each) exceptionjump(27);
  return newblock(size_t(n * each));
}

void *newblock_unset(u64 n, size_t each) {
  if (each && n > (u64(1) << 46) / each) exceptionjump(27);
  return block_of(size_t(n * each), false);
}

i32 refcount(const void *payload) { return payload ? count_of(head(payload)) : -777; }

size_t blocksize(const void *payload) { return payload ? head(payload)->size : 0; }

u32 old_mark(const void *payload) { return payload ? u32(head(payload)->old_mark) : 0; }
void set_old_mark(const void *payload, u32 cycle) {
  if (payload) head(payload)->old_mark = cycle & OLD_MARK_CYCLES;
}

void setcount(void *payload, i32 c) {
  if (!payload) return;
  lock_mp1();
  set_count(head(payload), c);
  unlock_mp1();
}

void addref(void *payload) {
  if (!payload) return;
  lock_mp1();
  header *h = head(payload);
  i32 c = count_of(h);
  if (c >= 0) set_count(h, c + 1);
  unlock_mp1();
}

void dropref_raw(void **field) {
  void *payload = *field;
  if (!payload) return;
  lock_mp1();
  header *h = head(payload);
  bool freed = false;
  i32 c = count_of(h);
  if (c > 0) set_count(h, c - 1);
  if (c == 1) {
    release_block(h);
    freed = true;
  }
  unlock_mp1();
  if (freed) *field = nullptr;
}

bool drop_is_last(void *payload) {
  if (!payload) return false;
  lock_mp1();
  header *h = head(payload);
  i32 c = count_of(h);
  if (c > 0) set_count(h, c - 1);
  unlock_mp1();
  return c == 1;
}

void free_block(void *payload) {
  if (!payload) return;
  enter_critical();
  release_block(head(payload));
  leave_critical();
}

void empty_binding(space *binding) {
  dereferencepoint(binding);
  *binding = space{};
  binding->rank = ADDRESS;
}

void referencepoint(space *v) {
  walk_record(v, true);
  walk_let_go();
}
void dereferencepoint(space *v) {
  walk_record(v, false);
  walk_let_go();
}
void referencedataelems(element *cells, u32 n) {
  if (cells) walk_items(cells, n, true);
  walk_let_go();
}
void dereferencedataelems(element *cells, u32 n) {
  if (cells) walk_items(cells, n, false);
  walk_let_go();
}
void holditem(element *e) {
  if (item_holds(e->kind)) referencedataelems(e, 1);
}
void letgoitem(element *e) {
  if (item_holds(e->kind)) dereferencedataelems(e, 1);
}
void copyitems(element *dst, const element *src, u64 n, u32 flags) {
  if (!n) return;
  std::memcpy(static_cast<void *>(dst), src, size_t(n) * sizeof(element));
  if (!items_may_hold(flags)) return;
  walk_items(dst, u32(n), true);
  walk_let_go();
}
void letgoitems(element *cells, u64 n, u32 flags) {
  if (!cells || !items_may_hold(flags)) return;
  walk_items(cells, u32(n), false);
  walk_let_go();
}
bool items_known(const element *cells, u64 n) {
  for (u64 i = 0; i < n; ++i)
    if (!item_known(cells[i].kind)) return false;
  return true;
}
void scalar_item_to_array(element *e, bool sole) {
  if (!sole) holditem(e);
  // The holder's count of the name passes over only where the array counts
  // it and the block went with the holder; a name the array does not count
  // is kept only when it is permanent (the compiler's), as nothing else
  // would keep it alive.
  bool forget = item_named(*e) && !array_counts_name(*e) && refcount(e->name) >= 0;
  if (item_named(*e) && e->name && !(sole && array_counts_name(*e))) dropref(e->name);
  if (forget) {
    e->name = nullptr;
    e->attributes &= u16(~ATTR_NAMED);
  }
}
element take_scalar_item(space *r) {
  element *cell = items(*r);
  element e = *cell;
  scalar_item_to_array(&e, refcount(cell) == 1);
  dropref(r->data_pointer);
  if (r->rank >= 0) {
    dropref(r->shape_pointer);
    r->shape_pointer = nullptr;
  }
  r->data_pointer = nullptr;
  return e;
}
element nest_value(space *v, space *held) {
  if (!held) held = static_cast<space *>(newblock(sizeof(space)));
  element e;
  std::memset(&e, 0, sizeof e);
  e.kind = SUBARRAY;
  *held = *v;
  *v = space{};
  e.sub = held;
  return e;
}
element value_to_item(space *v) {
  if (!(v->rank == 0 && v->data_pointer)) return nest_value(v);
  element e = take_scalar_item(v);
  *v = space{};
  return e;
}
namespace {

// A scalar value of the item in `cell`, a block of its own.
space scalar_value(element *cell) {
  space v{};
  v.flags = ISSCALAR | kindbit(cell->kind);
  v.elements = 1;
  v.data_pointer = cell;
  return v;
}

}  // namespace
space item_to_value(const element &e) {
  if (e.kind == SUBARRAY) {
    if (!e.sub) exceptionjump(991);
    space v = *e.sub;
    referencepoint(&v);
    return v;
  }
  auto *cell = static_cast<element *>(newblock(sizeof(element)));
  *cell = e;
  hold_as_scalar_item(cell);
  return scalar_value(cell);
}
space item_to_scalar(const element &e) {
  auto *cell = static_cast<element *>(newblock(sizeof(element)));
  *cell = e;
  // The block takes over what the item holds; the array counted the
  // names of octonions and files only.
  if (item_named(e) && e.name && !array_counts_name(e)) addref(e.name);
  return scalar_value(cell);
}
space *own_nested(element *e) {
  space *sub = e->sub;
  if (refcount(sub) == 1) return sub;
  // Every holder of the block holds the record's contents once: the
  // item's hold moves to the copy, the others stay with the block.
  auto *copy = static_cast<space *>(newblock(sizeof(space)));
  *copy = *sub;
  dropref(sub);
  e->sub = copy;
  return copy;
}
void unnest_scalar(element *e) {
  space *sub = own_nested(e);
  element item = take_scalar_item(sub);
  dropref(sub);
  *e = item;
}
void scalar_block_to_array(space *v) {
  element *e = items(*v);
  if (!e) return;
  bool sole = refcount(e) == 1;
  element *cell = sole ? e : static_cast<element *>(newblock(sizeof(element)));
  if (!sole) *cell = *e;
  scalar_item_to_array(cell, sole);
  if (sole) return;
  dropref(e);
  v->data_pointer = cell;
}
element *private_items(space *v, u64 room) {
  element *old = items(*v);
  u64 n = old ? (v->rank == 0 ? 1 : v->elements) : 0;
  if (room < n) room = n;
  if (!room) return old;
  if (old && refcount(old) == 1) {
    if (room * sizeof(element) > blocksize(old))
      v->data_pointer = old = static_cast<element *>(Reallocate(old, room * sizeof(element)));
    return old;
  }
  auto *copy = static_cast<element *>(newblock_n(room, sizeof(element)));
  if (n) std::memcpy(static_cast<void *>(copy), old, size_t(n) * sizeof(element));
  if (old) {
    // The scalar's holders keep their counts of the name.
    if (v->rank == 0) hold_block_contents(copy);
    dropref(old);
  }
  v->data_pointer = copy;
  return copy;
}
void letgo_block(space v) {
  if (!v.data_pointer) return;
  v.shape_pointer = nullptr;
  walk_record(&v, false);
  walk_let_go();
}
void replace_items(space *v, element *cells) {
  letgo_block(*v);
  v->data_pointer = cells;
}
void letgo_written(element *cells, u64 n) {
  if (!cells) return;
  for (u64 i = 0; i < n; ++i) {
    element *e = cells + i;
    if (!item_holds(e->kind)) continue;
    if (array_counts_name(*e)) count_field(e->name, false);
    item_contents(e, false);
  }
  count_field(cells, false);
  walk_let_go();
}
void letgo_unsettled(space *v) {
  if (v->rank >= 1) {
    letgo_written(items(*v), v->data_pointer ? v->elements : 0);
    v->data_pointer = nullptr;
  }
  dereferencepoint(v);
  *v = space{};
}
void overwrite_simple(element *e, bool scalar_block, bool keep_name) {
  bool stays = keep_name && scalar_block && item_named(*e);
  letgo_overwritten(e, scalar_block);
  if (stays) return;
  unname_item(e, scalar_block);
  e->name = nullptr;  // whatever the old kind kept in the name's place
}
space *own_body(space *fn) {
  auto *old = static_cast<space *>(fn->data_pointer);
  space *copy = copyfun(fn);
  dereferencefun(old);
  dropref(old);
  fn->data_pointer = copy;
  return copy;
}
void unname_item(element *e, bool scalar_block) {
  bool counted = scalar_block ? item_named(*e) : array_counts_name(*e);
  if (item_named(*e)) {
    char *name = e->name;
    e->name = nullptr;
    if (counted && name) dropref(name);
  }
  e->attributes &= u16(~ATTR_NAMED);
}
void store_octonion(element &d, const double *v) {
  double *own = nullptr;
  double *old = d.kind == OCTONION ? d.o : nullptr;
  if (old) {
    lock_mp1();
    bool sole = refcount(old) == 1;
    unlock_mp1();
    if (sole) own = old, old = nullptr;
  }
  if (!own) own = static_cast<double *>(newblock(8 * sizeof(double)));
  std::memcpy(own, v, 8 * sizeof(double));
  if (old) dropref(old);
  if (d.kind != OCTONION) d.name = nullptr;
  d.kind = OCTONION;
  d.o = own;
}
void rewrite_end(const item_rewrite &r, const element &d, bool scalar_block, bool in_place) {
  // store_octonion has settled the block that an octonion result replaced.
  if (r.block && d.kind != OCTONION) {
    double *o = r.block;
    dropref(o);
  }
  char *name = counted_name(d, scalar_block);
  if (!in_place) {
    // The source's block keeps the source's name; the result holds its own.
    if (name) addref(name);
  } else if (r.name != name) {
    if (r.name) {
      char *old = r.name;
      dropref(old);
    }
    if (name) addref(name);
  }
}
void letgo_overwritten(element *e, bool scalar_block) {
  if (!item_holds(e->kind)) return;
  if (!scalar_block) {
    if (array_counts_name(*e)) unname_item(e, false);
    letgoitem(e);
    return;
  }
  item_contents(e, false);
  walk_let_go();
}
void hold_block_contents(element *e) {
  item_contents(e, true);
  walk_let_go();
}
void hold_as_scalar_item(element *e) {
  holditem(e);
  if (item_named(*e) && e->name && !array_counts_name(*e)) addref(e->name);
}
void count_shares(space *v, i32 n, bool add) {
  if (n <= 0 || scope_hold(*v) != HOLDS_BINDING) return;
  auto *binding = static_cast<space *>(v->data_pointer);
  i32 c = binding ? refcount(binding) : 0;
  if (!add && c >= 1 && c <= n) empty_binding(binding);
  bucket *home = binding_home(binding);
  count_field_n(v->data_pointer, n, add);
  count_field_n(home, n, add);
  count_field_n(v->table, n, add);
  walk_let_go();
}
void referencefun(space *body) {
  walk_body(body, true);
  walk_let_go();
}
void dereferencefun(space *body) {
  walk_body(body, false);
  walk_let_go();
}

void cleanup(space *code) {
  for (space *r = code; !isend(*r); ++r) dereferencepoint(r);
}

space *copyfun(space *fn) {
  space *body = static_cast<space *>(fn->data_pointer);
  u64 n = u64(fn->elements) + 1;
  space *copy = static_cast<space *>(newblock_n(n, sizeof(space)));
  std::memcpy(copy, body, n * sizeof(space));
  // The header keeps designating the original body, and holds it as any
  // holder does (walk_body).
  count_field(copy[0].scope, true);
  count_field(copy[0].shape_pointer, true);
  walk_body(static_cast<space *>(copy[0].data_pointer), true);
  count_field(copy[0].data_pointer, true);
  walk_let_go();
  for (u64 i = 1; i < n && !isend(copy[i]); ++i) referencepoint(copy + i);
  return copy;
}

void *Reallocate(void *payload, u64 size) {
  if (size > (u64(1) << 46)) exceptionjump(27);
  if (!payload) return newblock(size_t(size));
  header *h = head(payload);
  if (count_of(h) == 1) {
    u64 old = h->size, was = old;
    note_let_go(h);
    header *n = nullptr;
    unregister_block(h);
    enter_critical();
    if (h->huge_pages && size < LARGE) {
      // Small again: back to malloc, the mapping with it.
      n = static_cast<header *>(std::calloc(1, sizeof(header) + size));
      if (n) {
        std::memcpy(payload_of(n), payload, size_t(size));
        n->reference_count = 1;
        munmap(h, mapped_length(h));
        old = size;
      }
    } else if (h->huge_pages && sizeof(header) + size <= mapped_length(h)) {
      // Still within its own mapping; what it no longer needs goes back.
      size_t length = (sizeof(header) + size + HUGE - 1) & ~(HUGE - 1);
      if (length < mapped_length(h)) {
        munmap(reinterpret_cast<char *>(h) + length, mapped_length(h) - length);
        h->huge_pages = u32(length / HUGE);
      }
      n = h;
    } else if (h->huge_pages) {
      size_t length = (sizeof(header) + size + HUGE - 1) & ~(HUGE - 1);
      void *m = mremap(h, mapped_length(h), length, MREMAP_MAYMOVE);
      if (m != MAP_FAILED) {
        n = static_cast<header *>(m);
        n->huge_pages = u32(length / HUGE);
        madvise(n, length, MADV_HUGEPAGE);
      }
    } else if (KALMET_LARGE_BLOCKS && size >= LARGE) {
      n = allocate(size_t(size));
      if (n) {
        std::memcpy(payload_of(n), payload, size_t(old < size ? old : size));
        n->reference_count = 1;
        std::free(h);
        old = size;  // the rest of a new block is zero already
      }
    } else {
      n = static_cast<header *>(std::realloc(h, sizeof(header) + size));
    }
    leave_critical();
    register_block(n ? n : h);
    if (!n) exceptionjump(27);
    if (size > old) std::memset(reinterpret_cast<char *>(n) + sizeof(header) + old, 0, size - old);
    n->size = size;
    n->old_mark = 0;  // what it holds now is weighed anew
    note_in_use(i64(size) - i64(was));
    return payload_of(n);
  }
  void *fresh = newblock(size_t(size));
  std::memcpy(fresh, payload, size_t(size < h->size ? size : h->size));
  return fresh;
}

char *stringdup(const char *s) {
  size_t n = std::strlen(s);
  char *p = static_cast<char *>(newblock(n + 1));
  std::memcpy(p, s, n + 1);
  return p;
}

char *stringcat(const char *a, const char *b) {
  size_t na = std::strlen(a), nb = std::strlen(b);
  char *p = static_cast<char *>(newblock(na + nb + 1));
  std::memcpy(p, a, na);
  std::memcpy(p + na, b, nb + 1);
  return p;
}

// The walks of one block's contents for the visitor in force: every
// count they would change is a hold.
void visit_record(space *v) { walk_record<true>(v, true); }
void visit_item(element *e) { item_contents<true>(e, true); }
void visit_copy(space *body) { walk_header<true>(body, true); }

#if KALMET_AUDIT
void audit_each_block(void (*visit)(const void *, int, size_t, void *), void *data) {
  pthread_mutex_lock(&registry_lock);
  if (registry)
    for (std::uintptr_t d : *registry) {
      auto *h = reinterpret_cast<header *>(~d);
      visit(payload_of(h), count_of(h), h->size, data);
    }
  pthread_mutex_unlock(&registry_lock);
}
#else
void audit_each_block(void (*)(const void *, int, size_t, void *), void *) {}
#endif
