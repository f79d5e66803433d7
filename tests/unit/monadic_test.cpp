// The monadic scalar functions through their frame: item rules of every
// kind, block choice and copy-on-write, nested and octonion ownership,
// errors, the repair of #CT, the truth draws, and serial against split runs.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "monadic/draws.h"
#include "monadic/monadic_frame.h"
#include "tests/unit/test_values.h"

namespace {

using namespace tv;

using member = monadic_member;

void boolean_main(space *top, space *pc, space *q, int w) { boolean(top, pc, q, w, &prngs_seed); }

const member members[] = {
    {"CONJUGATE", OP_CONJUGATE, conjugate},  {"NEGATIVE", OP_NEGATIVE, negative},
    {"SIGNUM", OP_SIGNUM, signum},           {"DIRECTION", OP_DIRECTION, direction},
    {"RECIPROCAL", OP_RECIPROCAL, reciprocal}, {"MAGNITUDE", OP_MAGNITUDE, magnitude},
    {"FLOOR", OP_FLOOR, flooring},           {"CEILING", OP_CEILING, ceiling},
    {"TRUNCATE", OP_TRUNCATE, Truncate},     {"EXPONENTIAL", OP_EXPONENTIAL, exponential},
    {"NATURALLOG", OP_NATURALLOG, naturallog}, {"PITIMES", OP_PITIMES, pitimes},
    {"FACTORIAL", OP_FACTORIAL, factorial},  {"NOT", OP_NOT, not_},
    {"BOOLEAN", OP_BOOLEAN, boolean_main},   {"LOGICAL", OP_LOGICAL, logical},
};

const member &find(const std::string &name) { return find_member(members, name); }

// #CT as start-up makes it.
void reset_ct() {
  space &ct = quads[QUAD_CT];
  dereferencepoint(&ct);
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = REAL;
  e->representation = REPR_LOGICAL;
  e->attributes = ATTR_NAMED;
  e->name = stringdup("#CT");
  e->r = 1e-15;
  ct = space{};
  ct.flags = ISSCALAR | HASREAL;
  ct.elements = 1;
  ct.data_pointer = e;
}

class Monadic : public tv::WorkerTest {
 protected:
  static void TearDownTestSuite() {
    tv::WorkerTest::TearDownTestSuite();
    dereferencepoint(&quads[QUAD_CT]);
    quads[QUAD_CT] = space{};
  }
  void SetUp() override {
    tv::WorkerTest::SetUp();
    reset_ct();
  }

  // Runs the member on the top value; returns the error code (0: none).
  int run(const member &m, int work_mode = 0, std::string *err_text = nullptr) {
    space pc = record_of(m.op);
    return tv::guarded([&] { m.fn(sp, &pc, quads, work_mode); }, err_text, true);
  }

  // The member's result on one item, as text; in place and into a new
  // block must agree, and a shared operand must keep its item.
  std::string on(const std::string &name, element e) {
    const member &m = find(name);
    std::string out[2];
    for (int shared = 0; shared < 2; ++shared) {
      element copy = e;
      if (e.kind == OCTONION) {
        copy.o = static_cast<double *>(newblock(8 * sizeof(double)));
        std::memcpy(copy.o, e.o, 8 * sizeof(double));
      }
      push(vec({copy}));
      std::string before = describe_value(*sp);
      space other = *sp;
      if (shared) referencepoint(&other);
      int code = run(m);
      out[shared] = code ? "error " + std::to_string(code) : describe(items(*sp)[0]);
      if (shared) {
        EXPECT_EQ(describe_value(other), before) << name << ": the other holder's value changed";
        dereferencepoint(&other);
      }
      dereferencepoint(sp);
      *sp-- = space{};
    }
    EXPECT_EQ(out[0], out[1]) << name << ": in place and new block differ";
    if (e.kind == OCTONION) dropref(e.o);
    return out[0];
  }
};

struct rule_case {
  const char *fn;
  element in;
  const char *want;
};

// Item rules, one item each (in place and new block).
TEST_F(Monadic, ItemRules) {
  const double inf = INFINITY, nan = NAN;
  const rule_case cases[] = {
      // NEGATIVE
      {"NEGATIVE", item_int(-2147483647 - 1), "k5p8a0:2147483648"},
      {"NEGATIVE", item_int(1, REPR_BOOLEAN), "k4p8a0:-1"},
      {"NEGATIVE", item_int(5, REPR_BINARY), "k4p4a0:-5"},
      {"NEGATIVE", item_real(0.0), "k5p8a0:-0"},
      {"NEGATIVE", item_char(1, REPR_BINARY), "k2p4a0:255"},
      {"NEGATIVE", item_char(128, REPR_BINARY), "k2p4a0:128"},
      {"NEGATIVE", item_char('a'), "error 164"},
      {"NEGATIVE", item_complex(1, -2, REPR_POLAR), "k6p64a0:-1,2"},
      {"NEGATIVE", item_complex(1, -2, REPR_BOOLEAN), "k6p8a0:-1,2"},
      // CONJUGATE
      {"CONJUGATE", item_int(7, REPR_BINARY, ATTR_R), "k4p4a256:7"},
      {"CONJUGATE", item_complex(3, 4), "k6p16a0:3,-4"},
      {"CONJUGATE", item_quat(1, 2, 3, 4, REPR_LOGICAL), "k7p8a0:1,-2,-3,-4"},
      {"CONJUGATE", item_char('a'), "error 994"},
      // SIGNUM
      {"SIGNUM", item_complex(0, -2), "k4p8a0:-1"},
      {"SIGNUM", item_complex(0, 0), "k4p8a0:0"},
      {"SIGNUM", item_complex(nan, 1), "k4p8a0:-1"},
      {"SIGNUM", item_complex(0, nan), "k4p8a0:-1"},
      {"SIGNUM", item_real(nan, REPR_LOGICAL), "k4p2a0:0"},
      {"SIGNUM", item_quat(nan, -1, 0, 0), "k4p8a0:1"},
      {"SIGNUM", item_octo({0, 0, -3}), "k4p8a0:-1"},
      // DIRECTION
      {"DIRECTION", item_complex(3, 4), "k6p16a0:0.59999999999999998,0.80000000000000004"},
      {"DIRECTION", item_complex(3, 4, REPR_BOOLEAN), "k6p8a0:0.59999999999999998,0.80000000000000004"},
      {"DIRECTION", item_real(-0.5), "k4p8a0:-1"},
      {"DIRECTION", item_complex(0, 0), "k6p16a0:nan,nan"},
      // RECIPROCAL
      {"RECIPROCAL", item_int(4, REPR_BOOLEAN), "k5p1a0:0.25"},
      {"RECIPROCAL", item_int(0), "k5p8a0:inf"},
      {"RECIPROCAL", item_real(-0.0), "k5p8a0:-inf"},
      {"RECIPROCAL", item_complex(3, 4), "k6p16a0:0.12,-0.16"},
      {"RECIPROCAL", item_quat(1, 1, 1, 1), "k7p16a0:0.25,-0.25,-0.25,-0.25"},
      // MAGNITUDE
      {"MAGNITUDE", item_int(-2147483647 - 1), "k5p8a0:2147483648"},
      {"MAGNITUDE", item_int(-3, REPR_BINARY), "k4p8a0:3"},
      {"MAGNITUDE", item_real(-0.0), "k5p8a0:0"},
      {"MAGNITUDE", item_complex(3, 4, REPR_POLAR), "k5p8a0:5"},
      {"MAGNITUDE", item_octo({0, 3, 0, 0, 0, 0, 0, 4}), "k5p8a0:5"},
      // FLOOR and CEILING
      {"FLOOR", item_real(2.75), "k4p8a0:2"},
      {"FLOOR", item_real(-2.5), "k4p8a0:-3"},
      {"FLOOR", item_real(2147483647.25), "k4p8a0:2147483647"},
      {"FLOOR", item_real(-2147483647.5), "k5p8a0:-2147483648"},
      {"FLOOR", item_real(3e9), "k5p8a0:3000000000"},
      {"FLOOR", item_real(nan), "k5p8a0:nan"},
      {"FLOOR", item_real(2.5, REPR_NUMBER, ATTR_R), "k4p8a256:2"},
      {"FLOOR", item_complex(1.25, 2.25), "k6p16a0:1,2"},
      {"FLOOR", item_complex(1.5, 2.5), "k6p16a0:2,2"},
      {"FLOOR", item_complex(1.75, 2.5), "k6p16a0:2,2"},
      {"FLOOR", item_complex(1.5, 2.75), "k6p16a0:1,3"},
      {"CEILING", item_complex(1.5, 2.5), "k6p16a0:1,3"},
      {"CEILING", item_complex(0.5, 0.5), "k6p16a0:-0,1"},
      {"CEILING", item_real(-0.5), "k4p8a0:0"},
      {"FLOOR", item_quat(0.5, 0.25, 0.25, 0), "k7p16a0:1,0,0,0"},
      {"FLOOR", item_quat(0.5, 0.25, 0.125, 0), "k7p16a0:0,0,0,0"},
      {"FLOOR", item_quat(0.25, 0.5, 0.5, 0), "k7p16a0:0,1,0,0"},
      {"CEILING", item_quat(0.5, 0.875, 0.125, 0), "k7p16a0:1,1,0,0"},
      {"CEILING", item_quat(0.5, 0.75, 0.75, 0), "k7p16a0:0,1,1,0"},
      {"FLOOR", item_octo({0.5, 0.5}), "k8p16a0:1,0,0,0,0,0,0,0"},
      {"FLOOR", item_char('a'), "error 994"},
      // TRUNCATE
      {"TRUNCATE", item_real(-2.75), "k4p8a0:-2"},
      {"TRUNCATE", item_real(-0.5), "k4p8a0:0"},
      {"TRUNCATE", item_real(2147483647.75), "k4p8a0:2147483647"},
      {"TRUNCATE", item_real(-2147483648.5), "k5p8a0:-2147483648"},
      {"TRUNCATE", item_real(-inf), "k5p8a0:-inf"},
      {"TRUNCATE", item_real(1.5, REPR_NUMBER, ATTR_R), "k4p8a0:1"},
      {"TRUNCATE", item_complex(-1.5, 2.5), "k6p16a0:-1,2"},
      {"TRUNCATE", item_octo({0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 3.5, -3.5}),
       "k8p16a0:0,-0,1,-1,2,-2,3,-3"},
      // EXPONENTIAL, NATURALLOG, PITIMES
      {"EXPONENTIAL", item_int(0), "k5p8a0:1"},
      {"EXPONENTIAL", item_complex(0, 3.141592653589793), "k6p16a0:-1,0"},
      {"EXPONENTIAL", item_complex(0, 3.141592653589793 / 2), "k6p16a0:0,1"},
      {"EXPONENTIAL", item_complex(0, 3.141592653589793, REPR_LOGICAL), "k6p8a0:-1,0"},
      {"EXPONENTIAL", item_quat(1, 0, 0, 0), "k5p8a0:2.7182818284590451"},
      {"EXPONENTIAL", item_quat(0, 3.141592653589793, 0, 0), "k7p16a0:-1,0,0,0"},
      {"EXPONENTIAL", item_octo({1}), "k5p8a0:2.7182818284590451"},
      {"NATURALLOG", item_int(0), "k5p8a0:-inf"},
      {"NATURALLOG", item_int(-1), "k5p8a0:nan"},
      {"NATURALLOG", item_complex(-1, 0), "k6p16a0:0,3.1415926535897931"},
      {"NATURALLOG", item_complex(-1, -0.0), "k6p16a0:0,3.1415926535897931"},
      {"NATURALLOG", item_complex(1, 1e-17), "k6p16a0:0,0"},
      {"NATURALLOG", item_quat(-2, 0, 0, 0), "k6p16a0:0.69314718055994529,3.1415926535897931"},
      {"NATURALLOG", item_quat(2, 0, 0, 0), "k5p8a0:0.69314718055994529"},
      {"NATURALLOG", item_quat(0, 0, 0, 0), "k5p8a0:-inf"},
      {"NATURALLOG", item_quat(0, 1, 0, 0), "k7p16a0:0,1.5707963267948966,0,0"},
      // A vector part that vanishes beside the real part: the finite limit.
      {"NATURALLOG", item_quat(-1, 1e-17, 0, 0), "k7p16a0:0,3.1415926535897931,0,0"},
      {"NATURALLOG", item_quat(2, 1e-100, 0, 0), "k7p16a0:0.69314718055994529,5.0000000000000001e-101,0,0"},
      {"NATURALLOG", item_octo({-1, 0, 0, 0, 0, 0, 0, 1e-20}), "k8p16a0:0,0,0,0,0,0,0,3.1415926535897931"},
      {"PITIMES", item_int(2, REPR_BINARY), "k5p4a0:6.2831853071795862"},
      {"PITIMES", item_char('a'), "error 994"},
      // FACTORIAL
      {"FACTORIAL", item_int(0), "k4p8a0:1"},
      {"FACTORIAL", item_int(12), "k4p8a0:479001600"},
      {"FACTORIAL", item_int(13), "k5p8a0:6227020800"},
      {"FACTORIAL", item_int(-1), "error 36"},
      {"FACTORIAL", item_int(-5), "error 36"},
      {"FACTORIAL", item_real(-2.0), "error 36"},
      {"FACTORIAL", item_real(0.5), "k5p8a0:0.88622692545275805"},
      {"FACTORIAL", item_complex(3, 1e-16, REPR_POLAR), "k6p8a0:6,0"},
      {"FACTORIAL", item_quat(1, 0, 0, 0), "error 991"},
      // NOT
      {"NOT", item_int(5), "k4p1a0:0"},
      {"NOT", item_int(-3, REPR_NUMBER, ATTR_R), "k4p1a0:1"},
      {"NOT", item_int(0, REPR_BINARY), "k4p4a0:-1"},
      {"NOT", item_char(' '), "k4p1a0:1"},
      {"NOT", item_char(200), "k4p1a0:0"},
      {"NOT", item_char(0x41, REPR_BINARY), "k2p4a0:190"},
      {"NOT", item_real(1.5), "k5p2a0:0"},
      {"NOT", item_real(-2.0), "k5p2a0:1"},
      {"NOT", item_real(-0.0), "k5p2a0:1"},
      {"NOT", item_real(nan), "k5p2a0:nan"},
      {"NOT", item_complex(0.2, 1.7, REPR_LOGICAL), "k6p2a0:0.80000000000000004,0"},
      {"NOT", item_quat(0.5, 1.5, 0, 0, REPR_LOGICAL), "k7p2a0:0.5,-0.5,1,1"},
      {"NOT", item_quat(0.5, 1.5, 0, 0, REPR_NUMBER), "k7p2a0:0.5,0,1,1"},
      // BOOLEAN (no draws) and LOGICAL
      {"BOOLEAN", item_real(0.7, REPR_NUMBER, ATTR_R), "k4p1a0:1"},
      {"BOOLEAN", item_real(-1.0), "k4p1a0:0"},
      {"BOOLEAN", item_real(0.7, REPR_BOOLEAN), "k5p1a0:0.69999999999999996"},
      {"BOOLEAN", item_int(5, REPR_BOOLEAN), "k4p1a0:5"},
      {"BOOLEAN", item_int(-2), "k4p1a0:0"},
      {"BOOLEAN", item_char(0, REPR_BINARY), "k4p1a0:0"},
      {"BOOLEAN", item_char(' '), "k4p1a0:0"},
      {"BOOLEAN", item_octo({0.7, 0.2}, REPR_BOOLEAN), "k8p1a0:0.69999999999999996,0.20000000000000001,0,0,0,0,0,0"},
      {"BOOLEAN", item_complex(0.75, 0.25), "k6p1a0:1,0"},
      {"LOGICAL", item_real(1.5), "k5p2a0:1"},
      {"LOGICAL", item_real(-0.5), "k5p2a0:0"},
      {"LOGICAL", item_real(-0.0), "k5p2a0:-0"},
      {"LOGICAL", item_real(1.5, REPR_LOGICAL), "k5p2a0:1.5"},
      {"LOGICAL", item_int(7), "k4p1a0:1"},
      {"LOGICAL", item_complex(2, -1, REPR_NUMBER), "k6p2a0:1,0"},
      {"LOGICAL", item_octo({2, 0.5}, REPR_BOOLEAN), "k8p2a0:2,0.5,0,0,0,0,0,0"},
      {"LOGICAL", item_char('a'), "k4p1a0:1"},
  };
  for (const rule_case &c : cases) EXPECT_EQ(on(c.fn, c.in), c.want) << c.fn << " " << describe(c.in);
}

// Every member refuses unicode, files and kinds that are no items, and a
// nested item in a value whose flags say it has none.
TEST_F(Monadic, RefusedKinds) {
  for (const member &m : members) {
    SCOPED_TRACE(m.name);
    element u{};
    u.kind = UNICODE;
    u.u = 0x263A;
    element f{};
    f.kind = KIND_FILE;
    for (element bad : {u, f}) {
      push(vec({item_int(1), bad}));
      EXPECT_EQ(run(m), 994);
      EXPECT_EQ(sp->elements, 2u);  // the operand is still there
      dereferencepoint(sp);
      *sp-- = space{};
    }
    space v = vec({nested(vec({item_real(0.5)})), nested(vec({item_real(0.5)}))});
    v.flags &= ~u32(STRUCTURED | COMPLEXED);
    push(v);
    EXPECT_EQ(run(m), 991);
    sp->flags |= STRUCTURED;  // so that it is released whole
  }
}

// Mixed values take the per-item path; COMPLEXED follows the result kinds.
TEST_F(Monadic, MixedAndNestedValues) {
  push(vec({item_int(1), item_complex(1.5, 2.5), item_real(2.5)}));
  ASSERT_EQ(run(find("FLOOR")), 0);
  EXPECT_EQ(describe_value(*sp), "[k4p8a0:1 k6p16a0:2,2 k4p8a0:2]");
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED), u32(HASINTEGER) | HASCOMPLEX | COMPLEXED);
  dereferencepoint(sp);
  *sp-- = space{};

  // Two levels down, in place and into a new block; the outer value is
  // STRUCTURED, and a shared operand's nested value stays as it was.
  for (int shared = 0; shared < 2; ++shared) {
    space inner = vec({item_real(2.5), nested(vec({item_real(-0.5), item_int(3)}))});
    push(vec({nested(inner), item_real(1.5)}));
    space other = *sp;
    std::string before = describe_value(other);
    if (shared) referencepoint(&other);
    ASSERT_EQ(run(find("TRUNCATE")), 0);
    EXPECT_EQ(describe_value(*sp),
              "[k1p0a0:[k4p8a0:2 k1p0a0:[k4p8a0:0 k4p8a0:3]] k4p8a0:1]");
    EXPECT_EQ(sp->flags & (u32(KINDBITS) | MIXED), u32(HASINTEGER) | STRUCTURED);
    if (shared) {
      EXPECT_EQ(describe_value(other), before);
      dereferencepoint(&other);
    }
    dereferencepoint(sp);
    *sp-- = space{};
  }

  // A nested value of reals under an integer: FLOOR reaches the reals.
  push(vec({item_int(1), nested(vec({item_real(2.5), item_real(-2.5)}))}));
  ASSERT_EQ(run(find("FLOOR")), 0);
  EXPECT_EQ(describe_value(*sp), "[k4p8a0:1 k1p0a0:[k4p8a0:2 k4p8a0:-3]]");
  dereferencepoint(sp);
  *sp-- = space{};

  // Reals only: integers and reals out, COMPLEXED on the homogeneous path.
  push(vec({item_real(0.5), item_real(3e9)}));
  ASSERT_EQ(run(find("FLOOR")), 0);
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED), u32(HASINTEGER) | HASREAL | COMPLEXED);
}

// An empty operand is left as it is; ISPROBABLE stays on the result.
TEST_F(Monadic, EmptyAndFlags) {
  for (const member &m : members) {
    push(vec({}));
    u32 flags = sp->flags;
    EXPECT_EQ(run(m), 0) << m.name;
    EXPECT_EQ(sp->flags, flags) << m.name;
    EXPECT_EQ(sp->data_pointer, nullptr);
    dereferencepoint(sp);
    *sp-- = space{};
  }
  push(vec({item_real(0.25), item_real(0.75)}));
  sp->flags |= ISPROBABLE;
  ASSERT_EQ(run(find("NOT")), 0);
  EXPECT_TRUE(sp->flags & ISPROBABLE);
}

// Octonion blocks: a block that another item shares is never overwritten;
// one held once is; a result of another kind gives its block up.
TEST_F(Monadic, OctonionBlocks) {
  element a = item_octo({1, 2, 3, 4, 5, 6, 7, 8});
  element b = a;  // the same block twice, as RESHAPE's copies have it
  addref(a.o);
  push(vec({a, b}));
  ASSERT_EQ(run(find("NEGATIVE")), 0);
  element *r = items(*sp);
  EXPECT_EQ(describe(r[0]), "k8p16a0:-1,-2,-3,-4,-5,-6,-7,-8");
  EXPECT_EQ(describe(r[1]), "k8p16a0:-1,-2,-3,-4,-5,-6,-7,-8");
  EXPECT_NE(r[0].o, r[1].o);
  dereferencepoint(sp);
  *sp-- = space{};

  element c = item_octo({0, 3, 4});
  double *block = c.o;
  push(vec({c, item_octo({1})}));
  ASSERT_EQ(run(find("CONJUGATE")), 0);
  EXPECT_EQ(items(*sp)[0].o, block);  // overwritten in place
  ASSERT_EQ(run(find("MAGNITUDE")), 0);
  EXPECT_EQ(describe_value(*sp), "[k5p8a0:5 k5p8a0:1]");
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | OWNSREFS), u32(HASREAL));
}

// A named scalar: the name's count stays balanced whether the result keeps
// the name (copied whole) or not.
TEST_F(Monadic, NamedScalar) {
  char *name = stringdup("#IO");
  for (const char *fn : {"CONJUGATE", "NEGATIVE"}) {
    for (int shared = 0; shared < 2; ++shared) {
      push(scalar(item_int(1, REPR_NUMBER, ATTR_NAMED)));
      element *e = items(*sp);
      e->name = name;
      addref(name);
      space other = *sp;
      if (shared) referencepoint(&other);
      i32 before = refcount(name);
      ASSERT_EQ(run(find(fn)), 0);
      bool keeps = std::string(fn) == "CONJUGATE";
      // The slot gives up its hold when the result no longer names it.
      EXPECT_EQ(refcount(name), before - (keeps ? 0 : 1)) << fn << shared;
      EXPECT_EQ(bool(items(*sp)->attributes & ATTR_NAMED), keeps);
      if (shared) dereferencepoint(&other);
      dereferencepoint(sp);
      *sp-- = space{};
    }
  }
  EXPECT_EQ(refcount(name), 1);
  dropref(name);
}

// Member errors stop the run and leave the operand on the stack.
TEST_F(Monadic, Errors) {
  std::string err;
  push(vec({item_int(3), item_int(-1)}));
  EXPECT_EQ(run(find("FACTORIAL"), 0, &err), 36);
  EXPECT_NE(err.find("36 - invalid argument to factorial."), std::string::npos);
  EXPECT_EQ(sp->elements, 2u);
  dereferencepoint(sp);
  *sp-- = space{};

  push(vec({item_quat(1, 0, 0, 0), item_quat(2, 0, 0, 0)}));
  EXPECT_EQ(run(find("FACTORIAL")), 991);
  dereferencepoint(sp);
  *sp-- = space{};
  push(vec({item_int(1), item_quat(2, 0, 0, 0)}));
  EXPECT_EQ(run(find("FACTORIAL")), 994);
  dereferencepoint(sp);
  *sp-- = space{};

  // An error in a nested item of a shared value leaves both holders whole.
  push(vec({item_int(2), nested(vec({item_real(1), item_char('a')}))}));
  space other = *sp;
  referencepoint(&other);
  std::string before = describe_value(other);
  EXPECT_EQ(run(find("NEGATIVE")), 164);
  EXPECT_EQ(describe_value(other), before);
  EXPECT_EQ(describe_value(*sp), before);
  dereferencepoint(&other);
}

// A value nested too deep is refused, not a crash.
TEST_F(Monadic, DeepNesting) {
  space v = vec({item_real(0.5)});
  for (int k = 0; k < MONADIC_NESTING + 10; ++k) v = vec({nested(v)});
  push(v);
  EXPECT_EQ(run(find("NOT")), 806);
}

struct ct_case {
  const char *what;
  std::function<space()> make;
  const char *want;  // the item after the repair
};

// The repair of #CT before FLOOR, CEILING and FACTORIAL.
TEST_F(Monadic, ComparisonToleranceRepair) {
  const ct_case cases[] = {
      {"integer 5", [] { return scalar(item_int(5)); }, "k5p2a0:1"},
      {"integer -3", [] { return scalar(item_int(-3)); }, "k5p2a0:0"},
      {"real 2.5", [] { return scalar(item_real(2.5)); }, "k5p8a0:1"},
      {"real 0.3", [] { return scalar(item_real(0.3)); }, "k5p8a0:0.29999999999999999"},
      {"real -0.5", [] { return scalar(item_real(-0.5)); }, "k5p8a0:0"},
      {"real NaN", [] { return scalar(item_real(NAN)); }, "k5p8a0:nan"},
      {"octonion", [] { return scalar(item_octo({0.25, 9})); }, "k5p2a0:0.25"},
      // The first part, as the comparisons read it.
      {"complex", [] { return scalar(item_complex(0.25, 9)); }, "k5p2a0:0.25"},
      {"quaternion", [] { return scalar(item_quat(0.25, 0.75, 9, 9)); }, "k5p2a0:0.25"},
      // Characters are 0, whatever the cell held where a real keeps its value.
      {"character over a real", [] {
         element e = item_real(0.75);
         e.kind = ASCII;
         e.a = 'A';
         return scalar(e);
       }, "k5p2a0:0"},
      {"unicode character", [] { return scalar(item_unicode(0x3B1)); }, "k5p2a0:0"},
      {"nested", [] { return scalar(nested(vec({item_int(1)}))); }, "k5p2a16384:1.0000000000000001e-15"},
      {"no items", [] { return vec({}); }, "k5p2a16384:1.0000000000000001e-15"},
  };
  for (const ct_case &c : cases) {
    SCOPED_TRACE(c.what);
    dereferencepoint(&quads[QUAD_CT]);
    quads[QUAD_CT] = c.make();
    // The value a variable holds is not changed by the repair.
    space held = quads[QUAD_CT];
    referencepoint(&held);
    std::string before = held.data_pointer ? describe_value(held) : "";
    push(vec({item_real(2.5)}));
    ASSERT_EQ(run(find("FLOOR")), 0);
    EXPECT_EQ(describe(items(quads[QUAD_CT])[0]), c.want);
    EXPECT_EQ(quads[QUAD_CT].flags, u32(ISSCALAR | HASREAL)) << "flags";
    if (held.data_pointer) {
      EXPECT_EQ(describe_value(held), before);
    }
    dereferencepoint(&held);
    dereferencepoint(sp);
    *sp-- = space{};
  }
  // With #CT at 1 the tolerant correction always applies.
  dereferencepoint(&quads[QUAD_CT]);
  quads[QUAD_CT] = scalar(item_int(1));
  EXPECT_EQ(on("FLOOR", item_quat(1, 2, 3, 4)), "k7p16a0:2,2,3,4");
}

TEST(MonadicDraws, BoolR) {
  i32 stream = 4711;
  space v{};
  for (double x : {0.5000001, 1.0, 7.0, 0.4999999, 0.0, -3.0}) {
    EXPECT_EQ(BOOL_R(x, 0, &v, &stream), x > 0.5 ? 1 : 0);
    EXPECT_EQ(stream, 4711);
    EXPECT_EQ(v.flags, 0u);
  }
  i32 expect = stream;
  double r = prngs_real(PRNGS(&expect));
  EXPECT_EQ(BOOL_R(0.5, 0, &v, &stream), 0.5 > r ? 1 : 0);
  EXPECT_EQ(stream, expect);
  EXPECT_EQ(v.flags, u32(ISPROBABLE));
  PRNGS(&expect);
  EXPECT_EQ(BOOL_R(NAN, 0, &v, &stream), 0);
  EXPECT_EQ(stream, expect);
}

TEST(MonadicDraws, ProbableR) {
  i32 stream = 99;
  for (double p : {1.0, 0.0, -0.0, 2.5, -0.5}) {
    u64 n = 0;
    EXPECT_EQ(probable_r(p, 0, &n, &stream), p >= 1.0 ? 1 : 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(stream, 99);
  }
  i32 expect = stream;
  double r = prngs_real(PRNGS(&expect));
  u64 n = 0;
  EXPECT_EQ(probable_r(0.25, 0, &n, &stream), r < 0.25 ? 1 : 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(stream, expect);
  n = 0;
  EXPECT_EQ(probable_r(NAN, 0, &n, &stream), 0);
  EXPECT_EQ(n, 2u);
}

// BOOLEAN draws item by item from the caller's stream; the same seed gives
// the same values, and the attributes follow the mark.
TEST_F(Monadic, BooleanDraws) {
  std::string out[2];
  for (int k = 0; k < 2; ++k) {
    SEED_PRNGS(0, &prngs_seed, 12345);
    push(vec({item_real(0.7), item_real(0.5), item_real(0.2), item_complex(0.5, 0.5)}));
    ASSERT_EQ(run(find("BOOLEAN")), 0);
    out[k] = describe_value(*sp);
    EXPECT_TRUE(sp->flags & ISPROBABLE);
    element *e = items(*sp);
    EXPECT_EQ(e[0].attributes, 0);
    EXPECT_EQ(e[1].attributes, ATTR_PROBABLE);
    EXPECT_EQ(e[2].attributes, ATTR_PROBABLE);
    dereferencepoint(sp);
    *sp-- = space{};
  }
  EXPECT_EQ(out[0], out[1]);
  // A draw inside a nested item marks only the nested value.
  push(vec({nested(vec({item_real(0.5)})), item_real(0.9)}));
  ASSERT_EQ(run(find("BOOLEAN")), 0);
  EXPECT_FALSE(sp->flags & ISPROBABLE);
  EXPECT_TRUE(items(*sp)[0].sub->flags & ISPROBABLE);
  EXPECT_EQ(items(*sp)[1].attributes, 0);
}

// Serial and split runs give the same items, kinds and flags, for every
// member and every mix of kinds, in place and into a new block.
TEST_F(Monadic, SplitMatchesSerial) {
  auto make = [](int mix, u32 n) {
    std::vector<element> cells;
    for (u32 i = 0; i < n; ++i) {
      double x = double(i % 17) / 4 - 1.5;
      switch (mix) {
        case 0: cells.push_back(item_real(x)); break;
        case 1: cells.push_back(item_quat(x, 0.25, x / 2, 0.5, REPR_LOGICAL)); break;
        case 2: cells.push_back(item_octo({x, 0.5, 0.25})); break;
        default:
          if (i % 5 == 0) cells.push_back(item_int(i32(i % 9) - 2));
          else if (i % 5 == 1) cells.push_back(item_complex(x, 0.5));
          else if (i % 5 == 2) cells.push_back(item_octo({x, -x}));
          else if (i % 5 == 3) cells.push_back(nested(vec({item_real(x), item_octo({x})})));
          else cells.push_back(item_real(x));
          break;
      }
    }
    return cells;
  };
  const u32 n = 1003;
  for (const member &m : members) {
    if (m.op == OP_BOOLEAN || m.op == OP_FACTORIAL) continue;  // draws; errors below
    for (int mix = 0; mix < 4; ++mix) {
      for (int shared = 0; shared < 2; ++shared) {
        SCOPED_TRACE(std::string(m.name) + " mix " + std::to_string(mix) + " shared " +
                     std::to_string(shared));
        std::string out[2];
        u32 flags[2];
        for (int parallel = 0; parallel < 2; ++parallel) {
          processors = parallel ? 4 : 1;
          MIN_PARALLEL = parallel ? 4 : 1001;
          push(vec(make(mix, n)));
          space other = *sp;
          std::string before;
          if (shared) {
            referencepoint(&other);
            before = describe_value(other);
          }
          ASSERT_EQ(run(m), 0);
          out[parallel] = describe_value(*sp);
          flags[parallel] = sp->flags;
          if (shared) {
            EXPECT_EQ(describe_value(other), before);
            dereferencepoint(&other);
          }
          dereferencepoint(sp);
          *sp-- = space{};
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(flags[0], flags[1]);
      }
    }
  }
}

// An error in a worker's slice is reported once, as a serial run reports
// it, and leaves no half-written value.
TEST_F(Monadic, SplitErrors) {
  std::vector<element> cells;
  for (int i = 0; i < 2000; ++i) cells.push_back(item_int(i == 1500 ? -1 : 3));
  for (int parallel = 0; parallel < 2; ++parallel) {
    processors = parallel ? 4 : 1;
    MIN_PARALLEL = parallel ? 4 : 1001;
    for (int shared = 0; shared < 2; ++shared) {
      push(vec(cells));
      space other = *sp;
      if (shared) referencepoint(&other);
      std::string err;
      EXPECT_EQ(run(find("FACTORIAL"), 0, &err), 36);
      EXPECT_EQ(err.find("36 -"), err.rfind("36 -")) << "reported once";
      if (shared) {
        EXPECT_EQ(items(other)[1499].i, 3);
        dereferencepoint(&other);
      }
      dereferencepoint(sp);
      *sp-- = space{};
    }
  }
}

}  // namespace
