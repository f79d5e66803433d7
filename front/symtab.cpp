// Symbol tables: Pearson-hashed buckets with chains that end in a free
// entry, the fixed entries of #IO and #CT, and the scope chain.
#include "front/symtab.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/audit.h"
#include "core/visit.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"

// clang-format off
const unsigned char rand8[256] = {
  131, 127, 112, 67, 241, 22, 74, 191, 121, 220, 205, 130, 162, 152, 139, 44,
  237, 249, 50, 87, 137, 36, 54, 202, 156, 113, 145, 136, 254, 15, 7, 110,
  82, 132, 184, 134, 128, 27, 31, 11, 72, 12, 5, 122, 99, 142, 159, 154,
  89, 124, 55, 203, 13, 195, 83, 210, 91, 84, 255, 193, 58, 148, 126, 86,
  179, 138, 192, 143, 26, 30, 185, 120, 246, 68, 151, 80, 140, 242, 176, 70,
  114, 201, 173, 232, 71, 4, 155, 209, 163, 92, 97, 189, 129, 119, 64, 248,
  60, 240, 211, 66, 125, 197, 45, 216, 160, 96, 161, 77, 81, 228, 186, 244,
  65, 178, 194, 42, 3, 208, 164, 167, 105, 25, 213, 118, 117, 214, 146, 123,
  20, 9, 188, 238, 230, 10, 190, 111, 247, 23, 175, 38, 206, 174, 59, 0,
  37, 231, 40, 168, 165, 109, 251, 46, 243, 85, 225, 106, 171, 239, 212, 234,
  235, 48, 217, 73, 166, 200, 104, 252, 75, 229, 39, 250, 116, 24, 52, 135,
  57, 88, 62, 215, 150, 157, 8, 33, 226, 69, 182, 29, 141, 183, 227, 187,
  253, 180, 47, 103, 28, 102, 19, 43, 78, 35, 51, 147, 34, 221, 153, 233,
  90, 177, 98, 198, 245, 16, 41, 204, 172, 61, 144, 63, 207, 94, 101, 2,
  17, 158, 6, 18, 32, 115, 133, 49, 224, 21, 170, 169, 76, 1, 108, 236,
  149, 223, 199, 53, 222, 219, 218, 56, 79, 181, 107, 95, 100, 93, 14, 196,
};
// clang-format on

bucket *memory = nullptr;
scope_rec *variables = nullptr;
bucket fixedsyms[QUADS];
u32 outside_bindings[LARGETABLE];

namespace {

// The count of a system-variable record lives in the header position just
// before it, that is in the tail of the unused quads record below it.
static_assert(QUAD_IO >= 1 && QUAD_CT - 1 != QUAD_IO, "the record below each system variable is unused");
constexpr i32 FIXED_COUNT = 999999999;

const char CT_WARNING[] =
    "WARNING/ERROR: The #CT value is not numerically specified, unspecified results can be expected "
    "from verbs depending on the Comparison Tolerance";

// The shared permanent empty name of every free entry.
char *emptyname() {
  static char *name = nullptr;
  if (!name) {
    char *n = static_cast<char *>(newblock(1));
    setcount(n, -1);
    name = n;
  }
  return name;
}

i32 kind_of(const bucket *table) { return table->table_kind == TABLE_SMALL ? TABLE_SMALL : TABLE_LARGE; }

// Pearson hash: the first byte starts it, every following byte up to and
// including the NUL takes one step.
u32 smallindex(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  u32 h = p[0];
  if (!p[0]) return h;
  do {
    ++p;
    h = rand8[h ^ *p];
  } while (*p);
  return h;
}

u32 largeindex(const char *name) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  u32 h1 = p[0], h2 = (p[0] + 1u) & 255u;
  if (!p[0]) return h1 * 256 + h2;
  do {
    ++p;
    h1 = rand8[h1 ^ *p];
    h2 = rand8[h2 ^ *p];
  } while (*p);
  return h1 * 256 + h2;
}

// The head of the chain a name falls in, by the table's own kind.
bucket *head_of(bucket *table, const char *name) {
  return table + (kind_of(table) == TABLE_SMALL ? smallindex(name) : largeindex(name));
}

bucket *search(bucket *table, const char *name) {
  if (!table || !name || !name[0]) return nullptr;
  for (bucket *e = head_of(table, name); e; e = e->next)
    if (e->name && e->name[0] == name[0] && std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

int fixedindex(const char *name) {
  if (name[0] != '#') return -1;
  if (std::strcmp(name, "#IO") == 0) return QUAD_IO;
  if (std::strcmp(name, "#CT") == 0) return QUAD_CT;
  return -1;
}

bool isfixed(const bucket *e) { return e >= fixedsyms && e < fixedsyms + QUADS; }

void checktolerance(space *v) {
  element *e = items(*v);
  if (!e || v->elements == 0 || e->kind == OCTONION || (v->flags & HASOCTONION)) {
    std::fputs(CT_WARNING, stderr);
    return;
  }
  if (e->kind == INTEGER && !(v->flags & SINGLEITEM)) v->flags |= COMPLEXED;
}

bucket *fixedentry(int q, char *name) {
  bucket *f = &fixedsyms[q];
  char *old = f->name;
  f->name = name;
  if (old) dropref(old);
  space *v = &quads[q];
  f->value = v;
  f->next = nullptr;
  // The entry designates the system variable itself: a lookup takes no
  // reference on its blocks, which would never be given back once an
  // assignment replaced them.
  setcount(v, FIXED_COUNT);
  if (q == QUAD_CT) checktolerance(v);
  return f;
}

// Forgets the entry of a system variable: the variable itself, its name
// and its value stay, since a lookup took no reference on them.
void releasefixed(bucket *f) {
  let_go_count(f->name);
  if (visiting()) return;
  f->name = nullptr;
  f->value = nullptr;
  f->next = nullptr;
}

// The names that tables other than the global one bind, by the head of
// the global table they fall in: each with how many bindings of it they
// hold, and in which tables (up to a few; past them, any table may).
constexpr u32 FEW_HOMES = 4;
struct outside_name {
  outside_name *next;
  u32 bindings;
  u32 homes;  // FEW_HOMES + 1 once they are more than `home` holds
  bucket *home[FEW_HOMES];
  u32 in[FEW_HOMES];  // bindings of the name in each
  char name[1];
};
// Entries of the same few heads share a list: the counts of the heads
// answer the common case.
constexpr u32 OUTSIDE_LISTS = 4096;
outside_name *outside_names[OUTSIDE_LISTS];

outside_name **outside_entry(u32 head, const char *name) {
  outside_name **at = &outside_names[head % OUTSIDE_LISTS];
  while (*at && std::strcmp((*at)->name, name) != 0) at = &(*at)->next;
  return at;
}

// One more binding of `name` in `home`, a table other than the global one.
void bound_outside(u32 head, const char *name, bucket *home) {
  ++outside_bindings[head];
  outside_name **at = outside_entry(head, name);
  outside_name *n = *at;
  if (!n) {
    size_t length = std::strlen(name);
    n = static_cast<outside_name *>(std::calloc(1, sizeof(outside_name) + length));
    if (!n) exceptionjump(27);
    std::memcpy(n->name, name, length + 1);
    *at = n;
  }
  ++n->bindings;
  if (n->homes > FEW_HOMES) return;
  for (u32 k = 0; k < n->homes; ++k)
    if (n->home[k] == home) {
      ++n->in[k];
      return;
    }
  if (n->homes == FEW_HOMES) {
    n->homes = FEW_HOMES + 1;
    return;
  }
  n->home[n->homes] = home;
  n->in[n->homes++] = 1;
}

// One binding of `name` in `home` less.
void unbound_outside(u32 head, const char *name, bucket *home) {
  --outside_bindings[head];
  outside_name **at = outside_entry(head, name);
  outside_name *n = *at;
  if (!n) return;
  if (--n->bindings == 0) {
    *at = n->next;
    std::free(n);
    return;
  }
  if (n->homes > FEW_HOMES) return;
  for (u32 k = 0; k < n->homes; ++k)
    if (n->home[k] == home) {
      if (--n->in[k] == 0) {
        --n->homes;
        n->home[k] = n->home[n->homes];
        n->in[k] = n->in[n->homes];
      }
      return;
    }
}

space *newunset(bucket *home, const char *name) {
  auto *b = static_cast<binding_block *>(newblock(sizeof(binding_block)));
  b->value.rank = ADDRESS;
  b->home = home;
  b->global_head = largeindex(name);
  if (home != memory) {
    b->outside = true;
    bound_outside(b->global_head, name, home);
  }
  return &b->value;
}

// A level is on a chain from its push until it is popped, detached or
// gone: its table counts it meanwhile.
void enter_chain(scope_rec *s) {
  s->on_chain = true;
  if (s->table) table_marks(s->table) += CHAIN_LEVEL;
}

void leave_chain(scope_rec *s) {
  if (!s->on_chain) return;
  s->on_chain = false;
  if (s->table) table_marks(s->table) -= CHAIN_LEVEL;
}

bucket *bind(bucket *table, char *name) {
  if (!name) return nullptr;
  int q = fixedindex(name);
  if (q >= 0) return fixedentry(q, name);
  if (!name[0] || !table) {
    dropref(name);
    return nullptr;
  }
  bucket *e = head_of(table, name);
  mark_head(table, u32(e - table));
  for (;;) {
    if (e->name && e->name[0] == name[0] && std::strcmp(e->name, name) == 0) {
      dropref(name);
      return e;
    }
    if (!e->next) break;
    e = e->next;
  }
  i32 kind = kind_of(table);
  bucket *fresh = static_cast<bucket *>(newblock(sizeof(bucket)));
  fresh->name = emptyname();
  fresh->table_kind = kind;
  space *value = newunset(table, name);
  bucket *tail = nullptr;
  if (occupied(e)) {
    // A chain without its free last entry: keep the binding, grow one entry.
    tail = static_cast<bucket *>(newblock(sizeof(bucket)));
    tail->table_kind = kind;
    e->next = tail;
    e = tail;
  }
  e->name = name;
  e->value = value;
  e->next = fresh;
  e->table_kind = kind;
  if (table_marks(table) & TABLE_OLD) {
    // An old table grows: what it binds now is old too.
    weigh_old(value);
    weigh_old(name);
    weigh_old(fresh);
    weigh_old(tail);
  }
  return e;
}

// Releases the binding an entry holds and leaves it free; the value block
// may still be held by compiled records, which then see an unset name.
void releasebinding(bucket *e) {
  if (isfixed(e)) {
    releasefixed(e);
    return;
  }
  // The binding goes empty with the table's count, whoever else holds it:
  // a value set into it later through a record that holds it may hold
  // that record in turn, so it is a candidate of the collection.
  if (space *v = e->value; v && !visiting()) {
    auto *b = reinterpret_cast<binding_block *>(v);
    b->forgotten = true;
    if (b->outside) {
      b->outside = false;
      unbound_outside(b->global_head, e->name, b->home);
    }
    if (refcount(v) > 1) keep_orphan(v);
    empty_binding(v);
  }
  let_go_count(e->value, CONTENTS_BINDING);
  let_go_count(e->name);
  if (visiting()) return;
  e->value = nullptr;
  e->name = emptyname();
}

bucket *maketable(u32 n, i32 kind) {
  // After its buckets a table carries one bit for every head that has
  // ever held a binding (a large one a bit for every word of those too):
  // a walk of its bindings skips the rest.
  bucket *t = static_cast<bucket *>(newblock(size_t(n) * sizeof(bucket) + table_tail_bytes(kind)));
  char *empty = emptyname();
  for (u32 i = 0; i < n; ++i) {
    t[i].name = empty;
    t[i].table_kind = kind;
  }
  return t;
}

}  // namespace

void empty_orphan(space *const &held) {
  if (visited(held, CONTENTS_BINDING)) return;
  space *v = held;
  empty_binding(v);
  dropref(v);
}

bool bound_on_a_chain(const binding_block *global, const char *name) {
  const outside_name *n = *outside_entry(global->global_head, name);
  if (!n) return false;  // other names of the same head
  if (n->homes > FEW_HOMES) return true;
  for (u32 k = 0; k < n->homes; ++k)
    if (chain_levels(n->home[k])) return true;
  return false;
}

void hold_binding(space *binding) {
  if (!binding) return;
  addref(binding);
  if (bucket *h = binding_home(binding)) addref(h);
}

bucket *makehashtab() { return maketable(LARGETABLE, TABLE_LARGE); }
bucket *makesmallhashtab() { return maketable(SMALLTABLE, TABLE_SMALL); }

scope_rec *makemeaning(bucket *table) {
  scope_rec *s = static_cast<scope_rec *>(newblock(sizeof(scope_rec)));
  if (table) addref(table);
  s->table = table;
  s->use_count = -1;
  s->parent = nullptr;
  s->child = s;
  s->root = s;
  enter_chain(s);
  return s;
}

bucket *hashtab(bucket *table, char *name) { return bind(table, name); }
bucket *smallhashtab(bucket *table, char *name) { return bind(table, name); }

bucket *checkhash(bucket *table, const char *name) { return search(table, name); }
const bucket *head_of_name(const bucket *table, const char *name) {
  return head_of(const_cast<bucket *>(table), name);
}
bucket *checksmallhash(bucket *table, const char *name) { return search(table, name); }

bucket *getsymandtab(scope_rec *scope, const char *name, bucket **found_in, bucket *stop_table) {
  for (scope_rec *s = scope; s; s = s->parent) {
    if (found_in) *found_in = s->table;
    if (!s->table) continue;
    if (bucket *e = search(s->table, name)) return e;
    if (s->table == stop_table) return nullptr;
  }
  return nullptr;
}

namespace {

// The first binding of `name` along the chain from `scope`: a read takes
// the first that is set, a write the first at all; an unset one of `own`
// counts for neither. `passed` (when given) tells that one was passed.
space *chain_binding(const scope_rec *scope, const char *name, bool reading, const bucket *own, bool *passed) {
  space *found = nullptr;
  each_chain_table(scope, [&](bucket *table) {
    bucket *e = search(table, name);
    if (!e || !e->value) return false;
    if (e->value->flags == 0 && (reading || table == own)) {
      if (passed) *passed = true;
      return false;
    }
    found = e->value;
    return true;
  });
  return found;
}

}  // namespace

definition_chain definition_of(const space *header) {
  if (!header || header->elements == 0) return {};
  const space &end = header[header->elements];
  if (end.rank != OPERATOR || opcode_of(end) != OP_FUNCTIONEND) return {};
  return {end.scope, static_cast<const bucket *>(end.data_pointer)};
}

call_push call_of(const space *header, const scope_rec *scope, const scope_rec *callee) {
  const scope_rec *level = definition_of(header).level;
  bucket *table = level ? level->table : nullptr;
  bool replaces = table && callee && scope == callee && callee->table != table && callee->use_count == 1;
  return {table, replaces};
}

space *reached_binding(const scope_rec *scope, definition_chain defined, u16 tag, const char *name, bool reading,
                       bool *cacheable) {
  if (cacheable) *cacheable = false;
  if (!name || !name[0]) return nullptr;
  if (tag == TAG_SGIG) {
    // A system variable's name always reaches the variable itself, even
    // once FORGET let go of its entry.
    int q = fixedindex(name);
    const scope_rec *root = root_level(scope);
    bucket *e = q >= 0 ? nullptr : root ? search(root->table, name) : nullptr;
    space *found = q >= 0 ? &quads[q] : e ? e->value : nullptr;
    if (cacheable) *cacheable = found != nullptr;
    return found;
  }
  bool passed = false;
  if (space *found = chain_binding(scope, name, reading, nullptr, &passed)) {
    if (cacheable) *cacheable = !passed;
    return found;
  }
  // Asked again at every use: a binding the run's chain gains later takes over.
  return chain_binding(defined.level, name, reading, defined.own, nullptr);
}

bool key_along_chain(const char *key) { return key[0] && key[1] && std::strchr(".$_", key[1]); }

space *address_binding(const scope_rec *scope, definition_chain defined, const space &address, bool reading) {
  auto *held = static_cast<space *>(address.data_pointer);
  if (held && binding_live(held)) return held;
  const char *name = static_cast<const char *>(address.shape_pointer);
  if (!name) return nullptr;
  return reached_binding(scope, defined, lookup_tag(address), name, reading);
}

u16 lookup_tag(const space &record) {
  const char *name = static_cast<const char *>(record.shape_pointer);
  if (!record.operand) return name && key_along_chain(name) ? TAG_SAIL : TAG_SGIG;
  if (record.operand != TAG_SGIG) return record.operand;
  return record.flags & CHAINWORD ? TAG_SAIL : TAG_SGIG;
}

bucket *bind_anew(scope_rec *scope, u16 tag, char *name) {
  scope_rec *s = tag == TAG_SGIG || tag == TAG_SAIG ? root_level(scope) : scope;
  // A level without a table cannot take the name: the next one out does.
  while (s && !s->table) s = s->parent;
  return bind(s ? s->table : nullptr, name);
}

bucket *checksym_until(scope_rec *scope, const char *name, bucket *stop_table) {
  bucket *where = nullptr;
  return getsymandtab(scope, name, &where, stop_table);
}

bucket *checkmeaning(scope_rec *scope, const char *name) {
  if (!scope) return nullptr;
  return checksym_until(scope, name, scope->root ? scope->root->table : nullptr);
}

bucket *meaning(scope_rec *scope, char *name, bucket **found_in) {
  if (found_in) *found_in = nullptr;
  if (!name) return nullptr;
  bucket *where = nullptr;
  bucket *stop = scope && scope->root ? scope->root->table : nullptr;
  if (bucket *e = getsymandtab(scope, name, &where, stop)) {
    if (found_in) *found_in = where;
    dropref(name);
    return e;
  }
  // A level without a table cannot take the name: the next one out does.
  scope_rec *s = scope;
  while (s && !s->table) s = s->parent;
  if (!s) {
    int q = fixedindex(name);
    if (q >= 0) return fixedentry(q, name);
    dropref(name);
    return nullptr;
  }
  bucket *e = bind(s->table, name);
  if (found_in) *found_in = s->table;
  return e;
}

scope_rec *pushtable(scope_rec *scope, bucket *table) {
  if (scope && scope->table == table) {
    if (scope->use_count >= 0) ++scope->use_count;
    return scope;
  }
  scope_rec *s = static_cast<scope_rec *>(newblock(sizeof(scope_rec)));
  if (table) addref(table);
  s->table = table;
  s->use_count = 1;
  s->parent = scope;
  s->root = scope ? scope->root : s;
  enter_chain(s);
  if (scope) {
    addref(scope);
    scope->child = s;
  }
  return s;
}

scope_rec *push_new_table(scope_rec *scope, bucket *table) {
  scope_rec *s = pushtable(scope, table);
  dropref(table);
  return s;
}

scope_rec *popsymtabs(scope_rec *scope) {
  if (!scope) return nullptr;
  if (scope->use_count > 0) {
    --scope->use_count;
    return scope;
  }
  // The root scope is never popped: the chain would lose its global table.
  if (!scope->parent) return scope;
  scope->child = scope;
  scope_rec *parent = scope->parent;
  // The parent must not keep designating a level that may be freed here.
  unlink_child(parent, scope);
  leave_chain(scope);
  let_go_pushed_level(scope);
  return parent;
}

void let_go_pushed_level(scope_rec *scope) {
  // A level that others hold (a FUNCTIONEND, for a context's level) keeps
  // its table past the run that pushed it.
  if (scope->table && refcount(scope) > 1) keep_table(scope->table);
  let_go_level(scope);
}

void unlink_child(scope_rec *parent, const scope_rec *child) {
  if (parent && parent->child == child) parent->child = parent;
}

scope_rec *pop_level(scope_rec *scope) {
  if (scope && scope->use_count > 0) scope->use_count = 0;
  return popsymtabs(scope);
}

scope_rec *innermost_from(scope_rec *s, const scope_rec *outside) {
  for (long guard = 0; s && guard < (1L << 20); ++guard) {
    scope_rec *c = s->child;
    if (!c || c == s || c == outside || c->parent != s) break;
    s = c;
  }
  return s;
}

namespace {

// What a level holds goes with its last count: its table, and one count
// of its parent, which the caller lets go of in turn (returned). A table
// that others still hold is kept past it, to be collected. When visiting,
// both are holds, and the level stays.
scope_rec *level_goes(scope_rec *scope) {
  if (!visiting()) leave_chain(scope);
  if (!visiting() && scope->table && refcount(scope->table) > 1) keep_table(scope->table);
  let_go_table(scope->table);
  if (visiting()) {
    visit_designates(&scope->root, scope->root);
    let_go_level(scope->parent);
    return nullptr;
  }
  scope_rec *parent = scope->parent;
  free_block(scope);
  return parent;
}

}  // namespace

bool let_go_level(scope_rec *const &held) {
  if (visited(held, CONTENTS_LEVEL)) return false;
  scope_rec *scope = held;
  bool went = false;
  // The parents that go with it are let go in turn, not by recursion.
  for (bool first = true; scope; first = false) {
    if (!drop_is_last(scope)) break;
    if (first) went = true;
    scope = level_goes(scope);
  }
  return went;
}

void drop_table(bucket *table) {
  if (!table) return;
  i32 left = refcount(table) - 1;
  u64 marks = table_marks(table);
  // With the last count but the kept list's, nothing else can reach the
  // table: its bindings go now, its block with the list's sweep.
  if (left == 0 || (left == 1 && (marks & TABLE_KEPT)))
    hashwipe(table);
  else if ((marks & (TABLE_OLD | TABLE_LOOSE)) == TABLE_OLD && left < seen_count(table))
    table_let_go(table);
  dropref(table);
}

bool let_go_table(bucket *const &held) {
  if (visited(held, CONTENTS_TABLE)) return false;
  bool last = refcount(held) == 1;
  drop_table(held);
  return last;
}

void detach_level(scope_rec *scope) {
  if (!scope) return;
  unlink_child(scope->parent, scope);
  scope->child = scope;
  leave_chain(scope);
}

void release_level(scope_rec *scope) {
  if (!scope) return;
  detach_level(scope);
  let_go_level(scope);
}

scope_rec *pushsymtabs(scope_rec *scope, scope_rec *child) {
  if (!child) return child;
  if (scope && scope != child) scope->child = child;
  if (child->use_count >= 0) ++child->use_count;
  return child;
}

void forgethash(bucket *e) {
  if (!occupied(e)) return;
  if (isfixed(e)) {
    releasefixed(e);
    return;
  }
  releasebinding(e);
  if (bucket *n = e->next) {
    e->name = n->name;
    e->value = n->value;
    e->next = n->next;
    n->name = nullptr;
    n->value = nullptr;
    n->next = nullptr;
    dropref(n);
  }
}

namespace {

// What an entry holds goes: its binding, and the next bucket of its chain,
// which the caller lets go of in turn (returned). When visiting, the
// next bucket is a holder, and the chain stays.
bucket *entry_goes(bucket *e) {
  if (occupied(e)) releasebinding(e);
  bucket *n = e->next;
  if (visited(e->next, CONTENTS_CHAIN)) return nullptr;
  e->next = nullptr;
  return n;
}

}  // namespace

void subwipe(bucket *e) {
  if (!e) return;
  bucket *n = entry_goes(e);
  while (n) {
    bucket *after = entry_goes(n);
    dropref(n);
    n = after;
  }
}

void hashwipe(bucket *table) {
  if (!table) return;
  // A binding let go of may let go of the table's last count but the kept
  // list's, which empties it: the wipe under way does that.
  u64 &marks = table_marks(table);
  if (marks & TABLE_WIPING) return;
  bool changing = !visiting();
  if (changing) marks |= TABLE_WIPING;
  // A chain starts only at a head that has held a binding.
  each_head(table, [](bucket *head) {
    if (occupied(head) || head->next) subwipe(head);
  });
  if (changing) marks &= ~TABLE_WIPING;
}

int strcomp(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return int(static_cast<signed char>(*a)) - int(static_cast<signed char>(*b));
}

int stringcmp(const char *a, const char *b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

i64 index_origin(const space *q) {
  const space &v = q[QUAD_IO];
  const element *e = items(v);
  if (!e || v.elements == 0) return 1;
  double r;
  switch (e->kind) {
    case INTEGER: return e->i;
    case REAL: r = e->r; break;
    case COMPLEX: r = e->c[0]; break;
    case QUATERNION: r = e->q[0]; break;
    case OCTONION: r = e->o ? e->o[0] : 1.0; break;
    default: return 1;
  }
  if (!(r > -2147483648.0 && r < 2147483648.0)) return 1;
  return i64(std::trunc(r));
}

double comparison_tolerance(const space *q) {
  const space &v = q[QUAD_CT];
  const element *e = items(v);
  if (!e || v.elements == 0) return 0.0;
  switch (e->kind) {
    case INTEGER: return double(e->i);
    case REAL: return e->r;
    case COMPLEX: return e->c[0];
    case QUATERNION: return e->q[0];
    case OCTONION: return e->o ? e->o[0] : 0.0;
    default: return 0.0;
  }
}

// The rules above, for the visitor in force.
void visit_level(scope_rec *s) { level_goes(s); }
void visit_table(bucket *t) { hashwipe(t); }
void visit_chain(bucket *b) { subwipe(b); }

// The roots that the symbol tables keep, for the count audit (whose
// visitor is in force).
#if KALMET_AUDIT
void audit_symtab_roots() {
  // The session's end lets go of these (release_session).
  audit_root("memory", &memory, sizeof memory, 0);
  visited(memory, CONTENTS_TABLE);
  audit_root("variables", &variables, sizeof variables, 0);
  let_go_level(variables);
  // Every run let go of the levels it pushed: the chain is the root alone.
  if (variables && variables->child != variables)
    audit_scope_fault("a level left in the chain after the chunk", variables->child);
  // The fixed entries designate the system variables themselves, which
  // are no blocks; their names are counted.
  audit_root("fixed", fixedsyms, sizeof fixedsyms, sizeof(bucket));
  for (bucket &f : fixedsyms)
    if (f.name) releasefixed(&f);
}
#else
void audit_symtab_roots() {}
#endif
