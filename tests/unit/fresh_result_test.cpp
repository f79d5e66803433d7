// Results written into a new block: every byte of every item is what a
// cleared block filled by the function's item rule holds, even when the
// block comes from storage that held other bytes (a reused heap chunk, the
// kept large block), serial and split, for functions of every family.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "dyadic/descriptors.h"
#include "dyadic/dyadic_frame.h"
#include "tests/unit/test_values.h"

namespace {

struct member {
  const char *name;
  void (*fn)(space **, space *, space *, int);
  const dyadic_desc &desc;
  bool boolean;  // takes truth values
};

const member members[] = {
    {"ADD", add, add_desc, false},
    {"SUBTRACT", subtract, subtract_desc, false},
    {"MULTIPLY", multiply, multiply_desc, false},
    {"DIVIDE", divide, divide_desc, false},
    {"RESIDUE", residue, residue_desc, false},
    {"MAXIMUM", maximum, maximum_desc, false},
    {"POWER", power, power_desc, false},
    {"LESS", less, less_desc, false},
    {"IDENTICAL", identical, identical_desc, false},
    {"AND", and_, and_desc, true},
    {"STRONGOR", strongor, strongor_desc, true},
    {"CIRCULAR", circular, circular_desc, false},
};

// Integers (booleans for the logic functions) or reals; the right operand
// may be one item.
std::vector<element> cells(u32 n, bool real, bool boolean, bool left) {
  std::vector<element> v(n);
  for (u32 i = 0; i < n; ++i) {
    i32 k = boolean ? i32((i / (left ? 3 : 5)) & 1) : left ? 1 + i32(i % 1000) : 1 + i32(i % 3);
    v[i] = real ? tv::item_real(k * 0.5) : tv::item_int(k, boolean ? REPR_BOOLEAN : REPR_NUMBER);
  }
  return v;
}

// Storage of `bytes` that held other bytes, given back so that the next
// block of that size is likely made from it.
void dirty(u64 n) {
  void *b = newblock_n(n, sizeof(element));
  std::memset(b, 0xA5, n * sizeof(element));
  dropref(b);
}

class FreshResult : public tv::WorkerTest {};

TEST_F(FreshResult, EveryByteAsFromAClearedBlock) {
  space pc{};
  pc.rank = OPERATOR;
  pc.flags = ISOPERATOR;
  for (const member &m : members) {
    bool boolean = m.boolean;
    for (u32 n : {1003u, 120000u}) {
      for (int form = 0; form < 2; ++form) {
        for (int real = 0; real < 2; ++real) {
          if (boolean && real) continue;
          for (int split = 0; split < 2; ++split) {
            SCOPED_TRACE(std::string(m.name) + " n " + std::to_string(n) + " form " +
                         std::to_string(form) + " real " + std::to_string(real) + " split " +
                         std::to_string(split));
            processors = split ? 4 : 1;
            MIN_PARALLEL = split ? 4 : 1001;
            opcode_of(pc) = m.desc.opcode;
            std::vector<element> l = cells(n, real, boolean, true);
            std::vector<element> r = cells(form ? 1 : n, false, boolean, false);
            space L = tv::vec(l), R = form ? tv::scalar(r[0]) : tv::vec(r);
            // Both operands stay held, so the result takes a new block.
            space keepL = L, keepR = R;
            referencepoint(&keepL);
            referencepoint(&keepR);
            dirty(n);
            push(L);
            push(R);
            ASSERT_EQ(tv::guarded([&] { m.fn(&sp, &pc, quads, 0); }), 0);
            ASSERT_NE(items(*sp), items(keepL));
            const element *got = items(*sp);
            for (u32 i = 0; i < n; ++i) {
              element want;
              std::memset(&want, 0, sizeof want);
              const element &li = l[i], &ri = r[form ? 0 : i];
              dyadic_tally t{0, 0, 0, uint8_t(form ? FORM_RIGHT : FORM_PAIR)};
              // In the single forms the single item may be the rule's first.
              bool swapped = m.desc.single_first && form;
              const element &a = swapped ? ri : li, &b = swapped ? li : ri;
              dyadic_item_fn f = dyadic_rule(m.desc, a.kind, b.kind);
              ASSERT_NE(f, nullptr);
              f(a, b, want, t);
              ASSERT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << "item " << i;
            }
            pop();
            dereferencepoint(&keepL);
            dereferencepoint(&keepR);
          }
        }
      }
    }
  }
}

}  // namespace
