// The compiler on arbitrary bytes: every chunk of the input is compiled
// and released again; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/globals.h"
#include "core/refderef.h"
#include "front/fill.h"
#include "front/symtab.h"

namespace {
space code[CODEBLOCK];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *text = static_cast<char *>(newblock(size + 1));
  std::memcpy(text, data, size);
  bucket *table = makehashtab();
  scope_rec *scope = makemeaning(table);
  char *p = text;
  // The chunks in order, as the loop reads them.
  for (int chunks = 0; *p && chunks < 64; ++chunks) {
    stepping = 0;
    char *before = p;
    int n = fill(code, scope, quads, nullptr, &p, 0);
    if (n > 0) cleanup(code);
    if (p == before) break;
  }
  fill_release();
  stepping = 0;
  kalmet_op = 0;
  hashwipe(table);
  let_go_level(scope);
  dropref(table);
  dropref(text);
  return 0;
}
