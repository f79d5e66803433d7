// The start-up sequence: every step in its order, each a small function.
#include "front/startup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/coprocessor.h"
#include "core/exception.h"
#include "core/globals.h"
#include "core/instructions.h"
#include "core/machine.h"
#include "core/math.h"
#include "core/refderef.h"
#include "core/support.h"
#include "core/timing.h"
#include "front/cmdline.h"
#include "front/fill.h"
#include "front/symtab.h"

constexpr double UNKNOWN_MEMORY = 16777216.0;  // 2^24: the system did not say

double physmem = UNKNOWN_MEMORY;
double starttime = 0;
double tval = 0;
space *stacktops = stack + STACKREGION - 1;

namespace {

// Soft limits up to the hard ones, for the data segment and the stack.
void raiselimits() {
  constexpr int resources[] = {RLIMIT_DATA, RLIMIT_STACK};
  for (int resource : resources) {
    rlimit rl;
    if (getrlimit(resource, &rl) != 0) {
      std::fprintf(stderr, "Cannot set limits: %s\n", std::strerror(errno));
      continue;
    }
    if (static_cast<unsigned long>(rl.rlim_cur) < static_cast<unsigned long>(rl.rlim_max)) {
      rl.rlim_cur = rl.rlim_max;
      setrlimit(resource, &rl);  // a refusal leaves the limit as it was
    }
  }
}

void readphysmem() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pagesize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pagesize <= 0) return;
  double bytes = double(pages) * double(pagesize);
  if (bytes > 0) physmem = bytes;
}

// The memory figure is the true size: no 2 GiB cap on a 64-bit build.
void machinelines(unsigned slots) {
  if (slots == 1) {
    std::printf("Single processor");
    if (processor_performance) std::printf(", Clock: %ld MHz", long(MHz));
  } else {
    std::printf("Processors: %d, Threads: %d", int((processors - 1) / u32(thrds)),
                int(processors));
    if (processor_performance) std::printf("\nCumulative clock: %ld MHz", long(MHz));
  }
  std::printf("\n\n");
  if (physmem != UNKNOWN_MEMORY) std::printf("Available memory: %lg MiB\n", physmem / 1048576.0);
  std::printf("\n");
}

// A system variable: a named scalar of one element, bound in the global
// table (which ties its name to the fixed entry).
void systemvariable(int index, const char *name, i32 kind, u32 flags, u16 representation,
                    double value) {
  element *e = static_cast<element *>(newblock(sizeof(element)));
  e->kind = kind;
  e->representation = representation;
  e->attributes = ATTR_NAMED;
  e->name = constant_name(name);
  if (kind == INTEGER)
    e->i = i32(value);
  else
    e->r = value;
  space &v = quads[index];
  v = space{};
  v.rank = 0;
  v.flags = flags;
  v.elements = 1;
  v.first_index = 0;
  v.last_index = 0;
  v.data_pointer = e;
  hashtab(memory, e->name);
}

}  // namespace

void makesystemvariables() {
  memory = makehashtab();
  variables = makemeaning(memory);
  systemvariable(QUAD_IO, "#IO", INTEGER, ISSCALAR | HASINTEGER, REPR_NUMBER, 1);
  systemvariable(QUAD_CT, "#CT", REAL, ISSCALAR | HASREAL, REPR_LOGICAL, 1e-15);
}

unsigned slotcount() {
  if (processors == 0) {
    thrds = 1;  // a -th count without -c is dropped
    return 1;
  }
  u64 slots = u64(processors) * u64(thrds) + 1;
  return slots > MAXSLOTS ? MAXSLOTS : unsigned(slots);
}

int startup() {
  // Running out of storage here has no run to return to: report and stop.
  sigjmp_buf startfailed;
  sigjmp_buf *previous = recovery_point;
  if (sigsetjmp(startfailed, 1)) {
    recovery_point = previous;
    return 1;
  }
  recovery_point = &startfailed;

  unsigned slots = slotcount();
  processors = started_processors = slots;
  makeslots(slots);

  raiselimits();
  signals_at_startup();
  readphysmem();
  if (!quiet) machinelines(slots);

  starttime = tval = readclock();
  const char *cache = std::getenv("KALMET_NAME_CACHE");
  fresh_lookups = cache && std::strcmp(cache, "0") == 0;
  const char *judgement = std::getenv("KALMET_SAVE_JUDGEMENT");
  save_unjudged = judgement && std::strcmp(judgement, "0") == 0;

  makesystemvariables();

  stacktops = stack + STACKREGION - 1;
  for (space &slot : stack) slot.flags = 0;

  summation = space{};
  summation.rank = 0;
  summation.flags = ISSCALAR;
  summation.elements = 1;

  initinstrlens();
  cleartiming();

  sp = stack;
  A_Problem = 0;

  if (!quiet) exception(0, nullptr, nullptr);

  MIN_PARALLEL = processors * 1001;  // not recomputed when fewer workers start

  if (slots > 1) {
    u32 started = startworkers();
    if (started < slots) {
      processors = started_processors = started;
      if (!quiet) std::printf(", Succeeded to start %d threads.", int(started));
    }
  }

  SEED_PRNGS(0, &prngs_seed, -1);
  verbs = 0;
  recovery_point = previous;
  return 0;
}
