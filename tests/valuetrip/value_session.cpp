// A session as `kalmet -q` runs it, program on standard input, that writes
// at its end what it left, bit for bit (tests/fuzz/value_bits.h), to the
// file its one argument names: each binding of the global table by name
// (set, or "unset"), then each value on the stack, each with its
// re-readable text. Two sessions whose files are alike left the same
// values. The value round trips (valuetrip.py) compare a session with a
// fresh one that LOADs its workspace.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/audit.h"
#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/support.h"
#include "front/cmdline.h"
#include "front/loop.h"
#include "front/startup.h"
#include "front/symtab.h"
#include "front/system.h"
#include "tests/fuzz/value_bits.h"

namespace {

// A text on one line: its line breaks and control bytes escaped.
std::string one_line(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) {
      char e[8];
      std::snprintf(e, sizeof e, "\\x%02x", c);
      out += e;
    } else
      out += char(c);
  }
  return out;
}

std::string described(space *v) {
  if (!v || v->flags == 0) return "unset";
  return value_bits::of(v) + " text " + one_line(value_bits::text(v));
}

void write_left(FILE *out) {
  std::map<std::string, std::string> bindings;
  if (bucket *table = root_table(variables)) {
    u32 n = table->table_kind == TABLE_SMALL ? SMALLTABLE : LARGETABLE;
    for (u32 i = 0; i < n; ++i)
      for (bucket *e = table + i; occupied(e); e = e->next) bindings[e->name] = described(e->value);
  }
  for (const auto &[name, what] : bindings) std::fprintf(out, "binding %s %s\n", one_line(name).c_str(), what.c_str());
  for (space *p = stack + 1; p <= sp; ++p)
    std::fprintf(out, "stack %ld %s\n", long(p - stack), described(p).c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE < PROGRAM\n", argv[0]);
    return 2;
  }
  char name[] = "kalmet", q[] = "-q";
  char *args[] = {name, q, nullptr};
  exchange_addressnames();
  if (commandline(2, args) >= 0) return 2;
  if (startup() != 0) return 1;
  readcompile_chunks();
  stopworkers();
  FILE *out = std::fopen(argv[1], "w");
  if (!out) return 1;
  write_left(out);
  std::fclose(out);
  release_session();
  if (audit_on()) audit_session_end();
  return 0;
}
