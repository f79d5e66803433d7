// SAVE's judgement of a function: whether its text, read back by LOAD,
// gives a function whose calls reach what this one's reach. Every record
// of its body and of the bodies nested in it is judged by the tables it
// reaches along the chain its body's run gets (call_of says what a call
// pushes, as it says it for the machine), never through what a record
// caches. A lookup may end in the global table or in a table the text
// makes again (the own table of a body in it, a context its run pushes);
// any other table (a maker's, a context's the text does not make) it may
// only pass: where that table binds the name (set, for a read), the lookup
// ends there now or once nearer bindings are forgotten, and an instruction
// that acts on the innermost table (WIPE) must not meet it there.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/disass_value.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/symtab.h"

namespace disassembly {

namespace {

// The judgement's own memory: records of a few kinds, in chunks that
// never move, let go of all at once when a new SAVE is judged. Where
// none is left the judgement is lost and the function refused.
bool out_of_room = false;

struct room_chunk {
  room_chunk *next;
  size_t used, size;
  alignas(16) unsigned char at[1];
};
room_chunk *chunks = nullptr;

void *room_for(size_t bytes) {
  bytes = (bytes + 15) & ~size_t(15);
  if (!chunks || chunks->used + bytes > chunks->size) {
    size_t size = bytes > (1u << 16) ? bytes : (1u << 16);
    auto *c = static_cast<room_chunk *>(std::malloc(sizeof(room_chunk) + size));
    if (!c) {
      out_of_room = true;
      return nullptr;
    }
    c->next = chunks;
    c->used = 0;
    c->size = size;
    chunks = c;
  }
  void *p = chunks->at + chunks->used;
  chunks->used += bytes;
  return p;
}

// An open table of pointers to records of one kind, each found again by
// its key (E::same, E::hash), the hash kept beside it.
u64 spread(u64 h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

template <class E>
struct interned {
  struct entry {
    u64 hash;
    E *at;
  };
  entry *slot = nullptr;
  u32 size = 0, count = 0;

  template <class K>
  E *find(const K &key, u64 h) const {
    if (!size) return nullptr;
    h = spread(h);
    for (u32 k = u32(h) & (size - 1);; k = (k + 1) & (size - 1)) {
      if (!slot[k].at) return nullptr;
      if (slot[k].hash == h && slot[k].at->same(key)) return slot[k].at;
    }
  }
  // Adds e (not yet there); false when no room is left.
  bool add(E *e, u64 h) {
    h = spread(h);
    if (2 * (count + 1) > size) {
      u32 bigger = size ? 2 * size : 8;
      auto *more = static_cast<entry *>(room_for(bigger * sizeof(entry)));
      if (!more) return false;
      std::memset(static_cast<void *>(more), 0, bigger * sizeof(entry));
      for (u32 k = 0; k < size; ++k)
        if (slot[k].at) {
          u32 at = u32(slot[k].hash) & (bigger - 1);
          while (more[at].at) at = (at + 1) & (bigger - 1);
          more[at] = slot[k];
        }
      slot = more;  // the old slots stay in the room until it is let go of
      size = bigger;
    }
    u32 at = u32(h) & (size - 1);
    while (slot[at].at) at = (at + 1) & (size - 1);
    slot[at] = entry{h, e};
    ++count;
    return true;
  }
  // Each record.
  template <class F>
  void each(F &&visit) const {
    for (u32 k = 0; k < size; ++k)
      if (slot[k].at) visit(slot[k].at);
  }
  // Forgets every record (their room is let go of with the room's).
  void clear() {
    slot = nullptr;
    size = count = 0;
  }
};

u64 mix(u64 h, u64 v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}
u64 mix(u64 h, const void *p) { return mix(h, reinterpret_cast<std::uintptr_t>(p)); }

u64 name_hash(const char *name) {
  u64 h = 1469598103934665603ull;
  for (const char *c = name; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  return h;
}

// A name and a table, found again by both.
struct name_in_table {
  const char *name;
  const bucket *table;
  u64 h;
  struct key {
    const char *name;
    const bucket *table;
  };
  bool same(const key &k) const { return table == k.table && std::strcmp(name, k.name) == 0; }
  static u64 hash_of(const key &k) { return mix(name_hash(k.name), k.table); }
  u64 hash() const { return h; }
};

// The levels the judgement pushes on its chains: its own, never linked
// into a chain of the session (their `child` is a mark no level of the
// session holds). Each knows whether the text makes its table again. One
// level for each parent, table, count and that knowledge: a chain built
// twice is one pointer, so that a verdict remembered for it serves again.
scope_rec judged_mark{};

struct judged_level {
  scope_rec s;
  bool rebuilt;
  struct key {
    const scope_rec *parent;
    const bucket *table;
    i32 count;
    bool rebuilt;
  };
  bool same(const key &k) const {
    return s.parent == k.parent && s.table == k.table && s.use_count == k.count && rebuilt == k.rebuilt;
  }
  static u64 hash_of(const key &k) { return mix(mix(mix(u64(k.count) * 2 + k.rebuilt, k.parent), k.table), 1); }
  u64 hash() const { return hash_of({s.parent, s.table, s.use_count, rebuilt}); }
};
interned<judged_level> judged_levels;

bool is_judged_level(const scope_rec *s) { return s && s->child == &judged_mark; }
bool level_rebuilt(const scope_rec *s) { return reinterpret_cast<const judged_level *>(s)->rebuilt; }

// The level of `table` on `parent`, pushed `count` times; null when no
// room is left.
const scope_rec *level_of(const scope_rec *parent, const bucket *table, i32 count, bool rebuilt,
                          const scope_rec *root) {
  judged_level::key k{parent, table, count, rebuilt};
  u64 h = judged_level::hash_of(k);
  if (judged_level *l = judged_levels.find(k, h)) return &l->s;
  auto *l = static_cast<judged_level *>(room_for(sizeof(judged_level)));
  if (!l) return nullptr;
  l->s = scope_rec{const_cast<bucket *>(table), count, const_cast<scope_rec *>(parent), &judged_mark,
                   const_cast<scope_rec *>(root)};
  l->rebuilt = rebuilt;
  if (!judged_levels.add(l, h)) return nullptr;
  return &l->s;
}

// The tables the texts SAVE writes make again, each with the first value
// whose text makes it: one that two values' texts make is made twice after
// LOAD, so that what one function's call writes there the other's no longer
// finds. Such a table is refused: a call leaves it innermost, where the
// caller's write may bind any name (besides what a judged record may
// change: a write, a FORGET, a WIPE, a call that may do either), unless
// each call sets again what is read there.
struct made_again {
  const bucket *table;
  const space *first;
  const bucket *group;  // the table whose bindings the first is made with (maker_group)
  bool twice, changed;
  bool forgets;  // a binding there may be forgotten (a FORGET, a WIPE, a call that may do either)
  bool pushed;   // a call of a written value leaves it innermost
  bool unsettled;  // a call may read what calls before it left there
  bool sets = false;  // a binding there may be set (a write, a call that may write)
  bool same(const bucket *k) const { return table == k; }
  u64 hash() const { return mix(5, table); }
};
interned<made_again> tables_made;

const made_again *made_found(const bucket *table) { return tables_made.find(table, mix(5, table)); }

made_again *made_entry(const bucket *table) {
  u64 h = mix(5, table);
  if (made_again *m = tables_made.find(table, h)) return m;
  auto *m = static_cast<made_again *>(room_for(sizeof(made_again)));
  if (!m) return nullptr;
  *m = made_again{table, nullptr, nullptr, false, false, false, false, false};
  return tables_made.add(m, h) ? m : nullptr;
}

// `sets`: it may also set a binding there, as a write does (a FORGET or a
// WIPE only takes bindings away).
void note_change_as(const bucket *table, bool forgets, bool sets) {
  if (!table) return;
  if (made_again *m = made_entry(table)) {
    m->changed = true;
    m->forgets = m->forgets || forgets;
    m->sets = m->sets || sets;
  }
}

void note_change(const bucket *table, bool forgets = false) { note_change_as(table, forgets, !forgets); }

// A write along a chain whose innermost table a call of a value the text
// does not show left there: any table the texts make may change.
bool unseen_table_written = false;

// `group`: the table of the bindings to functions that one maker the
// writer writes makes `table` for, with `value` (maker_group).
// `settled`: each call sets it again before anything looks (settled_each_call).
void note_made(const bucket *table, const space *value, bool pushed, const bucket *group = nullptr,
               bool settled = false) {
  if (!table) return;
  made_again *m = made_entry(table);
  if (!m) {
    out_of_room = true;
    return;
  }
  if (unseen_table_written) m->changed = m->forgets = m->sets = true;
  m->pushed = m->pushed || pushed;
  m->unsettled = m->unsettled || !settled;
  if (!m->first) {
    m->first = value;
    m->group = group;
  } else if (m->first != value && !(group && m->group == group)) {
    m->twice = true;
  }
}

bool in_stack(const space *v) { return v >= stack && v < stack + 2 * STACKREGION; }

struct table_entry {
  const bucket *table;
  bool same(const bucket *k) const { return table == k; }
  u64 hash() const { return mix(9, table); }
};

// The names judged records may bind in a table where it does not bind them
// (a write that finds no binding, or one that is forgotten first), and the
// tables they may bind any name in (a call that writes along its caller's
// chain, a text run there, a key).
interned<name_in_table> added;
interned<table_entry> added_anywhere;

void may_bind_any(const bucket *table) {
  if (!table) return;
  u64 h = mix(9, table);
  if (added_anywhere.find(table, h)) return;
  auto *e = static_cast<table_entry *>(room_for(sizeof(table_entry)));
  if (!e || !(e->table = table, added_anywhere.add(e, h))) out_of_room = true;
}

void may_bind(const char *name, const bucket *table) {
  if (!table || !name) return;
  name_in_table::key k{name, table};
  u64 h = name_in_table::hash_of(k);
  if (added.find(k, h)) return;
  auto *e = static_cast<name_in_table *>(room_for(sizeof(name_in_table)));
  if (!e || !(*e = name_in_table{name, table, h}, added.add(e, h))) out_of_room = true;
}

// A call of a function that may write or forget along its caller's chain
// (or whose text SAVE may not see) changes what that chain holds.
void note_chain_change(const scope_rec *chain) {
  each_chain_table(chain, [&](bucket *table) {
    note_change_as(table, true, true);
    may_bind_any(table);
    return false;
  });
}

// The tables an unset binding was passed in that the text does not make
// again: refused at the end where a judged record may change them.
struct passed_table {
  const bucket *table;
  passed_table *next;
};
passed_table *passed = nullptr;

// Puts an entry first on a list of the judgement's room; false when no
// room is left.
template <class E>
bool pushed(E *&list, const E &entry) {
  auto *p = static_cast<E *>(room_for(sizeof(E)));
  if (!p) return false;
  *p = entry;
  list = p;
  return true;
}

bool passes_unset(const bucket *table) { return pushed(passed, passed_table{table, passed}); }

// The tables a lookup passed that do not bind its name and that the text
// does not make again: after LOAD it does not meet them, so a binding of
// the name that a judged record adds there, or a caller's write after the
// call of a written value that leaves the table innermost (its own table,
// or the maker's or context's table of one that has none; judgement_end),
// ends it now. A binding it found first may be forgotten (by the saved code, or by
// a FORGET after LOAD), so it passes the tables past it too. Where that
// binding lies in a table only the saved code can forget in (`after`), it
// does so only where a judged record changes that table; a table passed
// that way which binds the name (`binds`) is then reached.
// A contained write's pass (`hidden`) instead sets the binding it reaches
// there: alike after LOAD only where no text makes that table again for
// another value, whose reads would find there what the write set.
struct absent_pass {
  const char *name;
  const bucket *table;
  const bucket *after;
  bool binds;
  absent_pass *next;
  bool hidden = false;
  // `after` lies on the definition's chain alone: a caller's FORGET or
  // WIPE after a call that leaves it innermost takes its binding too.
  bool past_definition = false;
};
absent_pass *absent = nullptr;

bool passes_absent(const absent_pass &p) {
  return pushed(absent, absent_pass{p.name, p.table, p.after, p.binds, absent, p.hidden, p.past_definition});
}

// Whether a text that the code runs holds one of `words` (or is too long
// to tell).
bool text_holds(const space &text, std::initializer_list<const char *> words) {
  if (text.rank < 0 || !(text.flags & HASASCII) || !text.data_pointer) return false;
  u32 n = text.rank == 0 ? 1 : text.elements;
  const element *cells = items(text);
  char buffer[512];
  u32 k = 0;
  for (; k < n && k + 1 < sizeof buffer; ++k) buffer[k] = cells[k].kind == ASCII ? char(cells[k].a) : ' ';
  if (k < n) return true;
  buffer[k] = 0;
  for (const char *word : words)
    if (std::strstr(buffer, word)) return true;
  return false;
}

// A text vector's characters, ended by a zero, in a buffer of `size`:
// false for any other value or a longer text.
bool text_chars(const space &text, char *buffer, u32 size) {
  if (text.rank != 1 || !(text.flags & HASASCII) || !text.data_pointer || text.elements >= size) return false;
  const element *cells = items(text);
  for (u32 k = 0; k < text.elements; ++k) {
    if (cells[k].kind != ASCII) return false;
    buffer[k] = char(cells[k].a);
  }
  buffer[text.elements] = 0;
  return true;
}

// Whether a text run along the chain calls no function value: it names no
// instruction that runs one, and none of its words is bound to a function.
bool text_calls_nothing(const space &text, const scope_rec *chain, definition_chain defined) {
  char buffer[512];
  if (!text_chars(text, buffer, sizeof buffer)) return false;
  if (text_holds(text, {"!", "\xB0\xF0", "EXEC", "LOOP", "REPEAT", "RESULT", "REEVAL", "DO", "MASK", "STENCIL",
                        "EACH", "DIP", "YIELDTO"}))
    return false;
  for (char *c = buffer; *c;) {
    if (*c == ' ') {
      ++c;
      continue;
    }
    char *word = c;
    while (*c && *c != ' ') ++c;
    char end = *c;
    *c = 0;
    while (*word && std::strchr("@.$_", *word)) ++word;
    const space *v = *word ? reached_binding(chain, defined, TAG_SAIL, word, true) : nullptr;
    *c = end;
    if (v && v->rank == FUNCTION) return false;
  }
  return true;
}

// Whether its compile or run may bind a name in the innermost table: a
// name looked up along the chain, a label, a key, or what runs another.
bool text_may_bind(const space &text) {
  return text_holds(text, {".", "$", "_", "%", "AT", "LOAD", "READ", "EXEC", "DO", "!", "\xB0\xF0"});
}

// The fresh table that NEW CONTEXT pushes: empty when the run starts, and
// made again by every run, after LOAD as before.
bucket *fresh_context() {
  static bucket *table = nullptr;
  if (!table) {
    table = makesmallhashtab();
    setcount(table, -1);
  }
  return table;
}

// The own tables of the bodies that enclose the one being judged, itself
// first: the tables its definition's chain holds that the text makes again.
struct own_tables {
  const bucket *own;
  const own_tables *outer;
  bool same(const own_tables &k) const { return own == k.own && outer == k.outer; }
  u64 hash() const { return mix(mix(2, own), outer); }
};
interned<own_tables> paths;

// One list for each own table and list around it, as levels are one for
// each chain.
const own_tables *path_of(const bucket *own, const own_tables *outer) {
  own_tables k{own, outer};
  u64 h = k.hash();
  if (own_tables *p = paths.find(k, h)) return p;
  auto *p = static_cast<own_tables *>(room_for(sizeof(own_tables)));
  if (!p) return nullptr;
  *p = k;
  return paths.add(p, h) ? p : nullptr;
}

struct judgement {
  const scope_rec *root;  // the root level of the chains
  const bucket *global;
  const scope_rec *seen;
  int level;
  // The table the text was compiled in that the context it is written in
  // binds again whole (null: none).
  const bucket *context;
  // Written on its own: the global names its records look up are bound
  // before it is read back (prebound_names), unset where they are unset.
  bool prebound;
  // The body just judged may fail before its first records settle its
  // table, which a call leaves innermost for the records after it.
  bool stale_left = false;
  // The table that a context the text may be written in binds again.
  const bucket *outside = nullptr;
};

bool rebuilt_table(const bucket *table, const scope_rec *chain, const own_tables *path, const judgement &j) {
  if (table == fresh_context() || (j.context && table == j.context)) return true;
  for (; path; path = path->outer)
    if (path->own && table == path->own) return true;
  for (const scope_rec *s = chain; s && is_judged_level(s); s = s->parent)
    if (s->table == table && level_rebuilt(s)) return true;
  return false;
}

// Whether a lookup may end in `table`: the global one, or one the text
// makes again.
bool may_reach(const bucket *table, const scope_rec *chain, const own_tables *path, const judgement &j);

// The same for a lookup of `name`: the maker the text is written in binds
// no label of the table it stands for (a position in another body).
bool may_reach_name(const bucket *table, const char *name, const scope_rec *chain, const own_tables *path,
                    const judgement &j) {
  if (j.context && table == j.context && name[0] == '%') return false;
  return may_reach(table, chain, path, j);
}

bool may_reach(const bucket *table, const scope_rec *chain, const own_tables *path, const judgement &j) {
  return !table || table == j.global || rebuilt_table(table, chain, path, j);
}

// The table a name that nothing binds is bound in (bind_anew), and the
// one WIPE, VARIABLES and FUNCTIONS act on: the innermost with a table.
const bucket *innermost_table(const scope_rec *chain) {
  for (const scope_rec *s = chain; s; s = s->parent)
    if (s->table) return s->table;
  return nullptr;
}

// A level of the judgement's pushed on `chain`; null when none is left.
const scope_rec *push_level(const scope_rec *chain, const bucket *table, bool rebuilt, const judgement &j) {
  return level_of(chain, table, 1, rebuilt, j.root);
}

// A run's chain as the judgement follows it: its current level, and the
// level it pushed for its last call.
struct run_chain {
  const scope_rec *scope;
  const scope_rec *callee;
  const scope_rec *start;
  bool lost;    // out of levels
  bool unseen;  // a call of a value the text does not show left its table innermost
  bool at_once;  // the body is run only where its maker's text runs it
  // and may fail before its first records settle its table, as nothing but
  // the records after the call could see that (judge_body)
  bool fail_first = false;
  // Run at once by EXECUTE: the body that runs it and the record that
  // pushes it there.
  const space *caller = nullptr, *call_at = nullptr;
};

// What a call of the function whose body starts at `header` makes of the
// run's chain (call_of), the callee's table being one the text makes again
// when `rebuilt`. Returns the callee's chain; where the run `keeps` it (a
// call, not EACH or MASK), the run goes on in it, the callee's table
// innermost.
const scope_rec *call_chain(run_chain &run, const space *header, bool keeps, bool rebuilt, const judgement &j) {
  call_push push = call_of(header, run.scope, keeps ? run.callee : nullptr);
  const scope_rec *caller = run.scope;
  if (push.replaces) caller = run.callee->parent;
  const scope_rec *chain = caller;
  if (push.table && !(caller && caller->table == push.table)) {
    bool global = push.table == j.global;
    // A table the text does not make again is not what the call pushes
    // after LOAD (the global table, or another): the chain differs.
    chain = rebuilt || global ? push_level(caller, push.table, true, j) : nullptr;
    if (!chain) {
      run.lost = true;
      return caller;
    }
  }
  if (keeps) {
    if (push.replaces) run.callee = nullptr;
    run.scope = chain;
    if (chain != caller) run.callee = chain;
  }
  return chain;
}

// CONTEXT on the run's chain, as the machine's does it.
bool context_change(run_chain &run, u16 operand, const judgement &j) {
  if (operand == 0) return true;
  run.callee = nullptr;
  switch (operand) {
    case MARK_LARGE:
    case MARK_SMALL: {
      const scope_rec *s = push_level(run.scope, fresh_context(), true, j);
      if (!s) return false;
      run.scope = s;
      return true;
    }
    case MARK_BASIC: {
      if (run.scope && run.scope->table == j.global) {
        // Innermost already: its count is raised.
        const scope_rec *s = run.scope;
        if (is_judged_level(s)) run.scope = level_of(s->parent, s->table, s->use_count + 1, level_rebuilt(s), j.root);
        return run.scope != nullptr;
      }
      const scope_rec *s = push_level(run.scope, const_cast<bucket *>(j.global), true, j);
      if (!s) return false;
      run.scope = s;
      return true;
    }
    case MARK_PREVIOUS: {
      // Never below the level the run started with.
      const scope_rec *s = run.scope;
      if (!s || s == run.start || !is_judged_level(s)) return true;
      run.scope = s->use_count > 1 ? level_of(s->parent, s->table, s->use_count - 1, level_rebuilt(s), j.root)
                                   : s->parent;
      return run.scope != nullptr;
    }
    default: return true;
  }
}

// The instruction an OPERATOR record runs and its operand: its own, or the
// one a conditional wrapper wraps.
struct instruction {
  u16 op, operand;
};
instruction instruction_of(const space &r) {
  u16 op = opcode_of(r);
  if ((op == OP_IF_YES || op == OP_IF_NO) && r.operand != MARK_WRAPPED_FUNCTION) return {r.operand, u16(r.elements)};
  return {op, r.operand};
}

// A label's definition: a NOOP named by the label, "%" first.
bool label_definition(const space &r) {
  auto name = static_cast<const char *>(r.shape_pointer);
  return name && name[0] == '%';
}

// An unconditional record that defines a label: it runs nothing.
bool defines_label(const space &r) {
  return r.rank == OPERATOR && !(r.flags & CONDITIONAL) && opcode_of(r) == OP_NOOP && r.operand != OP_CONTEXT &&
         label_definition(r);
}

// How the record after a function value runs it: called here (the run
// keeps its table), run with its table pushed and popped (EACH, MASK), run
// in the caller's chain (LOOP, REPEAT, DIP, RESULT, REEVALUATE), or none
// of these (the value is bound or left: judged as if called here).
enum run_by { RUN_CALLED, RUN_APPLIED, RUN_HERE, RUN_LATER };
run_by how_run(const space &value, const space &next) {
  if (value.rank == FUNCTION && value.flags & ISOPERATOR) return RUN_CALLED;
  if (next.rank != OPERATOR) return RUN_LATER;
  u16 op = opcode_of(next);
  if ((op == OP_IF_YES || op == OP_IF_NO) && next.operand == MARK_WRAPPED_FUNCTION) return RUN_CALLED;
  switch (instruction_of(next).op) {
    case OP_EXECUTE:
    case OP_YIELDTO: return RUN_CALLED;
    case OP_EACH:
    case OP_MASK: return RUN_APPLIED;
    case OP_LOOP:
    case OP_DIP:
    case OP_RESULT:
    case OP_REEVALUATE: return RUN_HERE;
    default: return RUN_LATER;
  }
}

// Whether record r of a body is one whose compile bound its name in the
// body's own table: a .name, a label used, a label defined (its position).
bool compile_binds(const space &r) {
  if (!r.shape_pointer) return false;
  switch (r.rank) {
    case VARIABLE:
    case ADDRESS: return !(r.flags & ISLOCAL) && r.operand == TAG_SLIL;
    case LABEL: return true;
    case OPERATOR: return opcode_of(r) == OP_NOOP && r.operand != OP_CONTEXT && label_definition(r);
    default: return false;
  }
}

// Whether a body's own table holds what compiling its text leaves there:
// an unset binding of each of its .names and of each label it only uses,
// the position of each label it defines; a run may have set, wiped,
// forgotten from or bound anew in it since.
bool as_compiled(const space *header, const bucket *e) {
  bool named = false, defined = false;
  for (const space *r = header + 1; !isend(*r); ++r)
    if (compile_binds(*r) && std::strcmp(static_cast<const char *>(r->shape_pointer), e->name) == 0) {
      named = true;
      defined = defined || r->rank == OPERATOR;
    }
  bool set = e->value && e->value->flags != 0;
  return named && set == defined;
}

// Whether compiling the body sets the name in its own table: a label's
// position.
bool binds_set(const space *header, const char *name) {
  for (const space *r = header + 1; !isend(*r); ++r)
    if (compile_binds(*r) && r->rank == OPERATOR && std::strcmp(static_cast<const char *>(r->shape_pointer), name) == 0)
      return true;
  return false;
}

// The names whose bindings in a body's own table differ from what
// compiling its text leaves there, a null entry once a record settled one.
struct differing {
  const char *name[16];
  u32 n;
  bool many;  // more than these
  // Unset or unbound on both sides (unbound now, bound unset after LOAD,
  // or the other way): a read passes either alike.
  bool read_alike[16];
};

// The first of the records that push record r's value, where they are all
// constants or scalar functions of them; null otherwise.
const space *constant_span(const space *r, const space *header, int depth = 0) {
  if (r <= header || r->flags & CONDITIONAL || depth > MAXLEVEL) return nullptr;
  if (r->rank >= 0) return r;
  if (r->rank != OPERATOR) return nullptr;
  u16 category = category_of(instruction_of(*r).op);
  if (category != category_monadic_scalar && category != category_dyadic_scalar) return nullptr;
  const space *start = r;
  for (int k = 1; k <= category_operands(category) && start; ++k) start = constant_span(start - 1, header, depth + 1);
  return start;
}

// Whether record r is a scalar function of constants, or of such
// functions, just before it (as a word that compiles a constant first
// is): its value is the same after LOAD, and it sees no table.
bool constant_result(const space *r, const space *header) {
  return r->rank == OPERATOR && constant_span(r, header) != nullptr;
}

// Whether compiling the body binds the name in its own table.
bool binds_compiled(const space *header, const char *name) {
  for (const space *r = header + 1; !isend(*r); ++r)
    if (compile_binds(*r) && std::strcmp(static_cast<const char *>(r->shape_pointer), name) == 0) return true;
  return false;
}

enum settling { SETTLES, UNSEEN, GOES_ON };

// Whether the name may be one that differs (for a read, one whose read
// may find otherwise).
bool names_differing(const differing &d, const char *name, bool reading = false) {
  if (d.many) return true;
  for (u32 k = 0; k < d.n; ++k)
    if (d.name[k] && !(reading && d.read_alike[k]) && std::strcmp(d.name[k], name) == 0) return true;
  return false;
}

// An instruction that neither runs other code nor looks a name up: a
// scalar function, a SET, or a stack word.
bool plain_instruction(u16 op) {
  u16 category = category_of(op);
  if (category == category_monadic_scalar || category == category_dyadic_scalar) return true;
  switch (op) {
    case OP_SET:
    case OP_DISCARD:
    case OP_DUPLICATE:
    case OP_SWAP: return true;
    default: return false;
  }
}

// Whether a label record pushes what it pushes after LOAD: the position of
// a label the body defines, whose binding its table holds as compiled.
bool position_alike(const space &r, const space *header, const differing &d) {
  auto name = static_cast<const char *>(r.shape_pointer);
  return name && binds_set(header, name) && !names_differing(d, name);
}

// A stack word that takes what is there, none too: it cannot fail.
bool never_fails(u16 op) { return op == OP_DISCARD || op == OP_SWAP; }

// Whether record r is a CHECK of the integer constant just before it: it
// sets the condition alone, and cannot fail.
bool checks_constant(const space *r, const space *header) {
  if (r->rank != OPERATOR || r->flags & CONDITIONAL || opcode_of(*r) != OP_CHECK) return false;
  const space *v = r - 1;
  return v > header && v->rank == 0 && !(v->flags & CONDITIONAL) && v->data_pointer && items(*v)[0].kind == INTEGER;
}

// The bodies called at once whose own tables lie over `own` now (null: a
// fresh context), innermost last.
struct tables_over {
  const space *body[8];
  int n;
};

// What a SET or FORGET of a name (of the form `tag`, `operand` its
// record's) does to `own`, and to `d`: `own` is the innermost table here
// but for what `over` holds.
settling address_settles(const char *name, u16 tag, u16 operand, bool setting, const space *header,
                         const bucket *own, differing &d, const tables_over &over) {
  // A plain name's SET acts on the global table; a FORGET of any address
  // forgets the first binding along the chain, from this table on.
  if (!name || (setting && tag == TAG_SGIG)) return GOES_ON;
  // A table over it that binds the name (now, or as its text compiles)
  // takes the SET or FORGET first.
  for (int k = 0; k < over.n; ++k)
    if (const space *body = over.body[k])
      if (checkhash(const_cast<bucket *>(definition_of(body).own), name) || binds_compiled(body, name)) return UNSEEN;
  // A lookup along the chain starts in this table, innermost here: where
  // compiling the text binds the name there, it ends there, set or not.
  if (operand != TAG_SLIL && !(tag != TAG_SGIG && binds_compiled(header, name))) {
    // Along the chain, from this table on: where it differs, so does what
    // the SET or FORGET finds.
    return names_differing(d, name) ? UNSEEN : GOES_ON;
  }
  // Both tables bind a .name of the text: the SET or FORGET acts there.
  if (!checkhash(const_cast<bucket *>(own), name)) return UNSEEN;
  for (u32 k = 0; k < d.n; ++k)
    if (d.name[k] && std::strcmp(d.name[k], name) == 0) d.name[k] = nullptr;
  bool left = d.many;
  for (u32 k = 0; k < d.n; ++k) left = left || d.name[k];
  return left ? GOES_ON : SETTLES;
}

// A name in a text, with its form: plain, `$` or `_` (a `.` name or a
// label binds in the table it is compiled in: none here).
bool text_name(const char *word, const char **name, u16 *tag) {
  *tag = word[0] == '$' ? TAG_SAIL : word[0] == '_' ? TAG_SAIG : TAG_SGIG;
  *name = *tag == TAG_SGIG ? word : word + 1;
  if (!std::isalpha(static_cast<unsigned char>(**name))) return false;
  for (const char *c = *name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

// The chain a body's first records look along (`failing`). One run only
// where its maker runs it at once may fail before they settle its table: a
// stack word or scalar function of what the stack holds sees nothing of
// the table, so only what runs after the failed call could (judge_body).
// A read may not: the name may be bound, by the time the maker runs, to a
// function OPERATOR marks, whose call looks along this table.
struct failing {
  const scope_rec *chain;
  definition_chain defined;
  bool failed;
  bool may_fail;  // run only where its maker runs it at once
  bool ends_bare;  // its records end with its own table innermost
  // Run at once: the body that runs it and the record that pushes it.
  const space *caller, *call_at;
};

// Whether a name record reads a function value now: one its read may call
// there and then.
bool reads_function(const space &r, const scope_rec *chain, definition_chain defined) {
  auto name = static_cast<const char *>(r.shape_pointer);
  const space *v = r.rank == VARIABLE && name ? reached_binding(chain, defined, lookup_tag(r), name, true) : nullptr;
  return v && v->rank == FUNCTION;
}

// The instruction a word names, or NINSTRUCTIONS.
u32 instruction_named(const char *word) {
  for (u32 op = 0; op < NINSTRUCTIONS; ++op)
    if (std::strcmp(Instructions[op], word) == 0) return op;
  return NINSTRUCTIONS;
}

// Whether a text is one word that reads a name bound to no function value
// or, bound nowhere, runs a stack word or a scalar function: it makes and
// calls nothing now, and fails or not as such a record does.
bool runs_plain_word(const space &text, const scope_rec *chain, definition_chain defined) {
  char word[64];
  const char *name;
  u16 tag;
  if (!text_chars(text, word, sizeof word) || std::strchr(word, ' ') || !text_name(word, &name, &tag)) return false;
  if (const space *v = reached_binding(chain, defined, TAG_SAIL, name, true)) return v->rank != FUNCTION;
  u32 op = instruction_named(name);
  return op < NINSTRUCTIONS && op != OP_SET && plain_instruction(u16(op));
}

// Whether a text is a constant's SET of a name, `<digits> @<name> SET`:
// the name and its form, its characters in `buffer`.
bool constant_set_text(const space &text, char (&buffer)[64], const char **name, u16 *tag) {
  if (!text_chars(text, buffer, sizeof buffer)) return false;
  char *words[3];
  u32 n = 0;
  for (char *c = buffer; *c;) {
    if (*c == ' ') {
      *c++ = 0;
      continue;
    }
    if (n == 3) return false;
    words[n++] = c;
    while (*c && *c != ' ') ++c;
  }
  bool number = n == 3 && std::isdigit(static_cast<unsigned char>(words[0][0]));
  for (const char *c = words[0]; number && *c; ++c) number = std::isdigit(static_cast<unsigned char>(*c));
  return number && words[1][0] == '@' && std::strcmp(words[2], "SET") == 0 && text_name(words[1] + 1, name, tag);
}

// A text the first records run at once, as the records its compile makes:
// a constant's SET of a name. (A read may fail, once a FORGET took what it
// reads: the call then ends before the records after it settle the table.)
settling text_settles(const space &text, const space *header, const bucket *own, differing &d,
                      const tables_over &over) {
  char buffer[64];
  const char *name;
  u16 tag;
  if (!constant_set_text(text, buffer, &name, &tag)) return UNSEEN;
  return address_settles(name, tag, tag, true, header, own, d, over);
}

// Whether a body called at once with a table of its own neither sees the
// names that differ in the table under it nor runs what might: names other
// than those only, and no read (a read of a function value calls it), text,
// key or call.
bool blind_to(const space *body, const differing &d) {
  for (const space *r = body + 1; !isend(*r); ++r) {
    if (r->rank >= 0) continue;
    if (r->rank == ADDRESS || r->rank == LABEL) {
      auto name = static_cast<const char *>(r->shape_pointer);
      if (!name || names_differing(d, name)) return false;
      continue;
    }
    if (r->rank != OPERATOR) return false;
    u16 op = instruction_of(*r).op;
    if (plain_instruction(op)) continue;
    switch (op) {
      case OP_JUMP:
      case OP_CONTEXT:
      case OP_WIPE:
      case OP_NOOP: continue;
      case OP_FORGET:
        if (r > body + 1 && r[-1].rank == ADDRESS) continue;
        return false;
      case OP_FUNCTIONEND: return true;
      default: return false;
    }
  }
  return true;
}

// What the first records of a body do to `own`, the innermost table of its
// run: settle it (SETTLES), or leave it to records after them (GOES_ON),
// or let something read it, fail or jump first (UNSEEN: the difference may
// be seen). A function value called at once whose call pushes no table
// (none of its own, compiled in `own`) runs its records on `own` as if
// they stood in place of the call. One that has a table of its own runs
// its records with that table over `own` (`under`, the tables over it
// then; `owner`, the body whose own table `own` is): its labels and
// .names are its table's, which takes any SET of a name it binds.
bool fails_unseeing(const space &r) {
  return r.rank == OPERATOR && opcode_of(r) != OP_SET && plain_instruction(instruction_of(r).op);
}

// The record before r, past the labels defined between (they run nothing).
const space *before_labels(const space *r, const space *header) {
  const space *before = r - 1;
  while (before > header && defines_label(*before)) --before;
  return before;
}

// The address record of the SET at `set` of a constant to `name`, or null.
const space *constant_set_address(const space *set, const char *name) {
  if (set->rank != OPERATOR || set->flags & CONDITIONAL || opcode_of(*set) != OP_SET) return nullptr;
  const space &address = set[-1], &value = set[-2];
  bool named = address.rank == ADDRESS && !(address.flags & (ISLOCAL | CONDITIONAL)) && address.shape_pointer &&
               std::strcmp(static_cast<const char *>(address.shape_pointer), name) == 0;
  return named && value.rank >= 0 && !(value.flags & CONDITIONAL) ? &address : nullptr;
}

// A $ and a _ name look along one chain alike: they differ only in where
// a name nothing binds is bound.
bool chained(u16 tag) { return tag == TAG_SAIL || tag == TAG_SAIG; }

// Whether record r runs a text of a constant's SET of `name` here and now,
// and the form the text names it in.
bool text_set_here(const space *r, const char *name, u16 *tag) {
  char text[64];
  const char *named;
  return r->rank == OPERATOR && !(r->flags & CONDITIONAL) && opcode_of(*r) == OP_EXECUTE && r[-1].rank >= 0 &&
         !(r[-1].flags & CONDITIONAL) && constant_set_text(r[-1], text, &named, tag) && std::strcmp(named, name) == 0;
}

// Whether record r reads a name that the records just before it (labels
// defined and constants between aside) set to a constant, looked up as
// the SET's address was: that write took the first binding along the
// chain, or bound one where the read looks, so the read finds the
// constant, and neither fails nor calls. A `$` or `_` write reaches the
// .name the body's own table binds while nothing lies over that table
// (`clear`), and a `$` read after a .name's write starts there.
bool reads_constant_just_set(const space *r, const space *header, const bucket *own = nullptr, bool clear = false) {
  if (r->rank != VARIABLE || r->flags & (ISLOCAL | CONDITIONAL) || !r->shape_pointer) return false;
  auto name = static_cast<const char *>(r->shape_pointer);
  // Constants between push a value alone.
  const space *after = before_labels(r, header);
  while (after > header && after->rank >= 0 && !(after->flags & CONDITIONAL)) after = before_labels(after, header);
  const space *address = after > header ? constant_set_address(after, name) : nullptr;
  // A text's SET is compiled on the run's chain: its `.name` is no body's.
  u16 written = address ? lookup_tag(*address) : 0, read = lookup_tag(*r);
  bool text = !address && after > header && text_set_here(after, name, &written) && written != TAG_SLIL;
  if (!address && !text) return false;
  bool own_name = clear && own && checkhash(const_cast<bucket *>(own), name) && binds_compiled(header, name);
  return written == read || (chained(written) && chained(read)) || (chained(written) && read == TAG_SLIL && own_name) ||
         (written == TAG_SLIL && read == TAG_SAIL && own_name && definition_of(header).own == own);
}

// Whether a read follows, with nothing but constants between, a SET of its
// name to a constant (or a text's), looked up as the SET's address was:
// it finds that constant, where the SET's own judgement says what its
// address reaches. `*plain`: after a plain name's SET, which leaves the
// global table binding it, a read along the run's chain ends there at the
// latest, before the definition's chain is looked at.
bool read_right_after_set(const space *r, const space *header, bool *plain) {
  *plain = false;
  if (r->rank != VARIABLE || r->flags & (ISLOCAL | CONDITIONAL) || !r->shape_pointer) return false;
  auto name = static_cast<const char *>(r->shape_pointer);
  const space *set = r - 1;
  while (set > header && set->rank >= 0 && !(set->flags & CONDITIONAL)) --set;
  if (set <= header + 1) return false;
  u16 read = lookup_tag(*r), written = 0;
  const space *address = set > header + 2 ? constant_set_address(set, name) : nullptr;
  if (address) written = lookup_tag(*address);
  else if (!text_set_here(set, name, &written) || written == TAG_SLIL) return false;
  if (written == TAG_SGIG) {
    *plain = true;
    return false;
  }
  return written == read || (chained(written) && chained(read));
}

// The names of a body's own table that its first records have set to a
// number (settled, and alike after LOAD), as far as the records show.
struct numbers_set {
  const char *name[16];
  u32 n;
  bool holds(const char *x) const {
    for (u32 k = 0; k < n; ++k)
      if (std::strcmp(name[k], x) == 0) return true;
    return false;
  }
  void drop(const char *x) {
    for (u32 k = 0; k < n; ++k)
      if (std::strcmp(name[k], x) == 0) name[k--] = name[--n];
  }
  void add(const char *x) {
    drop(x);
    if (n < 16) name[n++] = x;
  }
};

// A plain integer or real scalar constant.
bool number_constant(const space &r) {
  if (r.rank != 0 || r.flags & CONDITIONAL || !r.data_pointer) return false;
  const element &e = items(r)[0];
  return (e.kind == INTEGER || e.kind == REAL) && e.attributes == 0;
}

// Whether record r is a .name of the body's own table set to a number.
bool own_number(const space &r, const space *header, const bucket *own, const differing &d,
                const numbers_set &numbers) {
  auto name = static_cast<const char *>(r.shape_pointer);
  return r.operand == TAG_SLIL && !(r.flags & (ISLOCAL | CONDITIONAL)) && name && numbers.holds(name) &&
         !names_differing(d, name) && checkhash(const_cast<bucket *>(own), name) && binds_compiled(header, name);
}

// Whether the records after the label defined at `start` up to a JUMP back
// to it form a loop that neither fails nor sees what differs: they count
// in names set to numbers (`numbers`), with constants, sums, differences,
// products, comparisons and CHECK, and leave the stack as they found it.
// Whatever it runs, it runs alike after LOAD. The JUMP, or null.
const space *counting_loop(const space *start, const space *header, const bucket *own, const differing &d,
                           numbers_set &numbers) {
  auto label = static_cast<const char *>(start->shape_pointer);
  if (!label || !binds_set(header, label) || names_differing(d, label)) return nullptr;
  // What the loop pushes is numbers: its depth says all.
  int depth = 0;
  auto counted = [&](const space &r) { return own_number(r, header, own, d, numbers); };
  for (const space *r = start + 1; !isend(*r); ++r) {
    if (defines_label(*r)) continue;
    if (number_constant(*r) || (r->rank == VARIABLE && counted(*r))) {
      ++depth;
      continue;
    }
    if (r->rank == ADDRESS && counted(*r) && r[1].rank == OPERATOR && !(r[1].flags & CONDITIONAL) &&
        opcode_of(r[1]) == OP_SET) {
      if (depth-- == 0) return nullptr;
      ++r;  // the SET: the name holds a number still
      continue;
    }
    if (r->rank == LABEL && r->shape_pointer && std::strcmp(static_cast<const char *>(r->shape_pointer), label) == 0 &&
        r[1].rank == OPERATOR && instruction_of(r[1]).op == OP_JUMP &&
        (r[1].flags & (CONDITIONAL | YES)) == (r->flags & (CONDITIONAL | YES))) {
      // Back to the start with the stack as it was there.
      return depth == 0 ? r + 1 : nullptr;
    }
    if (r->rank != OPERATOR || r->flags & CONDITIONAL) return nullptr;
    switch (opcode_of(*r)) {
      case OP_ADD:
      case OP_SUBTRACT:
      case OP_MULTIPLY:
      case OP_MINIMUM:
      case OP_MAXIMUM:
      case OP_LESS:
      case OP_GREATER:
        if (depth-- < 2) return nullptr;
        break;
      case OP_CHECK:
        if (depth-- < 1) return nullptr;
        break;
      default: return nullptr;
    }
  }
  return nullptr;
}

// The body's first record past its constants and addresses (each pushes a
// value and cannot fail) and the labels it defines there (each pushes
// nothing) where that is an instruction that needs more
// values than the call gives the body and those records push: 800 ends
// every call there, and no record after it runs; or an EXECUTE of the
// address just pushed (995); or a conditional record, as no CHECK has run
// in the call yet (147, 148). Null where there is none.
const space *fails_at_once(const space *header) {
  int pushed = 0;
  const space *r = header + 1;
  for (; !isend(*r) && (r->rank >= 0 || r->rank == ADDRESS || defines_label(*r)) && !(r->flags & CONDITIONAL); ++r)
    if (!defines_label(*r)) ++pushed;
  if (isend(*r)) return nullptr;
  if ((r->rank != OPERATOR && r->rank != FUNCTION && r->flags & CONDITIONAL) ||
      (r->rank == OPERATOR && (opcode_of(*r) == OP_IF_YES || opcode_of(*r) == OP_IF_NO)))
    return r;
  if (r->rank != OPERATOR || r->flags & CONDITIONAL) return nullptr;
  u16 op = opcode_of(*r), category = category_of(op);
  if (op == OP_EXECUTE && r > header + 1 && r[-1].rank == ADDRESS) return r;
  if (header->depth < 0) return nullptr;
  // CONTEXT that marks no level takes a value.
  int needs = op == OP_CONTEXT && r->operand == 0 ? 1 : category_operands(category);
  return header->depth + pushed < needs ? r : nullptr;
}

// An unconditional WIPE.
bool wipes(const space &r) { return r.rank == OPERATOR && !(r.flags & CONDITIONAL) && opcode_of(r) == OP_WIPE; }

// Whether the record after a body's call at once (at `call_at`) WIPEs the
// table the call leaves.
bool wiped_after(const space *call_at) { return wipes(call_at[2]); }

// Whether `address` is an unconditional address of a name other than
// `name` that the record after it FORGETs: it takes nothing `name` binds.
bool forgets_other(const space *address, const char *name) {
  const space &forget = address[1];
  return address->rank == ADDRESS && !(address->flags & CONDITIONAL) && address->shape_pointer &&
         std::strcmp(static_cast<const char *>(address->shape_pointer), name) != 0 && forget.rank == OPERATOR &&
         !(forget.flags & CONDITIONAL) && opcode_of(forget) == OP_FORGET;
}

// The address of the SET of a constant to `name` that the records before
// `call` end with, in the body at `caller`: constants, labels defined and
// FORGETs of other names may lie between.
const space *set_before_call(const space *call, const space *caller, const char *name) {
  for (const space *r = call - 1; r > caller; --r) {
    if (r->flags & CONDITIONAL) return nullptr;
    if (r->rank >= 0 || defines_label(*r)) continue;
    if (!(r - 1 > caller && forgets_other(r - 1, name))) return constant_set_address(r, name);
    --r;
  }
  return nullptr;
}

// Whether record r, at the start of a body run at once (constants and
// labels defined before it), reads the constant its caller has just set:
// the read looks along the chain the SET looked along, past the body's
// own table, which holds the name unset on both sides if at all (a read
// passes that); so it neither fails nor calls.
bool read_set_by_caller(const space *r, const space *header, const bucket *own, const differing &d, const failing &f) {
  if (!f.call_at || r->rank != VARIABLE || r->flags & (ISLOCAL | CONDITIONAL) || !r->shape_pointer) return false;
  auto name = static_cast<const char *>(r->shape_pointer);
  for (const space *q = header + 1; q < r; ++q)
    if ((q->rank < 0 || q->flags & CONDITIONAL) && !defines_label(*q)) return false;
  if (names_differing(d, name, true)) return false;
  const bucket *e = own ? checkhash(const_cast<bucket *>(own), name) : nullptr;
  if (e && e->value && e->value->flags != 0) return false;
  const space *address = set_before_call(f.call_at, f.caller, name);
  if (!address) return false;
  u16 written = lookup_tag(*address), read = lookup_tag(*r);
  return (written == read && written != TAG_SLIL) || (chained(written) && (chained(read) || read == TAG_SLIL));
}

settling settles_own(const space *header, const bucket *own, differing &d, int level, failing *f = nullptr,
                     const tables_over *under = nullptr, const space *owner = nullptr) {
  // Fresh contexts pushed over it, where nothing binds a name the text
  // binds in this table, and the tables of bodies called at once that it
  // keeps innermost after their calls: a lookup along the chain meets them
  // first.
  tables_over over = under ? *under : tables_over{{}, 0};
  const int base = over.n;
  const space *home = owner ? owner : header;
  int &contexts = over.n;
  numbers_set numbers{{}, 0};
  const space *fails = fails_at_once(header);
  for (const space *r = header + 1; !isend(*r); ++r) {
    // Its call ends here, as if at its end: its caller goes on.
    if (r == fails) {
      if (level == 0 && f && contexts == 0) f->ends_bare = true;
      return GOES_ON;
    }
    if (r->flags & CONDITIONAL) return UNSEEN;
    if (r->rank >= 0 || r->rank == ADDRESS) continue;
    if (r->rank == FUNCTION) {
      auto *body = static_cast<const space *>(r->data_pointer);
      const space &next = r[1];
      bool called_here = next.rank == OPERATOR && opcode_of(next) == OP_EXECUTE && !(next.flags & CONDITIONAL) &&
                         !(r->flags & ISOPERATOR);
      if (called_here && body && r->elements >= 2 && level == 0 && contexts < 8 && definition_of(body).own &&
          call_of(body, nullptr, nullptr).table == definition_of(body).own) {
        // Its failure ends its own call only; what it leaves is its table,
        // over this one. One that may see what differs settles it, or not,
        // as its records do from under its table.
        tables_over with = over;
        with.body[with.n++] = body;
        if (!blind_to(body, d)) {
          settling s = settles_own(body, own, d, level + 1, f, &with, header);
          if (s != GOES_ON) return s;
          numbers.n = 0;
        }
        over = with;
        ++r;  // the EXECUTE
        continue;
      }
      // Pushed, not run: the value of a text that is part of this one.
      if (!called_here && !(r->flags & ISOPERATOR)) continue;
      if (!called_here || !body || r->elements < 2 || level >= MAXLEVEL || definition_of(body).own ||
          call_of(body, nullptr, nullptr).table != own)
        return UNSEEN;
      // Its table is this one: what compiling binds there is the text's
      // around it.
      settling s = settles_own(body, own, d, level + 1, f, nullptr, home);
      if (s != GOES_ON) return s;
      numbers.n = 0;
      ++r;  // the EXECUTE
      continue;
    }
    if (r->rank == OPERATOR && never_fails(opcode_of(*r))) continue;
    if (checks_constant(r, header)) continue;
    if (r->rank == LABEL && !under && position_alike(*r, header, d)) continue;
    if (reads_constant_just_set(r, header, own, over.n == 0)) continue;
    if (r->rank == VARIABLE && own_number(*r, header, own, d, numbers)) continue;
    if (level == 0 && f && read_set_by_caller(r, header, own, d, *f)) continue;
    if (f && f->may_fail && level == 0 && fails_unseeing(*r)) {
      f->failed = true;
      continue;
    }
    if (r->rank != OPERATOR) return UNSEEN;
    u16 op = opcode_of(*r);
    // The body's end: what follows its call goes on.
    if (op == OP_FUNCTIONEND) {
      if (level == 0 && f && contexts == 0) f->ends_bare = true;
      return GOES_ON;
    }
    if (op == OP_NOOP && label_definition(*r)) {
      if (const space *jump = level == 0 ? counting_loop(r, header, own, d, numbers) : nullptr) r = jump;
      continue;
    }
    // A body called at once pushes its contexts over this table too; they
    // go with its call.
    if (op == OP_CONTEXT) {
      u16 which = instruction_of(*r).operand;
      if ((which == MARK_LARGE || which == MARK_SMALL) && contexts < 8) over.body[contexts++] = nullptr;
      else if (which == MARK_PREVIOUS && contexts > base) --contexts;
      // Never below the level the call started with: nothing to undo.
      else if (which == MARK_PREVIOUS) continue;
      else return UNSEEN;
      continue;
    }
    if (op == OP_WIPE) {
      if (contexts == 0) return SETTLES;
      continue;
    }
    // A label defined between pushes nothing.
    const space *at = before_labels(r, header);
    const space &address = *at;
    bool addressed = at > header && address.rank == ADDRESS && !(address.flags & CONDITIONAL);
    // What a SET binds: a constant, a scalar function of constants, a
    // read of a constant just set, an address or a function this text
    // holds, or a label's position, alike after LOAD.
    const space *value = before_labels(at, header);
    bool valued = addressed && value > header && !(value->flags & CONDITIONAL) &&
                  (value->rank >= 0 || value->rank == ADDRESS ||
                   (value->rank == FUNCTION && !(value->flags & ISOPERATOR)) || constant_result(value, header) ||
                   reads_constant_just_set(value, header, own, over.n == 0) ||
                   (value->rank == LABEL && !under && position_alike(*value, header, d)));
    if (constant_result(r, header)) continue;
    // A text of the constant before it, run here and now, its SET looking
    // along the chain as the same SET among the records would.
    if (op == OP_EXECUTE && at > header && address.rank >= 0 && !(address.flags & CONDITIONAL)) {
      settling s = text_settles(address, home, own, d, over);
      if (s != GOES_ON) return s;
      numbers.n = 0;
      continue;
    }
    if (!(op == OP_SET ? valued : op == OP_FORGET && addressed)) {
      if (f && f->may_fail && level == 0 && fails_unseeing(*r)) {
        f->failed = true;
        continue;
      }
      return UNSEEN;
    }
    if (address.flags & ISLOCAL) continue;
    auto name = static_cast<const char *>(address.shape_pointer);
    settling s = address_settles(name, lookup_tag(address), address.operand, op == OP_SET, home, own, d, over);
    if (s != GOES_ON) return s;
    if (name) {
      if (op == OP_SET && address.operand == TAG_SLIL && number_constant(*value)) numbers.add(name);
      else numbers.drop(name);
    }
  }
  return GOES_ON;
}

// A table the text makes again: where its own table holds what compiling
// its text leaves there, or where the first records of every run settle
// it alike after LOAD as before, before anything can read it, fail or jump
// (constants, addresses, label positions, and SET, FORGET, DISCARD and
// WIPE of what they push, in the body or in one it calls at once that
// pushes no table): a WIPE empties it, a SET of a .name that both bind
// sets both alike, a FORGET of one forgets both.
bool own_as_compiled(const space *header, const bucket *own, failing *f = nullptr) {
  if (!own) return true;
  differing d{{}, 0, false, {}};
  auto add = [&](const char *name, bool read_alike) {
    if (d.n == 16) {
      d.many = true;
      return;
    }
    d.read_alike[d.n] = read_alike;
    d.name[d.n++] = name;
  };
  // A name its compile binds that a run forgot differs too: unbound now,
  // bound after LOAD (unset, but for a label's position).
  for (const space *r = header + 1; !isend(*r); ++r) {
    auto name = static_cast<const char *>(r->shape_pointer);
    if (!compile_binds(*r) || checkhash(const_cast<bucket *>(own), name) || (d.n && names_differing(d, name))) continue;
    add(name, r->rank != OPERATOR && !binds_set(header, name));
  }
  each_binding(own, [&](const bucket *e) {
    if (as_compiled(header, e)) return;
    bool set = e->value && e->value->flags != 0;
    add(e->name, !set && !binds_set(header, e->name));
  });
  if (!d.many && d.n == 0) return true;
  settling s = settles_own(header, own, d, 0, f);
  // Records that end with nothing read, nothing failed and its table
  // innermost, which the caller then empties: alike on both sides.
  if (s == GOES_ON && f && f->call_at && wiped_after(f->call_at) && f->ends_bare && !f->failed) return true;
  // A body run only as its maker runs it, whose records end without a
  // look at the table, leaves it as stale as a failed call does.
  if (s == GOES_ON && f && f->may_fail) f->failed = true;
  return s == SETTLES || (s == GOES_ON && f && f->may_fail);
}

// Whether a table of the chain that the text does not make again holds
// any binding: a text the run executes is compiled and looked up along
// that chain, by names no record shows.
bool foreign_bindings(const scope_rec *chain, const own_tables *path, const judgement &j) {
  return each_chain_table(chain, [&](bucket *table) {
    if (may_reach(table, chain, path, j)) return false;
    bool any = false;
    each_binding(table, [&](const bucket *) { any = true; });
    return any;
  });
}

// The table a key (AT, GET, DO, FORGET) reaches along the run's chain: the
// first that binds it, else the innermost one, where it is bound.
const bucket *key_table(const char *key, const scope_rec *chain) {
  const bucket *where = nullptr;
  each_chain_table(chain, [&](bucket *table) {
    if (!checkhash(table, key)) return false;
    where = table;
    return true;
  });
  return where ? where : innermost_table(chain);
}

// What a key (AT, GET, DO, FORGET) reaches along the run's chain: the
// first binding of any kind, else the innermost table, where it is bound.
bool key_reaches_back(const char *key, const scope_rec *chain, const own_tables *path, const judgement &j) {
  const bucket *where = nullptr;
  each_chain_table(chain, [&](bucket *table) {
    if (!checkhash(table, key)) return false;
    where = table;
    return true;
  });
  return may_reach(where ? where : innermost_table(chain), chain, path, j);
}

struct body_judge {
  definition_chain defined;
  const own_tables *path;
  judgement &j;
  // Its body runs only where its maker's text runs it at once: no caller
  // after LOAD finds its own table innermost.
  bool at_once;
  const space *header;
  // The fresh contexts its records have pushed so far and not popped.
  int contexts = 0;
  // A $ write in one of them reached, past a nearer binding, one in a table
  // the text does not make again (a `contained` write, below).
  mutable bool wrote_hidden = false;
  // A record before may have called a function: one OPERATOR marks, bound
  // later, leaves its own table innermost, whose chain need not hold this
  // body's table; a .name record then looks its name up along the chains.
  bool may_have_called = false;
  // The call of the caller that runs it at once by EXECUTE (run_chain).
  const space *call_at = nullptr;
};

// Whether some table but the global one binds the name, along the chains.
bool bound_outside_global(const body_judge &b, const scope_rec *chain, const char *name) {
  auto binds = [&](bucket *table) {
    if (table == b.j.global) return false;
    const bucket *e = checkhash(table, name);
    return e && e->value && (e->value->flags != 0 || table != b.defined.own);
  };
  return each_chain_table(chain, binds) || each_chain_table(b.defined.level, binds);
}

// Whether the SET after address r is followed by a WIPE of the table the
// body's call pushed, innermost while it has pushed no context and called
// nothing: what the write bound anew there goes before anything looks.
// Labels defined between run nothing, and FORGETs of other names look at
// nothing the write bound. Where the body ends there instead, the WIPE may
// be its caller's, right after running it at once: the caller keeps that
// table innermost.
bool wiped_at_once(const space *r, const body_judge &b, const scope_rec *chain, u16 tag) {
  const char *written = static_cast<const char *>(r->shape_pointer);
  const space *after = r + 2;
  for (;;) {
    if (defines_label(*after))
      ++after;
    else if (written && forgets_other(after, written))
      after += 2;
    else
      break;
  }
  bool wiped = wipes(*after) || (after == b.header + b.header->elements && b.call_at && wiped_after(b.call_at));
  return (tag == TAG_SAIL || tag == TAG_SLIL) && wiped && b.contexts == 0 && !b.may_have_called &&
         innermost_table(chain);
}

// Whether each binding of the name that a lookup along the chains may end
// at (a set one for a read, any for a write) lies where a lookup may end.
// `reached` gets the binding a lookup ends at now (as reached_binding finds
// it: the first set one for a read, the first of any kind for a write, an
// unset one of the definition's own table counting for neither).
bool every_binding_reads_back(const body_judge &b, const scope_rec *chain, const char *name, bool reading,
                              const bucket *held, const space **reached, bool definition_too, bool contained,
                              bool *takes_hidden) {
  bool ok = true;
  bool hidden = false;
  // A label's lookup ends at the binding it holds while that is live.
  const bucket *first = held;
  *reached = nullptr;
  // The definition's chain mostly holds the run's tables again (a call from
  // top level pushes the function's own one): each is looked at once.
  const bucket *seen[16];
  u32 nseen = 0;
  bool defining = false;
  const bucket *definition_binding = nullptr;
  auto check = [&](const scope_rec *from, const bucket *own) {
    each_chain_table(from, [&](bucket *table) {
      if (defining) {
        for (u32 k = 0; k < nseen; ++k)
          if (seen[k] == table) return false;
      } else if (nseen < 16) {
        seen[nseen++] = table;
      }
      const bucket *e = checkhash(table, name);
      // Past a binding only the saved code may forget: judged at the end,
      // by whether it does.
      const bucket *after = first && b.at_once && !b.may_have_called && first == b.defined.own ? first : nullptr;
      bool past_definition = !after && definition_binding;
      if (past_definition) after = definition_binding;
      if (!e || !e->value) {
        // A table the text makes again gains a binding after LOAD as it
        // does now, a label too (a position in what is compiled then); no
        // write or text binds a label in a table the text does not make.
        if (!may_reach(table, chain, b.path, b.j) && name[0] != '%')
          ok = passes_absent({name, table, after, false, nullptr, false, past_definition});
        return !ok;
      }
      if (e->value->flags == 0 && (reading || table == own)) {
        // Passed, unset: once a write sets it there a read ends there (past
        // a nearer binding once that is forgotten). In a table the text does
        // not make again, only where nothing writes there (judgement_end).
        if (reading && !may_reach_name(table, name, chain, b.path, b.j)) ok = passes_unset(table);
        return !ok;
      }
      if (!*reached) *reached = e->value;
      if (!first) {
        first = table;
        ok = may_reach_name(table, name, chain, b.path, b.j);
        // A contained write that finds a binding only the definition's
        // chain holds sets it where no read reaches (a read that may is
        // refused itself), and after LOAD binds the name in the context
        // that goes. In a table the context form binds again, that form
        // decides.
        if (!ok && contained && !reading && defining && table != b.j.outside) {
          ok = passes_absent({name, table, nullptr, true, nullptr, true});
          hidden = *takes_hidden = ok;
        }
      } else if (!may_reach_name(table, name, chain, b.path, b.j)) {
        // Reached once the nearer ones are gone: the saved code may forget
        // them, and so may a FORGET or WIPE after LOAD, of the global table
        // or of one a call leaves innermost. A contained write then sets a
        // binding no read reaches (a read that may reach it is refused
        // itself, and so is another text that makes its table again),
        // where after LOAD it binds the name in a context that goes before
        // anything else looks: alike, unless a binding past it takes the
        // write after LOAD.
        ok = (after && passes_absent({name, table, after, true, nullptr, false, past_definition})) ||
             (contained && !reading && passes_absent({name, table, nullptr, true, nullptr, true}));
        hidden = hidden || (ok && !after);
      } else if (hidden) {
        ok = false;
      }
      // A binding on the definition's chain alone, which the text makes
      // again: no FORGET but the saved code's takes it, unless a call
      // leaves its table innermost (judgement_end).
      if (ok && !hidden && defining && !definition_binding && may_reach_name(table, name, chain, b.path, b.j))
        definition_binding = table;
      return !ok;
    });
  };
  check(chain, nullptr);
  defining = true;
  if (ok && definition_too) check(b.defined.level, b.defined.own);
  if (ok && hidden) b.wrote_hidden = true;
  return ok;
}

// Whether record r ends a SET of the name to a constant that leaves it
// bound on the run's chain, so that a lookup along that chain in the form
// `looked` ends there or before it: of the plain name (the global table
// binds it), by its records or by a text of them run here, or a text's
// `$` or `_` SET where the lookup is one of those. A text is compiled on
// the run's chain, which its SET then binds (anew if need be).
bool sets_on_run_chain(const space *r, const char *name, u16 looked) {
  if (r->rank != OPERATOR || r->flags & CONDITIONAL) return false;
  if (opcode_of(*r) == OP_SET) {
    const space *address = constant_set_address(r, name);
    return address && lookup_tag(*address) == TAG_SGIG;
  }
  u16 tag;
  return text_set_here(r, name, &tag) && (tag == TAG_SGIG || (chained(tag) && chained(looked)));
}

bool runs_nothing(const space &r);

// Whether an address record's lookup ends on the run's chain, where the
// global table lies last. After a SET of the plain name to a constant
// (sets_on_run_chain) that table binds it. After a read of the name in
// the address's form, the address runs only where the read found a set
// binding, and takes the first binding at or before it: on the run's
// chain, where no table of the definition's chain past the run's sets
// the name (a judged record may not, as the read's passes say).
bool after_its_read(const space *r, const body_judge &b, const scope_rec *chain, const char *name) {
  if (r->rank != ADDRESS || r->flags & CONDITIONAL) return false;
  // Constants (what a SET through it binds) and addresses of other names
  // may come between: they call nothing and change no binding of its name.
  auto passes = [&](const space *q, bool wipes_too) {
    while (q > b.header && !(q->flags & CONDITIONAL) &&
           (q->rank >= 0 || (wipes_too && wipes(*q)) ||
            (q->rank == ADDRESS && q->shape_pointer && std::strcmp(static_cast<const char *>(q->shape_pointer), name) != 0)))
      --q;
    return q;
  };
  const space *before = passes(r - 1, false);
  const space &read = *before;
  u16 read_tag = lookup_tag(read), tag = lookup_tag(*r);
  if (read.rank != VARIABLE || read.flags & (CONDITIONAL | ISLOCAL) || !read.shape_pointer ||
      std::strcmp(static_cast<const char *>(read.shape_pointer), name) != 0 ||
      (read_tag != tag && !(chained(read_tag) && chained(tag)))) {
    if (sets_on_run_chain(before, name, tag)) return true;
    // A `$` or `_` SET of a constant whose own lookup ended on the run's
    // chain leaves the name bound there.
    const space *address = before > b.header + 1 ? constant_set_address(before, name) : nullptr;
    if (address && chained(lookup_tag(*address)) && chained(tag) && after_its_read(address, b, chain, name))
      return true;
    // A WIPE of a table other than the global one leaves the global table's
    // binding that a plain SET made: the lookup still ends on the run's
    // chain, there or before it. A call before may have left the global
    // table innermost.
    for (const space *q = b.header + 1; q < r; ++q)
      if (q->rank < 0 && q->rank != ADDRESS && !defines_label(*q) &&
          !(q->rank == OPERATOR && (runs_nothing(*q) || wipes(*q) || opcode_of(*q) == OP_SET)))
        return false;
    if (b.contexts == 0 && innermost_table(chain) == b.j.global) return false;
    before = passes(r - 1, true);
    address = before > b.header + 1 ? constant_set_address(before, name) : nullptr;
    return address && lookup_tag(*address) == TAG_SGIG;
  }
  return !each_chain_table(b.defined.level, [&](bucket *table) {
    const bucket *e = checkhash(table, name);
    return e && e->value && e->value->flags != 0 &&
           !each_chain_table(chain, [&](bucket *run) { return run == table; });
  });
}

// A name record, judged by what resolution finds along the run's chain and
// then the definition's: a read its first set binding, a write the first
// of any kind (or where the name is bound anew), a label the binding it
// holds while that is live.
bool name_reads_back(const space *r, const body_judge &b, const scope_rec *chain, const space **reached = nullptr) {
  auto name = static_cast<const char *>(r->shape_pointer);
  u16 tag = lookup_tag(*r);
  bool reading = r->rank != ADDRESS;
  // An address FORGET takes forgets, whatever its name's form, the first
  // binding along the run's chain alone (none: nothing).
  bool forgotten = r->rank == ADDRESS && r[1].rank == OPERATOR && instruction_of(r[1]).op == OP_FORGET;
  if (reached) *reached = nullptr;
  if (!name) return true;
  const space *found = nullptr;
  if (r->rank == LABEL) {
    auto held = static_cast<const space *>(r->data_pointer);
    if (held && binding_live(held)) found = held;
    tag = TAG_SLIL;
  }
  // A plain name's binding is the global table's, after LOAD as before.
  if (tag == TAG_SGIG && !forgotten) {
    if (reached) *reached = reached_binding(b.j.root, {}, TAG_SGIG, name, true);
    return true;
  }
  // Once a FORGET or WIPE (of the text or of any other code) has taken the
  // nearer ones away, a lookup goes on past what it finds now: every
  // binding it could end at must read back.
  const space *first = nullptr;
  // A contained write: a $ name's SET in a fresh context its body pushed,
  // which goes with the body's run (judge_body sees that nothing else runs
  // or looks in it before it goes), or one that a WIPE of the table the
  // body's call pushed takes at once (wiped_at_once).
  bool contained = r->rank == ADDRESS && !(r->flags & CONDITIONAL) && r[1].rank == OPERATOR &&
                   !(r[1].flags & CONDITIONAL) && instruction_of(r[1]).op == OP_SET &&
                   ((tag == TAG_SAIL && b.contexts > 0 && innermost_table(chain) == fresh_context()) ||
                    wiped_at_once(r, b, chain, tag));
  bool takes_hidden = false;
  bool after_plain_set = false;
  if (read_right_after_set(r, b.header, &after_plain_set)) return true;
  if (!every_binding_reads_back(b, chain, name, reading, found ? binding_home(found) : nullptr, &first,
                                !forgotten && !after_plain_set && !after_its_read(r, b, chain, name), contained,
                                &takes_hidden))
    return false;
  if (!found) found = first;
  if (reached) *reached = found;
  if (!found && forgotten) return true;
  if (!found) {
    // Bound anew where the name's first use binds it.
    if (reading || tag == TAG_SAIG) return true;
    return may_reach(innermost_table(chain), chain, b.path, b.j);
  }
  const bucket *home = binding_home(found);
  // SAVE writes no unset binding but those it binds before a text that
  // looks them up (prebound): elsewhere a write that reaches an unset
  // binding of the global table reaches, after LOAD, what lies past it, or
  // binds the name anew, a $ name in the innermost table, a _ name in the
  // global one.
  if (!reading && found->flags == 0 && home == b.j.global)
    return b.j.prebound || (tag == TAG_SAIG && !bound_outside_global(b, chain, name));
  return takes_hidden || may_reach_name(home, name, chain, b.path, b.j);
}

bool body_reads_back(const space *header, run_chain run, const own_tables *outer, judgement &j);

// Whether a body, or one nested in it, may leave an address of a binding
// on the stack, where a FORGET after LOAD may take it.
bool address_left(const space *header, int level = 0) {
  if (level > MAXLEVEL) return true;
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2 &&
        address_left(static_cast<const space *>(r->data_pointer), level + 1))
      return true;
    if (r->rank != ADDRESS) continue;
    const space &next = r[1];
    if (next.rank != OPERATOR || (next.flags & CONDITIONAL) != (r->flags & CONDITIONAL)) return true;
    switch (instruction_of(next).op) {
      case OP_SET:
      case OP_FORGET:
      case OP_JUMP:
      case OP_GET:
      case OP_DISCARD: break;
      default: return true;
    }
  }
  return false;
}

bool runs_function(u16 op);

// Whether a body's table is reached from its own runs alone: it makes no
// function there (no body, no text), calls none and makes no address by a
// key, so that nothing made in one run looks there later.
bool shut_in(const space *header, const scope_rec *chain) {
  definition_chain defined = definition_of(header);
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (r->rank == FUNCTION) return false;
    if (!(r->flags & ISLOCAL) && reads_function(*r, chain, defined)) return false;
    if (r->rank != OPERATOR) continue;
    u16 op = instruction_of(*r).op;
    if (op == OP_EXECUTE && r > header + 1 && r[-1].rank >= 0 && !(r[-1].flags & CONDITIONAL) &&
        runs_plain_word(r[-1], chain, defined))
      continue;
    if (runs_function(op) || op == OP_AT || op == OP_DO || op == OP_LOAD || op == OP_READ) return false;
  }
  return true;
}

// Whether a body record is called for sure by the EXECUTE after it.
bool executed_at_once(const space &fn, const space &next) {
  return !(fn.flags & CONDITIONAL) && next.rank == OPERATOR && !(next.flags & CONDITIONAL) &&
         opcode_of(next) == OP_EXECUTE && how_run(fn, next) == RUN_CALLED;
}

// A body nested in the one being judged, run as the record after it says
// (how_run), judged along the chain it gets there.
bool nested_reads_back(const space *fn, const space &next, run_chain &run, const own_tables *path, judgement &j,
                       const space *caller) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  j.stale_left = false;
  if (!header || fn->elements < 2) return true;
  if (!rereadable_body_constants(fn, j.level + 1, j.seen)) return false;
  run_by how = how_run(*fn, next);
  run_chain inner{run.scope, nullptr, nullptr, false, false, false};
  bool rebuilt =
      definition_of(header).own || rebuilt_table(call_of(header, run.scope, nullptr).table, run.scope, path, j);
  if (how == RUN_CALLED) {
    inner.scope = call_chain(run, header, true, rebuilt, j);
  } else if (how != RUN_HERE) {
    run_chain apart = run;
    inner.scope = call_chain(apart, header, false, rebuilt, j);
    if (apart.lost) return false;
  }
  if (run.lost) return false;
  inner.start = inner.scope;
  inner.at_once = how != RUN_LATER && !address_left(header);
  // A call by EXECUTE leaves the body's table innermost for the records
  // after it; EACH and MASK run it apart.
  bool executed = executed_at_once(*fn, next) && !(fn->flags & ISOPERATOR);
  inner.fail_first = inner.at_once && (executed || how == RUN_APPLIED) && shut_in(header, inner.scope);
  if (executed) {
    inner.caller = caller;
    inner.call_at = fn;
  }
  ++j.level;
  bool ok = body_reads_back(header, inner, path, j);
  bool stale = executed && j.stale_left;
  if (ok && how == RUN_LATER) {
    // A value that the run leaves or binds may be called from anywhere
    // later: as from top level too.
    run_chain top{j.root, nullptr, nullptr, false, false, false};
    top.scope = call_chain(top, header, true, rebuilt, j);
    top.start = top.scope;
    top.callee = nullptr;
    ok = !top.lost && body_reads_back(header, top, path, j);
  }
  --j.level;
  j.stale_left = stale;
  return ok;
}

// Whether a body, or one it holds or calls by name, may write, forget or
// wipe along the chain of its caller: by a name looked up along the chain,
// a key, a text, or a function value the text does not show.
struct writer_verdict {
  const space *header;
  bool done, writes;
  bool same(const space *k) const { return header == k; }
  u64 hash() const { return mix(7, header); }
};
interned<writer_verdict> writers;

bool runs_function(u16 op);
instruction instruction_of(const space &r);

bool writes_along(const space *header, int level = 0);

// Whether record r of the body at `header` may write, forget or wipe along
// the chain it runs on.
bool record_writes_along(const space *r, const space *header, int level) {
  const space &next = r[1];
  switch (r->rank) {
    case ADDRESS:
      return !(r->flags & ISLOCAL) && lookup_tag(*r) != TAG_SGIG && next.rank == OPERATOR &&
             (instruction_of(next).op == OP_SET || instruction_of(next).op == OP_FORGET);
    case VARIABLE:
      if (r->data_pointer && r->shape_pointer) {
        auto name = static_cast<const char *>(r->shape_pointer);
        const space *v = memory ? checkhash(memory, name) ? checkhash(memory, name)->value : nullptr : nullptr;
        if (v && v->rank == FUNCTION && v->data_pointer && v->elements >= 2)
          return writes_along(static_cast<const space *>(v->data_pointer), level + 1);
      }
      return false;
    case FUNCTION:
      return r->data_pointer && r->elements >= 2 && writes_along(static_cast<const space *>(r->data_pointer), level + 1);
    case OPERATOR: {
      u16 op = instruction_of(*r).op;
      const space &before = r[-1];
      return op == OP_WIPE || op == OP_AT || op == OP_LOAD || op == OP_READ || (op == OP_FORGET && before.rank >= 0) ||
             (runs_function(op) && (r == header + 1 || (before.rank != FUNCTION && before.rank != VARIABLE)));
    }
    default:
      return false;
  }
}

bool writes_along(const space *header, int level) {
  if (level > MAXLEVEL) return true;
  u64 h = mix(7, header);
  if (writer_verdict *w = writers.find(header, h)) return w->done && w->writes;  // a call of itself adds nothing
  auto *w = static_cast<writer_verdict *>(room_for(sizeof(writer_verdict)));
  if (!w || !(*w = writer_verdict{header, false, false}, writers.add(w, h))) return true;
  bool writes = false;
  for (const space *r = header + 1; !isend(*r) && !writes; ++r) writes = record_writes_along(r, header, level);
  w = writers.find(header, h);
  if (w) *w = writer_verdict{header, true, writes};
  return writes;
}

// Whether a label record of a body, or of one nested in it, uses a label
// that `table` binds set: once a WIPE takes the body's own binding of it,
// the record looks the label up again along the chain its run is on, past
// the tables its text makes. A maker written in a table's place binds no
// label of that table (its position is one in another body).
bool uses_label_of(const space *header, const bucket *table, int level) {
  if (level > MAXLEVEL) return true;
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (r->rank == LABEL && r->shape_pointer) {
      const bucket *e = checkhash(const_cast<bucket *>(table), static_cast<const char *>(r->shape_pointer));
      if (e && e->value && e->value->flags != 0) return true;
    }
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2 &&
        uses_label_of(static_cast<const space *>(r->data_pointer), table, level + 1))
      return true;
  }
  return false;
}

// A call of a function a name is bound to (a global one, or one the text
// makes again): the caller keeps its table innermost. What the function's
// own text does is judged where it is bound.
void call_of_bound(const space *header, run_chain &run, const body_judge &b) {
  // Its records are judged where it is written, not along this chain: a
  // label they look up again may find the one this text's table held.
  if (b.j.context && uses_label_of(header, b.j.context, 0) &&
      each_chain_table(run.scope, [&](bucket *table) { return table == b.j.context; }))
    run.lost = true;
  // Bound where the judgement found it, the function is written too, in a
  // form whose calls push what its calls push now.
  call_chain(run, header, true, true, b.j);
  if (writes_along(header)) note_chain_change(run.scope);
}

bool function_body(const space *v) { return v && v->rank == FUNCTION && v->data_pointer && v->elements >= 2; }

void named_call(const space *r, const space *v, const space &next, run_chain &run, const body_judge &b) {
  if (r->rank != VARIABLE || !function_body(v)) return;
  auto *header = static_cast<const space *>(v->data_pointer);
  bool called = header->flags & ISOPERATOR || (next.rank == OPERATOR && instruction_of(next).op == OP_EXECUTE);
  if (called) call_of_bound(header, run, b);
}

// Whether a plain name's address is read by GET and what it reads called
// at once by EXECUTE: the global binding, after LOAD as before.
bool got_and_called(const space *r) {
  auto unconditional = [](const space &q, u16 op) {
    return q.rank == OPERATOR && !(q.flags & CONDITIONAL) && instruction_of(q).op == op;
  };
  return r->rank == ADDRESS && !(r->flags & (ISLOCAL | CONDITIONAL)) && lookup_tag(*r) == TAG_SGIG &&
         unconditional(r[1], OP_GET) && unconditional(r[2], OP_EXECUTE);
}

// A body judged along the chain its run starts with, inside the bodies
// around it: remembered, so that each body costs its records once for each
// chain it can be called with.
struct verdict {
  const space *header;
  const scope_rec *scope;
  const own_tables *outer;
  const bucket *context;
  int level;
  bool prebound;
  bool fail_first;
  const space *call_at;
  bool ok;
  bool stale_left;
  // The tables its judgement passed (the newest first, up to the one
  // before them): passed again where the verdict serves again.
  const passed_table *passed_from, *passed_to;
  const absent_pass *absent_from, *absent_to;
  bool same(const verdict &k) const {
    return header == k.header && scope == k.scope && outer == k.outer && context == k.context &&
           level == k.level && prebound == k.prebound && fail_first == k.fail_first &&
           call_at == k.call_at;
  }
  u64 hash() const {
    return mix(mix(mix(mix(mix(u64(level) * 4 + prebound * 2 + fail_first, header), scope), outer), context), call_at);
  }
};
interned<verdict> verdicts;

bool judge_body(const space *header, run_chain run, const own_tables *outer, judgement &j);

bool body_reads_back(const space *header, run_chain run, const own_tables *outer, judgement &j) {
  verdict key{header,  run.scope, outer,   j.context, j.level, j.prebound, run.fail_first,
              run.call_at, false, false, nullptr, nullptr, nullptr, nullptr};
  u64 h = key.hash();
  if (const verdict *v = verdicts.find(key, h)) {
    for (const passed_table *p = v->passed_from; p != v->passed_to; p = p->next) passes_unset(p->table);
    for (const absent_pass *p = v->absent_from; p != v->absent_to; p = p->next) passes_absent(*p);
    j.stale_left = v->stale_left;
    return v->ok;
  }
  key.passed_to = passed;
  key.absent_to = absent;
  key.ok = judge_body(header, run, outer, j) && !out_of_room;
  key.stale_left = key.ok && j.stale_left;
  key.passed_from = passed;
  key.absent_from = absent;
  if (auto *v = static_cast<verdict *>(room_for(sizeof(verdict)))) {
    *v = key;
    verdicts.add(v, h);
  }
  return key.ok;
}

// The table a write or FORGET of a name record acts on: its first binding
// of any kind, else where the name is bound anew.
const bucket *written_table(const space *r, const body_judge &b, const scope_rec *chain) {
  auto name = static_cast<const char *>(r->shape_pointer);
  u16 tag = lookup_tag(*r);
  if (!name || tag == TAG_SGIG) return nullptr;
  if (const space *found = reached_binding(chain, b.defined, tag, name, false)) return binding_home(found);
  return tag == TAG_SAIG ? nullptr : innermost_table(chain);
}

// A write or FORGET of a name record changes the table it acts on now, and
// once nearer bindings are forgotten, any other along the chains that binds
// the name.
// A SET of a constant equal to what the binding it reaches holds changes
// nothing there (a maker's first run set it as every run sets it).
bool same_constant(const space &value, const space *binding) {
  if (value.rank != 0 || value.flags & CONDITIONAL || !value.data_pointer || !binding || binding->rank != 0 ||
      binding->flags & CONDITIONAL || !binding->data_pointer)
    return false;
  const element &a = items(value)[0], &c = items(*binding)[0];
  if (a.kind != c.kind || a.representation != c.representation || a.attributes != c.attributes) return false;
  switch (a.kind) {
    case INTEGER: return a.i == c.i;
    case REAL: return a.r == c.r;
    case ASCII: return a.a == c.a;
    default: return false;
  }
}

// A write's change to a table past the binding it reaches, which it makes
// only once that binding is gone: where that binding lies in a table only
// the saved code may forget in (`after`, as for a read's pass), judged at
// the end, by whether that code does.
struct change_past {
  const bucket *table;
  const bucket *after;
  bool forgets;
  change_past *next;
};
change_past *changes_past = nullptr;

void note_written_along(const space *r, const body_judge &b, const scope_rec *chain) {
  auto name = static_cast<const char *>(r->shape_pointer);
  const bucket *now = written_table(r, b, chain);
  bool setting = r[1].rank == OPERATOR && instruction_of(r[1]).op == OP_SET;
  const space *binding = name && now ? checkhash(const_cast<bucket *>(now), name) ?
                                        checkhash(const_cast<bucket *>(now), name)->value : nullptr : nullptr;
  if (!(setting && same_constant(r[-1], binding))) note_change(now, !setting);
  if (setting && !binding) may_bind(name, now);
  if (!name || lookup_tag(*r) == TAG_SGIG) return;
  const bucket *anew = lookup_tag(*r) == TAG_SAIG ? nullptr : innermost_table(chain);
  // Once the binding it reaches is forgotten (by the saved code or after
  // LOAD), the write binds the name anew in the innermost table.
  if (setting && now && anew && anew != now) {
    note_change(anew);
    may_bind(name, anew);
  }
  const bucket *after = b.at_once && !b.may_have_called && now && now == b.defined.own ? now : nullptr;
  auto visit = [&](bucket *table) {
    if (table != now && checkhash(table, name) &&
        !(after && pushed(changes_past, change_past{table, after, !setting, changes_past})))
      note_change(table, !setting);
    return false;
  };
  each_chain_table(chain, visit);
  each_chain_table(b.defined.level, visit);
}

bool runs_function(u16 op) {
  switch (op) {
    case OP_EXECUTE:
    case OP_YIELDTO:
    case OP_DO:
    case OP_EACH:
    case OP_MASK:
    case OP_LOOP:
    case OP_DIP:
    case OP_RESULT:
    case OP_REEVALUATE: return true;
    default: return false;
  }
}

// What may stand after a contained write while its context lasts: what
// neither runs other code nor looks in the context (constants, labels
// read, names written, stack words, scalar functions). An address of the
// name the write bound is set or forgotten there, not left.
bool quiet_in_context(const space *r, const char *written) {
  if (r->rank >= 0 || r->rank == LABEL) return true;
  // A read may find a function OPERATOR marks, bound later too: its call
  // looks along the chain, in the context.
  if (r->rank == VARIABLE) return r->flags & ISLOCAL;
  const space &next = r[1];
  if (r->rank == ADDRESS) {
    auto name = static_cast<const char *>(r->shape_pointer);
    if (!name || std::strcmp(name, written) != 0) return true;
    return next.rank == OPERATOR && (next.flags & CONDITIONAL) == (r->flags & CONDITIONAL) &&
           (instruction_of(next).op == OP_SET || instruction_of(next).op == OP_FORGET);
  }
  if (r->rank != OPERATOR) return false;
  u16 op = instruction_of(*r).op;
  if (plain_instruction(op)) return true;
  switch (op) {
    case OP_FORGET: return r[-1].rank == ADDRESS;
    case OP_NOOP: return label_definition(*r);
    default: return false;
  }
}

// Whether a body's own table may bind the name otherwise after LOAD than
// now: one its compile binds that a run forgot, or a binding other than
// what compiling left.
bool differs_from_compiled(const space *header, const bucket *own, const char *name) {
  const bucket *e = checkhash(const_cast<bucket *>(own), name);
  return e ? !as_compiled(header, e) : binds_compiled(header, name);
}

// Whether an OPERATOR record neither runs other code nor looks a name up:
// a plain instruction, the body's end, a label's definition.
bool runs_nothing(const space &r) {
  u16 op = instruction_of(r).op;
  return plain_instruction(op) || op == OP_FUNCTIONEND || (op == OP_NOOP && label_definition(r));
}

// What may run while the table a failed call of `callee` may have left
// stale lies innermost: constants, names that table binds alike on both
// sides (the plain ones are the global table's) read for no function,
// bodies pushed, stack words and scalar functions, label positions.
bool blind_past(const space &r, const body_judge &b, const scope_rec *chain, const space *callee) {
  if (r.rank >= 0 || r.flags & ISLOCAL) return true;
  if (r.rank == VARIABLE || r.rank == ADDRESS || r.rank == LABEL) {
    auto name = static_cast<const char *>(r.shape_pointer);
    if (!name) return false;
    bool plain = r.rank != LABEL && lookup_tag(r) == TAG_SGIG;
    if (!plain && differs_from_compiled(callee, definition_of(callee).own, name)) return false;
    // A read calls what it finds a function: one bound later too, unless
    // the body runs only as its maker runs it.
    if (r.rank == VARIABLE && !plain && !b.at_once) return false;
    return r.rank != VARIABLE || !reads_function(r, chain, b.defined);
  }
  return r.rank == OPERATOR && runs_nothing(r);
}

// Whether record r may call a function: a read may find one (bound later
// too, and marked by OPERATOR), and an instruction that looks a name up or
// runs code may.
bool may_call(const space &r, const space *header) {
  if (r.rank == VARIABLE) return !reads_constant_just_set(&r, header);
  if (r.rank == FUNCTION) return (r.flags & ISOPERATOR) != 0;
  return r.rank == OPERATOR && !runs_nothing(r);
}

bool judge_body(const space *header, run_chain run, const own_tables *outer, judgement &j) {
  definition_chain defined = definition_of(header);
  failing fails{run.scope, defined, false, run.fail_first, false, run.caller, run.call_at};
  if (!own_as_compiled(header, defined.own, &fails)) return false;
  const own_tables *path = path_of(defined.own, outer);
  if (!path) return false;
  body_judge b{defined, path, j, run.at_once, header};
  b.call_at = run.call_at;
  // The SET of a contained write, until its context goes (or, where it
  // pushed none, the WIPE of the table the call pushed).
  const space *contained = nullptr;
  // Past the call of a body that may have failed before settling its
  // table, left innermost (stale), up to the next call (its EXECUTE is
  // `called`): nothing may look along the chain there.
  bool stale = false;
  const space *called = nullptr;
  const space *callee = nullptr;
  // The EXECUTE of a function got through its address, judged as its call.
  const space *got_call = nullptr;
  const space *fails_at = fails_at_once(header);
  for (const space *r = header + 1; !isend(*r); ++r) {
    const space &next = r[1];
    if (r == fails_at) break;
    if (r > header + 1 && may_call(r[-1], header)) b.may_have_called = true;
    // A WIPE empties the stale table, alike on both sides.
    if (stale && wipes(*r)) stale = false;
    if (stale && r != called && r->rank != FUNCTION && !blind_past(*r, b, run.scope, callee)) return false;
    if (contained && r > contained) {
      // The body's end takes the context too: its caller goes on in the
      // level the call pushed.
      if (r->rank == OPERATOR && !(r->flags & CONDITIONAL) &&
          ((instruction_of(*r).op == OP_CONTEXT && instruction_of(*r).operand == MARK_PREVIOUS) ||
           instruction_of(*r).op == OP_FUNCTIONEND || (b.contexts == 0 && instruction_of(*r).op == OP_WIPE))) {
        contained = nullptr;
        b.wrote_hidden = false;
      } else if (!quiet_in_context(r, static_cast<const char *>(contained[-1].shape_pointer))) {
        return false;
      }
    }
    // Past such a call the innermost table is the unseen callee's: a lookup
    // along the chain may find or bind the name there.
    if (run.unseen && (record_writes_along(r, header, 0) || (r->rank == VARIABLE && lookup_tag(*r) != TAG_SGIG)))
      unseen_table_written = true;
    switch (r->rank) {
      case VARIABLE:
      case LABEL: {
        const space *reached = nullptr;
        if (!name_reads_back(r, b, run.scope, &reached)) return false;
        if (contained && reached && reached->rank == FUNCTION) return false;
        named_call(r, reached, next, run, b);
        break;
      }
      case ADDRESS: {
        if (r->flags & ISLOCAL) break;
        const space *reached = nullptr;
        if (!name_reads_back(r, b, run.scope, &reached)) return false;
        if (got_and_called(r) && function_body(reached)) {
          call_of_bound(static_cast<const space *>(reached->data_pointer), run, b);
          got_call = r + 2;
        }
        if (b.wrote_hidden && !contained) contained = r + 1;
        if (next.rank == OPERATOR && (instruction_of(next).op == OP_SET || instruction_of(next).op == OP_FORGET))
          note_written_along(r, b, run.scope);
        break;
      }
      case FUNCTION:
        if (!nested_reads_back(r, next, run, path, j, header)) return false;
        // A call sure to run replaces the table the one before left
        // innermost.
        if (executed_at_once(*r, next)) {
          stale = j.stale_left;
          called = r + 1;
          callee = static_cast<const space *>(r->data_pointer);
        }
        break;
      case OPERATOR: {
        instruction in = instruction_of(*r);
        const space &before = r[-1];
        bool keyed = r != header + 1 && before.rank >= 0;
        // A function value the text does not show (a name's call is judged
        // as a named call). A text that calls nothing may still write or
        // forget along the chain, but leaves no callee's table innermost.
        if (runs_function(in.op) && r != got_call &&
            (r == header + 1 || (before.rank != FUNCTION && before.rank != VARIABLE))) {
          note_chain_change(run.scope);
          if (!(in.op == OP_EXECUTE && keyed && text_calls_nothing(before, run.scope, b.defined))) run.unseen = true;
        }
        switch (in.op) {
          case OP_WIPE:
            note_change(innermost_table(run.scope), true);
            [[fallthrough]];
          case OP_VARIABLES:
          case OP_FUNCTIONS:
            if (!may_reach(innermost_table(run.scope), run.scope, path, j)) return false;
            break;
          case OP_CONTEXT:
            if (!context_change(run, in.operand, j)) return false;
            if (r->flags & CONDITIONAL) b.contexts = 0;  // not known from here on
            else if (in.operand == MARK_LARGE || in.operand == MARK_SMALL) ++b.contexts;
            else if (in.operand == MARK_PREVIOUS && b.contexts > 0) --b.contexts;
            break;
          case OP_AT:
          case OP_GET:
          case OP_DO:
          case OP_FORGET: {
            char *key = nullptr;
            if (keyed)
              key = TOAddr(before, 0);
            else if (in.op == OP_FORGET && r != header + 1 && before.rank == ADDRESS && !(before.flags & ISLOCAL) &&
                     before.shape_pointer)
              key = stringdup(static_cast<const char *>(before.shape_pointer));
            if (!key) {
              // An address it is given (a .name's, one a call left): what
              // it forgets lies along the chain.
              if (in.op == OP_FORGET)
                each_chain_table(run.scope, [](bucket *table) {
                  if (made_again *m = made_entry(table)) m->forgets = true;
                  return false;
                });
              break;
            }
            // AT looks a key without a prefix up in the global table.
            bool global = in.op == OP_AT && !key_along_chain(key);
            if ((in.op == OP_AT || in.op == OP_FORGET) && !global && key[0])
              note_change(key_table(key, run.scope), in.op == OP_FORGET);
            if (in.op == OP_AT && !global && key[0]) may_bind_any(key_table(key, run.scope));
            bool ok = global || !key[0] || key_reaches_back(key, run.scope, path, j);
            dropref(key);
            if (!ok) return false;
            if (in.op == OP_DO && foreign_bindings(run.scope, path, j)) return false;
            break;
          }
          case OP_LOAD:
          case OP_READ:
            // What the file holds runs here: it may write or bind anything.
            note_chain_change(run.scope);
            run.unseen = true;
            break;
          case OP_EXECUTE:
            if (keyed && before.flags & HASASCII && text_may_bind(before)) may_bind_any(innermost_table(run.scope));
            // A text: compiled and run along the chain, by names it holds.
            if (keyed && before.flags & HASASCII && foreign_bindings(run.scope, path, j)) return false;
            if (keyed && before.flags & HASASCII && !may_reach(innermost_table(run.scope), run.scope, path, j))
              return false;
            break;
          default: break;
        }
        break;
      }
      default:
        break;
    }
    if (run.lost) return false;
  }
  j.stale_left = fails.failed;
  return true;
}

// A few names, each once, in the judgement's room.
struct name_list {
  struct entry {
    const char *name;
    u64 h;
    bool same(const char *k) const { return std::strcmp(name, k) == 0; }
    u64 hash() const { return h; }
  };
  interned<entry> names;
  static u64 hash_of(const char *name) { return name_hash(name); }
  bool holds(const char *name) const { return names.find(name, hash_of(name)) != nullptr; }
  // False when it was there. The name is copied: some are words of a
  // text, made on the stack.
  bool add(const char *name) {
    u64 h = hash_of(name);
    if (names.find(name, h)) return false;
    auto *e = static_cast<entry *>(room_for(sizeof(entry)));
    auto *copy = static_cast<char *>(room_for(std::strlen(name) + 1));
    if (!e || !copy) return false;
    std::strcpy(copy, name);
    *e = entry{copy, h};
    return names.add(e, h);
  }
};


bool dollar_record(const space &r);

// The $ names of a text whose compile found them (each of a body without a
// table of its own, as an unfound one makes that table) and that the global
// table does not bind now: bound before the text is read back and
// forgotten after it, so that its compile finds them again. A name that a
// body with a table of its own looks up is left out: bound before the text
// it would be found there, where its compile may have found none.
void found_names(const space *header, name_list &found, name_list &made, int level) {
  if (level > MAXLEVEL) return;
  bool own = definition_of(header).own != nullptr;
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (dollar_record(*r)) {
      auto name = static_cast<const char *>(r->shape_pointer);
      if (own)
        made.add(name);
      else if (!checkhash(memory, name))
        found.add(name);
    }
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2)
      found_names(static_cast<const space *>(r->data_pointer), found, made, level + 1);
  }
}

template <class F>
void each_name(const name_list *list, F &&visit) {
  if (!list) return;
  list->names.each([&](const name_list::entry *e) { visit(e->name); });
}

template <class F>
void unbound_found(const space *header, F &&visit) {
  if (!memory) return;
  name_list found{}, made{};
  found_names(header, found, made, 0);
  found.names.each([&](const name_list::entry *e) {
    if (!made.holds(e->name)) visit(e->name);
  });
  found.names.clear();
  made.names.clear();
}

// What the read-back compile of a body finds as it goes: LOAD reads the
// text at top level (in a context of its own where the text is written in
// one), after the names it looks up with $ and that the global table binds
// have been bound there (prebound_names). A $ name it finds nowhere makes
// the body's own table, as a .name or a label does; where that happens
// decides which tables the body and the bodies in it push. The bodies
// around: each with the position up to which its compile has gone.
struct compiled_around {
  const space *header;
  const space *upto;
  const compiled_around *outer;
};

bool binds_local(const space &r, const char *name) {
  return (r.rank == VARIABLE || r.rank == ADDRESS) && !(r.flags & ISLOCAL) && r.operand == TAG_SLIL &&
         r.shape_pointer && std::strcmp(static_cast<const char *>(r.shape_pointer), name) == 0;
}

bool dollar_record(const space &r) {
  return (r.rank == VARIABLE || r.rank == ADDRESS) && !(r.flags & ISLOCAL) && r.operand == TAG_SAIL &&
         r.shape_pointer;
}

// The level a body's text was compiled in: the one its own table was
// pushed on, or its definition level when it has none.
const scope_rec *compiled_in(const space *header) {
  definition_chain d = definition_of(header);
  return d.own && d.level ? d.level->parent : d.level;
}

// Whether a .name compiled before `at` in the body at `header`, or in the
// bodies around it before it, binds `name`: the read-back compile finds
// it there again, in the same order.
bool compiled_before(const char *name, const space *header, const space *at, const compiled_around *outer) {
  for (const space *r = header + 1; r < at; ++r)
    if (binds_local(*r, name)) return true;
  for (; outer; outer = outer->outer)
    for (const space *r = outer->header + 1; r < outer->upto; ++r)
      if (binds_local(*r, name)) return true;
  return false;
}

// What the read-back compile of a text finds besides the .names in it:
// the global table's names (prebound), and in the context a text written
// in one gets, the names bound there again (reproduced_words).
struct read_back_scope {
  const bucket *global;
  const char *const *words;
  u32 nwords;
  const name_list *bound_for_text;  // bound before it and forgotten after
  // Names the global table binds that are forgotten before the text and
  // bound again after it, so that its compile does not find them; where
  // one more would do, `retry` is set.
  name_list *unbound;
  bool *retry;
};

// Whether a record of the text compiled before `at` names `name` plainly:
// its compile bound the name in the global table, where a later lookup
// finds it. The text is compiled in order, a nested body whole where it
// stands.
bool plainly_named(const char *name, const space *from, const space *to, int level) {
  if (level > MAXLEVEL) return true;
  for (const space *r = from; r < to && !isend(*r); ++r) {
    if ((r->rank == VARIABLE || r->rank == ADDRESS) && !(r->flags & (ISLOCAL | CHAINWORD)) &&
        r->operand == TAG_SGIG && r->shape_pointer && std::strcmp(static_cast<const char *>(r->shape_pointer), name) == 0)
      return true;
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2) {
      auto *inner = static_cast<const space *>(r->data_pointer);
      if (plainly_named(name, inner + 1, inner + inner->elements, level + 1)) return true;
    }
  }
  return false;
}

bool named_before(const char *name, const space *header, const space *at, const compiled_around *outer) {
  if (plainly_named(name, header + 1, at, 0)) return true;
  for (; outer; outer = outer->outer)
    if (plainly_named(name, outer->header + 1, outer->upto, 0)) return true;
  return false;
}

bool found_when_read(const char *name, const space *header, const space *at, const compiled_around *outer,
                     const read_back_scope &scope) {
  if (named_before(name, header, at, outer)) return true;
  if (scope.global && !(scope.unbound && scope.unbound->holds(name)) &&
      checkhash(const_cast<bucket *>(scope.global), name))
    return true;
  for (u32 k = 0; k < scope.nwords; ++k)
    if (std::strcmp(scope.words[k], name) == 0) return true;
  if (scope.bound_for_text && scope.bound_for_text->holds(name)) return true;
  return compiled_before(name, header, at, outer);
}

// The record whose compile makes the body's own table when its text is
// read back, or its END record when none does.
const space *own_made_at(const space *header, const compiled_around *outer, const read_back_scope &scope) {
  const space *r = header + 1;
  for (; !isend(*r); ++r) {
    if (compile_binds(*r)) break;
    if (dollar_record(*r) && !found_when_read(static_cast<const char *>(r->shape_pointer), header, r, outer, scope))
      break;
  }
  return r;
}

bool chain_word(const space &r) { return r.rank == VARIABLE && r.flags & CHAINWORD && r.shape_pointer; }

// A name record looked up along the chain (any but a plain name): what the
// global table binds of it, unset bindings too, decides what it finds.
bool chain_looked_up(const space &r) {
  return (r.rank == VARIABLE || r.rank == ADDRESS) && !(r.flags & ISLOCAL) && r.shape_pointer &&
         (r.operand != TAG_SGIG || r.flags & CHAINWORD);
}

// A value the context a text is written in binds again as it is: a
// constant that carries it whole (no word, no condition, no function).
bool written_constant(const space &v) {
  return v.rank >= 0 && !(v.flags & CONDITIONAL) && !needs_expression(v, 0) && rereadable_(&v, 1, nullptr);
}

// An address of a binding of `table` made by a prefixed name: the maker
// written in that table's place binds the name as a .name, so the same
// address compiled in it reaches that maker's own binding.
bool address_into(const space &v, const bucket *table) {
  if (v.rank != ADDRESS || v.flags & (ISLOCAL | CONDITIONAL) || !v.shape_pointer) return false;
  if (v.operand != TAG_SLIL && v.operand != TAG_SAIL) return false;
  auto *held = static_cast<const space *>(v.data_pointer);
  const bucket *e = checkhash(const_cast<bucket *>(table), static_cast<const char *>(v.shape_pointer));
  return held && binding_live(held) && binding_home(held) == table && e && e->value == held;
}

// The table a text was compiled in outside its bodies' own ones, where it
// is neither the global one nor one of them (a maker's, a context's).
const bucket *outside_table(const space *header, const scope_rec *root) {
  const scope_rec *s = compiled_in(header);
  return s && s != root && s->table && (!root || s->table != root->table) ? s->table : nullptr;
}

// Every binding of that table but a label's (no call of a text compiled
// there looks one up): the context a text written in one gets binds each
// again, an unset one as a .name, a set one to its value, so that it holds
// what that table holds for every lookup that passes it or ends there, and
// after a call through it for the caller's; the words found there are
// found again.
void outside_names(const space *header, const scope_rec *root, context_names &words) {
  const bucket *table = outside_table(header, root);
  if (!table) return;
  each_binding(table, [&](const bucket *e) {
    if (e->name[0] == '%') return;
    bool set = e->value && e->value->flags != 0;
    gather_context_name(e->name, &words);
    if (!set || words.full) return;
    words.value[words.n - 1] = e->value;
    if (!written_constant(*e->value) && !address_into(*e->value, table)) words.unwritable = true;
  });
}

// Whether the read-back compile makes every body's own table where this
// one's did, a body nested in one is compiled inside it exactly when it
// was, and each word that shadows an instruction by a meaning along the
// chain finds such a meaning again.
// The first $ record of a body that its read-back compile finds only in the
// global table: forgotten there before the text, it makes the body's own
// table as it made it.
const char *unbinding(const space *header, const compiled_around *outer, const read_back_scope &scope) {
  if (!scope.unbound || !scope.global) return nullptr;
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (!dollar_record(*r)) continue;
    auto name = static_cast<const char *>(r->shape_pointer);
    if (scope.unbound->holds(name) || !checkhash(const_cast<bucket *>(scope.global), name)) continue;
    read_back_scope without = scope;
    without.global = nullptr;
    if (!found_when_read(name, header, r, outer, without)) return name;
  }
  return nullptr;
}

// Not read back so: once the first $ name that the read-back compile
// finds only in the global table is forgotten there, the shape is tried
// again (`retry`).
bool unbound_and_retried(const space *header, const compiled_around *outer, const read_back_scope &scope) {
  const char *name = unbinding(header, outer, scope);
  if (name && scope.unbound->add(name)) *scope.retry = true;
  return false;
}

bool shape_reads_back(const space *header, const compiled_around *outer, const read_back_scope &scope) {
  definition_chain d = definition_of(header);
  const space *made = own_made_at(header, outer, scope);
  if (d.own && isend(*made)) return unbound_and_retried(header, outer, scope);
  if (!d.own && !isend(*made)) return false;
  const scope_rec *own_level = d.own ? d.level : nullptr;
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (chain_word(*r)) {
      auto name = static_cast<const char *>(r->shape_pointer);
      bool again = compiled_before(name, header, r, outer);
      for (u32 k = 0; k < scope.nwords && !again; ++k) again = std::strcmp(scope.words[k], name) == 0;
      if (!again) return false;
    }
    if (r->rank != FUNCTION || !r->data_pointer || r->elements < 2) continue;
    auto *inner = static_cast<const space *>(r->data_pointer);
    bool inside = own_level && compiled_in(inner) == own_level;
    // Made later, by a $ name past this body, where one before it found
    // only the global binding: forgotten there, it makes the table here.
    if (inside != (made < r)) return unbound_and_retried(header, outer, scope);
    compiled_around here{header, r, outer};
    if (!shape_reads_back(inner, &here, scope)) return false;
  }
  return true;
}

}  // namespace

void gather_context_name(const char *name, void *data) {
  auto *g = static_cast<context_names *>(data);
  for (u32 k = 0; k < g->n; ++k)
    if (std::strcmp(g->at[k], name) == 0) return;
  if (g->n == CONTEXT_NAMES) {
    g->full = true;
    return;
  }
  g->value[g->n] = nullptr;
  g->at[g->n++] = name;
}

namespace {

// A function judged as it is written: at top level, or in a context of
// its own; remembered for each value SAVE writes, with the form.
struct function_verdict {
  const space *header;
  int level;
  bool standalone, conditional;
  bool ok, context;
  const name_list *unbound;  // forgotten before its text, bound after
  const name_list *extras;   // bound before its text, forgotten after
  // The first binding to it that SAVE meets, and its name once written:
  // a later binding of the same table to an equal record is written as
  // that one's value (written_as), so that both hold its one table.
  const space *first_bound;
  const char *first_name;
  bool same(const function_verdict &k) const {
    return header == k.header && level == k.level && standalone == k.standalone && conditional == k.conditional;
  }
  u64 hash() const { return mix(mix(u64(level) * 4 + standalone * 2 + conditional, header), 3); }
};
interned<function_verdict> function_verdicts;

// Whether the text, written in the form given (a context binding `words`
// again in place of `context`, or none), reads back as the function.
bool judged_form(const space *fn, int level, const scope_rec *seen, bool standalone, const bucket *context,
                 const context_names &words, const name_list *bound, const name_list **unbound_out) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  const scope_rec *root = seen ? root_level(seen) : variables;
  judgement j{root, root ? root->table : nullptr, seen, level, context, standalone};
  j.outside = outside_table(header, root);
  // On its own it is written after what its text must find is bound.
  auto *unbound = static_cast<name_list *>(room_for(sizeof(name_list)));
  if (!unbound) return false;
  *unbound = name_list{};
  bool shaped = false, retry = true;
  for (int tries = 0; !shaped && retry && tries < 16; ++tries) {
    retry = false;
    shaped = shape_reads_back(header, nullptr, {j.global, words.at, words.n, bound, standalone ? unbound : nullptr, &retry});
  }
  if (!shaped) return false;
  *unbound_out = unbound;
  if (!rereadable_body_constants(fn, level, seen)) return false;
  definition_chain defined = definition_of(header);
  run_chain run{root, nullptr, nullptr, false, false, false};
  run.scope = call_chain(run, header, true, defined.own != nullptr || context, j);
  run.start = run.scope;
  run.callee = nullptr;
  // Judged once a function: no verdict of its body to remember.
  return !run.lost && judge_body(header, run, nullptr, j) && !out_of_room;
}

// Whether a table binds `label` where the maker the writer writes binds
// its own label: at its first record, a position of 2 (a table such a
// maker made, read back by LOAD).
bool maker_position(const bucket *e, const char *label) {
  const space *v = e->value;
  return label && std::strcmp(e->name, label) == 0 && v && v->rank == 0 && v->flags & HASINTEGER && v->data_pointer &&
         items(*v)->kind == INTEGER && items(*v)->i == 2;
}

bool binds_maker_position(const bucket *table, const char *label) {
  const bucket *e = checkhash(const_cast<bucket *>(table), label);
  return e && maker_position(e, label);
}

// Whether a table holds a set label that a call of the body at `header`,
// which runs on that table, may leave there for its caller: its first
// records do not settle it (a WIPE) before anything looks. The label of
// the maker it is written in (`kept`) is bound again.
bool leaves_set_label(const space *header, const bucket *table, const char *kept) {
  differing d{{}, 0, false, {}};
  each_binding(table, [&](const bucket *e) {
    if (e->name[0] != '%' || !e->value || e->value->flags == 0 || maker_position(e, kept)) return;
    if (d.n == 16) d.many = true;
    else d.name[d.n++] = e->name;
  });
  return (d.n || d.many) && settles_own(header, table, d, 0) != SETTLES;
}

// A function whose text was compiled in a table that is not the global one
// (its maker's, a context's): with a table of its own it may read back
// written at top level, where the lookups past its own table find none of
// that table's bindings; otherwise it is written in a context of its own
// that binds again what that table binds, which its calls push in that
// table's place. Inside another value it has none.
function_verdict judged_forms(const space *fn, int level, const scope_rec *seen, bool standalone) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  function_verdict v{header, level, standalone, (fn->flags & CONDITIONAL) != 0, false, false, nullptr, nullptr, nullptr, nullptr};
  const scope_rec *root = seen ? root_level(seen) : variables;
  const bucket *outside = outside_table(header, root);
  static const context_names none{};
  // On its own it is written after what its text must find is bound.
  if (standalone) {
    auto *bound = static_cast<name_list *>(room_for(sizeof(name_list)));
    if (!bound) return v;
    *bound = name_list{};
    unbound_found(header, [&](const char *name) { bound->add(name); });
    v.extras = bound;
  }
  passed_table *start_passed = passed, *plain_passed = nullptr;
  absent_pass *start_absent = absent, *plain_absent = nullptr;
  if (!outside || definition_of(header).own) {
    v.ok = judged_form(fn, level, seen, standalone, nullptr, none, v.extras, &v.unbound);
    // Written at top level its lookups past its own table pass its maker's
    // table, where a binding of their name may be set later (passed): in
    // a maker that binds that table again they end there alike.
    if ((v.ok && passed == start_passed) || !outside) return v;
    plain_passed = passed;
    plain_absent = absent;
  }
  // A function refused both ways is shown (DUMPSTACK) as it was tried
  // first: with a table of its own, at top level, as read back it is.
  function_verdict plain = v;
  bool own = definition_of(header).own != nullptr;
  v.context = true;
  if (!standalone || v.conditional || !outside) return plain.ok || own ? plain : v;
  context_names words{};
  outside_names(header, root, words);
  if (words.full || words.unwritable) return plain.ok || own ? plain : v;
  passed = start_passed;
  absent = start_absent;
  v.ok = judged_form(fn, level, seen, standalone, outside, words, v.extras, &v.unbound);
  if (plain.ok && !(v.ok && passed == start_passed)) {
    passed = plain_passed;
    absent = plain_absent;
    return plain;
  }
  return v.ok || !own ? v : plain;
}

// Written on its own in a maker of its own, the table it was compiled in
// is bound again without its labels, whose positions lie in another body,
// but for the maker's own label. With no table of its own, its call runs
// on that table and leaves it innermost, where the caller's key finds a
// set one.
function_verdict judge_function(const space *fn, int level, const scope_rec *seen, bool standalone) {
  function_verdict v = judged_forms(fn, level, seen, standalone);
  auto *header = static_cast<const space *>(fn->data_pointer);
  const bucket *outside = outside_table(header, seen ? root_level(seen) : variables);
  if (standalone && outside && !definition_of(header).own && leaves_set_label(header, outside, maker_label(&fn, 1)))
    v.ok = false;
  return v;
}

// The last verdict given: the writer asks for one function's again and again.
const function_verdict *last_verdict = nullptr;

const function_verdict &judged_function(const space *fn, int level, const scope_rec *seen, bool standalone) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  function_verdict key{header, level, standalone, (fn->flags & CONDITIONAL) != 0, false, false, nullptr, nullptr, nullptr, nullptr};
  if (last_verdict && last_verdict->same(key)) return *last_verdict;
  u64 h = key.hash();
  if (const function_verdict *v = function_verdicts.find(key, h)) return *(last_verdict = v);
  static function_verdict lost;
  lost = judge_function(fn, level, seen, standalone);
  auto *v = static_cast<function_verdict *>(room_for(sizeof(function_verdict)));
  if (!v) {
    lost.ok = false;
    return lost;
  }
  *v = lost;
  if (!function_verdicts.add(v, h)) v->ok = false;
  return *(last_verdict = v);
}

bool judged_value(const space *fn) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  return fn->rank == FUNCTION && header && fn->elements >= 2;
}

}  // namespace

bool in_own_context(const space *fn, const scope_rec *seen) {
  return judged_value(fn) && judged_function(fn, 0, seen, true).context;
}

namespace {

// The values judged, each with what its text makes again: its own tables,
// and the table its maker stands for. Looked at by judgement_end only
// where a judged record may change a table.
struct judged_occurrence {
  const space *value;
  const space *header;
  const bucket *context;
  judged_occurrence *next;
  // The table it is bound in, where the writer may make its context with
  // others' (maker_group).
  const bucket *home;
};
judged_occurrence *occurrences = nullptr;

// The bindings of one table to functions written in a context of their
// own that was one table: where they are few and short, one maker makes it
// for them all, and its call leaves them all on the stack to be bound.
struct maker_group {
  static constexpr u32 VALUES = MADE_TOGETHER, RECORDS = MADE_TOGETHER_RECORDS;
  const bucket *context, *home;
  const space *value[VALUES + 1];
  u32 values, records;
  bool same(const maker_group &k) const { return context == k.context && home == k.home; }
  u64 hash() const { return mix(mix(7, context), home); }
  bool made_once() const { return values >= 2 && values <= VALUES && records <= RECORDS; }
};
interned<maker_group> maker_groups;
bool any_made_once = false;  // some maker_group is made once

const maker_group *group_found(const bucket *context, const bucket *home) {
  maker_group key{context, home, {}, 0, 0};
  return maker_groups.find(key, key.hash());
}

void count_in_group(const bucket *context, const bucket *home, const space *value) {
  maker_group key{context, home, {}, 0, 0};
  u64 h = key.hash();
  maker_group *g = maker_groups.find(key, h);
  if (!g) {
    g = static_cast<maker_group *>(room_for(sizeof(maker_group)));
    if (!g) {
      out_of_room = true;
      return;
    }
    *g = key;
    if (!maker_groups.add(g, h)) {
      out_of_room = true;
      return;
    }
  }
  for (u32 k = 0; k < g->values && k <= maker_group::VALUES; ++k)
    if (g->value[k] == value) return;
  if (g->values <= maker_group::VALUES) g->value[g->values] = value;
  ++g->values;
  g->records += value->elements;
}

bool no_names(const name_list *list) {
  bool none = true;
  each_name(list, [&](const char *) { none = false; });
  return none;
}

bool same_binding(const space *a, const space *b) {
  return binding_home(a) == binding_home(b) && a->data_pointer == b->data_pointer && a->rank == b->rank &&
         a->flags == b->flags && a->depth == b->depth && a->operand == b->operand && a->elements == b->elements;
}

// What a value's texts stand for in the tables they make again: one for
// the bindings of a table that are written once.
const space *occurrence(const space *fn, int level, function_verdict &v) {
  if (level > 0 || in_stack(fn)) return fn;
  if (!v.first_bound) v.first_bound = fn;
  return same_binding(v.first_bound, fn) ? v.first_bound : fn;
}

// Whether each call of `inner`, which its enclosing body calls at once at
// `call`, settles its own table (settles_own) for every name that it and
// the records after that call look up there, where none of these forgets,
// wipes, runs a text, or makes or calls a function, and no read may call
// one: each read there then finds what that call set, whatever calls ran
// before. Two copies of the table made after LOAD hold what the one did.
bool settled_each_call(const space *call, const space *inner) {
  const bucket *own = definition_of(inner).own;
  if (!own) return false;
  differing d{{}, 0, false, {}};
  // Past the call (`after_call`) a .name is looked up in the caller's own
  // table first.
  auto looks_alike = [&](const space *r, bool after_call) {
    if (r->rank >= 0) return true;
    if (after_call && r->rank == VARIABLE && lookup_tag(*r) == TAG_SLIL) return false;
    if (r->rank == OPERATOR) {
      u16 op = instruction_of(*r).op;
      return defines_label(*r) || op == OP_FUNCTIONEND || op == OP_CHECK || op == OP_JUMP || plain_instruction(op);
    }
    if (r->rank != VARIABLE && r->rank != LABEL && r->rank != ADDRESS) return false;
    auto name = static_cast<const char *>(r->shape_pointer);
    if (!name || r->flags & ISLOCAL) return false;
    // Its own label's position, which nothing here takes out.
    if (name[0] == '%') return binds_set(inner, name);
    if (lookup_tag(*r) == TAG_SGIG)
      return r->rank == ADDRESS && r[1].rank == OPERATOR && instruction_of(r[1]).op == OP_SET;
    if (names_differing(d, name)) return true;
    if (d.n == 16) return false;
    d.read_alike[d.n] = false;
    d.name[d.n++] = name;
    return true;
  };
  // One that first WIPEs that table empties it at each call: what an
  // earlier call through either copy left there is gone alike.
  bool wiped = wipes(inner[1]);
  for (const space *r = inner + 1 + wiped; !isend(*r); ++r)
    if (!looks_alike(r, false)) return false;
  for (const space *r = call + 2; !isend(*r); ++r)
    if (!looks_alike(r, true)) return false;
  return wiped || (d.n > 0 && settles_own(inner, own, d, 0) == SETTLES);
}

// The own tables a text makes again: its body's and those of the bodies in it.
// A body its enclosing one calls at once, that makes no function, text or
// address there, leaves its table to the records after that call alone,
// which are judged: no other caller's write reaches it.
void note_own_tables(const space *header, const space *value, int level, bool pushed = true, bool settled = false) {
  if (level > MAXLEVEL) return;
  note_made(definition_of(header).own, value, pushed, nullptr, settled);
  for (const space *r = header + 1; !isend(*r); ++r)
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2) {
      auto *inner = static_cast<const space *>(r->data_pointer);
      bool left_to_its_caller = executed_at_once(*r, r[1]) && !(r->flags & ISOPERATOR) && shut_in(inner, nullptr) &&
                                !address_left(inner);
      note_own_tables(inner, value, level + 1, !left_to_its_caller,
                      left_to_its_caller && settled_each_call(r, inner));
    }
}

}  // namespace

bool function_reads_back(const space *fn, int level, const scope_rec *seen, bool standalone) {
  if (!judged_value(fn)) return true;
  auto &v = const_cast<function_verdict &>(judged_function(fn, level, seen, standalone));
  if (!v.ok) return false;
  auto *header = static_cast<const space *>(fn->data_pointer);
  judged_occurrence o{occurrence(fn, level, v), header,
                      v.context ? outside_table(header, seen ? root_level(seen) : variables) : nullptr, occurrences,
                      nullptr};
  if (level == 0 && standalone && o.context && !in_stack(fn) && no_names(v.unbound)) o.home = binding_home(fn);
  // The writer asks for one value again and again: it is noted once.
  if (occurrences && occurrences->value == o.value && occurrences->header == o.header &&
      occurrences->context == o.context)
    return true;
  pushed(occurrences, o);
  return true;
}

const char *written_as(const space *v) {
  if (!judged_value(v) || in_stack(v)) return nullptr;
  const function_verdict &f = judged_function(v, 0, keyword_scope, true);
  return f.first_bound && f.first_bound != v && same_binding(f.first_bound, v) ? f.first_name : nullptr;
}

const bucket *made_with_others(const space *fn, const scope_rec *seen) {
  if (!any_made_once || !judged_value(fn) || in_stack(fn)) return nullptr;
  const bucket *home = binding_home(fn);
  const function_verdict &v = judged_function(fn, 0, seen, true);
  if (!home || !v.context || !no_names(v.unbound)) return nullptr;
  auto *header = static_cast<const space *>(fn->data_pointer);
  const bucket *context = outside_table(header, seen ? root_level(seen) : variables);
  const maker_group *g = context ? group_found(context, home) : nullptr;
  return g && g->made_once() ? context : nullptr;
}

bool same_function(const space *a, const space *b) { return same_binding(a, b); }

void note_written(const space *v, const char *name) {
  if (!judged_value(v) || in_stack(v)) return;
  auto &f = const_cast<function_verdict &>(judged_function(v, 0, keyword_scope, true));
  if (!f.first_bound) f.first_bound = v;
  if (f.first_bound == v) f.first_name = name;
}

namespace {

// Whether a judged record may bind the name in a table a lookup passed
// where it bound none, or a caller's write after a call that leaves it
// innermost: of a written value whose call pushes it, or of a value the
// text does not show. A table another text makes again but no call pushes
// gains no name that way: a write after the call of a function made there
// binds in that function's own table.
bool bound_where_passed(const absent_pass &p) {
  const made_again *m = made_found(p.table);
  if (p.hidden) return m && m->first;
  if (p.after) {
    const made_again *forgets = made_found(p.after);
    if (p.past_definition ? forgets && !forgets->forgets && !forgets->pushed : !forgets || !forgets->forgets)
      return false;
    if (p.binds) return true;
  }
  return added_anywhere.find(p.table, mix(9, p.table)) ||
         added.find(name_in_table::key{p.name, p.table}, name_in_table::hash_of({p.name, p.table})) ||
         (m && (m->pushed || unseen_table_written));
}

}  // namespace

bool judgement_end() {
  // The tables a judged record may change, each with the values whose
  // texts make it again.
  // A table made by one value alone needs no group: counted from the
  // second value on.
  for (const judged_occurrence *o = occurrences; o; o = o->next) {
    if (!o->home) continue;
    made_again *m = made_entry(o->context);
    if (!m) {
      out_of_room = true;
      break;
    }
    if (!m->first) {
      m->first = o->value;
      m->group = o->home;
    } else if (m->first != o->value && m->group == o->home) {
      count_in_group(o->context, o->home, m->first);
      count_in_group(o->context, o->home, o->value);
    }
  }
  maker_groups.each([&](const maker_group *g) { any_made_once = any_made_once || g->made_once(); });
  // Functions one maker makes get a label none of them names: where that
  // is not the one a member's own maker would bind, the table loses the
  // label it held in that one's place.
  bool label_lost = false;
  maker_groups.each([&](const maker_group *g) {
    if (!g->made_once() || label_lost) return;
    char label[16];
    std::snprintf(label, sizeof label, "%s", maker_label(g->value, g->values));
    for (u32 k = 0; k < g->values && !label_lost; ++k) {
      const char *own = maker_label(&g->value[k], 1);
      label_lost = std::strcmp(own, label) != 0 && binds_maker_position(g->context, own);
    }
  });
  if (label_lost) return false;
  for (const judged_occurrence *o = occurrences; o; o = o->next) {
    note_own_tables(o->header, o->value, 0);
    const scope_rec *level = definition_of(o->header).level;
    const maker_group *g = o->home ? group_found(o->context, o->home) : nullptr;
    note_made(o->context, o->value, level && level->table == o->context, g && g->made_once() ? o->home : nullptr);
  }
  // The changes past a binding the saved code forgets.
  for (bool more = true; more;) {
    more = false;
    for (change_past *c = changes_past; c; c = c->next) {
      const made_again *m = c->table ? made_found(c->after) : nullptr;
      if (m && m->forgets) {
        note_change(c->table, c->forgets);
        c->table = nullptr;
        more = true;
      }
    }
  }
  // A lookup passed an unset binding in a table another text makes again:
  // a judged record may set it, or a call of a written value leaves that
  // table innermost, where a caller's write may set it. Where neither may,
  // it stays unset in both; a FORGET or a WIPE there only takes it away,
  // which the lookup passes alike.
  for (const passed_table *p = passed; p; p = p->next)
    if (const made_again *m = made_found(p->table))
      if (m->sets || m->pushed) return false;
  bool twice = false;
  tables_made.each([&](const made_again *m) {
    twice = twice || (m->twice && (m->pushed || (m->unsettled && (m->changed || unseen_table_written))));
  });
  if (twice) return false;
  for (const absent_pass *p = absent; p; p = p->next)
    if (bound_where_passed(*p)) return false;
  return !out_of_room;
}

void unbound_for_text(const space *fn, const scope_rec *seen, void (*visit)(const char *name, void *data),
                      void *data) {
  if (!judged_value(fn)) return;
  each_name(judged_function(fn, 0, seen, true).unbound, [&](const char *name) { visit(name, data); });
}

namespace {

bool names_label(const space *header, const char *label, int level) {
  if (level > MAXLEVEL) return true;
  for (const space *r = header + 1; !isend(*r); ++r) {
    auto name = static_cast<const char *>(r->shape_pointer);
    if (r->rank == OPERATOR && !label_definition(*r)) name = nullptr;
    if (r->rank < 0 && r->rank != FUNCTION && name && std::strcmp(name, label) == 0) return true;
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2 &&
        names_label(static_cast<const space *>(r->data_pointer), label, level + 1))
      return true;
  }
  return false;
}

}  // namespace

const char *maker_label(const space *const *fns, u32 n) {
  static char label[16];
  for (int k = 0;; ++k) {
    std::snprintf(label, sizeof label, k ? "%%m%d" : "%%m", k);
    bool named = false;
    for (u32 i = 0; i < n && !named; ++i) {
      auto *header = static_cast<const space *>(fns[i]->data_pointer);
      named = header && names_label(header, label, 0);
    }
    if (!named || k == 1000) return label;
  }
}

void context_bindings(const space *fn, const scope_rec *seen, context_names &words) {
  if (!in_own_context(fn, seen)) return;
  auto *header = static_cast<const space *>(fn->data_pointer);
  outside_names(header, seen ? root_level(seen) : variables, words);
}

void created_names(const space *v, void (*visit)(const char *name, void *data), void *data, int level) {
  if (level > MAXLEVEL || !v) return;
  if (v->rank == ADDRESS && !(v->flags & ISLOCAL) && v->shape_pointer) {
    visit(static_cast<const char *>(v->shape_pointer), data);
    return;
  }
  if (v->rank == FUNCTION) {
    auto *header = static_cast<const space *>(v->data_pointer);
    if (!header || v->elements < 2) return;
    for (const space *r = header + 1; !isend(*r); ++r) {
      if ((r->rank == VARIABLE || r->rank == ADDRESS) && !(r->flags & (ISLOCAL | CHAINWORD)) &&
          r->operand == TAG_SGIG && r->shape_pointer)
        visit(static_cast<const char *>(r->shape_pointer), data);
      if (r->rank == FUNCTION) created_names(r, visit, data, level + 1);
    }
    return;
  }
  if (v->rank < 0 || !v->data_pointer || !(v->flags & STRUCTURED)) return;
  u32 n = v->rank == 0 ? 1 : v->elements;
  const element *cells = items(*v);
  for (u32 k = 0; k < n; ++k)
    if (cells[k].kind == SUBARRAY && !(cells[k].attributes & ATTR_NAMED && cells[k].name))
      created_names(cells[k].sub, visit, data, level + 1);
}

// The names a text in a body may look up when it is run: the words of a
// character constant, less a prefix ("@", then "$", "_" or "."), that the
// global table binds.
void text_names(const space &text, void (*write)(const char *name, void *data), void *data) {
  if (text.rank < 0 || !(text.flags & HASASCII) || text.flags & (STRUCTURED | ISEMPTY) || !text.data_pointer) return;
  u32 n = text.rank == 0 ? 1 : text.elements;
  const element *cells = items(text);
  char word[256];
  u32 k = 0;
  while (k < n) {
    while (k < n && (cells[k].kind != ASCII || std::strchr(" \t\n\r", cells[k].a))) ++k;
    u32 len = 0;
    bool fits = true;
    for (; k < n && cells[k].kind == ASCII && !std::strchr(" \t\n\r", cells[k].a); ++k) {
      if (len + 1 < sizeof word)
        word[len++] = char(cells[k].a);
      else
        fits = false;
    }
    word[len] = 0;
    const char *name = word;
    if (name[0] == '@') ++name;
    if (name[0] && std::strchr("$_.", name[0])) ++name;
    // The global table's copy of the name: the writer may keep what it is
    // given past this word.
    if (const bucket *e = fits && name[0] && memory ? checkhash(memory, name) : nullptr) write(e->name, data);
  }
}

namespace {

// The names given to a writer, the last few remembered: a name met again
// soon after (a body that reads one name many times) is given once.
struct given_names {
  void (*write)(const char *name, void *data);
  void *data;
  const char *recent[8];
  u32 next;
};

void give(const char *name, void *at) {
  auto *g = static_cast<given_names *>(at);
  for (const char *n : g->recent)
    if (n && std::strcmp(n, name) == 0) return;
  g->recent[g->next++ % 8] = name;
  g->write(name, g->data);
}

// The names of the global table bound before a text written so far (since
// the last judgement began): bound from there to the end of the file, each
// is bound once.
name_list prebound_so_far;

// Names the text must not find, forgotten around it, are not bound for it.
const name_list *unbound_here = nullptr;

void give_once(const char *name, void *at) {
  if (unbound_here && unbound_here->holds(name)) return;
  if (!prebound_so_far.holds(name)) give(name, at);
  prebound_so_far.add(name);
}

void prebound_in(const space *header, given_names &g) {
  for (const space *r = header + 1; !isend(*r); ++r) {
    if (chain_looked_up(*r)) {
      auto name = static_cast<const char *>(r->shape_pointer);
      if (checkhash(memory, name)) give_once(name, &g);
    }
    text_names(*r, give_once, &g);
    if (r->rank == FUNCTION && r->data_pointer && r->elements >= 2)
      prebound_in(static_cast<const space *>(r->data_pointer), g);
  }
}

}  // namespace

void prebound_names(const space *fn, void (*write)(const char *name, void *data), void *data) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  if (fn->rank != FUNCTION || !header || fn->elements < 2 || !memory) return;
  given_names g{write, data, {}, 0};
  const function_verdict &v = judged_function(fn, 0, keyword_scope, true);
  unbound_here = v.unbound;
  prebound_in(header, g);
  unbound_here = nullptr;
  each_name(v.extras, [&](const char *name) { give(name, &g); });
}

void forgotten_after(const space *fn, void (*write)(const char *name, void *data), void *data) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  if (fn->rank != FUNCTION || !header || fn->elements < 2 || !memory) return;
  given_names g{write, data, {}, 0};
  each_name(judged_function(fn, 0, keyword_scope, true).extras, [&](const char *name) { give(name, &g); });
}

void judgement_begin() {
  passed = nullptr;
  changes_past = nullptr;
  absent = nullptr;
  added.clear();
  added_anywhere.clear();
  last_verdict = nullptr;
  occurrences = nullptr;
  unseen_table_written = false;
  writers.clear();
  tables_made.clear();
  maker_groups.clear();
  any_made_once = false;
  prebound_so_far.names.clear();
  function_verdicts.clear();
  judged_levels.clear();
  paths.clear();
  verdicts.clear();
  while (chunks) {
    room_chunk *next = chunks->next;
    std::free(chunks);
    chunks = next;
  }
  out_of_room = false;
}

}  // namespace disassembly
