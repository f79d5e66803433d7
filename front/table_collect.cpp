// Tables held past the level that made them current, and their collection:
// counts cannot free a table whose bindings hold a function that holds
// the table (a function bound in its own table, a maker's table holding
// the function made there). At a chunk's end the kept tables that no root
// reaches are emptied, which lets go of what they bind; their counts then
// free them as any table.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/audit.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {

// Each entry holds one count on its table; `members` says which are in.
struct kept_tables {
  bucket **at;
  u32 count, room;
  bool sweeping;
};
kept_tables kept{};
std::unordered_set<const bucket *> *members = nullptr;

// The tables that only the list still holds go. Letting one go may keep
// others: those land at the end meanwhile and are reached in turn.
void sweep() {
  if (kept.sweeping) return;
  kept.sweeping = true;
  u32 n = 0;
  for (u32 k = 0; k < kept.count; ++k) {
    bucket *t = kept.at[k];
    if (refcount(t) == 1) {
      members->erase(t);
      drop_table(t);
    } else {
      kept.at[n++] = t;
    }
  }
  kept.count = n;
  kept.sweeping = false;
}

// A set of blocks for one marking, emptied in no time for the next: a
// slot counts only when it carries the current marking's number.
struct seen_set {
  struct slot {
    const void *at;
    u32 marking;
  };
  std::vector<slot> slots = std::vector<slot>(1024);
  u32 marking = 0, used = 0;

  void clear() {
    ++marking;
    used = 0;
  }
  static size_t hash(const void *p) { return size_t((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull); }
  slot *find(const void *p) {
    size_t mask = slots.size() - 1;
    for (size_t i = hash(p) & mask;; i = (i + 1) & mask)
      if (slots[i].marking != marking || slots[i].at == p) return &slots[i];
  }
  bool count(const void *p) {
    slot *s = find(p);
    return s->marking == marking;
  }
  bool insert(const void *p) {
    slot *s = find(p);
    if (s->marking == marking) return false;
    *s = slot{p, marking};
    if (2 * ++used > slots.size()) grow();
    return true;
  }
  void grow() {
    std::vector<slot> old(slots.size() * 2);
    old.swap(slots);
    for (const slot &o : old)
      if (o.marking == marking) *find(o.at) = o;
  }
};

// What the roots reach: every table, level, body and binding met once.
struct marking {
  // Kept from one collection to the next, so that a chunk's costs no
  // allocation.
  seen_set &seen = *new_seen();
  std::vector<const space *> &values = *new_values();

  static seen_set *new_seen() {
    static auto *set = new seen_set();
    set->clear();
    return set;
  }
  static std::vector<const space *> *new_values() {
    static auto *list = new std::vector<const space *>();
    list->clear();
    return list;
  }

  bool first(const void *p) { return p && seen.insert(p); }

  void table(const bucket *t) {
    if (!first(t)) return;
    each_binding(t, [&](const bucket *e) {
      if (e->value) values.push_back(e->value);
    });
  }

  void level(const scope_rec *s) {
    for (; s && first(s); s = s->parent) table(s->table);
  }

  void body(const space *b) {
    if (!first(b)) return;
    if (b[0].data_pointer && b[0].data_pointer != b) body(static_cast<const space *>(b[0].data_pointer));
    for (const space *r = b + 1; !isend(*r); ++r) values.push_back(r);
  }

  void item(const element &e) {
    if (e.kind == SUBARRAY && e.sub) values.push_back(e.sub);
    if (e.kind == KIND_FILE && e.f.open_operand) values.push_back(e.f.open_operand);
  }

  void value(const space *v) {
    if (v->rank == FUNCTION) {
      if (v->data_pointer) body(static_cast<const space *>(v->data_pointer));
      return;
    }
    if (v->rank == OPERATOR && opcode_of(*v) == OP_FUNCTIONEND) level(v->scope);
    if (v->rank < 0) {
      scope_names(*v, [&](const bucket *t, const space *binding) {
        table(t);
        if (binding && first(binding)) values.push_back(binding);
      });
      return;
    }
    const element *cells = items(*v);
    if (!cells) return;
    if (v->rank == 0) {
      item(cells[0]);
    } else if (v->flags & OWNSREFS) {
      for (u32 i = 0; i < v->elements; ++i) item(cells[i]);
    }
  }

  void drain() {
    while (!values.empty()) {
      const space *v = values.back();
      values.pop_back();
      value(v);
    }
  }

  // The roots between chunks: the stack, the system variables, the global
  // table, the chain from the root scope, the compiler's chunk level and
  // the bindings that went while records still held them.
  void roots() {
    for (const space *v = stack + 1; v <= sp; ++v) values.push_back(v);
    values.push_back(&quads[QUAD_IO]);
    values.push_back(&quads[QUAD_CT]);
    table(memory);
    for (const scope_rec *s = variables; s; s = s->child == s ? nullptr : s->child) level(s);
    level(compiler_level());
    for (u32 k = 0; k < orphan_count(); ++k) values.push_back(orphan_at(k));
    drain();
  }
};

}  // namespace

void keep_table(bucket *table) {
  if (!table || table == memory || table_auditing) return;
  if (!members) members = new std::unordered_set<const bucket *>();
  if (!members->insert(table).second) return;
  if (kept.count == kept.room) sweep();
  if (kept.count == kept.room) {
    u32 more = kept.room ? 2 * kept.room : 16;
    kept.at = static_cast<bucket **>(Reallocate(kept.at, u64(more) * sizeof(bucket *)));
    kept.room = more;
  }
  addref(table);
  kept.at[kept.count++] = table;
}

void collect_tables() {
  sweep_orphans();
  sweep();

  if (kept.count == 0) return;
  marking m;
  m.roots();
  // Emptying one may free what another binds; each is held by the list
  // meanwhile, so none goes before the sweep.
  for (u32 k = 0; k < kept.count; ++k)
    if (!m.seen.count(kept.at[k])) hashwipe(kept.at[k]);
  sweep();
}

void release_kept_tables() {
  for (u32 k = 0; k < kept.count; ++k) hashwipe(kept.at[k]);
  sweep();
  // What is left is held from elsewhere too (it cannot be: the session's
  // values are gone); the list lets go of its counts all the same.
  for (u32 k = kept.count; k > 0;) drop_table(kept.at[--k]);
  kept.count = 0;
  dropref(kept.at);
  kept.at = nullptr;
  kept.room = 0;
  delete members;
  members = nullptr;
}

#if KALMET_AUDIT
void audit_kept_tables() {
  audit_root("kept tables", kept.at, kept.count * sizeof(bucket *), sizeof(bucket *));
  bool was = table_auditing;
  table_auditing = true;
  for (u32 k = 0; k < kept.count; ++k) let_go_table(kept.at[k]);
  table_auditing = was;
  audit_root("kept list", &kept.at, sizeof kept.at, 0);
  if (kept.at) audit_hold(&kept.at, kept.at);
  // Every kept table is reached from a root once the chunk's collection
  // has run: one that is not would outlive its last outside holder.
  if (kept.count == 0) return;
  marking m;
  m.roots();
  for (u32 k = 0; k < kept.count; ++k)
    if (!m.seen.count(kept.at[k])) audit_scope_fault("a kept table that no root reaches", kept.at[k]);
}
#else
void audit_kept_tables() {}
#endif
