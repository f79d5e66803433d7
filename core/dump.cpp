// Dumps for people and stack files for the scanner.
#include "core/disass_value.h"
#include "core/globals.h"
#include "core/support.h"

void dump(FILE *out, const char *title, space *v) {
  PrintOut = 1;
  std::fputs(title, out);
  disass(out, "", v, 0, 0);
  std::fflush(out);
  PrintOut = 0;
}

void dumpstack(FILE *out, space *from, space *to) {
  // The forms of the functions are judged afresh: the session may have
  // changed since the last SAVE judged them.
  disassembly::judgement_begin();
  // One chunk holds the values until it is full, and each value may bind
  // names that the words of the values after it must not read back as.
  disassembly::chunk_ends();
  disassembly::chunk_ended();
  for (space *p = from; p <= to; ++p) disassembly::chunk_binds(p);
  for (space *p = from; p <= to; ++p) {
    disassembly::room_for_value(out);
    PrintOut = 1;
    workspace_value(out, p);
    PrintOut = 0;
    std::fputc('\n', out);
  }
  disassembly::chunk_ends();
  std::fputs(".\n", out);
  disassembly::chunk_ended();
  std::fflush(out);
}
