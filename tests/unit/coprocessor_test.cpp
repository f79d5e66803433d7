// The coprocessor engine: slice bounds, jobs on real worker threads, their
// collection and errors, and the instructions that steer the engine.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/coprocessor.h"
#include "core/dispatch.h"
#include "core/exception.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/primitives.h"
#include "core/refderef.h"
#include "tests/unit/test_values.h"

namespace {

struct bounds_case {
  u32 n, p, min;
  std::vector<std::pair<i64, i64>> shares;
};

TEST(CoprocessorBounds, SharesOfTheTable) {
  const bounds_case cases[] = {
      {10000, 4, 4004, {{0, 2499}, {2500, 4999}, {5000, 7499}, {7500, 9999}}},
      // More than MIN_PARALLEL per unit: unit 0 keeps MIN_PARALLEL - 1 items.
      {20000, 4, 4004, {{0, 4002}, {4003, 9334}, {9335, 14666}, {14667, 19999}}},
      // Two units never use the three-unit rule.
      {20000, 2, 4004, {{0, 9999}, {10000, 19999}}},
      // Unit 7 would start at n: empty.
      {14, 8, 8, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}, {14, 13}}},
      // MIN_PARALLEL 1 below the unit count: unit 0's share is empty, not a wrap.
      {100, 4, 1, {{0, -1}, {0, 32}, {33, 65}, {66, 99}}},
      // Fewer items than units: the last unit ends at n - 1 all the same.
      {3, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 2}}},
      {1, 1, 1001, {{0, 0}}},
  };
  u32 saved = MIN_PARALLEL;
  for (const bounds_case &c : cases) {
    MIN_PARALLEL = c.min;
    for (u32 i = 0; i < c.p; ++i) {
      SCOPED_TRACE("n " + std::to_string(c.n) + " p " + std::to_string(c.p) + " unit " +
                   std::to_string(i));
      EXPECT_EQ(LOWER(c.n, c.p, i), c.shares[i].first);
      EXPECT_EQ(UPPER(c.n, c.p, i), c.shares[i].second);
    }
  }
  MIN_PARALLEL = saved;
}

// Every item belongs to exactly one unit, in unit order, and no bound
// passes n - 1.
TEST(CoprocessorBounds, SharesPartitionTheItems) {
  u32 saved = MIN_PARALLEL;
  for (u32 p = 1; p <= 9; ++p) {
    for (u32 min : {1u, p, 5u, 1001u * p}) {
      for (u32 n : {0u, 1u, 2u, 7u, 14u, 100u, 1001u, 4003u, 9999u, 20001u, 123457u}) {
        MIN_PARALLEL = min;
        i64 next = 0;
        for (u32 i = 0; i < p; ++i) {
          i64 lo = LOWER(n, p, i), hi = UPPER(n, p, i);
          ASSERT_LE(hi, i64(n) - 1) << n << " " << p << " " << min << " " << i;
          if (hi < lo) continue;
          ASSERT_EQ(lo, next) << n << " " << p << " " << min << " " << i;
          next = hi + 1;
        }
        ASSERT_EQ(next, i64(n)) << n << " " << p << " " << min;
        if (n) {
          ASSERT_EQ(UPPER(n, p, p - 1), i64(n) - 1);
        }
      }
    }
  }
  MIN_PARALLEL = saved;
}

TEST(CoprocessorBounds, EffectiveOpcode) {
  space r{};
  r.rank = OPERATOR;
  const std::pair<u16, u16> cases[] = {{OP_POW2, OP_POWER},  {OP_POW10, OP_POWER},
                                       {OP_LD, OP_LOGARITHM}, {OP_LOG10, OP_LOGARITHM},
                                       {OP_MASK, OP_MULTIPLY}, {OP_ADD, OP_ADD}};
  for (auto [op, want] : cases) {
    opcode_of(r) = op;
    EXPECT_EQ(effective_opcode(r), want) << op;
  }
  opcode_of(r) = OP_REDUCE;
  r.operand = OP_MAXIMUM;
  EXPECT_EQ(effective_opcode(r), OP_MAXIMUM);
}

// ---- Jobs on real workers.

using tv::int_scalar;
using tv::real_scalar;

space int_vector(u32 n) {
  space v{};
  v.rank = 1;
  v.flags = ISVECTOR | HASINTEGER;
  v.elements = n;
  v.last_index = n - 1;
  element *sh = static_cast<element *>(newblock(sizeof(element)));
  sh->kind = INTEGER;
  sh->i = i32(n);
  v.shape_pointer = sh;
  element *e = static_cast<element *>(newblock_n(n, sizeof(element)));
  for (u32 i = 0; i < n; ++i) e[i].kind = INTEGER;
  v.data_pointer = e;
  return v;
}

constexpr auto &operator_record = tv::record_of;

// Test twin: item j becomes j + 1; unit 2 says it made reals as well.
void fill_slice(const coprocessor_job &job, u32 unit, i32 *) {
  for (i64 j = LOWER(job.elements, job.units, unit); j <= UPPER(job.elements, job.units, unit);
       ++j)
    job.result_data[j].i = i32(j + 1);
  from_coprocessor[unit].result_flags = HASINTEGER | (unit == 2 ? u32(HASREAL) : 0u);
}

// Test twin: unit 2 reports an error and returns; unit 3 abandons its slice.
void failing_slice(const coprocessor_job &job, u32 unit, i32 *stream) {
  if (unit == 2) worker_error(17);
  if (unit == 3) {
    worker_error(991);
    worker_abandon();
  }
  fill_slice(job, unit, stream);
}

// Test twin: each unit's first draw after the job's seed.
void first_draw(const coprocessor_job &job, u32 unit, i32 *stream) {
  job.result_data[unit].i = PRNGS(stream);
}

class CoprocessorEngine : public tv::FourUnitTest {
 protected:
  void SetUp() override {
    tv::FourUnitTest::SetUp();
    sp = stack;
  }
  void TearDown() override {
    wait_for_coprocessors();
    while (sp > stack) {
      dereferencepoint(sp);
      --sp;
    }
  }
  void push(space v) { *++sp = v; }

  // Posts a job over the vector on top with `handler` (opcode as given).
  coprocessor_job *post(space *pc, slice_handler handler, u16 opcode) {
    coprocessor_job *j = begin_job();
    j->stack = sp;
    j->elements = sp->elements;
    j->result_data = items(*sp);
    j->request = 1;
    j->request_handler = handler;
    post_job(pc, opcode);
    return j;
  }
};

TEST_F(CoprocessorEngine, JobIsSplitCollectedAndFlagsMerged) {
  space add = operator_record(OP_ADD);
  for (u32 n : {5u, 1000u, 20000u}) {
    push(int_vector(n));
    if (n == 20000) MIN_PARALLEL = 4004;
    ASSERT_TRUE(split_work(n, 0));
    coprocessor_job *j = post(&add, fill_slice, OP_ADD);
    fill_slice(*j, 0, nullptr);
    wait_for_coprocessors();
    for (u32 i = 0; i < n; ++i) ASSERT_EQ(items(*sp)[i].i, i32(i + 1)) << n << " " << i;
    EXPECT_EQ(sp->flags & (HASINTEGER | HASREAL | COMPLEXED), HASINTEGER | HASREAL | COMPLEXED);
    dereferencepoint(sp);
    --sp;
  }
}

TEST_F(CoprocessorEngine, SplitDecision) {
  EXPECT_FALSE(split_work(4, 0));  // not above MIN_PARALLEL
  EXPECT_TRUE(split_work(5, 1));
  EXPECT_FALSE(split_work(5, -1));
  EXPECT_FALSE(split_work(5, -2));
  processors = 1;
  EXPECT_FALSE(split_work(100000, 0));
}

TEST_F(CoprocessorEngine, ManyJobsBackToBack) {
  space add = operator_record(OP_ADD);
  push(int_vector(64));
  for (int round = 0; round < 200; ++round) {
    processors = 2 + round % 3;  // PARALLEL between jobs
    coprocessor_job *j = post(&add, fill_slice, OP_ADD);
    fill_slice(*j, 0, nullptr);
  }
  wait_for_coprocessors();
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(items(*sp)[i].i, i32(i + 1));
}

// Jobs far enough apart that the idle units have gone to sleep, some of
// them for fewer units than started: every unit of each job wakes for it
// and computes its share, and a unit left out of one job takes the next.
TEST_F(CoprocessorEngine, SleepingUnitsWakeForEachJobThatNeedsThem) {
  space add = operator_record(OP_ADD);
  push(int_vector(400));
  for (int round = 0; round < 24; ++round) {
    processors = round % 3 == 1 ? 2 : 4;
    for (u32 i = 0; i < 400; ++i) items(*sp)[i].i = 0;
    std::this_thread::sleep_for(std::chrono::microseconds(round % 2 ? 2000 : 0));
    coprocessor_job *j = post(&add, fill_slice, OP_ADD);
    fill_slice(*j, 0, nullptr);
    wait_for_coprocessors();
    for (u32 i = 0; i < 400; ++i) ASSERT_EQ(items(*sp)[i].i, i32(i + 1)) << round << " " << i;
  }
}

// The primitive that posts keeps its operands until it has collected the
// job: the collection lets go of nothing of theirs.
TEST_F(CoprocessorEngine, CollectionLeavesTheOperandsToThePrimitive) {
  space add = operator_record(OP_ADD);
  push(int_vector(100));
  push(int_vector(100));
  void *block = sp->data_pointer;
  coprocessor_job *j = begin_job();
  j->stack = sp - 1;
  j->elements = 100;
  j->result_data = items(sp[-1]);
  j->request = 1;
  j->request_handler = fill_slice;
  post_job(&add, OP_ADD);
  wait_for_coprocessors();
  EXPECT_EQ(refcount(block), 1);
  EXPECT_EQ(refcount(sp[-1].data_pointer), 1);
  wait_for_coprocessors();  // nothing outstanding: nothing released
  EXPECT_EQ(refcount(block), 1);
}

TEST_F(CoprocessorEngine, WorkerErrorReportedOnceOnTheMainThread) {
  space add = operator_record(OP_ADD);
  push(int_vector(400));
  coprocessor_job *j = post(&add, failing_slice, OP_ADD);
  fill_slice(*j, 0, nullptr);
  sigjmp_buf here;
  sigjmp_buf *previous = recovery_point;
  recovery_point = &here;
  volatile bool jumped = false;
  testing::internal::CaptureStderr();
  if (sigsetjmp(here, 1) == 0)
    wait_for_coprocessors();
  else
    jumped = true;
  wait_for_coprocessors();
  std::string err = testing::internal::GetCapturedStderr();
  recovery_point = previous;
  EXPECT_TRUE(jumped);
  // The lowest failing unit's error, once.
  const std::string text = "17 - dyadic function arguments are not conformable.";
  size_t at = err.find(text);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(text, at + 1), std::string::npos) << err;
  EXPECT_EQ(err.find("991"), std::string::npos) << err;
  // No half-written value is left.
  EXPECT_TRUE(sp->flags & ISEMPTY);
  EXPECT_EQ(sp->elements, 0u);
  EXPECT_EQ(sp->data_pointer, nullptr);
}

TEST_F(CoprocessorEngine, IntervalGridSameSplitOrNot) {
  // A complex grid of rows of 7: slices start in the middle of a row.
  const u32 n = 7 * 300;
  element *params = static_cast<element *>(newblock_n(4, sizeof(element)));
  params[0].c[0] = 1;
  params[0].c[1] = -2;
  params[2].c[0] = 0.1;
  params[2].c[1] = 0.3;
  params[3].c[0] = 7;
  space interval = operator_record(OP_INTERVAL);
  push(int_vector(n));
  coprocessor_job *j = begin_job();
  j->stack = sp;
  j->elements = n;
  j->result_data = items(*sp);
  j->kind = COMPLEX;
  j->representation = REPR_CARTESIAN;
  j->parameters = params;
  j->grid_rank = 2;
  addref(params);  // kept for the serial fill below
  post_job(&interval, 0);
  interval_fill(*j, 0, UPPER(n, processors, 0));
  wait_for_coprocessors();
  EXPECT_EQ(refcount(params), 1);  // the job's reference was dropped, once
  EXPECT_EQ(to_coprocessors.parameters, nullptr);

  coprocessor_job serial{};
  serial.kind = COMPLEX;
  serial.representation = REPR_CARTESIAN;
  serial.parameters = params;
  serial.grid_rank = 2;
  std::vector<element> whole(n);
  serial.result_data = whole.data();
  interval_fill(serial, 0, n - 1);
  for (u32 i = 0; i < n; ++i) {
    ASSERT_EQ(std::memcmp(&whole[i], &items(*sp)[i], sizeof(element)), 0) << i;
  }
  EXPECT_EQ(whole[8].c[0], 1 + 1 * 0.1);
  EXPECT_EQ(whole[8].c[1], -2 + 1 * 0.3);
  EXPECT_EQ(whole[8].kind, COMPLEX);
  EXPECT_EQ(whole[8].representation, REPR_CARTESIAN);
  dropref(params);
}

TEST_F(CoprocessorEngine, IntervalIntegersWrapAround) {
  element params[4] = {};
  params[0].i = 2147483646;
  params[2].i = 1;
  coprocessor_job job{};
  job.kind = INTEGER;
  job.representation = REPR_NUMBER;
  job.parameters = params;
  element out[4] = {};
  job.result_data = out;
  interval_fill(job, 1, 3);
  EXPECT_EQ(out[1].i, 2147483647);
  EXPECT_EQ(out[2].i, i32(-2147483647 - 1));
  EXPECT_EQ(out[3].i, -2147483647);
  EXPECT_EQ(out[0].kind, KIND_NONE);  // outside the slice
}

// ---- PARALLEL, SERIAL, SEED.

TEST_F(CoprocessorEngine, ParallelAndSerialSetTheUnits) {
  space parallel = operator_record(OP_PARALLEL);
  space serial = operator_record(OP_SERIAL);
  const std::pair<i32, u32> parallel_cases[] = {{0, 1}, {-5, 1}, {2, 2}, {4, 4}};
  for (auto [n, want] : parallel_cases) {
    push(int_scalar(n));
    ASSERT_EQ(do_parallel(&sp, &parallel), 0);
    EXPECT_EQ(processors, want) << n;
    EXPECT_EQ(sp, stack);
  }
  testing::internal::CaptureStderr();
  push(int_scalar(99));
  ASSERT_EQ(do_parallel(&sp, &parallel), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(processors, 4u);
  EXPECT_EQ(err,
            "WARNING: 204 - requested more than started processors (4):\n"
            " PARALLEL will cap the number of processors/threads to this amount");

  const std::pair<i32, u32> serial_cases[] = {{0, 4}, {-1, 4}, {3, 4}, {4, 4}, {5000, 5000}};
  for (auto [n, want] : serial_cases) {
    push(int_scalar(n));
    ASSERT_EQ(do_serial(&sp, &serial), 0);
    EXPECT_EQ(MIN_PARALLEL, want) << n;
  }
}

TEST_F(CoprocessorEngine, SteeringArgumentErrors) {
  space parallel = operator_record(OP_PARALLEL);
  space serial = operator_record(OP_SERIAL);
  space seed = operator_record(OP_SEED);
  struct {
    space value;
    int (*run)(space **, space *);
    space *pc;
    const char *text;
  } cases[] = {
      {real_scalar(2), do_parallel, &parallel, "202 - PARALLEL can be specified"},
      {int_vector(2), do_parallel, &parallel, "202 - PARALLEL can be specified"},
      {real_scalar(2), do_serial, &serial, "203 - SERIAL can be specified"},
      {int_vector(2), do_serial, &serial, "203 - SERIAL can be specified"},
      {int_vector(2), do_seed, &seed, "850 - The random number generator"},
  };
  for (auto &c : cases) {
    push(c.value);
    testing::internal::CaptureStderr();
    EXPECT_NE(c.run(&sp, c.pc), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.text), std::string::npos) << err;
    EXPECT_EQ(sp, stack + 1);  // the value stays
    EXPECT_EQ(processors, 4u);
    EXPECT_EQ(MIN_PARALLEL, 4u);
    dereferencepoint(sp);
    --sp;
  }
}

TEST_F(CoprocessorEngine, SeedReachesEveryUnitsStream) {
  space seed = operator_record(OP_SEED);
  space draw = operator_record(OP_ADD);
  for (space value : {int_scalar(0), real_scalar(1.5)}) {
    i32 base = value.flags & HASREAL ? 1500000 : 0;
    push(value);
    ASSERT_EQ(do_seed(&sp, &seed), 0);
    EXPECT_EQ(sp, stack);
    push(int_vector(4));
    coprocessor_job *j = post(&draw, first_draw, OP_ADD);
    (void)j;
    wait_for_coprocessors();
    i32 main_stream = 0;
    SEED_PRNGS(0, &main_stream, base);
    EXPECT_EQ(prngs_seed, main_stream);
    for (u32 u = 1; u < 4; ++u) {
      i32 s = 0;
      SEED_PRNGS(int(u), &s, base);
      EXPECT_EQ(items(*sp)[u].i, PRNGS(&s)) << u;
    }
    dereferencepoint(sp);
    --sp;
  }
}

// ---- The opcode tables.

std::string instruction_name_of(std::string fn) {
  if (fn == "flooring") return "FLOOR";
  if (!fn.empty() && fn.back() == '_') fn.pop_back();
  for (char &c : fn) c = char(std::toupper(static_cast<unsigned char>(c)));
  return fn;
}

TEST(CoprocessorDispatch, EveryPrimitiveSitsAtItsInstructionsOpcode) {
  int count = 0;
#define NAME_CHECK(op, name)                                               \
  EXPECT_EQ(std::string(Instructions[op]), instruction_name_of(#name)) << op; \
  ++count;
  KALMET_MONADIC_PRIMITIVES(NAME_CHECK)
  KALMET_RANDOM_PRIMITIVES(NAME_CHECK)
  KALMET_DYADIC_PRIMITIVES(NAME_CHECK)
#undef NAME_CHECK
  EXPECT_EQ(count, 28 + 4 + 27);
  EXPECT_EQ(monadic_twin(OP_CONJUGATE), &vec_conjugate);
  EXPECT_EQ(random_twin(OP_ROLL), &vec_roll);
  EXPECT_EQ(dyadic_twin(OP_NOTEQUIVALENT), &vec_notequivalent);
  // The wrappers post under the primitive they run, never their own opcode.
  EXPECT_EQ(dyadic_twin(OP_POW2), nullptr);
  EXPECT_EQ(monadic_twin(OP_SEED), nullptr);
  EXPECT_TRUE(posts_no_job(OP_IF_YES));
  EXPECT_FALSE(posts_no_job(OP_ADD));
}

TEST(CoprocessorDispatch, MachinesPartOfTheCall) {
  sp = stack;
  *++sp = int_scalar(7);
  space floor = operator_record(OP_FLOOR);
  // Integers are their own floor: the primitive is not called.
  EXPECT_EQ(dispatch_primitive(OP_FLOOR, &sp, &floor, quads), 0);
  EXPECT_EQ(items(*sp)->i, 7);
  EXPECT_EQ(dispatch_primitive(OP_JUMP, &sp, &floor, quads), -1);
  // A base that does not fit is 806, with the stack as it was.
  space *saved_top = stacktop;
  stacktop = sp - 1;
  space pow2 = operator_record(OP_POW2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dispatch_primitive(OP_POW2, &sp, &pow2, quads), 1);
  std::string err = testing::internal::GetCapturedStderr();
  stacktop = saved_top;
  EXPECT_NE(err.find("806"), std::string::npos) << err;
  EXPECT_EQ(sp, stack + 1);
  dereferencepoint(sp);
  sp = stack;
}

}  // namespace
