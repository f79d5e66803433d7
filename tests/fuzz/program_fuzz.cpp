// Whole programs on arbitrary bytes: each input is program text, compiled
// and run chunk by chunk as the loop does, then everything it made is
// released, so that nothing may crash, hang or leak.
//
// With KALMET_FUZZ_SPLIT=1 in the environment the run is made twice, on
// one unit and split over three at the smallest threshold, and the two
// outputs (standard output and error) must be the same.
//
// The harness links its own opcode table: the words that touch files, the
// shell, the terminal or the clock (and, when comparing, the ones that
// draw random numbers or set the units) are NOOPs here, and every other
// handler is counted, so that an input that loops or grows without end is
// stopped as a user's interrupt would stop it.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instr_values.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/math.h"
#include "core/refderef.h"
#include "core/support.h"
#include "core/timing.h"
#include "front/fill.h"
#include "front/loop.h"
#include "front/startup.h"
#include "front/symtab.h"
#include "front/system.h"
#include "tests/fuzz/value_bits.h"

namespace {

// Bounds of one input: records run, and items made by them.
constexpr unsigned long OPS_LIMIT = 200000;
constexpr unsigned long ITEMS_LIMIT = 8000000;
constexpr int CHUNKS_LIMIT = 64;

// Bounds of the nested values, which a few records can make far larger
// than they are stored: RESHAPE shares one item block among all its items,
// so that repeated, it makes a value whose blocks are reached along
// exponentially many paths; and an instruction that goes through a nested
// value item by item (a scalar function or a comparison on nested items, a
// print) goes through each block once on every path, taking each nested
// value on its way as a value of its own, so that it pays for every nested
// value the size of the tree below it. That one instruction cannot be
// stopped: the harness stops an input only between records. So the value
// each record leaves on top is measured as a tree, every block counted on
// each path that reaches it: its items along all paths (its size), and the
// sum of the sizes of all its nested values, itself included (its
// subtrees). Past TREE_LIMIT or SUBTREES_LIMIT the input stops before its
// next record. TREE_LIMIT is about the largest flat value the allocation
// bound allows (64 MB of 40-byte items: 1,677,721); SUBTREES_LIMIT lets
// through the deepest chain of enclosures the interpreter makes (4,096
// levels, 8,390,656, and 4,097 more for each item at its bottom) around a
// thousand items, and an instruction that goes through it takes some
// seconds here. The sizes are summed over the records too, up to
// PATHS_LIMIT, which bounds the measuring: a measurement goes through no
// more than the size. What is measured is the value, not how its blocks
// are shared, so that an input stops at the same record every run, and
// the serial and the split run of it alike.
constexpr u64 TREE_LIMIT = u64(1) << 21;
constexpr u64 SUBTREES_LIMIT = u64(12) << 20;
constexpr u64 PATHS_LIMIT = u64(1) << 26;

unsigned long ops_done = 0;
unsigned long items_made = 0;
u64 paths_seen = 0;
bool too_large = false;
bool comparing = false;

bool kept_out(u16 op) {
  switch (op) {
    case OP_INPUT: case OP_QUOTEDIN: case OP_SLEEP: case OP_WAIT: case OP_RANDOMISE:
    case OP_READ: case OP_TEXTREAD: case OP_SAVE: case OP_LOAD: case OP_DUMPSTACK:
    case OP_REMEMBER: case OP_WRITE: case OP_APPEND: case OP_TEXTWRITE: case OP_TEXTAPPEND:
    case OP_OPEN: case OP_CLOSE: case OP_DATAIN: case OP_DATAOUT: case OP_SEEK:
    case OP_REWIND: case OP_STREAMEDIT: case OP_EDIT: case OP_STEP: case OP_ENDPROCESS:
    case OP_CALL:
      return true;
    // Draws differ by unit count, and the units are the harness's to set
    // (IF draws for a condition between 0 and 1).
    case OP_TIME: case OP_ROLL: case OP_RANDOM: case OP_BOOLEAN: case OP_PROBABLY:
    case OP_DEAL: case OP_CHECK: case OP_SEED: case OP_PARALLEL: case OP_SERIAL: case OP_IF:
      return comparing;
    default:
      return false;
  }
}

// The harness's stop: the interrupt a user would give.
[[noreturn]] void stop_input() {
  exception(-1000 - SIGINT, nullptr, nullptr);
  std::abort();  // not reached: the report jumps
}

// The measuring is the harness's own: it pays no coverage tracing and
// gives libFuzzer no features of its own branches.
#if defined(__clang__)
#define NOT_COVERED __attribute__((no_sanitize("coverage")))
#else
#define NOT_COVERED
#endif

// A measure saturates here, far past every limit.
constexpr u64 MEASURE_CAP = u64(1) << 62;

NOT_COVERED u64 saturated_sum(u64 a, u64 b) { return a > MEASURE_CAP - b ? MEASURE_CAP : a + b; }

struct tree_measure {
  u64 size;      // items along all paths
  u64 subtrees;  // the sizes of all its nested values, itself included
};

// The nested blocks one measurement has measured, by address, so that a
// block reached along many paths is gone through once. Only the blocks
// that an item of a value of more than one item leads to are kept (a
// chain of enclosures is gone through as it is, with no look-up), and an
// item that leads where the item before it led (RESHAPE's items) takes
// that measure. A full table measures on without it, paying no more than
// the tree's size. The stamp tells this measurement's entries from
// earlier ones. The table tells only what is gone through, never the
// measure.
struct measured_block {
  const space *block;
  u32 stamp;
  tree_measure measure;
};
constexpr u32 MEMO_BITS = 12;
constexpr u32 MEMO_PROBES = 16;
measured_block memo[1u << MEMO_BITS];
u32 memo_stamp = 0;

NOT_COVERED measured_block *memo_slot(const space *v) {
  u64 h = (reinterpret_cast<uintptr_t>(v) >> 3) * 0x9E3779B97F4A7C15ull >> (64 - MEMO_BITS);
  for (u32 k = 0; k < MEMO_PROBES; ++k) {
    measured_block &m = memo[(h + k) & ((1u << MEMO_BITS) - 1)];
    if (m.stamp != memo_stamp || m.block == v) return &m;
  }
  return nullptr;
}

NOT_COVERED u64 saturated_product(u64 a, u64 b) {
  return a && b > MEASURE_CAP / a ? MEASURE_CAP : a * b;
}

// The nested value an item leads to, if any.
NOT_COVERED const space *nested_of(const element &e) {
  return e.kind == SUBARRAY ? e.sub : e.kind == KIND_FILE ? e.f.open_operand : nullptr;
}

NOT_COVERED bool holds_nested(const space *v) {
  return (v->flags & OWNSREFS) && v->data_pointer;
}

NOT_COVERED tree_measure measure_tree(const space *v, int level, bool kept) {
  measured_block *m = kept && holds_nested(v) ? memo_slot(v) : nullptr;
  if (m && m->stamp == memo_stamp) return m->measure;
  const space *start = v;
  // A chain of one-item values (enclosures) is followed down in a loop.
  u64 chain = 0;
  while (level <= MAXNESTING && holds_nested(v) && (v->rank == 0 || v->elements == 1)) {
    const space *sub = nested_of(items(*v)[0]);
    if (!sub) break;
    v = sub;
    ++chain;
    ++level;
  }
  u64 n = v->rank == 0 ? 1 : v->elements;
  tree_measure t{n, n};
  if (holds_nested(v) && level <= MAXNESTING) {
    u64 size = n, below = 0;
    const element *e = items(*v);
    const space *last = nullptr;
    tree_measure u{0, 0};
    for (u64 k = 0; k < n && below <= SUBTREES_LIMIT; ++k) {
      const space *sub = nested_of(e[k]);
      if (!sub) continue;
      if (sub != last) u = measure_tree(sub, level + 1, n > 1);
      last = sub;
      size = saturated_sum(size, u.size);
      below = saturated_sum(below, u.subtrees);
    }
    // Stopped short: past the limit anyway.
    t = below > SUBTREES_LIMIT ? tree_measure{MEASURE_CAP, MEASURE_CAP}
                               : tree_measure{size, saturated_sum(size, below)};
  }
  // The chain's values, each one item above the one below it.
  if (chain) {
    u64 sizes = saturated_sum(saturated_product(chain, t.size), chain * (chain + 1) / 2);
    t = {saturated_sum(t.size, chain), saturated_sum(t.subtrees, sizes)};
  }
  if (m) *m = {start, memo_stamp, t};
  return t;
}

// Measures the value a record left on top (see TREE_LIMIT).
NOT_COVERED void measure_top(const space *v) {
  u64 n = v->rank == 0 ? 1 : v->elements;
  tree_measure t{n, n};
  if (v->flags & OWNSREFS) {
    if (++memo_stamp == 0) {  // every 2^32 measurements: the old stamps go
      std::memset(static_cast<void *>(memo), 0, sizeof memo);
      memo_stamp = 1;
    }
    t = measure_tree(v, 0, false);
  }
  paths_seen = saturated_sum(paths_seen, t.size);
  if (t.size > TREE_LIMIT || t.subtrees > SUBTREES_LIMIT) too_large = true;
}

template <inline_instruction F, u16 OP>
int counted(machine_run *run, space *pc) {
  if (kept_out(OP)) return STEP_NEXT;
  if (++ops_done > OPS_LIMIT || items_made > ITEMS_LIMIT || paths_seen > PATHS_LIMIT || too_large)
    stop_input();
  int outcome = F(run, pc);
  if (sp > stack && sp <= stack + 2 * STACKREGION - 1 && sp->rank >= 0) {
    items_made += sp->elements;
    measure_top(sp);
  }
  return outcome;
}

}  // namespace

const inline_instruction machine_instructions[270] = {
#define INSTR(id, name, cat, c0, c1) counted<op_##id, OP_##id>,
#include "core/instructions.def"
#undef INSTR
};

namespace {

// A fresh session: what start-up sets, without starting it again.
void fresh_state() {
  endprocess = 0;
  A_Problem = 0;
  PrintOut = 0;
  stepping = 0;
  Trace = 0;
  Step = 0;
  violations = 0;
  kalmet_op = 0;
  makesystemvariables();
  stacktop = stacktops;
  for (space &slot : stack) slot = space{};
  sp = stack;
  cleartiming();
  SEED_PRNGS(0, &prngs_seed, 0);
}

// The chunks of `text` in order, as the loop runs them.
void run_chunks(char *text, int limit) {
  ops_done = 0;
  items_made = 0;
  paths_seen = 0;
  too_large = false;
  char *p = text;
  for (int chunks = 0; *p && !endprocess && chunks < limit; ++chunks) {
    char *before = p;
    signals_for_read();
    int compiled = fill(instructions, variables, quads, nullptr, &p, 0);
    signals_for_run();
    if (compiled > 0) {
      stacktop = stacktops;
      operations = 0;
      operators = 0;
      sp = machine(instructions, variables, stack + 1, stack + 1, sp, quads, 0, 0);
      cleanup(instructions);
    }
    // The loop's schedule, scaled down so that young and full collections,
    // promotions and lists filled while a collection runs all come often.
    collect_tables();
    if (p == before) break;
  }
}

// The frame and items of v, for the report of a difference.
void describe(const space *v, int level) {
  dprintf(2, "%*srank %d depth %d elements %u flags %#x\n", 2 * level, "", v->rank, v->depth,
          v->elements, v->flags);
  if (v->rank < 0 || !v->data_pointer || level > 3) return;
  u32 n = v->rank == 0 ? 1 : v->elements;
  for (u32 k = 0; k < n && k < 8; ++k) {
    const element &e = items(*v)[k];
    dprintf(2, "%*s item %u: kind %d repr %#x attr %#x\n", 2 * level, "", k, e.kind,
            e.representation, e.attributes);
    if (e.kind == SUBARRAY && e.sub && !(e.attributes & ATTR_NAMED)) describe(e.sub, level + 1);
  }
}

// Every binding the program left is written as SAVE writes it, the table
// wiped and the text run again: each must come back with the same frame,
// the same items bit for bit and the same re-readable text.
void roundtrip() {
  constexpr int KEPT = 64;
  struct binding {
    char *name;
    space value;
    char *text;
    char *bits;
  } kept[KEPT];
  int count = 0;
  if (!variables || !variables->table || workspace_refusal(variables, nullptr, nullptr)) return;
  bucket *table = variables->table;
  u32 n = table->table_kind == TABLE_SMALL ? SMALLTABLE : LARGETABLE;
  // The first KEPT bindings are checked; the rest still go through the
  // round trip.
  for (u32 i = 0; i < n && count < KEPT; ++i)
    for (bucket *e = table + i; occupied(e) && count < KEPT; e = e->next) {
      if (!e->value || e->value->flags == 0 || e->value->rank < 0) continue;
      kept[count] = {strdup(e->name), *e->value, strdup(value_bits::text(e->value).c_str()),
                     strdup(value_bits::of(e->value).c_str())};
      referencepoint(&kept[count].value);
      ++count;
    }
  char *saved = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&saved, &size);
  if (!f) std::abort();
  remember(f, variables);
  std::fclose(f);
  hashwipe(table);
  while (sp > stack) {
    dereferencepoint(sp);
    *sp-- = space{};
  }
  run_chunks(saved, 1 << 30);
  for (int k = 0; k < count; ++k) {
    binding &b = kept[k];
    bucket *now = checkmeaning(variables, b.name);
    space *v = now ? now->value : nullptr;
    char *again = v ? strdup(value_bits::text(v).c_str()) : nullptr;
    bool same = v && value_bits::of(v) == b.bits && std::strcmp(again, b.text) == 0;
    if (!same) {
      dprintf(2, "---- binding %s does not come back from:\n%s\n---- was:%s\n---- is:%s\n", b.name,
              saved, b.text, again ? again : "(none)");
      dprintf(2, "---- bits were:%s\n---- are:%s\n", b.bits, v ? value_bits::of(v).c_str() : " (none)");
      describe(&b.value, 0);
      if (v) describe(v, 0);
      std::abort();
    }
    std::free(again);
    dereferencepoint(&b.value);
    std::free(b.text);
    std::free(b.bits);
    std::free(b.name);
  }
  std::free(saved);
}

void run_text(char *text) {
  run_chunks(text, CHUNKS_LIMIT);
  if (processors > 1) wait_for_coprocessors();
  if (!comparing && !endprocess) roundtrip();
  release_session();
  fresh_state();
}

// Output capture of the comparing mode.
int out_fd = -1, err_fd = -1;

void rewind_capture() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (FILE *f : {stdout, stderr}) {
    if (ftruncate(fileno(f), 0) != 0) std::abort();
    std::rewind(f);
  }
}

// What the run wrote to `fd`, as a NUL-terminated malloc'd text.
char *captured(int fd, size_t *n) {
  std::fflush(stdout);
  std::fflush(stderr);
  off_t end = lseek(fd, 0, SEEK_END);
  size_t len = end > 0 ? size_t(end) : 0;
  char *buf = static_cast<char *>(std::malloc(len + 1));
  ssize_t got = pread(fd, buf, len, 0);
  len = got > 0 ? size_t(got) : 0;
  buf[len] = 0;
  *n = len;
  return buf;
}

void say(const char *what, const char *text, size_t n) {
  dprintf(2, "---- %s (%zu bytes):\n", what, n);
  if (write(2, text, n) < 0) return;
  dprintf(2, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *mode = std::getenv("KALMET_FUZZ_SPLIT");
  comparing = mode && *mode && *mode != '0';
  exchange_addressnames();
  quiet = 1;
  constraindirectories = 1;
  collect_often();
  if (comparing) {
    // -c1 -th2: three units.
    processors = 1;
    thrds = 2;
    // The interpreter writes through stdout and stderr, libFuzzer through
    // its own handle: the two streams are swapped for captured files.
    FILE *out = fdopen(memfd_create("kalmet-out", 0), "w+");
    FILE *err = fdopen(memfd_create("kalmet-err", 0), "w+");
    if (!out || !err) std::abort();
    stdout = out;
    stderr = err;
    out_fd = fileno(out);
    err_fd = fileno(err);
  }
  if (startup() != 0) std::abort();
  if (comparing && started_processors < 3) {
    dprintf(2, "the comparing mode needs three units, %u started\n", started_processors);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = static_cast<char *>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = 0;
  if (!comparing) {
    run_text(text);
    std::free(text);
    return 0;
  }

  size_t n[4];
  processors = 1;
  rewind_capture();
  run_text(text);
  char *serial_out = captured(out_fd, &n[0]);
  char *serial_err = captured(err_fd, &n[1]);

  processors = started_processors;
  MIN_PARALLEL = processors;
  rewind_capture();
  run_text(text);
  char *split_out = captured(out_fd, &n[2]);
  char *split_err = captured(err_fd, &n[3]);
  rewind_capture();

  bool same = n[0] == n[2] && n[1] == n[3] && std::memcmp(serial_out, split_out, n[0]) == 0 &&
              std::memcmp(serial_err, split_err, n[1]) == 0;
  if (!same) {
    say("program", text, size);
    say("serial stdout", serial_out, n[0]);
    say("split stdout", split_out, n[2]);
    say("serial stderr", serial_err, n[1]);
    say("split stderr", split_err, n[3]);
    std::abort();
  }
  std::free(serial_out);
  std::free(serial_err);
  std::free(split_out);
  std::free(split_err);
  std::free(text);
  return 0;
}
