// The main thread's side of the coprocessor engine: slot layout, thread
// start and stop, posting, collection, slice bounds, and the instructions
// PARALLEL, SERIAL, SEED and RANDOMISE.
#include "core/coprocessor.h"

#include <linux/futex.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/refderef.h"
#include "front/symtab.h"

u32 processors = 0;  // -c count until the slots are laid out
u32 started_processors = 1;
u32 MIN_PARALLEL = 1001;

coprocessor_job to_coprocessors;
coprocessor_job *from_coprocessor = nullptr;
element **scalaricus = nullptr;
pthread_t *threads = nullptr;
u32 *unit_numbers = nullptr;
space **unit_stack = nullptr;

namespace {

u32 slots_laid = 0;     // slots whose records exist
u32 live_workers = 1;   // slots whose threads run (unit 0 included)
bool stopping = false;  // the stop job has been posted
space stop_record;      // the instruction of the stop job

// The wake-up. A job is posted by one store of the job word: the posting
// count above UNIT_BITS, the number of units that take part below. A
// worker spins on the word for a while after each job and then sleeps on
// it, waiting on its own bit of the word's futex, so that one wake call
// reaches exactly the sleeping units of a job. The units count themselves
// done in `pending`; the main thread spins on it and then sleeps there.
// Every field of a job is published by the word's store and read back
// through the count's, so the futex calls only ever put a thread to sleep.
constexpr u32 UNIT_BITS = 13;  // up to 4096 slots
constexpr u32 UNIT_MASK = (1u << UNIT_BITS) - 1;
constexpr u32 REFRESH_POSTINGS = 1u << 16;  // well inside the count's 2^19 values
static_assert(REFRESH_POSTINGS < (~0u >> UNIT_BITS) / 2);
constexpr auto WORKER_SPIN = std::chrono::microseconds(50);
constexpr auto MAIN_SPIN = std::chrono::microseconds(100);

struct alignas(64) unit_flag {
  std::atomic<u32> asleep;  // 1 from before the unit's last look at the word until it has its job
};

alignas(64) std::atomic<u32> job_word{0};
alignas(64) std::atomic<u32> pending{0};
std::atomic<u32> main_asleep{0};
unit_flag *unit_flags = nullptr;
u32 postings = 0;  // main thread: jobs posted

u32 *futex_word(std::atomic<u32> &a) { return reinterpret_cast<u32 *>(&a); }

u32 unit_bit(u32 unit) { return 1u << (unit % 32); }

void futex_wait(std::atomic<u32> &a, u32 expected, u32 bits) {
  syscall(SYS_futex, futex_word(a), FUTEX_WAIT_BITSET_PRIVATE, expected, nullptr, nullptr, bits);
}

void futex_wake(std::atomic<u32> &a, u32 bits) {
  syscall(SYS_futex, futex_word(a), FUTEX_WAKE_BITSET_PRIVATE, INT_MAX, nullptr, nullptr, bits);
}

// One turn of a wait that has not yet slept: a pause first, then the
// processor is offered to any other thread that is ready, so that a
// spinning unit never keeps a unit of the same job from running.
inline void spin_pause(u32 turn) {
  if (turn > 64) {
    sched_yield();
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Posts the broadcast job to units 1 .. `upto` - 1: one store, and one
// wake call for those of them that sleep.
void post_units(u32 upto) {
  if (upto <= 1) return;
  for (u32 u = upto; u-- > 1;) from_coprocessor[u].collected = 0;
  pending.store(upto - 1, std::memory_order_relaxed);
  postings = (postings + 1) & (~0u >> UNIT_BITS);
  if (!postings) postings = 1;  // the word never returns to its first value
  job_word.store(postings << UNIT_BITS | upto, std::memory_order_seq_cst);
  // Sleeping units outside the job are left asleep, except once every
  // REFRESH_POSTINGS postings, when each of them looks at the word once
  // more: the value a unit sleeps on then never comes round again while it
  // sleeps, as the posting count wraps only after many more. Waking them
  // every time costs each job a turn of every core they share.
  u32 wake_upto = postings % REFRESH_POSTINGS == 0 ? live_workers : upto;
  u32 bits = 0;
  for (u32 u = 1; u < wake_upto; ++u)
    if (unit_flags[u].asleep.load(std::memory_order_seq_cst)) bits |= unit_bit(u);
  if (bits) futex_wake(job_word, bits);
}

// Until every posted unit has counted itself done.
void await_units() {
  if (!pending.load(std::memory_order_acquire)) return;
  auto until = std::chrono::steady_clock::now() + MAIN_SPIN;
  for (u32 k = 1; pending.load(std::memory_order_acquire); ++k) {
    spin_pause(k);
    if (k % 16 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  main_asleep.store(1, std::memory_order_seq_cst);
  for (u32 v; (v = pending.load(std::memory_order_seq_cst)) != 0;) futex_wait(pending, v, ~0u);
  main_asleep.store(0, std::memory_order_relaxed);
}

// The value a failed job was writing: its items may be half made, so only
// the items that are complete are released; it becomes an empty vector.
void discard_result(space *v) {
  letgo_unsettled(v);
  element *extent = static_cast<element *>(newblock(sizeof(element)));
  extent->kind = INTEGER;
  extent->representation = REPR_NUMBER;
  *v = space{};
  v->rank = 1;
  v->flags = ISVECTOR | ISEMPTY;
  v->shape_pointer = extent;
}

void snapshot_quads(coprocessor_job &j) {
  std::memcpy(j.quads_copy, quads, sizeof j.quads_copy);
  auto fix = [&](int index, element &item) {
    space &q = j.quads_copy[index];
    if (!q.data_pointer) return;
    lend_item(&item, *items(q));
    q.data_pointer = &item;
  };
  fix(QUAD_IO, j.io_item);
  fix(QUAD_CT, j.ct_item);
  j.ct = comparison_tolerance(quads);
  j.quads = j.quads_copy;
}

bool one_item(const space &v, u32 kinds) {
  return v.rank >= 0 && (v.flags & SINGLEITEM) && (v.flags & kinds) && v.data_pointer;
}

void drop_top(space **spp) {
  dereferencepoint(*spp);
  **spp = space{};
  --*spp;
}

// Posts a job of the machine's own (SEED, RANDOMISE) to every started
// worker, so that a later PARALLEL finds every stream in the same state.
void post_machine_job(space *pc, space *top, i32 seed) {
  coprocessor_job *j = begin_job();
  j->stack = top;
  j->seed = seed;
  j->record = *pc;
  j->opcode = opcode_of(*pc);
  j->units = processors;
  j->min_parallel = MIN_PARALLEL;
  snapshot_quads(*j);
  j->instruction = pc;
  post_units(live_workers);
}

}  // namespace

// The stack limit that start-up raises the soft one to (the hard one), so
// that it is known before start-up too. An unlimited stack is taken as
// MAX_THREAD_STACK, far more than the deepest value the machine builds needs.
constexpr size_t MAX_THREAD_STACK = size_t(1) << 30;

size_t nesting_stack_size() {
  rlimit rl;
  size_t size = MAX_THREAD_STACK;
  if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_max != RLIM_INFINITY && rl.rlim_max < size)
    size = size_t(rl.rlim_max);
  return size;
}

space *unit_stacktop(u32 unit) {
  if (unit == 0 || !unit_stack) return stacktop;
  space *base = unit_stack[unit] + 1, *end = unit_stack[unit] + WORKER_STACK - 1;
  i64 room = to_coprocessors.stack_room;
  return room < 0 || room > end - base ? end : base + room;
}

void makeslots(u32 slots) {
  if (slots < 1) slots = 1;
  from_coprocessor = new coprocessor_job[slots]();
  scalaricus = static_cast<element **>(std::calloc(slots, sizeof(element *)));
  if (!from_coprocessor || !scalaricus) exceptionjump(27);
  if (slots > 1) {
    threads = static_cast<pthread_t *>(std::calloc(slots, sizeof(pthread_t)));
    delete[] unit_flags;  // no worker runs while slots are laid out
    unit_flags = new unit_flag[slots]();
    unit_stack = static_cast<space **>(std::calloc(slots, sizeof(space *)));
    if (!threads || !unit_stack) exceptionjump(27);
    for (u32 i = 1; i < slots; ++i) {
      unit_stack[i] = static_cast<space *>(std::calloc(WORKER_STACK, sizeof(space)));
      if (!unit_stack[i]) exceptionjump(27);
    }
  }
  for (u32 i = slots; i-- > 0;) {
    scalaricus[i] = static_cast<element *>(newblock(sizeof(element)));
    setcount(scalaricus[i], -1);
  }
  slots_laid = slots;
  // New workers start from the first word.
  job_word.store(0, std::memory_order_relaxed);
  pending.store(0, std::memory_order_relaxed);
  postings = 0;
  live_workers = 1;
  stopping = false;
}

u32 startworkers() {
  if (!from_coprocessor) return 1;
  // Set before any worker exists: workers never write the broadcast job.
  to_coprocessors = coprocessor_job{};
  to_coprocessors.quads = quads;
  to_coprocessors.parameters = nullptr;
  unit_numbers = static_cast<u32 *>(std::calloc(slots_laid, sizeof(u32)));
  if (!unit_numbers) exceptionjump(27);
  u32 want = processors < slots_laid ? processors : slots_laid;
  // Workers inherit a mask with every signal blocked.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  // A stack that cannot be had at that size falls back to the default one.
  pthread_attr_t attr;
  bool sized = pthread_attr_init(&attr) == 0;
  if (sized && pthread_attr_setstacksize(&attr, nesting_stack_size()) != 0) {
    pthread_attr_destroy(&attr);
    sized = false;
  }
  u32 i = 1;
  for (; i < want; ++i) {
    unit_numbers[i] = i;
    coprocessor_job &r = from_coprocessor[i];
    r.collected = 1;
    r.busy = 0;
    r.request = 0;
    r.instruction = nullptr;
    r.stack = nullptr;
    r.spare_statistics[0] = r.spare_statistics[1] = 0;
    r.flops = r.flops_total = 0;
    r.operations = 0;
    void *arg = &unit_numbers[i];
    if (!(sized && pthread_create(&threads[i], &attr, vector_coprocessor_thread, arg) == 0) &&
        pthread_create(&threads[i], nullptr, vector_coprocessor_thread, arg) != 0)
      break;
    live_workers = i + 1;
  }
  if (sized) pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return i;
}

void post_stop(space *pc) {
  if (live_workers <= 1 || stopping || current_unit != 0) return;
  collect_coprocessors(false);
  coprocessor_job *j = begin_job();
  if (pc) j->record = *pc;
  j->opcode = OP_ENDPROCESS;
  j->instruction = pc ? pc : &stop_record;
  stopping = true;
  post_units(live_workers);
}

void stopworkers() {
  if (live_workers <= 1) return;
  if (!stopping) {
    stop_record = space{};
    stop_record.rank = OPERATOR;
    stop_record.flags = 1;
    opcode_of(stop_record) = OP_ENDPROCESS;
    post_stop(&stop_record);
  }
  await_units();
  for (u32 u = live_workers; u-- > 1;) from_coprocessor[u].collected = 1;
  for (u32 u = 1; u < live_workers; ++u) pthread_join(threads[u], nullptr);
  to_coprocessors.instruction = nullptr;
  live_workers = 1;
  stopping = false;
}

void forget_unit_copies() {
  to_coprocessors = coprocessor_job{};
  stop_record = space{};
  for (u32 u = 0; u < slots_laid; ++u) {
    if (from_coprocessor) {
      from_coprocessor[u] = coprocessor_job{};
      from_coprocessor[u].collected = 1;
    }
    if (scalaricus && scalaricus[u]) std::memset(static_cast<void *>(scalaricus[u]), 0, sizeof(element));
    if (u > 0 && unit_stack && unit_stack[u])
      std::memset(static_cast<void *>(unit_stack[u]), 0, WORKER_STACK * sizeof(space));
  }
}

u32 wait_for_job(u32 unit, u32 seen) {
  auto takes_part = [unit](u32 w) { return unit < (w & UNIT_MASK); };
  auto until = std::chrono::steady_clock::now() + WORKER_SPIN;
  for (u32 k = 1;; ++k) {
    u32 w = job_word.load(std::memory_order_acquire);
    if (w != seen) {
      if (takes_part(w)) return w;
      seen = w;  // a job for fewer units: sleep until the next
      break;
    }
    spin_pause(k);
    if (k % 16 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  std::atomic<u32> &asleep = unit_flags[unit].asleep;
  asleep.store(1, std::memory_order_seq_cst);
  for (;;) {
    u32 w = job_word.load(std::memory_order_seq_cst);
    if (w != seen) {
      seen = w;
      if (takes_part(w)) {
        asleep.store(0, std::memory_order_relaxed);
        return w;
      }
    }
    futex_wait(job_word, seen, unit_bit(unit));
  }
}

void finish_job() {
  if (pending.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
      main_asleep.load(std::memory_order_seq_cst))
    futex_wake(pending, ~0u);
}

int collect_coprocessors(bool report) {
  if (current_unit != 0 || !from_coprocessor || live_workers <= 1) return 0;
  u32 merged = 0;
  u64 worker_flops = 0;
  bool waited = false, masked = false;
  int error = 0;
  sigset_t block, old;
  for (u32 u = live_workers; u-- > 1;) {
    coprocessor_job &r = from_coprocessor[u];
    if (r.collected) continue;
    if (!waited) {
      // An interrupt waits until the job's blocks are settled. While a
      // chunk runs the handler holds it back anyway, and the two calls
      // would cost a mid-size job more than its slices.
      masked = !signals_deferred();
      if (masked) {
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGQUIT);
        pthread_sigmask(SIG_BLOCK, &block, &old);
      }
      waited = true;
      await_units();
    }
    r.collected = 1;
    merged |= r.result_flags;
    worker_flops += r.flops;
    operations += r.operations;
    r.operations = 0;
    if (r.error) error = r.error;  // descending: the lowest unit's wins
  }
  if (!waited) return 0;
  std::fflush(stdout);
  coprocessor_job &j = to_coprocessors;
  if (j.instruction) {
    u16 category = category_of(j.opcode);
    space *v = j.stack;
    // The slot may hold another value by now; merge only into the result.
    bool holds = v && j.result_data && v->data_pointer == j.result_data;
    if (category_merges_flags(category) && holds) {
      v->flags |= merged;
      if (v->elements > 1 && mixedkinds(v->flags)) v->flags |= COMPLEXED;
    }
    if (j.parameters) {
      dropref(j.parameters);
      j.parameters = nullptr;  // dropref nulls it only when the block is freed
    }
    if (worker_flops) enter_job_flops(j.opcode, worker_flops);
    if (error && holds) discard_result(v);
  }
  if (masked) pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (error && report) exception(error, nullptr, &j.record);
  return error;
}

void wait_for_coprocessors() {
  if (collect_coprocessors(true)) error_jump(-1);
}

void release_fresh_block(element *block, bool walk) {
  letgo_written(block, walk ? blocksize(block) / sizeof(element) : 0);
}

void settle_split_job(u32 &kinds, element *fresh, space **spp, space *pc, bool walk) {
  int error = collect_coprocessors(false);
  for (u32 u = 1; u < to_coprocessors.units; ++u) kinds |= from_coprocessor[u].result_flags;
  if (!error) return;
  if (fresh) release_fresh_block(fresh, walk);
  exception(error, spp, pc);
  error_jump(-1);
}

bool split_work(u64 n, int work_mode) {
  return work_mode >= 0 && current_unit == 0 && processors > 1 && processors <= live_workers &&
         n >= processors && n > MIN_PARALLEL;
}

coprocessor_job *begin_job() {
  wait_for_coprocessors();
  coprocessor_job &j = to_coprocessors;
  if (j.parameters) dropref(j.parameters);  // a job begun and never posted
  j.parameters = nullptr;
  j.instruction = nullptr;
  j.stack = nullptr;
  j.fresh_result = 0;
  j.right_single = 0;
  j.flags = 0;
  j.kind = 0;
  j.representation = 0;
  j.elements = 0;
  j.first_data = j.second_data = j.result_data = nullptr;
  j.request = 0;
  j.request_handler = nullptr;
  j.grid_rank = 0;
  j.seed = 0;
  j.stack_room = -1;
  j.operand = space{};
  return &j;
}

void post_job(space *pc, u16 opcode) {
  coprocessor_job &j = to_coprocessors;
  j.record = *pc;
  j.opcode = opcode ? opcode : effective_opcode(*pc);
  j.units = processors;
  j.min_parallel = MIN_PARALLEL;
  if (j.stack) j.operand = *j.stack;
  snapshot_quads(j);
  j.instruction = pc;
  post_units(processors < live_workers ? processors : live_workers);
}

namespace {

struct share {
  i64 first, last;
};

share share_of(u32 n, u32 p, u32 i) {
  i64 N = n;
  if (p == 0) p = 1;
  if (i >= p) return {N, N - 1};
  i64 MIN = MIN_PARALLEL;
  double q = double(n) / double(p);
  share s;
  if (p <= 2 || q <= double(MIN)) {
    i64 k = i64(q + 0.25);
    s = {k * i, k * (i + 1) - 1};
  } else if (i == 0) {
    s = {0, MIN - 2};
  } else {
    i64 k = i64(double(N - MIN) / double(p - 1) + 0.25);
    s = {MIN - 1 + k * (i - 1), MIN - 2 + k * i};
  }
  if (i == p - 1) s.last = N - 1;
  if (s.last > N - 1) s.last = N - 1;
  if (s.first > N) s.first = N;
  return s;
}

}  // namespace

i64 LOWER(u32 n, u32 p, u32 i) { return share_of(n, p, i).first; }
i64 UPPER(u32 n, u32 p, u32 i) { return share_of(n, p, i).last; }

u16 effective_opcode(const space &pc) {
  u16 op = opcode_of(pc);
  switch (op) {
    case OP_POW2:
    case OP_POWE:
    case OP_POW10:
      return OP_POWER;
    case OP_LD:
    case OP_LOG10:
      return OP_LOGARITHM;
    case OP_MASK:
      return OP_MULTIPLY;
    case OP_OUTERPRODUCT:
      return pc.operand;
    default:
      if (op >= OP_SCAN && op <= OP_REDUCENWISELASTAXIS) return pc.operand;
      return op;
  }
}

void addflops(u64 n) {
  if (current_unit == 0) flopos += n;
  if (from_coprocessor && current_unit < slots_laid) from_coprocessor[current_unit].flops += n;
}

void addoperations(u64 n) {
  if (current_unit == 0)
    operations += n;
  else if (from_coprocessor && current_unit < slots_laid)
    from_coprocessor[current_unit].operations += n;
}

int do_parallel(space **spp, space *pc) {
  space *top = *spp;
  if (!one_item(*top, HASINTEGER)) {
    exception(202, spp, pc);
    return 1;
  }
  wait_for_coprocessors();
  i32 m = items(*top)[0].i;
  u32 want = m <= 0 ? 1 : u32(m);
  if (want > started_processors) {
    std::fflush(stdout);
    std::fprintf(stderr, "WARNING: 204 - requested more than started processors (%ld):",
                 long(started_processors));
    exception(-204, spp, pc);
    processors = started_processors;
  } else {
    processors = want;
  }
  drop_top(spp);
  return 0;
}

int do_serial(space **spp, space *pc) {
  space *top = *spp;
  if (!one_item(*top, HASINTEGER)) {
    exception(203, spp, pc);
    return 1;
  }
  // Workers compute their bounds from MIN_PARALLEL.
  wait_for_coprocessors();
  i32 n = items(*top)[0].i;
  MIN_PARALLEL = n >= 0 && u32(n) >= processors ? u32(n) : processors;
  drop_top(spp);
  return 0;
}

int do_seed(space **spp, space *pc) {
  space *top = *spp;
  if (!one_item(*top, HASINTEGER | HASREAL)) {
    exception(850, spp, pc);
    return 1;
  }
  const element &e = items(*top)[0];
  bool real = (top->flags & HASREAL) && e.kind == REAL;
  int seed = real ? seed_of_real(e.r, 0) : e.i;
  SEED_PRNGS(0, &prngs_seed, seed);
  if (live_workers > 1) {
    post_machine_job(pc, top, real ? seed_of_real(e.r, 1) : e.i);
    wait_for_coprocessors();
  }
  drop_top(spp);
  return 0;
}

int do_randomise(space **, space *pc) {
  if (live_workers > 1) post_machine_job(pc, nullptr, -1);
  SEED_PRNGS(0, &prngs_seed, -1);
  if (live_workers > 1) wait_for_coprocessors();
  return 0;
}
