// Names, addresses, labels and local variables: the records that the
// machine resolves when it runs, bound to table entries while compiling.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {

constexpr u32 NAMEROOM = 1024;

// What the opener of the quoted name being read said: the opener's text
// lies in the scanner's buffer, which the name's bytes may refill.
bool quoted_prefixed = false;
bool quoted_address = false;

space *begin_record(i32 rank, u32 flags) {
  space *r = write_slot;
  std::memset(r, 0, sizeof(space));
  r->rank = rank;
  r->flags = flags;
  return r;
}

void finish(space *r) {
  storage_check(r);
  ++write_slot;
}

// The record holds `name` (a counted string whose reference it takes over)
// and, when there is one, the binding with its home and the table that
// was current where it was found, the key of its cache. The release of a
// record without a binding counts only its name, so such a record holds
// no table.
void hold(space *r, char *name, space *binding, bucket *current) {
  r->shape_pointer = name;
  r->elements = static_cast<u32>(std::strlen(name));
  if (!binding) return;
  hold_binding(binding);
  r->data_pointer = binding;
  if (current) addref(current);
  r->table = current;
}

bucket *table_of(const scope_rec *s) { return s ? s->table : nullptr; }

char *held_name(bucket *b) {
  addref(b->name);
  return b->name;
}

bool in_definition() { return pending_function() != nullptr; }

void mark_global() {
  if (space *fn = pending_function()) fn->flags |= GLOBAL;
}

void push_marker(unsigned char marker, space *r) {
  if (varsp >= VARSTACK) {
    exception(808, nullptr, r);
    return;
  }
  varstack[varsp++] = marker;
}

bucket *bind_in(scope_rec *s, const char *name) {
  bucket *t = s ? s->table : nullptr;
  if (!t && s && s->root) t = s->root->table;
  if (!t) return nullptr;
  char *n = stringdup(name);
  return hashtab(t, n);
}

// A local table is made once per definition (or per chunk at top level).
void make_local_current() {
  if (current_scope != returnstack[pcsp - 1].saved_scope) return;
  scope_rec *outer = current_scope;
  scope_rec *was = outer ? outer->child : nullptr;
  // The level holds the new table; a definition's level goes to its
  // FUNCTIONEND, a chunk's stays the compiler's until the next chunk.
  bool chunk = returnstack[pcsp - 1].kind == FRAME_CHUNK;
  current_scope = push_new_table(current_scope, makesmallhashtab());
  // A chunk's table is the compiler's (fill_release lets it go), not a
  // level that a run pushed: a run that is jumped out of unwinds the
  // levels it finds in the chain, so the chunk's stays out of it. Its
  // names still reach the outer tables through its parent.
  if (chunk && outer) outer->child = was;
}

void plain_record(const char *name, bool address) {
  scope_rec *root = root_level(current_scope);
  bucket *b = bind_in(root, name);
  if (!b) return;  // the tables bind no empty name
  bool inside = in_definition();
  if (inside) mark_global();
  space *r = address ? begin_record(ADDRESS, ISOPERATOR | ISADDRESS)
                     : begin_record(VARIABLE, ISOPERATOR | ISVARIABLE);
  r->depth = 1;
  scope_tag_of(*r) = TAG_SGIG;
  hold(r, held_name(b), b->value, table_of(address ? root : current_scope));
  if (inside && address) push_marker(1, r);
  finish(r);
}

void underscore_record(const char *name, bool address) {
  space *value = nullptr, *held = nullptr;
  int marker = -1;
  if (in_definition()) {
    if (address) {
      bucket *b = checksym_until(current_scope, name, root_level(current_scope)->table);
      if (b)
        value = b->value;
      else
        mark_global();
      marker = 0;
    } else {
      bucket *b = checkmeaning(current_scope, name);
      marker = b ? 0 : 1;
      if (!b) mark_global();
      // Held, not cached (no key): the chains decide every read.
      if (b) held = b->value;
    }
  }
  space *r = begin_record(address ? ADDRESS : VARIABLE, address ? ISADDRESS : ISVARIABLE);
  r->depth = 1;
  scope_tag_of(*r) = TAG_SAIG;
  hold(r, stringdup(name), value ? value : held, value ? table_of(current_scope) : nullptr);
  if (marker >= 0) push_marker(static_cast<unsigned char>(marker), r);
  finish(r);
}

void dollar_record(const char *name, bool address) {
  space *value = nullptr;
  int marker = -1;
  if (in_definition()) {
    bucket *b = checkmeaning(current_scope, name);
    if (b) {
      value = b->value;
      marker = 0;
    } else {
      make_local_current();
      if (!address) {
        marker = 1;
        mark_global();
      }
    }
  }
  space *r = begin_record(address ? ADDRESS : VARIABLE, address ? ISADDRESS : ISVARIABLE);
  r->depth = 1;
  scope_tag_of(*r) = TAG_SAIL;
  hold(r, stringdup(name), value, table_of(current_scope));
  if (marker >= 0) push_marker(static_cast<unsigned char>(marker), r);
  finish(r);
}

void local_table_record(const char *name, bool address) {
  make_local_current();
  bucket *b = bind_in(current_scope, name);
  if (!b) return;
  space *r = begin_record(address ? ADDRESS : VARIABLE, address ? ISADDRESS : ISVARIABLE);
  r->depth = 1;
  scope_tag_of(*r) = TAG_SLIL;
  hold(r, held_name(b), b->value, table_of(current_scope));
  if (address && in_definition()) push_marker(0, r);
  finish(r);
}

void grow_name(u32 more) {
  u64 need = u64(operat.length) + more + 1;
  if (need <= operat.capacity) return;
  u64 room = operat.capacity ? operat.capacity : NAMEROOM;
  while (room < need) room *= 2;
  if (room > 0xFFFFFFFFu) exceptionjump(27);
  operat.text = static_cast<char *>(Reallocate(operat.text, room));
  operat.capacity = static_cast<u32>(room);
}

}  // namespace

space *pending_function() {
  for (int k = pcsp - 1; k >= 1; --k)
    if (returnstack[k].kind == FRAME_FUNCTION) return returnstack[k].code_slot;
  return nullptr;
}

void name_start(const char *bytes, int n) {
  operat.length = 0;
  name_append(bytes, n);
}

void name_append(const char *bytes, int n) {
  grow_name(static_cast<u32>(n));
  std::memcpy(operat.text + operat.length, bytes, size_t(n));
  operat.length += static_cast<u32>(n);
  operat.text[operat.length] = 0;
}

void name_finish(bool address) {
  if (!operat.text) return;
  operat.text[operat.length] = 0;
  plain_record(operat.text, address);
  operat.length = 0;
}

void prefixed_name(const char *text, bool address) {
  const char *name = text + 1;
  if (!name[0]) return;
  switch (text[0]) {
    case '_': underscore_record(name, address); break;
    case '$': dollar_record(name, address); break;
    case '.': local_table_record(name, address); break;
    default: plain_record(text, address); break;
  }
}

void quoted_name_open(const char *opener, bool address) {
  // At the end of input the unfinished name is not compiled, as a plain
  // name still being collected is not.
  quoted_prefixed = opener[1] != 0;
  quoted_address = address;
  operat.length = 0;
  grow_name(1);
  operat.text[0] = 0;
  if (quoted_prefixed) name_append(opener + 1, 1);
}

void quoted_name_close() {
  if (quoted_prefixed)
    prefixed_name(operat.text, quoted_address);
  else if (operat.length)
    plain_record(operat.text, quoted_address);
  operat.length = 0;
}

void label_define(const char *text) {
  make_local_current();
  bucket *b = bind_in(current_scope, text);
  if (!b) return;
  // The entry's value becomes the position of the instruction after the
  // label, in place, so that LABEL records compiled before see it.
  space *v = b->value;
  dereferencepoint(v);
  std::memset(v, 0, sizeof(space));
  v->flags = ISSCALAR | HASINTEGER;
  constant(v, INTEGER);
  items(*v)->i = static_cast<i32>(write_slot - code_start) + 2;
  space *r = begin_record(OPERATOR, ISOPERATOR);
  opcode_of(*r) = OP_NOOP;
  hold(r, held_name(b), nullptr, nullptr);
  finish(r);
}

void label_address(const char *text) {
  make_local_current();
  bucket *b = bind_in(current_scope, text);
  if (!b) return;
  space *r = begin_record(LABEL, ISADDRESS);
  r->depth = 1;
  hold(r, held_name(b), b->value, nullptr);
  finish(r);
}

void local_variable(const char *text, bool address) {
  // "&" then an optional "-" and the digits; a high minus reads as 0.
  long long n = std::strtoll(text + 1, nullptr, 10);
  if (n > INT32_MAX) n = INT32_MAX;
  if (n < INT32_MIN + 1LL) n = INT32_MIN + 1LL;
  space *r = address ? begin_record(LOCALADDRESS, ISLOCAL | ISADDRESS)
                     : begin_record(LOCALVARIABLE, ISVARIABLE | ISLOCAL);
  r->elements = 1;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = INTEGER;
  e->representation = REPR_NUMBER;
  e->i = static_cast<i32>(n - 1);
  r->data_pointer = e;
  if (address && in_definition()) push_marker(0, r);
  if (funcvars == 0)
    exception(151, nullptr, r);
  else if (n < 1)
    exception(150, nullptr, r);
  else if (n > funcvars)
    exception(152, nullptr, r);
  finish(r);
}
