// The count audit: every live block's count against the holders that the
// release walks find, at the end of every top-level chunk.
//
// Each live block is a node. The walks run from the roots (the data stack,
// the system variables, the symbol tables and the levels the chain and the
// kept lists hold, what the compiler keeps) and report every count they
// would change as a hold of the block whose contents they walk at that
// moment (the context). Two kinds of contents:
// - held once: a binding's value, a scalar's item, a copy's header, a
//   level, a table, a bucket. The last holder lets go of them, so they
//   are walked once, from a work list, however many hold the block; their
//   holds count one each.
// - walked by every holder: a body's records, a value's items, a nested
//   item's record. They are walked the first time only; every further
//   walk counts one more walk of the block, and the holds found inside
//   count as many times as the block is walked (the walks of its
//   holders, and theirs in turn: propagated in topological order).
// The audit is so linear in the live heap, and only the nesting of the
// walked-by-every-holder kinds (bounded as the release walks are) takes
// native stack.
#include "core/audit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/globals.h"
#include "core/refderef.h"
#include "core/visit.h"
#include "front/symtab.h"

#if KALMET_AUDIT

bool audit_on() {
  static const bool on = [] {
    const char *v = std::getenv("KALMET_AUDIT");
    return v && v[0] == '1' && v[1] == 0;
  }();
  return on;
}

namespace {

struct node {
  const void *payload;
  size_t size;
  i64 holders;     // holders found
  i64 walks;       // walks of contents every holder walks
  i32 count;       // stored count
  i32 first_ctx;   // context of the first hold (see ctx_id), or NO_CTX
  u32 first_off;   // the field's offset within that context's base
  contents_kind kind;
  bool once_queued;
  bool copy_queued;  // a body is walked by every holder, and its header once
  bool kind_clash;   // reached as another kind as well (reported once)
  uint8_t walk_state;  // 0 not walked, 1 being walked, 2 walked
};

struct root {
  const char *label;
  const char *base;
  size_t bytes;
  size_t stride;
};

// A context is a node whose contents are walked (once or by every holder)
// or a root.
struct context {
  i32 id;  // node index, or -(root index) - 1
  bool every;  // a node walked by every holder: its holds are multiplied
};

constexpr i32 NO_CTX = INT32_MIN;
constexpr size_t MAX_LINES = 64;  // mismatch lines written per audit

struct audit_state {
  std::vector<node> nodes;
  std::unordered_map<const void *, u32> index;
  std::vector<root> roots;
  std::vector<context> stack;
  std::vector<std::pair<u32, contents_kind>> queue;  // once-held contents still to walk
  std::vector<u32> postorder;   // nodes walked by every holder, as they finish
  std::vector<std::pair<u32, u32>> hold_edges;  // (every-holder node, held node)
  std::vector<std::pair<u32, u32>> walk_edges;  // (every-holder node, walked node)
  std::vector<std::string> lines;
  u64 mismatches;
  std::unordered_map<const void *, std::pair<u32, u32>> held;  // items block: (items, flags held)
  std::unordered_set<const void *> flagged;  // values whose flags are reported
};

audit_state *state = nullptr;  // during an audit only
u64 chunks = 0, last_blocks = 0, total_mismatches = 0;

bool in_quads(const void *p) {
  auto a = reinterpret_cast<const char *>(p);
  auto q = reinterpret_cast<const char *>(quads);
  return a >= q && a < q + sizeof(quads);
}

node *find(const void *block, u32 *at = nullptr) {
  auto it = state->index.find(block);
  if (it == state->index.end()) return nullptr;
  if (at) *at = it->second;
  return &state->nodes[it->second];
}

const char *kind_name(contents_kind k) {
  switch (k) {
    case CONTENTS_BINDING: return "binding";
    case CONTENTS_ITEM: return "scalar item";
    case CONTENTS_COPY: return "copied body";
    case CONTENTS_LEVEL: return "level";
    case CONTENTS_TABLE: return "table";
    case CONTENTS_CHAIN: return "bucket";
    case CONTENTS_BODY: return "body";
    case CONTENTS_ITEMS: return "items";
    case CONTENTS_SUB: return "nested record";
    default: return "block";
  }
}

const char *record_field(u32 off) {
  switch (off % sizeof(space)) {
    case offsetof(space, shape_pointer): return "shape";
    case 24: return "scope";
    case offsetof(space, data_pointer): return "data";
    default: return "?";
  }
}

const char *item_field(u32 off) {
  switch (off % sizeof(element)) {
    case 8: return "name";
    case 16: return "sub";
    case 24: return "spare";
    case 32: return "operand";
    default: return "?";
  }
}

std::string number(const char *label, u64 k) { return std::string(label) + "[" + std::to_string(k) + "]"; }

std::string entry_name(const bucket *e) {
  if (occupied(e)) return std::string("'") + e->name + "'";
  return "(free)";
}

std::string bucket_field(const bucket *e, u32 off) {
  switch (off % sizeof(bucket)) {
    case offsetof(bucket, name): return entry_name(e) + "/name";
    case offsetof(bucket, value): return entry_name(e) + "/value";
    case offsetof(bucket, next): return entry_name(e) + "/next";
    default: return "?";
  }
}

constexpr u32 OUTSIDE = ~u32(0);

// The path segment of a hold at `off` in context `id`. A field outside
// a block is the name of a scalar's item, which every holder of the
// scalar counts; outside a root, the root's own pointer to its slots.
std::string segment(i32 id, u32 off) {
  if (id < 0) {
    const root &r = state->roots[size_t(-(id + 1))];
    if (!r.stride || off == OUTSIDE) return r.label;
    std::string s = number(r.label, off / r.stride);
    if (r.stride == sizeof(space)) s += std::string("/") + record_field(off);
    if (r.stride == sizeof(bucket)) s += "/name";
    return s;
  }
  if (off == OUTSIDE) return "data/name";
  const node &c = state->nodes[size_t(id)];
  switch (c.kind) {
    case CONTENTS_BINDING: return record_field(off);
    case CONTENTS_SUB: return record_field(off);
    case CONTENTS_BODY:
    case CONTENTS_COPY: return number("records", off / sizeof(space)) + "/" + record_field(off);
    case CONTENTS_ITEMS: return number("items", off / sizeof(element)) + "/" + item_field(off);
    case CONTENTS_ITEM: return item_field(off);
    case CONTENTS_LEVEL:
      return off == offsetof(scope_rec, parent) ? "parent" : off == offsetof(scope_rec, root) ? "root" : "table";
    case CONTENTS_TABLE: {
      const auto *t = static_cast<const bucket *>(c.payload);
      return bucket_field(t + off / sizeof(bucket), off);
    }
    case CONTENTS_CHAIN: return bucket_field(static_cast<const bucket *>(c.payload), off);
    default: return "?";
  }
}

std::string path_of(u32 n) {
  std::vector<std::string> parts;
  i32 at = i32(n);
  for (int guard = 0; at >= 0 && guard < 48; ++guard) {
    const node &b = state->nodes[size_t(at)];
    if (b.first_ctx == NO_CTX) break;
    parts.push_back(segment(b.first_ctx, b.first_off));
    if (b.first_ctx < 0) {
      at = -1;
      break;
    }
    at = b.first_ctx;
  }
  if (at >= 0) parts.push_back("...");
  std::string s;
  for (size_t k = parts.size(); k-- > 0;) {
    s += parts[k];
    if (k) s += "/";
  }
  return s;
}

// Where a field lies in the context whose contents are walked.
u32 offset_in(const context &c, const void *field) {
  const char *base;
  size_t bytes;
  if (c.id < 0) {
    const root &r = state->roots[size_t(-(c.id + 1))];
    base = r.base;
    bytes = r.bytes;
  } else {
    const node &b = state->nodes[size_t(c.id)];
    base = static_cast<const char *>(b.payload);
    bytes = b.size;
  }
  auto f = static_cast<const char *>(field);
  return f >= base && f < base + bytes ? u32(f - base) : OUTSIDE;
}

void report(std::string line) {
  ++state->mismatches;
  state->lines.push_back(std::move(line));
}

// A glimpse of an unreached block: its text, when it holds a short one.
std::string glimpse(const node &b) {
  const auto *p = static_cast<const unsigned char *>(b.payload);
  size_t n = 0;
  while (n < b.size && n < 40 && p[n] >= 32 && p[n] < 127) ++n;
  if (n == 0 || n >= b.size || p[n] != 0) return "";
  return std::string(" \"") + std::string(reinterpret_cast<const char *>(p), n) + "\"";
}

void visit_block(const void *payload, int count, size_t size, void *) {
  node b{};
  b.payload = payload;
  b.size = size;
  b.count = count;
  b.first_ctx = NO_CTX;
  b.kind = CONTENTS_PLAIN;
  state->index.emplace(payload, u32(state->nodes.size()));
  state->nodes.push_back(b);
}

void walk_once(u32 n, contents_kind kind) {
  node &b = state->nodes[n];
  state->stack.assign(1, context{i32(n), false});
  visit_contents(const_cast<void *>(b.payload), kind);
  state->stack.clear();
}

void drain() {
  while (!state->queue.empty()) {
    auto [n, kind] = state->queue.back();
    state->queue.pop_back();
    walk_once(n, kind);
  }
}

// The walks of every walked-by-every-holder node, in topological order,
// and with them the holds found inside.
void propagate() {
  auto &walk = state->walk_edges;
  auto &hold = state->hold_edges;
  std::sort(walk.begin(), walk.end());
  std::sort(hold.begin(), hold.end());
  for (size_t k = state->postorder.size(); k-- > 0;) {
    u32 x = state->postorder[k];
    i64 f = state->nodes[x].walks;
    auto w = std::lower_bound(walk.begin(), walk.end(), std::make_pair(x, u32(0)));
    for (; w != walk.end() && w->first == x; ++w) state->nodes[w->second].walks += f;
    auto h = std::lower_bound(hold.begin(), hold.end(), std::make_pair(x, u32(0)));
    for (; h != hold.end() && h->first == x; ++h) state->nodes[h->second].holders += f;
  }
}

void compare() {
  for (u32 n = 0; n < state->nodes.size(); ++n) {
    const node &b = state->nodes[n];
    if (b.count < 0 || i64(b.count) == b.holders) continue;  // permanent, or right
    char head[160];
    std::snprintf(head, sizeof head, "count audit mismatch: %s of %zu bytes, count %d, holders %lld, ",
                  kind_name(b.kind), b.size, b.count, static_cast<long long>(b.holders));
    if (b.first_ctx == NO_CTX)
      report(head + std::string("not reached") + glimpse(b));
    else
      report(head + std::string("first held at ") + path_of(n));
  }
}

// A block's contents are of one kind: a block reached as another as well
// is held by two rules, and neither count can be right.
bool same_kind(u32 at, contents_kind kind) {
  node &b = state->nodes[at];
  if (b.kind == CONTENTS_PLAIN) b.kind = kind;
  if (b.kind == kind) return true;
  if (!b.kind_clash) {
    b.kind_clash = true;
    report(std::string("count audit mismatch: ") + kind_name(b.kind) + " of " + std::to_string(b.size) +
           " bytes, reached as " + kind_name(kind) + " too, first held at " + path_of(at));
  }
  return false;
}

}  // namespace

void audit_root(const char *label, const void *base, size_t bytes, size_t stride) {
  state->roots.push_back(root{label, static_cast<const char *>(base), bytes, stride});
  state->stack.assign(1, context{-i32(state->roots.size()), false});
}

void audit_scope_fault(const char *what, const void *at) {
  char line[160];
  std::snprintf(line, sizeof line, "count audit mismatch: %s, %p", what, at);
  report(line);
}

namespace {

void audit_hold(const void *field, const void *block) {
  if (!block || in_quads(block)) return;  // the system variables are no blocks
  const context &c = state->stack.back();
  u32 off = offset_in(c, field);
  u32 at;
  node *b = find(block, &at);
  if (!b) {
    // A freed block, still designated: a use after free already.
    i32 n = c.id;
    std::string where = n < 0 ? segment(n, off) : path_of(u32(n)) + "/" + segment(n, off);
    report("count audit mismatch: a block no longer live, held at " + where);
    return;
  }
  if (b->first_ctx == NO_CTX) {
    b->first_ctx = c.id;
    b->first_off = off;
  }
  if (c.every)
    state->hold_edges.emplace_back(u32(c.id), at);
  else
    ++b->holders;
}

void audit_designates(const void *field, const void *block) {
  if (!block || find(block)) return;
  const context &c = state->stack.back();
  u32 off = offset_in(c, field);
  i32 n = c.id;
  std::string where = n < 0 ? segment(n, off) : path_of(u32(n)) + "/" + segment(n, off);
  report("count audit mismatch: a block no longer live, designated at " + where);
}

void audit_once(const void *block, contents_kind kind) {
  if (!block || in_quads(block)) return;
  u32 at;
  node *b = find(block, &at);
  // Contents a permanent block holds are never let go of.
  if (!b || b->count < 0) return;
  if (kind == CONTENTS_COPY) {
    if (b->copy_queued) return;
    b->copy_queued = true;
  } else {
    if (!same_kind(at, kind)) return;
    if (b->once_queued) return;
    b->once_queued = true;
  }
  state->queue.emplace_back(at, kind);
}

bool audit_enter(const void *block, contents_kind kind) {
  u32 at;
  node *b = find(block, &at);
  if (!b || !same_kind(at, kind)) return false;
  const context &c = state->stack.back();
  if (b->walk_state == 1) {
    report(std::string("count audit mismatch: ") + kind_name(kind) + " walked inside itself at " + path_of(at));
    return false;
  }
  if (c.every)
    state->walk_edges.emplace_back(u32(c.id), at);
  else
    ++b->walks;
  if (b->walk_state == 2) return false;
  b->walk_state = 1;
  state->stack.push_back(context{i32(at), true});
  return true;
}

void audit_leave() {
  u32 at = u32(state->stack.back().id);
  state->stack.pop_back();
  state->nodes[at].walk_state = 2;
  state->postorder.push_back(at);
}

void audit_bad_item(const void *item) {
  const context &c = state->stack.back();
  u32 off = offset_in(c, item);
  report("count audit mismatch: an item of no kind at " +
         (c.id < 0 ? segment(c.id, off) : path_of(u32(c.id)) + "/" + segment(c.id, off)));
}

std::string flag_names(u32 f) {
  std::string s;
  for (auto [bit, name] : {std::pair<u32, const char *>{STRUCTURED, "STRUCTURED"}, {HASOCTONION, "HASOCTONION"},
                           {HASFILE, "HASFILE"}})
    if (f & bit) s += std::string(s.empty() ? "" : "|") + name;
  return s.empty() ? "none" : s;
}

u32 audit_held_flags(const space *v) {
  const element *e = items(*v);
  auto it = state->held.find(e);
  if (it != state->held.end() && it->second.first == v->elements) return it->second.second;
  u32 held = 0;
  for (u32 i = 0; i < v->elements; ++i)
    if (item_holds(e[i].kind)) held |= kindbit(e[i].kind);
  state->held[e] = {v->elements, held};
  return held;
}

void audit_flags(const space *v, u32 said, u32 held) {
  if (said == held || !state->flagged.insert(v).second) return;
  const context &c = state->stack.back();
  u32 off = offset_in(c, v);
  std::string where = c.id < 0 ? segment(c.id, off) : path_of(u32(c.id)) + "/" + segment(c.id, off);
  // The path ends at the record, not at one of its fields.
  if (where.size() > 2 && where.compare(where.size() - 2, 2, "/?") == 0) where.resize(where.size() - 2);
  report("count audit mismatch: flags say " + flag_names(said) + ", items hold " + flag_names(held) + ", value at " +
         where);
}

void audit_items_flags(const space *v) { audit_flags(v, v->flags & OWNSREFS, audit_held_flags(v)); }

const holds_visitor audit_visitor = {audit_hold,        audit_once,     audit_enter,      audit_leave,
                                     audit_designates, audit_bad_item, audit_items_flags};

// The root a node was first reached from, or null when it was not.
const root *first_root(u32 n) {
  i32 at = i32(n);
  for (size_t guard = 0; guard <= state->nodes.size(); ++guard) {
    const node &b = state->nodes[size_t(at)];
    if (b.first_ctx == NO_CTX) return nullptr;
    if (b.first_ctx < 0) return &state->roots[size_t(-(b.first_ctx + 1))];
    at = b.first_ctx;
  }
  return nullptr;
}

// The roots that the session's release leaves, kept for the process: the
// compiler's name buffer, and the fixed entries of #IO and #CT with the
// names they were last looked up by (the next lookup replaces them).
bool outlives_session(const root *r) {
  return r && (std::strcmp(r->label, "name buffer") == 0 || std::strcmp(r->label, "fixed") == 0);
}

// Whether a block is reached from a root other than the collection's
// lists.
bool reached_elsewhere(const void *block) {
  u32 at;
  if (!find(block, &at)) return false;
  const root *r = first_root(at);
  return r && std::strcmp(r->label, "kept tables") != 0 && std::strcmp(r->label, "orphans") != 0;
}

// Every live block against its holders, from every root; after the
// session's release, every block that is not permanent and not held by
// the root that outlives the session as well.
void audit(bool released) {
  state = new audit_state();
  audit_state &s = *state;
  audit_each_block(visit_block, nullptr);

  visit_with(audit_visitor, [] {
    audit_root("stack", stack, sizeof(stack), sizeof(space));
    for (space *v = stack + 1; v <= sp; ++v) visit_record(v);
    drain();
    // The records below #IO and #CT keep their fixed counts: never walked.
    audit_root("quads", quads, sizeof(quads), sizeof(space));
    visit_record(&quads[QUAD_IO]);
    visit_record(&quads[QUAD_CT]);
    drain();
    audit_symtab_roots();
    drain();
    audit_fill_roots();
    drain();
    // The candidates of the collection last: one that only its list
    // reaches is first reached from there.
    audit_kept_roots();
    drain();
  });
  audit_kept_reached(reached_elsewhere);

  propagate();
  compare();
  if (released)
    for (u32 n = 0; n < s.nodes.size(); ++n) {
      const node &b = s.nodes[n];
      // A count that differs from its holders is reported already.
      if (b.count < 0 || i64(b.count) != b.holders || outlives_session(first_root(n))) continue;
      char head[160];
      std::snprintf(head, sizeof head,
                    "count audit mismatch: %s of %zu bytes, count %d, live after the session's release",
                    kind_name(b.kind), b.size, b.count);
      report(head + glimpse(b));
    }
  std::sort(s.lines.begin(), s.lines.end());
  // The first line starts a line of its own, after an error's text.
  if (!s.lines.empty()) std::fputc('\n', stderr);
  for (size_t k = 0; k < s.lines.size() && k < MAX_LINES; ++k) std::fprintf(stderr, "%s\n", s.lines[k].c_str());
  if (s.lines.size() > MAX_LINES)
    std::fprintf(stderr, "count audit mismatch: %zu more\n", s.lines.size() - MAX_LINES);
  std::fflush(stderr);
  last_blocks = s.nodes.size();
  total_mismatches += s.mismatches;
  // Nothing of the audit's is left to point at a block: LeakSanitizer
  // must see a block that no one else holds as lost.
  delete state;
  state = nullptr;
}

}  // namespace

void audit_chunk() {
  audit(false);
  ++chunks;
}

void audit_session_end() {
  audit(true);
  // Every table is gone: no head may still count a binding outside the
  // global table (a count left over would keep a cached read walking, or
  // one missing would serve a binding that a nearer table shadows).
  for (u32 n : outside_bindings)
    if (n != 0) {
      std::fputs("\ncount audit mismatch: a binding outside the global table counted after the session's release\n",
                 stderr);
      ++total_mismatches;
      break;
    }
  std::fprintf(stderr, "\ncount audit: %llu chunks, %llu blocks, %llu mismatches\n",
               static_cast<unsigned long long>(chunks), static_cast<unsigned long long>(last_blocks),
               static_cast<unsigned long long>(total_mismatches));
  std::fflush(stderr);
}

#else

void audit_scope_fault(const char *, const void *) {}
void audit_root(const char *, const void *, size_t, size_t) {}
void audit_chunk() {}
void audit_session_end() {}

#endif
