// Workspace text (every binding as re-readable source) and the name
// listings of VARIABLES and FUNCTIONS.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/disass_value.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/symtab.h"

namespace {

// A name the quoted form cannot carry: the quote bytes themselves.
constexpr int UNQUOTABLE_NAME = 994;

// Every name is quoted, so that any bytes read back as that one name. The
// scanner takes a "_", "$" or "." right after the opening quote as a prefix,
// so a name that begins with one gets a leading "_" of its own: it reads
// back as the whole name, found along the scope chain or bound globally.
// The address, then SET, which binds the value before it, or DISCARD,
// which leaves the name bound and unset.
void writeaddress(FILE *f, const char *name, const char *instruction) {
  const char *prefix = std::strchr("_$.", name[0]) ? "_" : "";
  std::fprintf(f, " @\x02%s%s\x03", prefix, name);
  disassembly::word(f, instruction);
  std::fputc('\n', f);
}

bool quotable(const char *name) { return !std::strchr(name, '\x02') && !std::strchr(name, '\x03'); }

u32 size_of(const bucket *table) { return table->table_kind == TABLE_SMALL ? SMALLTABLE : LARGETABLE; }

// A new character vector holding `name`, in a counted one-space block.
space *charvector(const char *name) {
  u32 n = u32(std::strlen(name));
  space *v = static_cast<space *>(newblock(sizeof(space)));
  element *sh = static_cast<element *>(newblock(sizeof(element)));
  sh->kind = INTEGER;
  sh->representation = REPR_NUMBER;
  sh->i = i32(n);
  element *cells = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 i = 0; i < n; ++i) {
    cells[i].kind = ASCII;
    cells[i].a = static_cast<unsigned char>(name[i]);
  }
  v->rank = 1;
  v->flags = ISVECTOR | HASASCII;
  v->shape_pointer = sh;
  v->depth = 1;
  v->elements = n;
  v->first_index = 0;
  v->last_index = n ? n - 1 : 0;
  v->data_pointer = cells;
  return v;
}

// Room for `more` items after v's own, in a block that v alone holds:
// made once for a whole list, which one block per item made cost the
// square of its length to copy.
void make_room(space *v, u32 more) {
  u64 n = u64(v->elements) + more;
  if (n > 0xFFFFFFFFull) exceptionjump(27);
  private_items(v, n);
}

// One more item in the room make_room made.
void append(space *v, const char *name) {
  space *item = charvector(name);
  u32 n = v->elements + 1;
  element *cells = items(*v);
  element *sh = shape(*v);
  if (!sh || refcount(sh) != 1) {
    if (sh) dropref(sh);
    sh = static_cast<element *>(newblock(sizeof(element)));
    v->shape_pointer = sh;
  }
  sh->kind = INTEGER;
  sh->representation = REPR_NUMBER;
  sh->attributes = 0;
  sh->i = i32(n);
  element &last = cells[n - 1];
  last = element{};
  last.kind = SUBARRAY;
  last.sub = item;
  v->elements = n;
  v->first_index = 0;
  v->last_index = n - 1;
  v->depth = 2;
  v->flags = (v->flags & ~u32(ISEMPTY)) | STRUCTURED;
}

bool unset(const bucket *e) { return !e->value || e->value->flags == 0; }

// Whether a binding of `table` has no re-readable form, seen from `scope`.
bool refused_table(bucket *table, const scope_rec *scope) {
  u32 n = size_of(table);
  for (u32 i = 0; i < n; ++i)
    for (bucket *e = table + i; occupied(e); e = e->next) {
      if (!quotable(e->name)) return true;
      if (!unset(e) && !rereadable(e->value, scope)) return true;
    }
  return false;
}

// The tables of the chain from `scope`, each once: deep recursion passes
// the same few tables at thousands of levels, and a walk of them costs
// their bindings, not the depth times them. Null (and n 0) when the chain
// has none or no room is left: the caller then walks the chain; it frees
// the list.
bucket **distinct_tables(scope_rec *scope, size_t *n) {
  size_t levels = 0;
  *n = 0;
  for (scope_rec *s = scope; s; s = s->parent)
    if (s->table) ++levels;
  if (levels == 0) return nullptr;
  auto **tables = static_cast<bucket **>(std::malloc(levels * sizeof(bucket *)));
  if (!tables) return nullptr;
  for (scope_rec *s = scope; s; s = s->parent)
    if (s->table) tables[(*n)++] = s->table;
  std::sort(tables, tables + *n);
  *n = size_t(std::unique(tables, tables + *n) - tables);
  return tables;
}

}  // namespace

int workspace_refusal(scope_rec *scope, const space *from, const space *to) {
  disassembly::judgement_begin();
  if (from)
    for (const space *v = from; v <= to; ++v)
      if (!rereadable(v, scope)) return UNQUOTABLE_NAME;
  size_t n = 0;
  bucket **tables = distinct_tables(scope, &n);
  if (!tables) {
    for (scope_rec *s = scope; s; s = s->parent)
      if (s->table && refused_table(s->table, scope)) return UNQUOTABLE_NAME;
    return save_unjudged || disassembly::judgement_end() ? 0 : UNQUOTABLE_NAME;
  }
  int code = 0;
  for (size_t k = 0; k < n && !code; ++k)
    if (refused_table(tables[k], scope)) code = UNQUOTABLE_NAME;
  std::free(tables);
  if (!code && !save_unjudged && !disassembly::judgement_end()) code = UNQUOTABLE_NAME;
  return code;
}

namespace {

// The entries written before their turn, with another that one maker
// makes: an open hash set (malloc'd, grown as needed).
struct early_entries {
  const bucket **slot;
  size_t size, n;
};

size_t slot_of(const bucket *e, size_t size) {
  return size_t((reinterpret_cast<uintptr_t>(e) >> 4) * 0x9E3779B97F4A7C15ull) & (size - 1);
}

bool written_early(const early_entries &early, const bucket *e) {
  if (!early.size) return false;
  for (size_t k = slot_of(e, early.size);; k = (k + 1) & (early.size - 1)) {
    if (!early.slot[k]) return false;
    if (early.slot[k] == e) return true;
  }
}

void add_early(early_entries &early, const bucket *e) {
  if (2 * (early.n + 1) > early.size) {
    size_t size = early.size ? 2 * early.size : 64;
    auto **more = static_cast<const bucket **>(std::calloc(size, sizeof(const bucket *)));
    if (!more) exceptionjump(27);
    for (size_t k = 0; k < early.size; ++k)
      if (const bucket *x = early.slot[k]) {
        size_t at = slot_of(x, size);
        while (more[at]) at = (at + 1) & (size - 1);
        more[at] = x;
      }
    std::free(early.slot);
    early.slot = more;
    early.size = size;
  }
  size_t at = slot_of(e, early.size);
  while (early.slot[at]) at = (at + 1) & (early.size - 1);
  early.slot[at] = e;
  ++early.n;
}

// The entries of a table bound to functions that one maker makes with
// others (disassembly::made_with_others), by that maker's table, each
// group in the order remember meets them (malloc'd).
struct made_member {
  const bucket *maker;
  size_t order;
  bucket *e;
};
struct made_members {
  made_member *at;
  size_t n;
};

// By maker, then in the order remember meets them.
bool before_member(const made_member &a, const made_member &b) {
  return a.maker != b.maker ? std::less<const bucket *>()(a.maker, b.maker) : a.order < b.order;
}

made_members members_of(bucket *table, scope_rec *scope) {
  made_members m{nullptr, 0};
  size_t order = 0, room = 0;
  for (u32 i = 0; i < size_of(table); ++i)
    for (bucket *e = table + i; occupied(e); e = e->next, ++order) {
      if (unset(e) || !quotable(e->name)) continue;
      const bucket *maker = disassembly::made_with_others(e->value, scope);
      if (!maker) continue;
      if (m.n == room) {
        room = room ? 2 * room : 16;
        auto *more = static_cast<made_member *>(std::realloc(m.at, room * sizeof(made_member)));
        if (!more) exceptionjump(27);
        m.at = more;
      }
      m.at[m.n++] = made_member{maker, order, e};
    }
  std::sort(m.at, m.at + m.n, before_member);
  return m;
}

// Where remember stands: the entry it writes now, in its table, and the
// entries written before their turn.
struct written_so_far {
  const bucket *table;
  const bucket *entry;
  const early_entries *early;
};

// Whether LOAD has set `name` when it reads the entry remember writes
// now: a set binding of the same table written before it (by head, then
// along the chain). An unset one reads back unset: a text that must find it
// binds it again, and one that forgets it around a text binds it unset
// after, never to what the stack holds. One written from another table is
// not looked for: the text then binds the name once more, which costs a few
// bytes where SAVE runs inside a call, and no walk of the chain.
bool written_before(const char *name, void *at) {
  auto *w = static_cast<const written_so_far *>(at);
  const bucket *e = checkhash(const_cast<bucket *>(w->table), name);
  if (!e || unset(e)) return false;
  if (written_early(*w->early, e)) return true;
  const bucket *head = head_of_name(w->table, name), *here = head_of_name(w->table, w->entry->name);
  if (head != here) return head < here;
  for (const bucket *c = head; c; c = c->next) {
    if (c == e) return true;
    if (c == w->entry) return false;
  }
  return false;
}

// A name the text just written binds in the global table when LOAD reads
// it, where none of the tables written binds it: forgotten again, so
// that LOAD leaves the names bound that these tables bind, and no more
// (the records that hold its binding hold a forgotten one, as here).
struct created_by_text {
  FILE *f;
  scope_rec *scope;
  bucket *const *tables;  // the chain's, each once (null: walk the chain)
  size_t n;
  bool forget_bound;      // a table binds FORGET
};

bool bound_in(const created_by_text &c, const char *name) {
  if (!c.tables) return checkmeaning(c.scope, name) != nullptr;
  for (size_t k = 0; k < c.n; ++k)
    if (checkhash(c.tables[k], name)) return true;
  return false;
}

void forget_created(const char *name, void *data) {
  auto *c = static_cast<created_by_text *>(data);
  if (bound_in(*c, name) || !quotable(name)) return;
  std::fputs(" @", c->f);
  disassembly::writename(c->f, "", name);
  // The address binds its name as it is compiled: FORGET itself then
  // reads back as that name.
  bool bound = c->forget_bound || std::strcmp(name, "FORGET") == 0;
  std::fputs(bound ? " ::FORGET\n.\n" : " FORGET\n.\n", c->f);
}

// The bindings from `e` on (the `order`th entry of its table) to functions
// that one maker makes again with e's, each function once: their number.
u32 made_together(const made_members &m, bucket *e, size_t order, scope_rec *scope, bucket **group) {
  if (!m.n) return 0;
  const bucket *maker = disassembly::made_with_others(e->value, scope);
  if (!maker) return 0;
  const made_member *x = std::lower_bound(m.at, m.at + m.n, made_member{maker, order, e}, before_member);
  u32 n = 0;
  for (; x != m.at + m.n && x->maker == maker && n < disassembly::MADE_TOGETHER; ++x) {
    bool same = false;
    for (u32 k = 0; k < n && !same; ++k) same = disassembly::same_function(group[k]->value, x->e->value);
    if (!same) group[n++] = x->e;
  }
  return n;
}

}  // namespace

void remember(FILE *f, scope_rec *scope) {
  size_t ntables = 0;
  bucket **tables = distinct_tables(scope, &ntables);
  created_by_text created{f, scope, tables, ntables, false};
  created.forget_bound = bound_in(created, "FORGET");
  keyword_scope = scope;
  disassembly::writing_from(scope);
  disassembly::chunk_ends();
  disassembly::chunk_ended();
  bool any = false;
  early_entries early{nullptr, 0, 0};
  made_members members{nullptr, 0};
  for (scope_rec *s = scope; s; s = s->parent) {
    bucket *table = s->table;
    if (!table) continue;
    std::free(members.at);
    members = members_of(table, scope);
    size_t order = 0;
    u32 n = size_of(table);
    for (u32 i = 0; i < n; ++i) {
      for (bucket *e = table + i; occupied(e); e = e->next, ++order) {
        if (!quotable(e->name) || (!unset(e) && !rereadable(e->value, scope))) {
          exception(UNQUOTABLE_NAME, nullptr, nullptr);
          continue;
        }
        if (unset(e)) {
          // Bound to nothing (an address compiled, a failed lookup), the
          // name still makes a word of it a name, and a SET along the
          // chain binds it here: the address alone binds it so again.
          writeaddress(f, e->name, "DISCARD");
          std::fputs(".\n", f);
          any = true;
          continue;
        }
        if (written_early(early, e)) continue;
        written_so_far at{table, e, &early};
        const char *earlier = disassembly::written_as(e->value);
        bucket *group[disassembly::MADE_TOGETHER];
        u32 together = earlier ? 0 : made_together(members, e, order, scope, group);
        if (together > 1) {
          // Made in one table, as they were: bound in turn from the top of
          // what the maker leaves.
          PrintOut = 1;
          space *values[disassembly::MADE_TOGETHER];
          for (u32 k = 0; k < together; ++k) {
            disassembly::chunk_binds(group[k]->value);
            values[k] = group[k]->value;
          }
          workspace_made_together(f, values, together, written_before, &at);
          for (u32 k = 0; k < together; ++k) disassembly::note_written(group[k]->value, group[k]->name);
          PrintOut = 0;
          for (u32 k = together; k-- > 0;) writeaddress(f, group[k]->name, "SET");
          disassembly::chunk_ends();
          std::fputs(".\n", f);
          disassembly::chunk_ended();
          for (u32 k = 0; k < together; ++k) {
            disassembly::created_names(group[k]->value, forget_created, &created);
            if (k) add_early(early, group[k]);
          }
          any = true;
          continue;
        }
        PrintOut = 1;
        disassembly::chunk_binds(e->value);
        if (earlier) {
          // The same function as a binding written before: its value.
          const char *prefix = std::strchr("_$.", earlier[0]) ? "_" : "";
          std::fprintf(f, " @\x02%s%s\x03", prefix, earlier);
          disassembly::word(f, "GET");
        } else {
          workspace_value(f, e->value, written_before, &at);
        }
        disassembly::note_written(e->value, e->name);
        PrintOut = 0;
        writeaddress(f, e->name, "SET");
        disassembly::chunk_ends();
        // A chunk of its own: a binding that fails to read back costs no
        // other, and no chunk outgrows the code block.
        std::fputs(".\n", f);
        disassembly::chunk_ended();
        disassembly::created_names(e->value, forget_created, &created);
        any = true;
      }
    }
  }
  keyword_scope = nullptr;
  disassembly::writing_from(nullptr);
  std::free(tables);
  std::free(early.slot);
  std::free(members.at);
  if (!any) std::fputs(".\n", f);
}

void list_symbols(space **result_slot, bucket *table, char c) {
  if (!result_slot || !*result_slot || !table || !c) return;
  space *v = *result_slot;
  u32 n = size_of(table);
  u32 found = 0;
  for (u32 i = 0; i < n; ++i)
    for (bucket *e = table + i; occupied(e); e = e->next)
      if (e->name[0] == c) ++found;
  if (!found) return;
  make_room(v, found);
  for (u32 i = 0; i < n; ++i)
    for (bucket *e = table + i; occupied(e); e = e->next)
      if (e->name[0] == c) append(v, e->name);
}
