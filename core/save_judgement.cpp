// SAVE's judgement of a function: whether its text, read back by LOAD,
// gives a function whose calls reach what this one's reach. Every record
// of its body and of the bodies nested in it is judged by the table it
// reaches along the chain its body's run gets (call_of says what a call
// pushes, as it says it for the machine), never through what a record
// caches. A table the text makes again (the own table of a body in it, a
// context its run pushes) or the global table may be reached; any other
// (a maker's, a context's that the text does not make, the table of a
// call's level that LOAD replaces) may be passed over, but a lookup that
// ends there, or an instruction that acts on it, reads back otherwise.
#include <cstring>

#include "core/disass_value.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/symtab.h"

namespace disassembly {

namespace {

// The levels the judgement pushes on its chains: its own, never linked
// into a chain of the session (no level designates them as its child).
// Each knows whether the text makes its table again. Levels past the last
// one are not judged: the function is refused.
constexpr u32 LEVELS = 1u << 14;
scope_rec levels[LEVELS];
bool levels_rebuilt[LEVELS];
u32 levels_used = 0;

bool judged_level(const scope_rec *s) { return s >= levels && s < levels + LEVELS; }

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
};

struct judgement {
  const scope_rec *root;  // the root level of the chains
  const bucket *global;
  const scope_rec *seen;
  int level;
};

bool rebuilt_table(const bucket *table, const scope_rec *chain, const own_tables *path) {
  if (table == fresh_context()) return true;
  for (; path; path = path->outer)
    if (path->own && table == path->own) return true;
  for (const scope_rec *s = chain; s && judged_level(s); s = s->parent)
    if (s->table == table && levels_rebuilt[s - levels]) return true;
  return false;
}

// Whether a lookup may end in `table`: the global one, or one the text
// makes again.
bool may_reach(const bucket *table, const scope_rec *chain, const own_tables *path, const judgement &j) {
  return !table || table == j.global || rebuilt_table(table, chain, path);
}

// The table a name that nothing binds is bound in (bind_anew), and the
// one WIPE, VARIABLES and FUNCTIONS act on: the innermost with a table.
const bucket *innermost_table(const scope_rec *chain) {
  for (const scope_rec *s = chain; s; s = s->parent)
    if (s->table) return s->table;
  return nullptr;
}

// A level of the judgement's pushed on `chain`; null when none is left.
scope_rec *push_level(const scope_rec *chain, bucket *table, bool rebuilt, const judgement &j) {
  if (levels_used == LEVELS) return nullptr;
  scope_rec *s = &levels[levels_used];
  levels_rebuilt[levels_used++] = rebuilt;
  auto *parent = const_cast<scope_rec *>(chain);
  *s = scope_rec{table, 1, parent, s, const_cast<scope_rec *>(j.root)};
  return s;
}

// A run's chain as the judgement follows it: its current level, and the
// level it pushed for its last call.
struct run_chain {
  const scope_rec *scope;
  const scope_rec *callee;
  const scope_rec *start;
  bool lost;  // out of levels
};

// What a call of the function whose body starts at `header` makes of the
// run's chain (call_of), the callee's table being one the text makes again
// when `rebuilt`. Returns the callee's chain; `after` (when given) takes the
// caller's chain after the call, which keeps the callee's table innermost.
const scope_rec *call_chain(run_chain &run, const space *header, bool keeps, bool rebuilt, const judgement &j) {
  call_push push = call_of(header, run.scope, keeps ? run.callee : nullptr);
  const scope_rec *caller = run.scope;
  if (push.replaces) caller = run.callee->parent;
  const scope_rec *chain = caller;
  if (push.table && !(caller && caller->table == push.table)) {
    bool global = push.table == j.global;
    chain = push_level(caller, push.table, rebuilt || global, j);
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
        if (judged_level(run.scope)) ++const_cast<scope_rec *>(run.scope)->use_count;
        return true;
      }
      const scope_rec *s = push_level(run.scope, const_cast<bucket *>(j.global), true, j);
      if (!s) return false;
      run.scope = s;
      return true;
    }
    case MARK_PREVIOUS: {
      // Never below the level the run started with.
      auto *s = const_cast<scope_rec *>(run.scope);
      if (!s || s == run.start || !judged_level(s)) return true;
      if (s->use_count > 1)
        --s->use_count;
      else
        run.scope = s->parent;
      return true;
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

// A body's own table holds what compiling its text leaves there and no
// more: an unset binding of each of its .names and of each label it only
// uses, the position of each label it defines. A table that a run has set,
// wiped, forgotten from or bound anew in is not one the text makes again.
bool own_as_compiled(const space *header, const bucket *own) {
  if (!own) return true;
  for (const space *r = header + 1; !isend(*r); ++r)
    if (compile_binds(*r) && !checkhash(const_cast<bucket *>(own), static_cast<const char *>(r->shape_pointer)))
      return false;
  bool as_compiled = true;
  each_binding(own, [&](const bucket *e) {
    bool named = false, defined = false;
    for (const space *r = header + 1; !isend(*r); ++r)
      if (compile_binds(*r) && std::strcmp(static_cast<const char *>(r->shape_pointer), e->name) == 0) {
        named = true;
        defined = defined || r->rank == OPERATOR;
      }
    bool set = e->value && e->value->flags != 0;
    if (!named || set != defined) as_compiled = false;
  });
  return as_compiled;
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
  const space *header;
  definition_chain defined;
  const own_tables *path;
  judgement &j;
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

// A name record, judged by what resolution finds along the run's chain and
// then the definition's: a read its first set binding, a write the first
// of any kind (or where the name is bound anew), a label the binding it
// holds while that is live.
bool name_reads_back(const space *r, const body_judge &b, const scope_rec *chain) {
  auto name = static_cast<const char *>(r->shape_pointer);
  u16 tag = lookup_tag(*r);
  bool reading = r->rank != ADDRESS;
  if (!name) return true;
  const space *found = nullptr;
  if (r->rank == LABEL) {
    auto held = static_cast<const space *>(r->data_pointer);
    if (held && binding_live(held)) found = held;
    tag = TAG_SLIL;
  }
  // A plain name's binding is the global table's, after LOAD as before.
  if (tag == TAG_SGIG) return true;
  if (!found) found = reached_binding(chain, b.defined, tag, name, reading);
  if (!found) {
    // A word that shadows an instruction reads back as a _name, whose
    // record the error that nothing binds it shows otherwise.
    if (r->flags & CHAINWORD) return false;
    // Bound anew where the name's first use binds it.
    if (reading || tag == TAG_SAIG) return true;
    return may_reach(innermost_table(chain), chain, b.path, b.j);
  }
  const bucket *home = binding_home(found);
  // SAVE writes no unset binding: a write that reaches an unset binding of
  // the global table reaches, after LOAD, what lies past it, or binds the
  // name anew, a $ name in the innermost table, a _ name in the global one.
  if (!reading && found->flags == 0 && home == b.j.global)
    return tag == TAG_SAIG && !bound_outside_global(b, chain, name);
  return may_reach(home, chain, b.path, b.j);
}

bool body_reads_back(const space *header, run_chain run, const own_tables *outer, judgement &j);

// A function value the record before `at` leaves, called or applied as
// the record at `at` says, judged along the chain it gets there.
bool nested_reads_back(const space *fn, const space &next, run_chain &run, const own_tables *path, judgement &j) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  if (!header || fn->elements < 2) return true;
  if (!rereadable_body_constants(fn, j.level + 1, j.seen)) return false;
  run_by how = how_run(*fn, next);
  run_chain inner{run.scope, nullptr, nullptr, false};
  bool rebuilt = definition_of(header).own || rebuilt_table(call_of(header, run.scope, nullptr).table, run.scope, path);
  if (how == RUN_CALLED) {
    inner.scope = call_chain(run, header, true, rebuilt, j);
  } else if (how != RUN_HERE) {
    run_chain apart = run;
    inner.scope = call_chain(apart, header, false, rebuilt, j);
    if (apart.lost) return false;
  }
  if (run.lost) return false;
  inner.start = inner.scope;
  ++j.level;
  bool ok = body_reads_back(header, inner, path, j);
  if (ok && how == RUN_LATER) {
    // A value that the run leaves or binds may be called from anywhere
    // later: as from top level too.
    run_chain top{j.root, nullptr, nullptr, false};
    top.scope = call_chain(top, header, true, rebuilt, j);
    top.start = top.scope;
    top.callee = nullptr;
    ok = !top.lost && body_reads_back(header, top, path, j);
  }
  --j.level;
  return ok;
}

// A call of a function a name is bound to (a global one, or one the text
// makes again): the caller keeps its table innermost. What the function's
// own text does is judged where it is bound.
void named_call(const space *r, const space &next, run_chain &run, const body_judge &b) {
  if (r->rank != VARIABLE) return;
  auto name = static_cast<const char *>(r->shape_pointer);
  const space *v = r->operand == TAG_SGIG && !(r->flags & CHAINWORD)
                       ? reached_binding(b.j.root, {}, TAG_SGIG, name, true)
                       : reached_binding(run.scope, b.defined, lookup_tag(*r), name, true);
  if (!v || v->rank != FUNCTION || !v->data_pointer || v->elements < 2) return;
  auto *header = static_cast<const space *>(v->data_pointer);
  bool called = header->flags & ISOPERATOR || (next.rank == OPERATOR && instruction_of(next).op == OP_EXECUTE);
  if (!called) return;
  definition_chain d = definition_of(header);
  call_chain(run, header, true, d.own != nullptr, b.j);
}

bool body_reads_back(const space *header, run_chain run, const own_tables *outer, judgement &j) {
  definition_chain defined = definition_of(header);
  if (!own_as_compiled(header, defined.own)) return false;
  own_tables path{defined.own, outer};
  body_judge b{header, defined, &path, j};
  for (const space *r = header + 1; !isend(*r); ++r) {
    const space &next = r[1];
    switch (r->rank) {
      case VARIABLE:
      case LABEL:
        if (!name_reads_back(r, b, run.scope)) return false;
        named_call(r, next, run, b);
        break;
      case ADDRESS:
        if (!(r->flags & ISLOCAL) && !name_reads_back(r, b, run.scope)) return false;
        break;
      case FUNCTION:
        if (!nested_reads_back(r, next, run, &path, j)) return false;
        break;
      case OPERATOR: {
        instruction in = instruction_of(*r);
        const space &before = r[-1];
        bool keyed = r != header + 1 && before.rank >= 0;
        switch (in.op) {
          case OP_WIPE:
          case OP_VARIABLES:
          case OP_FUNCTIONS:
            if (!may_reach(innermost_table(run.scope), run.scope, &path, j)) return false;
            break;
          case OP_CONTEXT:
            if (!context_change(run, in.operand, j)) return false;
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
            if (!key) break;
            // AT looks a key without a prefix up in the global table.
            bool global = in.op == OP_AT && !key_along_chain(key);
            bool ok = global || !key[0] || key_reaches_back(key, run.scope, &path, j);
            dropref(key);
            if (!ok) return false;
            if (in.op == OP_DO && foreign_bindings(run.scope, &path, j)) return false;
            break;
          }
          case OP_EXECUTE:
            // A text: compiled and run along the chain, by names it holds.
            if (keyed && before.flags & HASASCII && foreign_bindings(run.scope, &path, j)) return false;
            if (keyed && before.flags & HASASCII && !may_reach(innermost_table(run.scope), run.scope, &path, j))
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
  return true;
}

}  // namespace

bool function_reads_back(const space *fn, int level, const scope_rec *seen, bool standalone) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  if (!header || fn->elements < 2) return true;
  const scope_rec *root = seen ? root_level(seen) : variables;
  judgement j{root, root ? root->table : nullptr, seen, level};
  if (level == 0) levels_used = 0;
  u32 mark = levels_used;
  definition_chain defined = definition_of(header);
  bucket *pushed = call_of(header, root, nullptr).table;
  // A function whose call pushes a table that is neither the global one
  // nor its own (its maker's, a context's) is written in a context of its
  // own, which stands for that table; inside another value it has none.
  bool foreign = pushed && pushed != j.global && pushed != defined.own;
  if (foreign && (!standalone || fn->flags & CONDITIONAL)) return false;
  if (!rereadable_body_constants(fn, level, seen)) return false;
  run_chain run{root, nullptr, nullptr, false};
  run.scope = call_chain(run, header, true, defined.own != nullptr, j);
  run.start = run.scope;
  run.callee = nullptr;
  bool ok = !run.lost && body_reads_back(header, run, nullptr, j);
  levels_used = mark;
  return ok;
}

bool pushes_foreign_table(const space *fn, const scope_rec *seen) {
  auto *header = static_cast<const space *>(fn->data_pointer);
  if (fn->rank != FUNCTION || !header || fn->elements < 2) return false;
  const scope_rec *root = seen ? root_level(seen) : variables;
  bucket *pushed = call_of(header, root, nullptr).table;
  return pushed && pushed != (root ? root->table : nullptr) && pushed != definition_of(header).own;
}

}  // namespace disassembly
