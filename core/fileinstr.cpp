// Output and file instructions: OUTPUT, PRINT, READ, TEXTREAD, LOAD, SAVE,
// DUMPSTACK, REMEMBER, WRITE, APPEND, TEXTWRITE, TEXTAPPEND, OPEN, CLOSE
// and REWIND.
#include "core/fileinstr.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "core/control_util.h"
#include "core/disass_value.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/fill.h"
#include "front/files.h"
#include "front/symtab.h"

namespace {

struct held_entry {
  void *frame;
  FILE *f;
  space *code;
  char *path;  // counted
};
constexpr int HELD = 3 * MAXRUNDEPTH;
held_entry held[HELD];
int held_count = 0;

void release_entry(held_entry &e) {
  if (e.f && e.f != stdout) std::fclose(e.f);
  if (e.code) {
    cleanup(e.code);
    dropref(e.code);
  }
  if (e.path) {
    unlink(e.path);
    dropref(e.path);
  }
  e = held_entry{};
}

// The codes an instruction reports for a name: not characters, rank
// above 1, cannot open.
struct name_errors {
  int not_text, structured, cannot_open;
};

// The name on top for the instructions that build it themselves; null
// after reporting.
char *own_name(machine_run *run, const name_errors &codes) {
  int why = 0;
  char *name = filename_of(*sp, &why);
  if (!name) {
    machine_error(run, why == 1 ? codes.not_text : codes.structured);
    return nullptr;
  }
  if (constraindirectories && !checkpath(name)) {
    dropref(name);
    machine_error(run, 720);
    return nullptr;
  }
  return name;
}

// A file that did not open or could not be read. An interrupt that broke
// off the wait for a FIFO or a device is taken here, where every value on
// the stack is still whole, in place of the file's error.
int cannot_open(machine_run *run, int code) {
  if (pending_signal) take_pending_signal();
  return machine_error(run, code);
}

FILE *open_own(machine_run *run, const name_errors &codes, const char *mode) {
  char *name = own_name(run, codes);
  if (!name) return nullptr;
  FILE *f = mode[0] == 'r' ? open_for_reading(name) : std::fopen(name, mode);
  dropref(name);
  if (!f) cannot_open(run, codes.cannot_open);
  return f;
}

// Interrupts wait while a held stream is closed and let go, so that a jump
// never finds it closed and still held.
struct deferred_interrupts {
  sigset_t before;
};
void defer_interrupts(deferred_interrupts *d) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &set, &d->before);
}
void allow_interrupts(const deferred_interrupts *d) { pthread_sigmask(SIG_SETMASK, &d->before, nullptr); }

// Finishes the written stream of entry h; false when a write or the close
// failed.
bool finish_held(int h, FILE *f) {
  deferred_interrupts d;
  defer_interrupts(&d);
  hold_file(h, nullptr);
  bool ok = finish_output(f);
  allow_interrupts(&d);
  release_held(h);
  return ok;
}

// Standard output about to be written by an instruction that reports a
// failed write: what was printed before is not its failure.
void start_stdout() {
  std::fflush(stdout);
  clearerr(stdout);
}

void drop_top() {
  dereferencepoint(sp);
  --sp;
}

u64 itemcount(const space &v) {
  if (v.flags & ISEMPTY || !v.data_pointer) return 0;
  return (v.flags & ISSCALAR) ? 1 : v.elements;
}

void print_value(FILE *f, space *v, int readable) {
  PrintOut = 1;
  if (readable) {
    // READ runs a file chunk by chunk: there a long value goes in pieces
    // that each fit one, as in a workspace file.
    disassembly::chunk_ended();
    disassembly::resume_splitting(f != stdout);
    disass_value(f, v);
    disassembly::resume_splitting(false);
  } else
    disass(f, "", v, 0, 0);
  PrintOut = 0;
}

constexpr name_errors READ_ERRORS{701, 702, 710};
constexpr name_errors LOAD_ERRORS{715, 716, 714};
constexpr name_errors SAVE_ERRORS{708, 709, 713};
constexpr name_errors DUMP_ERRORS{721, 722, 723};
constexpr name_errors REMEMBER_ERRORS{724, 725, 726};
constexpr name_errors WRITE_ERRORS{703, 704, 711};

int read_or_load(machine_run *run, bool load) {
  const name_errors &codes = load ? LOAD_ERRORS : READ_ERRORS;
  FILE *f = open_own(run, codes, "r");
  if (!f) return STEP_ERROR;
  own_time t = own_time_start();
  int h = hold(__builtin_frame_address(0), f, nullptr, nullptr);
  drop_top();
  if (load) {
    while (sp >= run->work_base) drop_top();
    if (run->scope && run->scope->table) hashwipe(run->scope->table);
  }
  if (run->run_depth + 1 > MAXRUNDEPTH) {
    release_held(h);
    return machine_error(run, 806);
  }
  run_file(run, f);
  bool failed = std::ferror(f);
  release_held(h);
  if (failed) return machine_error(run, codes.cannot_open);
  return own_time_end(&t, load ? OP_LOAD : OP_READ);
}

// SAVE, REMEMBER and DUMPSTACK. The name stays on the stack until the file
// is complete, so that a failure leaves the operands as they were.
int write_state(machine_run *run, const name_errors &codes, bool workspace, bool stackfile) {
  if (stackfile && !workspace && (sp->flags & ISEMPTY)) {
    start_stdout();
    dumpstack(stdout, run->frame_base, sp - 1);
    if (!finish_output(stdout)) return machine_error(run, codes.cannot_open);
    drop_top();
    return STEP_NEXT;
  }
  // The name first: a refused name costs no walk of the bindings.
  char *name = own_name(run, codes);
  if (!name) return STEP_ERROR;
  if (workspace)
    if (int code = workspace_refusal(run->scope, stackfile ? run->frame_base : nullptr, sp - 1)) {
      dropref(name);
      return machine_error(run, code);
    }
  staged_file s;
  bool made = stage_file(name, &s);
  dropref(name);
  if (!made) return cannot_open(run, codes.cannot_open);
  int h = hold(__builtin_frame_address(0), s.f, nullptr, s.temp[0] ? s.temp : nullptr);
  if (workspace) remember(s.f, run->scope);
  if (stackfile) dumpstack(s.f, run->frame_base, sp - 1);
  deferred_interrupts d;
  defer_interrupts(&d);
  hold_file(h, nullptr);
  hold_path(h, nullptr);
  bool ok = commit_staged(&s);
  allow_interrupts(&d);
  release_held(h);
  if (!ok) return machine_error(run, codes.cannot_open);
  drop_top();
  return STEP_NEXT;
}

// APPEND, TEXTWRITE and TEXTAPPEND; `failed` is the code of a write that
// did not go through.
int print_to(space *pc, const char *mode, int readable, int failed) {
  FILE *f = openfile(pc, sp, mode, nullptr);
  int h = hold(__builtin_frame_address(0), f, nullptr, nullptr);
  operations += itemcount(*sp);
  print_value(f, sp - 1, readable);
  if (!finish_held(h, f)) {
    exception(failed, &sp, pc);
    error_jump(-1);
  }
  drop_top();
  return STEP_NEXT;
}

// The first file item of a file value, depth first.
element *first_file_item(space *v) {
  element *cells = items(*v);
  u32 n = (v->flags & SINGLEITEM) ? 1 : v->elements;
  if (!cells || (v->flags & ISEMPTY)) return nullptr;
  for (u32 k = 0; k < n; ++k) {
    if (cells[k].kind == KIND_FILE) return &cells[k];
    if (space *sub = nested_array(cells[k]))
      if (element *e = first_file_item(sub)) return e;
  }
  return nullptr;
}

}  // namespace

int hold(void *frame, FILE *f, space *code, const char *path) {
  // Entries whose owner's frame lies at or below this one were left by a
  // jump: their owner is gone.
  while (held_count > 0 && held[held_count - 1].frame <= frame) release_entry(held[--held_count]);
  if (held_count == HELD) exceptionjump(806);
  char *copy = path ? stringdup(path) : nullptr;
  held_entry &e = held[held_count];
  e.frame = frame;
  e.f = f;
  e.code = code;
  e.path = copy;
  return held_count++;
}

void hold_file(int h, FILE *f) { held[h].f = f; }

void hold_path(int h, const char *path) {
  held_entry &e = held[h];
  char *old = e.path;
  e.path = path ? stringdup(path) : nullptr;
  if (old) dropref(old);
}

void release_held(int h) {
  while (held_count > h) release_entry(held[--held_count]);
}

space text_value(const unsigned char *bytes, u64 n) {
  if (n == 0) {
    space v = emptyvector();
    v.flags |= HASASCII;
    return v;
  }
  if (n > 0xFFFFFFFFull) exceptionjump(27);
  element *cells = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u64 k = 0; k < n; ++k) {
    cells[k].kind = ASCII;
    cells[k].representation = REPR_TEXT;
    cells[k].a = bytes[k];
  }
  space v{};
  v.data_pointer = cells;
  v.elements = u32(n);
  if (n == 1) {
    v.rank = 0;
    v.flags = ISSCALAR | HASASCII;
    return v;
  }
  element *s = static_cast<element *>(newblock(sizeof(element)));
  s->kind = INTEGER;
  s->representation = REPR_NUMBER;
  s->i = i32(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
  v.rank = 1;
  v.depth = 1;
  v.flags = ISVECTOR | HASASCII;
  v.shape_pointer = s;
  v.last_index = u32(n - 1);
  return v;
}

unsigned char *read_all(FILE *f, u64 *n) {
  u64 used = 0, capacity = 4096;
  unsigned char *buf = static_cast<unsigned char *>(newblock(capacity));
  for (int c; (c = std::getc(f)) != EOF;) {
    if (used == capacity) {
      capacity *= 2;
      buf = static_cast<unsigned char *>(Reallocate(buf, capacity));
    }
    buf[used++] = static_cast<unsigned char>(c);
  }
  *n = used;
  return buf;
}

void run_file(machine_run *run, FILE *f) {
  // A zeroed block starts with END, so releasing it is harmless at any time.
  space *code = static_cast<space *>(newblock_n(CODEBLOCK, sizeof(space)));
  int h = hold(__builtin_frame_address(0), nullptr, code, nullptr);
  for (;;) {
    signals_for_read();
    int n = fill(code, run->scope, run->quads, f, nullptr, 0);
    signals_for_run();
    if (n == 0) {
      code[0] = space{};
      if (std::feof(f) || std::ferror(f)) break;
      continue;
    }
    if (code[0].rank == OPERATOR && opcode_of(code[0]) == OP_ENDPROCESS) break;
    machine(code, run->scope, run->frame_base, run->work_base, sp, run->quads, run->run_depth + 1,
            run->process);
    cleanup(code);
    code[0] = space{};
  }
  release_held(h);
}

int op_OUTPUT(machine_run *, space *pc) {
  if (pc->operand == OP_NOOP) {
    dump(stdout, "", sp);
  } else {
    if (!(sp->flags & ISEMPTY)) dump(stdout, "", sp);
    std::fputc('\n', stdout);
  }
  return STEP_NEXT;
}

int op_PRINT(machine_run *run, space *pc) {
  op_OUTPUT(run, pc);
  drop_top();
  return STEP_NEXT;
}

int op_READ(machine_run *run, space *) { return read_or_load(run, false); }
int op_LOAD(machine_run *run, space *) { return read_or_load(run, true); }

int op_TEXTREAD(machine_run *run, space *) {
  FILE *f = open_own(run, READ_ERRORS, "r");
  if (!f) return STEP_ERROR;
  int h = hold(__builtin_frame_address(0), f, nullptr, nullptr);
  u64 n = 0;
  unsigned char *bytes = read_all(f, &n);
  bool failed = std::ferror(f);
  release_held(h);
  if (failed) {
    dropref(bytes);
    return cannot_open(run, READ_ERRORS.cannot_open);
  }
  space v = text_value(bytes, n);
  dropref(bytes);
  dereferencepoint(sp);
  *sp = v;
  return STEP_NEXT;
}

int op_SAVE(machine_run *run, space *) { return write_state(run, SAVE_ERRORS, true, true); }
int op_REMEMBER(machine_run *run, space *) { return write_state(run, REMEMBER_ERRORS, true, false); }
int op_DUMPSTACK(machine_run *run, space *) { return write_state(run, DUMP_ERRORS, false, true); }

int op_WRITE(machine_run *run, space *) {
  FILE *f = stdout;
  if (!(sp->flags & ISEMPTY)) {
    f = open_own(run, WRITE_ERRORS, "w");
    if (!f) return STEP_ERROR;
  } else {
    start_stdout();
  }
  int h = hold(__builtin_frame_address(0), f, nullptr, nullptr);
  operations += itemcount(*sp);
  print_value(f, sp - 1, 1);
  std::fputc('\n', f);
  if (!finish_held(h, f)) return machine_error(run, WRITE_ERRORS.cannot_open);
  drop_top();
  return STEP_NEXT;
}

constexpr int APPEND_FAILED = 705;

int op_APPEND(machine_run *, space *pc) { return print_to(pc, "a", 1, APPEND_FAILED); }
int op_TEXTWRITE(machine_run *, space *pc) { return print_to(pc, "w", 0, WRITE_ERRORS.cannot_open); }
int op_TEXTAPPEND(machine_run *, space *pc) { return print_to(pc, "a", 0, APPEND_FAILED); }

int op_OPEN(machine_run *, space *pc) {
  space *lower = sp - 1;
  if (lower->flags & HASFILE) {
    drop_top();
    element *e = first_file_item(lower);
    if (!e) return STEP_NEXT;
    if (stream_is_open(e->f.stream)) {
      forget_stream(e->f.stream);
      std::fclose(e->f.stream);
    }
    e->f.stream = std::fopen(e->name, "r+b");
    if (!e->f.stream) {
      exception(712, &sp, pc);
      error_jump(-1);
    }
    register_stream(e->f.stream);
    return STEP_NEXT;
  }
  // The second operand stays on the stack until the file is open, so that
  // a refused name leaves both operands as they were.
  char *name = nullptr;
  FILE *f = openfile(pc, lower, "r+b", &name);
  register_stream(f);
  space *second = static_cast<space *>(newblock(sizeof(space)));
  *second = *sp;
  --sp;
  element *item = static_cast<element *>(newblock(sizeof(element)));
  item->kind = KIND_FILE;
  item->representation = REPR_BINARY;
  item->attributes = ATTR_NAMED | (pc->operand == OP_SMALL ? ATTR_R : 0);
  item->name = name;
  item->f.stream = f;
  item->f.spare_pointer = nullptr;
  item->f.open_operand = second;
  dereferencepoint(sp);
  space v{};
  v.rank = 0;
  v.flags = ISSCALAR | HASFILE;
  v.elements = 1;
  v.data_pointer = item;
  *sp = v;
  return STEP_NEXT;
}

int op_CLOSE(machine_run *, space *pc) {
  closefile(sp, pc);
  drop_top();
  return STEP_NEXT;
}

int op_REWIND(machine_run *, space *pc) {
  rewindfile(sp, pc);
  drop_top();
  return STEP_NEXT;
}
