// Input, execution and time instructions: INPUT, QUOTEDIN, EXECUTE, TIME,
// SLEEP and WAIT.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/control_util.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/timing.h"
#include "front/fill.h"

namespace {

// A code block for one nested compilation.
space *codeblock() { return static_cast<space *>(newblock_n(CODEBLOCK, sizeof(space))); }

int compile(space *code, machine_run *run, FILE *in, char **text, int newline_mode) {
  signals_for_read();
  int n = fill(code, run->scope, run->quads, in, text, newline_mode);
  signals_for_run();
  return n;
}

// Runs a compiled chunk as a nested run and cleans it up. The block is
// held meanwhile: a primitive's error jumps past this frame to the top-level
// recovery point, which then lets go of the chunk's records and the block.
void run_chunk(machine_run *run, own_time *t, space *code, space *frame_base, space *work_base) {
  take_run_hold(HOLD_CODE, nullptr, code);
  nested_run(run, t, code, false, frame_base, work_base);
  drop_run_hold();
  cleanup(code);
}

// Executed text nests a run for every chunk: as deep as calls go, no deeper.
bool room_to_nest(const machine_run *run) { return run->run_depth + 1 <= MAXRUNDEPTH; }

bool istext(const space &v) {
  return (v.flags & HASASCII) && !(v.flags & (COMPLEXED | STRUCTURED)) &&
         (v.rank == 0 || v.rank == 1);
}

// Sleeps for `seconds` plus `micros`; a signal held for the machine ends
// the pause early (the machine then acts on it).
void pause_for(double seconds, long micros) {
  timespec d;
  d.tv_sec = time_t(seconds);
  d.tv_nsec = micros * 1000L;
  while (nanosleep(&d, &d) == -1 && errno == EINTR && !pending_signal) {
  }
}

// A read of standard input that a signal cut short ends like the line;
// the stream is left readable for the chunks that follow.
int read_byte() {
  int c = std::getc(stdin);
  if (c == EOF && std::ferror(stdin) && errno == EINTR) std::clearerr(stdin);
  return c;
}

element ascii_item(unsigned char c) {
  element e{};
  e.kind = ASCII;
  e.representation = REPR_TEXT;
  e.a = c;
  return e;
}

}  // namespace

int op_INPUT(machine_run *run, space *) {
  own_time t = own_time_start();
  if (sp > stacktop || !room_to_nest(run)) return machine_error(run, 806);
  space *before = sp;
  space *code = codeblock();
  if (compile(code, run, stdin, nullptr, 1) > 0) {
    // A fresh frame: the typed chunk cannot consume the values below.
    run_chunk(run, &t, code, sp + 1, sp + 1);
  }
  dropref(code);
  if (sp <= before && !pushspace(run, emptyvector())) return STEP_ERROR;
  return own_time_end(&t, OP_INPUT);
}

int op_QUOTEDIN(machine_run *run, space *) {
  if (sp > stacktop) return machine_error(run, 806);
  // The value stands on the stack while it grows, so nothing read is lost.
  space *v = ++sp;
  *v = emptyvector();
  v->flags |= HASASCII;
  v->depth = 1;
  u64 n = 0, capacity = 0;
  for (int c; (c = read_byte()) != EOF && c != '\n';) {
    if (n == capacity) {
      capacity = capacity ? capacity * 2 : 16;
      v->data_pointer = Reallocate(v->data_pointer, capacity * sizeof(element));
    }
    items(*v)[n++] = ascii_item(static_cast<unsigned char>(c));
    v->elements = u32(n);
    v->last_index = u32(n - 1);
    shape(*v)->i = i32(n);
  }
  if (n == 0) {
    if (v->data_pointer) dropref(v->data_pointer);
    v->data_pointer = nullptr;
    return STEP_NEXT;
  }
  v->data_pointer = Reallocate(v->data_pointer, n * sizeof(element));
  if (n == 1) {
    dropref(v->shape_pointer);
    v->shape_pointer = nullptr;
    v->rank = 0;
    v->depth = 0;
    v->flags = ISSCALAR | HASASCII;
    v->last_index = 0;
    return STEP_NEXT;
  }
  v->flags = ISVECTOR | HASASCII;
  return STEP_NEXT;
}

int op_EXECUTE(machine_run *run, space *pc) {
  if (sp->rank == FUNCTION) return callfunction(run, pc);
  if (!istext(*sp)) return machine_error(run, 995);
  if (!room_to_nest(run)) return machine_error(run, 806);
  own_time t = own_time_start();

  u64 n = sp->elements;
  element *e = items(*sp);
  if (!e) n = 0;
  char *text = static_cast<char *>(newblock(n + 3));
  for (u64 i = 0; i < n; ++i) text[i] = e[i].kind == ASCII ? char(e[i].a) : ' ';
  text[n] = ' ';
  text[n + 1] = '.';
  text[n + 2] = '\0';
  dereferencepoint(sp);
  --sp;

  space *code = n ? codeblock() : nullptr;
  take_run_hold(HOLD_BLOCK, nullptr, text);
  char *cursor = text;
  // A NUL byte ends the text as the compiler reads it.
  while (cursor < text + n && *cursor) {
    char *was = cursor;
    if (compile(code, run, nullptr, &cursor, 0) > 0)
      run_chunk(run, &t, code, run->frame_base, run->work_base);
    if (cursor <= was) break;
  }
  drop_run_hold();
  if (code) dropref(code);
  dropref(text);
  return own_time_end(&t, OP_EXECUTE);
}

int op_TIME(machine_run *run, space *) {
  if (sp > stacktop) return machine_error(run, 806);
  tval = readclock();
  space v = summation;
  v.rank = 0;
  v.flags = ISSCALAR | HASREAL;
  v.elements = 1;
  v.shape_pointer = nullptr;
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = REAL;
  e->representation = REPR_TIME;
  e->r = tval / 86400.0 + 2440587.5;
  v.data_pointer = e;
  *++sp = v;
  return STEP_NEXT;
}

int op_SLEEP(machine_run *run, space *) {
  space *v = sp;
  element *e = v->rank >= 0 ? items(*v) : nullptr;
  if (!(v->flags & SINGLEITEM) || !(v->flags & (HASINTEGER | HASREAL)) || !e) return STEP_NEXT;
  if (e->kind == REAL) {
    double s = e->r;
    if (!(s >= 0.0)) return machine_error(run, 949);
    // Beyond a century is as good as forever, and fits every time_t.
    if (s > 3.2e9) s = 3.2e9;
    double whole = std::floor(s);
    pause_for(whole, long((s - whole) * 1e6));
  } else if (e->kind == INTEGER) {
    if (e->i < 0) return machine_error(run, 949);
    pause_for(double(e->i), 0);
  }
  dereferencepoint(sp);
  --sp;
  return STEP_NEXT;
}

int op_WAIT(machine_run *, space *) {
  std::fputs("\nWaiting... press ENTER to continue: ", stderr);
  read_byte();
  return STEP_NEXT;
}
