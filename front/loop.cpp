// The read-compile-execute loop and the exit sequence.
#include "front/loop.h"

#include <cstdio>
#include <cstring>

#include "core/audit.h"
#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/fileinstr.h"
#include "core/globals.h"
#include "core/machine.h"
#include "core/refderef.h"
#include "core/timing.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {

// A system variable is a binding like any other: what it holds goes with
// the counts it holds, so an over-count shows as a leak, never repaired here.
void releasequad(space &q) {
  dereferencepoint(&q);
  q = space{};
}

}  // namespace

void release_session() {
  fill_release();
  while (sp > stack) {
    --sp;
    dereferencepoint(sp + 1);
  }
  // The bindings go first, everywhere: a function let go of lets go of
  // the levels and tables it holds, the global ones among them.
  if (variables) {
    // The chain runs from the root through its children; a root is its own
    // child, and so is the innermost scope.
    for (scope_rec *s = variables; s; s = s->child == s ? nullptr : s->child)
      if (s->table) hashwipe(s->table);
  }
  release_kept();
  releasequad(quads[QUAD_IO]);
  releasequad(quads[QUAD_CT]);
  fill_release();
  if (variables) {
    let_go_level(variables);
    variables = nullptr;
  }
  if (memory) {
    forgethash(memory);
    drop_table(memory);
    memory = nullptr;
  }
  // Slots let go of keep what they last held: nothing may hide a lost
  // block from a leak checker at the exit.
  std::memset(static_cast<void *>(stack), 0, sizeof stack);
  std::memset(static_cast<void *>(instructions), 0, sizeof instructions);
  forget_unit_copies();
}

void readcompile_chunks() {
  // Under the count audit the collections keep their schedule, scaled
  // down so that its paths run often.
  if (audit_on()) collect_often();
  while (!endprocess) {
    if (!quiet) {
      std::printf("\n\nKalmet [%ld]> ", long(sp - stack));
      std::fflush(stdout);
    }
    signals_for_read();
    int compiled = fill(instructions, variables, quads, stdin, nullptr, 0);
    signals_for_run();
    if (compiled == 0) {
      // Abandoned: the block has no END record and is neither run nor
      // released. At the end of input nothing more can come.
      if (std::feof(stdin) || std::ferror(stdin)) endprocess = 1;
      collect_tables();
      if (audit_on()) audit_chunk();
      continue;
    }
    stacktop = stacktops;
    operations = 0;
    operators = 0;
    sp = machine(instructions, variables, stack + 1, stack + 1, sp, quads, 0, 0);
    // No instruction runs now: whatever a jump out of one left held (a
    // stream, a new file that SAVE had not yet renamed) goes.
    release_held(0);
    cleanup(instructions);
    collect_tables();
    std::fflush(stdout);
    if (audit_on()) audit_chunk();
    verbs += operators;
  }
}

int readcompileexecute() {
  readcompile_chunks();
  stopworkers();
  if (!quiet) {
    if (opstime) timingreport(stdout);
    std::printf("\n%s\n", errors(999));
  }
  std::putchar('\n');
  release_session();
  if (audit_on()) audit_session_end();
  tval = readclock();
  writespent(stdout, tval - starttime);
  std::fflush(stdout);
  return 0;
}
