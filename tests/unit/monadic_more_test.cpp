// The monadic members PROBABLY, CONTRADICTION, ROLL, RANDOM, the IS tests,
// POLAR, CARTESIAN, RAD, DEG, BINARY and NUMBER: item rules per kind,
// refusals, mixed, nested and shared values, draws after SEED, and serial
// against split runs.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

namespace {

using namespace tv;

using member = monadic_member;

// The drawing members as the machine calls them: ISPROBABLE first, the
// main thread's stream.
void probably_main(space *t, space *pc, space *q, int w) {
  if (w >= 0) t->flags |= ISPROBABLE;
  probably(t, pc, q, w, &prngs_seed);
}
void roll_main(space *t, space *pc, space *q, int w) {
  if (w >= 0) t->flags |= ISPROBABLE;
  roll(t, pc, q, w, &prngs_seed);
}
void random_main(space *t, space *pc, space *q, int w) {
  if (w >= 0) t->flags |= ISPROBABLE;
  Random(t, pc, q, w, &prngs_seed);
}

const member members[] = {
    {"PROBABLY", OP_PROBABLY, probably_main},
    {"ROLL", OP_ROLL, roll_main},
    {"RANDOM", OP_RANDOM, random_main},
    {"CONTRADICTION", OP_CONTRADICTION, contradiction},
    {"ISBOOLEAN", OP_ISBOOLEAN, isboolean},
    {"ISLOGICAL", OP_ISLOGICAL, islogical},
    {"ISBINARY", OP_ISBINARY, isbinary},
    {"ISNUMBER", OP_ISNUMBER, isnumber},
    {"ISCARTESIAN", OP_ISCARTESIAN, iscartesian},
    {"ISPOLAR", OP_ISPOLAR, ispolar},
    {"POLAR", OP_POLAR, polar},
    {"CARTESIAN", OP_CARTESIAN, cartesian},
    {"RAD", OP_RAD, rad},
    {"DEG", OP_DEG, deg},
    {"BINARY", OP_BINARY, binary},
    {"NUMBER", OP_NUMBER, number},
};

const member &find(const std::string &name) { return find_member(members, name); }

bool draws(const member &m) { return m.op == OP_PROBABLY || m.op == OP_ROLL || m.op == OP_RANDOM; }

class MonadicMore : public tv::WorkerTest {
 protected:

  // Runs the member on the top value; the error code, 0 for none.
  int run(const member &m, std::string *err_text = nullptr) {
    space pc = record_of(m.op);
    // As the machine does before every instruction.
    if (from_coprocessor) from_coprocessor[0].flops = 0;
    flopos = 0;
    return tv::guarded([&] { m.fn(sp, &pc, quads, 0); }, err_text, true);
  }
  int run(const char *name) { return run(find(name)); }

  // SEED as the machine runs it: every unit's stream.
  void seed(i32 s) {
    push(scalar(item_int(s)));
    space pc = record_of(OP_SEED);
    ASSERT_EQ(do_seed(&sp, &pc), 0);
  }

  // The member's result on one item; in place and into a new block agree,
  // and a shared operand keeps its item.
  std::string on(const std::string &name, element e) {
    const member &m = find(name);
    std::string out[2];
    for (int shared = 0; shared < 2; ++shared) {
      element copy = e;
      if (e.kind == OCTONION) {
        copy.o = static_cast<double *>(newblock(8 * sizeof(double)));
        std::memcpy(copy.o, e.o, 8 * sizeof(double));
      }
      SEED_PRNGS(0, &prngs_seed, 77);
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
      pop();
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

// Exact results of the members that do not draw, one item each.
TEST_F(MonadicMore, ItemRules) {
  const double nan = NAN, pi = 3.141592653589793;
  const rule_case cases[] = {
      // CONTRADICTION: its own clamping, no flops, trailing NaNs shorten.
      {"CONTRADICTION", item_int(1), "k4p1a0:0"},
      {"CONTRADICTION", item_real(0.7, REPR_NUMBER, ATTR_PROBABLE | ATTR_R), "k4p1a1:0"},
      {"CONTRADICTION", item_char('A'), "k4p1a0:0"},
      {"CONTRADICTION", item_complex(0.2, 0.3, REPR_NUMBER), "k5p2a0:0.5"},
      {"CONTRADICTION", item_complex(0.2, 0.3, REPR_LOGICAL), "k5p2a0:0.5"},
      {"CONTRADICTION", item_complex(0.2, 0.3, REPR_BOOLEAN), "k5p1a0:0.5"},
      {"CONTRADICTION", item_complex(2, 3, REPR_NUMBER), "k5p2a0:1"},
      {"CONTRADICTION", item_complex(2, 3, REPR_LOGICAL), "k5p2a0:4"},
      {"CONTRADICTION", item_complex(nan, 0), "k5p2a0:nan"},
      {"CONTRADICTION", item_quat(1, 1, 0, 0), "k5p2a0:0"},
      {"CONTRADICTION", item_quat(1, 1, 1, nan, REPR_BOOLEAN), "k5p2a0:1"},
      {"CONTRADICTION", item_quat(3, 3, 3, 3), "k5p2a0:1"},
      {"CONTRADICTION", item_octo({1, 1, 1, 0, 0, nan, nan, nan}), "k5p2a0:0.20000000000000001"},
      {"CONTRADICTION", item_octo({1, 1, 1, 1, 1, 1, 1, nan}), "k5p2a0:1"},
      {"CONTRADICTION", item_octo({1, 1, 1, 1, 1, nan, 1, nan}), "k5p2a0:nan"},
      // The IS tests.
      {"ISBOOLEAN", item_int(0), "k4p1a0:1"},
      {"ISBOOLEAN", item_int(-1), "k4p1a0:0"},
      {"ISBOOLEAN", item_int(2), "k4p1a0:0"},
      {"ISBOOLEAN", item_int(7, REPR_BOOLEAN), "k4p1a0:1"},
      {"ISBOOLEAN", item_real(-0.0), "k4p1a0:1"},
      {"ISBOOLEAN", item_real(0.5), "k4p1a0:0"},
      {"ISBOOLEAN", item_real(nan), "k4p1a0:0"},
      {"ISBOOLEAN", item_char(1, REPR_BINARY), "k4p1a0:1"},
      {"ISBOOLEAN", item_char(1), "k4p1a0:0"},
      {"ISBOOLEAN", item_complex(1, 0), "k4p1a0:1"},
      {"ISBOOLEAN", item_octo({1, 0, 1, 0.5}), "k4p1a0:0"},
      {"ISLOGICAL", item_real(0.5), "k4p1a0:1"},
      {"ISLOGICAL", item_real(1.5), "k4p1a0:0"},
      {"ISLOGICAL", item_real(7.0, REPR_LOGICAL | REPR_NUMBER), "k4p1a0:1"},
      {"ISLOGICAL", item_int(2, REPR_LOGICAL), "k4p1a0:0"},
      {"ISLOGICAL", item_char('0', REPR_BINARY), "k4p1a0:0"},
      {"ISLOGICAL", item_complex(0.25, 1.0), "k4p1a0:1"},
      {"ISLOGICAL", item_complex(0.25, 1.5), "k4p1a0:0"},
      {"ISBINARY", item_int(5, REPR_BINARY), "k4p1a0:1"},
      {"ISBINARY", item_real(5, REPR_BINARY | REPR_NUMBER), "k4p1a0:0"},
      {"ISBINARY", item_complex(1, 0, REPR_BINARY), "k4p1a0:0"},
      {"ISBINARY", item_octo({1}, REPR_BINARY), "k4p8a0:0"},
      {"ISBINARY", item_char('a', REPR_BINARY), "error 994"},
      {"ISNUMBER", item_int(1), "k4p1a0:1"},
      {"ISNUMBER", item_int(1, REPR_BOOLEAN), "k4p1a0:0"},
      {"ISNUMBER", item_octo({1}, REPR_NUMBER), "k4p8a0:1"},
      {"ISNUMBER", item_char('a'), "error 994"},
      {"ISCARTESIAN", item_complex(1, 2), "k4p1a0:1"},
      {"ISCARTESIAN", item_int(1, REPR_CARTESIAN), "k4p1a0:0"},
      {"ISPOLAR", item_complex(1, 2, REPR_POLAR), "k4p1a0:1"},
      {"ISPOLAR", item_quat(1, 2, 3, 4, REPR_POLAR | REPR_NUMBER), "k4p1a0:0"},
      {"ISPOLAR", item_octo({1}, REPR_POLAR), "k4p8a0:1"},
      {"ISPOLAR", item_real(1, REPR_POLAR), "k4p1a0:0"},
      // POLAR and CARTESIAN: items hold components; a plain number under
      // CARTESIAN is read as magnitude and angles.
      {"POLAR", item_complex(1, 2), "k6p64a0:1,2"},
      {"POLAR", item_complex(3, 4, REPR_NUMBER, ATTR_R), "k6p64a256:3,4"},
      {"POLAR", item_complex(3, 4, REPR_LOGICAL), "k6p64a0:3,4"},
      {"POLAR", item_int(5, REPR_BINARY), "k4p4a0:5"},
      {"POLAR", item_real(2.5), "k5p8a0:2.5"},
      {"POLAR", item_octo({1, 2}, REPR_NUMBER), "k8p64a0:1,2,0,0,0,0,0,0"},
      {"CARTESIAN", item_complex(2, pi / 2, REPR_NUMBER), "k6p16a0:0,2"},
      {"CARTESIAN", item_complex(1, 2, REPR_POLAR), "k6p16a0:1,2"},
      {"CARTESIAN", item_quat(2, 0, 0, 0, REPR_NUMBER), "k7p16a0:2,0,0,0"},
      {"CARTESIAN", item_int(3, REPR_BOOLEAN), "k4p1a0:3"},
      // RAD and DEG: division first; reals of plain form; ATTR_DEGREES.
      {"RAD", item_int(180), "k5p8a0:3.1415926535897931"},
      {"RAD", item_int(90, REPR_BINARY), "k5p8a0:1.5707963267948966"},
      {"RAD", item_real(45, REPR_TIME, ATTR_DEGREES | ATTR_R), "k5p8a288:0.78539816339744828"},
      {"DEG", item_int(1), "k5p8a0:57.295779513082323"},
      {"DEG", item_real(pi), "k5p8a0:180"},
      {"DEG", item_complex(5, 0.5, REPR_POLAR), "k6p64a32:5,0.5"},
      {"RAD", item_complex(5, 0.5, REPR_POLAR, ATTR_DEGREES | ATTR_PROBABLE), "k6p64a1:5,0.5"},
      {"DEG", item_octo({1, 2}), "k8p16a32:1,2,0,0,0,0,0,0"},
      {"DEG", item_char('a'), "error 994"},
      // BINARY and NUMBER.
      {"BINARY", item_char('A'), "k2p4a0:65"},
      {"BINARY", item_int(1, REPR_BOOLEAN), "k4p4a0:1"},
      {"BINARY", item_int(3, REPR_NUMBER, ATTR_PROBABLE), "k4p4a1:3"},
      {"BINARY", item_real(0.5, REPR_LOGICAL), "k5p4a0:0.5"},
      {"BINARY", item_complex(1, 2), "error 991"},
      {"NUMBER", item_char('A', REPR_BINARY), "k4p8a0:65"},
      {"NUMBER", item_char(0xE4, REPR_BINARY), "k4p8a0:228"},
      {"NUMBER", item_char('A'), "error 811"},
      {"NUMBER", item_char('A', REPR_BINARY | REPR_NUMBER), "error 811"},
      {"NUMBER", item_int(3, REPR_NUMBER, ATTR_PROBABLE), "k4p8a0:3"},
      {"NUMBER", item_real(1e9, REPR_TIME), "k5p8a0:1000000000"},
      {"NUMBER", item_complex(3, 4, REPR_POLAR, ATTR_DEGREES), "k6p8a0:3,4"},
      {"NUMBER", item_octo({1, 2, 3}, REPR_POLAR), "k8p8a0:1,2,3,0,0,0,0,0"},
  };
  for (const rule_case &t : cases) EXPECT_EQ(on(t.fn, t.in), t.want) << t.fn << " " << describe(t.in);
}

// The draws' ranges, forms and counts; one fixed stream for each item.
TEST_F(MonadicMore, DrawRules) {
  // PROBABLY: certain values need no draw and leave the stream alone.
  for (double p : {1.0, 1.5, 0.0, -0.25}) {
    SEED_PRNGS(0, &prngs_seed, 5);
    i32 before = prngs_seed;
    push(scalar(item_real(p, REPR_NUMBER, ATTR_NAMED)));
    ASSERT_EQ(run("PROBABLY"), 0);
    EXPECT_EQ(describe(items(*sp)[0]), std::string("k4p1a1:") + (p >= 1 ? "1" : "0"));
    EXPECT_EQ(prngs_seed, before);
    EXPECT_EQ(flopos, 1u);
    pop();
  }
  for (double p : {0.5, double(NAN)}) {
    SEED_PRNGS(0, &prngs_seed, 5);
    i32 next = prngs_seed;
    PRNGS(&next);
    push(scalar(item_real(p)));
    ASSERT_EQ(run("PROBABLY"), 0);
    EXPECT_EQ(prngs_seed, next) << "one draw";
    EXPECT_EQ(flopos, 2u);
    if (std::isnan(p)) {
      EXPECT_EQ(items(*sp)[0].i, 0);
    }
    pop();
  }
  EXPECT_EQ(on("PROBABLY", item_int(-3, REPR_BOOLEAN, ATTR_PROBABLE)), "k4p1a0:0");
  EXPECT_EQ(on("PROBABLY", item_int(7)), "k4p1a0:1");
  EXPECT_EQ(on("PROBABLY", item_char(' ')), "k4p1a0:0");
  EXPECT_EQ(on("PROBABLY", item_char(233)), "k4p1a0:1");
  std::string c = on("PROBABLY", item_complex(0.25, 1.0, REPR_POLAR));
  EXPECT_TRUE(c == "k6p1a1:0,1" || c == "k6p1a1:1,1") << c;

  // ROLL.
  for (int k = 0; k < 50; ++k) {
    SEED_PRNGS(0, &prngs_seed, 1000 + k);
    push(vec({item_int(6), item_int(-6), item_real(2.5), item_real(-2.5), item_int(1),
              item_char('A'), item_char(' '), item_char(10)}));
    ASSERT_EQ(run("ROLL"), 0);
    element *e = items(*sp);
    EXPECT_TRUE(e[0].kind == INTEGER && e[0].i >= 1 && e[0].i <= 6);
    EXPECT_TRUE(e[1].kind == INTEGER && e[1].i >= -6 && e[1].i <= -1);
    EXPECT_TRUE(e[2].kind == REAL && (e[2].r == 1 || e[2].r == 2 || e[2].r == 3)) << e[2].r;
    EXPECT_TRUE(e[3].kind == REAL && (e[3].r == -1 || e[3].r == -2 || e[3].r == -3)) << e[3].r;
    EXPECT_EQ(e[4].i, 1);
    EXPECT_TRUE(e[5].kind == ASCII && e[5].a >= ' ' && e[5].a <= 'A');
    EXPECT_EQ(e[6].a, ' ');
    EXPECT_TRUE(e[7].a >= 12 && e[7].a <= 32) << int(e[7].a);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(e[i].attributes, ATTR_PROBABLE);
    EXPECT_EQ(e[0].representation, REPR_NUMBER);
    EXPECT_EQ(e[5].representation, REPR_TEXT);
    EXPECT_EQ(flopos, 3u + 3 + 5 + 5 + 3 + 3 + 3 + 3);
    pop();
  }
  SEED_PRNGS(0, &prngs_seed, 5);
  i32 before = prngs_seed;
  push(vec({item_int(0), item_int(0)}));
  ASSERT_EQ(run("ROLL"), 0);
  EXPECT_EQ(describe_value(*sp), "[k5p8a1:nan k5p8a1:nan]");
  EXPECT_EQ(prngs_seed, before) << "no draw for 0";
  EXPECT_EQ(flopos, 0u);
  pop();
  // Crisp ones lose their form; a 0 among them is a NaN; beyond the
  // 32-bit range the draw keeps its size; every item is written.
  push(vec({item_int(1, REPR_BOOLEAN), item_int(0, REPR_BOOLEAN), item_int(1, REPR_BOOLEAN)}));
  ASSERT_EQ(run("ROLL"), 0);
  EXPECT_EQ(describe_value(*sp), "[k4p8a1:1 k5p8a1:nan k4p8a1:1]");
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED | ISPROBABLE),
            u32(HASINTEGER | HASREAL | COMPLEXED | ISPROBABLE));
  pop();
  push(vec({item_complex(6, 0), item_real(1e15), item_real(-INFINITY), item_real(0.0)}));
  ASSERT_EQ(run("ROLL"), 0);
  element *e = items(*sp);
  EXPECT_TRUE(e[0].c[0] >= 1 && e[0].c[0] <= 6 && e[0].c[0] == std::trunc(e[0].c[0]));
  EXPECT_TRUE(std::isnan(e[0].c[1]));
  EXPECT_TRUE(e[1].r >= 1 && e[1].r <= 1e15 && e[1].r == std::trunc(e[1].r)) << e[1].r;
  EXPECT_EQ(e[2].r, -INFINITY);
  EXPECT_TRUE(std::isnan(e[3].r));
  EXPECT_EQ(flopos, 10u + 5 + 5 + 5);
  pop();

  // RANDOM.
  for (int k = 0; k < 50; ++k) {
    SEED_PRNGS(0, &prngs_seed, 2000 + k);
    push(vec({item_int(10), item_int(0), item_int(-1), item_char(255), item_quat(1, -1, 0, 4)}));
    ASSERT_EQ(run("RANDOM"), 0);
    element *r = items(*sp);
    EXPECT_TRUE(r[0].kind == REAL && r[0].r > 0 && r[0].r < 10);
    EXPECT_EQ(describe(r[1]), "k5p8a1:0");
    EXPECT_TRUE(r[2].r > -1 && r[2].r < 0);
    EXPECT_TRUE(r[3].kind == ASCII && r[3].a >= 32);
    EXPECT_TRUE(r[4].q[0] > 0 && r[4].q[0] < 1 && r[4].q[1] < 0 && r[4].q[2] == 0 && r[4].q[3] < 4);
    EXPECT_EQ(flopos, 3u * 4 + 12);
    pop();
  }
}

// Values of several kinds, nested values, and what each member refuses.
TEST_F(MonadicMore, MixedNestedAndRefused) {
  push(vec({item_int(1), item_complex(0.2, 0.3, REPR_NUMBER)}));
  ASSERT_EQ(run("CONTRADICTION"), 0);
  EXPECT_EQ(describe_value(*sp), "[k4p1a0:0 k5p2a0:0.5]");
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED), u32(HASINTEGER | HASREAL | COMPLEXED));
  pop();

  push(vec({item_int(1), item_complex(3, 4, REPR_NUMBER), item_quat(1, 0, 0, 0)}));
  ASSERT_EQ(run("POLAR"), 0);
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED),
            u32(HASINTEGER | HASCOMPLEX | HASQUATERNION | COMPLEXED));
  pop();

  // Integers and reals under PROBABLY: integers only, not COMPLEXED.
  push(vec({item_int(2), item_real(0.3)}));
  ASSERT_EQ(run("PROBABLY"), 0);
  EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED | ISPROBABLE), u32(HASINTEGER | ISPROBABLE));
  pop();

  // The IS tests answer integers and are never COMPLEXED.
  for (const char *is : {"ISBOOLEAN", "ISLOGICAL", "ISNUMBER", "ISPOLAR"}) {
    push(vec({item_int(1), item_real(0.5), item_octo({1}), item_complex(1, 0, REPR_POLAR)}));
    sp->flags |= ISPROBABLE;
    ASSERT_EQ(run(is), 0) << is;
    EXPECT_EQ(sp->flags & (u32(KINDBITS) | COMPLEXED | ISPROBABLE | OWNSREFS),
              u32(HASINTEGER | ISPROBABLE));
    pop();
  }

  // Every nested level is reached; the nested draws use the same stream.
  push(vec({nested(vec({item_char('A', REPR_BINARY), nested(vec({item_real(2.5)}))})), item_int(3)}));
  ASSERT_EQ(run("BINARY"), 0);
  ASSERT_EQ(run("NUMBER"), 0);
  EXPECT_EQ(describe_value(*sp), "[k1p0a0:[k4p8a0:65 k1p0a0:[k5p8a0:2.5]] k4p8a0:3]");
  EXPECT_TRUE(sp->flags & STRUCTURED);
  ASSERT_EQ(run("ISNUMBER"), 0);
  EXPECT_EQ(describe_value(*sp), "[k1p0a0:[k4p1a0:1 k1p0a0:[k4p1a0:1]] k4p1a0:1]");
  pop();
  // Nested reals draw from the same stream, in item order.
  SEED_PRNGS(0, &prngs_seed, 9);
  push(vec({item_real(1e6), nested(vec({item_real(1e6), item_real(1e6)}))}));
  ASSERT_EQ(run("ROLL"), 0);
  EXPECT_TRUE(items(*sp)[1].sub->flags & ISPROBABLE);
  std::string deep = describe(items(*items(*sp)[1].sub)[1]);
  SEED_PRNGS(0, &prngs_seed, 9);
  push(vec({item_real(1e6), item_real(1e6), item_real(1e6)}));
  ASSERT_EQ(run("ROLL"), 0);
  EXPECT_EQ(deep, describe(items(*sp)[2]));
  pop();
  pop();

  // Kinds no member takes.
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
      EXPECT_EQ(sp->elements, 2u);
      pop();
    }
    space v = vec({nested(vec({item_real(0.5)})), nested(vec({item_real(0.5)}))});
    v.flags &= ~u32(STRUCTURED | COMPLEXED);
    push(v);
    EXPECT_EQ(run(m), 991);
    sp->flags |= STRUCTURED;  // so that it is released whole
    pop();
  }
  push(vec({item_int(1), item_complex(1, 2)}));
  EXPECT_EQ(run("BINARY"), 994);
  pop();
  std::string err;
  push(vec({item_char('A', REPR_BINARY), item_char('B')}));
  EXPECT_EQ(run(find("NUMBER"), &err), 811);
  EXPECT_NE(err.find("811 - NUMBER can convert only _BINARY_ character data into numeric (INTEGER) "
                     "form. For the conversion of ASCII data use DEASCII."),
            std::string::npos);
  EXPECT_EQ(sp->elements, 2u);
}

// POLAR then CARTESIAN gives the components back exactly; CARTESIAN of the
// plain magnitude and angles gives them within the last bits.
TEST_F(MonadicMore, PolarRoundTrip) {
  const double v[8] = {3, -4, 0.5, 1e-300, -2, 7, 0.25, 1e20};
  push(vec({item_complex(v[0], v[1], REPR_NUMBER), item_quat(v[0], v[1], v[2], v[3]),
            item_octo(std::vector<double>(v, v + 8), REPR_LOGICAL)}));
  std::string before = describe_value(*sp);
  ASSERT_EQ(run("POLAR"), 0);
  EXPECT_EQ(run("ISPOLAR"), 0);
  EXPECT_EQ(describe_value(*sp), "[k4p1a0:1 k4p1a0:1 k4p8a0:1]");
  pop();
  push(vec({item_complex(v[0], v[1], REPR_NUMBER), item_quat(v[0], v[1], v[2], v[3]),
            item_octo(std::vector<double>(v, v + 8), REPR_LOGICAL)}));
  ASSERT_EQ(run("POLAR"), 0);
  ASSERT_EQ(run("CARTESIAN"), 0);
  std::string want = before;
  for (const char *from : {"k6p8", "k7p16", "k8p2"})
    want.replace(want.find(from), std::strlen(from), std::string(from).substr(0, 2) + "p16");
  EXPECT_EQ(describe_value(*sp), want);
  pop();

  double p[2];
  polarcomplex(p, v);
  push(scalar(item_complex(p[0], p[1], REPR_NUMBER)));
  ASSERT_EQ(run("CARTESIAN"), 0);
  EXPECT_NEAR(items(*sp)->c[0], 3, 1e-15);
  EXPECT_NEAR(items(*sp)->c[1], -4, 1e-15);
  pop();

  // An octonion held twice: the other holder keeps values and form.
  element o = item_octo({1, 2, 3}, REPR_NUMBER);
  push(vec({o, item_octo({4})}));
  space other = *sp;
  referencepoint(&other);
  ASSERT_EQ(run("CARTESIAN"), 0);
  EXPECT_NE(items(*sp)[0].o, o.o);
  EXPECT_EQ(describe(items(other)[0]), "k8p8a0:1,2,3,0,0,0,0,0");
  dereferencepoint(&other);
}

// A named constant under DEG is a plain real; POLAR keeps the name.
TEST_F(MonadicMore, NamedScalar) {
  char *name = stringdup("PI");
  for (const char *fn : {"DEG", "POLAR", "ROLL"}) {
    for (int shared = 0; shared < 2; ++shared) {
      push(scalar(item_real(3.141592653589793, REPR_NUMBER, ATTR_NAMED)));
      items(*sp)->name = name;
      addref(name);
      space other = *sp;
      if (shared) referencepoint(&other);
      i32 before = refcount(name);
      ASSERT_EQ(run(fn), 0);
      bool keeps = std::string(fn) == "POLAR";
      EXPECT_EQ(refcount(name), before - (keeps ? 0 : 1)) << fn << shared;
      EXPECT_EQ(bool(items(*sp)->attributes & ATTR_NAMED), keeps) << fn;
      if (std::string(fn) == "DEG") {
        EXPECT_EQ(items(*sp)->r, 180.0);
      }
      if (shared) dereferencepoint(&other);
      pop();
    }
  }
  EXPECT_EQ(refcount(name), 1);
  dropref(name);
}

std::vector<element> mixed_cells(int mix, u32 n) {
  std::vector<element> cells;
  for (u32 i = 0; i < n; ++i) {
    double x = double(i % 17) / 4 - 1.5;
    switch (mix) {
      case 0: cells.push_back(item_real(x)); break;
      case 1: cells.push_back(item_quat(x, 0.25, x / 2, 0.5, REPR_NUMBER)); break;
      case 2: cells.push_back(item_octo({x, 0.5, 0.25}, i % 2 ? REPR_NUMBER : REPR_POLAR)); break;
      default:
        if (i % 5 == 0) cells.push_back(item_int(i32(i % 9) - 2, i % 2 ? REPR_BOOLEAN : REPR_NUMBER));
        else if (i % 5 == 1) cells.push_back(item_complex(x, 0.5, REPR_NUMBER));
        else if (i % 5 == 2) cells.push_back(item_octo({x, -x}));
        else if (i % 5 == 3) cells.push_back(nested(vec({item_real(x), item_octo({x})})));
        else cells.push_back(item_real(x));
        break;
    }
  }
  return cells;
}

// Serial and split runs agree for the members that do not draw; the drawing
// members repeat after SEED for the same number of units.
TEST_F(MonadicMore, SplitRuns) {
  const u32 n = 1003;
  for (const member &m : members) {
    for (int mix = 0; mix < 4; ++mix) {
      // BINARY refuses the hypercomplex mixes; split errors are below.
      if (m.op == OP_BINARY && mix) continue;
      for (int shared = 0; shared < 2; ++shared) {
        SCOPED_TRACE(std::string(m.name) + " mix " + std::to_string(mix) + " shared " +
                     std::to_string(shared));
        // Serial and split for the others; split twice for the draws.
        std::string out[2];
        u32 flags[2];
        for (int run_no = 0; run_no < 2; ++run_no) {
          bool parallel = draws(m) || run_no == 1;
          processors = parallel ? 4 : 1;
          MIN_PARALLEL = parallel ? 4 : 1001;
          seed(31);
          push(vec(mixed_cells(mix, n)));
          space other = *sp;
          std::string before;
          if (shared) {
            referencepoint(&other);
            before = describe_value(other);
          }
          int code = run(m);
          // After an error only the code is compared (what the operand
          // holds then is the frame's).
          out[run_no] = code ? "error " + std::to_string(code) : describe_value(*sp);
          flags[run_no] = code ? 0 : sp->flags;
          if (shared) {
            EXPECT_EQ(describe_value(other), before);
            dereferencepoint(&other);
          }
          pop();
        }
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(flags[0], flags[1]);
        if (draws(m)) {
          EXPECT_TRUE(flags[0] & ISPROBABLE);
        }
      }
    }
  }
}

// An error in a worker's slice is reported once and leaves no half-written
// value.
TEST_F(MonadicMore, SplitErrors) {
  std::vector<element> cells;
  for (int i = 0; i < 2000; ++i) cells.push_back(item_char('A', i == 1500 ? REPR_TEXT : REPR_BINARY));
  for (int parallel = 0; parallel < 2; ++parallel) {
    processors = parallel ? 4 : 1;
    MIN_PARALLEL = parallel ? 4 : 1001;
    push(vec(cells));
    space other = *sp;
    referencepoint(&other);
    std::string err;
    EXPECT_EQ(run(find("NUMBER"), &err), 811);
    EXPECT_EQ(err.find("811 -"), err.rfind("811 -")) << "reported once";
    EXPECT_EQ(describe(items(other)[1499]), "k2p4a0:65");
    dereferencepoint(&other);
    pop();
  }
}

// An error in the main thread's own slice while a job is out, on an operand
// held twice: both holders must keep the value. Disabled until the frame's
// failure path stops the collector from giving up the old block (it is given
// up twice).
TEST_F(MonadicMore, MainSliceErrorSharedOperand) {
  std::vector<element> cells;
  for (int i = 0; i < 2000; ++i) cells.push_back(item_char('A', i == 0 ? REPR_TEXT : REPR_BINARY));
  processors = 4;
  MIN_PARALLEL = 4;
  push(vec(cells));
  space other = *sp;
  referencepoint(&other);
  EXPECT_EQ(run("NUMBER"), 811);
  EXPECT_EQ(describe(items(other)[1]), "k2p4a0:65");
  EXPECT_EQ(describe(items(*sp)[1]), "k2p4a0:65");
  dereferencepoint(&other);
}

}  // namespace
