// Inline name and scope instructions: ASSIGN, SET, AT, GET, DO, FORGET,
// WIPE, VARIABLES, FUNCTIONS, CONTEXT, OPERATOR, RESULT and REEVALUATE.
#include <cstring>

#include "core/globals.h"
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/symtab.h"

namespace {

// Finds or binds `name` (a reference handed over) in `table`.
bucket *bindin(bucket *table, char *name) {
  if (!table) {
    dropref(name);
    return nullptr;
  }
  return hashtab(table, name);
}

bool isset(const space *v) { return v && v->flags != 0; }

// The frame slot a local address designates, or null when it lies outside
// the frame of this run.
space *frameslot(machine_run *run, const space &a) {
  space *slot = static_cast<space *>(a.data_pointer);
  if (slot < run->frame_base || slot >= run->work_base) return nullptr;
  return slot;
}

// The value record a named address designates now (address_binding): a
// read and a write of one name find the same binding.
space *boundrecord(machine_run *run, const space &a, bool reading) {
  return address_binding(run->scope, definition_of(run->header), a, reading);
}

// The copy of a bound value that an instruction leaves on the stack.
space fetched(const space *v) {
  space copy = *v;
  referencepoint(&copy);
  return copy;
}

int bind(machine_run *run, bool keep) {
  space &a = sp[0], &value = sp[-1];
  if (a.rank != ADDRESS) return machine_error(run, 55);
  space *target;
  if (a.flags & ISLOCAL) {
    target = frameslot(run, a);
    if (!target) return machine_error(run, 23);
  } else {
    target = boundrecord(run, a, false);
    if (!target) {
      const char *name = static_cast<const char *>(a.shape_pointer);
      if (!name) return machine_error(run, 55);
      addref(a.shape_pointer);
      bucket *b = bind_anew(run->scope, lookup_tag(a), static_cast<char *>(a.shape_pointer));
      target = b ? b->value : nullptr;
      if (!target) return machine_error(run, 55);
    }
  }
  dereferencepoint(target);
  *target = value;
  if (keep) referencepoint(target);
  if (!(a.flags & ISLOCAL) && in_old_table(target)) weigh_bound(target);
  release(a);
  sp -= keep ? 1 : 2;
  return STEP_NEXT;
}

// Key text of the top value, its contents released; the binding it names
// along the scope chain (bound anew in the innermost table when unseen).
bucket *keyedbinding(machine_run *run) {
  char *key = TOAddr(*sp, 0);
  release(*sp);
  return meaning(run->scope, key, nullptr);
}

// GET of a value that is not an address; true when a set value was fetched.
bool getbykey(machine_run *run) {
  bucket *b = keyedbinding(run);
  if (b && isset(b->value)) {
    *sp = fetched(b->value);
    return true;
  }
  *sp = emptyvector();
  return false;
}

}  // namespace

int op_ASSIGN(machine_run *run, space *) { return bind(run, true); }
int op_SET(machine_run *run, space *) { return bind(run, false); }

int op_AT(machine_run *run, space *) {
  char *key = TOAddr(*sp, 0);
  if (!key[0]) {
    // No table binds an empty name: nothing to address.
    dropref(key);
    return STEP_NEXT;
  }
  release(*sp);
  bucket *b = key_along_chain(key) ? meaning(run->scope, key, nullptr) : bindin(root_table(run->scope), key);
  space a{};
  a.rank = ADDRESS;
  a.flags = ISADDRESS;
  a.depth = 1;
  if (b) {
    a.shape_pointer = b->name;
    a.data_pointer = b->value;
    addref(b->name);
    hold_binding(b->value);
    a.elements = u32(std::strlen(b->name));
  }
  *sp = a;
  return STEP_NEXT;
}

int op_GET(machine_run *run, space *) {
  if (sp->rank != ADDRESS) {
    getbykey(run);
    return STEP_NEXT;
  }
  space *v = sp->flags & ISLOCAL ? frameslot(run, *sp) : boundrecord(run, *sp, true);
  if (!isset(v) || v->rank == VARIABLE) return machine_error(run, 23);
  space copy = fetched(v);
  release(*sp);
  *sp = copy;
  return STEP_NEXT;
}

int op_DO(machine_run *run, space *pc) {
  if (!getbykey(run)) return STEP_NEXT;
  return op_EXECUTE(run, pc);
}

int op_FORGET(machine_run *run, space *) {
  char *name = nullptr;
  if (sp->rank == ADDRESS) {
    if (!(sp->flags & ISLOCAL) && sp->shape_pointer) {
      name = static_cast<char *>(sp->shape_pointer);
      addref(name);
    }
  } else {
    name = TOAddr(*sp, 0);
  }
  if (name) {
    bucket *b = meaning(run->scope, name, nullptr);
    if (b) forgethash(b);
  }
  release(*sp);
  --sp;
  return STEP_NEXT;
}

int op_WIPE(machine_run *run, space *) {
  if (run->scope) hashwipe(run->scope->table);
  return STEP_NEXT;
}

namespace {

int listnames(machine_run *run, char c) {
  if (!roomfor(run, 1)) return STEP_ERROR;
  pushspace(run, emptyvector());
  if (run->scope) list_symbols(&sp, run->scope->table, c);
  return STEP_NEXT;
}

// PREVIOUS undoes one push of the current level, never below the scope
// the run started with.
void previouscontext(machine_run *run) {
  scope_rec *s = run->scope;
  if (!s || s == run->start_scope || s->use_count < 0) return;
  if (s->use_count > 1) {
    run->scope = popsymtabs(s);
    return;
  }
  s = popsymtabs(s);  // lowers the count of a level pushed once
  // Levels above the run's first were pushed by CONTEXT in this run: a
  // new table goes with its level (popsymtabs), the global table stays.
  scope_rec *popped = s;
  run->scope = popsymtabs(s);
  // The level below must not keep designating the level just released.
  if (run->scope != popped) unlink_child(run->scope, popped);
}

}  // namespace

int op_VARIABLES(machine_run *run, space *) { return listnames(run, '_'); }
int op_FUNCTIONS(machine_run *run, space *) { return listnames(run, '.'); }

int op_CONTEXT(machine_run *run, space *pc) {
  // The level of the last call is no longer the one a next call replaces.
  if (pc->operand != 0) run->callee = nullptr;
  switch (pc->operand) {
    case MARK_LARGE: run->scope = push_new_table(run->scope, makehashtab()); break;
    case MARK_SMALL: run->scope = push_new_table(run->scope, makesmallhashtab()); break;
    case MARK_BASIC: run->scope = pushtable(run->scope, root_table(run->scope)); break;
    case MARK_PREVIOUS: previouscontext(run); break;
    case 0:
      if (workcount(run) < 1) return machine_error(run, 800);
      break;
    default: break;
  }
  return STEP_NEXT;
}

int op_OPERATOR(machine_run *, space *) {
  space &f = *sp;
  if (f.rank != FUNCTION || !f.data_pointer) return STEP_NEXT;
  space *body = static_cast<space *>(f.data_pointer);
  // The value holds a private copy instead of its share of the body.
  if (refcount(body) > 1) body = own_body(&f);
  body[0].flags |= ISOPERATOR;
  f.flags = body[0].flags;
  return STEP_NEXT;
}
