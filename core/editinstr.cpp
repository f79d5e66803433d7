// ASSEMBLE, DISASSEMBLE and the editor round trip EDIT (TEXTEDIT).
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/exception.h"
#include "core/fileinstr.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/refderef.h"
#include "core/support.h"
#include "front/fill.h"

// Turns values into text and text back into values or functions, directly or through an external
// editor. DISASSEMBLE prints the top of the stack to a temporary file and reads it back as
// characters, while ASSEMBLE compiles characters chunk by chunk and pushes a function for each.
// EDIT writes the top value to a named file, waits for the editor, then pushes the edited text or
// runs it. Files and code blocks are registered with hold, so that a jump out of these methods
// leaves them to be released by a later hold.
extern char **environ;

namespace {

bool istext(const space &v) {
  return (v.flags & HASASCII) && !(v.flags & (COMPLEXED | STRUCTURED)) && v.rank >= 0 &&
         v.rank <= 1;
}

// The header, records, FUNCTIONEND and END of an unnamed function whose
// instructions are the chunk's n records (moved, with their references).
space chunk_function(space *code, u64 n) {
  // The three extra records are the header, FUNCTIONEND and the zeroed END. With n = 4 the block
  // has 7 records, fn counts 6 elements and the header inside the body counts 5.
  space *body = static_cast<space *>(newblock_n(n + 3, sizeof(space)));
  space fn{};
  fn.rank = FUNCTION;
  fn.flags = ISFUNCTION;
  fn.shape_pointer = stringdup(":");
  fn.depth = -1;
  fn.elements = u32(n + 2);
  fn.data_pointer = body;
  body[0] = fn;
  body[0].elements = u32(n + 1);
  // A raw copy takes over the references without counting them, so the caller must blank code[0]
  // before its block is cleaned up.
  std::memcpy(static_cast<void *>(body + 1), code, n * sizeof(space));
  space &e = body[n + 1];
  e = space{};
  e.rank = OPERATOR;
  e.flags = ISOPERATOR;
  opcode_of(e) = OP_FUNCTIONEND;
  e.shape_pointer = stringdup(";");
  body[n + 2] = space{};
  return fn;
}

// The editor through the shell: the path travels as "$1", this program's
// own path as "$2"; an empty EDITOR counts as unset.
void run_editor(const char *path) {
  const char *editor = std::getenv("EDITOR");
  // EDITOR stays unquoted so that it may carry arguments, while the quoted path remains one word.
  const char *script = editor && *editor ? "SHELL=$2; export SHELL; $EDITOR \"$1\""
                                         : "SHELL=$2; export SHELL; vi \"$1\"";
  char self[4096];
  ssize_t k = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink writes no terminator; if it fails, the path becomes an empty string.
  self[k > 0 ? k : 0] = '\0';
  char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(script),
                  const_cast<char *>("sh"), const_cast<char *>(path), self, nullptr};
  // Flushed first, so that earlier output appears before the editor takes the terminal.
  std::fflush(stdout);
  std::fflush(stderr);
  // As system(): the editor gets interrupt and quit, the interpreter waits.
  signals_for_read();
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  // Ignored signals stay ignored across exec, so the child needs them reset to their defaults.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGBUS);
  sigaddset(&defaults, SIGSEGV);
  sigaddset(&defaults, SIGFPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ) == 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawnattr_destroy(&attr);
  signals_for_run();
}

}  // namespace

int op_DISASSEMBLE(machine_run *run, space *pc) {
  FILE *f = std::tmpfile();
  if (!f) return machine_error(run, 711);
  int h = hold(__builtin_frame_address(0), f, nullptr, nullptr);
  PrintOut = 1;
  disass(f, "", sp, 0, pc->operand == OP_TEXTWRITE ? 0 : 1);
  PrintOut = 0;
  std::fputc(4, f);
  long end = std::ftell(f);
  // Leaves out the byte 4 just written: 10 bytes of text give end = 11 and n = 10. A failed ftell
  // gives 0.
  u64 n = end > 0 ? u64(end - 1) : 0;
  std::rewind(f);
  u64 got = 0;
  unsigned char *bytes = read_all(f, &got);
  release_held(h);
  space v = text_value(bytes, got < n ? got : n);
  dropref(bytes);
  // The operand is released only once its replacement exists.
  dereferencepoint(sp);
  *sp = v;
  return STEP_NEXT;
}

int op_ASSEMBLE(machine_run *run, space *) {
  if (!istext(*sp)) return machine_error(run, 981);
  u64 n = (sp->flags & ISEMPTY) || !sp->data_pointer ? 0 : (sp->flags & ISSCALAR) ? 1 : sp->elements;
  // Room for the text, a space, a period and the NUL. For n = 3 the block has 6 bytes and end lies
  // at offset 5, on the NUL.
  char *text = static_cast<char *>(newblock(n + 3));
  const element *cells = items(*sp);
  for (u64 k = 0; k < n; ++k) text[k] = char(cells[k].a);
  std::memcpy(text + n, " .", 3);
  dereferencepoint(sp);
  --sp;
  space *code = static_cast<space *>(newblock_n(CODEBLOCK, sizeof(space)));
  int h = hold(__builtin_frame_address(0), nullptr, code, nullptr);
  char *cursor = text;
  char *end = text + n + 2;
  // A NUL byte ends the text as the compiler reads it.
  while (cursor < end && *cursor) {
    // Room is checked before compiling, as each pass pushes at most one function.
    if (!roomfor(run, 1)) {
      release_held(h);
      dropref(text);
      return STEP_ERROR;
    }
    char *was = cursor;
    signals_for_read();
    int k = fill(code, run->scope, run->quads, nullptr, &cursor, 0);
    signals_for_run();
    if (k > 0) {
      if (code[0].rank == FUNCTION) {
        space fn = code[0];
        // The extra reference must come before cleanup, which gives up the chunk's own; the
        // function then survives on the stack.
        referencepoint(&fn);
        *++sp = fn;
        cleanup(code);
      } else {
        *++sp = chunk_function(code, u64(k - 1));
      }
    }
    // Blanks the block so that the next release finds END first and does not touch records already
    // moved or cleaned.
    code[0] = space{};
    // Stops when fill consumed nothing, which would otherwise repeat forever.
    if (cursor <= was) break;
  }
  release_held(h);
  dropref(text);
  return STEP_NEXT;
}

int op_EDIT(machine_run *run, space *pc) {
  bool text = pc->operand == OP_TEXTREAD;
  char path[] = "/tmp/kalmetXXXXXX";
  int fd = mkstemp(path);
  FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) {
      close(fd);
      unlink(path);
    }
    return machine_error(run, 711);
  }
  int h = hold(__builtin_frame_address(0), f, nullptr, path);
  // With no value to edit, the editor opens an empty file and nothing is popped later.
  bool value = workcount(run) > 0;
  if (value) {
    if (text) dump(f, "", sp);
    // The editor's text is run in this scope: its bindings decide "::".
    keyword_scope = run->scope;
    PrintOut = 1;
    disass_value(f, sp);
    PrintOut = 0;
    keyword_scope = nullptr;
    operations += (sp->flags & ISEMPTY) ? 0 : (sp->flags & ISSCALAR) ? 1 : sp->elements;
  }
  std::fflush(f);
  std::fclose(f);
  // The stream is already closed, so the entry must forget it or release would close it twice; the
  // path stays held for unlinking.
  hold_file(h, nullptr);

  run_editor(path);

  // Opened anew by name, because many editors save by replacing the file.
  f = std::fopen(path, "r");
  if (!f) {
    release_held(h);
    return machine_error(run, 710);
  }
  hold_file(h, f);
  // Popped only after the reopening succeeded, so error 710 leaves the value on the stack.
  if (value) {
    dereferencepoint(sp);
    --sp;
  }
  if (text) {
    u64 n = 0;
    unsigned char *bytes = read_all(f, &n);
    if (!roomfor(run, 1)) {
      dropref(bytes);
      release_held(h);
      return STEP_ERROR;
    }
    // The final newline is not part of the text.
    *++sp = text_value(bytes, n > 1 ? n - 1 : 0);
    dropref(bytes);
  } else {
    run_file(run, f);
  }
  release_held(h);
  return STEP_NEXT;
}
