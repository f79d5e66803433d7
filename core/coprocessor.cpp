// The main thread's side of the coprocessor engine: slot layout, thread
// start and stop, posting, collection, slice bounds, and the instructions
// PARALLEL, SERIAL, SEED and RANDOMISE.
#include "core/coprocessor.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exception.h"
#include "core/instructions.h"
#include "core/math.h"
#include "core/refderef.h"

u32 processors = 0;  // -c count until the slots are laid out
u32 started_processors = 1;
u32 MIN_PARALLEL = 1001;

coprocessor_job to_coprocessors;
coprocessor_job *from_coprocessor = nullptr;
element **scalaricus = nullptr;
sem_t *coprocess = nullptr;
sem_t *mainprocess = nullptr;
pthread_t *threads = nullptr;
u32 *unit_numbers = nullptr;
space **unit_stack = nullptr;

namespace {

u32 slots_laid = 0;     // slots whose records exist
u32 live_workers = 1;   // slots whose threads run (unit 0 included)
bool stopping = false;  // the stop job has been posted
space stop_record;      // the instruction of the stop job

void wait_retry(sem_t *s) {
  while (sem_wait(s) != 0 && errno == EINTR) {
  }
}

// Posts units `upto` - 1 down to 1.
void post_units(u32 upto) {
  for (u32 u = upto; u-- > 1;) {
    from_coprocessor[u].collected = 0;
    sem_post(&coprocess[u]);
  }
}

void release_parked() {
  space &pk = from_coprocessor[0].parked;
  if (pk.flags && pk.data_pointer) {
    // A scalar's item is not walked, as scalars are counted.
    if (pk.rank >= 1 && (pk.flags & OWNSREFS)) dereferencedataelems(items(pk), pk.elements);
    dropref(pk.data_pointer);
  }
  pk = space{};
}

// The value a failed job was writing: its items may be half made, so only
// the items that are complete are released; it becomes an empty vector.
void discard_result(space *v) {
  if (v->rank >= 1 && (v->flags & OWNSREFS)) {
    element *cells = items(*v);
    for (u32 i = 0; i < v->elements; ++i)
      if (cells[i].kind != KIND_NONE && cells[i].kind != KIND_CONTINUATION)
        dereferencedataelems(cells + i, 1);
  }
  dropref(v->data_pointer);
  dropref(v->shape_pointer);
  element *extent = static_cast<element *>(newblock(sizeof(element)));
  extent->kind = INTEGER;
  extent->representation = REPR_NUMBER;
  *v = space{};
  v->rank = 1;
  v->flags = ISVECTOR | ISEMPTY;
  v->shape_pointer = extent;
}

double real_of(const space &v) {
  const element *e = items(v);
  if (!e) return 0;
  return e->kind == INTEGER ? double(e->i) : e->kind == REAL ? e->r : 0;
}

void snapshot_quads(coprocessor_job &j) {
  std::memcpy(j.quads_copy, quads, sizeof j.quads_copy);
  auto fix = [&](int index, element &item) {
    space &q = j.quads_copy[index];
    if (!q.data_pointer) return;
    item = *items(q);
    if (item.kind != QUATERNION) item.name = nullptr;
    q.data_pointer = &item;
  };
  fix(QUAD_IO, j.io_item);
  fix(QUAD_CT, j.ct_item);
  j.ct = real_of(quads[QUAD_CT]);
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

// The thread stack of a worker: the main thread's limit (raised to the hard
// one at start-up), so that the recursion of a nested value goes as deep on
// a worker as on the main thread. An unlimited stack is taken as
// MAX_THREAD_STACK, far more than the deepest value the machine builds needs.
constexpr size_t MAX_THREAD_STACK = size_t(1) << 30;

size_t worker_stack_size() {
  rlimit rl;
  size_t size = MAX_THREAD_STACK;
  if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < size)
    size = size_t(rl.rlim_cur);
  return size;
}

}  // namespace

space *unit_stacktop(u32 unit) {
  if (unit == 0 || !unit_stack) return stacktop;
  return unit_stack[unit] + WORKER_STACK - 1;
}

void makeslots(u32 slots) {
  if (slots < 1) slots = 1;
  from_coprocessor = new coprocessor_job[slots]();
  scalaricus = static_cast<element **>(std::calloc(slots, sizeof(element *)));
  if (!from_coprocessor || !scalaricus) exceptionjump(27);
  if (slots > 1) {
    threads = static_cast<pthread_t *>(std::calloc(slots, sizeof(pthread_t)));
    coprocess = static_cast<sem_t *>(std::calloc(slots, sizeof(sem_t)));
    mainprocess = static_cast<sem_t *>(std::calloc(slots, sizeof(sem_t)));
    unit_stack = static_cast<space **>(std::calloc(slots, sizeof(space *)));
    if (!threads || !coprocess || !mainprocess || !unit_stack) exceptionjump(27);
    for (u32 i = 1; i < slots; ++i) {
      sem_init(&coprocess[i], 0, 0);
      sem_init(&mainprocess[i], 0, 0);
      unit_stack[i] = static_cast<space *>(std::calloc(WORKER_STACK, sizeof(space)));
      if (!unit_stack[i]) exceptionjump(27);
    }
  }
  for (u32 i = slots; i-- > 0;) {
    scalaricus[i] = static_cast<element *>(newblock(sizeof(element)));
    setcount(scalaricus[i], -1);
  }
  slots_laid = slots;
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
  if (sized && pthread_attr_setstacksize(&attr, worker_stack_size()) != 0) {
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
  for (u32 u = live_workers; u-- > 1;) {
    if (!from_coprocessor[u].collected) {
      wait_retry(&mainprocess[u]);
      from_coprocessor[u].collected = 1;
    }
  }
  for (u32 u = 1; u < live_workers; ++u) pthread_join(threads[u], nullptr);
  for (u32 u = 1; u < slots_laid; ++u) {
    sem_destroy(&coprocess[u]);
    sem_destroy(&mainprocess[u]);
  }
  to_coprocessors.instruction = nullptr;
  live_workers = 1;
  stopping = false;
}

int collect_coprocessors(bool report) {
  if (current_unit != 0 || !from_coprocessor || live_workers <= 1) return 0;
  u32 merged = 0;
  u64 worker_flops = 0;
  bool waited = false;
  int error = 0;
  sigset_t block, old;
  for (u32 u = live_workers; u-- > 1;) {
    coprocessor_job &r = from_coprocessor[u];
    if (r.collected) continue;
    if (!waited) {
      // An interrupt waits until the job's blocks are settled.
      sigemptyset(&block);
      sigaddset(&block, SIGINT);
      sigaddset(&block, SIGQUIT);
      pthread_sigmask(SIG_BLOCK, &block, &old);
      waited = true;
    }
    wait_retry(&mainprocess[u]);
    r.collected = 1;
    merged |= r.result_flags;
    worker_flops += r.flops;
    if (r.error) error = r.error;  // descending: the lowest unit's wins
    std::fflush(stdout);
  }
  if (!waited) return 0;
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
    if (category_releases_parked(category)) release_parked();
    if (j.parameters) {
      dropref(j.parameters);
      j.parameters = nullptr;  // dropref nulls it only when the block is freed
    }
    if (worker_flops) enter_job_flops(j.opcode, worker_flops);
    if (error && holds) discard_result(v);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (error && report) exception(error, nullptr, &j.record);
  return error;
}

void wait_for_coprocessors() {
  if (collect_coprocessors(true)) error_jump(-1);
}

void release_fresh_block(element *block) {
  u64 n = blocksize(block) / sizeof(element);
  for (u64 i = 0; i < n; ++i)
    if (block[i].kind == SUBARRAY || block[i].kind == OCTONION) dereferencedataelems(block + i, 1);
  dropref(block);
}

void settle_split_job(u32 &kinds, element *fresh, space **spp, space *pc) {
  int error = collect_coprocessors(false);
  for (u32 u = 1; u < to_coprocessors.units; ++u) kinds |= from_coprocessor[u].result_flags;
  if (!error) return;
  if (fresh) release_fresh_block(fresh);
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
  j.operand = space{};
  j.right = space{};
  if (from_coprocessor) from_coprocessor[0].parked = space{};
  return &j;
}

void post_job(space *pc, u16 opcode) {
  coprocessor_job &j = to_coprocessors;
  j.record = *pc;
  j.opcode = opcode ? opcode : effective_opcode(*pc);
  j.units = processors;
  j.min_parallel = MIN_PARALLEL;
  if (j.stack) j.operand = *j.stack;
  j.right = from_coprocessor[0].parked;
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
